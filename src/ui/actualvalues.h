#pragma once
// What the actual-value windows share: a value field that never shows only the last digits of a
// number, and the I²t gauges with their latch.
#include "comm/drivesequence.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QLabel;
class QProgressBar;

namespace tvx {

// The values a window polls and shows: per object, why its last read brought no value. A
// display shows its value only while every object it shows was read in step; otherwise it keeps
// no number and shows that it could not be read (show_value_unknown), at once also when the
// answer of a value already shown is withdrawn (TDriveSequence::watch_taken) or, for a value the
// drive changes by itself, the line faulted since its read (TLiveValues: a late answer, a
// time-out), until a read in step brings the object again. An answer that came only after its
// read's time-out is no such read.
class TLiveReads {
public:
    // A read of `object` whose value goes to `sink`; `displays` show it (they go blank at once
    // when the read brings no value).
    TDriveSequence& read(TDriveSequence& seq, const QString& object, bool is_signed,
                         std::function<void(std::uint32_t)> sink, std::initializer_list<QWidget*> displays = {});
    // The same into a number.
    TDriveSequence& read(TDriveSequence& seq, const QString& object, bool is_signed, std::int32_t& into,
                         std::initializer_list<QWidget*> displays = {});
    // For a window whose steps are its own (no drive sequence): after the getter of a read of
    // `object` returned, whether the answer brought the drive's value in step
    // (live_value_taken). If it did, the answer is watched from then on (watch); if not, the
    // object counts as unread and its displays (these and those named before) show that at once.
    bool took(const TCommProc& proc, const QString& object, std::initializer_list<QWidget*> displays = {});
    // On every tick of such a window: the value taken last whose answer the processor has put in
    // doubt since is withdrawn, as a sequence's is, and so is every value of the drive's own
    // taken before a line fault that came since: the objects count as unread and their
    // displays show that. Gives the objects withdrawn (empty: none).
    QStringList watch(const TCommProc& proc);
    // The object counts as unread for `why` (a read the window did not send, a value of no
    // use), its displays show that.
    void unread_now(const QString& object, const QString& why);
    // Shows `display` through `show` when every object of `objects` was read, else the look of
    // a value not read with the first reason.
    void show(QWidget* display, std::initializer_list<QString> objects, const std::function<void()>& show) const;
    // Why the object's last read brought no value (empty: it did, or it was not read yet).
    QString unread(const QString& object) const { return m_unread.value(object); }
    QString unread(std::initializer_list<QString> objects) const;
    void clear()
    {
        m_unread.clear();
        m_taken.forget();
        m_live.clear();
    }

private:
    void add_displays(const QString& object, std::initializer_list<QWidget*> displays);

    QHash<QString, QString> m_unread;
    TTakenAnswer m_taken;
    QString m_taken_object;
    TLiveValues m_live;  // of took()
    QMultiHash<QString, QPointer<QWidget>> m_displays;
    // object -> the language its row's caption was told in
    QHash<QString, int> m_named;
};

// Shows a value in a value field: `text` as formatted, or, when that is wider than the field
// (a huge value, or many decimals after a parameter download), the value with as many
// significant digits as fit and then `unit`, so that the field never shows only the last
// digits of a number.
void show_number(QLabel* label, const QString& text, double value, const QString& unit);

// An I²t level (drive units of unit kind 5) as a percentage on a gauge: red from 100 % until
// the load is back at 0 % (the latch), blue otherwise.
void show_iit(QProgressBar* gauge, bool& latch, std::uint32_t level);

// The display formats of speed and position ("%6.<decimals>f <unit>") and their units, from the
// units service (empty without one).
struct TValueFormats {
    QString speed, pos, speed_unit, pos_unit;
    static TValueFormats from_units();
};

}  // namespace tvx
