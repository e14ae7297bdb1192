/*
 * Simulates a drive's memory card on top of the object table. When a write raises a job bit in
 * seqc_opmode, on_write queues a job with a due time; on_tick later hands it to finish, which
 * copies or looks up names and clears the bit as the sign of completion. Files are kept in memory
 * as object indices with their values, and a running age tells which is newest. bind has to come
 * first, because it finds the indices that reads and writes rely on. A reset drops the jobs, and
 * the first tick after the restart brings back the file name.
 */
#include "emulator/memorycard.h"

#include <algorithm>

namespace tvx::emu {

namespace {
constexpr quint32 bit(int n) { return 1u << n; }
}  // namespace

// The first character sits in the top byte: 0x41424344 is "ABCD". The result has four characters
// whatever the word holds.
QString MemoryCard::word_text(quint32 word)
{
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += QChar(static_cast<char16_t>((word >> shift) & 0xFFu));
    return s;
}

// The reverse of word_text. Short text is filled up with blanks and long text cut, so "AB" gives
// 0x41422020. Only the low byte of a character is kept.
quint32 MemoryCard::text_word(const QString& four)
{
    const QString s = four.leftJustified(4, QLatin1Char(' '), true);
    quint32 w = 0;
    for (int i = 0; i < 4; ++i)
        w = (w << 8) | (s[i].unicode() & 0xFFu);
    return w;
}

void MemoryCard::insert()
{
    m_present = true;
    m_failed = false;
    // There is no clock at hand here, so -1 marks the card as not ready and the next tick works
    // out when it will be. The files are left alone.
    m_ready_at = -1;
    m_init_pending = true;
}

void MemoryCard::remove()
{
    m_present = false;
    m_ready_at = -1;
    m_init_pending = false;
}

// Judged by the time of the last tick, not by the clock at the moment of the call.
bool MemoryCard::ready() const { return m_present && !m_failed && m_ready_at >= 0 && m_now >= m_ready_at; }

void MemoryCard::add_file(const QString& name, const std::map<QString, qint32>& values)
{
    File f;
    // Names are compared at their full eight characters, so each way in has to pad them alike.
    f.name = name.leftJustified(8, QLatin1Char(' '), true);
    f.age = ++m_age;
    // Values need the table from bind; before that the file is stored without any. Unknown objects
    // are skipped, and a known one gets the same value in each of its copies.
    if (m_objs)
        for (const auto& [object, v] : values)
            if (const int i = m_objs->find(object); i >= 0)
                f.values.emplace_back(i, std::vector<qint32>(m_objs->at(i).value.size(), v));
    // Drops a file of the same name, so names stay unique and the new one counts as the newest.
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(), [&](const File& x) { return x.name == f.name; }),
                  m_files.end());
    m_files.push_back(std::move(f));
}

QStringList MemoryCard::file_names() const
{
    std::vector<const File*> by_age;
    for (const File& f : m_files)
        by_age.push_back(&f);
    std::sort(by_age.begin(), by_age.end(), [](const File* a, const File* b) { return a->age < b->age; });
    QStringList out;
    for (const File* f : by_age)
        out << f->name;
    return out;
}

bool MemoryCard::file_value(const QString& file, const QString& object, qint32* value) const
{
    const QString name = file.leftJustified(8, QLatin1Char(' '), true);
    for (const File& f : m_files) {
        if (f.name != name)
            continue;
        for (const auto& [index, copies] : f.values)
            if (m_objs && m_objs->at(index).def.name == object && !copies.empty()) {
                *value = copies.front();
                return true;
            }
    }
    return false;
}

void MemoryCard::bind(DriveContext& d)
{
    ObjectTable& objs = d.objects();
    m_conf = objs.find(QStringLiteral("mmc_conf"));
    m_name0 = objs.find(QStringLiteral("mmc_filename0"));
    m_name1 = objs.find(QStringLiteral("mmc_filename1"));
    m_opmode = objs.find(QStringLiteral("seqc_opmode"));
    m_stat = objs.find(QStringLiteral("rs232_stat_sum"));
    m_objs = &objs;
}

