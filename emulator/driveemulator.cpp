/*
 * Plays a drive at the far end of a serial line. Received bytes get an arrival time, are gathered
 * into lines and handled; the answer's bytes are queued with sending times of their own, and
 * pump() works through both queues and a pending restart in time order. Requests, reads and writes
 * go down one ordered list of models, where the first that claims one ends the search. Time moves
 * on only when receive() or poll() runs, so the owner has to poll again at next_due_us(). One
 * recursive mutex guards the state, as attach() calls receive() with it held.
 */
#include "emulator/midtransferreset.h"
#include "emulator/driveemulator.h"
#include "emulator/livedrive.h"

#include "emulator/analoginputs.h"
#include "emulator/bootloader.h"
#include "emulator/canbus.h"
#include "emulator/brakedelays.h"
#include "emulator/digitaloutputs.h"
#include "emulator/limitswitches.h"
#include "emulator/controlloops.h"
#include "emulator/courseprogram.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "emulator/memorycard.h"
#include "emulator/motoridentification.h"
#include "emulator/objectset.h"
#include "emulator/plainobjects.h"
#include "emulator/positioningstop.h"
#include "emulator/positionsets.h"
#include "emulator/positionloop.h"
#include "emulator/cycletimes.h"
#include "emulator/resetsettings.h"
#include "emulator/protocoltext.h"
#include "emulator/scoperecorder.h"
#include "emulator/scoperecordings.h"
#include "emulator/speedaxis.h"
#include "emulator/wordimage.h"
#include "emulator/writedeviation.h"

#include <algorithm>
#include <set>
#include <cmath>

namespace tvx::emu {

namespace {

constexpr int max_line = 1024;
constexpr qsizetype transcript_limit = 100000;
constexpr int bits_per_char = 11;  // start, 8 data, 2 stop

// Asked by the BAUD command alone: set_baud() and set_start_baud() take whatever rate they are
// given.
bool valid_rate(int baud)
{
    static const int rates[] = {110,   300,   600,   1200,  2400,  4800,   9600,   14400,
                                19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return std::find(std::begin(rates), std::end(rates), baud) != std::end(rates);
}

// Low 8 bits of the sum of the upper-cased text and a closing ":".
QString checksum_of(const QString& text)
{
    // Upper-casing makes the sum the same for either case of a request and for answers in
    // lower-case hex. Example: "OR:0001" with the closing ":" adds up to 470, which is 0x1D6, so
    // the checksum is D6 and the full request reads "OR:0001:D6".
    const QByteArray bytes = (text.toUpper() + QLatin1Char(':')).toLatin1();
    unsigned sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    return QString::asprintf("%02X", sum & 0xFFu);
}

// A byte as it arrives when sender and receiver run at different rates: never a line end,
// never printable, so no answer can form from it.
char garbled(char c) { return static_cast<char>(0x80 | ((static_cast<unsigned char>(c) * 37 + 11) & 0x7F)); }

}  // namespace

// The models see this struct as their DriveContext. `in` and `out` are both kept in order of
// `due`: new bytes start no earlier than rx_free or tx_free, the end of what was queued before.
// pump() looks just at the fronts and begin_restart() cuts from the back, so a byte out of order
// would be handled at the wrong time.
struct DriveEmulator::Impl : DriveContext {
    struct OutByte {
        char c;
        qint64 due;
        int action;  // after this byte: 0 none, 1 take the pending rate, 2 restart
        bool last;   // the last byte of an answer
    };
    struct InByte {
        char c;
        qint64 due;
    };
    struct ErrorKnob {
        std::uint32_t code;
        // Above zero it counts down and the entry goes at 0; a negative count does not run out and
        // lasts until it is cleared.
        int times;
        QString kinds;  // request letters it answers ("r", "i", "w", "n", "x"); empty: all
    };

    ObjectTable objs;
    QString load_error;

    // The drive's behaviour, asked in this order; the plain objects come last.
    BootLoader* boot = nullptr;
    // Like `boot`, these point into `models`, which owns the objects. They stay valid because no
    // model is ever taken out of that list.
    WordImage* words = nullptr;
    ScopeRecordings* scope = nullptr;
    PositionSets* positions = nullptr;
    std::vector<std::unique_ptr<DriveModel>> models;

    // transport
    MemoryPortPair* pair = nullptr;
    MemoryPort* device = nullptr;
    std::function<qint64(const QByteArray&)> send;
    std::function<int()> host_baud;
    QByteArray unsent;  // taken by nobody yet (a full line)
    std::function<qint64()> clock;

    // line
    int baud = 9600;
    int start_baud = 9600;
    // 0: none. Set when a rate change is accepted, taken over when the last byte of that answer
    // goes out.
    int pending_baud = 0;
    bool pacing = false;
    qint64 rx_free = 0;  // end of the last character received (pacing)
    qint64 tx_free = 0;  // end of the last character scheduled for sending
    qint64 rx_carry_ns = 0;  // parts of a microsecond carried along the line (pacing)
    qint64 tx_carry_ns = 0;
    std::deque<InByte> in;
    std::deque<OutByte> out;
    QByteArray line;

    // commands
    int refuse_boot = 0;
    int refuse_save = 0;
    int duplicate_gap_ms = 20;
    int stray_ok_gap_ms = 0;

    // faults
    std::map<Fault, int> faults;
    std::map<Fault, int> fault_every;
    long long answer_no = 0;
    int late_ms = 3000;
    QStringList wire;
    int answer_delay_ms = 0;
    bool lower_hex = false;
    ErrorLetter error_letter_mode = ErrorLetter::echo;
    QChar fixed_error_letter = QLatin1Char('x');
    quint64 error_letters_sent = 0;
    bool stray = false;
    std::map<int, ErrorKnob> error_knobs;  // by object index
    // Addresses of the normal module the drive answers as absent, whatever its table holds.
    std::set<quint32> absent_adrs;
    // Addresses beyond the table that the drive has all the same (read as 0).
    bool unknown_addresses_exist = false;
    int restart_ms = 2000;
    int save_ms = 200;
    int init_ms = 200;
    qint64 restart_until = -1;
    int pending_actions = 0;  // queued answers that change the line or restart when sent
    int restarts = 0;

    QStringList transcript;
    QStringList answers;

    std::recursive_mutex lock;

