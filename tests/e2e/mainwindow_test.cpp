// The program as a user meets it, in this process: its real main window with the MDI area,
// the real serial component on a pseudo-terminal served by the drive emulator, the real
// message boxes and dialogs, answered by real key presses and mouse clicks. Every window the
// program opens must be visible in its frame with its controls; the main window with the
// normal window set is rendered to a picture for a look (build/test-artefacts, not kept in
// the repository); a question during the baud-rate search must take the user's answer; an
// offline parameter-set file must survive a save unchanged.
#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/exitquery.h"
#include "app/firstdlg.h"
#include "app/testbed.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "connection/firmwaredlg.h"
#include "connection/transfer.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "diag/osz_screen.h"
#include "diag/oszi.h"
#include "e2e/program_fixture.h"
#include "support/userinput.h"
#include "emulator/srecords.h"
#include "platform/widgets/qtmessageservice.h"
#include "setup/motiddlg.h"
#include "setup/p_units_dlg.h"
#include "setup/winkelgeberdlg.h"
#include "ui/globenvironment.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/updateform.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>

#include <iostream>
#include <memory>

namespace tvx::test {
namespace {

// Real boxes; the file dialogs answer with the names a test sets (choosing a file in the
// platform's file dialog is not what these tests are about).
class UserBoxes : public QtMessageService {
public:
    QString open_file_name(const FileDialogRequest&) override { return open_file; }
    QString save_file_name(const FileDialogRequest&) override { return save_file; }
    QString open_file;
    QString save_file;
};

class MainWindowRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = &message_service();
        set_message_service(&boxes);
    }
    void TearDown() override
    {
        main.reset();
        set_port_override(QString());
        m_serve.stop();
        line.reset();
        set_message_service(m_previous);
    }

    // Starts the program as its main does (data folder, --port, English texts), against a
    // drive that runs at `drive_baud`.
    void start(int drive_baud, int preferred_baud)
    {
        line = std::make_unique<DriveLine>(drive_baud);
        ASSERT_TRUE(line->ok());
        ASSERT_TRUE(copy_data_files(m_dir.path()));
        IniFile ini;
        ini.load(m_dir.filePath(QStringLiteral("kxe.ini")));
        ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QStringLiteral("englisch"));
        ini.write_int(QStringLiteral("Optionen"), QStringLiteral("BAUDRATE_PREF"), preferred_baud);
        ini.save();
        // The drive answers while the program runs its loops (nested ones included).
        QObject::connect(&m_serve, &QTimer::timeout, [this] { line->step(0); });
        m_serve.start(1);
        set_port_override(line->path());
        main = std::make_unique<TTestbed>(standard_glob_factory(), m_dir.path());
        ASSERT_TRUE(main->started());
        main->show();
        main->start_idle();
    }

    // Runs the program until `done` holds; false after `ms`.
    template <class P>
    bool wait_until(P done, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            line->step(1);
        }
        return true;
    }
    bool identified()
    {
        return main->form().get_state() == prog_update && main->form().what_ctr == 0 &&
               !main->g().tasklist->restricted();
    }
    tUpdateForm* task(const char* name) { return main->g().tasklist->find(QLatin1String(name)); }

    // The window inside its frame in the MDI area, visible, not empty, with the named controls
    // (and at least one control) visible.
    void expect_shown(const char* name, const QList<const QWidget*>& controls = {})
    {
        SCOPED_TRACE(name);
        tUpdateForm* form = task(name);
        ASSERT_NE(form, nullptr);
        auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(main->mdi_area()->subWindowList().contains(frame));
        EXPECT_TRUE(frame->isVisible());
        // The error window waits minimized while it has nothing to show: its title bar is there.
        if (frame->isMinimized())
            return;
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->size().isEmpty());
        // Whole inside its frame: nothing cut off.
        EXPECT_EQ(form->visibleRegion().boundingRect(), form->rect())
            << form->width() << "x" << form->height() << " in a frame of " << frame->width() << "x" << frame->height();
        EXPECT_TRUE(main->mdi_area()->viewport()->rect().intersects(frame->geometry()));
        int visible_controls = 0;
        for (const QWidget* w : form->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
                                   qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
                                   qobject_cast<const QProgressBar*>(w)))
                ++visible_controls;
        EXPECT_GT(visible_controls, 0);
        const QWidget* view = main->mdi_area()->viewport();
        for (const QWidget* c : controls) {
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(c->isVisible()) << c->metaObject()->className() << " " << c->objectName().toStdString();
            // Where the user can reach it: inside the area, not cut off below or beside it.
            const QPoint centre = c->mapTo(view, c->rect().center());
            EXPECT_TRUE(view->rect().contains(centre)) << c->metaObject()->className() << " at " << centre.x() << ","
                                                       << centre.y();
        }
    }

    // An S-record file the download accepts.
    QString firmware_file()
    {
        const QString path = m_dir.filePath(QStringLiteral("firmware.s28"));
        write_file(path, emu::make_srecords(QByteArray(256, '\x5a'), 0x10000).join(QStringLiteral("\r\n")).toLatin1() +
                             "\r\n");
        return path;
    }

    UserBoxes boxes;
    std::unique_ptr<DriveLine> line;
    std::unique_ptr<TTestbed> main;
    QTemporaryDir m_dir;

