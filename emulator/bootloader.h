#pragma once
// The drive's boot loader as the emulator plays it. For a short window after a reset it
// listens for "service"; caught, it keeps the drive instead of starting the firmware and
// speaks its own dialogue: "BOOT?" answers "SERVICE", "b<rate>" switches the line, every
// S-record line is answered with one character ("*" taken, "#" send it again, "@" flash
// error, "Verify" beyond the flash), and "run" answers "%" and starts the loaded firmware.
// A drive without firmware stays in the loader.
//
// Times are microseconds of the emulator's clock. One thread at a time, as the emulator.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tvx::emu {

// What the loader needs of the drive it runs in.
class BootHost {
public:
    enum class Then { nothing, switch_rate, start_firmware };
    virtual ~BootHost() = default;
    // Sends `text` + CR at `t`; once its last byte is out, `then` happens (`rate` for a switch).
    virtual void boot_answer(const QString& text, qint64 t, Then then, int rate) = 0;
    // The loader was caught after a reset: the drive stays in it instead of restarting.
    virtual void boot_keep(qint64 t) = 0;
    virtual bool boot_firmware_present() const = 0;
    virtual void boot_set_firmware_present(bool present) = 0;
};

class BootLoader {
public:
    static constexpr int default_catch_from_ms = 150;
    static constexpr int default_catch_to_ms = 450;
    static constexpr std::uint32_t default_flash_size = 0x40000;

    explicit BootLoader(BootHost& host);

    // --- knobs ---
    // The window after a reset in which "service" catches the loader (ms after the reset).
    void set_catch_window(int from_ms, int to_ms);
    void set_flash_size(std::uint32_t bytes);
    // The next `count` S-record lines are answered "#" (as after noise on the line).
    void inject_resend(int count);
    // The next `count` S-record lines are answered "@" (the flash refused them).
    void inject_flash_error(int count);
    // The next `count` answers of the loader are not sent.
    void inject_silence(int count);

    // --- the drive's side ---
    void on_reset(qint64 t);
    // A byte that arrives while the drive restarts; `line_ok` is false when the rates differ.
    void take_byte_restarting(char c, qint64 t, bool line_ok);
    // True while the loader, not the firmware, answers the lines.
    bool owns_lines() const;
    void handle_line(const QString& line, qint64 t);

    // --- observation ---
    bool in_service() const { return m_service; }
    int records_taken() const { return m_records; }      // S-record lines answered "*"
    int resends_asked() const { return m_resends; }      // lines answered "#"
    bool image_complete() const { return m_complete; }   // a termination record was taken
    std::uint32_t entry_point() const { return m_entry; }
    QString header() const { return m_header; }          // text of the S0 record
    int rate_switches() const { return m_rate_switches; }
    // Flash contents (0xFF where nothing was written).
    QByteArray flash(std::uint32_t address, int count) const;
    // Every line the loader took, in order.
    QStringList lines() const { return m_lines; }

private:
    void answer(const QString& text, qint64 t, BootHost::Then then = BootHost::Then::nothing, int rate = 0);
    void srecord(const QString& line, qint64 t);
    void erase();
    void remember(const QString& line);

    BootHost& m_host;
    int m_catch_from_ms = default_catch_from_ms;
    int m_catch_to_ms = default_catch_to_ms;
    std::uint32_t m_flash_size = default_flash_size;
    int m_inject_resend = 0;
    int m_inject_flash = 0;
    int m_inject_silence = 0;

    qint64 m_reset_at = -1;
    QByteArray m_line;
    bool m_service = false;
    bool m_erased = false;
    bool m_complete = false;
    std::uint32_t m_entry = 0;
    QString m_header;
    QByteArray m_flash;
    int m_records = 0;
    int m_resends = 0;
    int m_rate_switches = 0;
    QStringList m_lines;
};

}  // namespace tvx::emu
