#pragma once
// The last values of three drive words that windows store when they read them, so that other
// windows can decide on them without asking the drive: the status summary word
// (rs232_stat_sum), the memory-card configuration word (mmc_conf) and the digital-input word
// (ioh_din). The record never talks to the drive.
//
// A stored word describes one connection to one drive. When the connection ends or another
// drive is found the words are invalidated: they read 0 again and report themselves unknown
// until a window stores a fresh value, so nobody decides from the word of a previous drive.
// A read of a word that brought no value of the drive (refused, timed out, in doubt) makes it
// unknown as well: the drive's state may have changed since the last value it gave.
#include <cstdint>

class QString;

namespace tvx {

class TDevice_support;

class TStatusregister {
public:
    // Bits used by the queries
    enum : std::uint16_t {
        bit_output_stage = 14,
        bit_ready = 15,
        bit_warning = 16,
        bit_error = 17,
        bit_mmc_initialised = 22,
        bit_long_reset = 30,
        bit_mmc_configured = 0,
        bit_quick_stop_inactive = 6,
    };

    // Feature 0 of the edition decides whether a long reset is possible at all. Without an
    // attached support record it counts as not available.
    void attach_device_support(const TDevice_support* support) { m_support = support; }

    void set_stat_sum(std::uint32_t word);
    std::uint32_t get_stat_sum() const { return m_stat_sum; }
    void set_mmc_conf(std::uint32_t word);
    std::uint32_t get_mmc_conf() const { return m_mmc_conf; }
    void set_ioh_din(std::uint32_t word);
    std::uint32_t get_ioh_din() const { return m_ioh_din; }

    // Whether each word was stored since creation or the last invalidate().
    bool stat_sum_known() const { return m_stat_sum_known; }
    bool mmc_conf_known() const { return m_mmc_conf_known; }
    bool ioh_din_known() const { return m_ioh_din_known; }
    // The connection ended or another drive was found.
    void invalidate();
    // A read of the word brought no value: it is unknown until the next good read.
    void unread_stat_sum();
    void unread_mmc_conf();
    void unread_ioh_din();
    // Stores a read of one of the three words by its object name (rs232_stat_sum, mmc_conf,
    // ioh_din); `given` false makes it unknown. False for any other object.
    bool store_read(const QString& object, bool given, std::uint32_t word);

    // The controller may be active: bits 14 (output stage) and 15 (ready) both set, or the
    // status word unknown (a status that was not read is never taken for an idle drive).
    bool controller_may_be_active() const;
    // The output stage may be enabled: bit 14 set, or the status word unknown.
    bool output_stage_may_be_on() const;

    bool output_stage_off() const;   // bit 14 of the status summary word known and clear
    bool mmc_initialised() const;    // bit 22 of the status summary word
    bool mmc_configured() const;     // bit 0 of the memory-card configuration word
    bool quick_stop_active() const;  // bit 6 of the digital-input word known and clear
    // A reset of the drive takes longer (17000 ms instead of 5000 ms); with an unknown status
    // word the longer time is waited where the edition allows it.
    bool long_reset_needed() const;

private:
    const TDevice_support* m_support = nullptr;
    std::uint32_t m_stat_sum = 0;
    std::uint32_t m_mmc_conf = 0;
    std::uint32_t m_ioh_din = 0;
    bool m_stat_sum_known = false;
    bool m_mmc_conf_known = false;
    bool m_ioh_din_known = false;
};

}  // namespace tvx