quint32 MemoryCard::read(DriveContext& d, int index) const
{
    // An object the table does not have reads as 0, which means no bit set.
    qint32 v = 0;
    if (index >= 0)
        d.read(index, selected_set, ValueKind::value, &v);
    return static_cast<quint32>(v);
}

void MemoryCard::write(DriveContext& d, int index, quint32 value)
{
    if (index < 0)
        return;
    // Marks the card's own writes, so on_write does not take them for a request from the program.
    m_own_write = true;
    d.write(index, selected_set, ValueKind::value, static_cast<qint32>(value));
    m_own_write = false;
}

void MemoryCard::set_status_bit(DriveContext& d, int n, bool on)
{
    const quint32 old = read(d, m_stat);
    const quint32 now = on ? old | bit(n) : old & ~bit(n);
    if (now != old)
        write(d, m_stat, now);
}

WriteResult MemoryCard::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    if (index != m_opmode || kind != ValueKind::value || m_own_write || m_opmode < 0)
        return WriteResult::next();
    // A job starts when the program raises its bit; the plain objects keep the word.
    const quint32 old = read(d, m_opmode);
    // Only a bit going from 0 to 1 starts a job; writing the word again with the bit still set
    // does not queue a second one. A write that raises two bits queues both.
    const quint32 now = static_cast<quint32>(value);
    const qint64 t = d.now_us();
    for (const auto& [n, ms] : {std::pair{bit_names, m_names_ms}, {bit_to_card, m_copy_ms}, {bit_to_drive, m_copy_ms}})
        if ((now & bit(n)) && !(old & bit(n)))
            m_jobs.push_back({n, t + qint64(ms) * 1000});
    return WriteResult::next();
}

