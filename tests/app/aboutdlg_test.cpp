// The info dialog: its formats, the check of the edition file's addresses, and the window in
// the running main window reading its values from the drive emulator.
#include "app/aboutdlg.h"
#include "core/gettext.h"
#include "platform/desktop.h"
#include "testbed_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace tvx::test {
namespace {

TEST(AboutTexts, CycleTimesOperatingTimeAndFileName)
{
    // The argument counts tenths of a microsecond, so 625 gives 62.5; the number is padded on the
    // left to seven characters, which keeps the three times aligned.
    EXPECT_EQ(TAboutDlg::cycle_time_text(625), QStringLiteral("   62.5 µs"));
    EXPECT_EQ(TAboutDlg::cycle_time_text(1250), QStringLiteral("  125.0 µs"));
    // Seconds in, hours:minutes:seconds out: 3725 = 1 * 3600 + 2 * 60 + 5. Hours are neither
    // padded nor carried into days, so 360000 gives 100 hours.
    EXPECT_EQ(TAboutDlg::operation_time_text(3725), QStringLiteral("1:02:05"));
    EXPECT_EQ(TAboutDlg::operation_time_text(0), QStringLiteral("0:00:00"));
    EXPECT_EQ(TAboutDlg::operation_time_text(360000), QStringLiteral("100:00:00"));
    QString name;
    // Seventy letters without a separator force breaks by length alone, and the running alphabet
    // makes a lost, doubled or swapped character show in the comparison below.
    for (int i = 0; i < 70; ++i)
        name += QChar(QLatin1Char('a' + i % 26));
    const QStringList lines = TAboutDlg::wrapped_file_name(name).split(QLatin1Char('\n'));
    // 32 + 33 + 5 = 70: the first line is one shorter than the second, and joining the lines
    // without the breaks must give back the exact name.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 32);
    EXPECT_EQ(lines[1].size(), 33);
    EXPECT_EQ(lines[2].size(), 5);
    EXPECT_EQ(lines.join(QString()), name);
}

TEST(AboutAddresses, OnlyWebAndMailAddressesAreOffered)
{
    struct Web {
        const char* entry;
        const char* url;  // empty: no button
    } webs[] = {
        {"https://torvanex.example.org", "https://torvanex.example.org"},
        {"http://torvanex.example.org/help/index.html", "http://torvanex.example.org/help/index.html"},
        {"  www.torvanex.example.org ", "http://www.torvanex.example.org"},
        {"HTTPS://Example.org:8443/x", "https://example.org:8443/x"},
        {"", ""},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"C:\\Windows\\system32\\calc.exe", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.org", ""},
        {"mailto:a@b.org", ""},
        {"https://user:pw@example.org", ""},
        {"https://exa mple.org", ""},
        {"..\\setup.exe", ""},
        {"localhost", ""},
        {"https:example.org", ""},
    };
    for (const Web& w : webs)
        EXPECT_EQ(about_web_url(QLatin1String(w.entry)).toString(), QLatin1String(w.url)) << w.entry;
    struct Mail {
        const char* entry;
        const char* address;
    } mails[] = {
        {"support@torvanex.example.org", "support@torvanex.example.org"},
        {"MAILTO:first.last+x@example.org", "first.last+x@example.org"},
        {"", ""},
        {"no address", ""},
        {"a@b", ""},
        {"a@b.org?attach=/etc/passwd", ""},
        {"a@b.org&body=x", ""},
        {"/home/user/.ssh/id_rsa", ""},
        {"a b@example.org", ""},
    };
    // A leading mailto: is dropped whatever its case. The domain needs a dot, so "a@b" fails, and
    // ? or & is refused because in a mailto link these introduce further fields such as an
    // attachment.
    for (const Mail& m : mails)
        EXPECT_EQ(about_mail_address(QLatin1String(m.entry)), QLatin1String(m.address)) << m.entry;
}

// Puts a recorder in place of the desktop opener, so a click on an address starts no browser or
// mail program and the test can compare what would have been opened.
class AboutFixture : public TestbedFixture {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        set_desktop_opener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // The recorder holds a pointer to this fixture, so it is taken out before the fixture goes
        // away.
        set_desktop_opener({});
        TestbedFixture::TearDown();
    }
    // Looked up by task name at each call, so it follows a window that was closed and opened
    // again, and gives null while none is open.
    TAboutDlg* about() { return qobject_cast<TAboutDlg*>(main->g().tasklist->find(QStringLiteral("about"))); }
    // Until the dialog has read its values.
    bool read_done()
    {
        // The null check comes first because the window may not be in the task list on an early
        // pass.
        return run_until([&] { return about() && about()->get_state() == prog_update; }, 2000, 0);
    }

