#pragma once
// The drive's boot loader as the emulator plays it. For a short window after a reset it
// listens for "service"; caught, it keeps the drive instead of starting the firmware and
// speaks its own dialogue: "BOOT?" answers "SERVICE", "b<rate>" switches the line, every
// S-record line is answered with one character ("*" taken, "#" send it again, "@" flash
// error, "Verify" beyond the flash), and "run" answers "%" and starts the loaded firmware.
// A drive without firmware stays in the loader.
//
// Times are microseconds of the emulator's clock. One thread at a time, as the emulator.
#include "emulator/drivemodel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tvx::emu {

class BootLoader final : public DriveModel {
public:
    static constexpr int default_catch_from_ms = 150;
    static constexpr int default_catch_to_ms = 450;
    static constexpr std::uint32_t default_flash_size = 0x40000;

    BootLoader();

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

    // Whether the drive has a firmware to start (without one it stays in the loader).
    bool firmware_present() const { return m_firmware; }
    void set_firmware_present(bool present) { m_firmware = present; }

    // --- the drive's side ---
    // A reset opens the window; a byte that arrives while the drive restarts may catch it.
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;
    void on_byte_while_restarting(DriveContext& d, char c, qint64 t, bool line_ok) override;
    // While the loader, not the firmware, answers the lines, it takes every line.
    bool on_line(DriveContext& d, const QString& line, qint64 t) override;
    bool owns_lines() const;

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
    void answer(DriveContext& d, const QString& text, qint64 t, AfterAnswer after = AfterAnswer::nothing, int rate = 0);
    void handle_line(DriveContext& d, const QString& line, qint64 t);
    void srecord(DriveContext& d, const QString& line, qint64 t);
    void erase();
    void remember(const QString& line);

    bool m_firmware = true;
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
