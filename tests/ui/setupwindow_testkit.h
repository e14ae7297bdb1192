#pragma once
// A drive window's surroundings for its tests: the drive emulator with the shipped object
// catalogue on an in-memory line, the communication processor, a bare global state with the
// task list, the units service and the device support, the English texts, scripted message
// boxes, the test clock, and a stand-in main window (task "testb") that finds the drive at
// once after every reset and reopens the port when asked to. Ticks run the idle loop's order:
// the drive, the processor's poll, one task-list step.
#include "comm/commproc_testkit.h"
#include "comm/portlist.h"
#include "core/glob.h"
#include "core/textfile.h"
#include "emulator/catalogue.h"
#include "ui/globenvironment.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "ui/updateform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace tvx::test {

// The main window as far as a setup window needs it: after every reset it has found the drive
// again at once (the other windows run again), and it reopens the port.
class MainStandIn : public tUpdateForm, public TTestbedLink {
public:
    MainStandIn()
    {
        setObjectName(QStringLiteral("TTestbed"));
        main_form = true;
    }
    std::uint8_t ser_Update() override
    {
        if (get_state() == prog_read_basic) {
            ++identifications;
            glob()->tasklist->set_restricted(false);
            set_state(prog_update, what_ctr);
        }
        return 0;
    }
    void win_reset() override {}
    void set_strings() override {}

    void idle_cycle() override {}
    void force_online() override {}
    void set_kxe_mode(std::uint8_t) override {}
    void sp_offlineClick() override {}
    void men_D_firmwareClick() override {}
    void men_D_exitClick() override {}
    void online_button_picture(bool) override {}
    void offline_button_picture(bool) override {}
    void set_menubar_visible(bool) override {}
    void request_firmware_start() override {}
    void request_restart_tasks() override {}
    void reopen_com() override
    {
        // What the connection units do: the port closed and opened again at the preferred
        // rate, the processor and every window reset.
        ++reopened;
        TGlob& g = *glob();
        g.commproc->Close_port();
        g.commproc->Open(cm_serial, com_port_path(g), QString(), g.get_baudrate_pref());
        g.commproc->reset();
        g.tasklist->reset_all();
        g.tasklist->set_pause(false);
    }

    int identifications = 0;
    int reopened = 0;
};

// The user types into an edit and confirms with Enter.
inline void type_into(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    field->clearFocus();
}

class SetupWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        texts.load_language(TSprachServer::lang_english);
        ASSERT_TRUE(dir.isValid());
        Catalogue catalogue;
        QString error;
        ASSERT_TRUE(catalogue.load(source_data_dir() + "/catalogue.tsv", &error)) << error.toStdString();
        commobj = dir.filePath("commobj.ini");
        ASSERT_TRUE(write_text_lines(commobj, catalogue.commobj_ini_lines(), &error)) << error.toStdString();
        ASSERT_TRUE(QFile::copy(source_data_dir() + "/catalogue.tsv", dir.filePath("catalogue.tsv")));
        drive = std::make_unique<emu::DriveEmulator>(dir.path());

        env = std::make_shared<TGlobEnvironment>(&g);
        proc.set_log_sink(&log);
        proc.set_environment(env.get());
        proc.set_main_window(&main_window);
        proc.set_comm_error(&comm_error);
        proc.init("00.00.01", commobj, source_data_dir() + "/paraset.ini");
        proc.set_port_device(&pair.host());
        drive->attach(pair);
        ASSERT_TRUE(proc.Open(cm_serial, "memory", QString(), 9600));
        // The limits the identification puts into the object table.
        for (const CatalogueEntry& e : catalogue.entries()) {
            tCommObject o;
            o.name = e.name;
            if (!proc.commblock()->get_by_name_pos0(o))
                continue;
            o.min = e.min;
            o.max = e.max;
            proc.commblock()->write_border(o, false);
            proc.commblock()->write_border(o, true);
        }

        g.commproc = &proc;
        g.tasklist = &tasks;
        g.com_port = QStringLiteral("memory");
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        // A drive with firmware that has every feature class.
        g.servo_info = std::make_unique<TServoInformation>(dir.filePath("motor.ini"));
        g.servo_info->firmware().set_step(2, 0);
        g.servo_info->firmware().set_main(1, 4);
        g.device_support->attach_servo_info(g.servo_info.get());
        g.link = env;
        set_glob(&g);
        set_testbed_link(&main);
        ASSERT_TRUE(tasks.melden(&main, true, "testb"));
        ticks(2);
        drive->clear_transcript();
    }

    void TearDown() override
    {
        tasks.close_all_but_main();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(" | ").toStdString();
        set_testbed_link(nullptr);
        set_glob(nullptr);
        drive->detach();
    }

    // ---- the drive
    void set_drive(const QString& name, qint32 v) { ASSERT_TRUE(drive->set_value(name, v)) << name.toStdString(); }
    qint32 drive_value(const QString& name) const
    {
        qint32 v = 0;
        EXPECT_TRUE(drive->value(name, &v)) << name.toStdString();
        return v;
    }
    QStringList wire() const { return drive->transcript(); }
    // The line a read or write of an object sends.
    QString line(const char* command, const QString& name, std::int64_t value = -1) const
    {
        tCommObject o;
        o.name = name;
        EXPECT_TRUE(proc.commblock()->get_by_name(o)) << name.toStdString();
        QString s = QString::fromLatin1(command) + QString::number(o.adr, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        if (value >= 0)
            s += QLatin1Char(':') + QString::number(static_cast<quint32>(value), 16).toUpper().rightJustified(8, QLatin1Char('0'));
        return s;
    }

    // ---- the idle loop
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            drive->poll();
            proc.Update();
            tasks.update_tasks();
            clock.advance(ms_per_tick);
        }
    }
    bool tick_until(const std::function<bool()>& done, int max = 5000)
    {
        for (int i = 0; i < max; ++i) {
            if (done())
                return true;
            ticks(1);
        }
        return done();
    }
    bool open_task(const QString& task) const { return tasks.task_exists(task); }
    void run_until_closed(const QString& task)
    {
        ASSERT_TRUE(tick_until([&] { return !tasks.task_exists(task); })) << task.toStdString() << " stays open";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void type(QLineEdit* field, const QString& text) { type_into(field, text); }

    // Offline on a parameter-set file made from the drive's present values.
    void go_offline()
    {
        const QString file = dir.filePath("axis.dco");
        {
            TCommblock t(QStringLiteral("00.00.01"), source_data_dir() + "/paraset.ini", commobj);
            ASSERT_TRUE(t.read_pset_from_file(1));
            ASSERT_TRUE(t.write_to_file(file));
        }
        proc.Close_port();
        ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
    }

    TSprachServer texts;
    ScriptedBoxes boxes;
    ManualClock clock;
    int ms_per_tick = 5;
    QTemporaryDir dir;
    QString commobj;
    MemoryPortPair pair;
    std::unique_ptr<emu::DriveEmulator> drive;
    RecordingLog log;
    FakeMainWindow main_window;
    Tcomm_error comm_error;
    TCommProc proc;
    TTaskList tasks;
    TGlob g;
    std::shared_ptr<TGlobEnvironment> env;
    MainStandIn main;
};

}  // namespace tvx::test
