#pragma once
// Small service records of the global state: the edition and the connected drive's feature
// support, the save-and-reset word, the help-file choice and the course-program hand-over.
#include <QString>

#include <cstdint>
#include <functional>

namespace tvx {

class IniFile;
class TServoInformation;
class TSoftware_Information;

// The drive's firmware feature word (only index 0 exists).
class TDevice_support_FW {
public:
    void set_word(int index, std::uint32_t word);
    std::uint32_t get_word() const { return m_word; }
    bool test_feature_bit(int bit) const;

private:
    std::uint32_t m_word = 0;
};

class TDevice_support {
public:
    // Platform (edition) codes
    enum : std::uint8_t { platform_kvl2 = 1, platform_quembar = 3, platform_wzn325 = 4 };
    // Device type codes the feature rules know
    enum : std::uint32_t { device_1115 = 0x1115, device_1122 = 0x1122, device_1133 = 0x1133 };
    static constexpr int k_feature_count = 15;  // features 0..14

    void set_platform(std::uint8_t code) { m_platform = code; }
    std::uint8_t get_platform() const { return m_platform; }
    void set_device_type(std::uint32_t code) { m_device_type = code; }
    std::uint32_t get_device_type() const { return m_device_type; }

    // Stores the drive's feature word (index 0 only) and forgets the save-word object.
    void set_support_word(int index, std::uint32_t word);
    std::uint32_t get_support_word() const { return m_fw.get_word(); }
    // Whether the drive has the object rs232_para_sw_mem.
    void set_para_sw_mem(bool present) { m_para_sw_mem = present; }
    bool get_para_sw_mem() const { return m_para_sw_mem; }

    // The drive context whose firmware and revision the feature rules read. Until one is
    // attached they count as firmware 0.0 and revision 0.
    void attach_servo_info(const TServoInformation* servo) { m_servo = servo; }

    // Whether the edition, drive and firmware offer feature 0..14.
    bool support(int feature) const;

private:
    bool firmware_class(int feature_class) const;
    std::uint32_t revision() const;
    bool rule_a() const;
    bool rule_b() const;

    std::uint8_t m_platform = platform_quembar;
    std::uint32_t m_device_type = 0;
    TDevice_support_FW m_fw;
    bool m_para_sw_mem = false;
    const TServoInformation* m_servo = nullptr;
};

// Copy of the drive word rs232_para_sw_mem: which windows changed settings that take effect
// only after saving and a reset of the drive.
class TSave_Reset_Control {
public:
    enum : std::uint16_t { flag_encoder = 0, flag_sync = 1, flag_output_stage = 2 };

    void set_word(std::uint32_t word) { m_word = word; }
    std::uint32_t get_word() const { return m_word; }
    void set_flag(std::uint16_t bit, bool on);
    bool test_flag(std::uint16_t bit) const;

private:
    std::uint32_t m_word = 0;
};

// The application's help file: program folder + base name + language letter + ".hlp". The base
// name comes from the settings and must be a plain file name; the file is looked for in the
// program folder only.
class TQTD_Help {
public:
    // Reads [Optionen] "helpfile" (or "Helpfile_ZUBA" in operator mode) from the settings.
    TQTD_Help(bool operator_mode, const IniFile& settings);

    // Chooses the file of the language letter; without `no_fallback` it falls back to "e",
    // then "d".
    void set_language(const QString& letter, bool no_fallback);
    bool help_found() const { return m_found; }
    // Full path of the chosen file; empty when none.
    const QString& help_file() const { return m_help_file; }
    const QString& base_name() const { return m_base; }

    // Opens the help file with the desktop's program; a missing file is reported.
    bool open_help() const;

private:
    bool try_letter(const QString& letter);

    QString m_base;
    QString m_letter = QStringLiteral("e");
    QString m_wanted;      // file name asked for last (for the message)
    QString m_help_file;
    bool m_found = false;
};

// One-shot hand-over of a course-program line from the line editor to the program table.
class TWayProg_couple {
public:
    // Resets a task by name (the task list's reset_task); the table is task "wegprogramm".
    using TaskReset = std::function<void(const QString& task)>;
    void set_task_reset(TaskReset reset) { m_reset = std::move(reset); }

    void set_edit_line(std::int32_t line) { m_edit_line = line; }
    std::int32_t get_edit_line() const { return m_edit_line; }
    // A second line before the table took the first: the table reads all lines again.
    void put_line(std::int32_t line, std::int32_t word);
    bool take_line(std::int32_t& line, std::int32_t& word);
    bool is_pending() const { return m_pending; }

private:
    TaskReset m_reset;
    std::int32_t m_edit_line = 0;
    std::int32_t m_line = 0;
    std::int32_t m_word = 0;
    bool m_pending = false;
};

}  // namespace tvx
