/*
 * Keeps a firmware version as numeric parts, renders them as text and decides whether a firmware
 * is recent enough. The reference check and the feature classes both go through version_at_least,
 * so the customer number influences neither. A version whose setters were never called compares as
 * 0.0 / 0.0 and fails each threshold here. The old-firmware texts are built here, but a callback
 * from the caller shows them.
 */
#include "core/software_information.h"

#include "core/formatter.h"
#include "core/gettext.h"

#include <array>

namespace tvx {

QString program_version_text()
{
    // Borrows the formatting of a firmware version; only the step is set, so the other parts of
    // this object stay 0.
    TSoftware_Information v;
    v.set_step(k_program_step_hi, k_program_step_lo);
    return v.get_step_string();
}

namespace {
// The firmware this program is made for.
constexpr std::uint16_t k_ref_step_hi = 2;
constexpr std::uint16_t k_ref_step_lo = 1;
constexpr std::uint16_t k_ref_main_hi = 1;
constexpr std::uint16_t k_ref_main_lo = 2;

// The fields stand in the parameter order of version_at_least, and the rows below fill them by
// position.
struct LeastFirmware {
    std::uint16_t step_hi, step_lo, main_hi, main_lo;
};
// The row index is the feature class, so rows must not be reordered. Firmware 2.0 / 1.3 reaches
// class 2 (2.0 / 1.1) but not class 3 (2.0 / 1.4).
constexpr std::array<LeastFirmware, 4> k_feature_classes{{
    {1, 1, 1, 1},
    {1, 1, 2, 1},
    {2, 0, 1, 1},
    {2, 0, 1, 4},
}};

constexpr int k_text_km_release = tx::km_release_38;  // "KM release:"
}  // namespace

TSoftware_Information::TSoftware_Information(const QString& name, bool test_custom)
    : m_name(name), m_custom(test_custom ? k_no_custom_release : 0)
{
}

void TSoftware_Information::set_step(std::uint16_t major, std::uint16_t minor)
{
    m_step_hi = major;
    m_step_lo = minor;
}

void TSoftware_Information::set_main(std::uint16_t major, std::uint16_t minor)
{
    m_main_hi = major;
    m_main_lo = minor;
}

void TSoftware_Information::set_custom(std::uint32_t custom) { m_custom = custom; }

QString TSoftware_Information::get_step_string() const { return Format("%d.%d", m_step_hi, m_step_lo); }

QString TSoftware_Information::get_custom_string() const { return Format("%d", m_custom); }

QString TSoftware_Information::get_main_string() const { return Format("%d.%d", m_main_hi, m_main_lo); }

QString TSoftware_Information::get_version_string() const
{
    return get_step_string() + QLatin1Char('.') + get_custom_string() + QLatin1Char('.') + get_main_string();
}

QString TSoftware_Information::get_reference_version_string()
{
    return Format("%d.%d.%s.%d.%d", k_ref_step_hi, k_ref_step_lo, "x", k_ref_main_hi, k_ref_main_lo);
}

bool TSoftware_Information::is_up_to_date() const
{
    return version_at_least(k_ref_step_hi, k_ref_step_lo, k_ref_main_hi, k_ref_main_lo);
}

bool TSoftware_Information::is_standard() const { return m_custom >= k_no_custom_release; }

bool TSoftware_Information::version_at_least(std::uint16_t step_hi, std::uint16_t step_lo, std::uint16_t main_hi,
                                             std::uint16_t main_lo) const
{
    // The most significant part comes first in both arrays. 2.0 / 9.9 is below 2.1 / 1.2, because
    // the step minor 0 < 1 already decides.
    const std::array<std::uint16_t, 4> mine{m_step_hi, m_step_lo, m_main_hi, m_main_lo};
    const std::array<std::uint16_t, 4> least{step_hi, step_lo, main_hi, main_lo};
    return mine >= least;  // lexicographic: the first part that differs decides
}

bool TSoftware_Information::feature_available(int feature_class) const
{
    // Must come before the cast: a negative class would turn into a huge index.
    if (feature_class < 0 || feature_class >= static_cast<int>(k_feature_classes.size()))
        return false;
    const LeastFirmware& l = k_feature_classes[static_cast<std::size_t>(feature_class)];
    return version_at_least(l.step_hi, l.step_lo, l.main_hi, l.main_lo);
}

QString TSoftware_Information::found_version_text() const
{
    // Firmware without a product step knows only its main version.
    if (m_step_hi == 0)
        return Format("%d.%d", m_main_hi, m_main_lo);
    return Format("%d.%d (%s %d.%d)", m_step_hi, m_step_lo, get_text(k_text_km_release), m_main_hi, m_main_lo);
}

QString TSoftware_Information::expected_version_text()
{
    return Format("%d.%d (%s %d.%d)", k_ref_step_hi, k_ref_step_lo, get_text(k_text_km_release), k_ref_main_hi,
                  k_ref_main_lo);
}

int TSoftware_Information::check_old_firmware(const OldFirmwareWarning& warn) const
{
    // Calling an empty std::function would throw, so no callback means go on. No version is
    // compared here; deciding whether a warning is due is up to the caller.
    if (!warn)
        return 0;
    return warn(found_version_text(), expected_version_text());
}

}  // namespace tvx