private:
    MessageService* m_previous = nullptr;
    QTimer m_serve;
};

TEST_F(MainWindowRun, EveryWindowItOpensIsVisibleWithItsControls)
{
    // Any box on the way is answered as a user pressing Return would.
    auto user = std::make_unique<ModalUser>(QList<ModalUser::Answer>{}, 10000, true);
    start(9600, 9600);
    ASSERT_TRUE(wait_until([&] { return identified(); })) << user->texts().join(QLatin1Char('|')).toStdString();

    // The normal window set, once each window has read the drive and laid itself out.
    ASSERT_TRUE(wait_until([&] {
        for (const char* name : {"fehler", "status", "kommand", "istanzeige"})
            if (!task(name) || task(name)->get_state() != prog_update)
                return false;
        return true;
    }, 10000));
    QCoreApplication::processEvents();
    for (const char* name : {"fehler", "status", "kommand", "istanzeige"})
        expect_shown(name);
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(task("fehler")->parentWidget())->isMinimized());
    // Side by side, not piled up at one spot.
    QSet<QPoint> places;
    for (QMdiSubWindow* w : main->mdi_area()->subWindowList())
        places.insert(w->pos());
    EXPECT_EQ(places.size(), main->mdi_area()->subWindowList().size());

    // A picture of the main window as the user sees it.
    const QString artefacts = QStringLiteral(TVX_BIN_DIR "/../test-artefacts");
    QDir().mkpath(artefacts);
    const QString picture = artefacts + QStringLiteral("/main_window.png");
    ASSERT_TRUE(main->grab().save(picture));
    std::cout << "main window rendered to " << QFileInfo(picture).absoluteFilePath().toStdString() << std::endl;

    // The terminal: shown with its controls, and its Close button closes it.
    main->action(QStringLiteral("men_D_transfer"))->trigger();
    ASSERT_TRUE(wait_until([&] { return task("trans") != nullptr; }, 5000));
    auto* terminal = dynamic_cast<TTransfer*>(task("trans"));
    ASSERT_NE(terminal, nullptr);
    expect_shown("trans", {terminal->but_Senden, terminal->ComboBox1, terminal->Memo1, terminal->but_cancel});
    QTest::mouseClick(terminal->but_cancel, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("trans") == nullptr; }, 5000));

    // The display units.
    main->action(QStringLiteral("men_O_anzeigeeinheiten"))->trigger();
    ASSERT_TRUE(wait_until([&] { return task("p_units") != nullptr; }, 5000));
    auto* units = dynamic_cast<Tp_units_Dlg*>(task("p_units"));
    ASSERT_NE(units, nullptr);
    expect_shown("p_units", {units->OKBtn, units->CancelBtn});
    // Cancel works once the window has read the drive's settings.
    ASSERT_TRUE(wait_until([&] { return units->get_state() == prog_update && units->CancelBtn->isEnabled(); }, 10000));
    QTest::mouseClick(units->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("p_units") == nullptr; }, 10000));

    // The oscilloscope with its settings: the screen, the tree and the recorder's controls;
    // Exit closes both.
    QTest::mouseClick(main->speed_button(QStringLiteral("sp_osz")), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("oszi") != nullptr && task("oszi_ctrl") != nullptr; }, 5000));
    auto* scope = dynamic_cast<Toszi_dlg*>(task("oszi"));
    ASSERT_NE(scope, nullptr);
    ASSERT_TRUE(wait_until([&] { return scope->get_state() == prog_update; }, 10000));
    QCoreApplication::processEvents();
    expect_shown("oszi", QList<const QWidget*>{scope->screen(), scope->TreeView, scope->ucb_start, scope->but_force,
                                               scope->but_cancel});
    // The settings opened first and lie beneath it.
    EXPECT_TRUE(task("oszi_ctrl")->isVisible());
    EXPECT_EQ(scope->windowTitle(), QStringLiteral("Oscilloscope"));
    EXPECT_GT(scope->TreeView->topLevelItemCount(), 2);
    QTest::mouseClick(scope->but_cancel, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("oszi") == nullptr && task("oszi_ctrl") == nullptr; }, 10000));

    // The angle encoder from its speed button; its automatic offset detection opens the
    // identification, whose warning the user cancels (the notice is answered with Return).
    QTest::mouseClick(main->speed_button(QStringLiteral("sp_winkel")), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("winkldlg") != nullptr; }, 5000));
    auto* encoder = dynamic_cast<TWinkelgeberDlg*>(task("winkldlg"));
    ASSERT_NE(encoder, nullptr);
    ASSERT_TRUE(wait_until([&] { return encoder->get_state() == prog_update && encoder->what_ctr == 0; }, 10000));
    QCoreApplication::processEvents();
    expect_shown("winkldlg", {encoder->urg_geber, encoder->in_res_offset, encoder->OKBtn, encoder->CancelBtn});
    ASSERT_TRUE(encoder->but_auto_best->isEnabled());
    QTest::mouseClick(encoder->but_auto_best, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("mot_id") != nullptr; }, 5000));
    auto* identification = dynamic_cast<TMotidDlg*>(task("mot_id"));
    ASSERT_NE(identification, nullptr);
    ASSERT_TRUE(wait_until([&] { return identification->phase() == TMotidDlg::Phase::wait_user; }, 5000));
    QCoreApplication::processEvents();
    expect_shown("mot_id", {identification->lab_2, identification->but_ok, identification->but_cancel});
    QTest::mouseClick(identification->but_cancel, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("mot_id") == nullptr; }, 10000));
    EXPECT_TRUE(user->texts().contains(get_text(tx::identification_aborted_by_user_1276)));
    QTest::mouseClick(encoder->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("winkldlg") == nullptr; }, 10000));

    // The firmware download: No to saving first, a file, the boot rate; its window shows with
    // a way out, and leaving it brings the menus back.
    EXPECT_EQ(user->forced(), 0);
    user.reset();
    boxes.open_file = firmware_file();
    ModalUser answers({ModalUser::keys({Qt::Key_Tab, Qt::Key_Return}), ModalUser::keys({Qt::Key_Return})}, 10000, true);
    main->action(QStringLiteral("men_D_firmware"))->trigger();
    ASSERT_TRUE(wait_until([&] { return task("firmw") != nullptr; }, 10000)) << answers.texts().join('|').toStdString();
    EXPECT_FALSE(main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible());
    auto* download = dynamic_cast<Tfirmwaredlg*>(task("firmw"));
    ASSERT_NE(download, nullptr);
    expect_shown("firmw", {download->Label1});
    ASSERT_TRUE(wait_until([&] { return download->get_state() == prog_update && download->but_cancel->isVisible(); }, 10000));
    expect_shown("firmw", {download->Label1, download->but_cancel});
    QTest::mouseClick(download->but_cancel, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("firmw") == nullptr; }, 30000)) << answers.texts().join('|').toStdString();
    EXPECT_TRUE(wait_until([&] { return main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible(); }, 5000));
    EXPECT_TRUE(answers.texts().contains(get_text(1262)));  // "Servo has not been booted!"
    EXPECT_EQ(answers.forced(), 0);
}

