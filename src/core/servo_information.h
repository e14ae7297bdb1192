#pragma once
// The device context: the known drive types from "motor.ini" and the identity of the drive
// last identified (type, serial number, revision, currents, board, boot loader, firmware).
#include "core/software_information.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tvx {

// One known device type.
struct rec_regler_neu {
    std::uint32_t number = 0;  // device type code as the drive reports it
    QString name;
    std::int32_t i_nom_dev = 0;
    std::int32_t i_max_dev = 0;
};

class TServoInformation {
public:
    static constexpr int k_capacity = 20;
    static constexpr std::int32_t k_default_i_nom = 100000;
    static constexpr std::int32_t k_default_i_max = 200000;

    // Reads the device list from "motor.ini" (sections dev_name_0001, dev_name_0002, ...).
    explicit TServoInformation(const QString& motor_ini_path);

    TSoftware_Information& firmware() { return m_firmware; }
    const TSoftware_Information& firmware() const { return m_firmware; }

    // Setting the flag in either sense ends a simulated drive change.
    void set_basic_read(bool value);
    bool get_basic_read() const { return m_basic_read; }

    void set_serial_num(std::uint32_t value) { m_serial_num = value; }
    std::uint32_t get_serial_num() const { return m_serial_num; }
    // Same drive: same serial number and no simulated change pending.
    bool same_serial_num(std::uint32_t serial) const;
    // Makes the next serial-number comparison report another drive (test aid of the expert menu).
    void changeservo();

    void set_device_type(std::uint32_t value) { m_device_type = value; }
    std::uint32_t get_device_type() const { return m_device_type; }
    // The list's name of the device type, or "device 0x<hex>".
    QString get_device_name() const;

    void set_encoder_type(std::uint32_t value) { m_encoder_type = value; }
    std::uint32_t get_encoder_type() const { return m_encoder_type; }
    void set_device_revision(std::uint32_t value) { m_revision = value; }
    std::uint32_t get_device_revision() const { return m_revision; }
    QString get_revision_text() const;  // "major.minor" from the two words

    void set_i_nom_dev(std::int32_t value) { m_i_nom = value; }
    std::int32_t get_i_nom_dev() const { return m_i_nom; }
    void set_i_max_dev(std::int32_t value) { m_i_max = value; }
    std::int32_t get_i_max_dev() const { return m_i_max; }

    void set_board_num(std::uint32_t mid, std::uint32_t lo);
    QString get_board_num_text() const;  // "mid.lo"

    // Keeps bits 16..23 and 0..7 of the boot loader's version word.
    void set_bootloader_version(std::uint32_t word);
    int get_bootloader_hi() const { return m_boot_hi; }
    int get_bootloader_lo() const { return m_boot_lo; }

    // Memory sizes and info words: not read from the drive, so always 0.
    std::int32_t get_mem_size_a() const { return m_mem_size_a; }
    std::int32_t get_mem_size_b() const { return m_mem_size_b; }
    std::int32_t get_info_word_a() const { return m_info_word_a; }
    std::int32_t get_info_word_b() const { return m_info_word_b; }

    void set_pins_used(bool value) { m_pins_used = value; }
    bool get_pins_used() const { return m_pins_used; }

    // Iteration over the device list. findfirst reports an empty list.
    bool findfirst(rec_regler_neu& entry);
    bool findnext(rec_regler_neu& entry);
    // First entry with exactly this name (entry.name) or number (entry.number).
    bool find_by_name(rec_regler_neu& entry) const;
    bool find_by_number(rec_regler_neu& entry) const;

    int device_count() const { return static_cast<int>(m_devices.size()); }
    const std::vector<rec_regler_neu>& devices() const { return m_devices; }

    // The section name of list index 1, 2, ...: "dev_name_0001".
    static QString device_section(int index);

private:
    void read_device_list(const QString& path);

    TSoftware_Information m_firmware{QStringLiteral("574K FW")};
    std::vector<rec_regler_neu> m_devices;
    int m_cursor = 0;
    bool m_basic_read = false;
    bool m_simulated_change = false;
    std::uint32_t m_serial_num = 0;
    std::uint32_t m_device_type = 0;
    std::uint32_t m_encoder_type = 0;
    std::uint32_t m_revision = 0;
    std::int32_t m_i_nom = 0;
    std::int32_t m_i_max = 0;
    std::uint32_t m_board_mid = 0;
    std::uint32_t m_board_lo = 0;
    int m_boot_hi = 0;
    int m_boot_lo = 0;
    std::int32_t m_mem_size_a = 0, m_mem_size_b = 0, m_info_word_a = 0, m_info_word_b = 0;
    bool m_pins_used = false;
};

// One technology-module slot of the drive.
class TTechModInformation {
public:
    enum Kind : int { kind_none = 0, kind_xm40 = 1, kind_profibus = 2, kind_unknown = 3 };

    void set_type_code(std::uint32_t code);
    int get_kind() const { return m_kind; }
    QString get_kind_name() const;
    const QString& get_type_text() const { return m_type_text; }
    const QString& get_serial_text() const { return m_serial_text; }
    int get_rev_hi() const { return m_rev_hi; }
    int get_rev_lo() const { return m_rev_lo; }
    int get_vers_hi() const { return m_vers_hi; }
    int get_vers_lo() const { return m_vers_lo; }

private:
    int m_kind = kind_unknown;
    QString m_type_text;
    QString m_serial_text;
    int m_rev_hi = 0, m_rev_lo = 0, m_vers_hi = 0, m_vers_lo = 0;
};

}  // namespace tvx
