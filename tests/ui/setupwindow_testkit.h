#pragma once
// The drive-window harness as the setup windows need it: the units service, a drive whose
// firmware has every feature class, and a main window that finds the drive again at once
// after every reset (so a window reads again after Save & Reset). Helpers for the lines a request sends, typing into an edit
// and working offline on a parameter-set file.
#include "comm/commblock.h"
#include "core/glob.h"
#include "emulator/catalogue.h"
#include "support/drivewindow.h"
#include "ui/setupform.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace tvx::test {

// The main window's connection in short: after a reset it has found the drive at once.
class FindingMainWindow : public TestMainWindow {
public:
    std::uint8_t ser_Update() override
    {
        if (get_state() == prog_read_basic) {
            ++identifications;
            glob()->tasklist->set_restricted(false);
            set_state(prog_update, what_ctr);
        }
        return 0;
    }
    int identifications = 0;
};

// A main window that serves the recalculation of the position limits only when the test says
// so (by clearing `pending`).
class RecalcMainWindow : public FindingMainWindow {
public:
    void request_recalc_limits() override
    {
        ++requests;
        pending = true;
    }
    bool recalc_limits_pending() const override { return pending; }
    bool pending = false;
    int requests = 0;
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

class SetupWindowTest : public DriveWindowTest {
protected:
    TestMainWindow* make_main_window() override { return finding = new FindingMainWindow; }

    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        main->ms_per_step = 5;
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        g.servo_info = std::make_unique<TServoInformation>(dir.filePath(QStringLiteral("motor.ini")));
        g.servo_info->firmware().set_step(2, 0);
        g.servo_info->firmware().set_main(1, 4);
        g.device_support->attach_servo_info(g.servo_info.get());
        idle(2);
        clear_wire();
    }
    // The line a request sends for an object: command, module prefix, address, and the value
    // of a write.
    QString line(const char* command, const QString& name, std::int64_t value = -1) const
    {
        tCommObject o;
        o.name = name;
        EXPECT_TRUE(proc.commblock()->get_by_name(o)) << name.toStdString();
        // Object requests carry the module's prefix; limit requests ask CAN objects without one.
        const bool limit = qstrcmp(command, "on:") == 0 || qstrcmp(command, "ox:") == 0;
        QString prefix;
        if (o.module == RS232)
            prefix = QStringLiteral("1:");
        else if (o.module == CAN && !limit)
            prefix = QStringLiteral("2:");
        QString s = QString::fromLatin1(command) + prefix + QString::number(o.adr, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        if (value >= 0)
            s += QLatin1Char(':') + QString::number(static_cast<quint32>(value), 16).toUpper().rightJustified(8, QLatin1Char('0'));
        return s;
    }

    static void type(QLineEdit* field, const QString& text) { type_into(field, text); }

    // The window has read everything and has no drive dialogue running or read-back pending.
    static bool window_at_rest(const TSetupForm* w)
    {
        if (!w || w->get_state() != prog_update || w->busy())
            return false;
        return std::none_of(w->reread_pending.begin(), w->reread_pending.end(), [](bool p) { return p; });
    }
    void settle(const TSetupForm& w)
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return window_at_rest(&w); }));
    }

    // Offline on a parameter-set file made from the object table.
    void go_offline()
    {
        const QString file = dir.filePath(QStringLiteral("axis.dco"));
        {
            TCommblock t(QStringLiteral("00.00.01"), source_data_dir() + QStringLiteral("/paraset.ini"), commobj);
            ASSERT_TRUE(t.read_pset_from_file(1));
            ASSERT_TRUE(t.write_to_file(file));
        }
        proc.Close_port();
        ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
    }

    FindingMainWindow* finding = nullptr;
};

}  // namespace tvx::test