// The first-commissioning wizard in its frame, walked with the mouse; then the program is
// closed from its menu and its exit question, shown with its choices, is answered with the
// keyboard.
TEST_F(MainWindowRun, WizardAndExitQuestionAsTheUserSeesThem)
{
    start(9600, 9600);
    ASSERT_TRUE(wait_until([&] { return identified(); }));
    {
        // The emulated drive is commissioned completely: the item asks first; Return is Yes.
        ModalUser yes({ModalUser::keys({Qt::Key_Return})}, 5000);
        main->action(QStringLiteral("men_D_first"))->trigger();
        EXPECT_EQ(yes.texts(), QStringList{get_text(672)});
        EXPECT_EQ(yes.forced(), 0);
    }
    ASSERT_TRUE(wait_until([&] { return task("first") && task("first")->what_ctr == TFirstDlg::step_answer; }, 5000));
    auto* wizard = dynamic_cast<TFirstDlg*>(task("first"));
    ASSERT_NE(wizard, nullptr);
    QCoreApplication::processEvents();
    expect_shown("first", {wizard->Memo1, wizard->but_next, wizard->but_skip, wizard->but_cancel});
    QTest::mouseClick(wizard->but_skip, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return wizard->what_ctr == TFirstDlg::step_manual_next; }, 5000));
    expect_shown("first", {wizard->Memo1, wizard->but_next});
    QTest::mouseClick(wizard->but_next, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return task("first") == nullptr; }, 5000));

    bool shown = false;
    ModalUser user({[&shown](QDialog& d) {
                        auto* q = qobject_cast<TExitQueryDlg*>(&d);
                        ASSERT_NE(q, nullptr) << d.windowTitle().toStdString();
                        shown = q->isVisible() && q->cb_para_file->isVisible() && q->cb_para_servo->isVisible() &&
                                q->but_ok->isVisible() && q->but_cancel->isVisible() &&
                                q->windowTitle() == get_text(1182);
                        // Cancel first.
                        QTest::mouseClick(q->but_cancel, Qt::LeftButton);
                    },
                    // Then OK with nothing ticked: close without saving.
                    ModalUser::keys({Qt::Key_Return})},
                   10000);
    main->action(QStringLiteral("men_D_exit"))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(main->closed());
    EXPECT_TRUE(wait_until([&] { return identified(); }, 5000)) << "the idle pass runs again";
    main->close();
    EXPECT_TRUE(main->closed());
    EXPECT_EQ(user.forced(), 0);
    EXPECT_EQ(user.texts().size(), 2);
}

