#pragma once
// One firmware version: product step, customer number and main version, with the program's
// reference version and the least firmware per feature class.
#include <QString>

#include <cstdint>
#include <functional>

namespace tvx {

// The program's own version (product step), which its window caption and --version show.
inline constexpr std::uint16_t k_program_step_hi = 2;
inline constexpr std::uint16_t k_program_step_lo = 1;
QString program_version_text();

class TSoftware_Information {
public:
    // Customer numbers from here on carry no customer release (test firmware).
    static constexpr std::uint32_t k_no_custom_release = 100000;

    // `test_custom` starts the customer number at 100000 instead of 0.
    explicit TSoftware_Information(const QString& name = {}, bool test_custom = false);

    void set_step(std::uint16_t major, std::uint16_t minor);
    void set_main(std::uint16_t major, std::uint16_t minor);
    void set_custom(std::uint32_t custom);

    std::uint16_t get_step_hi() const { return m_step_hi; }
    std::uint16_t get_step_lo() const { return m_step_lo; }
    std::uint16_t get_main_hi() const { return m_main_hi; }
    std::uint16_t get_main_lo() const { return m_main_lo; }
    std::uint32_t get_custom() const { return m_custom; }
    const QString& get_name() const { return m_name; }

    QString get_step_string() const;
    QString get_custom_string() const;
    QString get_main_string() const;
    // Step, customer and main version joined by "." (2.1.0.1.2).
    QString get_version_string() const;
    // The version the program is made for, with "x" for the customer number (2.1.x.1.2).
    static QString get_reference_version_string();

    // At least the reference version 2.1 / 1.2.
    bool is_up_to_date() const;
    // Customer number 100000 or more.
    bool is_standard() const;
    // Compares (step major, step minor, main major, main minor); the customer number never counts.
    bool version_at_least(std::uint16_t step_hi, std::uint16_t step_lo, std::uint16_t main_hi,
                          std::uint16_t main_lo) const;
    // Feature classes 0..3 by their least firmware; any other class is false.
    bool feature_available(int feature_class) const;

    // The texts of the old-firmware warning: the version found and the version expected.
    QString found_version_text() const;
    static QString expected_version_text();
    // Shows the old-firmware warning through `warn` (the connection layer's warning window,
    // given the found and the expected text) and returns its answer (0 go on, 2 load firmware).
    using OldFirmwareWarning = std::function<int(const QString& found, const QString& expected)>;
    int check_old_firmware(const OldFirmwareWarning& warn) const;

    // No firmware version enables the checksum mode; every one transfers by the save lists.
    bool checksum_supported() const { return false; }
    bool save_list_supported() const { return true; }

private:
    QString m_name;
    std::uint16_t m_step_hi = 0;
    std::uint16_t m_step_lo = 0;
    std::uint32_t m_custom = 0;
    std::uint16_t m_main_hi = 0;
    std::uint16_t m_main_lo = 0;
};

}  // namespace tvx
