#pragma once
// Drive-emulator models for faults on the line that the emulator's knobs time to one request.
#include "emulator/driveemulator.h"
#include "emulator/drivemodel.h"
#include "emulator/objecttable.h"

#include <QString>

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

}  // namespace tvx::test