// The drive runs at 57600 baud, the program prefers 19200: both connection attempts fail,
// the recovery dialog offers the search, the search finds the drive and asks whether to use
// the preferred rate. The user answers every one of these with the mouse and the keyboard,
// while the search runs its own loop, and the drive is identified at the preferred rate.
TEST_F(MainWindowRun, SearchFindsTheDriveAndTheUserAnswersItsQuestion)
{
    ModalUser user(
        {// the recovery dialog: the search (a click on its round button), then OK
         [](QDialog& d) {
             for (QRadioButton* r : d.findChildren<QRadioButton*>())
                 if (r->text() == QStringLiteral("Search Baud rates"))
                     QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(r->height() / 2, r->height() / 2));
             for (QPushButton* b : d.findChildren<QPushButton*>())
                 if (b->isDefault())
                     QTest::mouseClick(b, Qt::LeftButton);
         },
         // "Do you want to use the preferred baud rate?": Return takes Yes
         ModalUser::keys({Qt::Key_Return})},
        20000);
    start(57600, 19200);
    ASSERT_TRUE(wait_until([&] { return identified(); }, 90000)) << user.texts().join('|').toStdString();
    ASSERT_EQ(user.texts().size(), 2) << user.texts().join('|').toStdString();
    EXPECT_EQ(user.texts()[0], get_text(40));  // the recovery dialog's title
    EXPECT_TRUE(user.texts()[1].contains(QStringLiteral("A communication could be established with 57600 baud")))
        << user.texts()[1].toStdString();
    EXPECT_EQ(user.forced(), 0);
    EXPECT_EQ(line->emu().baud(), 19200);
    EXPECT_EQ(main->g().commproc->get_baudrate(), 19200);
    EXPECT_EQ(main->g().get_baudrate_pref(), 19200);
    EXPECT_FALSE(main->device_text().isEmpty());
}

