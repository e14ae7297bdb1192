/*
 * Simulates a motor drive behind a serial line, with its objects and limits loaded from two ini
 * files. Bytes enter through receive(), which cuts them into lines and gives each a due time.
 * poll() then finishes a restart, advances the motion model, handles the due requests and sends
 * the due answers, so nothing moves on unless receive() or poll() is called. Both queues rely on
 * due times that never decrease, because only their front entry is looked at. The knobs at the end
 * add delays, refusals, lost answers and restarts to the same path.
 */
#include "support/plaindrive.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace tvx::test {

namespace {

// Number of values kept by an object that exists once per set. Valid set indexes are 0 to 71, and
// the set pointer must stay in that range because it is used directly as an index.
constexpr int k_sets = 72;
constexpr char k_cr = '\r';

// Return codes of the drive's error answers.
constexpr std::uint32_t k_too_small = 0x2, k_too_big = 0x3, k_invalid = 0x8, k_wrong_mode = 0x9;
constexpr std::uint32_t k_no_lower = 0x20000, k_no_upper = 0x30000, k_absent = 0x40000, k_protected = 0x50000;

// Status summary word.
constexpr std::uint32_t k_stat_homing = 1u << 0, k_stat_target = 1u << 5, k_stat_stage = 1u << 14,
                        k_stat_ready = 1u << 15, k_stat_homed = 1u << 20;
// Status word of an identification run.
constexpr std::uint32_t k_motid_running = 1u << 0, k_motid_wants_stage = 1u << 1, k_motid_failed = 1u << 16;

// Command word values.
constexpr std::uint32_t k_cmd_enable = 1, k_cmd_motor_off = 2, k_cmd_set_start = 33, k_cmd_homing = 34,
                        k_cmd_homing_stop = 37, k_cmd_stop = 80, k_cmd_course = 81;

// A commissioned drive of a type the device list knows, with a firmware whose limits the
// limits file has: what a drive fresh from the workshop says about itself.
struct Start {
    const char* name;
    std::uint32_t value;
};
// Each entry is applied only if the object file has the name and the limits allow the value. The
// three software version entries also choose the section of borders.ini that load() reads.
constexpr Start k_start_values[] = {
    {"srvc_device_serial_num", 0x0001E0F1},
    {"srvc_device_type", 0x1115},
    {"srvc_encoder_type", 1},
    {"srvc_soft_main", 0x00010004},
    {"srvc_soft_prod_step", 0x00020001},
    {"srvc_custom_main", 0},
    {"srvc_device_revision", 3},
    {"srvc_device_brd_num_lo", 0x1234},
    {"srvc_device_brd_num_mid", 0x56},
    {"main_bootloader_version", 0x00010000},
    {"currc_i_nom_dev", 131072},
    {"currc_i_max_dev", 327680},
    {"srvc_torque_const", 65536},
    {"srvc_commiss_state", 0x43F0F},
    {"rs232_unit_x_numerator", 1},
    {"rs232_unit_x_divisor", 1},
    {"rs232_unit_x_decimals", 3},
    {"rs232_unit_n_numerator", 1},
    {"rs232_unit_n_divisor", 1},
    {"rs232_unit_n_decimals", 3},
    {"rs232_unit_a_numerator", 1},
    {"rs232_unit_a_divisor", 1},
    {"rs232_unit_a_decimals", 0},
    {"seqc_opmode", 16},
    {"ioh_din", 0x240},  // quick stop not active, enable input set
    {"commh_ctrlenab_log", 1},
};

// Error letters for "vary": letters, digits and signs, none of them a line end.
constexpr char k_vary_letters[] = "rWx7q?K.zA~m#0:b";

// Both the index and every lookup by name go through this, which makes names independent of case
// and outer blanks.
QString key(const QString& name) { return name.trimmed().toLower(); }

// "$1F" and "0x1F" both give 31. Other text is read as signed decimal, so "-1" becomes 0xFFFFFFFF.
// Only the low 32 bits are kept, and on failure *v is set to 0.
bool parse_number(QString text, std::uint32_t* v)
{
    text = text.trimmed();
    bool ok = false;
    qulonglong n = 0;
    if (text.startsWith(QLatin1Char('$')))
        n = text.mid(1).toULongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = text.mid(2).toULongLong(&ok, 16);
    else
        n = static_cast<qulonglong>(text.toLongLong(&ok, 10));
    *v = static_cast<std::uint32_t>(n);
    return ok;
}

// Each character is checked first because toULongLong() in base 16 would also take a "0x" prefix,
// which fits into a four-character field such as "0x12". *v is left alone when the field is
// refused.
bool hex_field(const QByteArray& text, int min_digits, int max_digits, std::uint32_t* v)
{
    if (text.size() < min_digits || text.size() > max_digits)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    *v = static_cast<std::uint32_t>(text.toULongLong(nullptr, 16));
    return true;
}

// The width is a minimum: hex(0x1F, 4) gives "001F", while a longer number is not cut.
QByteArray hex(std::uint32_t v, int width) { return QByteArray::number(v, 16).toUpper().rightJustified(width, '0'); }

// The lines of a data file, line ends of either kind taken off.
QStringList file_lines(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

}  // namespace

PlainDrive::PlainDrive(const QString& data_dir)
{
    // A steady clock keeps due times valid when the system time is changed. It counts in
    // microseconds, the unit of every due time here.
    m_clock = [] {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    };
    // The start values are checked against the limits, so the objects and limits must be loaded
    // first.
    load(data_dir);
    apply_start_values();
}

// ---- the object file and the limits

void PlainDrive::load(const QString& data_dir)
{
    bool ok = false;
    const QStringList lines = file_lines(data_dir + QStringLiteral("/commobj.ini"), &ok);
    if (!ok) {
        m_load_error = QStringLiteral("no commobj.ini in ") + data_dir;
        return;
    }
    // One object per "obj_" section; keys as the file's header lists them.
    std::vector<QHash<QString, QString>> sections;
    for (const QString& raw : lines) {
        const QString l = raw.trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char(';')))
            continue;
        if (l.startsWith(QLatin1Char('['))) {
            if (l.startsWith(QLatin1String("[obj_"), Qt::CaseInsensitive))
                sections.emplace_back();
            continue;
        }
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        // Lines before the first object section are dropped, as are lines with nothing in front of
        // the "=". A key given twice in a section keeps its last value.
        if (eq > 0 && !sections.empty())
            sections.back().insert(key(l.left(eq)), l.mid(eq + 1).trimmed());
    }
    for (const auto& s : sections) {
        Object o;
        o.name = s.value(QStringLiteral("name"));
        // The star is a mark, not part of the name. It is kept as a flag and cut off so that
        // lookups by the plain name succeed.
        if (o.name.endsWith(QLatin1Char('*'))) {
            o.actual = true;
            o.name.chop(1);
        }
        const QStringList adr = s.value(QStringLiteral("adr")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::uint32_t a = 0;
        // The field count is tested before adr[0] and adr[1] are touched. A well-formed entry has
        // two fields, an address up to 0xFFFF and "u" or "s". A bad section is reported through
        // m_load_error and skipped, while the other sections still load.
        if (o.name.isEmpty() || adr.size() != 2 || !parse_number(adr[0], &a) || a > 0xFFFF ||
            (adr[1] != QLatin1String("u") && adr[1] != QLatin1String("s"))) {
            m_load_error = QStringLiteral("bad object section: ") + o.name;
            continue;
        }
        o.adr = static_cast<std::uint16_t>(a);
        o.is_signed = adr[1] == QLatin1String("s");
        const QString type = s.value(QStringLiteral("type"));
        o.access = type == QLatin1String("ro") ? Access::read_only
                   : type == QLatin1String("wo") ? Access::write_only
                                                 : Access::read_write;
        const QString module = s.value(QStringLiteral("module"));
        o.module = module == QLatin1String("rs232") ? Module::rs232 : module == QLatin1String("can") ? Module::can : Module::norm;
        std::uint32_t pos = 0;
        // A position other than 0 gives the object one value per set. The pointer object is
        // excepted because it selects the set and so must have a single value itself.
        o.per_set = parse_number(s.value(QStringLiteral("pos"), QStringLiteral("0")), &pos) && pos != 0 &&
                    key(o.name) != QLatin1String("posi_bus0_pointer");
        o.values.assign(o.per_set ? k_sets : 1, 0);
        // The index is stored rather than a pointer, since push_back() may move the objects. If a
        // name occurs twice, the name leads to the later object, while a search by address still
        // meets the earlier one first.
        m_by_name.insert(key(o.name), static_cast<int>(m_objects.size()));
        m_objects.push_back(std::move(o));
    }
    // An earlier message about a bad section says more about the cause, so it is not overwritten.
    if (m_objects.empty() && m_load_error.isEmpty())
        m_load_error = QStringLiteral("no objects in commobj.ini");

    // The limits of this firmware when the file has them, else the defaults.
    const auto start = [](const char* name) {
        for (const Start& s : k_start_values)
            if (qstrcmp(s.name, name) == 0)
                return s.value;
        return 0u;
    };
    // With the start values step 0x00020001, custom 0 and main 0x00010004 the section name becomes
    // [0002_0001_00000000_0001_0004].
    const std::uint32_t main = start("srvc_soft_main"), step = start("srvc_soft_prod_step");
    const QString own = QStringLiteral("[%1_%2_%3_%4_%5]")
                            .arg(step >> 16, 4, 16, QLatin1Char('0'))
                            .arg(step & 0xFFFF, 4, 16, QLatin1Char('0'))
                            .arg(start("srvc_custom_main"), 8, 16, QLatin1Char('0'))
                            .arg(main >> 16, 4, 16, QLatin1Char('0'))
                            .arg(main & 0xFFFF, 4, 16, QLatin1Char('0'))
                            .toUpper();
    const QStringList borders = file_lines(data_dir + QStringLiteral("/borders.ini"), &ok);
    if (!ok) {
        m_load_error = QStringLiteral("no borders.ini in ") + data_dir;
        return;
    }
    // The header must equal the whole line, including case, because these lines have not been
    // trimmed.
    qsizetype at = borders.indexOf(own);
    if (at < 0)
        at = borders.indexOf(QStringLiteral("[FFFF_FFFF_FFFFFFFF_FFFF_FFFF]"));
    // Without either section the objects simply have no limits, and this is not reported as a load
    // error.
    if (at < 0)
        return;
    m_limits_section = borders[at];
    for (qsizetype i = at + 1; i < borders.size(); ++i) {
        const QString l = borders[i].trimmed();
        // An empty line ends the section just as the next header does.
        if (l.isEmpty() || l.startsWith(QLatin1Char('[')))
            break;
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        // The prefix takes four characters, so "=" must be at index 5 or later to leave a name of
        // at least one character. In "min_x=0000000A" it is at 5 and the name is "x".
        if (eq < 5 || (!l.startsWith(QLatin1String("min_")) && !l.startsWith(QLatin1String("max_"))))
            continue;
        Object* o = find(l.mid(4, eq - 4));
        bool good = false;
        // The limit is the first eight characters after "=", read as hex, so text behind them does
        // no harm. Limits for unknown objects are passed over.
        const std::uint32_t v = l.mid(eq + 1).left(8).toUInt(&good, 16);
        if (!o || !good)
            continue;
        if (l.startsWith(QLatin1String("min_"))) {
            o->has_min = true;
            o->min = v;
        } else {
            o->has_max = true;
            o->max = v;
        }
    }
}