void MemoryCard::on_tick(DriveContext& d, qint64 now_us)
{
    // The time goes first, because ready() below is judged by it.
    m_now = now_us;
    if (m_init_pending) {
        m_init_pending = false;
        m_ready_at = now_us + qint64(m_init_ms) * 1000;
    }
    if (!m_kept_name.isEmpty() && m_restarted) {
        show_name(d, m_kept_name);
        m_kept_name.clear();
    }
    m_restarted = false;
    if (m_clear_raised) {
        m_clear_raised = false;
        // Only bits this card raised itself are taken back; those set from elsewhere stay.
        for (int n : {bit_warning, bit_error})
            if (m_raised & bit(n))
                set_status_bit(d, n, false);
        m_raised = 0;
    }
    if (m_stat >= 0)
        set_status_bit(d, bit_ready, ready());
    // Readiness is still kept up to date, but the jobs stay queued and their bits stay set.
    if (m_never_finish)
        return;
    std::vector<Job> due;
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (it->due <= now_us) {
            due.push_back(*it);
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
    // The due jobs have left the queue before the first one runs, so what finish sets off cannot
    // disturb the loop over it.
    for (const Job& j : due)
        finish(d, j);
}

qint64 MemoryCard::next_tick_us() const
{
    // -1 means there is nothing to wait for. Times not later than the last tick are passed over.
    qint64 next = -1;
    auto take = [&](qint64 v) {
        if (v > m_now && (next < 0 || v < next))
            next = v;
    };
    if (m_present && m_ready_at >= 0)
        take(m_ready_at);
    if (!m_never_finish)
        for (const Job& j : m_jobs)
            take(j.due);
    return next;
}

void MemoryCard::on_event(DriveContext& d, DriveEvent event, qint64)
{
    if (event == DriveEvent::reset) {
        // Whatever ran is lost; the card initialises again when the firmware is back. The file
        // name lives with the card, not in the parameter set: it survives the restart.
        m_jobs.clear();
        m_ready_at = -1;
        m_init_pending = false;
        // Read while the objects still hold it; on_tick writes it back after the restart.
        m_kept_name = current_name(d);
    } else if (event == DriveEvent::restart) {
        m_failed = false;
        m_init_pending = m_present;
        m_clear_raised = true;
        m_restarted = true;
    }
}

void MemoryCard::finish(DriveContext& d, const Job& job)
{
    const quint32 opmode = read(d, m_opmode);
    if (!(opmode & bit(job.bit)))
        return;  // the program took the bit back
    switch (job.bit) {
    case bit_names: update_names(d); break;
    case bit_to_card:
        // Leaving early keeps the job bit set, so the program sees a job that does not end. A
        // failed load differs: it raises the error bit and still clears the job bit.
        if (!ready())
            return;
        if (!copy_to_card(d)) {
            // Keeps ready() false until the card is inserted again or the drive restarts.
            m_failed = true;
            set_status_bit(d, bit_ready, false);
            return;
        }
        break;
    case bit_to_drive:
        if (!ready())
            return;
        if (!load_from_card(d)) {
            m_raised |= bit(bit_error);
            set_status_bit(d, bit_error, true);
        } else if (m_warn_after_load) {
            m_raised |= bit(bit_warning);
            set_status_bit(d, bit_warning, true);
        }
        break;
    default: return;
    }
    // Read afresh, since a load may have changed the word in the meantime.
    write(d, m_opmode, read(d, m_opmode) & ~bit(job.bit));
}

QString MemoryCard::current_name(DriveContext& d) const
{
    return word_text(read(d, m_name0)) + word_text(read(d, m_name1));
}

void MemoryCard::show_name(DriveContext& d, const QString& name)
{
    write(d, m_name0, text_word(name.left(4)));
    write(d, m_name1, text_word(name.mid(4, 4)));
}

MemoryCard::File* MemoryCard::find(const QString& name)
{
    for (File& f : m_files)
        if (f.name == name)
            return &f;
    return nullptr;
}

void MemoryCard::update_names(DriveContext& d)
{
    // Choosing the newest file shows its name; choosing by name keeps the name written.
    if (!(read(d, m_conf) & 2u) || m_files.empty())
        return;
    const auto newest = std::max_element(m_files.begin(), m_files.end(),
                                         [](const File& a, const File& b) { return a.age < b.age; });
    show_name(d, newest->name);
}

bool MemoryCard::copy_to_card(DriveContext& d)
{
    QString name = current_name(d);
    if (name.mid(6, 2) == QLatin1String("  ")) {
        // The drive numbers a six-character name itself: the first free two digits.
        const QString stem = name.left(6);
        // With "DRIVE100" on the card, "DRIVE1" becomes "DRIVE101". If all hundred are taken, the
        // name with its two blanks is used as it stands.
        for (int n = 0; n < 100; ++n) {
            const QString candidate = stem + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            if (!find(candidate)) {
                name = candidate;
                break;
            }
        }
    }
    File* f = find(name);
    if (!f) {
        // A full card refuses new names only; an existing file can still be overwritten.
        if (static_cast<int>(m_files.size()) >= m_capacity)
            return false;
        m_files.push_back(File{name, {}, 0});
        f = &m_files.back();
    }
    f->age = ++m_age;
    f->values.clear();
    const ObjectTable& objs = d.objects();
    for (int i = 0; i < objs.size(); ++i) {
        const EmuObject& o = objs.at(i);
        // The job word and the card's own objects stay out, or loading the file would bring back
        // an old job word and file name.
        if (o.def.access != acc_rw || i == m_opmode || i == m_conf || i == m_name0 || i == m_name1)
            continue;
        f->values.emplace_back(i, o.value);
    }
    ++m_to_card;
    // Shows the name actually used, so the program can read the number it was given.
    show_name(d, name);
    return true;
}

bool MemoryCard::load_from_card(DriveContext& d)
{
    File* f = nullptr;
    // Bit 1 of mmc_conf picks the newest file; otherwise the name in the two name objects decides.
    if (read(d, m_conf) & 2u) {
        for (File& x : m_files)
            if (!f || x.age > f->age)
                f = &x;
    } else {
        f = find(current_name(d));
    }
    if (!f)
        return false;
    ObjectTable& objs = d.objects();
    for (const auto& [index, copies] : f->values) {
        EmuObject& o = objs.at(index);
        // A file value with another number of copies than the object has now is skipped, and the
        // rest still loads.
        if (copies.size() != o.value.size())
            continue;
        o.value = copies;
        // The values go straight into the table, past on_write, so the internal value has to be
        // brought along here unless the object has an actual value of its own.
        if (!o.def.has_actval)
            o.intern = copies;
    }
    ++m_to_drive;
    return true;
}

}  // namespace tvx::emu
