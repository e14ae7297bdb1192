#pragma once
// Drive-emulator models for faults on the line that the emulator's knobs time to one request.
#include "emulator/driveemulator.h"
#include "emulator/drivemodel.h"
#include "emulator/objecttable.h"
#include "comm/commproc.h"

#include <QString>

#include <functional>

namespace tvx::test {

// Refuses the writes whose request line begins with `prefix` (case aside), `times` of them
// (-1: every one). The first `behind_late` refusals come right behind a stray "OK!", the late
// answer of an earlier request, which the program takes for the write's own answer; the
// refusal then comes one answer late.
class RefusedBehindLateOk : public emu::DriveModel {
public:
    RefusedBehindLateOk(emu::DriveEmulator& drive, QString prefix, int times = -1, int behind_late = 1)
        : m_drive(drive), m_prefix(std::move(prefix)), m_times(times), m_behind_late(behind_late)
    {
    }
    bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
    {
        if (m_times == 0 || !line.startsWith(m_prefix, Qt::CaseInsensitive))
            return false;
        if (m_times > 0)
            --m_times;
        if (m_behind_late > 0) {
            --m_behind_late;
            m_drive.inject(emu::Fault::stray_ok);
        }
        ++refusals;
        ctx.answer(QStringLiteral("OW:%1").arg(emu::rc_too_big, 8, 16, QLatin1Char('0')), t);
        return true;
    }
    int refusals = 0;

private:
    emu::DriveEmulator& m_drive;
    QString m_prefix;
    int m_times;
    int m_behind_late;
};

// One fault (of the emulator's kinds) on the answer to the first request line that begins with
// `prefix` (case aside) after arm().
class FaultAtLine : public emu::DriveModel {
public:
    explicit FaultAtLine(emu::DriveEmulator& drive) : m_drive(drive) {}
    void arm(const QString& prefix, emu::Fault fault)
    {
        m_prefix = prefix;
        m_fault = fault;
        m_armed = true;
    }
    bool armed() const { return m_armed; }
    bool on_line(emu::DriveContext&, const QString& line, qint64) override
    {
        if (m_armed && line.startsWith(m_prefix, Qt::CaseInsensitive)) {
            m_armed = false;
            m_drive.inject(m_fault);
        }
        return false;
    }

private:
    emu::DriveEmulator& m_drive;
    QString m_prefix;
    emu::Fault m_fault = emu::Fault::silence;
    bool m_armed = false;
};

// A hook for the pass before each step of the program: in the pass in which the stop queue's
// first request goes out, the drive falls silent for one answer, so that answer never comes.
// `lost` tells afterwards whether it happened; `before` is the hook this one goes in front of.
inline std::function<void()> lose_first_stop_answer(const tvx::TCommProc& proc, emu::DriveEmulator& drive, bool& lost,
                                                    std::function<void()> before = {})
{
    lost = false;
    return [&proc, &drive, &lost, before = std::move(before)] {
        if (before)
            before();
        if (!lost && proc.stops_pending() && proc.state() == tvx::com_idle) {
            drive.inject(emu::Fault::silence, 1);
            lost = true;
        }
    };
}

}  // namespace tvx::test