    Impl()
    {
        // The order of these calls is the order in which the models are asked, nested calls
        // included: LimitSwitches, added inside set_status_base(), comes right behind LiveDrive.
        auto add = [this](auto* m) {
            models.emplace_back(m);
            return m;
        };
        boot = add(new BootLoader);
        add(new MidTransferReset);
        words = add(new WordImage);
        scope = add(new ScopeRecordings);
        positions = add(new PositionSets);
        add(new WriteDeviation);
        add(new ControlLoops);
        add(new ResetSettings);
        add(new CanBus);
        add(new BrakeDelays);
        // The identification hears the command word's Motor Off before the motion takes it.
        add(new MotorIdentification);
        // The live side before the motion: it sees the command word, then the motion takes it.
        // The limit switches' bits of the status word are the base of its own.
        // The course program hears the command word before both and starts its sets through it.
        auto* course = add(new CourseProgram);
        // The operator's stops hear the command word before the motion takes it; they end the
        // course program and halt the motor.
        auto* stops = add(new PositioningStop);
        stops->set_course(course);
        auto* live = add(new LiveDrive);
        live->set_status_base(add(new LimitSwitches));
        // Homing hears its commands before the motion, which takes the command word.
        auto* homing = add(new Homing);
        auto* motion = add(new DriveMotion);
        homing->set_motion(motion);
        live->set_motor(motion);
        course->set_motion(motion);
        stops->set_motion(motion);
        // The recorder moves the shaft on sample by sample, so it hears the time first.
        auto* axis = new SpeedAxisModel;
        axis->axis().follow(motion);
        add(new ScopeRecorderModel(*scope, axis));
        add(axis);
        // The shaft publishes speed, currents, angle, position and heat-sink temperature.
        live->set_shaft_elsewhere(true);
        add(new MemoryCard);
        add(new PositionLoop);
        add(new CycleTimes);
        course->set_outputs(add(new DigitalOutputs));
        add(new AnalogInputs);
        // Has to stay the last one added: add_model() puts later models directly in front of the
        // end of the list.
        add(new PlainObjects);
    }

    void build(const std::vector<EmuObjectSpec>& specs)
    {
        // The table comes first, since bind() is where models look up the indices of their objects
        // by name.
        objs.build(specs);
        for (auto& m : models)
            m->bind(*this);
    }

    void add_model(std::unique_ptr<DriveModel> m)
    {
        m->bind(*this);
        // In front of the plain objects; behind them it would be asked only for what they pass on.
        models.insert(models.end() - 1, std::move(m));
    }

    // The program's end runs at this rate (the loader listens at the power-on rate).
    bool host_at(int rate) const
    {
        if (pair)
            return pair->host().baud() == rate;
        // Without a port pair and without a callback the rate is unknown (0), and an unknown rate
        // counts as a match.
        const int h = host_baud ? host_baud() : 0;
        return h <= 0 || h == rate;
    }

    // ---------------------------------------------------------------- the models' view
    ObjectTable& objects() override { return objs; }

    void answer(const QString& text, qint64 t, int extra_delay_ms, AfterAnswer after, int rate) override
    {
        // Only noted here. The answer still leaves at the old rate, and its last byte triggers the
        // switch through action 1.
        if (after == AfterAnswer::switch_rate)
            pending_baud = rate;
        answer(text, t, extra_delay_ms, after == AfterAnswer::switch_rate ? 1 : after == AfterAnswer::reset ? 2 : 0);
    }

    void reply(const QString& text, bool cs, qint64 t) override { with_checksum(text, cs, t); }

    bool read(int index, int set, ValueKind kind, qint32* v) override
    {
        for (auto& m : models)
            if (m->on_read(*this, index, set, kind, v))
                return true;
        return false;
    }

    // A model that merely wants to hear a write returns `pass`, and the next one is asked. This is
    // how several models can notice the command word before the one that takes it. A write that
    // all of them pass on is refused as absent.
    WriteResult write(int index, int set, ValueKind kind, qint32 v) override
    {
        for (auto& m : models) {
            const WriteResult r = m->on_write(*this, index, set, kind, v);
            if (r.kind != WriteResult::pass)
                return r;
        }
        return WriteResult::refuse(rc_absent);
    }

    // Cancels the end of the restart, so restart() does not run: the models get no restart event,
    // `restarts` does not count up, and restarting() is false from here on. Bytes then take the
    // normal way through take_byte().
    void stay_in_loader(qint64) override
    {
        // Caught after a reset: the loader keeps the drive, at the power-on rate.
        restart_until = -1;
        line.clear();
        pending_baud = 0;
        apply_baud(start_baud);
    }

    qint64 now_us() const override { return now(); }

    void event(DriveEvent e, qint64 t)
    {
        // Unlike read() and write(), an event goes to the whole list; no model can keep it from
        // the others.
        for (auto& m : models)
            m->on_event(*this, e, t);
    }

    // Limits and values are held as qint32 whatever the object's type, so unsigned objects must be
    // compared as quint32. Example: an upper limit of 0xFFFFFFFF is stored as -1; compared as
    // signed numbers, 5 would already be above it.
    static bool below(const EmuObjectSpec& s, qint32 v)
    {
        if (!s.has_min)
            return false;
        return s.is_signed ? v < s.min : static_cast<quint32>(v) < static_cast<quint32>(s.min);
    }
    static bool above(const EmuObjectSpec& s, qint32 v)
    {
        if (!s.has_max)
            return false;
        return s.is_signed ? v > s.max : static_cast<quint32>(v) > static_cast<quint32>(s.max);
    }

    // ---------------------------------------------------------------- time and line
    qint64 now() const { return clock ? clock() : get_tick_count() * 1000; }

    // One character further along the line at the exact rate: whole microseconds, with the
    // part of a microsecond carried to the next character, so long runs keep the line's rate.
    qint64 char_step(int rate, qint64& carry_ns) const
    {
        if (!pacing || rate <= 0)
            return 0;
        // Example at 9600 baud: a character takes 1145833 ns. The first step is 1145 us with 833
        // ns carried, the next 1146 us with 666 carried, then 1146 us with 499 carried.
        const qint64 ns = carry_ns + bits_per_char * 1000000000LL / rate;
        carry_ns = ns % 1000;
        return ns / 1000;
    }

    bool rates_match() const
    {
        if (pair)
            return pair->rates_match();
        if (host_baud) {
            const int h = host_baud();
            // A callback that reports 0 or less does not know its rate, and that is taken as a
            // match.
            return h <= 0 || h == baud;
        }
        return true;
    }

    void apply_baud(int b)
    {
        baud = b;
        // Keeps an attached port at the drive's rate; attach() does the same for a port that comes
        // later.
        if (device)
            device->set_baud(b);
    }

    void restart(qint64 t)
    {
        ++restarts;
        restart_until = -1;
        event(DriveEvent::restart, t);
        line.clear();
        // begin_restart() may have dropped the answer that was to trigger a rate switch. The noted
        // rate must go too, or a later answer could bring it into force.
        pending_baud = 0;
        apply_baud(start_baud);
    }

