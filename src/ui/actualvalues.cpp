/*
 * Keeps, for each drive object, the reason its last read failed, so that value fields show either
 * a number or that reason. Reads arrive in two ways: read() hangs callbacks on a drive sequence,
 * while took() and watch() serve windows that step by themselves. Success removes the reason;
 * failure goes through unread_now(), which also marks the registered displays, and show() asks the
 * record before it draws. The rest fits numbers into labels, drives the load gauge and builds
 * format strings.
 */
#include "ui/actualvalues.h"

#include "core/formatter.h"
#include "core/glob.h"
#include "core/gettext.h"
#include "core/phys_units_neu.h"
#include "ui/indicators.h"
#include "ui/rowcaption.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace tvx {

void TLiveReads::add_displays(const QString& object, std::initializer_list<QWidget*> displays)
{
    // A polled object names the same displays on every round; without the test the multi-hash
    // would grow with each read.
    for (QWidget* d : displays)
        if (!m_displays.contains(object, d))
            m_displays.insert(object, d);
    // A message about the value (its read refused) names it as its row does, not by its
    // address; told again after a change of language.
    if (m_named.value(object, -1) == text_language())
        return;
    // The first display with a row caption names the object. When none has one, the next call
    // tries again.
    for (QWidget* d : displays)
        if (const QString caption = row_caption(d); !caption.isEmpty()) {
            remember_value_caption(object, caption);
            m_named.insert(object, text_language());
            break;
        }
}

TDriveSequence& TLiveReads::read(TDriveSequence& seq, const QString& object, bool is_signed,
                                 std::function<void(std::uint32_t)> sink, std::initializer_list<QWidget*> displays)
{
    add_displays(object, displays);
    // The reason is removed before the sink runs, so a sink that calls show() already finds the
    // object read. The callback holds this, which must therefore outlive the sequence's pending
    // reads.
    seq.read(object, ReadKind::value, is_signed, [this, object, sink = std::move(sink)](std::uint32_t raw) {
        m_unread.remove(object);
        if (sink)
            sink(raw);
    }).polled();
    return seq.if_unread([this, object](const QString& why) { unread_now(object, why); });
}

void TLiveReads::unread_now(const QString& object, const QString& why)
{
    const QString reason = own_text(own::value_not_read).arg(why);
    m_unread[object] = reason;
    for (const QPointer<QWidget>& d : m_displays.values(object))
        if (d)
            show_value_unknown(d, reason);
}

bool TLiveReads::took(const TCommProc& proc, const QString& object, std::initializer_list<QWidget*> displays)
{
    add_displays(object, displays);
    if (!live_value_taken(proc)) {
        m_live.forget(object);
        unread_now(object, value_taken(proc) ? answer_late_text() : answer_refusal_text(proc));
        return false;
    }
    m_unread.remove(object);
    // Only the latest answer is held here, so the object name must change together with it.
    m_taken.took(proc);
    m_taken_object = object;
    m_live.took(proc, object);
    return true;
}

QStringList TLiveReads::watch(const TCommProc& proc)
{
    QStringList withdrawn;
    if (m_taken.withdrawn(proc)) {
        unread_now(m_taken_object, answer_withdrawn_text());
        // Forgotten before the faults are asked for, so the object is not withdrawn a second time
        // below.
        m_live.forget(m_taken_object);
        withdrawn << m_taken_object;
    }
    for (const QString& object : m_live.faulted(proc)) {
        unread_now(object, line_fault_text());
        withdrawn << object;
    }
    return withdrawn;
}

TDriveSequence& TLiveReads::read(TDriveSequence& seq, const QString& object, bool is_signed, std::int32_t& into,
                                 std::initializer_list<QWidget*> displays)
{
    // The number is held by reference and must outlive the read. The cast restores the sign:
    // 0xFFFFFFFF becomes -1.
    return read(seq, object, is_signed, [&into](std::uint32_t raw) { into = static_cast<std::int32_t>(raw); }, displays);
}

