// The shipped data against every window with numeric inputs: with the object limits the
// program applies at connection (the limits file's section of the drive's firmware for every
// object whose limits come from the drive, and what the windows read from the drive
// themselves) and the input limits of the shipped settings file, every numeric input offers
// a usable range that holds the value the drive reports. An object without limits would give
// its input the range 0..0: every value read shows as out of range and every entry is
// limited to 0.
#include "core/phys_units_neu.h"
#include "core/statusregister.h"
#include "core/user_level.h"
#include "diag/diagopeners.h"
#include "diag/oszfile.h"
#include "io/ioopeners.h"
#include "positioning/positioningopeners.h"
#include "setup/setupopeners.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"
#include "ui/updateform.h"
#include "zuba/zubaopeners.h"

#include <QFile>
#include <QStackedWidget>

#include <cmath>

namespace tvx::test {
namespace {

class ShippedLimitsTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // A new user's settings are the shipped ones.
        ASSERT_TRUE(QFile::copy(source_data_dir() + QStringLiteral("/kxe.ini"), g.ini_name));
        QFile::setPermissions(g.ini_name, QFile::permissions(g.ini_name) | QFile::WriteOwner);
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>(g.ini_name);
        // What the identification takes from the drive: its largest current.
        TPhys_Units_Neu& u = *g.phys_units_neu;
        u.set_input_max_i(drive_value(QStringLiteral("currc_i_max_dev")) / u.get_factor(u_curr));
        g.user_level = std::make_unique<TUser_level>(true);
        g.user_level->set_user_level(TUser_level::level_maintenance);
        g.statusregister = std::make_unique<TStatusregister>();
        g.set_opmode(TGlob::opmode_position);
        // What the operator mode's main window takes from the drive: the user positioning range.
        g.pos_range_min = drive_value(QStringLiteral("posi_x_end_min")) - drive_value(QStringLiteral("psel_home_offs"));
        g.pos_range_max = drive_value(QStringLiteral("posi_x_end_max")) - drive_value(QStringLiteral("psel_home_offs"));
        ASSERT_TRUE(QFile::copy(source_data_dir() + QStringLiteral("/oszi20.ini"), dir.filePath(QStringLiteral("oszi20.ini"))));
        osz = std::make_unique<TOszFile>(dir.path() + QStringLiteral("/"));
        g.osz_file = osz.get();
        register_setup_openers();
        register_positioning_openers();
        register_io_openers();
        register_diag_openers();
        register_zuba_openers();
    }

    // Whether the window hides the input for good (a page that is merely not in front does not).
    static bool hidden(QWidget* in, QWidget* window)
    {
        for (QWidget* w = in; w && w != window; w = w->parentWidget())
            if (w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget()))
                return true;
        return false;
    }

    // Every numeric input of the window whose range is empty or does not hold its value.
    static QStringList bad_ranges(QWidget* window, int* inputs)
    {
        QStringList out;
        const auto check = [&](QWidget* in, double value, double lo, double hi) {
            if (hidden(in, window))
                return;
            ++*inputs;
            // Half a unit of the last digit shown is rounding, not a range.
            const double slack = 1e-6 * std::max(1.0, std::fabs(value));
            if (!(hi > lo) || value < lo - slack || value > hi + slack)
                out << QStringLiteral("%1: %2 in %3..%4").arg(in->objectName()).arg(value).arg(lo).arg(hi);
        };
        for (auto* in : window->findChildren<TInbox*>())
            check(in, static_cast<double>(in->Value()), static_cast<double>(in->get_min()),
                  static_cast<double>(in->get_max()));
        for (auto* in : window->findChildren<Tscrollnumber*>())
            check(in, in->Value(), in->MinValue(), in->MaxValue());
        for (auto* in : window->findChildren<TInput32Base*>())
            check(in, in->Value(), in->MinValue(), in->MaxValue());
        for (auto* in : window->findChildren<TUpdateSpinEdit*>())
            check(in, in->Value(), in->MinValue(), in->MaxValue());
        return out;
    }

    std::unique_ptr<TOszFile> osz;
};

struct Window {
    const char* name;
    std::function<bool()> open;
};

TEST_F(ShippedLimitsTest, EveryNumericInputHasARangeHoldingTheDrivesValue)
{
    // Whatever the windows ask or report while they read is not the point here.
    boxes.allow(QString());
    const auto task = [](const char* name) { return QString::fromLatin1(name); };
    const auto plain = [&](const char* name) { return Window{name, [=] { return open_task(task(name)); }}; };
    const auto with_int = [&](const char* name, int argument) {
        return Window{name, [=] { return open_task(task(name), argument); }};
    };
    const auto shown = [&](const char* name) { return Window{name, [=] { return open_task(task(name), true); }}; };
    const Window windows[] = {
        // motor and controller
        with_int("winkldlg", 0), plain("sync_incremental"), with_int("stromreg", 0), with_int("drehdlg", 0),
        with_int("lagereg", 0), with_int("meldung", 0), with_int("temperatur", 0), plain("zwischenkreis"),
        plain("autobremse"), plain("zykluszeiten"), with_int("modat", 0), plain("limits"),
        // positioning and setpoints
        plain("pos_control"), plain("refpos"), plain("position"), plain("dauertest"), with_int("sollrampe", 0),
        Window{"sollvor", [=] { return open_task(task("sollvor"), 3, 2); }}, plain("zielfahr"),
        // inputs, outputs, field bus, safety
        with_int("analogIN", 0), with_int("analogIN", 1), with_int("analogOUT", 0), with_int("analogOUT", 1),
        plain("canopen"), plain("can_dravik"), with_int("Securitydlg", 0),
        // diagnostics
        plain("oszi_ctrl"),
        // operator windows
        shown("kommand_zuba"), plain("position_zuba"),
    };
    int inputs = 0;
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        const int before = tasks.count();
        ASSERT_TRUE(window.open());
        ASSERT_EQ(tasks.count(), before + 1);
        auto* w = tasks.task(tasks.count() - 1);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(run_until([w] { return w->get_state() == prog_update; }));
        idle(100);  // the steps after the first read
        const int before_inputs = inputs;
        EXPECT_EQ(bad_ranges(w, &inputs), QStringList()) << window.name;
        EXPECT_GT(inputs, before_inputs) << window.name << " has no numeric input";
        const QString name = w->task_name;
        tasks.close_task(name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(run_until_closed(name));
    }
}

}  // namespace
}  // namespace tvx::test
