/*
 * Caches three drive words, each with a flag that tells whether it is known, and answers questions
 * about the drive from them. Clearing a word resets value and flag together, so an unknown word
 * reads 0. The "may be" queries answer true for an unknown status, while output_stage_off and
 * quick_stop_active need a known word.
 */
#include "core/statusregister.h"

#include "core/device_support.h"
#include "core/uutil.h"

#include <QString>

namespace tvx {

void TStatusregister::set_stat_sum(std::uint32_t word)
{
    m_stat_sum = word;
    m_stat_sum_known = true;
}

void TStatusregister::set_mmc_conf(std::uint32_t word)
{
    m_mmc_conf = word;
    m_mmc_conf_known = true;
}

void TStatusregister::set_ioh_din(std::uint32_t word)
{
    m_ioh_din = word;
    m_ioh_din_known = true;
}

void TStatusregister::invalidate()
{
    m_stat_sum = 0;
    m_mmc_conf = 0;
    m_ioh_din = 0;
    m_stat_sum_known = false;
    m_mmc_conf_known = false;
    m_ioh_din_known = false;
}

void TStatusregister::unread_stat_sum()
{
    m_stat_sum = 0;
    m_stat_sum_known = false;
}

void TStatusregister::unread_mmc_conf()
{
    m_mmc_conf = 0;
    m_mmc_conf_known = false;
}

void TStatusregister::unread_ioh_din()
{
    m_ioh_din = 0;
    m_ioh_din_known = false;
}

bool TStatusregister::store_read(const QString& object, bool given, std::uint32_t word)
{
    // With `given` false the value in `word` is ignored.
    if (object == QLatin1String("rs232_stat_sum"))
        given ? set_stat_sum(word) : unread_stat_sum();
    else if (object == QLatin1String("mmc_conf"))
        given ? set_mmc_conf(word) : unread_mmc_conf();
    else if (object == QLatin1String("ioh_din"))
        given ? set_ioh_din(word) : unread_ioh_din();
    else
        return false;
    return true;
}

bool TStatusregister::controller_may_be_active() const
{
    // 0xC000 has bits 14 and 15 set and counts as active; 0x4000 has only bit 14 and does not.
    return !m_stat_sum_known || (test_bit(m_stat_sum, bit_output_stage) && test_bit(m_stat_sum, bit_ready));
}

bool TStatusregister::output_stage_may_be_on() const
{
    return !m_stat_sum_known || test_bit(m_stat_sum, bit_output_stage);
}

bool TStatusregister::output_stage_off() const { return m_stat_sum_known && !test_bit(m_stat_sum, bit_output_stage); }

// No flag is needed: an unknown word is 0, so the bit reads clear.
bool TStatusregister::mmc_initialised() const { return test_bit(m_stat_sum, bit_mmc_initialised); }

bool TStatusregister::mmc_configured() const { return test_bit(m_mmc_conf, bit_mmc_configured); }

bool TStatusregister::quick_stop_active() const
{
    // The bit is inverted, so without the flag the 0 of an unknown word would read as an active
    // quick stop.
    return m_ioh_din_known && !test_bit(m_ioh_din, bit_quick_stop_inactive);
}

bool TStatusregister::long_reset_needed() const
{
    return m_support && m_support->support(0) && (!m_stat_sum_known || test_bit(m_stat_sum, bit_long_reset));
}

}  // namespace tvx