QString TLiveReads::unread(std::initializer_list<QString> objects) const
{
    // The order of the list decides which reason is shown. An object not read yet has none and
    // does not block the display.
    for (const QString& o : objects)
        if (const QString why = m_unread.value(o); !why.isEmpty())
            return why;
    return {};
}

void TLiveReads::show(QWidget* display, std::initializer_list<QString> objects, const std::function<void()>& show) const
{
    if (const QString why = unread(objects); !why.isEmpty()) {
        show_value_unknown(display, why);
        return;
    }
    show();
    show_value_known(display);
}

void show_number(QLabel* label, const QString& text, double value, const QString& unit)
{
    // Live values come many times a second. The text is measured only when its shape changed
    // (digits are all of one width in the fonts of a user interface): a value that moves within
    // the same number of digits is shown at once.
    const int room = label->contentsRect().width() - 2 * label->margin();
    // For example, 12.50 and 13.75 both become 00.00 and share one measurement, while 112.50 is
    // measured anew.
    QString shape = text;
    for (QChar& c : shape)
        if (c.isDigit())
            c = QLatin1Char('0');
    static const char* const k_shape = "tvx_fitting_shape";
    static const char* const k_room = "tvx_fitting_room";
    if (label->property(k_room).toInt() == room && label->property(k_shape).toString() == shape) {
        label->setText(text);
        return;
    }
    const QFontMetrics fm(label->font());
    QString shown = text;
    // Digits are given up one at a time: 1234567 is 1.235e+06 at four digits. The loop ends at one
    // digit even if that is still too wide. The unit must bring its own leading space.
    for (int digits = 10; digits > 0 && fm.horizontalAdvance(shown) > room; --digits)
        shown = Format("%.*g", digits, value) + unit;
    label->setText(shown);
    // Only a shape that fits whole is remembered: a shortened one is measured every time.
    label->setProperty(k_shape, shown == text ? shape : QString());
    label->setProperty(k_room, room);
}

void show_iit(QProgressBar* gauge, bool& latch, std::uint32_t level)
{
    const TGlob* g = glob();
    const double f = g && g->phys_units_neu ? g->phys_units_neu->get_factor(u_perc) : 1.0;
    // Rounded before the latch is decided, so 99.6 already counts as 100 and 0.4 as 0.
    const double percent = std::nearbyint(level / f);
    const int shown = static_cast<int>(std::clamp(percent, 0.0, 100.0));
    gauge->setValue(shown);
    show_value_known(gauge);
    // In between, the latch keeps its state: after 100 a level of 40 stays red, and only 0 turns
    // it blue.
    if (shown == 100)
        latch = true;
    else if (shown == 0)
        latch = false;
    QPalette pal = gauge->palette();
    const QColor colour = latch ? QColor(Qt::red) : QColor(Qt::blue);
    if (pal.color(QPalette::Highlight) != colour) {
        pal.setColor(QPalette::Highlight, colour);
        gauge->setPalette(pal);
    }
}

TValueFormats TValueFormats::from_units()
{
    TValueFormats f;
    const TGlob* g = glob();
    if (!g || !g->phys_units_neu)
        return f;
    const TPhys_Units_Neu& u = *g->phys_units_neu;
    f.speed_unit = u.get_unit_string(quantity_n);
    f.pos_unit = u.get_unit_string(quantity_x);
    // A unit is text in the format, not a placeholder.
    auto unit_text = [](QString unit) { return unit.replace(QLatin1Char('%'), QStringLiteral("%%")); };
    // Two decimals and the unit % give "%6.2f %%".
    f.speed = QStringLiteral("%6.") + QString::number(u.get_unit_decimals(quantity_n)) + QStringLiteral("f ") +
              unit_text(f.speed_unit);
    f.pos = QStringLiteral("%6.") + QString::number(u.get_unit_decimals(quantity_x)) + QStringLiteral("f ") +
            unit_text(f.pos_unit);
    return f;
}

}  // namespace tvx
