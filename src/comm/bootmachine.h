#pragma once
// The boot loader's side of a firmware download, judged one received byte at a time: the
// loader echoes every line with one character, reports errors with single characters or the
// word "Verify", and answers some commands with a fixed word. The communication processor
// feeds it in its boot-loader connection mode; the download reads the state it reached.
#include <QString>

#include <cstdint>

namespace tvx {

// Boot-loader states.
enum TBootState : std::int32_t {
    bs_opened = 0,     // nothing awaited; every byte is dropped
    bs_error = 2,      // wrong character, wrong string, or a "Verify" report
    bs_resend = 3,     // the loader asked for the line again ("#")
    bs_flash = 4,      // the loader reported a flash error ("@")
    bs_done = 5,       // the awaited character or string arrived
    bs_wait_char = 14, // waiting for the expected character; other bytes are dropped
    bs_ignore = 15,    // waiting for nothing
    bs_echo = 16,      // waiting for the echo character, watching for error characters
    bs_string = 17,    // comparing the incoming characters with the expected string
    bs_verify = 20,    // 20..24: "V" seen in echo mode, "erify" must follow
};

class TBootMachine {
public:
    std::int32_t state() const { return m_state; }
    void set_state(std::int32_t state) { m_state = state; }

    // Awaits one character: as echo (watching for error characters) or plainly.
    void expect_char(char expected, bool echo_mode);
    // Awaits a whole string (CR and LF in between are skipped).
    void expect_string(const QString& expected);

    // One received byte. Returns the message to show the user, or an empty text.
    QString feed(std::uint8_t byte);

private:
    std::int32_t m_state = bs_opened;
    char m_expected_char = 0;
    QString m_expected;
    QString m_received;
};

}  // namespace tvx