// Every value of a table loaded from a file: the normal objects (value and internal value)
// and every position object of every set.
std::vector<std::int64_t> values_of(const QString& file)
{
    TCommblock t(QStringLiteral("00.00.01"), source_data_dir() + QStringLiteral("/paraset.ini"),
                 source_data_dir() + QStringLiteral("/commobj.ini"));
    t.read_pset_from_file(1);
    std::vector<std::int64_t> v;
    if (!t.read_from_file(file))
        return v;
    for (int i = 0; i < t.normal_count(); ++i)
        v.insert(v.end(), {t.normal_at(i).value, t.normal_at(i).intern_value});
    for (int set = 0; set < TCommblock::C_POS_SETS; ++set)
        for (int i = 0; i < t.pos_count(); ++i)
            v.push_back(t.pos_at(set, i).value);
    v.push_back(t.get_file_name() == file);  // loaded completely: every position set was there
    return v;
}

// Offline work on a parameter-set file: open it, save it from the File menu, open the saved
// file again: every value is the same, the position sets included.
TEST_F(MainWindowRun, OfflineFileSurvivesOpenSaveAndReopen)
{
    // A file whose every object and every position set holds a value of its own.
    const QString file = m_dir.filePath(QStringLiteral("set.dco"));
    {
        TCommblock t(QStringLiteral("00.00.01"), source_data_dir() + QStringLiteral("/paraset.ini"),
                     source_data_dir() + QStringLiteral("/commobj.ini"));
        t.read_pset_from_file(1);
        for (int i = 0; i < t.normal_count(); ++i) {
            tCommObject o = t.normal_at(i);
            o.value = 1000 + i;
            t.write_value(o);
            if (o.has_actval) {
                o.intern_value = 500000 + i;
                t.write_intern_value(o);
            }
        }
        // Made for a controller type the program knows: the question whether to work with
        // it takes Return (Yes), and the file's type stays.
        tCommObject type;
        type.name = QStringLiteral("srvc_device_type");
        ASSERT_TRUE(t.get_by_name(type));
        type.value = 0x1115;
        t.write_value(type);
        tCommObject conf;
        conf.name = QStringLiteral("stat_conf2_1");
        ASSERT_TRUE(t.get_by_name(conf));
        conf.value |= 1 << 15;  // every position set carries all its objects
        t.write_value(conf);
        t.set_all_positions(true);  // as the table of a drive so configured writes its sets
        for (int set = 0; set < TCommblock::C_POS_SETS; ++set) {
            t.set_position_no(set);
            for (int i = 0; i < t.pos_count(); ++i) {
                tCommObject o = t.pos_at(set, i);
                o.value = set * 10000 + i + 1;
                t.write_value(o);
            }
        }
        t.set_position_no(0);
        ASSERT_TRUE(t.write_to_file(file));
    }
    const std::vector<std::int64_t> before = values_of(file);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back(), 1);

    // Notices on the way (no limits or units known for the file's firmware) take Return.
    auto user = std::make_unique<ModalUser>(QList<ModalUser::Answer>{}, 10000, true);
    start(9600, 9600);
    ASSERT_TRUE(wait_until([&] { return identified(); }));
    main->open_offline(file);
    ASSERT_TRUE(wait_until([&] { return identified() && main->g().commproc->get_com_mode() == cm_offline; }))
        << user->texts().join('|').toStdString();
    EXPECT_EQ(main->offline_file(), file);
    EXPECT_EQ(user->texts().filter(get_text(599).section(QStringLiteral("%s"), 0, 0)).size(), 1)
        << user->texts().join('|').toStdString();
    const int boxes_before = user->texts().size();
    main->action(QStringLiteral("men_XX_off_save"))->trigger();
    EXPECT_EQ(user->texts().mid(boxes_before), QStringList{get_text(596)});  // "File saved!"

    const std::vector<std::int64_t> after = values_of(file);
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        differing += before[i] != after[i];
    EXPECT_EQ(differing, 0);

    // The saved file opens offline again. Leaving offline work asks whether to keep the
    // parameter set: Yes, then the parameter-file dialog is cancelled (Escape).
    EXPECT_EQ(user->forced(), 0);
    user = std::make_unique<ModalUser>(
        QList<ModalUser::Answer>{ModalUser::keys({Qt::Key_Return}), ModalUser::keys({Qt::Key_Escape})}, 10000, true);
    main->set_kxe_mode(TGlob::param_online);
    ASSERT_TRUE(wait_until([&] { return identified() && main->g().commproc->get_com_mode() == cm_serial; }));
    main->open_offline(file);
    ASSERT_TRUE(wait_until([&] { return identified() && main->g().commproc->get_com_mode() == cm_offline; }));
    EXPECT_EQ(user->forced(), 0);
}


