// What each window's reads brought: a window never writes back what it could not read.
#include "comm/commproc.h"

#include "comm/commblock.h"
#include "comm/commenvironment.h"
#include "comm/writeledger.h"

namespace tvx {

namespace {
constexpr std::uint8_t k_good = 1;
constexpr std::uint8_t k_no_value = 2;
constexpr std::uint8_t k_withdrawn = 3;  // shown, then its answer put in doubt
}  // namespace

QString TCommProc::read_state_key(WindowHandle owner, const QString& name) const
{
    // A field behind a pointer is read per set: a set the window could not read leaves the
    // values it read of another set its own (a restore of that set writes them back).
    QString key = name.toLower();
    if (!TWriteLedger::pointer_of(name).isEmpty())
        if (const Selection* s = own_selection(owner, name))
            key += QLatin1Char('@') + QString::number(s->value);
    return key;
}

void TCommProc::note_read(WindowHandle owner, const QString& name, ReadKind kind, bool good)
{
    auto& state = m_read_states[{owner, read_state_key(owner, name)}];
    (kind == ReadKind::value ? state.first : state.second) = good ? k_good : k_no_value;
}

void TCommProc::note_read_withdrawn(WindowHandle owner, const QString& name, ReadKind kind)
{
    auto& state = m_read_states[{owner, read_state_key(owner, name)}];
    (kind == ReadKind::value ? state.first : state.second) = k_withdrawn;
}

bool TCommProc::read_withdrawn(WindowHandle owner, const QString& name) const
{
    const auto it = m_read_states.find({owner, read_state_key(owner, name)});
    return it != m_read_states.end() && (it->second.first == k_withdrawn || it->second.second == k_withdrawn);
}

bool TCommProc::read_failed(WindowHandle owner, const QString& name) const
{
    // A selector (the position set, the course-program line) is written to choose what the
    // next accesses reach, never to give back a value: a window selects whatever it could read.
    for (const char* selector : {"posi_bus0_pointer", "ftd_pointer_course_prog"})
        if (name.compare(QLatin1String(selector), Qt::CaseInsensitive) == 0)
            return false;
    const auto it = m_read_states.find({owner, read_state_key(owner, name)});
    if (it == m_read_states.end())
        return false;
    const auto [set, intern] = it->second;
    const auto none = [](std::uint8_t v) { return v == k_no_value || v == k_withdrawn; };
    return none(set) || (set == 0 && none(intern));
}

void TCommProc::note_delivered_read()
{
    // Every read a window collects counts, also those of hand-built step machines: an error
    // answer or an answer in doubt is no value of the drive.
    // The processor's own emulated objects are no values of the drive.
    if ((m_type != rt_obj_read && m_type != rt_obj_read_intern) || !m_owner || m_obj->name.isEmpty() ||
        m_obj->sim_8888)
        return;
    const bool good = (m_answer_kind == AnswerKind::good || m_answer_kind == AnswerKind::accepted_error) &&
                      !answer_in_doubt(m_answer_serial);
    note_read(m_owner, m_obj->name, m_type == rt_obj_read ? ReadKind::value : ReadKind::intern, good);
}

void TCommProc::note_status_word()
{
    if (m_type != rt_obj_read || !m_obj || !m_env || m_obj->sim_8888)
        return;
    const QString& name = m_obj->name;
    if (name != QLatin1String("rs232_stat_sum") && name != QLatin1String("ioh_din") && name != QLatin1String("mmc_conf"))
        return;
    const bool good = (m_answer_kind == AnswerKind::good || m_answer_kind == AnswerKind::accepted_error) &&
                      !answer_in_doubt(m_answer_serial);
    // The output stage as a read in step shows it: a Motor Off given up is asked about only
    // while it is not shown off.
    if (good && name == QLatin1String("rs232_stat_sum") && answer_proves_step(m_answer_serial))
        m_stage_shown_off = !(m_result32 & (1u << 14));
    if (good)
        m_status_answers[name] = m_answer_serial;
    else
        m_status_answers.erase(name);
    m_env->status_word_read(name, good, good ? m_result32 : 0);
}

void TCommProc::forget_reads(WindowHandle owner)
{
    for (auto it = m_read_states.begin(); it != m_read_states.end();)
        it = it->first.first == owner ? m_read_states.erase(it) : std::next(it);
}

}  // namespace tvx
