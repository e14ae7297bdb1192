// The green internal-value panels of every window the opener registry opens, against a drive
// that refuses some of the internal reads: the display of an internal value the drive did not
// give keeps no number and says why in its tip; every other one shows what the drive gave.
#include "shipped_windows.h"

#include <QRegularExpression>

#include <map>

namespace tvx::test {
namespace {

class InternalValuesTest : public ShippedLimitsTest {
protected:
    tUpdateForm* open(const Window& window)
    {
        const int before = tasks.count();
        if (!window.open() || tasks.count() != before + 1)
            return nullptr;  // no task of its own, or one that opens only on occasions
        tUpdateForm* w = tasks.task(tasks.count() - 1);
        run_until([w] { return w->get_state() == prog_update; });
        idle(100);  // the steps after the first read
        return w;
    }
    void close()
    {
        const QString name = tasks.task(tasks.count() - 1)->task_name;
        tasks.close_task(name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(run_until_closed(name));
    }
};

TEST_F(InternalValuesTest, ARefusedInternalReadShowsNoNumberAndTheOthersTheDrivesValue)
{
    boxes.allow(QString());  // the error window's notices of the refusals
    g.expert_mode = true;
    static const QRegularExpression digit(QStringLiteral("\\d"));
    int windows = 0;
    for (const Window& window : registered_windows()) {
        SCOPED_TRACE(window.task.toStdString());
        // As the drive gives everything: the internal reads and what their displays show.
        tUpdateForm* opened = open(window);
        if (!opened)
            continue;
        auto* w = dynamic_cast<TSetupForm*>(opened);
        if (!w) {
            close();
            continue;
        }
        QStringList objects;  // each object read as internal value once, in the window's order
        std::map<int, QString> given;  // value -> its display's text
        for (int i = 0; i < static_cast<int>(w->values().size()); ++i) {
            const TSetupValue& v = w->values()[static_cast<std::size_t>(i)];
            if (!v.read_intern || v.object.isEmpty())
                continue;
            if (!objects.contains(v.object))
                objects << v.object;
            EXPECT_TRUE(w->intern_unread(i).isEmpty()) << v.object.toStdString();
            if (QLabel* l = w->intern_display(i)) {
                given[i] = l->text();
                EXPECT_TRUE(l->text().contains(digit)) << v.object.toStdString() << ": " << l->text().toStdString();
                EXPECT_TRUE(l->toolTip().isEmpty()) << v.object.toStdString();
            }
        }
        close();
        if (objects.isEmpty())
            continue;
        ++windows;
        EXPECT_FALSE(given.empty()) << "internal values read, none shown through the engine";

        // Every other object's internal read refused once, then the other half.
        for (int half : {0, 1}) {
            QStringList refused;
            for (int k = half; k < objects.size(); k += 2) {
                refused << objects[k];
                refuse(objects[k], QStringLiteral("i"));
            }
            if (refused.isEmpty())
                continue;
            w = dynamic_cast<TSetupForm*>(open(window));
            ASSERT_NE(w, nullptr);
            QStringList unread;
            for (int i = 0; i < static_cast<int>(w->values().size()); ++i) {
                const TSetupValue& v = w->values()[static_cast<std::size_t>(i)];
                if (!v.read_intern || v.object.isEmpty())
                    continue;
                const bool not_given = !w->intern_unread(i).isEmpty();
                if (not_given && !unread.contains(v.object))
                    unread << v.object;
                QLabel* l = w->intern_display(i);
                if (!l)
                    continue;
                SCOPED_TRACE(v.object.toStdString());
                if (not_given) {
                    EXPECT_FALSE(l->text().contains(digit)) << l->text().toStdString();
                    EXPECT_FALSE(l->toolTip().isEmpty());
                } else {
                    EXPECT_EQ(l->text(), given[i]);
                    EXPECT_TRUE(l->toolTip().isEmpty()) << l->toolTip().toStdString();
                }
            }
            // Each refusal reached the window as an internal value it could not read, and only those.
            unread.sort();
            refused.sort();
            EXPECT_EQ(unread, refused);
            close();
            for (const QString& o : refused)
                refuse_nothing(o);
        }
    }
    // The walk reaches the windows with internal-value panels: controllers, brake, cycle times,
    // messages, analogue inputs and homing.
    EXPECT_GE(windows, 8);
}

}  // namespace
}  // namespace tvx::test
