#include "comm/commproc.h"

#include "comm/comm_error.h"
#include "comm/commblock.h"
#include "comm/commemulation.h"
#include "comm/commenvironment.h"
#include "comm/commlogsink.h"
#include "comm/oszcluster.h"
#include "comm/serial.h"
#include "comm/wpablock.h"
#include "comm/writeledger.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/uutil.h"
#include "platform/messageservice.h"

#include <QTime>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace tvx {

namespace {

constexpr char CR = 13;

// A write into a position set or a course-program line: after a time-out or a cut answer it
// is not sent again as it stands, since a drive that restarted meanwhile has its pointer at 0.
// Whoever checks what it wrote writes it again behind its own pointer.
bool behind_a_pointer(std::uint8_t type, const tCommObject* o)
{
    return type == rt_obj_write && o && !TWriteLedger::pointer_of(o->name).isEmpty();
}
constexpr int buffer_size = 1024;
constexpr int raw_text_limit = 64999;
const QString absent_template = QStringLiteral("O^:00040000\r");
// Prefix of a received line in the terminal's list (sent lines have "> ").
const QString k_received = QStringLiteral("< ");

QString hex_digits(std::uint64_t value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// Hex field of an answer. Only hex digits count: a field that does not read as one makes the
// answer a bad answer, never a value of 0.
bool hex_field(const QByteArray& line, int from, int count, std::uint32_t& value)
{
    if (from < 0 || count <= 0 || from + count > line.size())
        return false;
    std::uint32_t v = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = line[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    value = v;
    return true;
}

const char* state_name(std::uint8_t state)
{
    switch (state) {
    case com_inactive: return "com_inactive";
    case com_idle: return "com_idle";
    case com_wait: return "com_wait";
    case com_wait1: return "com_wait1";
    case com_answer: return "com_answer";
    case com_error: return "com_error";
    default: return nullptr;
    }
}

bool is_object_read_or_limit(std::uint8_t type)
{
    return type == rt_obj_read || type == rt_obj_read_intern || type == rt_border_min || type == rt_border_max;
}

}  // namespace

TCommProc::TCommProc() : m_emu(std::make_unique<TCommEmulation>()), m_obj(std::make_unique<tCommObject>())
{
    // The drive line: 8 data bits, no parity, 2 stop bits, no handshake; failures are
    // recorded, not shown (the processor reports a port that does not open).
    auto serial = std::make_unique<TSerial>();
    serial->SetDataBits(d8bit);
    serial->SetStopBits(st2bit);
    serial->SetNotifyErrors(neNone);
    m_own_port = std::move(serial);
    m_port = m_own_port.get();
}

TCommProc::~TCommProc()
{
    if (m_port && m_port->is_open())
        m_port->close();
    TWriteLedger::forget(*this);
}

void TCommProc::init(const QString& version, const QString& commobj_path, const QString& paraset_path)
{
    m_checksum = false;
    m_error_filter = 0;
    m_error_list.clear();
    m_err_mode = em_queue;
    m_block = std::make_unique<TCommblock>(version, paraset_path, commobj_path);
    m_emu->init();
    m_state = com_idle;
    m_class = 1;
    m_timeout_ms = timeout_table(1);
    m_drop = false;
    m_inhibit_error = false;
    m_quiet_errors = false;
    m_port_open_failed = false;
    m_write_immediate = false;
    m_timeout_count = 0;
    if (m_log)
        m_log->show_timeout_count(0);
}

void TCommProc::set_port_device(SerialDevice* device) { m_port = device ? device : m_own_port.get(); }

// ---------------------------------------------------------------- helpers

void TCommProc::debug_out(const QString& line)
{
    if (m_log)
        m_log->debug_out(line);
}

void TCommProc::show_comm_message(const QString& text) { ShowMessage(text); }

void TCommProc::bump_timeouts()
{
    ++m_timeout_count;
    if (m_log)
        m_log->show_timeout_count(m_timeout_count);
}

void TCommProc::write_line(const QString& text)
{
    if (!m_port)
        return;
    if (m_mode == cm_serial || m_mode == cm_terminal)
        note_line_sent(text);
    QByteArray bytes = text.toLatin1();
    bytes.append(CR);
    m_port->write(bytes);
}

QString TCommProc::blank_line_ends(const QString& text)
{
    QString s = text;
    s.replace(QChar(13), QChar(' '));
    s.replace(QChar(10), QChar(' '));
    return s;
}

QString TCommProc::get_buffer_string() const { return QString::fromLatin1(m_buf.data(), m_buf_count); }

void TCommProc::flush_input()
{
    if (!m_port || !m_port->is_open())
        return;
    while (m_port->read_byte() >= 0) {
    }
}

QString TCommProc::prefix_of(std::uint8_t module)
{
    switch (module) {
    case RS232: return QStringLiteral("1:");
    case CAN: return QStringLiteral("2:");
    default: return {};
    }
}

QString TCommProc::object_template(std::uint32_t adr) const
{
    QString t = hex_digits(adr, 4) + QStringLiteral(":$$$$$$$$");
    if (m_checksum)
        t += QStringLiteral(":$$");
    return t + QChar(CR);
}

bool TCommProc::match_template(const QByteArray& line, const QString& pattern)
{
    return match_hex_pattern(QString::fromLatin1(line), pattern);
}

QString TCommProc::add_checksum(const QString& command)
{
    QString text = command;
    const bool had_cr = text.endsWith(QChar(CR));
    if (had_cr)
        text.chop(1);
    text = text.toUpper() + QLatin1Char(':');
    unsigned sum = 0;
    for (const char c : text.toLatin1())
        sum += static_cast<unsigned char>(c);
    text += hex_digits(sum & 0xFFu, 2);
    if (had_cr)
        text += QChar(CR);
    return text;
}

bool TCommProc::test_checksum(const QString& answer)
{
    QString s = answer;
    s.remove(QChar(CR));
    if (s.size() < 4)
        return false;
    return add_checksum(s.left(s.size() - 3)) == s;
}

std::uint32_t TCommProc::timeout_table(std::uint8_t tclass)
{
    static constexpr std::uint32_t table[] = {500, 2500, 3500, 5000, 7000, 10000};
    if (tclass < 6)
        return table[tclass];
    ShowMessage(tclass == 6 ? QStringLiteral("fatal error 1 TcommProc.timeout_table")
                            : QStringLiteral("fatal error 2 TcommProc.timeout_table"));
    return 0;
}

QString TCommProc::get_command_string(CommandCode code)
{
    switch (code) {
    case CommandCode::rip:
        m_template = QStringLiteral("$$$$:CIP:$$$$:$$$$\r");
        return QStringLiteral("RIP:");
    case CommandCode::ripl:
        m_template = QStringLiteral("$$$$:CIPL:$$$$:$$$$$$$$\r");
        return QStringLiteral("RIPL:");
    case CommandCode::sip:
        m_template = m_write_immediate ? QStringLiteral("$$$$:CIP:$$$$:$$$$\r") : QStringLiteral("$$$$:CIP:$$$$:$$$$?\r");
        return QStringLiteral("SIP:");
    case CommandCode::sipl:
        m_template = m_write_immediate ? QStringLiteral("$$$$:CIPL:$$$$:$$$$$$$$\r")
                                       : QStringLiteral("$$$$:CIPL:$$$$:$$$$$$$$?\r");
        return QStringLiteral("SIPL:");
    case CommandCode::ok:
        m_template = QStringLiteral("$$$$:DONE\r");
        return QStringLiteral("OK!");
    case CommandCode::save:
        m_template = QStringLiteral("DONE\r");
        return QStringLiteral("SAVE!");
    }
    show_comm_message(QStringLiteral("fatal TCommProc.get_command_string"));
    return {};
}

// ---------------------------------------------------------------- request start

bool TCommProc::gate(WindowHandle owner, std::int32_t& counter, bool raw)
{
    // Another window holds the processor for its sequence: busy for everybody else. Owed
    // stops are not held up by it.
    if (m_holder && m_holder != owner && owner != stop_owner())
        return false;
    if (m_state == com_idle && awaiting_late_answers())
        return false;
    if (m_state == com_idle && stops_first(owner, raw))
        return false;
    if (m_state == com_idle) {
        if (m_window_stop.owner == owner)
            m_window_stop = WindowStop{};
        ++counter;
        m_answer_kind = AnswerKind::good;
        m_answer_code.clear();
        m_answer_unselected = false;
        m_answer_after_timeout = false;
        m_proof.active = false;
        return true;
    }
    if (m_state == com_inactive)
        debug_out(QStringLiteral("com_inactive found!"));
    return false;
}

bool TCommProc::lookup(const QString& name, const char* operation)
{
    *m_obj = tCommObject{};
    m_obj->name = name;
    if (m_block && m_block->get_by_name(*m_obj))
        return true;
    show_comm_message(QStringLiteral("fatal error 1 TCommProc.") + QLatin1String(operation) +
                      QStringLiteral(": cannot find comm-obj <") + name + QLatin1Char('>'));
    return false;
}

bool TCommProc::by_number(const QString& name, std::uint32_t& address) const
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    qulonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toULongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toULongLong(&ok, 16);
    else if (t.at(0).isDigit())
        v = t.toULongLong(&ok, 10);
    if (!ok || v > 0xFFFFu)
        return false;
    address = static_cast<std::uint32_t>(v);
    return true;
}

void TCommProc::answer_locally(WindowHandle owner)
{
    m_owner = owner;
    m_state = com_answer;
}

void TCommProc::answer_failed(WindowHandle owner)
{
    // Nothing went out: the request ends as answered with nothing, so the caller's next
    // getter completes its step instead of tripping a communication error.
    m_result16 = 0;
    m_result32 = 0;
    m_raw.clear();
    m_answer_kind = AnswerKind::failed;
    m_owner = owner;
    // Nothing to ask again: a line that comes now answers an earlier request.
    m_last_command.clear();
    m_state = com_answer;
}

void TCommProc::send_request(WindowHandle owner, const QString& text, std::uint8_t tclass)
{
    m_resend_count = 0;
    m_asked_again = 0;
    m_timeout_state = 0;
    m_last_command = text;
    m_kept_code.clear();
    m_copies_sent = 0;
    m_lines_taken = 0;
    m_pending_in_doubt = false;
    // Whatever the drive sent before this request cannot be its answer: a late answer to an
    // earlier request must not complete this one.
    if (m_mode == cm_serial)
        drop_pending_input();
    // A late line just dropped may have been the pointer's real answer: what goes behind it
    // is not sent on a selection in doubt.
    if ((m_type == rt_obj_write || m_type == rt_obj_read || m_type == rt_obj_read_intern) && m_obj &&
        refuse_unselected(owner, m_obj->name))
        return;
    if (start_sync_read(owner, text, tclass))
        return;
    send_string(owner, text, tclass);
}

void TCommProc::drop_pending_input()
{
    QByteArray dropped(m_buf.data(), m_buf_count);
    clear_buffer();
    if (m_port && m_port->is_open()) {
        for (int c = m_port->read_byte(); c >= 0; c = m_port->read_byte())
            dropped.append(static_cast<char>(c));
    }
    if (dropped.isEmpty())
        return;
    debug_out(Format(QStringLiteral("extra char: %s"), blank_line_ends(QString::fromLatin1(dropped))));
    std::int64_t lines = dropped.count(CR);
    // A line cut in the middle (its rest still on its way) is a whole line too; its rest goes
    // when it comes.
    qsizetype last = dropped.size() - 1;
    while (last >= 0 && (dropped.at(last) == '\n' || dropped.at(last) == '\0'))
        --last;
    if (last >= 0 && dropped.at(last) != CR) {
        ++lines;
        m_drop_rest_of_line = true;
    }
    // Whole lines beyond the late answers still due: the drive answered more than it was
    // asked, so the answer taken last may have been one of those lines.
    if (lines > m_late_answers)
        note_out_of_step();
    m_late_answers = std::max<std::int64_t>(0, m_late_answers - lines);
    for (const QByteArray& line : dropped.split(CR))
        late_line_came(line.trimmed());
}

void TCommProc::mark_in_doubt(std::uint64_t serial)
{
    if (serial == 0)
        return;
    // A read answered by a stale line still has its own answer to come.
    for (ReadSerial& read : m_read_serials)
        if (read.serial == serial && !read.opened) {
            read.opened = true;
            open_address(read.address);
        }
    if (serial == m_proof_serial)
        m_proof_serial = 0;
    if (serial == m_confirmed_stop_serial)
        stop_in_doubt();
    // A status word taken from this answer may have been a stale line: it is unknown again.
    for (auto it = m_status_answers.begin(); it != m_status_answers.end();) {
        if (it->second != serial) {
            ++it;
            continue;
        }
        if (m_env)
            m_env->status_word_read(it->first, false, 0);
        it = m_status_answers.erase(it);
    }
    m_in_doubt.push_back(serial);
    while (m_in_doubt.size() > 16)
        m_in_doubt.pop_front();
}

void TCommProc::note_out_of_step()
{
    ++m_out_of_step;
    debug_out(Format(QStringLiteral("line out of step: answer %d in doubt"), static_cast<qint64>(m_answer_serial)));
    // A stop whose "OK!" awaits its proof may have taken a stray line for its own.
    if (m_stop_proving || (!m_stops.empty() && m_stop_in_flight))
        m_stop_proof_doubt = true;
    // The line may have been behind since the last answer that showed it in step: a stop
    // confirmed since then may have taken a stray "OK!" for its own.
    if (m_confirmed_stop_serial > m_step_shown_serial && m_confirmed_stop_serial < m_answer_serial)
        stop_in_doubt();
    mark_in_doubt(m_answer_serial);
}

void TCommProc::note_step_shown()
{
    const bool shown = answer_proves_step(m_answer_serial);
    m_step_command = m_last_command;
    if (!shown)
        return;
    m_step_shown_serial = m_answer_serial;
    if (m_confirmed_stop_serial != 0 && m_confirmed_stop_serial < m_answer_serial) {
        // The stop's "OK!" was its own: the drive's refusal would have answered this read.
        m_confirmed_stop_serial = 0;
        m_stop_doubts = 0;
    }
}

bool TCommProc::answer_in_doubt(std::uint64_t serial) const
{
    return serial != 0 && std::find(m_in_doubt.begin(), m_in_doubt.end(), serial) != m_in_doubt.end();
}

bool TCommProc::save_pending() const
{
    return m_type == rt_save || (m_type == rt_raw && m_last_command.trimmed().compare(QLatin1String("SAVE!"), Qt::CaseInsensitive) == 0);
}

void TCommProc::save_answer_lost()
{
    debug_out(QStringLiteral("timeout: not sent again >") + m_last_command);
    clear_buffer();
    m_raw.clear();
    m_result32 = 0;
    m_answer_kind = AnswerKind::lost;
    m_timeout_state = 0;
    // Should its answer still come, it is dropped; nothing goes out before it came or the line
    // stayed quiet as long again.
    ++m_late_answers;
    m_late_until = get_tick_count() + static_cast<Tick>(m_timeout_ms);
    m_copies_sent = 0;
    m_lines_taken = 0;
    m_state = m_drop ? com_idle : com_answer;
    m_drop = false;
}

bool TCommProc::foreign_answer(const QByteArray& line) const
{
    if (m_mode != cm_serial || m_state != com_wait)
        return false;
    const bool read = m_type == rt_obj_read || m_type == rt_obj_read_intern || m_type == rt_border_min ||
                      m_type == rt_border_max;
    if (!read && m_type != rt_obj_write)
        return false;
    if (line == "DONE\r" || line == "ERROR!\r")
        return true;
    if (read && line == "OK!\r")
        return true;
    // A value answer: four hex digits, ":", eight hex digits (a checksum may follow).
    if (line.size() < 14 || line.at(4) != ':')
        return false;
    std::uint32_t v = 0;
    if (!hex_field(line, 0, 4, v) || !hex_field(line, 5, 8, v))
        return false;
    return !read || (m_obj && line.left(4).toUpper() != hex_digits(m_obj->adr, 4).toLatin1());
}

bool TCommProc::repeatable_request() const
{
    switch (m_type) {
    case rt_word_read:
    case rt_long_read:
    case rt_obj_read:
    case rt_obj_read_intern:
    case rt_obj_exists:
    case rt_border_min:
    case rt_border_max:
    case rt_scope:
        return true;
    default:
        return false;
    }
}

void TCommProc::note_copies_unanswered()
{
    // A request sent more than once may still get an answer for each copy. Until those came,
    // or the line stayed quiet long enough, no new request goes out that one could complete.
    const std::int64_t open = static_cast<std::int64_t>(m_copies_sent) - m_lines_taken;
    if (m_copies_sent > 1 && open > 0) {
        m_late_answers += open;
        m_late_until = m_last_send_tick + 2 * static_cast<Tick>(m_timeout_ms);
    }
    m_copies_sent = 0;
    m_lines_taken = 0;
}

bool TCommProc::awaiting_late_answers()
{
    if (m_late_answers <= 0)
        return false;
    if (get_tick_count() <= m_late_until)
        return true;
    debug_out(QStringLiteral("line quiet: no late answer came"));
    m_late_answers = 0;
    return false;
}

bool TCommProc::port_hung_up()
{
    if (!m_port || !m_port->is_open() || !m_port->hung_up())
        return false;
    // The other end is gone (the adapter was pulled, the drive's line closed): the port only
    // reports end of file from now on. Closed, it cannot keep the idle loop awake.
    debug_out(QStringLiteral("connection lost: end of file on ") + m_port_path);
    close_port_device();
    m_line_lost = true;
    m_port_busy = false;
    m_port_open_failed = true;
    m_late_answers = 0;
    m_drop_rest_of_line = false;
    clear_buffer();
    m_timeout_state = 0;
    m_state = com_inactive;
    if (m_env)
        m_env->set_basic_read(false);
    return true;
}

void TCommProc::send_string(WindowHandle owner, const QString& text, std::uint8_t tclass)
{
    if (tclass != timeout_keep.value && m_min_class < 6 && tclass < 6 &&
        timeout_table(m_min_class) > timeout_table(tclass))
        tclass = m_min_class;
    if (m_mode == cm_offline) {
        show_comm_message(QStringLiteral("OFFLINE!! fatal error in TCommProc.send_string"));
        set_com_error();
        return;
    }
    if (m_buf_count > 0) {
        debug_out(Format(QStringLiteral("extra char: %s"), get_buffer_string()));
        clear_buffer();
    }
    write_line(text);
    ++m_copies_sent;
    m_last_send_tick = get_tick_count();
    m_sent_us = steady_us();
    m_sent_chars = static_cast<int>(text.size()) + 1;
    m_state = ((m_type == rt_word_write || m_type == rt_long_write) && !m_write_immediate) ? com_wait1 : com_wait;
    m_owner = owner;
    m_class = tclass;
    if (tclass != timeout_keep.value)
        m_timeout_ms = timeout_table(tclass);
    m_deadline = get_tick_count() + static_cast<Tick>(m_timeout_ms);
    debug_out(QLatin1Char('>') + text);
}

bool TCommProc::read_c_obj(WindowHandle owner, std::int32_t& counter, const QString& name)
{
    return read_c_obj_timeout(owner, counter, name, ReadKind::value, TimeoutClass{1});
}

bool TCommProc::read_c_obj_intern(WindowHandle owner, std::int32_t& counter, const QString& name)
{
    return read_c_obj_timeout(owner, counter, name, ReadKind::intern, TimeoutClass{1});
}

bool TCommProc::read_c_obj_timeout(WindowHandle owner, std::int32_t& counter, const QString& name, ReadKind kind,
                                   TimeoutClass tclass)
{
    return start_obj_read(owner, counter, name, kind, tclass.value);
}

bool TCommProc::start_obj_read(WindowHandle owner, std::int32_t& counter, const QString& name, ReadKind kind,
                               std::uint8_t tclass)
{
    if (!gate(owner, counter))
        return false;
    m_selection_confirming = false;
    m_type = kind == ReadKind::value ? rt_obj_read : rt_obj_read_intern;
    std::uint32_t address = 0;
    const bool numbered = by_number(name, address);
    if (numbered) {
        *m_obj = tCommObject{};
        m_obj->name = name;
        m_obj->adr = address;
        m_obj->module = NORM;
        tCommObject known;
        known.adr = address;
        const bool in_table = m_block && m_block->get_by_adr(known, NORM);
        // By number too, the object table says how the value is signed.
        m_read_signed = in_table && known.is_signed;
        // The processor answers emulated objects by name only; the drive does not know them.
        if (m_mode != cm_offline && in_table && known.sim_8888) {
            show_comm_message(
                QStringLiteral("TCommProc.read_c_obj_timeout: FATAL ERROR: simulated objects via number not accessible!"));
            answer_failed(owner);
            return true;
        }
    } else {
        if (!lookup(name, "read_c_obj_timeout")) {
            answer_failed(owner);
            return true;
        }
        m_read_signed = m_obj->is_signed;
        if (refuse_unselected(owner, m_obj->name))
            return true;
    }
    if (m_mode == cm_offline) {
        offline_read(owner, name, numbered, kind);
        return true;
    }
    if (!numbered && m_obj->sim_8888) {
        emulated_read(owner, kind);
        return true;
    }
    QString cmd = (kind == ReadKind::value ? QStringLiteral("or:") : QStringLiteral("oi:")) + prefix_of(m_obj->module) +
                  hex_digits(m_obj->adr, 4);
    m_template = object_template(m_obj->adr);
    m_result16 = 0;
    m_result32 = 0;
    if (m_checksum)
        cmd = add_checksum(cmd);
    send_request(owner, cmd, tclass);
    return true;
}

bool TCommProc::read_c_border_min(WindowHandle owner, std::int32_t& counter, const QString& name)
{
    return read_c_borders(owner, counter, name, 0);
}

bool TCommProc::read_c_border_max(WindowHandle owner, std::int32_t& counter, const QString& name)
{
    return read_c_borders(owner, counter, name, 1);
}

bool TCommProc::read_c_borders(WindowHandle owner, std::int32_t& counter, const QString& name, std::uint8_t kind)
{
    if (!gate(owner, counter))
        return false;
    m_type = kind == 0 ? rt_border_min : rt_border_max;
    m_border_kind = kind == 0 ? 0 : 1;
    if (!lookup(name, "read_c_borders")) {
        answer_failed(owner);
        return true;
    }
    if (m_mode == cm_offline) {
        offline_limit(owner, name, m_border_kind);
        return true;
    }
    if (m_obj->sim_8888) {
        // Emulated objects have no limits in the drive: the table's limit is the answer.
        m_result32 = static_cast<std::uint32_t>(m_border_kind == 0 ? m_obj->min : m_obj->max);
        answer_locally(owner);
        return true;
    }
    // Limits know only the RS232 prefix; CAN objects are asked without one.
    QString cmd = (kind == 0 ? QStringLiteral("on:") : QStringLiteral("ox:")) +
                  (m_obj->module == RS232 ? QStringLiteral("1:") : QString()) + hex_digits(m_obj->adr, 4);
    m_template = object_template(m_obj->adr);
    m_result16 = 0;
    m_result32 = 0;
    if (m_checksum)
        cmd = add_checksum(cmd);
    send_request(owner, cmd, 1);
    return true;
}

bool TCommProc::write_c_obj_li(WindowHandle owner, std::int32_t& counter, const QString& name, std::int32_t value)
{
    return write_c_obj(owner, counter, name, value);
}

bool TCommProc::write_c_obj_lw(WindowHandle owner, std::int32_t& counter, const QString& name, std::uint32_t value)
{
    return write_c_obj(owner, counter, name, static_cast<std::int32_t>(value));
}

bool TCommProc::write_c_obj(WindowHandle owner, std::int32_t& counter, const QString& name, std::int32_t value)
{
    return write_c_obj_timeout(owner, counter, name, value, TimeoutClass{1});
}

bool TCommProc::write_c_obj_timeout(WindowHandle owner, std::int32_t& counter, const QString& name,
                                    std::int32_t value, TimeoutClass tclass)
{
    const bool puts_back = std::exchange(m_next_write_puts_back, false);
    const std::uint32_t mask = std::exchange(m_next_write_mask, ~0u);
    if (m_env && m_mode == cm_serial && owner != stop_owner())
        m_env->window_write(owner, name, static_cast<std::uint32_t>(value));
    if (bool accepted = false; take_window_stop(owner, counter, name, static_cast<std::uint32_t>(value), accepted))
        return accepted;
    if (!gate(owner, counter))
        return false;
    m_type = rt_obj_write;
    m_write_puts_back = puts_back;
    m_write_mask = mask;
    m_write_recorded = false;
    if (!lookup(name, "write_c_obj_timeout")) {
        answer_failed(owner);
        return true;
    }
    m_obj->value = value;
    m_obj->intern_value = value;
    // The table follows the drive's selected position set from the moment the write starts.
    if (m_obj->name == QLatin1String("posi_bus0_pointer") && m_block)
        m_block->set_position_no(value);
    if (m_mode == cm_offline) {
        offline_write(owner, name);
        return true;
    }
    if (m_obj->sim_8888) {
        emulated_write(owner, value);
        return true;
    }
    if (owner != stop_owner() && m_ending && m_mode == cm_serial &&
        write_starts_motion(m_obj->name, static_cast<std::uint32_t>(value))) {
        // The program ends: nobody would be there to stop what this starts.
        debug_out(QStringLiteral("not sent, the program ends: ") + name);
        answer_failed(owner);
        return true;
    }
    if (owner != stop_owner() && write_unbacked(owner, name, static_cast<std::uint32_t>(value))) {
        // Whatever path a window writes by: what its last read of the object did not bring,
        // it has nothing of the drive's to write (not as a restore, not merged into a word).
        debug_out(QStringLiteral("not written, the last read brought no value: ") + name);
        answer_failed(owner);
        return true;
    }
    if (refuse_unselected(owner, m_obj->name))
        return true;
    if (needs_proof(owner, m_obj->name)) {
        start_proof(owner, value, tclass.value);
        return true;
    }
    note_selection_sent(owner, static_cast<std::uint32_t>(value));
    send_object_write(owner, value, tclass.value);
    return true;
}

void TCommProc::send_object_write(WindowHandle owner, std::int32_t value, std::uint8_t tclass)
{
    QString cmd = QStringLiteral("ow:") + prefix_of(m_obj->module) + hex_digits(m_obj->adr, 4) + QLatin1Char(':') +
                  hex_digits(static_cast<std::uint32_t>(value), 8);
    m_template = QStringLiteral("OK!\r");
    m_result16 = 0;
    m_result32 = 0;
    if (m_checksum)
        cmd = add_checksum(cmd);
    TWriteLedger::processor_sending(*this);
    send_request(owner, cmd, tclass);
    // Not sent when the selection it goes behind does not hold.
    if (!(m_state == com_answer && m_answer_kind == AnswerKind::failed)) {
        ++m_object_writes_sent;
        record_sent(owner, static_cast<std::uint32_t>(value));
    }
}

void TCommProc::start_proof(WindowHandle owner, std::int32_t value, std::uint8_t tclass)
{
    const QString pointer = TWriteLedger::pointer_of(m_obj->name);
    const Selection* s = own_selection(owner, m_obj->name);
    m_proof = Proof{};
    m_proof.active = true;
    m_proof.object = m_obj->name;
    m_proof.value = value;
    m_proof.tclass = tclass;
    m_proof.pointer = pointer;
    m_proof.selected = s ? s->value : 0;
    ++m_proofs;
    debug_out(QStringLiteral("pointer read before the write behind it: ") + m_obj->name);
    m_type = rt_obj_read;
    if (!lookup(pointer, "start_proof")) {
        m_proof.active = false;
        answer_failed(owner);
        return;
    }
    m_read_signed = false;
    QString cmd = QStringLiteral("or:") + prefix_of(m_obj->module) + hex_digits(m_obj->adr, 4);
    m_template = object_template(m_obj->adr);
    m_result16 = 0;
    m_result32 = 0;
    if (m_checksum)
        cmd = add_checksum(cmd);
    send_request(owner, cmd, 1);
}

bool TCommProc::test_c_obj_adr(WindowHandle owner, std::int32_t& counter, std::uint16_t address)
{
    if (!gate(owner, counter))
        return false;
    m_type = rt_obj_exists;
    *m_obj = tCommObject{};
    m_obj->name = hex_digits(address, 4);
    m_obj->adr = address;
    if (m_mode == cm_offline) {
        // Offline every address exists.
        m_result32 = 1;
        answer_locally(owner);
        return true;
    }
    QString cmd = QStringLiteral("or:") + hex_digits(address, 4);
    m_template = object_template(address);
    m_result16 = 0;
    m_result32 = 0;
    if (m_checksum)
        cmd = add_checksum(cmd);
    send_request(owner, cmd, 1);
    return true;
}

bool TCommProc::read_ip(WindowHandle owner, std::int32_t& counter, WordAddress address)
{
    return read_ip_timeout(owner, counter, address, TimeoutClass{1});
}

bool TCommProc::read_ipl(WindowHandle owner, std::int32_t& counter, WordAddress address)
{
    return read_ipl_timeout(owner, counter, address, TimeoutClass{1});
}

bool TCommProc::write_ip(WindowHandle owner, std::int32_t& counter, WordAddress address, std::uint16_t value)
{
    return write_ip_timeout(owner, counter, address, value, TimeoutClass{1});
}

bool TCommProc::write_ipl(WindowHandle owner, std::int32_t& counter, WordAddress address, std::uint32_t value)
{
    return write_ipl_timeout(owner, counter, address, value, TimeoutClass{1});
}

bool TCommProc::read_ip_timeout(WindowHandle owner, std::int32_t& counter, WordAddress address, TimeoutClass tclass)
{
    return start_address_command(owner, counter, rt_word_read, address, 0, tclass.value);
}

bool TCommProc::read_ipl_timeout(WindowHandle owner, std::int32_t& counter, WordAddress address, TimeoutClass tclass)
{
    return start_address_command(owner, counter, rt_long_read, address, 0, tclass.value);
}

bool TCommProc::write_ip_timeout(WindowHandle owner, std::int32_t& counter, WordAddress address, std::uint16_t value,
                                 TimeoutClass tclass)
{
    return start_address_command(owner, counter, rt_word_write, address, value, tclass.value);
}

bool TCommProc::write_ipl_timeout(WindowHandle owner, std::int32_t& counter, WordAddress address, std::uint32_t value,
                                  TimeoutClass tclass)
{
    return start_address_command(owner, counter, rt_long_write, address, value, tclass.value);
}

bool TCommProc::start_address_command(WindowHandle owner, std::int32_t& counter, std::uint8_t type,
                                      WordAddress address, std::uint32_t value, std::uint8_t tclass)
{
    if (!gate(owner, counter))
        return false;
    m_type = type;
    if (m_mode == cm_offline) {
        offline_address(owner, type, address, value);
        return true;
    }
    QString cmd = get_command_string(static_cast<CommandCode>(type)) + hex_digits(address.value, 3);
    if (type == rt_word_write)
        cmd += QLatin1Char(':') + hex_digits(value & 0xFFFFu, 4);
    else if (type == rt_long_write)
        cmd += QLatin1Char(':') + hex_digits(value, 8);
    if ((type == rt_word_write || type == rt_long_write) && m_write_immediate)
        cmd += QLatin1Char('!');
    m_result16 = 0;
    m_result32 = 0;
    if (m_checksum && type == rt_word_read)
        cmd = add_checksum(cmd);
    send_request(owner, cmd, tclass);
    return true;
}

bool TCommProc::command_timeout(WindowHandle owner, std::int32_t& counter, CommandCode code, TimeoutClass tclass)
{
    if (!gate(owner, counter))
        return false;
    m_type = static_cast<std::uint8_t>(code);
    const QString cmd = get_command_string(code);
    if (cmd.isEmpty()) {
        // An unknown code would put an empty line on the wire and await a stale template.
        answer_failed(owner);
        return true;
    }
    if (m_mode == cm_offline) {
        // No command is carried out on a file; the getter passes offline all the same.
        show_comm_message(Format(QStringLiteral("TCommProc.command_timeout: fatal error 7; [cc] = 0x%x"),
                                 static_cast<unsigned>(code)));
        m_result16 = 0;
        m_result32 = 0;
        return true;
    }
    m_result16 = 0;
    m_result32 = 0;
    send_request(owner, cmd, tclass.value);
    return true;
}

bool TCommProc::read_scope_data(WindowHandle owner, std::int32_t& counter, ScopeChannel channel, ScopeBlock block)
{
    if (!gate(owner, counter))
        return false;
    m_type = rt_scope;
    if (m_mode == cm_offline) {
        show_comm_message(QStringLiteral("read scope data: not in Filemode available!"));
        answer_failed(owner);
        return true;
    }
    QString cmd = QStringLiteral("ROD:") + QString::number(channel.value) + QLatin1Char(':') +
                  hex_digits(block.value, 2);
    m_template = QStringLiteral("COD:$:$$:") + QString(128, QLatin1Char('$'));
    m_scope_channel = channel.value;
    m_scope_block = block.value;
    if (m_checksum)
        m_template += QStringLiteral(":$$");
    m_template += QChar(CR);
    m_result16 = 0;
    m_result32 = 0;
    if (m_checksum)
        cmd = add_checksum(cmd);
    send_request(owner, cmd, 2);
    return true;
}

bool TCommProc::send_command(WindowHandle owner, std::int32_t& counter, const QString& text, TimeoutClass tclass)
{
    return send_command(owner, counter, text, tclass, QString());
}

bool TCommProc::send_command(WindowHandle owner, std::int32_t& counter, const QString& text, TimeoutClass tclass,
                             const QString& expected)
{
    m_raw_expected.clear();
    if (m_mode == cm_terminal) {
        // The terminal types straight onto the line; the terminal step frees the processor.
        m_type = rt_raw;
        send_request(owner, text, tclass.value);
    }
    if (!gate(owner, counter, true))
        return false;
    m_raw_expected = expected;
    m_raw.clear();
    if (text == QLatin1String("RESET!"))
        m_ignore_answers = true;
    m_type = rt_raw;
    send_request(owner, text, tclass.value);
    return true;
}

bool TCommProc::send_plain(WindowHandle owner, std::int32_t& counter, const QString& text)
{
    if (m_mode == cm_terminal) {
        m_type = rt_raw;
        send_request(owner, text, 1);
    }
    if (!gate(owner, counter, true))
        return false;
    m_raw.clear();
    m_raw_expected.clear();
    m_type = rt_raw;
    m_resend_count = 0;
    m_asked_again = 0;
    m_timeout_state = 0;
    m_last_command.clear();
    m_kept_code.clear();
    debug_out(QLatin1Char('>') + text);
    if (m_mode == cm_offline) {
        show_comm_message(QStringLiteral("TCommProc.send_plain: not allowed in Offline-Mode!"));
        set_com_error();
        return true;
    }
    if (m_buf_count > 0) {
        debug_out(Format(QStringLiteral("extra char: %s"), get_buffer_string()));
        clear_buffer();
    }
    write_line(text);
    m_owner = owner;
    return true;
}

// ---------------------------------------------------------------- answer getters

bool TCommProc::test_good_receive()
{
    if (m_mode == cm_offline) {
        clear_buffer();
        m_state = com_idle;
        return true;
    }
    switch (m_state) {
    case com_answer:
        // The pointer read in front of a write: the write goes out now, or ends unsent.
        if (m_proof.active && finish_proof())
            return false;
        clear_buffer();
        m_state = com_idle;
        ++m_answer_serial;
        if (m_pending_in_doubt)
            mark_in_doubt(m_answer_serial);
        m_pending_in_doubt = false;
        judge_selection_answer();
        note_read_answer();
        note_delivered_read();
        record_read();
        note_status_word();
        note_step_shown();
        return true;
    case com_wait:
    case com_wait1:
        check_timeout();
        return false;
    case com_error:
        return false;
    case com_inactive:
    case com_idle:
        debug_out(Format(QStringLiteral("bad state processor (%s)"), state_name(m_state)));
        set_com_error();
        return false;
    default:
        show_comm_message(QStringLiteral("fatal TCommProc.test_good_receive"));
        return false;
    }
}

bool TCommProc::collect(std::int32_t& counter)
{
    if (m_mode == cm_no_connection)
        return false;
    if (!test_good_receive())
        return false;
    if (m_type == rt_obj_write && m_obj) {
        TWriteLedger::processor_written(*this, *m_obj, m_answer_kind == AnswerKind::good, m_write_puts_back);
        record_answer();
    }
    ++counter;
    return true;
}

bool TCommProc::read_c_obj_ok(std::int32_t& counter, std::uint32_t& value)
{
    if (!collect(counter))
        return false;
    value = m_result32;
    return true;
}

// An object read's 32 bits are the same whichever getter takes them; the object table says
// how they are signed. A step that uses the getter of the other signedness is told once,
// judged by the object whose answer it took (never by another request's); the bits still
// come through, so the step machine does not hang on a box every tick.
bool TCommProc::read_c_obj_li_ok(std::int32_t& counter, std::int32_t& value)
{
    if (m_mode == cm_no_connection)
        return false;
    // Offline every collect succeeds: only an answer still waiting is judged (a request the
    // switch of mode dropped has none).
    const bool answered = m_state == com_answer;
    if (!collect(counter))
        return false;
    value = static_cast<std::int32_t>(m_result32);
    const bool read = answered && (m_type == rt_obj_read || m_type == rt_obj_read_intern);
    if (read && !m_read_signed && m_answer_kind != AnswerKind::failed &&
        !m_signedness_reported.contains(QStringLiteral("li:") + m_obj->name)) {
        m_signedness_reported.insert(QStringLiteral("li:") + m_obj->name);
        show_comm_message(QStringLiteral(
            "fatal error 21: TCommProc.read_c_obj_li_ok: fatal error: the comm object is not signed!"));
    }
    return true;
}

bool TCommProc::read_c_obj_lw_ok(std::int32_t& counter, std::uint32_t& value)
{
    if (m_mode == cm_no_connection)
        return false;
    const bool answered = m_state == com_answer;
    if (!collect(counter))
        return false;
    value = m_result32;
    const bool read = answered && (m_type == rt_obj_read || m_type == rt_obj_read_intern);
    if (read && m_read_signed && m_answer_kind != AnswerKind::failed &&
        !m_signedness_reported.contains(QStringLiteral("lw:") + m_obj->name)) {
        m_signedness_reported.insert(QStringLiteral("lw:") + m_obj->name);
        show_comm_message(
            QStringLiteral("fatal error 1: TCommProc.read_c_obj_lw_ok: fatal error: the comm object is not unsigned!") +
            m_obj->name);
    }
    return true;
}

bool TCommProc::read_c_borders_ok(std::int32_t& counter)
{
    if (!collect(counter))
        return false;
    // A refused limit read yields no limit; storing its 0 would narrow the object's range.
    if (m_answer_kind == AnswerKind::good && m_env)
        m_env->set_borderlimits_lw(m_obj->name, m_result32, m_border_kind == 1);
    return true;
}

bool TCommProc::test_c_obj_adr_ok(std::int32_t& counter, std::uint32_t& result)
{
    if (!collect(counter))
        return false;
    result = m_result32;
    return true;
}

bool TCommProc::read_ip_ok(std::int32_t& counter, std::uint16_t& value)
{
    if (!collect(counter))
        return false;
    value = m_result16;
    return true;
}

bool TCommProc::read_ipl_ok(std::int32_t& counter, std::uint32_t& value)
{
    if (!collect(counter))
        return false;
    value = m_result32;
    return true;
}

bool TCommProc::command_ok(std::int32_t& counter, std::uint32_t& value)
{
    if (!collect(counter))
        return false;
    // Told when the answer is handed over, not on every tick while it is awaited.
    if (m_type <= 16)
        show_comm_message(QStringLiteral("command_ok: not yet supported!"));
    else
        value = 0;
    return true;
}

bool TCommProc::send_command_ok(std::int32_t& counter, QString& answer)
{
    if (!collect(counter))
        return false;
    answer = QString::fromLatin1(m_raw);
    answer.remove(QChar(CR));
    return true;
}

bool TCommProc::read_scope_data_ok(std::int32_t& counter, QString& digits)
{
    if (!collect(counter))
        return false;
    digits = m_scope_text;
    return true;
}

bool TCommProc::read_scope_data_ok(std::int32_t& counter, TOszCluster& block)
{
    if (!collect(counter))
        return false;
    block.set_digits(m_scope_text);
    return true;
}

bool TCommProc::answer_ok(std::int32_t& counter) { return collect(counter); }

// ---------------------------------------------------------------- time-outs

void TCommProc::check_timeout()
{
    if (m_state == com_wait) {
        if (m_got_byte)
            return;
        if (get_tick_count() <= m_deadline)
            return;
        Update();
        if (m_got_byte || m_state != com_wait)
            return;
        ++m_retries;
        switch (m_timeout_state) {
        case 0:
            debug_out(QStringLiteral("First timeout detected!(1)"));
            bump_timeouts();
            if (save_pending() || behind_a_pointer(m_type, m_obj.get())) {
                save_answer_lost();
                break;
            }
            debug_out(QStringLiteral("timeout: try again >") + m_last_command);
            clear_buffer();
            send_string(m_owner, m_last_command, timeout_keep.value);
            m_timeout_state = 1;
            break;
        case 1:
        case 2:
            debug_out(QStringLiteral("Multiple timeout detected!(1)"));
            bump_timeouts();
            m_timeout_state = 2;
            break;
        default:
            show_comm_message(QStringLiteral("fatal_error: invalid timeoutstate in TCommProc.test_good_receive"));
            break;
        }
    } else if (m_state == com_wait1) {
        if (!m_got_byte && get_tick_count() > m_deadline) {
            debug_out(QStringLiteral("Timeout detected!(2)"));
            set_com_error();
        }
    }
}

// ---------------------------------------------------------------- the poll

void TCommProc::Update()
{
    // The owed stops are served after the poll, in the pass that brought their answer; a
    // drive that keeps refusing one is told about outside any nested poll.
    ++m_update_depth;
    poll_line();
    serve_stops();
    --m_update_depth;
    if (m_update_depth == 0 && !m_stop_failures.isEmpty())
        report_stop_failures();
    // Nothing owed any more: a stop refused later is told again, even one of the same name.
    if (m_stops.empty() && m_stop_failures.isEmpty() && !m_failures_told.isEmpty())
        m_failures_told.clear();
}

void TCommProc::poll_line()
{
    if (!m_delay_elapsed && get_tick_count() > m_delay_end)
        m_delay_elapsed = true;
    if (m_mode == cm_no_connection) {
        update_no_connection();
        return;
    }
    if (m_log && m_log->log_active())
        m_log->show_state_text(f_get_status_text());
    if (m_mode == cm_offline)
        update_offline();
    else if (m_mode == cm_bootloader)
        update_ser_boot();
    if (m_mode == cm_terminal && update_terminal())
        return;
    if (m_mode == cm_serial || m_mode == cm_terminal) {
        if (m_state == com_idle) {
            m_drop = false;
        } else if (m_state == com_answer && m_drop) {
            clear_buffer();
            m_drop = false;
            m_state = com_idle;
        }
        expire_withdrawn();
        QByteArray line;
        if (update_ser(line))
            SerCommNotify(line);
    }
}

void TCommProc::update_no_connection()
{
    if (m_port && m_port->is_open())
        m_got_byte = m_port->read_byte() >= 0;
    else
        m_got_byte = false;
    clear_buffer();
}

void TCommProc::update_offline()
{
    if (m_drop && m_state == com_answer) {
        m_state = com_idle;
        m_drop = false;
    }
}

bool TCommProc::update_terminal()
{
    // The terminal types whatever it likes: nothing is ever awaited.
    m_state = com_idle;
    const int c = (m_port && m_port->is_open()) ? m_port->read_byte() : -1;
    m_got_byte = c >= 0;
    if (c < 0) {
        port_hung_up();
        return false;
    }
    if (c == 10)
        return false;
    if (m_buf_count >= buffer_size)
        clear_buffer();
    m_buf[static_cast<std::size_t>(m_buf_count++)] = static_cast<char>(c);
    if (m_buf_count >= buffer_size) {
        clear_buffer();
        return false;
    }
    if (c != CR)
        return false;
    // Without an echo list the line stays and later bytes are appended to it.
    if (m_echo) {
        *m_echo << k_received + blank_line_ends(get_buffer_string());
        clear_buffer();
    }
    return true;
}

// ---------------------------------------------------------------- log window

void TCommProc::show_log(bool visible)
{
    if (m_log)
        m_log->show_log(visible);
}

void TCommProc::clear_timeout_count()
{
    m_timeout_count = 0;
    if (m_log)
        m_log->show_timeout_count(0);
}

void TCommProc::expire_withdrawn()
{
    // Nobody polls a withdrawn request, so its time-out check never runs: free the
    // processor once its deadline has passed.
    if (!m_drop || (m_state != com_wait && m_state != com_wait1))
        return;
    if (get_tick_count() <= m_deadline)
        return;
    debug_out(QStringLiteral("withdrawn request expired: ") + m_last_command);
    note_copies_unanswered();
    clear_buffer();
    flush_input();
    m_drop = false;
    m_timeout_state = 0;
    m_state = com_idle;
}

bool TCommProc::update_ser(QByteArray& line)
{
    // Everything that has arrived is taken up to the end of a line: an answer is complete in
    // the pass that finds its last byte. What follows the line waits for the next pass.
    bool any = false;
    for (;;) {
        const int c = (m_port && m_port->is_open()) ? m_port->read_byte() : -1;
        if (c < 0) {
            m_got_byte = any;
            if (!any)
                nothing_received();
            return false;
        }
        any = true;
        m_got_byte = true;
        switch (take_ser_byte(c, line)) {
        case ByteTaken::more:
            if (m_mode == cm_terminal)
                return false;  // the terminal window takes its bytes one per pass
            continue;
        case ByteTaken::line:
            return true;
        case ByteTaken::stop:
            return false;
        }
    }
}

void TCommProc::nothing_received()
{
    if (port_hung_up())
        return;
    if (m_timeout_state == 2) {
        // Once is enough: a processor already in error stays there until reset.
        if (m_state != com_error) {
            debug_out(QStringLiteral("Too much timeouts! ==> error"));
            clear_buffer();
            flush_input();
            set_com_error();
        }
    } else if (m_timeout_state > 2) {
        show_comm_message(QStringLiteral("fatal_error: undefined timeout state in TCommProc.update"));
    }
}

TCommProc::ByteTaken TCommProc::take_ser_byte(int c, QByteArray& line)
{
    if (c == 10 || c == 0)
        return ByteTaken::more;
    if (c == CR && m_buf_count == 0)
        return ByteTaken::more;
    if (m_drop_rest_of_line && c == CR) {
        m_drop_rest_of_line = false;
        // The rest of the cut line has no form of an answer of its own ("OK!", "0050:...",
        // "OW:..."): dropped. A line of that form is an answer (the cut one never ended).
        const QByteArray rest(m_buf.data(), m_buf_count);
        const bool answer = rest.startsWith("OK!") || rest.startsWith("DONE") || rest.startsWith("ERROR") ||
                            (rest.size() > 4 && rest.at(4) == ':') || (rest.size() > 2 && rest.at(2) == ':');
        if (!answer) {
            clear_buffer();
            m_raw.clear();
            return ByteTaken::more;
        }
    }
    // The raw text is the answer of a raw request: what follows its line is not part of it.
    if (m_state == com_wait || m_state == com_wait1 || m_mode == cm_terminal) {
        if (m_raw.size() > raw_text_limit)
            m_raw.clear();
        else
            m_raw.append(static_cast<char>(c));
    }
    if (m_buf_count >= buffer_size)
        clear_buffer();  // never written beyond its end, whatever came before
    m_buf[static_cast<std::size_t>(m_buf_count++)] = static_cast<char>(c);
    if (c != CR) {
        if (m_buf_count >= buffer_size) {
            const QString text = get_buffer_string();
            clear_buffer();
            show_comm_message(QStringLiteral("rec buffer overflow (corrected) ") + text);
            return ByteTaken::stop;
        }
        return ByteTaken::more;
    }
    line = QByteArray(m_buf.data(), m_buf_count);
    // The line is complete: the bytes after its end belong to the next line.
    clear_buffer();
    if (m_echo && m_state != com_wait && m_state != com_wait1)
        *m_echo << k_received + blank_line_ends(QString::fromLatin1(line));
    if (m_ignore_answers) {
        debug_out(QLatin1Char('<') + blank_line_ends(QString::fromLatin1(line)));
        clear_buffer();
        return ByteTaken::stop;
    }
    if (line.contains("unknown") || line.contains("SERVICE")) {
        debug_out(QStringLiteral("servo without firmware!"));
        if (m_env)
            m_env->set_conn_phase(5);
        m_no_firmware = true;
        clear_buffer();
        set_com_error();
        if (m_env && !m_env->firmware_open())
            m_env->set_error_dialog_ready(true);
        return ByteTaken::stop;
    }
    return ByteTaken::line;
}

void TCommProc::SerCommNotify(const QByteArray& line)
{
    const QString text = QString::fromLatin1(line);
    if (m_state == com_wait || m_state == com_wait1) {
        ++m_lines_taken;
    } else if (m_late_answers > 0) {
        // The answer to another copy of a request that is answered already.
        --m_late_answers;
        debug_out(QStringLiteral("late answer dropped <") + blank_line_ends(text));
        late_line_came(line);
        return;
    }
    switch (m_state) {
    case com_inactive:
        debug_out(QStringLiteral("???com_inactive??? <") + text);
        clear_buffer();
        set_com_error();
        return;
    case com_idle:
        // Nothing was asked: the drive is an answer ahead, so the answer taken last may have
        // been a stale one. What is buffered goes; its taker learns that it is in doubt.
        debug_out(QStringLiteral("!com_idle! <") + blank_line_ends(text));
        clear_buffer();
        if (m_mode == cm_serial) {
            flush_input();
            note_out_of_step();
        }
        return;
    case com_answer:
        debug_out(QStringLiteral("error: answer already got!"));
        debug_out(QStringLiteral("!fcom_error! <") + text);
        clear_buffer();
        if (m_mode != cm_serial)
            return;
        flush_input();
        if (m_last_command.isEmpty()) {
            // The request waiting was never sent: the drive is an answer ahead, as when idle.
            note_out_of_step();
            return;
        }
        if (repeatable_request() && !m_drop && m_asked_again < k_ask_again_limit) {
            // The answer waiting may be the stale one and this line its own: asked again,
            // nothing in doubt is handed over. On a line that stays one answer ahead for this
            // request every time, the answer is handed over in doubt after a few tries.
            ++m_asked_again;
            ++m_out_of_step;
            debug_out(QStringLiteral("line out of step: asked again >") + m_last_command);
            send_string(m_owner, m_last_command, timeout_keep.value);
        } else {
            ++m_out_of_step;
            m_pending_in_doubt = true;
        }
        return;
    case com_error:
        debug_out(QStringLiteral("!fcom_error! <") + text);
        clear_buffer();
        return;
    case com_wait:
    case com_wait1: {
        debug_out(QLatin1Char('<') + blank_line_ends(text));
        if (foreign_answer(line)) {
            // Sending the request again would only bring one more answer than asked for: the
            // line stays out of step. The answer taken before it is in doubt; this one's own
            // is still on its way.
            --m_lines_taken;
            clear_buffer();
            late_line_came(line);
            if (m_late_answers > 0) {
                // The answer to another copy of the request before: expected, dropped.
                --m_late_answers;
                debug_out(QStringLiteral("late answer dropped"));
                return;
            }
            debug_out(QStringLiteral("line out of step: not an answer to ") + m_last_command);
            note_out_of_step();
            return;
        }
        if (m_sync.active) {
            take_sync_line(line);
            return;
        }
        const bool was_wait1 = m_state == com_wait1;
        if (!check_answer(line)) {
            if (m_late_answers > 0) {
                // A copy of the request before was sent more than once: this is most likely
                // its late answer, not a bad one of this request.
                --m_late_answers;
                --m_lines_taken;
                clear_buffer();
                debug_out(QStringLiteral("late answer dropped"));
                return;
            }
            bad_answer();
            return;
        }
        // The request succeeded, whatever time-outs came before its answer; whoever shows
        // the drive's live values learns that it came only after one.
        m_answer_after_timeout = m_timeout_state != 0;
        m_timeout_state = 0;
        m_line_proven = true;
        note_copies_unanswered();
        if (!was_wait1) {
            if (m_drop) {
                clear_buffer();
                m_drop = false;
                m_state = com_idle;
            } else {
                m_state = com_answer;
            }
        } else {
            clear_buffer();
            m_type = rt_confirm;
            send_request(m_owner, get_command_string(CommandCode::ok), m_class);
        }
        return;
    }
    default:
        show_comm_message(QStringLiteral("fatal error 777 at SerCommNotify"));
        return;
    }
}

bool TCommProc::check_answer(const QByteArray& line)
{
    if (m_type == rt_obj_exists) {
        if (match_template(line, m_template)) {
            m_result32 = 1;
            return true;
        }
        if (match_template(line, absent_template)) {
            m_result32 = 0;
            return true;
        }
        m_error_list << QStringLiteral("undefined result for test!") << QString::fromLatin1(line)
                     << QStringLiteral(" ");
        if (m_env && m_comm_error && !m_env->preserved_task().isEmpty())
            m_comm_error->show_messages();
        return false;
    }
    if (m_type == rt_raw) {
        if (save_pending() && line != "DONE\r" && line != "ERROR!\r") {
            // Not an answer to a save (a write's "OK!" or refusal, a value): the line is out
            // of step, and what was answered since it was last in step is in doubt.
            debug_out(QStringLiteral("line out of step: no answer to ") + m_last_command);
            note_out_of_step();
            m_pending_in_doubt = true;
        }
        if (!m_raw_expected.isEmpty() && line != m_raw_expected.toLatin1() + CR) {
            debug_out(Format(get_text(tx::wrong_answer_expected_got_645), m_raw_expected, blank_line_ends(QString::fromLatin1(line))));
            return false;
        }
        m_raw = line;
        return true;
    }
    const bool matched = match_template(line, m_template);
    if (answer_string_okay(line)) {
        if (m_checksum && is_object_read_or_limit(m_type) && matched && !test_checksum(QString::fromLatin1(line))) {
            show_comm_message(QStringLiteral("checksum error (1)"));
            return false;
        }
        if (matched && !take_value(line)) {
            debug_out(Format(get_text(tx::wrong_answer_expected_got_645), blank_line_ends(m_template), blank_line_ends(QString::fromLatin1(line))));
            return false;
        }
        count_errors(-1, 0);
        if (!matched) {
            // A drive error answer that the filter lets pass: done, without a value.
            QString code;
            std::uint32_t dec = 0;
            bool valid = false;
            error_answer_code(line, code, dec, valid);
            m_answer_kind = AnswerKind::accepted_error;
            m_answer_code = code;
        }
        return true;
    }
    if (m_type == rt_obj_read || m_type == rt_obj_read_intern || m_type == rt_obj_write || m_type == rt_border_min ||
        m_type == rt_border_max)
        return test_on_comobj_error(line);
    debug_out(Format(get_text(tx::wrong_answer_expected_got_645), blank_line_ends(m_template),
                     blank_line_ends(QString::fromLatin1(line))));
    return false;
}

bool TCommProc::take_value(const QByteArray& line)
{
    std::uint32_t v = 0;
    switch (m_type) {
    case rt_word_read:
        if (!hex_field(line, 14, 4, v))
            return false;
        m_result16 = static_cast<std::uint16_t>(v);
        return true;
    case rt_long_read:
        return hex_field(line, 15, 8, m_result32);
    case rt_obj_read:
    case rt_obj_read_intern:
    case rt_border_min:
    case rt_border_max:
        return hex_field(line, 5, 8, m_result32);
    case rt_scope:
        // A block of another channel or number (a late copy of the block before, a drive out
        // of step) is not the one asked for: resent, never stored in its place.
        if (!hex_field(line, 4, 1, v) || v != m_scope_channel || !hex_field(line, 6, 2, v) || v != m_scope_block)
            return false;
        for (int i = 0; i < 16; ++i)
            if (!hex_field(line, 9 + 8 * i, 8, v))
                return false;
        m_scope_text = QString::fromLatin1(line.mid(9, 128));
        return true;
    default:
        return true;
    }
}

bool TCommProc::answer_string_okay(const QByteArray& line)
{
    bool ok = false;
    QString code;
    std::uint32_t dec = 0;
    bool valid = false;
    if (match_template(line, m_template)) {
        ok = true;
    } else if (error_answer_code(line, code, dec, valid) && valid) {
        // The filter is the write's, not the pointer read's in front of it.
        switch (m_proof.active ? std::uint8_t{0} : m_error_filter) {
        case 0: ok = false; break;
        case 1: ok = dec == 4 || dec == 5; break;
        case 2: ok = true; break;
        default:
            show_comm_message(QStringLiteral("FATAL ERROR answer_string_okay: bad error filter!"));
            ok = false;
            break;
        }
    }
    if (!m_proof.active)
        m_error_filter = 0;
    return ok;
}

void TCommProc::bad_answer()
{
    clear_buffer();
    ++m_retries;
    if (!count_errors(3, 30)) {
        debug_out(QStringLiteral("Too many Resends! (check communication)"));
        flush_input();
        set_com_error();
        return;
    }
    if (m_resend_count < m_resend_limit && behind_a_pointer(m_type, m_obj.get())) {
        // The cut answer may be a restart's: not sent again behind a pointer the drive lost.
        save_answer_lost();
        return;
    }
    if (m_resend_count < m_resend_limit) {
        ++m_resend_count;
        send_string(m_owner, m_last_command, timeout_keep.value);
        debug_out(QStringLiteral("resend: >") + m_last_command);
        return;
    }
    debug_out(QStringLiteral("check_answer : bad result"));
    flush_input();
    set_com_error();
}

// ---------------------------------------------------------------- hold, delay, withdrawal

bool TCommProc::hold(WindowHandle owner)
{
    if (!owner || (m_holder && m_holder != owner))
        return false;
    m_holder = owner;
    return true;
}

void TCommProc::release(WindowHandle owner)
{
    if (m_holder == owner)
        m_holder = nullptr;
}

void TCommProc::start_delay(std::uint32_t ms)
{
    m_delay_end = get_tick_count() + static_cast<Tick>(ms);
    m_delay_elapsed = false;
}

bool TCommProc::start_delay_ok(std::int32_t& counter)
{
    if (!m_delay_elapsed)
        return false;
    ++counter;
    return true;
}

void TCommProc::cancel_answer(WindowHandle owner)
{
    if (owner && m_window_stop.owner == owner)
        m_window_stop = WindowStop{};
    // The window starts over (or is gone): it reads or writes the pointer afresh.
    if (owner)
        forget_selections_of(owner);
    if (owner == m_owner && m_state != com_idle)
        m_drop = true;
    if (owner && owner == m_holder)
        m_holder = nullptr;
}

// ---------------------------------------------------------------- accessors

QString TCommProc::get_port() const
{
    if (m_mode == cm_serial || m_mode == cm_bootloader)
        return m_port_path;
    return {};
}

std::int32_t TCommProc::get_baudrate() const
{
    if (m_mode == cm_serial || m_mode == cm_bootloader)
        return m_port ? m_port->baud() : m_baud;
    return -1;
}

QString TCommProc::get_file_name() const
{
    switch (m_mode) {
    case cm_offline: return m_block ? m_block->get_file_name() : QString();
    case cm_serial:
    case cm_bootloader:
    case cm_no_connection: return {};
    default: return QStringLiteral("error");
    }
}

QString TCommProc::last_object_name() const { return m_obj ? m_obj->name : QString(); }

bool TCommProc::last_object_read_only() const { return m_obj && m_obj->commtype == ro; }

std::int64_t TCommProc::get_KO_adr(const QString& name)
{
    tCommObject obj;
    obj.name = name;
    if (!m_block || !m_block->get_by_name(obj)) {
        show_comm_message(QStringLiteral("TCommProc.get_KO_adr: cannot find comm-obj <") + name + QLatin1Char('>'));
        return -1;
    }
    return obj.adr;
}

QString TCommProc::f_get_status_text() const
{
    const char* name = state_name(m_state);
    if (!name) {
        ShowMessage(QStringLiteral("fatal TCommProc.f_get_status_text"));
        name = "";
    }
    return Format(QStringLiteral("handle = %6x / "), static_cast<std::uint64_t>(reinterpret_cast<quintptr>(m_owner))) +
           QLatin1String(name);
}

void TCommProc::set_checksum(bool on)
{
    m_checksum = on;
    debug_out(on ? QStringLiteral("checksum ON") : QStringLiteral("checksum OFF"));
}

void TCommProc::reset_can_error()
{
    if (m_env)
        m_env->reset_can_error();
}

bool TCommProc::waiting_for_bytes() const
{
    // The last poll found the port empty: nothing can move before a byte or a deadline.
    return (m_state == com_wait || m_state == com_wait1) && !m_got_byte;
}

std::int64_t TCommProc::steady_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t TCommProc::answer_due_us() const
{
    if (m_state != com_wait && m_state != com_wait1)
        return -1;
    const int baud = m_port ? m_port->baud() : m_baud;
    if (baud <= 0)
        return m_sent_us;
    const std::int64_t char_us = (11 * 1000000LL + baud - 1) / baud;
    // A raw line may be of any length: only the request is sure to take its time.
    const int expected = m_type == rt_raw ? 0 : static_cast<int>(m_template.size());
    return m_sent_us + (m_sent_chars + expected) * char_us;
}

int TCommProc::wait_handle() const { return m_port ? m_port->wait_handle() : -1; }

void TCommProc::close_port_device()
{
    if (m_on_port_closing)
        m_on_port_closing();
    m_port->close();
}

Tick TCommProc::next_deadline() const
{
    Tick next = -1;
    if (m_state == com_wait || m_state == com_wait1)
        next = m_deadline + 1;
    if (!m_delay_elapsed && (next < 0 || m_delay_end + 1 < next))
        next = m_delay_end + 1;
    return next;
}

}  // namespace tvx