// Works in three passes: a default for each object, then the table's values where the limits allow
// them, then a copy into the working and the saved values. Filling the saved values too means that
// a restart before any "SAVE!" comes back to the start values.
void PlainDrive::apply_start_values()
{
    for (Object& o : m_objects) {
        o.start = 0;
        // With a minimum of 5, zero is too small and the start value is 5. With a signed maximum
        // of -10, zero is too big and the start value is -10.
        std::uint32_t code = 0;
        // Zero where the limits allow it, else the limit nearest to it.
        if (!in_limits(o, 0, &code))
            o.start = code == k_too_small ? o.min : o.max;
    }
    for (const Start& s : k_start_values)
        if (Object* o = find(QLatin1String(s.name))) {
            std::uint32_t code = 0;
            if (in_limits(*o, s.value, &code))
                o->start = s.value;
        }
    for (Object& o : m_objects) {
        std::fill(o.values.begin(), o.values.end(), o.start);
        o.saved = o.values;
    }
}

PlainDrive::Object* PlainDrive::find(const QString& name)
{
    // Returns null for an unknown name. The pointer stays good only as long as m_objects does not
    // grow, which happens in load() alone.
    const auto it = m_by_name.constFind(key(name));
    return it == m_by_name.cend() ? nullptr : &m_objects[static_cast<std::size_t>(*it)];
}

