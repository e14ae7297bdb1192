#pragma once
// The drive's signal recorder behind the osc_* objects: up to four channels, each recording a
// signal chosen by function number (or, with function 200, any object by address and mask;
// in fixed-256 mode every channel names its object by address and mask), a record of
// osc_samples samples (256 in fixed-256 mode) taken every osc_sample_time x osc_timebase.
//
// Writing osc_control with bit 0 arms it: with a negative osc_delay it first collects that
// many samples before the trigger (status bit 2), then waits for the trigger (bit 0 alone):
// the signal of the trigger channel (osc_triggerconfig bits 0..7) crossing osc_triggerlevel
// in the direction of bit 8, or a forced trigger (osc_control bit 1). After the trigger
// (bit 1), and a positive osc_delay of samples later, it fills the record; then bit 3 tells
// that the record is complete. Writing 0 stops it; a complete record stays for "ROD" until
// the next arming.
//
// osc_status bits 16..19 (number of channels), 30 (fixed-256) and 31 (NORMAL mode: two
// channels, the trigger on CH3) describe the recorder itself.
#include "emulator/drivemodel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace tvx::emu {

class ScopeRecorder {
public:
    // What the recorder needs of the drive around it.
    struct Drive {
        // Object values by name; false when the drive has no such object.
        std::function<bool(const QString& name, qint32* value)> read;
        // Stores a value the recorder owns (osc_status).
        std::function<void(const QString& name, qint32 value)> write;
        // A NORM object by address: its value and signedness; false when absent.
        std::function<bool(quint16 adr, qint32* value, bool* is_signed)> read_at;
        // Brings the live values to drive time `t_us` before a sample is taken.
        std::function<void(qint64 t_us)> settle;
        // Hands a complete record of one channel to the block store "ROD" reads.
        std::function<void(int channel, const std::vector<qint32>& samples)> store;
    };

    static constexpr int channels_max = 4;
    static constexpr int func_free_object = 200;
    // Status bits.
    static constexpr std::uint32_t st_running = 1u << 0, st_triggered = 1u << 1, st_pretrigger = 1u << 2,
                                   st_complete = 1u << 3, st_fixed256 = 1u << 30, st_normal = 1u << 31;

    explicit ScopeRecorder(Drive drive);

    // Back to rest (a restart of the drive); the build stays.
    void stop();
    // The recorder's build: the channel count it reports (0..15), NORMAL mode, fixed-256 mode.
    void configure(int channels, bool normal, bool fixed256);
    int channels() const { return m_channels; }
    bool normal_mode() const { return m_normal; }
    bool fixed256() const { return m_fixed256; }

    // The signal of a function number; false for a number this drive does not record.
    static bool function_known(std::int32_t func);
    // The object a function number records (empty for none, the free object and bit signals).
    static QString function_object(std::int32_t func);
    // Whether the drive takes the value for osc_data<channel>: a known function number, or in
    // fixed-256 mode 0 or the address of an object.
    bool accepts_data(std::int32_t value) const;

    // osc_control was written.
    void control_written(std::uint32_t value, qint64 t_us);
    // Takes the samples due up to `t_us` and stores the status.
    void advance_to(qint64 t_us);
    std::uint32_t status() const;

private:
    enum class Phase { idle, pretrigger, waiting, triggered, complete };

    qint32 value_or(const QString& name, qint32 def) const;
    // One channel's signal at this moment, and whether it compares as signed.
    qint32 signal(int channel, bool* is_signed) const;
    void take_sample();
    bool trigger_crossed(qint32 previous, qint32 current, bool is_signed) const;
    void finish();
    void publish_status();
    qint64 period_us_x10() const;

    Drive m_drive;
    int m_channels = 4;
    bool m_normal = false;
    bool m_fixed256 = false;

    Phase m_phase = Phase::idle;
    qint64 m_next_x10 = 0;      // time of the next sample, in tenths of a microsecond
    qint64 m_period_x10 = 1000;
    int m_samples = 0;          // record length
    int m_pre = 0;              // samples before the trigger
    int m_skip = 0;             // samples left out after the trigger
    bool m_force = false;
    bool m_have_previous = false;
    qint32 m_previous = 0;
    std::vector<std::vector<qint32>> m_ring;  // samples before the trigger, oldest first
    std::vector<std::vector<qint32>> m_post;  // samples from the trigger on
};

class ScopeRecordings;
class SpeedAxisModel;

// The recorder as a behaviour of the emulated drive: it answers osc_status, refuses a signal
// it cannot record, starts and stops on osc_control, takes its samples as the drive's time
// passes (the shaft brought to each sample's moment first) and hands complete records to the
// blocks "ROD" reads. Writing osc_status (a test's knob) sets the recorder's build from its
// bits 16..19, 30 and 31.
class ScopeRecorderModel final : public DriveModel {
public:
    ScopeRecorderModel(ScopeRecordings& blocks, SpeedAxisModel* axis);
    ScopeRecorder& recorder() { return m_recorder; }

    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_tick(DriveContext& d, qint64 now_us) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    DriveContext* m_ctx = nullptr;
    int m_status = -1;
    int m_control = -1;
    std::vector<int> m_data;  // osc_data0..3
    ScopeRecorder m_recorder;
};

}  // namespace tvx::emu