    // The drive stops at `t`: what it had not sent by then is lost, and it is deaf until the
    // restart is over.
    void begin_restart(qint64 t)
    {
        event(DriveEvent::reset, t);
        // `out` is in time order, so cutting from the back until a byte is due at or before `t`
        // removes just what had not gone out. pending_actions must equal the number of queued
        // bytes with an action; if it stayed too high, pump() would no longer take requests ahead
        // of time.
        while (!out.empty() && out.back().due > t) {
            if (out.back().action)
                --pending_actions;
            out.pop_back();
        }
        line.clear();
        // The line is free again at once; otherwise the next answer would wait behind bytes that
        // were just dropped.
        tx_free = t;
        tx_carry_ns = 0;
        restart_until = t + static_cast<qint64>(restart_ms) * 1000;
    }

    // A long-running emulator must not grow without end: the older half goes when full.
    static void remember(QStringList& list, const QString& line)
    {
        // At 100000 entries the oldest 50000 go, so after the new one the list holds 50001. A
        // position kept from an earlier size can therefore point past the end.
        if (list.size() >= transcript_limit)
            list.erase(list.begin(), list.begin() + transcript_limit / 2);
        list << line;
    }

    bool take_fault(Fault f)
    {
        auto every = fault_every.find(f);
        // Counted over all answers: with n = 3 it hits the 3rd, 6th and 9th. Such a hit returns
        // before the counter below, so it uses up none of the injected ones. Two faults with the
        // same n fall on the same answer.
        if (every != fault_every.end() && every->second > 0 && answer_no % every->second == 0)
            return true;
        auto it = faults.find(f);
        if (it == faults.end() || it->second <= 0)
            return false;
        --it->second;
        return true;
    }

    // Queues one answer line (text without CR), with the faults of the moment. `action`
    // runs when its last byte has gone out.
    // The second character of an error answer ("O", one character, ":", eight digits) is
    // free in the protocol: echoed from the request, fixed to another letter, or varied per
    // answer, whoever made the answer (the protocol or a model).
    QString with_error_letter(const QString& text)
    {
        if (error_letter_mode == ErrorLetter::echo || text.size() != 11 || text.at(0) != QLatin1Char('O') ||
            text.at(2) != QLatin1Char(':'))
            return text;
        // The shape alone is not enough: eight characters that are not a hex number mean this is
        // some other text, which stays as it is.
        quint32 code = 0;
        if (!parse_hex(text.mid(3), &code))
            return text;
        QString out = text;
        if (error_letter_mode == ErrorLetter::fixed) {
            out[1] = fixed_error_letter;
        } else {
            // Letters of every request kind in both cases, and some of none.
            static const char k_letters[] = "xRwNiOr?WnXIz~";
            // The - 1 leaves out the string's closing NUL. The choice goes by a running count and
            // not by chance, so it repeats after 14 error answers and a test run can be
            // reproduced.
            out[1] = QLatin1Char(k_letters[error_letters_sent % (sizeof(k_letters) - 1)]);
        }
        ++error_letters_sent;
        return out;
    }

    void answer(const QString& plain, qint64 t, int extra_delay_ms = 0, int action = 0)
    {
        // `answers` records the line as the drive meant it; the faults below change just the bytes
        // and what `wire` records.
        const QString text = with_error_letter(plain);
        remember(answers, text);
        ++answer_no;
        // Comes first, so a silent answer uses up no other injected fault. The empty entry in
        // `wire` marks its place.
        if (take_fault(Fault::silence)) {
            remember(wire, QString());
            if (action == 1)
                take_pending_baud();  // the drive switches all the same
            return;
        }
        // From here on the faults add up, each working on what the one before left. The closing CR
        // is kept, so the damage stays within one line. For "OK!" taken singly: wrong_length sends
        // "OK", drop_byte "O!", corrupt_byte "O~!", and bit_flip "OK1", as '!' (0x21) with bit
        // 0x10 turned is '1'.
        QByteArray bytes = text.toLatin1() + '\r';
        if (take_fault(Fault::garbage))
            bytes = QByteArrayLiteral("#?*~%&+\r");
        if (take_fault(Fault::wrong_length) && bytes.size() > 1)
            bytes.remove(bytes.size() - 2, 1);
        if (take_fault(Fault::drop_byte) && bytes.size() > 1)
            bytes.remove((bytes.size() - 1) / 2, 1);
        if (take_fault(Fault::corrupt_byte) && bytes.size() > 1) {
            char& c = bytes[(bytes.size() - 1) / 2];
            c = c == '~' ? '#' : '~';
        }
        if (take_fault(Fault::bit_flip) && bytes.size() > 1)
            bytes[bytes.size() - 2] = static_cast<char>(bytes[bytes.size() - 2] ^ 0x10);
        if (take_fault(Fault::late))
            extra_delay_ms += late_ms;
        // The prefix is tested on the undamaged text, the length on the bytes as they are now: the
        // garbage line has 8 bytes and is left alone. The channel is the digit at index 4, the
        // block the two hex digits at 6 and 7. Both wrap: block FF becomes 00, channel 3 becomes
        // 0.
        if (text.startsWith(QLatin1String("COD:")) && bytes.size() > 9) {
            // Another block or channel than the one asked for, with that block's samples.
            if (take_fault(Fault::wrong_block)) {
                const int b = (QByteArray(bytes.mid(6, 2)).toInt(nullptr, 16) + 1) & 0xFF;
                bytes.replace(6, 2, QByteArray::number(b, 16).toUpper().rightJustified(2, '0'));
            }
            if (take_fault(Fault::wrong_channel)) {
                const int c = (QByteArray(bytes.mid(4, 1)).toInt(nullptr, 16) + 1) % 4;
                bytes[4] = static_cast<char>('0' + c);
            }
        }
        // An answer that switches the rate or restarts the drive is sent once, but the injected
        // count is used up all the same, because take_fault() is evaluated first.
        if (take_fault(Fault::stale_duplicate) && !action)
            bytes += bytes;
        int gap_after = -1;  // the byte after which the line stays quiet for the stray "OK!"'s gap
        if (take_fault(Fault::stray_ok) && !action) {
            bytes.prepend(QByteArrayLiteral("OK!\r"));
            gap_after = 3;
        }
        QByteArray late_copy;
        // Taken after the faults above, so the copy has the same damage. It is queued behind the
        // answer's last byte; with an action on that byte it would fall into the new rate or the
        // restart, hence the test.
        if (take_fault(Fault::late_duplicate) && !action)
            late_copy = bytes;
        int n = static_cast<int>(bytes.size());
        // Example: "OK!" and its CR are 4 bytes, so "OK" goes out and the drive restarts. The
        // action replaces a rate switch, whose noted rate restart() then forgets.
        if (take_fault(Fault::reset_mid_answer)) {
            n = std::max(1, n / 2);
            action = 2;
        }
        // What the program gets, line by line (LF and NUL below are dropped by it anyway).
        const QList<QByteArray> sent = bytes.left(n).split('\r');
        // A complete answer ends in CR, which leaves an empty last piece that is skipped. A cut
        // answer leaves a last piece without CR, and that one is recorded.
        for (qsizetype i = 0; i < sent.size(); ++i)
            if (i + 1 < sent.size() || !sent[i].isEmpty())
                remember(wire, QString::fromLatin1(sent[i]));
        if (stray && n > 2) {
            bytes.insert(1, '\n');
            bytes.insert(n / 2 + 1, '\0');
            n += 2;
        }
        // The LF and NUL inserted above may have moved the CR of the stray line, so its place is
        // looked up again. Example: in "OK!" CR "OK!" CR it moves from index 3 to 4.
        if (gap_after >= 0)
            gap_after = static_cast<int>(bytes.indexOf('\r'));
        qint64 at = t + static_cast<qint64>(answer_delay_ms + extra_delay_ms) * 1000;
        // Answers do not overlap: one that would begin too early starts where the last one ends
        // and goes on with its carried fraction. After a pause the fraction has no meaning and is
        // dropped.
        if (at <= tx_free)
            at = tx_free;  // behind what is still on the line
        else
            tx_carry_ns = 0;
        for (int i = 0; i < n; ++i) {
            at += char_step(baud, tx_carry_ns);
            // `due` is the end of the character. The action hangs on the last byte, so it runs
            // once the whole answer is out, and `last` marks the byte that next_due() reports.
            out.push_back(OutByte{bytes[i], at, i == n - 1 ? action : 0, i == n - 1});
            if (i == gap_after)
                at += static_cast<qint64>(stray_ok_gap_ms) * 1000;
            if (i == n - 1 && action)
                ++pending_actions;
        }
        tx_free = at;
        if (!late_copy.isEmpty()) {
            // The copy follows after a gap: whatever is answered next waits behind it.
            at += static_cast<qint64>(duplicate_gap_ms) * 1000;
            for (qsizetype i = 0; i < late_copy.size(); ++i) {
                at += char_step(baud, tx_carry_ns);
                out.push_back(OutByte{late_copy[i], at, 0, i == late_copy.size() - 1});
            }
            remember(wire, QString::fromLatin1(late_copy.left(late_copy.size() - 1)));
            tx_free = at;
        }
    }