const PlainDrive::Object* PlainDrive::find(const QString& name) const
{
    // The cast is harmless because the other overload changes nothing in the drive, and the result
    // is const again.
    return const_cast<PlainDrive*>(this)->find(name);
}

// One address can occur in several modules. With a module given, only an object of that module
// matches; without one, the second round is reached only if the normal module has no such address.
PlainDrive::Object* PlainDrive::find_address(std::uint16_t adr, std::optional<Module> module)
{
    // Without a module: the normal module first, then any (the limit reads of other modules
    // and the exists test carry no prefix).
    for (int round = 0; round < 2; ++round)
        for (Object& o : m_objects) {
            if (o.adr != adr)
                continue;
            if (module ? o.module == *module : (round == 1 || o.module == Module::norm))
                return &o;
        }
    return nullptr;
}

QString PlainDrive::object_at(std::uint16_t adr, int module) const
{
    // Any module number other than 1 or 2 leaves the module open, so the normal module is
    // preferred. An address without an object gives an empty string.
    std::optional<Module> m;
    if (module == 1)
        m = Module::rs232;
    else if (module == 2)
        m = Module::can;
    const Object* o = const_cast<PlainDrive*>(this)->find_address(adr, m);
    return o ? o->name : QString();
}

// A negative set means the one the pointer selects. The upper bound is not checked here, so
// callers that pass a set of their own must refuse 72 and above first.
int PlainDrive::slot(const Object& o, int set) const
{
    if (!o.per_set)
        return 0;
    return set < 0 ? m_pointer : set;
}

bool PlainDrive::in_limits(const Object& o, std::uint32_t v, std::uint32_t* code) const
{
    // Limits are inclusive and compared by the object's own sign. With a minimum of 0, the value
    // 0xFFFFFFFF is -1 and too small for a signed object, but a large valid number for an unsigned
    // one.
    const bool below = o.has_min && (o.is_signed ? static_cast<std::int32_t>(v) < static_cast<std::int32_t>(o.min) : v < o.min);
    const bool above = o.has_max && (o.is_signed ? static_cast<std::int32_t>(v) > static_cast<std::int32_t>(o.max) : v > o.max);
    *code = below ? k_too_small : above ? k_too_big : 0;
    return !below && !above;
}

std::uint32_t PlainDrive::current(const Object& o) const
{
    return computed(o, o.values[static_cast<std::size_t>(slot(o, -1))]);
}

// The words that show what the drive does are its state, not a stored value.
std::uint32_t PlainDrive::computed(const Object& o, std::uint32_t stored) const
{
    // Objects not named below give their stored value unchanged. For the named ones the stored
    // value is ignored, so writing to them does not change what a read shows.
    const QString n = key(o.name);
    if (n == QLatin1String("posi_bus0_pointer"))
        return static_cast<std::uint32_t>(m_pointer);
    if (n == QLatin1String("rs232_stat_sum")) {
        std::uint32_t w = m_status_bits;
        if (m_stage_on)
            w |= k_stat_stage | k_stat_ready;
        if (m_homing)
            w |= k_stat_homing;
        if (m_homed)
            w |= k_stat_homed;
        // Target reached is simply the opposite of moving, so it is also set while the stage is
        // off. With no extra status bits, a homed drive at rest with its stage on reads 0x4000 +
        // 0x8000 + 0x100000 + 0x20 = 0x10C020.
        if (!moving())
            w |= k_stat_target;
        return w;
    }
    if (n == QLatin1String("ssel_n_act_disp")) {
        // A motion without a speed setpoint, such as homing, shows 100 * 4096 = 409600, so a
        // moving drive never reads as standing still.
        if (!moving())
            return 0;
        const Object* n_ref = find(QStringLiteral("spdc_n_ref_rs232"));
        const std::uint32_t setpoint = n_ref ? n_ref->values[0] : 0;
        return setpoint != 0 ? setpoint : 100u * 4096u;
    }
    if (n == QLatin1String("eeval_motid_w_status") || n == QLatin1String("currc_motid_i_status")) {
        // After the run the word is its result, 0 for success or the failed bit. During the run it
        // is 1, or 3 while the output stage is still off.
        if (!identifying())
            return m_motid_result;
        return k_motid_running | (m_stage_on ? 0 : k_motid_wants_stage);
    }
    return stored;
}

// ---- the line

void PlainDrive::attach(std::function<qint64(const QByteArray&)> write, std::function<int()> host_baud)
{
    // The write function returns how many bytes it took. The rest is kept and offered again, and a
    // negative result discards everything waiting.
    m_write = std::move(write);
    m_host_baud = std::move(host_baud);
}

