// The drive's error answers: what each turns into (a report line, a kept code, nothing) and the
// error budget of the line.
#include "comm/commproc.h"

#include "comm/comm_error.h"
#include "comm/commenvironment.h"
#include "comm/commblock.h"
#include "core/formatter.h"
#include "core/gettext.h"

#include <QTime>
#include <algorithm>

namespace tvx {

namespace {

// Recognises the drive's error answers and turns them into text or a kept code.
// test_on_comobj_error decodes the line, words it for the current request in m_obj and m_type, and
// hands it to report_error_lines, where the mode from set_err_mode picks the destination.
// Separately, set_com_error puts the connection into com_error, com_error_pending lets callers ask
// for it, and count_errors keeps a running total against a limit given by the caller.
const QString error_template = QStringLiteral("O^:$$$$$$$$\r");

}  // namespace

// On false the three outputs are left untouched, so callers may use them only after true.
bool TCommProc::error_answer_code(const QByteArray& line, QString& code_text, std::uint32_t& decimal_code,
                                  bool& decimal_valid)
{
    if (!match_template(line, error_template))
        return false;
    // The code is the eight characters after the three-character prefix. "08000004" gives 8000004;
    // "0800000A" keeps its text but gives decimal 0 and decimal_valid false. Eight digits always
    // fit into 32 bits.
    const QByteArray code = line.mid(3, 8);
    code_text = QString::fromLatin1(code);
    decimal_valid = std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    decimal_code = decimal_valid ? code.toUInt() : 0;
    return true;
}

// Needs a valid m_obj. Only a true result replaces header; otherwise the caller's general header
// stays.
bool TCommProc::check_special_error(std::uint32_t code, bool code_valid, QString& header)
{
    const QString& name = m_obj->name;
    const bool is_write = m_type == rt_obj_write;
    // A code field that is no decimal number is never a special case: its own text shows.
    if (!code_valid)
        return false;
    // For a write to either of the two posi_bus0 objects any decimal code counts; the limit object
    // needs exactly 8000003.
    if ((name == QLatin1String("spdc_n_ref_lim_pos") && code == 8000003) ||
        (is_write && (name == QLatin1String("posi_bus0_a_acc") || name == QLatin1String("posi_bus0_a_dec")))) {
        header = get_text(tx::in_position_sets_acceleration_1800);
        return true;
    }
    // Writes to this object have already returned above, so this wording appears for other request
    // types only.
    if (code == 8000004 && name == QLatin1String("posi_bus0_a_acc")) {
        header = get_text(tx::actual_operation_mode_allows_1801);
        return true;
    }
    return false;
}

// True means the line was an error answer, even if nothing was reported for it; false leaves the
// answer fields unchanged.
bool TCommProc::test_on_comobj_error(const QByteArray& line)
{
    QString code;
    std::uint32_t dec = 0;
    bool valid = false;
    if (!error_answer_code(line, code, dec, valid))
        return false;

    // Recorded before any decision on reporting, so the unreported code 8000004 can still be seen
    // here. The results are zeroed so that no earlier value passes for this answer.
    m_answer_kind = AnswerKind::drive_error;
    m_answer_code = code;
    m_result16 = 0;
    m_result32 = 0;

    int text_no = tx::error_when_reading_communication_1720;
    switch (m_type) {
    case rt_obj_read_intern: text_no = tx::error_when_reading_communication_1721; break;
    case rt_obj_write: text_no = tx::error_when_writing_of_1722; break;
    case rt_border_min: text_no = tx::error_when_reading_lower_1728; break;
    case rt_border_max: text_no = tx::error_when_reading_upper_1729; break;
    default: break;
    }
    QString header = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + get_text(text_no);
    QStringList lines;
    // A pointer the drive did not take: the set or line the user chose is named, not the
    // value the window was about to write behind it.
    QString chosen;
    // An active proof takes precedence over the request type, as the refused pointer is then the
    // one held in m_proof.
    if (m_proof.active)
        chosen = selection_name(m_proof.pointer, m_proof.selected);
    else if (m_type == rt_obj_write)
        chosen = selection_name(m_obj->name, static_cast<std::uint32_t>(m_obj->value));
    // Tested first, so a refused selection is reported even with code 8000004, which would
    // otherwise stay silent.
    if (!chosen.isEmpty()) {
        lines << not_selected_line(chosen) << Tcomm_error::get_return_code_text(code);
    } else if (check_special_error(dec, valid, header)) {
        lines << header;
    } else if (valid && dec == 8000004) {
        // The drive's "not applicable here" answer: this answer is not reported. Later
        // error answers are reported as before.
        return true;
    } else {
        lines << header;
        // Named as the user knows the value (a window's caption, a language text, else its
        // address), in the user's language: the object table's names are internal and English.
        const QString user_name = m_env ? m_env->value_name(m_obj->name) : QString();
        lines << (user_name.isEmpty() ? Format(QStringLiteral("%s (%s) ADR = 0x%x"), m_obj->name, m_obj->descriptor, m_obj->adr)
                                      : user_name);
        // A write also shows the value sent, in hex and signed decimal: -1 appears as 0xffffffff =
        // -1(dec.).
        if (m_type == rt_obj_write)
            lines << Format(QStringLiteral("VAL = 0x%x = %d(dec.)  "), static_cast<std::uint32_t>(m_obj->value),
                            m_obj->value) +
                         Tcomm_error::get_return_code_text(code);
        else
            lines << Tcomm_error::get_return_code_text(code);
    }

    report_error_lines(lines, code);
    return true;
}

void TCommProc::report_error_lines(const QStringList& lines, const QString& code)
{
    switch (m_err_mode) {
    case em_collect:
        for (const QString& l : lines) {
            if (!l.isEmpty())
                m_error_list << l;
        }
        // The single blank separates reports; it is added directly because the loop drops only
        // empty lines.
        m_error_list << QStringLiteral(" ");
        break;
    case em_queue:
        if (m_comm_error) {
            for (const QString& l : lines) {
                if (!l.isEmpty())
                    m_comm_error->add_error_message_line(l);
            }
            m_comm_error->add_error_message_line(QStringLiteral(" "));
            // Without a preserved task the lines are added but not shown from here.
            if (m_env && !m_env->preserved_task().isEmpty())
                m_comm_error->show_messages();
        }
        break;
    case em_keep:
        // The text lines are dropped in this mode. A later code replaces the earlier one, but an
        // empty code does not.
        if (!code.isEmpty())
            m_kept_code = code;
        break;
    case em_ignore:
        break;
    default:
        show_comm_message(QStringLiteral("TCommProc.test_on_comobj_error: FATAL ERROR: undefined err_mode"));
        break;
    }
}

QString TCommProc::not_selected_line(const QString& chosen)
{
    static const OwnText not_selected{"%1 konnte nicht gewählt werden", "%1 could not be selected",
                                      "%1 n'a pas pu être sélectionné(e)"};
    QString name = chosen;
    // Indexing the first character of an empty string is not allowed, hence the check.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + own_text(not_selected).arg(name);
}

// ---------------------------------------------------------------- errors

void TCommProc::set_err_mode(std::uint8_t mode)
{
    m_err_mode = mode;
    // Entering collect mode starts a new list; switching to another mode keeps it, so it can still
    // be fetched afterwards.
    if (mode == em_collect)
        m_error_list.clear();
}

// Copies without clearing, so repeated calls give the same lines. When nothing was collected, list
// is not touched.
bool TCommProc::get_error_list(QStringList& list) const
{
    if (m_error_list.isEmpty())
        return false;
    list = m_error_list;
    return true;
}

void TCommProc::set_com_error()
{
    if (m_inhibit_error || m_quiet_errors)
        return;
    debug_out(QStringLiteral("error found! -> fon_com_error"));
    // Must come before the state changes, since only the old state shows that a request was still
    // waiting for its answer.
    if (m_state == com_wait || m_state == com_wait1)
        note_copies_unanswered();
    m_state = com_error;
    clear_buffer();
    if (m_env)
        m_env->set_basic_read(false);
}

// A failed open outranks everything else. Otherwise connection phases 3 and 4 and the two modes
// without drive requests hide a com_error state.
bool TCommProc::com_error_pending(bool& port_open_failed) const
{
    port_open_failed = m_port_open_failed;
    if (port_open_failed)
        return true;
    const int phase = m_env ? m_env->conn_phase() : 0;
    if (phase == 3 || phase == 4 || m_mode == cm_no_connection || m_mode == cm_terminal)
        return false;
    return m_state == com_error;
}

bool TCommProc::count_errors(std::int32_t penalty, std::int32_t limit)
{
    m_error_total += penalty;
    bool result = true;
    // The limit itself already fails: with total 7 and limit 10, a penalty of 3 gives false, a
    // penalty of 2 true.
    if (penalty > 0)
        result = m_error_total < limit;
    // Negative penalties give credit but never below zero: total 2 with -5 becomes 0. Exceeding
    // the limit does not reset the total.
    if (penalty == 0 || m_error_total < 0)
        m_error_total = 0;
    return result;
}

void TCommProc::test_error_pc() { show_comm_message(QStringLiteral("function not enabled -->compiler switch ENABLE_FUNCTEST")); }

void TCommProc::test_error_servo()
{
    show_comm_message(QStringLiteral("function not enabled -->compiler switch ENABLE_FUNCTEST"));
}

}  // namespace tvx
