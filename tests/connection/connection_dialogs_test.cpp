// The small connection dialogs on real widgets (offscreen): port choice, preferred baud
// rate, controller type of an offline file, and the yellow warnings.
#include "connection/connection_testkit.h"
#include "connection/comportdlg.h"
#include "connection/connection.h"
#include "connection/f_message.h"
#include "connection/fo_baudswitch.h"
#include "connection/reglerart.h"
#include "ui/sprachserver.h"

#include "comm/commblock.h"
#include "core/inifile.h"
#include "core/servo_information.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace tvx::test {
namespace {

// The port list is read from a made-up directory tree, so the results do not depend on the serial
// ports of the machine that runs the tests.
class DialogTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        ASSERT_TRUE(tree.isValid());
        roots.sys_tty = tree.filePath("sys");
        roots.by_id = tree.filePath("by-id");
        roots.dev = tree.filePath("dev");
        // Only the directory that lists the ports is created. With no entries in it the machine
        // has no ports, which is the starting point unless a test calls add_port.
        QDir().mkpath(roots.sys_tty);
        TDatenueber::set_port_roots(roots);
    }
    void TearDown() override
    {
        // The roots are set for the class, not for one dialog, so they would still point into a
        // deleted directory in later tests if they were not taken back.
        TDatenueber::set_port_roots(std::nullopt);
        ConnectionTest::TearDown();
    }
    // A serial port of the machine's made-up tree.
    void add_port(const QString& name)
    {
        // A port is a directory holding a "device" link. The link's target is created first, so
        // that it does not dangle.
        QDir().mkpath(roots.sys_tty + "/" + name);
        QDir().mkpath(tree.filePath("devices/" + name));
        ASSERT_TRUE(QFile::link(tree.filePath("devices/" + name), roots.sys_tty + "/" + name + "/device"));
    }
    QString port(const QString& name) const { return roots.dev + "/" + name; }

    QTemporaryDir tree;
    TPortList::Roots roots;
};

// ---------------------------------------------------------------- port choice