void PlainDrive::detach()
{
    // Bytes the old host did not take are dropped so that they cannot reach the next one. Requests
    // and answers still queued stay in place.
    m_write = {};
    m_host_baud = {};
    m_unsent.clear();
}

// Due times already queued are not converted, so a new clock should be set before any traffic and
// must also count microseconds.
void PlainDrive::set_clock(std::function<qint64()> micros) { m_clock = std::move(micros); }

qint64 PlainDrive::now_us() const { return m_clock(); }

void PlainDrive::set_baud(int baud) { m_baud = baud; }

// Takes effect only when a restart finishes; set_baud() changes the present rate at once.
void PlainDrive::set_start_baud(int baud) { m_start_baud = baud; }

void PlainDrive::clear_transcript()
{
    m_transcript.clear();
    m_answers.clear();
}

void PlainDrive::receive(const QByteArray& bytes)
{
    // At another rate the drive's receiver sees only framing errors.
    const int host = m_host_baud ? m_host_baud() : 0;
    // A host rate of 0, or no rate function, turns this check off. The part of a line already
    // collected is lost too, since its remainder cannot arrive intact.
    if (host != 0 && host != m_baud) {
        m_partial.clear();
        return;
    }
    const qint64 now = now_us();
    for (char c : bytes) {
        // Skipping line feeds lets a host end its lines with CR LF as well as CR alone.
        if (c == '\n' || c == '\0')
            continue;
        if (c != k_cr) {
            // A line longer than the drive's buffer is noise.
            if (m_partial.size() >= 1024)
                m_partial.clear();
            m_partial.append(c);
            continue;
        }
        if (m_partial.isEmpty())
            continue;
        // Lines that arrive during a restart are still written to the transcript, but they are
        // never queued or answered.
        m_transcript << QString::fromLatin1(m_partial);
        if (!restarting()) {
            qint64 wait = static_cast<qint64>(m_delay_ms) * 1000;
            if (m_jitter_ms > 0)
                wait += std::uniform_int_distribution<qint64>(0, static_cast<qint64>(m_jitter_ms) * 1000)(m_random);
            // A random wait must not let a later line overtake an earlier one. If the last line is
            // due at 5000 and this one would be due at 3000, it gets 5000 as well.
            m_last_in_due = std::max(now + wait, m_last_in_due);
            m_in.push_back(Request{m_partial, m_last_in_due});
        }
        m_partial.clear();
    }
    // Without a delay the request is due immediately, so it is handled within this same call.
    poll();
}

// The order matters: a finished restart must restore the values before requests see them, and the
// model must be up to date before a request reads the status.
void PlainDrive::poll()
{
    const qint64 now = now_us();
    if (restarting() && now >= m_restart_end_us)
        finish_restart();
    advance_model();
    // The restart test is repeated for each request because handle() can begin a restart, which
    // also empties this queue. That is also why the line is copied out and popped before it is
    // handled.
    while (!restarting() && !m_in.empty() && m_in.front().due_us <= now) {
        const QByteArray line = m_in.front().line;
        m_in.pop_front();
        handle(line);
    }
    send_due();
}

// Tells the time at which poll() next has something to do, or -1 if nothing is scheduled. Motions
// without an end time carry -1, which take() ignores.
qint64 PlainDrive::next_due_us() const
{
    qint64 next = -1;
    const auto take = [&next](qint64 t) {
        if (t >= 0 && (next < 0 || t < next))
            next = t;
    };
    if (!m_in.empty())
        take(m_in.front().due_us);
    if (!m_out.empty())
        take(m_out.front().due_us);
    take(m_restart_end_us);
    if (m_homing)
        take(m_homing_end_us);
    if (m_set_motion)
        take(m_motion_end_us);
    if (identifying())
        take(m_motid_end_us);
    return next;
}

void PlainDrive::queue_out(const QByteArray& line, qint64 gap_us, std::function<void()> then)
{
    // The gap counts from the later of now and the last queued answer. At 1000 with the last
    // answer due at 4000, a gap of 500 gives 4500, so answers keep their order.
    m_last_out_due = std::max(now_us(), m_last_out_due) + gap_us;
    m_out.push_back(Out{line + k_cr, m_last_out_due, std::move(then)});
}

void PlainDrive::send_due()
{
    const qint64 now = now_us();
    // An entry is removed before its bytes are written, so a write function that calls back into
    // the drive does not find it again. Its follow-up action runs only after the bytes were passed
    // on.
    while (!m_out.empty() && m_out.front().due_us <= now) {
        Out out = std::move(m_out.front());
        m_out.pop_front();
        m_answers << QString::fromLatin1(out.bytes.chopped(1));
        put_on_line(out.bytes);
        if (out.then)
            out.then();
    }
    if (!m_unsent.isEmpty())
        put_on_line({});
}

void PlainDrive::put_on_line(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // At another rate than the host's the characters arrive as noise, never as a line end.
    const int host = m_host_baud ? m_host_baud() : 0;
    // Setting the top bit keeps a garbled character from ever being a line end: CR, 0x0D, becomes
    // 0xD8. The transcript of answers was written earlier and keeps the readable text.
    if (host != 0 && host != m_baud)
        for (char& c : data)
            c = static_cast<char>(0x80 | ((static_cast<unsigned char>(c) ^ 0x55) & 0x7F));
    // New bytes go behind those still waiting, so a host that takes only part of them still gets
    // everything in order.
    m_unsent += data;
    if (!m_write || m_unsent.isEmpty())
        return;
    const qint64 n = m_write(m_unsent);
    if (n < 0)
        m_unsent.clear();
    else
        m_unsent.remove(0, static_cast<qsizetype>(n));
}

