#include "core/statusregister.h"

#include "core/device_support.h"
#include "core/uutil.h"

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

bool TStatusregister::output_stage_off() const { return !test_bit(m_stat_sum, bit_output_stage); }

bool TStatusregister::mmc_initialised() const { return test_bit(m_stat_sum, bit_mmc_initialised); }

bool TStatusregister::mmc_configured() const { return test_bit(m_mmc_conf, bit_mmc_configured); }

bool TStatusregister::quick_stop_active() const { return !test_bit(m_ioh_din, bit_quick_stop_inactive); }

bool TStatusregister::long_reset_needed() const
{
    return m_support && m_support->support(0) && test_bit(m_stat_sum, bit_long_reset);
}

}  // namespace tvx