    QStringList opened;
};

TEST_F(AboutFixture, ReadsItsValuesFromTheDriveAndShowsThem)
{
    m_emu.set_value(QStringLiteral("srvc_operation_time"), 3725);
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->show();
    main->g().read_about_texts();
    // Emptied just before the opening, so that reads made while the program started cannot pass
    // for the dialog's own.
    m_emu.clear_transcript();
    main->action(QStringLiteral("men_H_info"))->trigger();
    ASSERT_NE(about(), nullptr);
    TAboutDlg& a = *about();
    EXPECT_TRUE(a.isVisible());
    EXPECT_EQ(a.windowTitle(), QStringLiteral("Info"));
    // Checked before the event loop runs again, while no answer can have been taken in yet; the
    // same label must be enabled once the values are read.
    EXPECT_FALSE(a.lab1_strom->isEnabled());
    ASSERT_TRUE(read_done());
    const QStringList own = {"or:0103", "or:0104", "or:0105", "or:0A0C"};
    QStringList read;
    // Other windows may use the line at the same time, so only the dialog's four requests are
    // kept. Comparing the lists then proves both their order and that each was sent exactly once.
    for (const QString& l : m_emu.transcript())
        if (own.contains(l))
            read << l;
    EXPECT_EQ(read, own);
    EXPECT_EQ(a.lab1_strom->text(), QStringLiteral("   62.5 µs"));
    EXPECT_EQ(a.lab1_drehzahl->text(), QStringLiteral("  125.0 µs"));
    EXPECT_EQ(a.lab1_lage->text(), QStringLiteral("  250.0 µs"));
    EXPECT_EQ(a.lab1_betriebszeit->text(), QStringLiteral("1:02:05"));
    EXPECT_TRUE(a.lab1_strom->isEnabled());
    EXPECT_EQ(a.lab1_status->text(), QStringLiteral("online"));
    EXPECT_FALSE(a.lab1_port->isHidden());
    EXPECT_EQ(a.lab1_baud->text(), QStringLiteral("9600 Baud"));
    EXPECT_TRUE(a.lab1_file->isHidden());
    EXPECT_EQ(a.lab1_h_ser->text(), QStringLiteral("1193046"));
    EXPECT_EQ(a.lab1_firm_prod->text(), QStringLiteral("2.1"));
    EXPECT_EQ(a.lab1_boot_vers->text(), QStringLiteral("1.3"));
    EXPECT_EQ(a.lab1_prod->text(), QStringLiteral("2.1"));
    EXPECT_EQ(a.lab1_copy[0]->text(), main->g().about_lines[0]);
    EXPECT_EQ(a.lab_h_typ->text(), QStringLiteral("Type:"));
    EXPECT_EQ(a.PageControl1->tabText(2), QStringLiteral("Communication"));
    EXPECT_EQ(a.PageControl1->tabText(3), QStringLiteral("Times"));
    // The addresses of the edition file, opened through the desktop.
    EXPECT_FALSE(a.but_internet->isHidden());
    QTest::mouseClick(a.but_internet, Qt::LeftButton);
    QTest::mouseClick(a.but_email, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{"https://torvanex.example.org", "mailto:support@torvanex.example.org"}));

    // A second opening brings the open one to the front (on its first page); so does a click on
    // the device panel.
    a.PageControl1->setCurrentIndex(3);
    main->mdi_area()->activatePreviousSubWindow();
    main->action(QStringLiteral("men_H_info"))->trigger();
    flush_events();
    EXPECT_EQ(task_names().count(QStringLiteral("about")), 1);
    EXPECT_EQ(about(), &a);
    EXPECT_EQ(a.PageControl1->currentIndex(), 0);
    QLabel* panel = main->statusBar()->findChild<QLabel*>(QStringLiteral("pan_device"));
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel, Qt::LeftButton);
    flush_events();
    EXPECT_EQ(task_names().count(QStringLiteral("about")), 1);

    // OK closes it on its next tick.
    QTest::mouseClick(a.OKBtn, Qt::LeftButton);
    // The reference a must not be used after this, since its window has been closed; the lines
    // below ask about() anew.
    ASSERT_TRUE(run_until([&] { return !main->g().tasklist->task_exists(QStringLiteral("about")); }, 50, 0));
    // A reset reads the values again.
    menu_about();
    ASSERT_TRUE(read_done());
    m_emu.clear_transcript();
    main->g().tasklist->reset_task(QStringLiteral("about"));
    // The reset empties the label at once, before any new answer; without this check an old value
    // left standing would look like a fresh reading.
    EXPECT_EQ(about()->lab1_strom->text(), QString());
    ASSERT_TRUE(read_done());
    // The filter matches the three cycle times 0103 to 0105 but not the operating time 0A0C, hence
    // 3 and not 4.
    EXPECT_EQ(m_emu.transcript().filter(QStringLiteral("or:010")).size(), 3);
}