// ---- requests

bool PlainDrive::matches(const QString& what, const Parsed& p) const
{
    // An empty text or "*" fits every request. A known object name fits only requests for that
    // object, and anything else is a prefix of the line in upper case, so "SIP" fits both "SIP:"
    // and "SIPL:".
    if (what.isEmpty() || what == QLatin1String("*"))
        return true;
    if (const Object* o = find(what))
        return p.object == o;
    return p.upper.startsWith(what.toUpper().toLatin1());
}

std::optional<std::uint32_t> PlainDrive::refusal_for(const Parsed& p)
{
    // The first fitting entry wins, in the order they were added. A negative count never runs out,
    // while an entry counted down to 0 stays in the list but is ignored.
    for (Refusal& r : m_refusals) {
        if (r.times == 0 || !matches(r.what, p))
            continue;
        // A refusal of some kinds is one of object requests only.
        if (p.kind != 0 ? !(r.kinds & p.kind) : r.kinds != k_any)
            continue;
        if (r.times > 0)
            --r.times;
        if (r.code)
            return r.code;
        // Without a code of its own, a refused limit read answers as if the object had no such
        // limit, and anything else as an invalid request.
        return p.kind == k_lower ? k_no_lower : p.kind == k_upper ? k_no_upper : k_invalid;
    }
    return std::nullopt;
}

QByteArray PlainDrive::error_answer(char request_letter, std::uint32_t code)
{
    char letter = 'x';
    switch (m_letter_mode) {
    case Letter::vary:
        // The size minus one leaves out the terminating zero, so the turn runs through the 16
        // letters and starts again.
        letter = k_vary_letters[m_letter_turn++ % (sizeof k_vary_letters - 1)];
        break;
    case Letter::echo:
        letter = request_letter;
        break;
    case Letter::fixed:
        letter = m_letter.toLatin1();
        break;
    }
    return QByteArray("O") + letter + ':' + hex(code, 8);
}

// The sum covers the upper-case text and the colon behind it, modulo 256. For "OR:1000:" the bytes
// add up to 0x1D6, which gives "OR:1000:D6".
QByteArray PlainDrive::with_checksum(const QByteArray& text) const
{
    const QByteArray body = text.toUpper() + ':';
    unsigned sum = 0;
    for (char c : body)
        sum += static_cast<unsigned char>(c);
    return body + hex(sum & 0xFF, 2);
}

void PlainDrive::handle(const QByteArray& line)
{
    Parsed p;
    p.raw = line;
    p.upper = line.toUpper();
    p.letter = line.size() > 1 ? line[1] : 'x';
    m_request_letter = p.letter;
    // A request that carries a checksum is answered with one.
    if (p.upper.size() > 3 && p.upper[p.upper.size() - 3] == ':') {
        const QByteArray body = p.upper.left(p.upper.size() - 3);
        // A wrong checksum is not reported as such. The line is taken as it stands, so
        // "OR:1000:00" has one field too many and is refused as invalid.
        if (with_checksum(body) == p.upper) {
            p.upper = body;
            p.raw = p.raw.left(body.size());
            p.checksum = true;
        }
    }
    if (p.upper.startsWith("OR:") || p.upper.startsWith("OI:") || p.upper.startsWith("ON:") || p.upper.startsWith("OX:") ||
        p.upper.startsWith("OW:")) {
        const char f = p.upper[1];
        p.kind = f == 'R' ? k_read : f == 'I' ? k_intern : f == 'N' ? k_lower : f == 'X' ? k_upper : k_write;
    }
    ++m_requests;
    // The request that brings the count to 0 is lost with the restart. With 3, two requests are
    // handled and the third gets no answer.
    if (m_restart_after > 0 && --m_restart_after == 0) {
        begin_restart();
        return;
    }
    bool restart_now = false;
    // The request is carried out before the faults below are applied, so a dropped answer still
    // leaves its write in effect. The call also fills in p.object, which matches() needs for them.
    QByteArray answer = answer_to(p, &restart_now);
    if (restart_now) {
        begin_restart();
        return;
    }
    // An accepted baud change has queued its own answer, so the drop, stray and late faults do not
    // touch it.
    if (answer.isEmpty())
        return;
    for (Counted& d : m_drops)
        if (d.times > 0 && matches(d.what, p)) {
            --d.times;
            return;
        }
    for (Counted& s : m_stray)
        if (s.times > 0 && matches(s.what, p)) {
            --s.times;
            queue_out(QByteArrayLiteral("OK!"));
            queue_out(answer, static_cast<qint64>(s.gap_ms) * 1000);
            return;
        }
    // Only answers that get this far are counted. With 3, the third, sixth and ninth are late, and
    // those behind a late one wait for it too.
    const bool late = m_late_every > 0 && ++m_late_turn % m_late_every == 0;
    queue_out(answer, late ? static_cast<qint64>(m_late_ms) * 1000 : 0);
}

