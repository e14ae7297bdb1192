// The parameter-file dialog and the file actions in the running main window: names the
// dialog makes, the overwrite question, the header of an existing file, the position-set
// selection of every OK, cancelled and refused actions, and offline work on a file that
// changes only when it is saved.
#include "app/fileactions.h"
#include "app/file_io.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "ui/placeholderwindow.h"
#include "ui/tasklist.h"
#include "fileio_script.h"
#include "setup/drehzregdlg.h"
#include "testbed_fixture.h"
#include "ui/inbox.h"
#include "ui/setupwindow_testkit.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace tvx::test {
namespace {

class FileIoFixture : public TestbedFixture {
protected:
    void open_identified()
    {
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
    }
    QString path(const char* name) { return m_dir.filePath(QLatin1String(name)); }
    // A parameter-set file with a header of its own.
    QString make_file(const char* name, const QString& motor)
    {
        TCommblock& block = *main->g().commproc->commblock();
        tVersionInfo info;
        info.controller = QStringLiteral("KVL-2 other");
        info.motor = motor;
        info.description = QStringLiteral("kept description");
        info.comment[0] = QStringLiteral("kept comment");
        block.set_version_info(info);
        // Every position set with its fields, as after the parameter-file dialog and the
        // identification that reads the save lists: the file is whole.
        if (block.posi_count() == 0)
            block.read_pset_from_file(1);
        if (TPosition_set* sets = main->g().position_set) {
            sets->clear();
            sets->set_pos_max(71);
        }
        EXPECT_TRUE(block.write_to_file(path(name)));
        return path(name);
    }
};

TEST(ParameterFileName, TypedNamesBecomeParameterFilesInTheFolder)
{
    QTemporaryDir dir;
    write_file(dir.filePath(QStringLiteral("lower.dco")), "x");
    struct Case {
        const char* typed;
        const char* made;
    };
    for (const Case& c : {Case{"axis", "axis.DCO"}, Case{"axis.txt", "axis.DCO"}, Case{"axis.DCO", "axis.DCO"},
                          Case{"two.dots.dco", "two.dots.DCO"}, Case{"lower", "lower.dco"},
                          Case{"LOWER.dco", "LOWER.DCO"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(parameter_file_name(dir.path(), QLatin1String(c.typed)), dir.filePath(QLatin1String(c.made)));
    }
}

TEST_F(FileIoFixture, SaveModeTakesTheHeaderOfAnExistingFileAndAsksBeforeOverwriting)
{
    open_identified();
    const QString existing = make_file("old.DCO", QStringLiteral("KVM 80-2"));
    Tfile_io dlg;
    dlg.Init();
    dlg.set_mode(Tfile_io::mode_save);
    EXPECT_EQ(dlg.windowTitle(), get_text(594));
    EXPECT_TRUE(dlg.ed_motyp->isEnabled());
    EXPECT_FALSE(dlg.ed_rgart->isEnabled());
    const QString device = dlg.ed_rgart->text();
    const QString today = dlg.ed_dat->text();
    boxes.expect_file(existing);
    QTest::mouseClick(dlg.but_browse, Qt::LeftButton);
    ASSERT_FALSE(boxes.file_dialogs().empty());
    EXPECT_FALSE(boxes.file_dialogs().back().confirm_overwrite) << "the browser would ask before OK does";
    EXPECT_EQ(dlg.ed_motyp->text(), QStringLiteral("KVM 80-2"));
    EXPECT_EQ(dlg.ed_comm->text(), QStringLiteral("kept description"));
    EXPECT_EQ(dlg.memo_comment->toPlainText(), QStringLiteral("kept comment"));
    EXPECT_EQ(dlg.ed_rgart->text(), device);
    EXPECT_EQ(dlg.ed_dat->text(), today);
    EXPECT_EQ(dlg.header().motor, QStringLiteral("KVM 80-2"));

    // No keeps the dialog open with the name unchanged; Yes takes it.
    boxes.expect(QStringLiteral("already exists"), mr_no);
    dlg.OKBtnClick();
    EXPECT_TRUE(dlg.chosen_file.isEmpty());
    EXPECT_EQ(dlg.ed_filename->text(), QStringLiteral("old.DCO"));
    boxes.expect(QDir::toNativeSeparators(existing), mr_yes);
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.chosen_file, existing);
    EXPECT_TRUE(boxes.all_consumed());
    // Every OK selects the position sets 0 to 71 and keeps 71 in the settings.
    EXPECT_EQ(main->g().position_set->get_pos_max(), 71);
    EXPECT_EQ(main->g().position_set->get_count(), 72);
}

TEST_F(FileIoFixture, OpenModeShowsTheHeaderAndRefusesWildcardsAndUnreadableFiles)
{
    open_identified();
    const QString good = make_file("good.DCO", QStringLiteral("KVM 40"));
    write_file(path("bad.DCO"), "no header\r\n");
    Tfile_io dlg;
    dlg.Init();
    dlg.set_mode(Tfile_io::mode_open);
    EXPECT_EQ(dlg.windowTitle(), get_text(593));
    EXPECT_FALSE(dlg.OKBtn->isEnabled());  // "*.dco" names no file
    EXPECT_TRUE(dlg.memo_comment->isReadOnly());
    dlg.OKBtnClick();
    EXPECT_TRUE(dlg.chosen_file.isEmpty());

    boxes.expect_file(good);
    QTest::mouseClick(dlg.but_browse, Qt::LeftButton);
    EXPECT_TRUE(dlg.OKBtn->isEnabled());
    EXPECT_EQ(dlg.ed_rgart->text(), QStringLiteral("KVL-2 other"));
    EXPECT_EQ(dlg.ed_motyp->text(), QStringLiteral("KVM 40"));
    EXPECT_FALSE(dlg.ed_dat->text().isEmpty());

    boxes.expect_file(path("bad.DCO"));
    QTest::mouseClick(dlg.but_browse, Qt::LeftButton);
    EXPECT_FALSE(dlg.OKBtn->isEnabled());
    EXPECT_TRUE(dlg.ed_motyp->text().isEmpty());
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(FileIoFixture, CancelledOrRefusedActionsStartNothing)
{
    open_identified();
    ModalScript script;
    // Servo to file, cancelled: said so, and the exit query will be asked again.
    main->exit_query_pending = 0;
    answer_file_io(script, boxes, QString());
    boxes.expect(get_text(49));
    EXPECT_FALSE(servo_to_file());
    EXPECT_EQ(main->exit_query_pending, 1);
    // File to servo, cancelled.
    answer_file_io(script, boxes, QString());
    boxes.expect(get_text(49));
    EXPECT_FALSE(file_to_servo());
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(main->g().tasklist->task_exists(QStringLiteral("xwpa")));
}

TEST_F(FileIoFixture, ActionsRefuseWhileTheFirmwareDownloadHoldsTheDrive)
{
    open_identified();
    open_placeholder_window(QStringLiteral("firmw"), QStringLiteral("firmw"));
    tUpdateForm* holder = main->g().tasklist->find(QStringLiteral("firmw"));
    ASSERT_NE(holder, nullptr);
    main->g().tasklist->preserve_set(holder->objectName(), true, false);
    for (bool (*action)() : {&file_to_servo, +[] { return servo_to_file(); }}) {
        boxes.expect(Format(get_text(1356), get_text(1359)));
        EXPECT_FALSE(action());
    }
    EXPECT_TRUE(boxes.all_consumed());
    main->g().tasklist->preserve_set(QString(), false, false);
}

// Offline work: a value changed in a setup window goes into the parameter set, the file
// changes only when it is saved.
TEST_F(FileIoFixture, OfflineEditChangesTheFileOnlyWhenSaved)
{
    start();
    const QString file = make_file("axis.DCO", QStringLiteral("KVM 80-2"));
    boxes.allow(get_text(1622));
    boxes.allow(get_text(1389));
    boxes.allow(get_text(44));
    allow_controller_type_questions();
    main->open_offline(file);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    ASSERT_EQ(main->g().commproc->get_com_mode(), cm_offline);
    const QByteArray before = read_file(file);

    main->men_PR_drehzahlregClick();
    auto* dlg = qobject_cast<TDrehzRegDlg*>(main->g().tasklist->find(QStringLiteral("drehdlg")));
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && main->g().commproc->state() == com_idle; }));
    type_into(dlg->in_drehver, QStringLiteral("3"));
    run_until([] { return false; }, 200);
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return !main->g().tasklist->task_exists(QStringLiteral("drehdlg")); }));
    flush_events();
    EXPECT_EQ(read_file(file), before);

    boxes.expect(get_text(596));
    main->action(QStringLiteral("men_XX_off_save"))->trigger();
    EXPECT_TRUE(boxes.all_consumed());
    TCommblock reader(QStringLiteral("00.00.01"), m_dir.filePath(QStringLiteral("paraset.ini")),
                      m_dir.filePath(QStringLiteral("commobj.ini")));
    reader.read_pset_from_file(1);
    ASSERT_TRUE(reader.read_from_file(file));
    tCommObject gain;
    gain.name = QStringLiteral("spdc_ctrl_gain");
    ASSERT_TRUE(reader.get_by_name(gain));
    EXPECT_EQ(gain.value, 3 * 65536);
    EXPECT_EQ(reader.get_version_info().motor, QStringLiteral("KVM 80-2"));  // the file keeps its header
}

}  // namespace
}  // namespace tvx::test