    void take_pending_baud()
    {
        if (pending_baud)
            apply_baud(pending_baud);
        pending_baud = 0;
    }

    QString hex(quint32 v, int width) const override
    {
        QString s = QString::number(v, 16).rightJustified(width, QLatin1Char('0'));
        return lower_hex ? s.toLower() : s.toUpper();
    }

    // ---------------------------------------------------------------- commands
    void error_answer(QChar letter, std::uint32_t code, qint64 t)
    {
        // Example: letter R and code 0x1A give "OR:0000001A", the 11 characters
        // with_error_letter() looks for. The digits are upper case even with lower_hex, and no
        // checksum is added.
        answer(QStringLiteral("O") + letter + QLatin1Char(':') + QString::number(code, 16).toUpper().rightJustified(8, QLatin1Char('0')), t);
    }

    // A configured error answer for the object, when one is due.
    bool knob_error(int index, QChar kind, QChar letter, qint64 t)
    {
        auto it = error_knobs.find(index);
        if (it == error_knobs.end())
            return false;
        if (!it->second.kinds.isEmpty() && !it->second.kinds.contains(kind))
            return false;
        // Copied before the entry may be erased, because `it` is no longer valid after that.
        const std::uint32_t code = it->second.code;
        if (it->second.times > 0 && --it->second.times == 0)
            error_knobs.erase(it);
        error_answer(letter, code, t);
        return true;
    }

    // Answers in kind: the checksum is added if the request had one. It covers the text before it,
    // so "0001:00000000" goes out as "0001:00000000:B5".
    void with_checksum(QString text, bool cs, qint64 t)
    {
        if (cs)
            text += QLatin1Char(':') + checksum_of(text);
        answer(text, t);
    }

    // "or:", "oi:", "on:", "ox:", "ow:" with an optional module prefix.
    void object_command(const QString& cmd, const QString& rest, bool cs, qint64 t)
    {
        // `letter` keeps the case of the request, for the echo in an error answer; `kind` is the
        // lower-case form used for the decisions and for the knobs.
        const QChar letter = cmd.at(1);
        const QChar kind = letter.toLower();
        QStringList f = rest.split(QLatin1Char(':'));
        int module = mod_norm;
        bool prefixed = false;
        // A prefix needs a further field behind it: in "or:1:0001" the 1 is the module, while a
        // lone "1" is left as the address field.
        if (f.size() >= 2 && f[0].size() == 1 && (f[0] == QLatin1String("1") || f[0] == QLatin1String("2"))) {
            module = f[0].toInt();
            prefixed = true;
            f.removeFirst();
        }
        const int want = kind == QLatin1Char('w') ? 2 : 1;
        quint32 adr = 0;
        if (f.size() != want || !parse_hex(f[0], &adr, 4)) {
            error_answer(letter, rc_invalid_value, t);
            return;
        }
        // Comes before the table lookup, so an address marked absent stays absent even when the
        // table holds it or unknown addresses are said to exist.
        if (module == mod_norm && absent_adrs.count(adr)) {
            error_answer(letter, rc_absent, t);
            return;
        }
        int index = objs.find(module, adr);
        // Limits of CAN objects are asked for without prefix.
        if (index < 0 && !prefixed && (kind == QLatin1Char('n') || kind == QLatin1Char('x')))
            index = objs.find(mod_can, adr);
        // Covers reads alone. Writes and limit queries of an address beyond the table go on to the
        // absent answer below.
        if (index < 0 && module == mod_norm && unknown_addresses_exist &&
            (kind == QLatin1Char('r') || kind == QLatin1Char('i'))) {
            with_checksum(adr4(adr) + QStringLiteral(":00000000"), cs, t);
            return;
        }
        if (index < 0) {
            error_answer(letter, rc_absent, t);
            return;
        }
        // Reached with a known object only, and before access rights and limits, so a configured
        // error hides whatever the request would have led to.
        if (knob_error(index, kind, letter, t))
            return;
        const EmuObjectSpec& s = objs.at(index).def;
        const QString a = adr4(adr);
        if (kind == QLatin1Char('r') || kind == QLatin1Char('i')) {
            qint32 v = 0;
            // The result is not looked at: if no model answers for the object, `v` is reported as
            // it stands, and it starts at 0.
            read(index, selected_set, kind == QLatin1Char('r') ? ValueKind::value : ValueKind::intern, &v);
            with_checksum(a + QLatin1Char(':') + hex(static_cast<quint32>(v), 8), cs, t);
        } else if (kind == QLatin1Char('n')) {
            if (!s.has_min)
                error_answer(letter, rc_no_lower_limit, t);
            else
                with_checksum(a + QLatin1Char(':') + hex(static_cast<quint32>(s.min), 8), cs, t);
        } else if (kind == QLatin1Char('x')) {
            if (!s.has_max)
                error_answer(letter, rc_no_upper_limit, t);
            else
                with_checksum(a + QLatin1Char(':') + hex(static_cast<quint32>(s.max), 8), cs, t);
        } else {
            quint32 raw = 0;
            if (!parse_hex(f[1], &raw, 8)) {
                error_answer(letter, rc_invalid_value, t);
                return;
            }
            // The order of the checks decides which error a bad write gets: first the number's
            // form, then write protection, then the limits, and last the models' own refusal.
            if (s.access == acc_ro || s.access == acc_nrw) {
                error_answer(letter, rc_write_protected, t);
                return;
            }
            qint32 v = static_cast<qint32>(raw);
            std::uint32_t code = 0;
            // With `restrict` a value out of range is not refused but cut to the limit and
            // written, and the answer still reports it. Example: with an upper limit of 100,
            // writing 150 stores 100 and answers rc_too_big_restricted; without `restrict` nothing
            // is written and the answer is rc_too_big.
            if (below(s, v)) {
                if (!s.restrict) {
                    error_answer(letter, rc_too_small, t);
                    return;
                }
                v = s.min;
                code = rc_too_small_restricted;
            } else if (above(s, v)) {
                if (!s.restrict) {
                    error_answer(letter, rc_too_big, t);
                    return;
                }
                v = s.max;
                code = rc_too_big_restricted;
            }
            const WriteResult r = write(index, selected_set, ValueKind::value, v);
            if (r.kind == WriteResult::refused) {
                error_answer(letter, r.code, t);
                return;
            }
            // A refusal by a model has already been answered above, so the "restricted" code goes
            // out only for a value that was really passed on for storing.
            if (code)
                error_answer(letter, code, t);
            else
                answer(QStringLiteral("OK!"), t);
        }
    }

