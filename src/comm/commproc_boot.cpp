// The processor in boot-loader mode: the loader answers character by character and the
// firmware download sends its commands and strings through here.
#include "comm/commproc.h"

#include "platform/serialdevice.h"

namespace tvx {

void TCommProc::update_ser_boot()
{
    const int c = (m_port && m_port->is_open()) ? m_port->read_byte() : -1;
    m_got_byte = c >= 0;
    if (c < 0) {
        port_hung_up();
        return;
    }
    const QString message = m_boot.feed(static_cast<std::uint8_t>(c));
    if (!message.isEmpty())
        show_comm_message(message);
}

// ---------------------------------------------------------------- boot loader

void TCommProc::set_bootstate(std::int32_t state)
{
    if (m_mode != cm_bootloader)
        show_comm_message(QStringLiteral("fatal error TCommProc.set_bootstate"));
    m_boot.set_state(state);
}

void TCommProc::send_boot_cmd(const QString& text, const QString& expected, bool echo_mode)
{
    debug_out(QStringLiteral("boot>") + text);
    write_line(text);
    if (!expected.isEmpty())
        m_boot.expect_char(expected.at(0).toLatin1(), echo_mode);
}

void TCommProc::send_boot_string(const QString& text, const QString& expected)
{
    flush_input();
    debug_out(QStringLiteral("boot_string>") + text);
    write_line(text);
    m_boot.expect_string(expected);
}

}  // namespace tvx