// The parameter set from the drive into a file and back, through the menu and the
// parameter-file dialog as a user works: a name typed, Return; the transfer window shows its
// progress; then the file picked with the browser and loaded into the drive.
TEST_F(MainWindowRun, ParameterSetToAFileAndBackThroughTheFileDialog)
{
    start(9600, 9600);
    ASSERT_TRUE(wait_until([&] { return identified(); }));
    const QString file = m_dir.filePath(QStringLiteral("dco/axis.DCO"));
    auto type_name = [](QDialog& d) {
        QTest::keyClicks(d.focusWidget(), QStringLiteral("axis"));
        QTest::keyClick(d.focusWidget(), Qt::Key_Return);
    };
    {
        ModalUser user({type_name}, 10000, true);
        main->action(QStringLiteral("men_DP_read_servo"))->trigger();
        ASSERT_TRUE(wait_until([&] { return task("xwpa") != nullptr; }, 10000)) << user.texts().join('|').toStdString();
        EXPECT_FALSE(main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible());
        expect_shown("xwpa", {task("xwpa")->findChild<QWidget*>(QStringLiteral("Gauge1"))});
        ASSERT_TRUE(wait_until([&] { return task("xwpa") == nullptr; }, 120000));
        EXPECT_TRUE(user.texts().contains(get_text(20))) << user.texts().join('|').toStdString();
        EXPECT_EQ(user.forced(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(wait_until([&] { return main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible(); }, 5000));

    boxes.open_file = file;
    {
        ModalUser user({ModalUser::keys({Qt::Key_Space, Qt::Key_Return})}, 10000, true);
        main->action(QStringLiteral("men_DP_write_servo"))->trigger();
        ASSERT_TRUE(wait_until([&] { return task("xwpa") != nullptr; }, 10000)) << user.texts().join('|').toStdString();
        ASSERT_TRUE(wait_until([&] { return task("xwpa") == nullptr; }, 120000));
        EXPECT_TRUE(user.texts().contains(get_text(1164))) << user.texts().join('|').toStdString();
        ASSERT_TRUE(wait_until([&] { return identified(); }, 60000)) << user.texts().join('|').toStdString();
        EXPECT_EQ(user.forced(), 0);
    }
}

}  // namespace
}  // namespace tvx::test