QByteArray PlainDrive::answer_to(Parsed& p, bool* restart_now)
{
    const QByteArray& u = p.upper;
    // Object requests check the refusals themselves, because a refusal by name can be tested only
    // after the address has been looked up.
    if (p.kind != 0)
        return object_request(p);
    if (const auto code = refusal_for(p))
        return error_answer(p.letter, *code);
    if (u == "BOOT?") {
        if (m_boot_refusals > 0) {
            --m_boot_refusals;
            return QByteArrayLiteral("ERROR!");
        }
        return QByteArrayLiteral("APPLICATION");
    }
    if (u == "SAVE!") {
        for (Object& o : m_objects)
            o.saved = o.values;
        // The values are saved at once and only the answer takes time. Moving the last due time
        // forward makes "DONE" wait for the save time behind any answer already queued.
        m_last_out_due = std::max(now_us(), m_last_out_due) + static_cast<qint64>(m_save_ms) * 1000;
        return QByteArrayLiteral("DONE");
    }
    if (u == "RESET!") {
        *restart_now = true;
        return {};
    }
    if (u == "INIT!") {
        // The saved values are left alone, so a restart after "INIT!" without a "SAVE!" brings
        // them back.
        back_to(false);
        m_last_out_due = std::max(now_us(), m_last_out_due) + static_cast<qint64>(m_init_ms) * 1000;
        return QByteArrayLiteral("DONE");
    }
    if (u.startsWith("BAUD")) {
        bool ok = false;
        const int rate = u.mid(4).toInt(&ok);
        if (!ok || (rate != 9600 && rate != 19200 && rate != 38400 && rate != 57600 && rate != 115200))
            return error_answer(p.letter, k_invalid);
        // The answer still goes out at the old rate.
        queue_out(QByteArrayLiteral("OK!"), 0, [this, rate] { m_baud = rate; });
        return {};
    }
    return address_request(u);
}

QByteArray PlainDrive::object_request(Parsed& p)
{
    // "or:" [module ":"] AAAA, the same for "oi:", "on:", "ox:"; "ow:" adds ":" VVVVVVVV.
    // The address goes back as the request wrote it.
    QList<QByteArray> f = p.raw.mid(3).split(':');
    std::optional<Module> module;
    // An address always has four digits, so a single "1" or "2" in front can only be the module.
    // "OW:1:1000:00000005" is thus a write of 5 to address 1000 of the serial module.
    if (f.size() >= 2 && (f[0] == "1" || f[0] == "2")) {
        module = f[0] == "1" ? Module::rs232 : Module::can;
        f.removeFirst();
    }
    std::uint32_t adr = 0, value = 0;
    const bool writing = p.kind == k_write;
    // The field count is checked first, which keeps f[1] from being read when a write lacks its
    // value.
    if (f.size() != (writing ? 2 : 1) || !hex_field(f[0], 4, 4, &adr) || (writing && !hex_field(f[1], 8, 8, &value)))
        return error_answer(p.letter, k_invalid);
    // The limit reads give only the serial module's prefix; the exists test none.
    Object* o = find_address(static_cast<std::uint16_t>(adr), module);
    // Must be set before refusal_for(), which compares it with the object a refusal names.
    p.object = o;
    if (const auto code = refusal_for(p))
        return error_answer(p.letter, *code);
    if (!o || o->absent)
        return error_answer(p.letter, k_absent);
    // Only the answers to successful reads carry a checksum; error answers and "OK!" go out
    // without one. Adding it also turns the address into upper case.
    const auto read_answer = [&](std::uint32_t v) {
        const QByteArray text = f[0] + ':' + hex(v, 8);
        return p.checksum ? with_checksum(text) : text;
    };
    switch (p.kind) {
    case k_read:
    case k_intern:
        // A write-only object has nothing to show.
        return read_answer(o->access == Access::write_only ? 0 : current(*o));
    case k_lower:
        return o->has_min ? read_answer(o->min) : error_answer(p.letter, k_no_lower);
    case k_upper:
        return o->has_max ? read_answer(o->max) : error_answer(p.letter, k_no_upper);
    default:
        return write_object(*o, value);
    }
}

// Access, limits, pointer range and command are tested in turn before the value is stored, so a
// refused write leaves the object as it was.
QByteArray PlainDrive::write_object(Object& o, std::uint32_t v)
{
    if (o.access == Access::read_only)
        return error_answer(m_request_letter, k_protected);
    std::uint32_t code = 0;
    if (!in_limits(o, v, &code))
        return error_answer(m_request_letter, code);
    const QString n = key(o.name);
    if (n == QLatin1String("posi_bus0_pointer")) {
        // This bound holds even if the limits file allows more, because the pointer is used as an
        // index into the 72 values.
        if (v >= static_cast<std::uint32_t>(k_sets))
            return error_answer(m_request_letter, k_too_big);
        m_pointer = static_cast<int>(v);
    }
    // A motion that cannot start is refused, not pretended.
    if (n == QLatin1String("rs232_kommando") && !command(v))
        return error_answer(m_request_letter, k_wrong_mode);
    o.values[static_cast<std::size_t>(slot(o, -1))] = v;
    after_write(o, v);
    return QByteArrayLiteral("OK!");
}

// A write takes two steps: the drive echoes it with "?" and holds it until "OK!" arrives.
// "SIPL:100:12345678" is answered with CIPL:0100:12345678? behind the tag, and "OK!" then stores
// 0x1234 at 0x100 and 0x5678 at 0x102.
QByteArray PlainDrive::address_request(const QByteArray& u)
{
    // "RIP:aaa", "RIPL:aaa", "SIP:aaa:vvvv", "SIPL:aaa:vvvvvvvv" (with "!": at once), "OK!".
    // The first field of every answer is the drive's own and says nothing.
    const QByteArray tag = hex(++m_word_serial, 4);
    if (u == "OK!") {
        if (!m_pending_word)
            return error_answer(m_request_letter, k_invalid);
        const auto [adr, v] = *m_pending_word;
        if (m_pending_long) {
            set_word(adr, static_cast<std::uint16_t>(v >> 16));
            set_word(adr + 2, static_cast<std::uint16_t>(v));
        } else {
            set_word(adr, static_cast<std::uint16_t>(v));
        }
        m_pending_word.reset();
        return tag + ":DONE";
    }
    // Any other line ends a write that waited for its "OK!".
    m_pending_word.reset();
    const bool is_long = u.startsWith("RIPL:") || u.startsWith("SIPL:");
    const bool is_read = u.startsWith("RIP");
    if (!u.startsWith("RIP") && !u.startsWith("SIP"))
        return error_answer(m_request_letter, k_invalid);
    QByteArray rest = u.mid(is_long ? 5 : 4);
    const bool at_once = !is_read && rest.endsWith('!');
    if (at_once)
        rest.chop(1);
    const QList<QByteArray> f = rest.split(':');
    std::uint32_t adr = 0, v = 0;
    if (f.size() != (is_read ? 1 : 2) || !hex_field(f[0], 3, 3, &adr) ||
        (!is_read && !hex_field(f[1], is_long ? 8 : 4, is_long ? 8 : 4, &v)))
        return error_answer(m_request_letter, k_invalid);
    const QByteArray head = tag + (is_long ? ":CIPL:" : ":CIP:") + hex(adr, 4) + ':';
    const int a = static_cast<int>(adr);
    if (is_read)
        return head + (is_long ? hex((std::uint32_t{word(a)} << 16) | word(a + 2), 8) : hex(word(a), 4));
    const QByteArray echo = head + hex(v, is_long ? 8 : 4);
    if (at_once) {
        // A write ending in "!" runs through the same confirmation path, so there is only one
        // place that stores words. The inner answer is thrown away, but it uses up one more serial
        // number.
        m_pending_word = std::make_pair(a, v);
        m_pending_long = is_long;
        address_request(QByteArrayLiteral("OK!"));
        return echo;
    }
    m_pending_word = std::make_pair(a, v);
    m_pending_long = is_long;
    return echo + '?';
}

