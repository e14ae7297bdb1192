#pragma once
// Drive-emulator models for faults on the line that the emulator's knobs time to one request.
#include "emulator/driveemulator.h"
#include "emulator/drivemodel.h"
#include "emulator/objecttable.h"
#include "comm/commproc.h"

#include <QString>

#include <cctype>
#include <functional>
#include <string>

namespace tvx::test {

// The tests' refusing drive: refuses the writes whose request line begins with `prefix` (case
// aside) and that `match` takes (when one is given), `times` of them (-1: every one), with the
// drive's "value too big" error answer. The first `behind_late` refusals come right behind a
// stray "OK!", the late answer of an earlier request, which the program takes for the write's
// own answer; the refusal then comes one answer late. Made without a prefix it refuses nothing
// until arm(); disarm() ends it. `refusals` counts the refusals since it was made or armed.
class RefusedBehindLateOk : public emu::DriveModel {
public:
    RefusedBehindLateOk(emu::DriveEmulator& drive, QString prefix, int times = -1, int behind_late = 1)
        : m_drive(drive), m_prefix(std::move(prefix)), m_times(times), m_behind_late(behind_late)
    {
    }
    explicit RefusedBehindLateOk(emu::DriveEmulator& drive) : m_drive(drive), m_times(0), m_behind_late(0) {}
    // From now on refuses the request lines `match` takes, as the constructor's arguments say.
    void arm(std::function<bool(const QString& line)> match, int times = -1, int behind_late = 1)
    {
        m_prefix.clear();
        m_match = std::move(match);
        m_times = times;
        m_behind_late = behind_late;
        refusals = 0;
    }
    void disarm() { m_times = 0; }
    bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
    {
        if (m_times == 0 || !line.startsWith(m_prefix, Qt::CaseInsensitive) || (m_match && !m_match(line)))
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
    std::function<bool(const QString&)> m_match;
    int m_times;
    int m_behind_late;
};

// One kind of fault at a request the program makes, timed by the request's line.
enum class RequestFault {
    refused,           // an error answer ("ERROR!" to a command)
    stale_ok_refused,  // the same behind a stray "OK!", which the program takes for the answer
    timeout,           // no answer at all
    restart,           // the drive restarts with its answer half sent (and loses what it held unsaved)
};
inline const char* fault_label(RequestFault f)
{
    switch (f) {
    case RequestFault::refused: return "refused";
    case RequestFault::stale_ok_refused: return "stale OK, then refused";
    case RequestFault::timeout: return "time-out";
    case RequestFault::restart: return "restart";
    }
    return "?";
}
inline const RequestFault k_request_faults[] = {RequestFault::refused, RequestFault::stale_ok_refused,
                                                RequestFault::timeout, RequestFault::restart};
// A fault's name as a test case's name may hold it.
inline std::string fault_name(RequestFault f)
{
    std::string n = fault_label(f);
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}
// A test case's name for an index into k_request_faults (-1: no fault).
inline std::string fault_case_name(int index)
{
    return index < 0 ? "no_fault" : fault_name(k_request_faults[index]);
}

// One fault on the line, timed to the n-th request line (counted from arm(), 1 the first) that
// no filter excludes: the drive refuses it (an error answer, the request not carried out), the
// same behind a stray "OK!" (the program takes the stray line for the answer, the refusal comes
// one answer late), it carries the request out and its answer is lost (a time-out), or it
// restarts instead of answering (half a line, then the restart's silence; what was not saved
// is lost).
class FaultAtRequest : public emu::DriveModel {
public:
    explicit FaultAtRequest(emu::DriveEmulator& drive) : m_drive(drive) {}
    // From now on the n-th request line gets `fault` (n < 1: none).
    void arm(int nth, RequestFault fault)
    {
        m_left = nth;
        m_fault = fault;
        hit.clear();
    }
    bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
    {
        if (m_left <= 0 || line.size() < 3 || line[2] != QLatin1Char(':'))
            return false;
        if (--m_left > 0)
            return false;
        hit = line;
        switch (m_fault) {
        case RequestFault::stale_ok_refused: m_drive.inject(emu::Fault::stray_ok); [[fallthrough]];
        case RequestFault::refused:
            ctx.answer(QStringLiteral("O%1:%2")
                           .arg(line[1].toUpper())
                           .arg(emu::rc_invalid_value, 8, 16, QLatin1Char('0')),
                       t);
            return true;
        case RequestFault::timeout: m_drive.inject(emu::Fault::silence); return false;
        case RequestFault::restart: ctx.answer(QStringLiteral("O"), t, 0, emu::AfterAnswer::reset); return true;
        }
        return false;
    }
    // The request line that got the fault (empty: none yet).
    QString hit;

private:
    emu::DriveEmulator& m_drive;
    int m_left = 0;
    RequestFault m_fault = RequestFault::refused;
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

// Makes `fault` at the requests whose line begins with `prefix` (case aside): the first `skip`
// of them pass, then `times` of them (-1: every one) get the fault. `hits` counts them.
class FaultAtPrefix : public emu::DriveModel {
public:
    FaultAtPrefix(emu::DriveEmulator& drive, QString prefix, RequestFault fault, int times = 1, int skip = 0)
        : m_drive(drive), m_prefix(std::move(prefix)), m_fault(fault), m_times(times), m_skip(skip)
    {
    }
    bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
    {
        if (m_times == 0 || !line.startsWith(m_prefix, Qt::CaseInsensitive))
            return false;
        if (m_skip > 0) {
            --m_skip;
            return false;
        }
        if (m_times > 0)
            --m_times;
        ++hits;
        switch (m_fault) {
        case RequestFault::stale_ok_refused:
            m_drive.inject(emu::Fault::stray_ok);
            [[fallthrough]];
        case RequestFault::refused:
            ctx.answer(refusal(line), t);
            return true;
        case RequestFault::timeout: m_drive.inject(emu::Fault::silence); return false;
        case RequestFault::restart: m_drive.inject(emu::Fault::reset_mid_answer); return false;
        }
        return false;
    }
    static QString refusal(const QString& line)
    {
        if (line.size() > 2 && line[0].toLower() == QLatin1Char('o') && line[2] == QLatin1Char(':'))
            return QStringLiteral("O%1:%2").arg(line[1].toUpper()).arg(emu::rc_too_big, 8, 16, QLatin1Char('0'));
        return QStringLiteral("ERROR!");
    }
    int hits = 0;

private:
    emu::DriveEmulator& m_drive;
    QString m_prefix;
    RequestFault m_fault;
    int m_times;
    int m_skip;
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
