#pragma once
// The main window in process against either drive, the emulator or the second drive, with what
// the tests of windows that watch the drive ask of it: the values the drive holds, the objects
// read on the wire since a mark, and how each display of a window looks.
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "support/plaindrive.h"
#include "testbed_fixture.h"
#include "ui/driveinput.h"
#include "ui/indicators.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSpinBox>

#include <map>
#include <memory>
#include <set>

namespace tvx::test {

enum class Peer { emulator, plain };

// What a display shows, as one text: "?" for the look of a value not read.
inline QString look_of(QWidget* w)
{
    if (shows_value_unknown(w))
        return QStringLiteral("?");
    if (auto* led = qobject_cast<tLED_QZR*>(w))
        return led->Value() ? QStringLiteral("on") : QStringLiteral("off");
    if (auto* gauge = qobject_cast<QProgressBar*>(w))
        return QString::number(gauge->value());
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return QString::number(combo->currentIndex());
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items.join(QLatin1Char('|'));
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(w))
        return QString::number(slider->value());
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
        return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    return {};
}

// A widget that shows a value, and its name for the report.
inline bool is_display(QWidget* w)
{
    if (qobject_cast<QLineEdit*>(w) && dynamic_cast<TDriveInput*>(w->parentWidget()))
        return false;  // the edit inside a spin box or an input: the input is looked at
    return qobject_cast<tLED_QZR*>(w) || qobject_cast<QProgressBar*>(w) || qobject_cast<QLabel*>(w) ||
           qobject_cast<QListWidget*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
           (qobject_cast<QAbstractButton*>(w) && qobject_cast<QAbstractButton*>(w)->isCheckable());
}
inline QString name_of(QWidget* w)
{
    QString n = w->objectName();
    if (n.isEmpty())
        n = QString::fromLatin1(w->metaObject()->className());
    return n;
}

// The look of every display a window shows.
using Looks = std::map<QWidget*, QString>;
inline Looks looks(QWidget* window)
{
    Looks r;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (is_display(w) && w->isVisibleTo(window))
            r[w] = look_of(w);
    return r;
}

class PolledFixture : public TestbedFixture {
protected:
    // Before the program starts: the second drive takes the emulator's place on the line.
    void attach_peer(Peer peer)
    {
        if (peer != Peer::plain)
            return;
        m_second = std::make_unique<PlainDrive>(source_data_dir());
        ASSERT_EQ(m_second->load_error(), QString());
        m_emu.detach();
        m_second->set_clock([this] { return m_clock.now() * 1000; });
        m_second->set_error_letter(PlainDrive::Letter::vary);
        m_second->attach([this](const QByteArray& b) { return m_pair.device().write(b); },
                         [this] { return m_pair.host().baud(); });
        on_pass = [this] {
            const QByteArray in = m_pair.device().read_all();
            if (!in.isEmpty())
                m_second->receive(in);
            m_second->poll();
        };
    }
    void TearDown() override
    {
        TestbedFixture::TearDown();
        if (m_second)
            m_second->detach();
    }

    // ---- the drive of the test
    QStringList transcript() const { return m_second ? m_second->transcript() : m_emu.transcript(); }
    qsizetype mark() const { return m_second ? m_second->transcript_size() : m_emu.transcript_size(); }
    bool value(const QString& o, qint32* v) const
    {
        if (!m_second)
            return m_emu.value(o, v);
        const auto held = m_second->value(o);
        if (held)
            *v = static_cast<qint32>(*held);
        return held.has_value();
    }
    bool set_value(const QString& o, qint32 v)
    {
        return m_second ? m_second->set_value(o, static_cast<std::uint32_t>(v)) : m_emu.set_value(o, v);
    }
    // Another value for every object the drive takes it for; false when none changed.
    bool set_values(const std::map<QString, qint32>& values)
    {
        bool any = false;
        for (const auto& [o, v] : values)
            any = set_value(o, v) || any;
        return any;
    }

    // ---- the wire
    // The object table's names by the addresses the line carries.
    void index_objects()
    {
        TCommblock* b = main->g().commproc->commblock();
        ASSERT_NE(b, nullptr);
        for (int i = 0; i < b->normal_count(); ++i)
            m_plain.emplace(Format(QStringLiteral("%04X"), b->normal_at(i).adr), b->normal_at(i).name);
        for (int i = 0; i < b->rs232_count(); ++i)
            m_prefixed.emplace(Format(QStringLiteral("%04X"), b->rs232_at(i).adr), b->rs232_at(i).name);
    }
    // Objects read since `from`, with how often.
    std::map<QString, int> reads_since(qsizetype from) const
    {
        static const QRegularExpression re(QStringLiteral("^o[ri]:(?:(\\d):)?([0-9A-Fa-f]{4})$"));
        std::map<QString, int> r;
        const QStringList t = transcript();
        for (qsizetype i = from; i < t.size(); ++i) {
            const auto m = re.match(t[i]);
            if (!m.hasMatch())
                continue;
            const auto& map = m.captured(1).isEmpty() ? m_plain : m_prefixed;
            const auto it = map.find(m.captured(2).toUpper());
            if (it != map.end())
                ++r[it->second];
        }
        return r;
    }
    // Passes of `ms` until each object was read `times` more, looking at each pass (bounded);
    // false when the passes ran out first.
    bool until_read(const std::set<QString>& objects, int times, int max_passes, int ms = 5,
                    const std::function<void()>& look = {})
    {
        const qsizetype from = mark();
        return run_until([&] {
            if (look)
                look();
            const auto seen = reads_since(from);
            for (const QString& o : objects)
                if (auto it = seen.find(o); it == seen.end() || it->second < times)
                    return false;
            return true;
        }, max_passes, ms);
    }

    std::unique_ptr<PlainDrive> m_second;
    std::map<QString, QString> m_plain;
    std::map<QString, QString> m_prefixed;
};

}  // namespace tvx::test