TEST_F(AboutFixture, UnsafeOrMissingAddressesHideTheirButtons)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->show();
    struct Case {
        const char* web;
        const char* mail;
        bool web_shown;
        bool mail_shown;
    } cases[] = {
        {"", "", false, false},
        {"file:///etc/passwd", "a@b.org?attach=/etc/shadow", false, false},
        {"/usr/bin/xterm", "support@torvanex.example.org", false, true},
        {"https://torvanex.example.org", "not an address", true, false},
    };
    menu_about();
    ASSERT_NE(about(), nullptr);
    // One window serves all the cases: FormActivate takes up the changed addresses, so each button
    // must be able to come back as well as disappear.
    for (const Case& c : cases) {
        main->g().web_address = QLatin1String(c.web);
        main->g().email_address = QLatin1String(c.mail);
        about()->FormActivate();
        EXPECT_EQ(!about()->but_internet->isHidden(), c.web_shown) << c.web;
        EXPECT_EQ(!about()->lab_internet->isHidden(), c.web_shown) << c.web;
        EXPECT_EQ(!about()->but_email->isHidden(), c.mail_shown) << c.mail;
        EXPECT_EQ(!about()->lab_email->isHidden(), c.mail_shown) << c.mail;
        // Even a caption changed by hand opens nothing unsafe.
        about()->but_internet->setText(QLatin1String(c.web));
        // Called directly, because a hidden button would receive no mouse click and the handler's
        // own check would stay untested.
        about()->but_internetClick();
    }
    // Four calls leave one entry: only the last case has an acceptable web address. The mail
    // button is never clicked here.
    EXPECT_EQ(opened, (QStringList{"https://torvanex.example.org"}));
}

TEST_F(AboutFixture, OfflineAndInactiveStatus)
{
    start();
    ASSERT_TRUE(run_until([&] { return identified(); }));
    menu_about();
    ASSERT_TRUE(read_done());
    TAboutDlg& a = *about();
    struct Case {
        std::uint8_t mode;
        QString status;
        bool file_row;
        bool port_row;
    } cases[] = {
        {TGlob::param_offline, QStringLiteral("offline"), true, false},
        {TGlob::param_inactive, get_text(61), false, false},
        {7, QStringLiteral("fatal error TAboutDlg.ser_update"), false, false},
    };
    // The mode is set by hand and calc_values called directly, so the result does not depend on
    // the window's next tick. Mode 7 stands for a value outside the known ones and must give the
    // error text with both rows hidden.
    for (const Case& c : cases) {
        main->g().param_mode = c.mode;
        a.calc_values(1);
        EXPECT_EQ(a.lab1_status->text(), c.status);
        EXPECT_EQ(!a.lab1_file->isHidden(), c.file_row);
        EXPECT_EQ(!a.lab1_port->isHidden(), c.port_row);
    }
    // The message is announced before the call that raises it; all_consumed then proves that it
    // really came.
    boxes.expect(QStringLiteral("fatal error TAboutDlg.calc_values"));
    a.calc_values(2);
    EXPECT_TRUE(boxes.all_consumed());
    // Back to online, so the teardown does not run with the mode left by the last case.
    main->g().param_mode = TGlob::param_online;
}

}  // namespace
}  // namespace tvx::test
