// Every window the opener registry opens that has a Stop, on a slow line (every answer 0.3 s
// late), with the drive holding values other than 0 where the Stop writes: Stop once the window
// has read the drive, or while it still reads (and Cancel pressed at once, still reading), with
// the controller off and on, then one Cancel (a click) answered Yes wherever it asks. The window
// closes on that one press, and each value the window edits ends as the drive held it at the
// opening, or the restore's message names it by its caption; nothing is called restored that
// is not.
#include "shipped_windows.h"

#include "emulator/livedrive.h"
#include "emulator/objecttable.h"
#include "ui/stopcontrols.h"

#include <QAbstractButton>
#include <QMdiSubWindow>

#include <set>

namespace tvx::test {
namespace {

class StopCancelTest : public FramedWindowsTest {
protected:
    // The objects the window's stop writes, from the wire (the position-set pointer left out).
    std::set<QString> stop_objects(int mark) const
    {
        std::set<QString> out;
        const QStringList lines = wire();
        for (int i = mark; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(QLatin1Char(':'));
            if (f.size() < 3 || f[0] != QLatin1String("ow"))
                continue;
            const bool with_module = f.size() >= 4;
            const std::uint8_t module = with_module ? static_cast<std::uint8_t>(f[1].toUInt()) : 0;
            const CatalogueEntry* e =
                catalogue.find(static_cast<std::uint16_t>((with_module ? f[2] : f[1]).toUInt(nullptr, 16)), module);
            if (e && !e->pos && e->name != QLatin1String("posi_bus0_pointer"))
                out.insert(e->name);
        }
        return out;
    }
    // The window's Stop (on whichever page), with its page brought to the front by keys.
    static QAbstractButton* stop_button(QWidget* w)
    {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (is_stop_control(b) && !hidden(b, w) && b->isEnabled() && stops_when_pressed(b))
                return bring_forward(b, w) ? b : nullptr;
        return nullptr;
    }
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2)); }
};

TEST_F(StopCancelTest, StopThenCancelEndsOnTheOpeningValuesOrNamesThem)
{
    emu::LiveDrive* live = drive.model<emu::LiveDrive>();
    ASSERT_TRUE(live);
    int windows_with_stop = 0;
    for (const Window& window : registered_windows()) {
        SCOPED_TRACE(window.task.toStdString());
        // Learnt on a quick line: whether the window has a Stop and what it writes (what a
        // window says as it opens is not this test's).
        boxes.clear();
        boxes.allow(QString(), mr_no);
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        auto* form = qobject_cast<TSetupForm*>(w);
        QAbstractButton* stop = stop_button(w);
        if (!form || !stop || !cancel_button(w)) {
            ASSERT_TRUE(close(w));
            continue;
        }
        ++windows_with_stop;
        boxes.clear();
        int mark = static_cast<int>(wire().size());
        click(stop);
        ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
        const std::set<QString> stopped = stop_objects(mark);
        ASSERT_FALSE(stopped.empty());
        boxes.allow(QString(), mr_no);
        ASSERT_TRUE(close(w));
        ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
        boxes.clear();

        struct Case {
            const char* name;
            bool while_reading;
            bool controller_on;
        };
        const Case cases[] = {{"Stop after the first read, controller off", false, false},
                              {"Stop after the first read, controller on", false, true},
                              {"Stop and Cancel while reading, controller off", true, false},
                              {"Stop and Cancel while reading, controller on", true, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Values of the drive's own at the opening, one apart from the other.
            qint32 k = 0;
            for (const QString& o : stopped) {
                const CatalogueEntry* e = catalogue.find(o);
                ASSERT_TRUE(e);
                qint32 v = 1000 + 37 * k++;
                if (e->max > 0 && v > e->max)
                    v = static_cast<qint32>(e->max);
                drive.set_value(o, v);
            }
            live->set_enabled(c.controller_on);
            drive.set_answer_delay_ms(300);
            const int before = tasks.count();
            mark = static_cast<int>(wire().size());
            ASSERT_TRUE(window.open());
            ASSERT_EQ(tasks.count(), before + 1);
            QPointer<tUpdateForm> opened = tasks.task(tasks.count() - 1);
            auto* f = qobject_cast<TSetupForm*>(opened.data());
            ASSERT_TRUE(f);
            // What the drive holds of each value the window edits, before anything is sent.
            struct Watched {
                QString object;
                qint32 opening = 0;
                QString caption;
            };
            std::vector<std::pair<int, Watched>> watched;
            for (std::size_t i = 0; i < f->values().size(); ++i) {
                const TSetupValue& v = f->values()[i];
                qint32 held = 0;
                if (f->bound_input(static_cast<int>(i)) && v.pos_set < 0 && !v.object.isEmpty() && drive.value(v.object, &held))
                    watched.push_back({static_cast<int>(i), {v.object, held, {}}});
            }
            if (c.while_reading) {
                // The first value is in, the next on its way.
                ASSERT_TRUE(run_until([&] { return wire().size() >= mark + 2; }));
                ASSERT_NE(f->get_state(), prog_update) << "still reading";
            } else {
                ASSERT_TRUE(run_until([&] { return f->settled(); }, 20000));
            }
            QAbstractButton* s = stop_button(f);
            ASSERT_TRUE(s);
            click(s);
            if (!c.while_reading) {
                ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }, 20000));
            }
            // The captions as the window shows them, while it is open.
            for (auto& [i, wv] : watched)
                wv.caption = f->value_caption(i);
            QStringList said;
            boxes.allow(QString(), mr_yes);
            boxes.on_show = [&](const MessageRequest& r) { said << r.text; };
            QAbstractButton* cancel = cancel_button(f);
            ASSERT_TRUE(cancel);
            click(cancel);
            const bool closed = run_until_closed(window.task, 40000);
            boxes.on_show = nullptr;
            boxes.clear();
            drive.set_answer_delay_ms(0);
            EXPECT_TRUE(closed) << "one Cancel closes the window; said: " << said.join(" | ").toStdString();
            if (!closed) {
                tasks.close_task(window.task);
                ASSERT_TRUE(run_until_closed(window.task));
                continue;
            }
            ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
            const QString all = said.join(QLatin1Char('\n'));
            bool all_back = true;
            for (const auto& [i, wv] : watched) {
                qint32 now = 0;
                ASSERT_TRUE(drive.value(wv.object, &now));
                if (now == wv.opening)
                    continue;
                all_back = false;
                EXPECT_TRUE(all.contains(wv.caption + QStringLiteral(": ")))
                    << wv.object.toStdString() << " " << wv.opening << " -> " << now << ", not named as \""
                    << wv.caption.toStdString() << "\" in: " << all.toStdString();
            }
            if (!all_back) {
                EXPECT_TRUE(std::none_of(said.begin(), said.end(),
                                         [](const QString& t) { return t.contains(get_text(tx::old_values_restored_51)); }))
                    << all.toStdString();
            }
            live->set_enabled(false);
            idle(100);
        }
    }
    boxes.clear();
    EXPECT_GE(windows_with_stop, 1);
}

}  // namespace
}  // namespace tvx::test
