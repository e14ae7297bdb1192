// The shipped data against the setup windows: with the object limits the program applies at
// connection (the limits file's section for the drive, for every object whose limits come from
// the drive; nothing else), every numeric input of every setup window offers a usable range.
// An object without limits would give its input the range 0..0: every value read shows as out
// of range and every entry is limited to 0.
#include "comm/borders.h"
#include "comm/commblock.h"
#include "core/software_information.h"
#include "setup/setupopeners.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/openers.h"
#include "ui/setupwindow_testkit.h"
#include "ui/scrollnumber.h"
#include "ui/updateform.h"

namespace tvx::test {
namespace {

class ShippedLimitsTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_setup_openers();
    }
    // As the main window applies a known firmware's section after the identification: the
    // limits file's values for the objects whose limits come from the drive, nothing else.
    void apply_limits() override
    {
        T_borders borders(source_data_dir() + QStringLiteral("/borders.ini"));
        TSoftware_Information fw(QStringLiteral("default_FW"));
        fw.set_step(0xFFFF, 0xFFFF);
        fw.set_custom(0xFFFFFFFFu);
        fw.set_main(0xFFFF, 0xFFFF);
        ASSERT_TRUE(borders.borders_exist(fw));
        TCommblock& block = *proc.commblock();
        tCommObject obj;
        ASSERT_TRUE(block.get_first_borderobj(obj));
        do {
            ASSERT_TRUE(borders.get_border(obj)) << obj.name.toStdString();
            block.write_border(obj, false);
            block.write_border(obj, true);
        } while (block.get_next_borderobj(obj));
    }

    // Every numeric input of the window with an empty range, by object name.
    static QStringList empty_ranges(QWidget* window)
    {
        QStringList out;
        for (auto* in : window->findChildren<TInbox*>())
            if (!(in->get_max() > in->get_min()))
                out << in->objectName();
        for (auto* in : window->findChildren<Tscrollnumber*>())
            if (!(in->MaxValue() > in->MinValue()))
                out << in->objectName();
        for (auto* in : window->findChildren<TInput32Base*>())
            if (!(in->MaxValue() > in->MinValue()))
                out << in->objectName();
        return out;
    }
};

TEST_F(ShippedLimitsTest, EveryNumericInputOfTheSetupWindowsHasARange)
{
    // Whatever the windows ask or report while they read is not the point here.
    boxes.allow(QString());
    // Each window by its opener (some take a mode or page).
    const std::pair<const char*, int> windows[] = {
        {"winkldlg", 0},     {"sync_incremental", -1}, {"stromreg", 0},    {"drehdlg", 0},      {"endstu", -1},
        {"lagereg", 0},      {"meldung", 0},           {"temperatur", 0},  {"zwischenkreis", -1}, {"autobremse", -1},
        {"rglogdlg", -1},    {"endschl", -1},          {"zykluszeiten", -1}, {"istselekt", -1}, {"grundkonfig", -1},
        {"modat", 0},
    };
    int inputs = 0;
    for (const auto& [name, argument] : windows) {
        SCOPED_TRACE(name);
        const QString task = QLatin1String(name);
        ASSERT_TRUE(argument < 0 ? open_task(task) : open_task(task, argument));
        auto* w = qobject_cast<tUpdateForm*>(tasks.find(task));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(run_until([w] { return w->get_state() == prog_update; }));
        idle(50);  // the steps after the first read
        inputs += static_cast<int>(w->findChildren<TInbox*>().size() + w->findChildren<Tscrollnumber*>().size() +
                                   w->findChildren<TInput32Base*>().size());
        EXPECT_EQ(empty_ranges(w), QStringList()) << name;
        tasks.close_task(task);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(inputs, 20);
}

}  // namespace
}  // namespace tvx::test