    // One line from the program (without CR).
    void handle_line(const QString& raw, qint64 t)
    {
        remember(transcript, raw);
        QString text = raw;
        // The first chance is at the line just as it came, before a checksum is looked for or cut
        // off.
        for (auto& m : models)
            if (m->on_line(*this, text, t))
                return;

        // A closing ":XX" beyond the command's own fields is a checksum of what stands before.
        bool cs = false;
        const int colon = text.indexOf(QLatin1Char(':'));
        const QString cmd = (colon < 0 ? text : text.left(colon)).toUpper();
        const QStringList parts = text.split(QLatin1Char(':'));
        const bool object_family = cmd.size() == 2 && cmd.at(0) == QLatin1Char('O') &&
                                   QStringLiteral("RINXW").contains(cmd.at(1));
        // `own` is the number of fields the command has after its name, one more with a module
        // prefix. Example: "OR:0001:D6" has 2 fields where 1 is its own, so D6 is a checksum;
        // "OW:0001:05" has exactly its own 2, so 05 is the value. Commands that keep -1 are not
        // searched for a checksum.
        int own = -1;
        if (object_family)
            own = (cmd == QLatin1String("OW") ? 2 : 1) + (parts.size() > 1 && parts[1].size() == 1 ? 1 : 0);
        else if (cmd == QLatin1String("RIP"))
            own = 1;
        else if (cmd == QLatin1String("ROD"))
            own = 2;
        if (own > 0 && parts.size() - 1 == own + 1 && parts.last().size() == 2) {
            const QString body = text.left(text.size() - 3);
            if (parts.last().compare(checksum_of(body), Qt::CaseInsensitive) != 0)
                return;  // a garbled request is not answered
            cs = true;
            text = body;
        }

        // `text` and `upper` no longer hold the checksum; `cs` keeps the fact that there was one,
        // for the answer. Since the models go first, they can take over even the commands handled
        // below.
        const Request request{text, text.toUpper(), cmd, cs, t};
        // Each model sees the request in turn until one answers it.
        for (auto& m : models)
            if (m->on_command(*this, request))
                return;

        const QString& upper = request.upper;
        if (upper == QLatin1String("SAVE!")) {
            // A refused save raises no event, so the models hear nothing of it. An accepted one
            // raises it as the request arrives, while DONE follows save_ms later.
            if (refuse_save > 0) {
                --refuse_save;
                answer(QStringLiteral("ERROR!"), t, save_ms);
                return;
            }
            event(DriveEvent::save, t);
            answer(QStringLiteral("DONE"), t, save_ms);
            return;
        }
        if (upper == QLatin1String("RESET!")) {
            // Gets no answer line; the program notices the reset by the silence. Answers queued
            // for later than `t` are dropped with it.
            begin_restart(t);
            return;
        }
        if (upper == QLatin1String("INIT!")) {
            event(DriveEvent::init, t);
            answer(QStringLiteral("DONE"), t, init_ms);
            return;
        }
        if (upper == QLatin1String("BOOT?")) {
            // Reached when no model has taken the query, which means the firmware is running.
            if (refuse_boot > 0) {
                --refuse_boot;
                answer(QStringLiteral("ERROR!"), t);
            } else {
                answer(QStringLiteral("APPLICATION"), t);
            }
            return;
        }
        if (upper.startsWith(QLatin1String("BAUD"))) {
            bool ok = false;
            const int rate = upper.mid(4).toInt(&ok);
            if (!ok || !valid_rate(rate)) {
                answer(QStringLiteral("ERROR!"), t);
                return;
            }
            answer(QStringLiteral("OK!"), t, 0, AfterAnswer::switch_rate, rate);  // switches after its answer
            return;
        }
        if (object_family) {
            // Cut from `text` and not from `upper`, so the letter keeps its case for the echo. The
            // 3 skips the command and its colon.
            object_command(text.left(2), text.mid(3), cs, t);
            return;
        }
        answer(QStringLiteral("ERROR!"), t);
    }