std::uint16_t PlainDrive::word(int address) const
{
    // A word never written reads as 0. Using find() avoids creating an entry for it, which a const
    // method could not do.
    const auto it = m_words.find(address & 0xFFFF);
    return it == m_words.end() ? 0 : it->second;
}

void PlainDrive::set_word(int address, std::uint16_t value) { m_words[address & 0xFFFF] = value; }

// ---- the drive's small motion model

bool PlainDrive::identifying() const
{
    // The control object itself is the running flag: nonzero means a run was requested, even while
    // the stage is off. Without that object in the file there is never a run.
    const Object* ctrl = find(QStringLiteral("srvc_motid_ctrl"));
    return ctrl && ctrl->values[0] != 0;
}

bool PlainDrive::moving() const
{
    // Setpoints stay stored while the stage is off but move nothing, so enabling the stage can set
    // the drive in motion without another write.
    if (!m_stage_on)
        return false;
    if (m_homing || m_set_motion || identifying())
        return true;
    for (const char* setpoint : {"spdc_n_ref_rs232", "spdc_n_ref_hilf_rs232", "currc_i_ref_rs232"})
        if (const Object* o = find(QLatin1String(setpoint)); o && o->values[0] != 0)
            return true;
    return false;
}

// Returns false only for a motion start with the stage off. Values not known here are accepted and
// have no effect on the model.
bool PlainDrive::command(std::uint32_t v)
{
    const qint64 now = now_us();
    if (v == k_cmd_enable) {
        m_stage_on = true;
        // A run requested while the stage was off has no end time yet; it begins to count here.
        if (identifying() && m_motid_ms > 0)
            m_motid_end_us = now + static_cast<qint64>(m_motid_ms) * 1000;
        return true;
    }
    if (v == k_cmd_motor_off) {
        m_stage_on = false;
        stop_all_motion();
        return true;
    }
    if (v == k_cmd_homing_stop) {
        m_homing = false;
        return true;
    }
    if (v == k_cmd_stop) {
        m_homing = false;
        m_set_motion = false;
        return true;
    }
    // Only the low half chooses this command, so 0x00050021 counts as 33 and the upper half is
    // ignored.
    const bool set_start = (v & 0xFFFF) == k_cmd_set_start;
    if (v == k_cmd_homing || v == k_cmd_course || set_start) {
        if (!m_stage_on)
            return false;
        if (v == k_cmd_homing) {
            m_homing = true;
            // The old reference is given up as soon as homing starts, so a homing that is stopped
            // early leaves the drive not homed.
            m_homed = false;
            // A time of 0 or less gives -1, which means that homing goes on until something stops
            // it.
            m_homing_end_us = m_homing_ms > 0 ? now + static_cast<qint64>(m_homing_ms) * 1000 : -1;
        } else {
            m_set_motion = true;
            m_motion_end_us = m_motion_ms > 0 ? now + static_cast<qint64>(m_motion_ms) * 1000 : -1;
        }
    }
    return true;
}

void PlainDrive::after_write(const Object& o, std::uint32_t v)
{
    const QString n = key(o.name);
    if (n == QLatin1String("pos_kom_stat") && (v & 1u)) {
        m_homing = false;
        m_set_motion = false;
    } else if (n == QLatin1String("srvc_motid_ctrl")) {
        if (v != 0) {
            // A new run clears the result of the last one. Its time starts only if the stage is
            // on; otherwise the end stays at -1 until the enable command sets it.
            m_motid_result = 0;
            m_motid_end_us = m_stage_on && m_motid_ms > 0 ? now_us() + static_cast<qint64>(m_motid_ms) * 1000 : -1;
        } else {
            m_motid_end_us = -1;
        }
    }
}

void PlainDrive::stop_all_motion()
{
    m_homing = false;
    m_set_motion = false;
    // An identification without its output stage has failed.
    if (Object* ctrl = find(QStringLiteral("srvc_motid_ctrl")); ctrl && ctrl->values[0] != 0) {
        ctrl->values[0] = 0;
        m_motid_result = k_motid_failed;
    }
    m_motid_end_us = -1;
}

void PlainDrive::advance_model()
{
    const qint64 now = now_us();
    // An end time below 0 never comes due. Homing that reaches its end is the only way to become
    // homed.
    if (m_homing && m_homing_end_us >= 0 && now >= m_homing_end_us) {
        m_homing = false;
        m_homed = true;
    }
    if (m_set_motion && m_motion_end_us >= 0 && now >= m_motion_end_us)
        m_set_motion = false;
    if (identifying() && m_stage_on && m_motid_end_us >= 0 && now >= m_motid_end_us) {
        // The object cannot be null here, because identifying() has just found it. Clearing it is
        // what ends the run, and the result 0 stands for success.
        find(QStringLiteral("srvc_motid_ctrl"))->values[0] = 0;
        m_motid_result = 0;
        m_motid_end_us = -1;
    }
}

