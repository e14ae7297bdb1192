// Whether the line is in step: which reads may still bring a late answer, and the sync read
// that shows the line in step before a read whose answer could be confused with one.
//
// The drive answers in the order it was asked. A value answer carries its address, so a read
// of an address that no earlier request can still be answering is answered only by its own
// line, and everything sent before it has been answered by then (or never will be): such an
// answer shows the line in step. A read of an address whose earlier read went unanswered
// (refused, answered by another line, timed out, in doubt) could take that read's late line
// for its own; it goes out behind a sync read of another address instead.
#include "comm/commproc.h"

#include "comm/commblock.h"
#include "core/formatter.h"

#include <cctype>

namespace tvx {

namespace {

// Read-only words every drive answers; the sync read takes the first whose address is not open.
constexpr const char* k_sync_objects[] = {"rs232_stat_sum", "errh_err_field_0", "errh_err_field_1",
                                          "srvc_device_serial_num"};
constexpr int k_sync_tries = 3;

QString address_digits(std::uint32_t address)
{
    return QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

bool template_address(const QString& answer_template, std::uint32_t& address)
{
    bool ok = false;
    address = answer_template.left(4).toUInt(&ok, 16);
    return ok && answer_template.size() > 4 && answer_template.at(4) == QLatin1Char(':');
}

}  // namespace

bool TCommProc::is_value_read(std::uint8_t type)
{
    return type == rt_obj_read || type == rt_obj_read_intern || type == rt_border_min || type == rt_border_max ||
           type == rt_obj_exists;
}

void TCommProc::late_line_came(const QByteArray& line)
{
    // A value answer whose address waits for a late line is that line: the drive answers each
    // request once, so one fewer of that address may still come.
    QByteArray text = line;
    while (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    if (text.size() < 13 || text.at(4) != ':')
        return;
    bool ok = false;
    const std::uint32_t address = text.left(4).toUInt(&ok, 16);
    if (!ok)
        return;
    for (int i = 5; i < 13; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text.at(i))))
            return;
    const auto it = m_open_reads.find(address);
    if (it == m_open_reads.end())
        return;
    if (--it.value() <= 0)
        m_open_reads.erase(it);
    debug_out(QStringLiteral("late answer of ") + address_digits(address) + QStringLiteral(" come"));
}

void TCommProc::open_read(const QString& answer_template)
{
    if (std::uint32_t address = 0; is_value_read(m_type) && template_address(answer_template, address))
        open_address(address);
}

bool TCommProc::read_confusable(const QString& name) const
{
    tCommObject probe;
    probe.name = name;
    return m_block && m_block->get_by_name(probe) && address_open(probe.adr);
}

void TCommProc::note_read_answer()
{
    if (m_mode != cm_serial || !is_value_read(m_type) || m_answer_kind == AnswerKind::failed ||
        m_last_command.isEmpty())
        return;
    std::uint32_t address = 0;
    if (!template_address(m_template, address))
        return;
    const bool value = m_answer_kind == AnswerKind::good && !answer_in_doubt(m_answer_serial);
    m_read_serials.push_back(ReadSerial{m_answer_serial, address, !value});
    while (m_read_serials.size() > 32)
        m_read_serials.pop_front();
    // An absent object's answer has the form of a refusal: it shows nothing of the line.
    if (value && m_type == rt_obj_exists && m_result32 != 1)
        return;
    if (!value) {
        // Its own answer may still be on its way.
        open_address(address);
        return;
    }
    if (address_open(address))
        return;
    if (!m_open_reads.isEmpty())
        debug_out(QStringLiteral("line shown in step"));
    m_open_reads.clear();
    m_proof_serial = m_answer_serial;
}

bool TCommProc::start_sync_read(WindowHandle owner, const QString& text, std::uint8_t tclass)
{
    std::uint32_t address = 0;
    if (m_mode != cm_serial || m_sync.active || !is_value_read(m_type) || !template_address(m_template, address) ||
        !address_open(address))
        return false;
    m_sync = SyncRead{};
    m_sync.active = true;
    m_sync.text = text;
    m_sync.answer_template = m_template;
    m_sync.tclass = tclass;
    m_sync.type = m_type;
    m_sync.read_signed = m_read_signed;
    m_sync.obj = std::make_shared<tCommObject>(*m_obj);
    ++m_sync_reads;
    debug_out(QStringLiteral("a late answer may still come for ") + text + QStringLiteral(": the line is shown in step first"));
    if (send_sync_candidate(owner))
        return true;
    // No word left to show it: the request goes out, and its answer counts as in doubt.
    end_sync_read(false);
    return false;
}

bool TCommProc::send_sync_candidate(WindowHandle owner)
{
    if (!m_block)
        return false;
    for (const char* name : k_sync_objects) {
        tCommObject probe;
        probe.name = QLatin1String(name);
        if (!m_block->get_by_name(probe) || address_open(probe.adr) || probe.sim_8888)
            continue;
        m_type = rt_obj_read;
        *m_obj = probe;
        m_read_signed = probe.is_signed;
        m_template = object_template(probe.adr);
        QString cmd = QStringLiteral("or:") + prefix_of(probe.module) + address_digits(probe.adr);
        if (m_checksum)
            cmd = add_checksum(cmd);
        m_resend_count = 0;
        m_timeout_state = 0;
        m_last_command = cmd;
        m_copies_sent = 0;
        m_lines_taken = 0;
        send_string(owner, cmd, 0);
        return true;
    }
    return false;
}

void TCommProc::end_sync_read(bool proven)
{
    // The window's request as it was; it goes out now.
    m_sync.active = false;
    m_type = m_sync.type;
    m_template = m_sync.answer_template;
    m_read_signed = m_sync.read_signed;
    if (m_sync.obj)
        *m_obj = *m_sync.obj;
    if (!proven)
        m_pending_in_doubt = true;
}

void TCommProc::take_sync_line(const QByteArray& line)
{
    clear_buffer();
    const bool own = match_template(line, m_template) && (!m_checksum || test_checksum(QString::fromLatin1(line)));
    const WindowHandle owner = m_owner;
    if (own) {
        debug_out(QStringLiteral("line shown in step"));
        m_open_reads.clear();
        note_copies_unanswered();
        end_sync_read(true);
        const QString text = m_sync.text;
        const std::uint8_t tclass = m_sync.tclass;
        m_sync = SyncRead{};
        send_request(owner, text, tclass);
        return;
    }
    // A refusal or another line: perhaps the late one itself. This address may now bring a
    // late answer too; another word is asked.
    debug_out(Format(QStringLiteral("no sync answer <%s"), blank_line_ends(QString::fromLatin1(line))));
    note_out_of_step();
    open_read(m_template);
    if (++m_sync.tries < k_sync_tries && send_sync_candidate(owner))
        return;
    end_sync_read(false);
    const QString text = m_sync.text;
    const std::uint8_t tclass = m_sync.tclass;
    m_sync = SyncRead{};
    m_resend_count = 0;
    m_timeout_state = 0;
    m_last_command = text;
    m_copies_sent = 0;
    m_lines_taken = 0;
    send_string(owner, text, tclass);
    m_pending_in_doubt = true;
}

}  // namespace tvx