    // One byte at the moment it has fully arrived.
    void take_byte(char c, qint64 t)
    {
        // `t` is the byte's own arrival time, not the time of the call, so a byte is judged by
        // whether the drive was deaf when it came in.
        if (restart_until >= 0 && t < restart_until) {
            // Restarting: the firmware is deaf; only the boot loader listens, for a while.
            const bool line_ok = host_at(start_baud);
            for (auto& m : models)
                m->on_byte_while_restarting(*this, c, t, line_ok);
            return;
        }
        if (!rates_match()) {
            // The drive sees noise; it complains with a line the program cannot read either.
            line.clear();
            // One complaint for each line end. pump() garbles it on its way out as long as the
            // rates still differ.
            if (c == '\r')
                answer(QStringLiteral("ERROR!"), t);
            return;
        }
        if (c == '\n' || c == '\0')
            return;
        if (c == '\r') {
            // An empty line is ignored, so a bare CR can be sent to flush the line without causing
            // an answer.
            if (line.isEmpty())
                return;
            const QString text = QString::fromLatin1(line);
            line.clear();
            handle_line(text, t);
            return;
        }
        // A line that is too long is not refused: what was gathered is dropped and collecting
        // starts again. Of 1030 characters without CR the last 6 remain, and the next CR hands
        // those on as a line.
        if (line.size() >= max_line)
            line.clear();
        line.append(c);
    }

    // ---------------------------------------------------------------- pump
    void write_out(const QByteArray& bytes)
    {
        // Added behind what is still waiting, so bytes that were not taken earlier keep their
        // place in front.
        unsent += bytes;
        flush_unsent();
    }

    void flush_unsent()
    {
        if (unsent.isEmpty())
            return;
        // The receiver says how many bytes it took. The rest stays for the next pump; 0 or a
        // negative number keeps everything, and output_blocked() then reports true.
        qint64 n = -1;
        if (device)
            n = device->write(unsent);
        else if (send)
            n = send(unsent);
        else
            n = unsent.size();  // detached: lost on the line
        if (n > 0)
            unsent.remove(0, n);
        else if (!device && !send)
            unsent.clear();
    }

    // Carries out everything due, in time order: restart end, received bytes, sent bytes.
    // Received bytes are taken ahead of time, with their own arrival times, while nothing
    // queued before them can change how they are taken (a rate switch, a restart): the
    // answers keep their times, and the server needs to wake only when an answer is due.
    void pump()
    {
        const qint64 t = now();
        // The models are brought up to `t` before the bytes are handled. `t` is not read again in
        // the loop, so what falls due meanwhile waits for the next pump.
        for (auto& m : models)
            m->on_tick(*this, t);
        QByteArray chunk;
        for (;;) {
            // 0 nothing, 1 received byte, 2 byte to send, 3 end of the restart. The comparisons
            // are strict, so at equal times the restart's end goes first, then the received byte,
            // then the sent one: a byte arriving just as the restart ends already meets the
            // running drive.
            int which = 0;
            qint64 best = 0;
            if (restart_until >= 0 && restart_until <= t) {
                which = 3;
                best = restart_until;
            }
            if (!in.empty() && in.front().due <= t && (which == 0 || in.front().due < best)) {
                which = 1;
                best = in.front().due;
            }
            if (!out.empty() && out.front().due <= t && (which == 0 || out.front().due < best))
                which = 2;
            if (which == 0 && !in.empty() && restart_until < 0 && pending_actions == 0)
                which = 1;  // ahead of time
            if (which == 0)
                break;
            if (which == 3) {
                restart(best);
            } else if (which == 1) {
                const InByte b = in.front();
                in.pop_front();
                take_byte(b.c, b.due);
            } else {
                const OutByte b = out.front();
                out.pop_front();
                // A drive at another rate than the port reaches the program as noise.
                chunk.append(rates_match() ? b.c : garbled(b.c));
                if (b.action) {
                    --pending_actions;
                    // What was collected so far has to leave before the action, because a switch
                    // changes the port's rate and these bytes still belong to the old one.
                    write_out(chunk);
                    chunk.clear();
                    if (b.action == 1)
                        take_pending_baud();
                    else
                        begin_restart(b.due);
                }
            }
        }
        // Called even with an empty chunk: this is how bytes the port did not take earlier are
        // tried again.
        write_out(chunk);
    }

    // When something must happen next. Bytes inside an answer never go out early; they go
    // together with the answer's last byte, which is the one the program waits for.
    qint64 next_due() const
    {
        // -1 means nothing is planned. The time may already be past, which means a pump is
        // overdue.
        qint64 due = -1;
        auto take = [&](qint64 v) {
            if (due < 0 || v < due)
                due = v;
        };
        if (!in.empty())
            take(in.front().due);
        for (const OutByte& b : out) {
            // The queue is in time order, so the first marked byte is the earliest and the search
            // can stop there.
            if (b.last || b.action) {
                take(b.due);
                break;
            }
        }
        if (restart_until >= 0)
            take(restart_until);
        for (const auto& m : models)
            if (const qint64 v = m->next_tick_us(); v >= 0)
                take(v);
        return due;
    }
};

DriveEmulator::DriveEmulator(const QString& data_dir) : d(new Impl)
{
    std::vector<EmuObjectSpec> specs;
    QString error;
    // No directory at all is not an error: the built-in objects are used and load_error() stays
    // empty. After a failed load they are used as well, replacing anything read so far, and the
    // reason is kept.
    if (data_dir.isEmpty() || !load_object_set(data_dir, &specs, &error))
        specs = builtin_objects();
    d->load_error = error;
    d->build(specs);
}

DriveEmulator::DriveEmulator(const std::vector<EmuObjectSpec>& objects) : d(new Impl)
{
    d->build(objects);
}

// The port's callback holds a plain `this`, so it has to be taken off before the object is gone.
DriveEmulator::~DriveEmulator() { detach(); }

QString DriveEmulator::load_error() const { return d->load_error; }

std::vector<EmuObjectSpec> DriveEmulator::builtin_objects() { return builtin_object_set(); }

void DriveEmulator::attach(MemoryPortPair& pair)
{
    // Must come first: it calls detach(), which would clear the pair again. Pair and port are held
    // by address and so have to live as long as they are attached.
    attach(pair.device());
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->pair = &pair;
}

void DriveEmulator::attach(MemoryPort& device_end)
{
    detach();
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->device = &device_end;
    if (!device_end.is_open())
        device_end.open(QStringLiteral("emulator"), d->baud, nullptr);
    device_end.set_baud(d->baud);
    device_end.set_on_receive([this] {
        QByteArray bytes;
        {
            std::lock_guard<std::recursive_mutex> g2(d->lock);
            // A callback that waited for the lock while detach() ran finds no port here. receive()
            // then gets no bytes and just pumps.
            if (d->device)
                bytes = d->device->read_all();
        }
        receive(bytes);
    });
    // Whatever came before the emulator listened.
    const QByteArray early = device_end.read_all();
    // receive() takes the lock that is already held here, which works because the mutex is
    // recursive.
    if (!early.isEmpty())
        receive(early);
}

void DriveEmulator::attach(std::function<qint64(const QByteArray&)> send, std::function<int()> host_baud)
{
    // An old port or pair has to go first, as flush_unsent() and rates_match() prefer them to the
    // callbacks.
    detach();
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->send = std::move(send);
    d->host_baud = std::move(host_baud);
}

void DriveEmulator::detach()
{
    // Just the connection ends. Rate, object values, queued bytes and a restart under way stay,
    // and whoever attaches next gets what is still in `out`; bytes the old receiver had not taken
    // are dropped.
    std::lock_guard<std::recursive_mutex> g(d->lock);
    if (d->device)
        d->device->set_on_receive({});
    d->device = nullptr;
    d->pair = nullptr;
    d->send = nullptr;
    d->host_baud = nullptr;
    d->unsent.clear();
}

void DriveEmulator::receive(const QByteArray& bytes)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const qint64 t = d->now();
    // After a pause the line starts afresh at the present moment; otherwise the new bytes line up
    // behind those still arriving.
    if (d->rx_free < t) {
        d->rx_free = t;
        d->rx_carry_ns = 0;
    }
    for (char c : bytes) {
        // With pacing, each byte is due when its last bit is in: three bytes at 9600 baud arriving
        // at 0 are due at 1145, 2291 and 3437 us. Without pacing the step is 0 and they share one
        // time.
        d->rx_free += d->char_step(d->baud, d->rx_carry_ns);
        d->in.push_back(Impl::InByte{c, d->rx_free});
    }
    d->pump();
}

void DriveEmulator::poll()
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->pump();
}