TEST_F(DialogTest, PortListPreselectsThePortOfTheSettings)
{
    add_port("ttyUSB2");
    add_port("ttyUSB5");
    // The second port is taken from the settings, so the preselection cannot be mistaken for the
    // first entry of the list.
    set_com_port_path(g, port("ttyUSB5"));
    ModalScript script;
    QStringList items;
    // The step is queued before the dialog exists and runs while select_com_port blocks in it.
    // Everything about the open dialog must therefore be checked in here.
    script.then<TDatenueber>([&](TDatenueber& d) {
        for (int i = 0; i < d.ComB->count(); ++i)
            items << d.ComB->itemText(i);
        EXPECT_EQ(d.ComB->currentText(), port("ttyUSB5"));
        EXPECT_EQ(d.windowTitle(), "COM port");
        EXPECT_TRUE(d.but_cancel->isVisible());
        EXPECT_FALSE(d.lab_nothing->isVisible());
        EXPECT_TRUE(d.lab_port->isVisible());
        EXPECT_EQ(d.lab_port->text(), "COM port active until now:");
        // The label shows the port of the open connection, /dev/ttyS0, and not the one stored in
        // the settings, ttyUSB5.
        EXPECT_EQ(d.lab1_port->text(), "/dev/ttyS0");
        // The connection works on while the user chooses.
        EXPECT_EQ(proc.get_com_mode(), cm_serial);
        d.ComB->setCurrentIndex(0);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    // This runs before the queued step, although it stands below it: the dialog only opens with
    // select_com_port.
    proc.Close_port();
    proc.Open(cm_serial, "/dev/ttyS0", {}, 9600);
    EXPECT_TRUE(select_com_port(false));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(items, QStringList({port("ttyUSB2"), port("ttyUSB5")}));
    // The choice must arrive both in the settings object and in the settings file.
    EXPECT_EQ(com_port_path(g), port("ttyUSB2"));
    EXPECT_EQ(setting("COM-PORT"), port("ttyUSB2"));
    // The connection was switched off first.
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
    EXPECT_TRUE(main->calls.contains("set_kxe_mode 2"));
}

// Choosing nothing, by Cancel, Escape or closing the dialog, keeps the working connection.
TEST_F(DialogTest, ChoosingNothingKeepsTheWorkingConnection)
{
    add_port("ttyUSB2");
    // Each way out is a function, so the same expectations run on the button, the key and the
    // closing of the window.
    const std::function<void(TDatenueber&)> ways[] = {
        [](TDatenueber& d) { QTest::mouseClick(d.but_cancel, Qt::LeftButton); },
        [](TDatenueber& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](TDatenueber& d) { d.close(); },
    };
    for (const auto& way : ways) {
        // Every round starts from a freshly opened connection and an empty call list, so a round
        // that breaks the connection cannot spoil or cover for the next.
        proc.Close_port();
        proc.Open(cm_serial, "/dev/ttyS0", {}, 9600);
        main->calls.clear();
        ModalScript script;
        script.then<TDatenueber>([&](TDatenueber& d) {
            EXPECT_TRUE(d.but_cancel->isVisible());
            way(d);
        });
        EXPECT_FALSE(select_com_port(false));
        EXPECT_TRUE(script.done());
        EXPECT_EQ(proc.get_com_mode(), cm_serial);
        EXPECT_EQ(proc.get_port(), "/dev/ttyS0");
        // The recorded call that follows a change of port must be missing here, along with any
        // change of port or settings.
        EXPECT_FALSE(main->calls.contains("set_kxe_mode 2"));
        EXPECT_EQ(com_port_path(g), "/dev/ttyS0");
    }
}

TEST_F(DialogTest, ARefusedPortKeepsTheOldOneAndTheDialogOpen)
{
    add_port("ttyS1");
    set_com_port_path(g, "/dev/ttyS0");
    ModalScript script;
    script.then<TDatenueber>([&](TDatenueber& d) {
        // The port fails to open from here on, and the message must be announced before the click,
        // because it appears during the click.
        pair.host().set_open_error("busy");
        boxes.expect("of the PC is occupied.");
        d.ComB->setCurrentIndex(0);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        // A refusal neither closes the dialog nor stores the chosen port, so the user can try
        // another one at once.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(com_port_path(g), "/dev/ttyS0");
        // The user types a pseudo-terminal's path instead, which opens.
        pair.host().set_open_error(QString());
        // The typed path is not in the list. The field takes free text, and such a path is opened
        // and stored like a listed one.
        d.ComB->setEditText("/tmp/pts-drive");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(select_com_port(false));
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().front().icon, MessageIcon::error);
    EXPECT_EQ(com_port_path(g), "/tmp/pts-drive");
    EXPECT_EQ(setting("COM-PORT"), "/tmp/pts-drive");
}

TEST_F(DialogTest, NoPortsOnTheMachine)
{
    ModalScript script;
    script.then<TDatenueber>([&](TDatenueber& d) {
        // With nothing to list, the notice takes the place of the label for the port used so far.
        // Cancel stays available and leaves the settings as they were.
        EXPECT_TRUE(d.lab_nothing->isVisible());
        EXPECT_EQ(d.lab_nothing->text(), "No COM ports available!");
        EXPECT_TRUE(d.but_cancel->isVisible());
        EXPECT_FALSE(d.lab_port->isVisible());
        QTest::mouseClick(d.but_cancel, Qt::LeftButton);
    });
    EXPECT_FALSE(select_com_port(false));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(com_port_path(g), "/dev/ttyS0");
}

TEST_F(DialogTest, FromTheRecoveryTheDialogOffersCancel)
{
    add_port("ttyACM0");
    ModalScript script;
    script.then<TDatenueber>([&](TDatenueber& d) {
        EXPECT_TRUE(d.but_cancel->isVisible());
        EXPECT_FALSE(d.lab_port->isVisible());  // no previous port shown from the recovery
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    // The argument true marks the call from the recovery; the other tests pass false.
    EXPECT_FALSE(select_com_port(true));
    EXPECT_TRUE(script.done());
}

TEST_F(DialogTest, OkWithAnEmptyLineTriesTheFirstOnboardPort)
{
    ModalScript script;
    script.then<TDatenueber>([&](TDatenueber& d) {
        // An empty line is not treated as Cancel: OK returns true and ends with /dev/ttyS0 as the
        // port.
        d.ComB->setEditText(QString());
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(select_com_port(false));
    EXPECT_EQ(com_port_path(g), "/dev/ttyS0");
}

// ---------------------------------------------------------------- preferred baud rate

TEST_F(DialogTest, PreferredRateSelectedAtOpening)
{
    struct Case {
        std::int32_t pref;
        const char* selected;
    };
    // 14400 is not among the rates offered, so the dialog falls back to 9600. The rate passed to
    // the constructor, 19200, must not influence the selection, which follows the stored
    // preference alone.
    for (const Case c : {Case{57600, "57600 Baud"}, Case{14400, "9600 Baud"}, Case{115200, "115200 Baud"}}) {
        g.set_baudrate_pref(c.pref);
        Tfo_baudswitch d(19200);
        EXPECT_EQ(d.cb_preferred->currentText(), c.selected);
    }
}

TEST_F(DialogTest, PreferredRateStoredWithOk)
{
    ModalScript script;
    script.then<Tfo_baudswitch>([&](Tfo_baudswitch& d) {
        EXPECT_EQ(d.windowTitle(), "Baud rate");
        // This label shows the rate of the running connection, 9600, which is separate from the
        // preference chosen below.
        EXPECT_EQ(d.Lab1_akt_com_rate->text(), "9600 Baud");
        EXPECT_EQ(d.Lab_akt_com_rate->text(), "Actual data transfer rate:");
        d.cb_preferred->setCurrentText("38400 Baud");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(select_baudrate());
    // OK stores the new preference in the settings object and writes it to the settings file as a
    // plain number without the word Baud.
    EXPECT_EQ(g.get_baudrate_pref(), 38400);
    EXPECT_EQ(setting("BAUDRATE_PREF"), "38400");
}

TEST_F(DialogTest, PreferredRateCancel)
{
    g.set_baudrate_pref(19200);
    // The flag says whether the user changes the selection before Cancel. Only then is the message
    // about restored values due; in the other round an unexpected box would be an error. The
    // preference stays at 19200 both times.
    struct Case {
        bool change;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        if (c.change)
            boxes.expect("Old values are restored!");
        ModalScript script;
        script.then<Tfo_baudswitch>([&](Tfo_baudswitch& d) {
            if (c.change)
                d.cb_preferred->setCurrentText("115200 Baud");
            QTest::mouseClick(d.but_cancel, Qt::LeftButton);
        });
        EXPECT_FALSE(select_baudrate());
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(g.get_baudrate_pref(), 19200);
    }
}

TEST_F(DialogTest, PreferredRateDialogOffline)
{
    disconnect_servo(false, false);
    ModalScript script;
    script.then<Tfo_baudswitch>([&](Tfo_baudswitch& d) {
        // Without a connection there is no current rate, so dashes stand in its place.
        EXPECT_EQ(d.Lab1_akt_com_rate->text(), "----------");
        QTest::mouseClick(d.but_cancel, Qt::LeftButton);
    });
    EXPECT_FALSE(select_baudrate());
}

// ---------------------------------------------------------------- controller type

TEST_F(DialogTest, ControllerTypeOfAnOfflineFile)
{
    g.servo_info = std::make_unique<TServoInformation>(source_data_dir() + "/motor.ini");
    // The test picks the second device, so a list with fewer than two would make the steps below
    // meaningless.
    ASSERT_GE(g.servo_info->device_count(), 2);
    const QString commobj = source_data_dir() + "/commobj.ini";
    const QString paraset = source_data_dir() + "/paraset.ini";
    proc.init(QStringLiteral("00.00.01"), commobj, paraset);
    TCommblock& table = *proc.commblock();
    // The second device of the list is the file's.
    rec_regler_neu first;
    rec_regler_neu second;
    // findfirst starts the walk through the list and findnext goes on from there, so the order of
    // these two calls matters.
    ASSERT_TRUE(g.servo_info->findfirst(first));
    ASSERT_TRUE(g.servo_info->findnext(second));
    tCommObject o;
    o.name = "srvc_device_type";
    ASSERT_TRUE(table.get_by_name(o));
    // The number of the second device goes into the object table as the stored type; the dialog
    // has to find and tick the matching entry.
    o.value = static_cast<std::int32_t>(second.number);
    ASSERT_TRUE(table.write_value(o));

    ModalScript script;
    QStringList names;
    QString ticked;
    script.then<TReglerart>([&](TReglerart& d) {
        EXPECT_EQ(d.windowTitle(), "Controller type");
        for (QRadioButton* rb : d.entries) {
            names << rb->text();
            if (rb->isChecked())
                ticked = rb->text();
        }
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(choose_servo_type(), mr_ok);
    EXPECT_EQ(names.size(), g.servo_info->device_count());
    EXPECT_EQ(ticked, second.name);
    // Looks the object up by name and then reads its value from the table, so the checks see what
    // OK stored and not what the dialog held.
    auto value = [&](const char* name) {
        tCommObject x;
        x.name = name;
        EXPECT_TRUE(table.get_by_name(x) && table.read(x));
        return x.value;
    };
    // OK writes more than the type: the nominal and maximum current of the chosen device go into
    // the table with it, so the three values belong to the same device.
    EXPECT_EQ(value("srvc_device_type"), static_cast<std::int32_t>(second.number));
    EXPECT_EQ(value("currc_i_nom_dev"), second.i_nom_dev);
    EXPECT_EQ(value("currc_i_max_dev"), second.i_max_dev);

    // An unknown type: nothing ticked, OK takes the first entry.
    o.value = 0x7777;
    ASSERT_TRUE(table.write_value(o));
    script.then<TReglerart>([&](TReglerart& d) {
        for (QRadioButton* rb : d.entries)
            EXPECT_FALSE(rb->isChecked());
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(choose_servo_type(), mr_ok);
    EXPECT_EQ(value("srvc_device_type"), static_cast<std::int32_t>(first.number));
    EXPECT_EQ(value("currc_i_nom_dev"), first.i_nom_dev);
}

// ---------------------------------------------------------------- warnings

QStringList visible_buttons(const Tf_message& m)
{
    // The buttons come in a fixed order, which the expected lists follow. A button counts as
    // visible only while its dialog is on screen, so this has to be called from inside a scripted
    // step.
    QStringList out;
    for (QPushButton* b : {m.but_fw, m.but_oldkxe, m.but_ignore})
        if (b->isVisible())
            out << b->text();
    return out;
}

TEST_F(DialogTest, WarningsOfferTheirButtonsAndGiveTheirResults)
{
    // The title is part of the text of the old-firmware warning, so it has to be set before the
    // calls.
    g.prog_title = "Torvanex";
    struct Case {
        const char* name;
        std::function<int()> call;
        QStringList buttons;
        // A pointer to member names the button to press, because the dialog it belongs to does not
        // exist yet when the table is built.
        QPushButton* Tf_message::*press;
        int result;
        const char* text_part;
    };
    // The same button gives different results from one warning to the next: but_fw returns 2 for
    // old firmware, 1 for test firmware and 0 for a plain message. Callers have to read a result
    // by the function they called. An empty button list means that the buttons are not compared in
    // that case.
    const Case cases[] = {
        {"old fw ignore", [] { return warn_old_firmware2("1.2", "3.4"); },
         {"Load actual firmware (recommended)", "Ignore (not recommended)"}, &Tf_message::but_ignore, 0,
         "Old firmware version 1.2 found! Actual version = 3.4. Torvanex posesses"},
        {"old fw load", [] { return warn_old_firmware2("1.2", "3.4"); },
         {"Load actual firmware (recommended)", "Ignore (not recommended)"}, &Tf_message::but_fw, 2, "firmware update"},
        {"test fw accept", [] { return warn_testfirmware(); }, {"Accept", "Don't show this message again"},
         &Tf_message::but_fw, 1, "test version"},
        {"test fw hide", [] { return warn_testfirmware(); }, {"Accept", "Don't show this message again"},
         &Tf_message::but_ignore, 0, "test version"},
        {"commiss 0 setup", [] { return warn_no_commiss(0); }, {"First set-up", "Ignore (not recommended)"},
         &Tf_message::but_fw, 1, "not yet been parameterised"},
        {"commiss 1 mark", [] { return warn_no_commiss(1); }, {}, &Tf_message::but_oldkxe, 2, "not yet been parameterised"},
        {"offline start", [] { return warn_old_offline(); }, {"Start Tessara 3.3", "&Cancel"}, &Tf_message::but_fw, 1,
         "not suitable for offline"},
        {"offline cancel", [] { return warn_old_offline(); }, {"Start Tessara 3.3", "&Cancel"}, &Tf_message::but_ignore, 2,
         "not suitable for offline"},
        {"info", [] { return show_info_message("Hello drive"); }, {"OK"}, &Tf_message::but_fw, 0, "Hello drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript script;
        QStringList shown;
        QString label;
        script.then<Tf_message>([&](Tf_message& m) {
            shown = visible_buttons(m);
            label = m.Label1->text();
            EXPECT_EQ(m.windowTitle(), "Info");
            // Escape would normally close a dialog. Here it must have no effect, so that each
            // result comes from a button.
            QTest::keyClick(&m, Qt::Key_Escape);  // no way out but the buttons
            EXPECT_TRUE(m.isVisible());
            QTest::mouseClick(m.*(c.press), Qt::LeftButton);
        });
        EXPECT_EQ(c.call(), c.result);
        EXPECT_TRUE(script.done());
        if (!c.buttons.isEmpty()) {
            EXPECT_EQ(shown, c.buttons);
        }
        EXPECT_TRUE(label.contains(c.text_part)) << label.toStdString();
    }
}

TEST_F(DialogTest, NotCommissionedWarnings)
{
    // Kind 1 offers three buttons, kind 0 two.
    for (int kind : {0, 1}) {
        ModalScript script;
        int buttons = 0;
        script.then<Tf_message>([&](Tf_message& m) {
            buttons = visible_buttons(m).size();
            // Ignoring this warning brings up a second one, which must be announced before the
            // click that triggers it. The result is still 0.
            boxes.expect("When enabling the controller the drive may be damaged!");
            QTest::mouseClick(m.but_ignore, Qt::LeftButton);
        });
        EXPECT_EQ(warn_no_commiss(kind), 0);
        EXPECT_EQ(buttons, kind == 0 ? 2 : 3);
        EXPECT_TRUE(boxes.all_consumed());
    }
    // Expert mode with the warning switched off: nothing shown.
    g.expert_mode = true;
    // Both settings are needed for this case: with expert mode on and the warning off, the
    // function returns 0, the same as Ignore, without opening a window.
    g.warn_commiss = false;
    EXPECT_EQ(warn_no_commiss(1), 0);
    EXPECT_EQ(open_window<Tf_message>(), nullptr);
    boxes.expect("fatal error (1) in function warn_no_commiss");
    // The warning is switched on again first, so the unknown kind 5 is not simply passed over. It
    // gives an error box and returns 1.
    g.warn_commiss = true;
    EXPECT_EQ(warn_no_commiss(5), 1);
    EXPECT_TRUE(boxes.all_consumed());
}

}  // namespace
}  // namespace tvx::test
