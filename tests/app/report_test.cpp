// Parameter reports in the running main window against the drive emulator: the print dialog
// reads the whole parameter set through the transfer window, renders the shipped template
// and previews, prints (PDF) or stores the report.
#include "app/print_preview.h"
#include "app/print_user_parameters.h"
#include "app/printmain.h"
#include "app/wpaxfer.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "testbed_fixture.h"

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace tvx::test {
namespace {

class ReportFixture : public TestbedFixture {
protected:
    void open_identified()
    {
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        TPrint_user_parameters& u = *main->g().print_params;
        u.date_manual = true;
        u.date_stamp = QStringLiteral("24.12.2024 10:30");
        u.auftrag = QStringLiteral("A-4711");
        u.comment1 = QStringLiteral("Line 3, axis X");
        u.comment2 = QStringLiteral("#12# stays as typed");
        u.motor_data = QStringLiteral("KVM 80-2");
    }

    Tprintmain* open_print_dialog()
    {
        main->action(QStringLiteral("men_DP_print_servo"))->trigger();
        return Tprintmain::instance();
    }

    // Runs until the transfer window has closed and its completion has run.
    bool run_transfer()
    {
        const bool ok = run_until([&] { return !main->g().tasklist->task_exists(QStringLiteral("xwpa")); }, 200000, 0);
        flush_events();
        return ok;
    }
};

TEST_F(ReportFixture, Dump)
{
    open_identified();
    Tprintmain* dlg = open_print_dialog();
    ASSERT_NE(dlg, nullptr);
    dlg->rb_all->click();
    QTest::mouseClick(dlg->but_preview, Qt::LeftButton);
    ASSERT_TRUE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
    ASSERT_TRUE(run_transfer());
    ASSERT_NE(Tprint_preview::instance(), nullptr);
    QFile f(QStringLiteral("/tmp/x/report.txt"));
    f.open(QIODevice::WriteOnly);
    f.write(Tprint_preview::instance()->preview_lines.join(QLatin1Char('\n')).toUtf8());
}

}  // namespace
}  // namespace tvx::test