// ---- restart

void PlainDrive::begin_restart()
{
    // Everything on its way in or out is lost, including a baud change still waiting for its
    // answer to be sent. The object values remain until finish_restart() puts back the saved ones.
    ++m_restarts;
    m_restart_end_us = now_us() + static_cast<qint64>(m_restart_ms) * 1000;
    m_in.clear();
    m_out.clear();
    m_unsent.clear();
    m_partial.clear();
    m_pending_word.reset();
    m_stage_on = false;
    stop_all_motion();
}

void PlainDrive::finish_restart()
{
    m_restart_end_us = -1;
    back_to(true);
    // A rate set with "BAUD" does not survive the restart, so a host that stays at the other rate
    // gets only noise until it switches.
    m_baud = m_start_baud;
    // The due times can go back to 0 without upsetting the order because begin_restart() has
    // emptied both queues.
    m_last_in_due = 0;
    m_last_out_due = 0;
}

// All that was not saved is gone (or, for "INIT!", the default values come back).
void PlainDrive::back_to(bool saved)
{
    for (Object& o : m_objects) {
        if (saved)
            o.values = o.saved;
        else
            std::fill(o.values.begin(), o.values.end(), o.start);
    }
    m_pointer = 0;
    m_stage_on = false;
    stop_all_motion();
    m_homed = false;
    // Must follow stop_all_motion(), which sets the failed bit if it finds an identification
    // running.
    m_motid_result = 0;
    if (Object* ctrl = find(QStringLiteral("srvc_motid_ctrl")))
        ctrl->values[0] = 0;
}

// ---- accessors and knobs

bool PlainDrive::has_object(const QString& name) const { return find(name) != nullptr; }

std::optional<std::uint32_t> PlainDrive::value(const QString& name, int set) const
{
    const Object* o = find(name);
    // A negative set means the selected one. A set of 72 or more gives no value, even for an
    // object that has only one.
    if (!o || set >= k_sets)
        return std::nullopt;
    return computed(*o, o->values[static_cast<std::size_t>(slot(*o, set))]);
}

std::optional<std::uint32_t> PlainDrive::saved_value(const QString& name, int set) const
{
    const Object* o = find(name);
    if (!o || set >= k_sets)
        return std::nullopt;
    // This is the raw saved value; the status words are not computed here as they are in value().
    return o->saved[static_cast<std::size_t>(slot(*o, set))];
}

// Goes around access, limits and the effects of a write, so setting the command word this way
// starts no motion.
bool PlainDrive::set_value(const QString& name, std::uint32_t value, int set)
{
    Object* o = find(name);
    if (!o || set >= k_sets)
        return false;
    // The pointer has to follow, since slot() and reads use m_pointer and not the stored value.
    if (key(name) == QLatin1String("posi_bus0_pointer") && value < static_cast<std::uint32_t>(k_sets))
        m_pointer = static_cast<int>(value);
    o->values[static_cast<std::size_t>(slot(*o, set))] = value;
    return true;
}

std::optional<std::pair<qint64, qint64>> PlainDrive::limits(const QString& name) const
{
    const Object* o = find(name);
    // Both limits must exist. The wider type holds either reading of the bits: 0xFFFFFFF6 is -10
    // for a signed object and 4294967286 for an unsigned one.
    if (!o || !o->has_min || !o->has_max)
        return std::nullopt;
    const auto as = [o](std::uint32_t v) { return o->is_signed ? qint64{static_cast<std::int32_t>(v)} : qint64{v}; };
    return std::make_pair(as(o->min), as(o->max));
}

void PlainDrive::set_answer_delay(int fixed_ms, int jitter_ms)
{
    // Applies to lines received from now on; those already queued keep their due time.
    m_delay_ms = std::max(0, fixed_ms);
    m_jitter_ms = std::max(0, jitter_ms);
}

void PlainDrive::stray_ok_before(const QString& what, int gap_ms, int times) { m_stray.push_back(Counted{what, times, gap_ms}); }

void PlainDrive::refuse(const QString& what, unsigned kinds, int times, std::optional<std::uint32_t> code)
{
    // A negative count refuses without end. For requests that are not object requests the kinds
    // must be exactly k_any, or the entry is passed over.
    m_refusals.push_back(Refusal{what, kinds, times, code});
}

void PlainDrive::drop_answer(const QString& what, int times) { m_drops.push_back(Counted{what, times, 0}); }

void PlainDrive::answer_late_every(int n, int late_ms)
{
    m_late_every = std::max(0, n);
    m_late_ms = std::max(0, late_ms);
    // Restarting the count makes the n-th answer after this call the first late one. An n of 0 or
    // less turns the fault off.
    m_late_turn = 0;
}

void PlainDrive::set_error_letter(Letter mode, QChar letter)
{
    m_letter_mode = mode;
    m_letter = letter;
}

void PlainDrive::set_absent(const QString& name, bool absent)
{
    if (Object* o = find(name))
        o->absent = absent;
}

void PlainDrive::clear_faults()
{
    // Queued requests and answers, the error letter and the times for saving, restarting and
    // motion are not touched.
    m_stray.clear();
    m_drops.clear();
    m_late_every = 0;
    m_refusals.clear();
    m_restart_after = 0;
    m_boot_refusals = 0;
    m_delay_ms = 0;
    m_jitter_ms = 0;
    for (Object& o : m_objects)
        o.absent = false;
}

}  // namespace tvx::test