qint64 DriveEmulator::next_due_us() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->next_due();
}

void DriveEmulator::set_clock(std::function<qint64()> micros)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Times already noted (queued bytes, the ends of both lines, a pending restart) are not
    // converted, so the clock belongs before the first traffic. An empty function goes back to the
    // system's tick count.
    d->clock = std::move(micros);
}

qint64 DriveEmulator::now_us() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->now();
}

bool DriveEmulator::output_blocked() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // next_due_us() does not count these bytes; a further poll() or receive() is needed to try
    // them again.
    return !d->unsent.isEmpty();
}

int DriveEmulator::baud() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->baud;
}

void DriveEmulator::set_baud(int baud)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Takes effect at once, but bytes already queued keep the times worked out at the old rate.
    d->apply_baud(baud);
}

void DriveEmulator::set_start_baud(int baud)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Does not touch the present rate; it comes into force at the end of the next restart or when
    // the loader keeps the drive.
    d->start_baud = baud;
}

void DriveEmulator::set_pacing(bool on)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->pacing = on;
}

bool DriveEmulator::pacing() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->pacing;
}

bool DriveEmulator::value(const QString& name, qint32* v) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    // Asks the models like a request on the line does, so live values come out as the program
    // would see them, but configured errors and absent addresses do not apply.
    return i >= 0 && d->read(i, selected_set, ValueKind::value, v);
}

bool DriveEmulator::value_in_set(const QString& name, int set, qint32* v) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    // Sets count from 0 to position_sets - 1, so the selected_set marker is not the way in here.
    if (i < 0 || set < 0 || set >= position_sets)
        return false;
    return d->read(i, set, ValueKind::value, v);
}

bool DriveEmulator::set_value(const QString& name, qint32 v)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    // Goes straight to the models: write protection and limits are checked in object_command() and
    // do not hold here, so a test can set read-only objects. A model can still refuse, which gives
    // false.
    return i >= 0 && d->write(i, selected_set, ValueKind::value, v).kind == WriteResult::stored;
}

bool DriveEmulator::set_value_in_set(const QString& name, int set, qint32 v)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    if (i < 0 || set < 0 || set >= position_sets)
        return false;
    return d->write(i, set, ValueKind::value, v).kind == WriteResult::stored;
}

bool DriveEmulator::intern_value(const QString& name, qint32* v) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    return i >= 0 && d->read(i, selected_set, ValueKind::intern, v);
}

bool DriveEmulator::set_intern_value(const QString& name, qint32 v)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    return i >= 0 && d->write(i, selected_set, ValueKind::intern, v).kind == WriteResult::stored;
}

bool DriveEmulator::set_limits(const QString& name, bool has_min, qint32 min, bool has_max, qint32 max)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    if (i < 0)
        return false;
    // Changes what later writes on the line are checked against. A value already stored is not
    // touched, even if it now lies outside.
    EmuObjectSpec& s = d->objs.at(i).def;
    s.has_min = has_min;
    s.min = min;
    s.has_max = has_max;
    s.max = max;
    return true;
}

bool DriveEmulator::has_object(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->objs.find(name) >= 0;
}

int DriveEmulator::position_set() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->positions->selected();
}

bool DriveEmulator::saved_value(const QString& name, qint32* v) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    return i >= 0 && d->read(i, selected_set, ValueKind::saved, v);
}

quint16 DriveEmulator::word(int address) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->words->word(address);
}

void DriveEmulator::set_word(int address, quint16 value)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->words->set_word(address, value);
}

void DriveEmulator::set_recording(int channel, const std::vector<qint32>& samples)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->scope->set_recording(channel, samples);
}

std::vector<qint32> DriveEmulator::recording(int channel) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->scope->recording(channel);
}

void DriveEmulator::set_firmware_present(bool present)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->boot->set_firmware_present(present);
}

void DriveEmulator::refuse_boot_query(int times)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->refuse_boot = times;
}

void DriveEmulator::refuse_save(int times)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->refuse_save = times;
}

void DriveEmulator::set_duplicate_gap_ms(int ms)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // A negative gap would date the copy before the end of the answer it follows and break the
    // time order of `out`.
    d->duplicate_gap_ms = std::max(0, ms);
}

void DriveEmulator::set_stray_ok_gap_ms(int ms)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->stray_ok_gap_ms = std::max(0, ms);
}

// Needs no lock: the pointer is set in Impl's constructor and not changed afterwards.
BootLoader& DriveEmulator::boot_loader() { return *d->boot; }

void DriveEmulator::add_model(std::unique_ptr<DriveModel> model)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->add_model(std::move(model));
}

// The list is a copy, but the models still belong to the emulator; the pointers hold as long as it
// lives.
std::vector<DriveModel*> DriveEmulator::models()
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    std::vector<DriveModel*> list;
    for (auto& m : d->models)
        list.push_back(m.get());
    return list;
}

void DriveEmulator::inject(Fault fault, int count)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Counts add up: injecting 1 and then 2 hits three answers. refuse_save() and
    // refuse_boot_query() replace their count instead.
    d->faults[fault] += count;
}

void DriveEmulator::set_fault_every(Fault fault, int n)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // 0 turns the periodic fault off, and a negative number is taken as 0. Injected counts of the
    // same fault are separate and go on.
    d->fault_every[fault] = std::max(0, n);
}

