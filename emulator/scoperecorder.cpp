/*
 * Records signals of the emulated drive like a storage oscilloscope and hands each channel's
 * finished record to a callback. Nothing runs in the background: advance_to takes the samples that
 * have come due, and control writes, status reads and ticks all call it. A record passes from
 * pretrigger (if it has a lead) through waiting and triggered to complete, with the lead in m_ring
 * and the rest in m_post. ScopeRecorderModel ties this to the object table; its lookups fail until
 * bind has set m_ctx.
 */
#include "emulator/scoperecorder.h"

#include "emulator/scoperecordings.h"
#include "emulator/speedaxis.h"

#include <algorithm>

namespace tvx::emu {

namespace {

// The signals this drive records by function number; the settings file "oszi20.ini" of the
// program lists the same numbers.
struct Function {
    std::int32_t number;
    const char* object;
};
constexpr Function k_functions[] = {
    {1, "ssel_n_act"},    {2, "ssel_n_ref"},      {3, "ssel_n_act_filter"}, {4, "currc_i_q_act"},
    {5, "currc_i_q_ref"}, {6, "currc_i_u_act"},   {7, "psel_x_act"},        {8, "posc_x_diff_32b"},
    {9, "eeval_enc_phi"}, {10, "ioh_power_stage_temp"},
};
constexpr std::int32_t func_stage_enabled = 11;  // output stage enabled: status bits 14 and 15

// Objects the functions record are signed drive values.
constexpr bool function_signed(std::int32_t func) { return func >= 1 && func <= 10; }

QString indexed(const char* stem, int channel) { return QString::fromLatin1(stem) + QString::number(channel); }

}  // namespace

ScopeRecorder::ScopeRecorder(Drive drive) : m_drive(std::move(drive))
{
    m_ring.resize(channels_max);
    m_post.resize(channels_max);
}

void ScopeRecorder::stop()
{
    // Idle keeps advance_to from sampling until the control word starts a new record, which also
    // clears the buffers.
    m_phase = Phase::idle;
    m_force = false;
    publish_status();
}

void ScopeRecorder::configure(int channels, bool normal, bool fixed256)
{
    // The status reports the build as given (a test may give a drive the dialog must correct);
    // the recorder itself takes every channel it has.
    m_channels = std::clamp(channels, 0, 15);
    m_normal = normal;
    m_fixed256 = fixed256;
    publish_status();
}

bool ScopeRecorder::function_known(std::int32_t func)
{
    if (func == 0 || func == func_free_object || func == func_stage_enabled)
        return true;
    return std::any_of(std::begin(k_functions), std::end(k_functions),
                       [func](const Function& f) { return f.number == func; });
}

QString ScopeRecorder::function_object(std::int32_t func)
{
    for (const Function& f : k_functions)
        if (f.number == func)
            return QString::fromLatin1(f.object);
    return QString();
}

// With m_fixed256 the value is the address of an object that must be readable, otherwise a
// function number. 0 is accepted in both cases and records zeros.
bool ScopeRecorder::accepts_data(std::int32_t value) const
{
    if (!m_fixed256)
        return function_known(value);
    if (value == 0)
        return true;
    qint32 v = 0;
    bool is_signed = false;
    return value > 0 && value <= 0xFFFF && m_drive.read_at && m_drive.read_at(static_cast<quint16>(value), &v, &is_signed);
}

qint32 ScopeRecorder::value_or(const QString& name, qint32 def) const
{
    qint32 v = def;
    if (!m_drive.read || !m_drive.read(name, &v))
        return def;
    return v;
}

qint64 ScopeRecorder::period_us_x10() const
{
    // osc_sample_time counts tenths of a microsecond.
    const qint64 sample_time = std::max<qint64>(1, static_cast<quint32>(value_or(QStringLiteral("osc_sample_time"), 1000)));
    const qint64 divider = std::max<qint64>(1, static_cast<quint32>(value_or(QStringLiteral("osc_timebase"), 1)));
    // Both factors are at least 1, as a period of 0 would keep the loop in advance_to from ending.
    // A sample time of 1000 and a divider of 5 give 5000, one sample every 500 us.
    return sample_time * divider;
}

void ScopeRecorder::control_written(std::uint32_t value, qint64 t_us)
{
    // Samples due before this write are taken first, while the old control state still holds.
    advance_to(t_us);
    if ((value & st_running) == 0) {
        // Stopped; a complete record stays for the upload.
        m_phase = Phase::idle;
        m_force = false;
        publish_status();
        return;
    }
    // Bit 1 forces the trigger: the next sample taken while waiting counts as a hit. This also
    // works on a record already under way, which the block below does not restart.
    if ((value & 2u) != 0)
        m_force = true;
    if (m_phase == Phase::idle || m_phase == Phase::complete) {
        // Length, delay and period are read once per record, so later writes to them count from
        // the next start. The trigger settings and the channels' sources are read anew at each
        // sample.
        m_samples = m_fixed256 ? 256 : std::clamp(value_or(QStringLiteral("osc_samples"), 256), 1, 32000);
        const qint32 delay = value_or(QStringLiteral("osc_delay"), 0);
        // A negative delay asks for samples before the trigger, a positive one skips samples from
        // the trigger on. With 256 samples, -64 gives m_pre 64 and m_skip 0, while 10 gives m_pre
        // 0 and m_skip 10. The delay is widened before it is negated because the smallest 32-bit
        // value has no positive counterpart.
        m_pre = delay < 0 ? static_cast<int>(std::min<qint64>(-static_cast<qint64>(delay), m_samples)) : 0;
        m_skip = std::max(0, delay);
        m_period_x10 = period_us_x10();
        m_next_x10 = t_us * 10;
        m_have_previous = false;
        for (int c = 0; c < channels_max; ++c) {
            m_ring[static_cast<std::size_t>(c)].clear();
            m_post[static_cast<std::size_t>(c)].clear();
        }
        m_phase = m_pre > 0 ? Phase::pretrigger : Phase::waiting;
    }
    publish_status();
    // The first sample of a new record is due at the very time of the write and is taken here.
    advance_to(t_us);
}

void ScopeRecorder::advance_to(qint64 t_us)
{
    const qint64 until = t_us * 10;
    const auto running = [this] {
        return m_phase == Phase::pretrigger || m_phase == Phase::waiting || m_phase == Phase::triggered;
    };
    if (running() && m_phase == Phase::waiting && !m_force) {
        // Waiting long for a trigger that does not come: only the last samples before now can
        // still be part of a record.
        const qint64 keep = static_cast<qint64>(m_pre + 1) * m_period_x10;
        // After more than a million periods the clock jumps by whole periods, which keeps the
        // sampling grid. With a period of 1000, m_pre 10 and 2000000 periods to catch up, 1999989
        // are skipped and 11 remain, enough to fill the lead again.
        if (until - m_next_x10 > 1000000 * m_period_x10) {
            const qint64 skip = (until - keep - m_next_x10) / m_period_x10;
            m_next_x10 += skip * m_period_x10;
            // The last sample seen is now far back, so no crossing may be judged between it and
            // the next one.
            m_have_previous = false;
        }
    }
    while (running() && m_next_x10 <= until) {
        // The drive is brought to the sample's own time first, so that catching up does not read
        // the present state for every past sample. settle takes microseconds, hence the division.
        if (m_drive.settle)
            m_drive.settle(m_next_x10 / 10);
        take_sample();
        m_next_x10 += m_period_x10;
    }
    publish_status();
}

qint32 ScopeRecorder::signal(int channel, bool* is_signed) const
{
    *is_signed = false;
    const qint32 func = value_or(indexed("osc_data", channel), 0);
    if (func == 0)
        return 0;
    // The default of -1 lets all 32 bits through. The mask applies to values read by address, not
    // to the numbered functions.
    const auto mask = static_cast<quint32>(value_or(indexed("osc_KO_mask", channel), -1));
    const auto object_at = [&](qint32 adr) -> qint32 {
        qint32 v = 0;
        if (adr < 0 || adr > 0xFFFF || !m_drive.read_at || !m_drive.read_at(static_cast<quint16>(adr), &v, is_signed))
            return 0;
        if (mask != 0xFFFFFFFFu)
            *is_signed = false;  // a masked part of a word has no sign
        return static_cast<qint32>(static_cast<quint32>(v) & mask);
    };
    if (m_fixed256)
        return object_at(func);
    if (func == func_free_object)
        return object_at(value_or(indexed("osc_KO_nr", channel), 0));
    // Both bits are needed: 0xC000 gives 1, 0x4000 alone gives 0.
    if (func == func_stage_enabled)
        return (static_cast<quint32>(value_or(QStringLiteral("rs232_stat_sum"), 0)) & 0xC000u) == 0xC000u ? 1 : 0;
    *is_signed = function_signed(func);
    return value_or(function_object(func), 0);
}

// The previous sample must lie strictly on one side, while the new one may land on the level.
// Rising through 100, a step from 99 to 100 fires, one from 100 to 101 does not.
bool ScopeRecorder::trigger_crossed(qint32 previous, qint32 current, bool is_signed) const
{
    const bool rising = (static_cast<quint32>(value_or(QStringLiteral("osc_triggerconfig"), 0)) & 0x100u) != 0;
    const qint32 level = value_or(QStringLiteral("osc_triggerlevel"), 0);
    // Signedness changes the order: a step from -1 to 5 rises through level 0 here, but as an
    // unsigned number -1 is the largest value and the same step does not.
    if (is_signed)
        return rising ? previous < level && current >= level : previous > level && current <= level;
    const auto p = static_cast<quint32>(previous), c = static_cast<quint32>(current), l = static_cast<quint32>(level);
    return rising ? p < l && c >= l : p > l && c <= l;
}

void ScopeRecorder::take_sample()
{
    qint32 values[channels_max] = {};
    for (int c = 0; c < channels_max; ++c) {
        bool is_signed = false;
        values[c] = signal(c, &is_signed);
    }
    // Each channel gets one entry per stored sample, so the size of the first buffer stands for
    // all of them below.
    const auto store = [&](std::vector<std::vector<qint32>>& into) {
        for (int c = 0; c < channels_max; ++c)
            into[static_cast<std::size_t>(c)].push_back(values[c]);
    };

    if (m_phase == Phase::pretrigger) {
        store(m_ring);
        // The trigger is not looked at until the lead is full, so a crossing during this phase
        // does not count.
        if (static_cast<int>(m_ring[0].size()) >= m_pre)
            m_phase = Phase::waiting;
        return;
    }
    if (m_phase == Phase::waiting) {
        const auto trig = static_cast<int>(static_cast<quint32>(value_or(QStringLiteral("osc_triggerconfig"), 0)) & 0xFFu);
        bool is_signed = false;
        const qint32 current = trig < channels_max ? signal(trig, &is_signed) : 0;
        // A trigger channel beyond the recorded ones cannot cross, so only a forced trigger ends
        // the wait. The first sample after a start or a jump has no predecessor and cannot fire by
        // itself either.
        const bool hit = m_force || (trig < channels_max && m_have_previous && trigger_crossed(m_previous, current, is_signed));
        m_previous = current;
        m_have_previous = true;
        if (!hit) {
            if (m_pre > 0) {
                store(m_ring);
                // The new sample goes in before the oldest is dropped, which leaves the last m_pre
                // samples.
                if (static_cast<int>(m_ring[0].size()) > m_pre)
                    for (auto& r : m_ring)
                        r.erase(r.begin());
            }
            return;
        }
        m_force = false;
        // No return here: the sample that fired goes on below as the first one from the trigger
        // on.
        m_phase = Phase::triggered;
    }
    // From the trigger on.
    if (m_skip > 0) {
        // With m_skip 10, the trigger sample and the nine after it are dropped.
        --m_skip;
        return;
    }
    store(m_post);
    // The lead counts towards the length: with 256 samples and m_pre 64, 192 are stored from the
    // trigger on.
    if (static_cast<int>(m_ring[0].size() + m_post[0].size()) >= m_samples)
        finish();
}

void ScopeRecorder::finish()
{
    for (int c = 0; c < channels_max; ++c) {
        std::vector<qint32> record = m_ring[static_cast<std::size_t>(c)];
        const std::vector<qint32>& post = m_post[static_cast<std::size_t>(c)];
        record.insert(record.end(), post.begin(), post.end());
        if (m_drive.store)
            m_drive.store(c, record);
    }
    // Ends the loop in advance_to. The status still shows the running bit until the control word
    // is written without it.
    m_phase = Phase::complete;
}

std::uint32_t ScopeRecorder::status() const
{
    std::uint32_t s = static_cast<std::uint32_t>(m_channels) << 16;
    if (m_fixed256)
        s |= st_fixed256;
    if (m_normal)
        s |= st_normal;
    switch (m_phase) {
    case Phase::idle: break;
    case Phase::pretrigger: s |= st_running | st_pretrigger; break;
    case Phase::waiting: s |= st_running; break;
    case Phase::triggered: s |= st_running | st_triggered; break;
    case Phase::complete: s |= st_running | st_complete; break;
    }
    return s;
}

void ScopeRecorder::publish_status()
{
    // ScopeRecorderModel leaves this callback empty and answers reads of the status from status()
    // instead.
    if (m_drive.write)
        m_drive.write(QStringLiteral("osc_status"), static_cast<qint32>(status()));
}

// ---------------------------------------------------------------- in the emulated drive

ScopeRecorderModel::ScopeRecorderModel(ScopeRecordings& blocks, SpeedAxisModel* axis)
    : m_recorder(ScopeRecorder::Drive{
          [this](const QString& name, qint32* v) {
              if (!m_ctx)
                  return false;
              const int i = m_ctx->objects().find(name);
              return i >= 0 && m_ctx->read(i, selected_set, ValueKind::value, v);
          },
          {},
          [this](quint16 adr, qint32* v, bool* is_signed) {
              if (!m_ctx)
                  return false;
              const int i = m_ctx->objects().find(mod_norm, adr);
              if (i < 0)
                  return false;
              *is_signed = m_ctx->objects().at(i).def.is_signed;
              return m_ctx->read(i, selected_set, ValueKind::value, v);
          },
          [this, axis](qint64 t) {
              if (axis && m_ctx)
                  axis->advance_to(*m_ctx, t);
          },
          [&blocks](int channel, const std::vector<qint32>& samples) { blocks.set_recording(channel, samples); }})
{
}

void ScopeRecorderModel::bind(DriveContext& d)
{
    // The recorder's callbacks get no context passed in, so d must stay valid as long as the
    // recorder may sample.
    m_ctx = &d;
    ObjectTable& objs = d.objects();
    m_status = objs.find(QStringLiteral("osc_status"));
    m_control = objs.find(QStringLiteral("osc_control"));
    m_data.clear();
    for (int c = 0; c < ScopeRecorder::channels_max; ++c)
        m_data.push_back(objs.find(QStringLiteral("osc_data%1").arg(c)));
    // The build the drive starts with is in the start value of its status.
    if (m_status >= 0) {
        const auto start = static_cast<std::uint32_t>(objs.at(m_status).def.start);
        m_recorder.configure(static_cast<int>((start >> 16) & 0xF), (start & ScopeRecorder::st_normal) != 0,
                             (start & ScopeRecorder::st_fixed256) != 0);
    }
}

bool ScopeRecorderModel::on_read(DriveContext& d, int index, int, ValueKind kind, qint32* value)
{
    if (index < 0 || index != m_status || kind == ValueKind::saved)
        return false;
    // Catching up first lets a status poll see a record that has become complete since the last
    // tick.
    m_recorder.advance_to(d.now_us());
    *value = static_cast<qint32>(m_recorder.status());
    return true;
}

WriteResult ScopeRecorderModel::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (index < 0 || kind != ValueKind::value)
        return WriteResult::next();
    if (index == m_status) {
        const auto v = static_cast<std::uint32_t>(value);
        // Only the channel count and the two build flags are taken from the word; the phase bits
        // in it are ignored.
        m_recorder.configure(static_cast<int>((v >> 16) & 0xF), (v & ScopeRecorder::st_normal) != 0,
                             (v & ScopeRecorder::st_fixed256) != 0);
        return WriteResult::done();
    }
    // Channels without an object sit in the list as -1, which the index check above keeps from
    // matching.
    if (std::find(m_data.begin(), m_data.end(), index) != m_data.end()) {
        if (!m_recorder.accepts_data(value))
            return WriteResult::refuse(rc_invalid_value);
        return WriteResult::next();
    }
    // The word is not stored yet at this point, so the recorder must get it as an argument rather
    // than look it up.
    if (index == m_control)
        m_recorder.control_written(static_cast<std::uint32_t>(value), d.now_us());
    return WriteResult::next();
}

void ScopeRecorderModel::on_tick(DriveContext&, qint64 now_us) { m_recorder.advance_to(now_us); }

void ScopeRecorderModel::on_event(DriveContext&, DriveEvent event, qint64)
{
    // A save is left out, so a record under way goes on through it.
    if (event == DriveEvent::restart || event == DriveEvent::init || event == DriveEvent::reset)
        m_recorder.stop();
}

}  // namespace tvx::emu