void DriveEmulator::set_late_ms(int ms)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->late_ms = std::max(0, ms);
}

// fault_from_name() searches this list, so a new kind of fault has to be added both here and in
// fault_name() to be found by its name.
const std::vector<Fault>& all_faults()
{
    static const std::vector<Fault> kinds = {Fault::silence,   Fault::garbage,         Fault::wrong_length,
                                             Fault::drop_byte, Fault::corrupt_byte,    Fault::reset_mid_answer,
                                             Fault::bit_flip,  Fault::stale_duplicate, Fault::late,
                                             Fault::late_duplicate, Fault::wrong_block,  Fault::wrong_channel,
                                             Fault::stray_ok};
    return kinds;
}

QString fault_name(Fault fault)
{
    switch (fault) {
    case Fault::silence: return QStringLiteral("silence");
    case Fault::garbage: return QStringLiteral("garbage");
    case Fault::wrong_length: return QStringLiteral("wrong-length");
    case Fault::drop_byte: return QStringLiteral("drop-byte");
    case Fault::corrupt_byte: return QStringLiteral("corrupt-byte");
    case Fault::reset_mid_answer: return QStringLiteral("reset-mid-answer");
    case Fault::bit_flip: return QStringLiteral("bit-flip");
    case Fault::stale_duplicate: return QStringLiteral("stale-duplicate");
    case Fault::late: return QStringLiteral("late");
    case Fault::late_duplicate: return QStringLiteral("late-duplicate");
    case Fault::wrong_block: return QStringLiteral("wrong-block");
    case Fault::wrong_channel: return QStringLiteral("wrong-channel");
    case Fault::stray_ok: return QStringLiteral("stray-ok");
    }
    return {};
}

// The name must match exactly, case included. For an unknown name `fault` is left as it was.
bool fault_from_name(const QString& name, Fault* fault)
{
    for (Fault f : all_faults()) {
        if (fault_name(f) == name) {
            *fault = f;
            return true;
        }
    }
    return false;
}

void DriveEmulator::set_answer_delay_ms(int ms)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->answer_delay_ms = ms;
}

void DriveEmulator::set_lower_case_hex(bool on)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->lower_hex = on;
}

void DriveEmulator::set_error_letter(ErrorLetter mode, QChar letter)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->error_letter_mode = mode;
    // In the other modes `letter` is ignored and the last fixed letter stays stored.
    if (mode == ErrorLetter::fixed)
        d->fixed_error_letter = letter;
}

ErrorLetter DriveEmulator::error_letter() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->error_letter_mode;
}

bool error_letter_from_text(const QString& text, ErrorLetter* mode, QChar* letter)
{
    // The two words are longer than one character, so they cannot clash with a fixed letter.
    // `letter` is written for the fixed mode only, and text that fits nothing changes neither
    // result.
    if (text == QLatin1String("echo")) {
        *mode = ErrorLetter::echo;
        return true;
    }
    if (text == QLatin1String("vary")) {
        *mode = ErrorLetter::vary;
        return true;
    }
    // Any character an answer line can carry: one byte, not the CR that ends the line nor
    // the LF and NUL a receiver drops (a ":" or a blank included).
    const auto carried = [](QChar c) {
        return c.unicode() < 256 && c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0);
    };
    if (text.size() == 1 && carried(text.at(0))) {
        *mode = ErrorLetter::fixed;
        *letter = text.at(0);
        return true;
    }
    return false;
}

void DriveEmulator::set_stray_bytes(bool on)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->stray = on;
}

void DriveEmulator::set_error_answer(const QString& name, std::uint32_t code, int times, const QString& kinds)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    const int i = d->objs.find(name);
    // A count of 0 is ignored and does not clear an entry that exists; clear_error_answer() does
    // that. A new entry replaces the object's old one, so an object has one configured error at a
    // time. `kinds` needs lower-case letters, as knob_error() compares with those.
    if (i < 0 || times == 0)
        return;
    d->error_knobs[i] = Impl::ErrorKnob{code, times, kinds};
}

void DriveEmulator::set_absent(const QString& name, bool absent)
{
    // Shares the object's single entry with set_error_answer(): marking it absent replaces a
    // configured error, and taking the mark off clears whatever stands there.
    if (absent)
        set_error_answer(name, rc_absent, -1);
    else
        clear_error_answer(name);
}

void DriveEmulator::set_absent_address(quint16 adr, bool absent)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Works by address and needs no object of that name. It concerns requests on the line for the
    // normal module; value() and set_value() still reach the object.
    if (absent)
        d->absent_adrs.insert(adr);
    else
        d->absent_adrs.erase(adr);
}

void DriveEmulator::set_unknown_addresses_exist(bool on)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->unknown_addresses_exist = on;
}

void DriveEmulator::clear_error_answer(const QString& name)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // An unknown name erases nothing, since set_error_answer() stores entries under valid indices
    // only.
    d->error_knobs.erase(d->objs.find(name));
}

void DriveEmulator::set_restart_ms(int ms)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // A restart under way keeps the end it was given; the new length counts from the next one.
    d->restart_ms = ms;
}

void DriveEmulator::set_save_ms(int ms)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->save_ms = ms;
}

void DriveEmulator::set_init_ms(int ms)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->init_ms = ms;
}

void DriveEmulator::clear_faults()
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Ends what makes answers wrong, late or missing. Settings of length and style stay: the late
    // time, the two gaps, the save, init and restart times, the error letter and the pacing.
    d->faults.clear();
    d->fault_every.clear();
    d->error_knobs.clear();
    d->absent_adrs.clear();
    d->unknown_addresses_exist = false;
    d->answer_delay_ms = 0;
    d->lower_hex = false;
    d->stray = false;
    d->refuse_boot = 0;
    d->refuse_save = 0;
}

bool DriveEmulator::restarting() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Stays true after the time is up until poll() or receive() has carried out the end of the
    // restart.
    return d->restart_until >= 0;
}

QStringList DriveEmulator::transcript() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->transcript;
}

qsizetype DriveEmulator::transcript_size() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->transcript.size();
}

QStringList DriveEmulator::answers() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->answers;
}

QStringList DriveEmulator::wire_answers() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // The lines after the faults, so the list need not match answers() entry by entry: a silent
    // answer is an empty string, and a stray "OK!" or a copy adds an entry of its own.
    return d->wire;
}

void DriveEmulator::clear_transcript()
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->transcript.clear();
    d->answers.clear();
    d->wire.clear();
}

int DriveEmulator::restart_count() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Counts restarts that were completed. One under way, or one the loader caught, is not
    // included.
    return d->restarts;
}

}  // namespace tvx::emu
