// The memory-card window on real widgets against the emulated drive and its memory card: the
// card state, names, options, the copies in both directions with the drive's busy bits, the
// hidden menus and exclusive mode while a copy runs, the time limits and Cancel.
#include "app/mmc_dlg.h"

#include "app/connectionservices.h"
#include "comm/commandwords.h"
#include "emulator/memorycard.h"
#include "support/drivewindow.h"
#include "support/faultmodels.h"
#include "ui/rowcaption.h"
#include "ui/updatecontrols.h"

#include "platform/widgets/qtmessageservice.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace tvx::test {
namespace {

constexpr quint32 k_ready = 1u << 22;

class MmcTest : public DriveWindowTest {
protected:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        card = drive.model<emu::MemoryCard>();
        ASSERT_NE(card, nullptr);
        // The stand-in main window identifies the drive at once after every reset.
        main->before_step = [this] { tasks.set_restricted(false); };
        connection_services().reopen_com = [this] {
            ++reopened;
            proc.reset();
            tasks.reset_all();
        };
    }
    void TearDown() override
    {
        connection_services().reopen_com = nullptr;
        DriveWindowTest::TearDown();
    }

    // A card that is in and ready, with the drive's name words set.
    void ready_card(const QString& name = QStringLiteral("PARA1234"))
    {
        card->insert();
        set_drive("mmc_filename0", static_cast<qint32>(emu::MemoryCard::text_word(name.left(4))));
        set_drive("mmc_filename1", static_cast<qint32>(emu::MemoryCard::text_word(name.mid(4, 4))));
        ASSERT_TRUE(run_until([&] { return card->ready(); }));
    }

    // Opens the window and waits until its first read is done and the status was polled once.
    Tmmc_dlg* open(int direction)
    {
        EXPECT_TRUE(menu_mmc(direction));
        auto* dlg = dynamic_cast<Tmmc_dlg*>(tasks.find(QStringLiteral("mmc")));
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return nullptr;
        EXPECT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }));
        idle(20);
        return dlg;
    }

    // The values of every write of an object (by its address) on the wire, oldest first.
    QStringList writes(const QString& address) const
    {
        QStringList out;
        for (const QString& l : wire())
            if (l.startsWith(QStringLiteral("ow:") + address + QLatin1Char(':')))
                out << l.section(QLatin1Char(':'), 2, 2).toUpper();
        return out;
    }

    bool menus_back_and_free() const
    {
        return main->calls.contains(QStringLiteral("set_menubar_visible 0")) &&
               main->calls.last() == QStringLiteral("set_menubar_visible 1") && !tasks.exclusive();
    }

    emu::MemoryCard* card = nullptr;
    int reopened = 0;
};

// ---------------------------------------------------------------- names

TEST(MmcNames, PackingOfFourCharacters)
{
    EXPECT_EQ(Tmmc_dlg::str2longword(QStringLiteral("PARA")), 0x50415241u);
    EXPECT_EQ(Tmmc_dlg::str2longword(QStringLiteral("AB")), 0x41422020u);
    EXPECT_EQ(Tmmc_dlg::str2longword(QString()), 0x20202020u);
    EXPECT_EQ(Tmmc_dlg::longword2str(0x31322020u), QStringLiteral("12  "));
    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("illegal filename in qzr function :str2longword"));
    EXPECT_EQ(Tmmc_dlg::str2longword(QStringLiteral("ABCDE")), 0u);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(MmcNames, FileNamesTheDriveCanStore)
{
    struct Case {
        const char* text;  // UTF-8
        int max_length;
        bool good;
        const char* padded;
    };
    const Case cases[] = {
        {"AB", 8, true, "AB      "},
        {"PARAMS", 6, true, "PARAMS"},
        {"a b-_1", 6, true, "a b-_1"},
        {"", 8, false, ""},
        {" AB", 8, false, ""},
        {"A.B", 8, false, ""},
        {".AB", 8, true, ".AB     "},  // the first character is tested against the blank only
        {"A*", 8, false, ""},
        {"A\\B", 8, false, ""},
        {"A|B", 8, false, ""},
        {"MÜLLER", 8, false, ""},  // the drive stores bytes: ASCII only
        {"Ärger", 8, false, ""},   // the first character too
        {"A\x05", 8, false, ""},   // no control characters
        {"A\x7f", 8, false, ""},
    };
    for (const Case& c : cases) {
        TUpdateEdit edit;
        edit.setMaxLength(c.max_length);
        edit.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(Tmmc_dlg::check_filename(edit), c.good) << c.text;
        if (c.good) {
            EXPECT_EQ(edit.text(), QString::fromLatin1(c.padded)) << c.text;
        }
    }
}

TEST_F(MmcTest, NameWithOtherCharactersIsRefusedWithItsMessage)
{
    ready_card();
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    clear_wire();
    dlg->Ed_neuerName0->setText(QStringLiteral("PARAMÈ"));
    boxes.expect(QStringLiteral("Invalid file name!"));
    dlg->but_send_name0->click();
    EXPECT_EQ(dlg->Ed_neuerName0->text(), QString(6, QLatin1Char(' ')));
    idle(40);
    EXPECT_TRUE(writes(QStringLiteral("1201")).isEmpty());
    EXPECT_EQ(drive_value("mmc_filename0"), 0x50415241);
}

// ---------------------------------------------------------------- opening

TEST_F(MmcTest, ReadyCardShowsTheNameAndTheCopyButton)
{
    ready_card();
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    // The window had the drive update the names: bit 23 set, and cleared by the drive.
    const QStringList opmode = writes(QStringLiteral("0B00"));
    ASSERT_EQ(opmode.size(), 1);
    EXPECT_NE(opmode[0].toUInt(nullptr, 16) & (1u << 23), 0u);
    EXPECT_EQ(drive_value("seqc_opmode") & (1 << 23), 0);
    EXPECT_EQ(dlg->Lab_akt_filename0->text(), QStringLiteral("PARA1234.DCO"));
    EXPECT_TRUE(dlg->gb_mmc_to_servo->isVisible());
    EXPECT_TRUE(dlg->Gb_Optionen->isVisible());
    EXPECT_FALSE(dlg->Gb_servo_to_mmc->isVisible());
    EXPECT_TRUE(dlg->But_mmc_to_servo->isVisible());
    EXPECT_TRUE(dlg->But_mmc_to_servo->isEnabled());
    EXPECT_FALSE(dlg->Lab_mmc_to_servo->isVisible());
}

TEST_F(MmcTest, MissingCardHidesTheCopyButtons)
{
    Tmmc_dlg* dlg = open(Tmmc_dlg::drive_to_card);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(writes(QStringLiteral("0B00")).isEmpty()) << "no name update without a card";
    EXPECT_FALSE(dlg->But_servo_to_mmc->isVisible());
    EXPECT_TRUE(dlg->lab_servo_to_mmc->isVisible());
    EXPECT_EQ(dlg->lab_servo_to_mmc->text(), QStringLiteral("MMC is not initialised"));
    EXPECT_FALSE(dlg->Gb_Optionen->isVisible());
}

TEST_F(MmcTest, NewestFileHidesTheNameRowAndDisablesSending)
{
    ready_card();
    set_drive("mmc_conf", 2);
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->rg_Dateiauswahl->ItemIndex(), 1);
    EXPECT_FALSE(dlg->PanNeu0->isVisible());
    EXPECT_FALSE(dlg->but_send_name0->isVisible());
    EXPECT_FALSE(dlg->but_send_name0->isEnabled());
    EXPECT_FALSE(dlg->but_send_name1->isEnabled());
}

TEST_F(MmcTest, NamesUpdateThatNeverEndsIsGivenUp)
{
    ready_card();
    card->set_never_finish(true);
    ASSERT_TRUE(menu_mmc(Tmmc_dlg::card_to_drive));
    auto* dlg = dynamic_cast<Tmmc_dlg*>(tasks.find(QStringLiteral("mmc")));
    ASSERT_NE(dlg, nullptr);
    dlg->names_limit_ms = 1000;
    boxes.expect(QStringLiteral("did not finish"));
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }));
    EXPECT_EQ(dlg->Lab_akt_filename0->text(), QStringLiteral("PARA1234.DCO"));
}

TEST_F(MmcTest, CancelWhileTheNamesUpdateRunsCloses)
{
    ready_card();
    card->set_never_finish(true);
    ASSERT_TRUE(menu_mmc(Tmmc_dlg::card_to_drive));
    auto* dlg = dynamic_cast<Tmmc_dlg*>(tasks.find(QStringLiteral("mmc")));
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(run_until([&] { return dlg->CancelBtn->isEnabled(); }));
    dlg->CancelBtn->click();
    EXPECT_TRUE(run_until_closed(QStringLiteral("mmc"), 50));
}

// ---------------------------------------------------------------- names and options

TEST_F(MmcTest, ShortNameForTheLoadIsPaddedAndSent)
{
    ready_card();
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    clear_wire();
    dlg->Ed_neuerName0->setText(QStringLiteral("AB"));
    dlg->but_send_name0->click();
    EXPECT_EQ(dlg->Ed_neuerName0->text(), QStringLiteral("AB      "));
    ASSERT_TRUE(run_until([&] { return dlg->Lab_akt_filename0->text() == QStringLiteral("AB      .DCO"); }, 500));
    EXPECT_EQ(writes(QStringLiteral("1201")), QStringList{QStringLiteral("41422020")});
    EXPECT_EQ(writes(QStringLiteral("1202")), QStringList{QStringLiteral("20202020")});
}

TEST_F(MmcTest, NameForTheCopySwitchesToChoosingByName)
{
    ready_card();
    set_drive("mmc_conf", 2);
    Tmmc_dlg* dlg = open(Tmmc_dlg::drive_to_card);
    ASSERT_NE(dlg, nullptr);
    clear_wire();
    dlg->Ed_neuerName1->setText(QStringLiteral("MYSET1"));
    dlg->but_send_name1->click();
    ASSERT_TRUE(run_until([&] { return dlg->Lab_akt_filename1->text() == QStringLiteral("MYSET1  .DCO"); }, 500));
    EXPECT_EQ(writes(QStringLiteral("1201")), QStringList{QStringLiteral("4D595345")});
    EXPECT_EQ(writes(QStringLiteral("1202")), QStringList{QStringLiteral("54312020")});
    EXPECT_EQ(writes(QStringLiteral("1200")), QStringList{QStringLiteral("00000000")});
    EXPECT_EQ(drive_value("mmc_conf"), 0);
}

TEST_F(MmcTest, OptionsAreWrittenAndCancelRestoresWhatWasRead)
{
    ready_card();
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    dlg->ucb_autostart->click();
    ASSERT_TRUE(run_until([&] { return drive_value("mmc_conf") == 1 && dlg->OKBtn->isEnabled(); }, 500));
    dlg->Ed_neuerName0->setText(QStringLiteral("NEW"));
    dlg->but_send_name0->click();
    ASSERT_TRUE(run_until([&] { return drive_value("mmc_filename0") == 0x4E455720 && dlg->OKBtn->isEnabled(); }, 500));
    clear_wire();
    boxes.expect(QStringLiteral("Old values are restored!"));
    dlg->CancelBtn->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("mmc"), 500));
    EXPECT_EQ(drive_value("mmc_filename0"), 0x50415241);
    EXPECT_EQ(drive_value("mmc_filename1"), 0x31323334);
    EXPECT_EQ(drive_value("mmc_conf"), 0);
    EXPECT_EQ(writes(QStringLiteral("1200")), QStringList{QStringLiteral("00000000")});
}

// Cancel writes the old names and options back and reads them back before it says they are
// restored; a word the drive refuses, or does not give back, is named instead.
TEST_F(MmcTest, CancelSaysRestoredOnlyWhenTheDriveHoldsTheOldValues)
{
    struct Case {
        const char* object;  // refused on the way back ("": none)
        const char* kinds;
    };
    ready_card();
    for (const Case& c : {Case{"", ""}, Case{"mmc_filename0", "w"}, Case{"mmc_conf", "r"}}) {
        SCOPED_TRACE(c.object);
        Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
        ASSERT_NE(dlg, nullptr);
        dlg->ucb_autostart->click();
        ASSERT_TRUE(run_until([&] { return drive_value("mmc_conf") == 1 && dlg->OKBtn->isEnabled(); }, 500));
        const QString object = QLatin1String(c.object);
        if (!object.isEmpty())
            refuse(object, QLatin1String(c.kinds));
        clear_wire();
        const std::size_t before = boxes.shown().size();
        boxes.expect(object.isEmpty() ? QStringLiteral("Old values are restored!") : QStringLiteral("Old values are not restored!"));
        dlg->CancelBtn->click();
        ASSERT_TRUE(run_until_closed(QStringLiteral("mmc"), 500));
        ASSERT_GT(boxes.shown().size(), before);
        if (!object.isEmpty()) {
            EXPECT_TRUE(boxes.shown().back().text.contains(value_name(object))) << boxes.shown().back().text.toStdString();
        }
        // The box came after the words went back.
        EXPECT_EQ(writes(QStringLiteral("1200")), QStringList{QStringLiteral("00000000")});
        EXPECT_EQ(drive_value("mmc_conf"), 0);
        EXPECT_EQ(drive_value("mmc_filename0"), 0x50415241);
        refuse_nothing(object);
    }
}

// ---------------------------------------------------------------- copies

TEST_F(MmcTest, DriveToCardCompletesWithTheDrivesBit)
{
    ready_card(QStringLiteral("PARAMS  "));
    set_drive("spdc_ctrl_gain", 123456);
    Tmmc_dlg* dlg = open(Tmmc_dlg::drive_to_card);
    ASSERT_NE(dlg, nullptr);
    clear_wire();
    main->calls.clear();
    bool seen_running = false;
    main->before_step = [&] {
        tasks.set_restricted(false);
        if (dlg && dlg->copying() && tasks.exclusive() && dlg->Animate1->isVisible() &&
            main->calls.contains(QStringLiteral("set_menubar_visible 0")))
            seen_running = true;
    };
    dlg->But_servo_to_mmc->click();
    ASSERT_TRUE(run_until([&] { return card->copies_to_card() == 1; }, 1000));
    ASSERT_TRUE(run_until([&] { return menus_back_and_free(); }, 1000));
    EXPECT_TRUE(seen_running);
    // The copy was started with bit 26, which the drive cleared when done.
    const QStringList opmode = writes(QStringLiteral("0B00"));
    ASSERT_FALSE(opmode.isEmpty());
    EXPECT_NE(opmode[0].toUInt(nullptr, 16) & (1u << 26), 0u);
    EXPECT_EQ(drive_value("seqc_opmode") & (1 << 26), 0);
    // The drive numbered the file; the window read everything again.
    EXPECT_EQ(card->file_names(), QStringList{QStringLiteral("PARAMS00")});
    qint32 v = 0;
    EXPECT_TRUE(card->file_value(QStringLiteral("PARAMS00"), QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, 123456);
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }, 500));
    idle(20);
    EXPECT_EQ(dlg->Lab_akt_filename1->text(), QStringLiteral("PARAMS00.DCO"));
    EXPECT_TRUE(dlg->But_servo_to_mmc->isVisible());
    EXPECT_FALSE(dlg->Gb_animate->isVisible());
    EXPECT_EQ(reopened, 0);
}

TEST_F(MmcTest, CardToDriveLoadsSavesAndResets)
{
    ready_card(QStringLiteral("SET00001"));
    card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 777}});
    set_drive("spdc_ctrl_gain", 5);
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    clear_wire();
    main->calls.clear();
    boxes.expect(QStringLiteral("Parameters were saved!"));
    dlg->But_mmc_to_servo->click();
    ASSERT_TRUE(run_until([&] { return reopened == 1; }, 2000));
    EXPECT_TRUE(menus_back_and_free());
    EXPECT_EQ(writes(QStringLiteral("0F12")), QStringList{QStringLiteral("00000008")});
    const QStringList opmode = writes(QStringLiteral("0B00"));
    ASSERT_FALSE(opmode.isEmpty());
    EXPECT_NE(opmode[0].toUInt(nullptr, 16) & (1u << 27), 0u);
    const QStringList lines = wire();
    const qsizetype save = lines.indexOf(QStringLiteral("SAVE!"));
    ASSERT_GE(save, 0);
    EXPECT_GT(lines.indexOf(QStringLiteral("RESET!")), save);
    EXPECT_EQ(card->loads_into_drive(), 1);
    // Loaded and stored: the value survives the drive's reset.
    ASSERT_TRUE(run_until([&] { return !drive.restarting(); }, 500));
    EXPECT_EQ(drive_value("spdc_ctrl_gain"), 777);
    EXPECT_EQ(drive_value("seqc_opmode") & (1 << 27), 0);
    idle(5);
    EXPECT_EQ(drive_value("mmc_filename0"), 0x53455430) << "the card's file name outlives the reset";
    // The window starts afresh.
    EXPECT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }, 2000));
}

// A save the drive refuses after a load from the card is not reported as done, and the drive
// is not restarted: what the card loaded stays in the drive, and the user knows it is not
// stored.
TEST_F(MmcTest, CardToDriveWithARefusedSaveSaysSoAndKeepsTheLoad)
{
    ready_card(QStringLiteral("SET00001"));
    card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 777}});
    set_drive("spdc_ctrl_gain", 5);
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    drive.refuse_save(1);
    clear_wire();
    main->calls.clear();
    boxes.expect(QStringLiteral("Parameters were NOT saved! (answer of the drive: ERROR!)"));
    dlg->But_mmc_to_servo->click();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && menus_back_and_free(); }, 2000));
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }, 2000));
    idle(20);
    EXPECT_TRUE(wire().contains(QStringLiteral("SAVE!")));
    EXPECT_FALSE(wire().contains(QStringLiteral("RESET!")));
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(drive.restart_count(), 0);
    EXPECT_EQ(drive_value("spdc_ctrl_gain"), 777) << "the loaded value stays in the drive";
    EXPECT_TRUE(dlg->But_mmc_to_servo->isVisible());
    EXPECT_FALSE(dlg->Gb_animate->isVisible());
    EXPECT_TRUE(dlg->OKBtn->isEnabled());
}

TEST_F(MmcTest, WarningAfterTheLoadAsksInsteadOfSaving)
{
    ready_card(QStringLiteral("SET00001"));
    card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 777}});
    card->set_warning_after_load(true);
    set_drive("spdc_ctrl_gain", 5);
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    clear_wire();
    boxes.expect(QStringLiteral("An error or a warning occurred."), mr_yes);
    dlg->But_mmc_to_servo->click();
    ASSERT_TRUE(run_until([&] { return reopened == 1; }, 2000));
    EXPECT_FALSE(wire().contains(QStringLiteral("SAVE!")));
    EXPECT_TRUE(wire().contains(QStringLiteral("RESET!")));
    ASSERT_TRUE(run_until([&] { return !drive.restarting(); }, 500));
    idle(5);
    qint32 saved = 0;
    ASSERT_TRUE(drive.saved_value(QStringLiteral("spdc_ctrl_gain"), &saved));
    EXPECT_NE(saved, 777);
    EXPECT_EQ(drive_value("spdc_ctrl_gain"), saved) << "the reset dropped the loaded set";
}

TEST_F(MmcTest, WarningAnsweredNoOnTheRealBoxLeavesTheLoadUnstored)
{
    ready_card(QStringLiteral("SET00001"));
    card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 777}});
    card->set_warning_after_load(true);
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    clear_wire();
    // The question comes up as the user sees it and is answered with a click on No.
    QtMessageService real;
    set_message_service(&real);
    QString asked;
    ModalScript script;
    script.then<QDialog>([&](QDialog& box) {
        if (auto* text = box.findChild<QLabel*>(QStringLiteral("message")))
            asked = text->text();
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
    });
    dlg->But_mmc_to_servo->click();
    const bool done = run_until([&] { return reopened == 1; }, 2000);
    set_message_service(&boxes);
    ASSERT_TRUE(done);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(asked.startsWith(QStringLiteral("An error or a warning occurred."))) << asked.toStdString();
    EXPECT_FALSE(wire().contains(QStringLiteral("SAVE!")));
    EXPECT_FALSE(wire().contains(QStringLiteral("RESET!")));
    EXPECT_EQ(drive_value("spdc_ctrl_gain"), 777) << "loaded, in the working memory only";
    EXPECT_TRUE(menus_back_and_free());
}

TEST_F(MmcTest, EnabledOutputStageRefusedLeavesTheDriveAlone)
{
    ready_card();
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    set_drive("rs232_stat_sum", static_cast<qint32>(k_ready | (1u << 14)));
    // The poll hides the copy button while the stage is on; a click already taken still asks.
    dlg->But_mmc_to_servoClick();
    clear_wire();
    boxes.expect(QStringLiteral("Please disable the output stage NOW!"), mr_no);
    boxes.expect(QStringLiteral("The parameter set was not loaded!"));
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && !dlg->But_mmc_to_servo->isVisible(); }, 500));
    EXPECT_TRUE(writes(QStringLiteral("0B00")).isEmpty());
    EXPECT_TRUE(writes(QStringLiteral("0F12")).isEmpty());
    EXPECT_FALSE(tasks.exclusive());
}

// A status word whose read brought no value (refused, or every answer in doubt behind a stray
// "OK!") says nothing about the output stage: the load does not start, and the user is told.
class MmcStatusUnread : public MmcTest, public ::testing::WithParamInterface<RequestFault> {};

TEST_P(MmcStatusUnread, NoLoadWithoutTheStatus)
{
    ready_card();
    Tmmc_dlg* dlg = open(Tmmc_dlg::card_to_drive);
    ASSERT_NE(dlg, nullptr);
    clear_wire();
    drive.add_model(std::make_unique<FaultAtPrefix>(drive, "or:" + address("rs232_stat_sum"), GetParam(), -1));
    boxes.allow(QString());
    dlg->But_mmc_to_servoClick();
    ASSERT_TRUE(run_until([&] { return boxes.shown_texts().join('|').contains("Status word: The value could not be read"); }, 500));
    idle(40);
    EXPECT_TRUE(writes(QStringLiteral("0B00")).isEmpty());
    EXPECT_TRUE(writes(QStringLiteral("0F12")).isEmpty());
    EXPECT_FALSE(wire().contains(QStringLiteral("SAVE!")));
    EXPECT_FALSE(wire().contains(QStringLiteral("RESET!")));
    EXPECT_FALSE(tasks.exclusive());
}

INSTANTIATE_TEST_SUITE_P(Faults, MmcStatusUnread, ::testing::Values(RequestFault::refused, RequestFault::stale_ok_refused),
                         [](const auto& info) { return fault_case_name(static_cast<int>(info.param)); });

struct Direction {
    int direction;
    bool reset_after;  // a load into the drive ends with a reset
};

class MmcWaitTest : public MmcTest, public ::testing::WithParamInterface<Direction> {
protected:
    Tmmc_dlg* start_copy()
    {
        ready_card(QStringLiteral("SET00001"));
        card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 777}});
        Tmmc_dlg* dlg = open(GetParam().direction);
        if (!dlg)
            return nullptr;
        dlg->copy_limit_ms = 3000;
        card->set_never_finish(true);
        clear_wire();
        main->calls.clear();
        (GetParam().direction == Tmmc_dlg::card_to_drive ? dlg->But_mmc_to_servo : dlg->But_servo_to_mmc)->click();
        EXPECT_TRUE(run_until([&] { return dlg->copying(); }, 200));
        return dlg;
    }
    void expect_ended(Tmmc_dlg* dlg)
    {
        ASSERT_TRUE(run_until([&] { return menus_back_and_free(); }, 3000));
        EXPECT_FALSE(dlg->copying());
        EXPECT_EQ(reopened, GetParam().reset_after ? 1 : 0);
        EXPECT_EQ(wire().contains(QStringLiteral("RESET!")), GetParam().reset_after);
        EXPECT_FALSE(wire().contains(QStringLiteral("SAVE!")));
    }
};

TEST_P(MmcWaitTest, CopyThatNeverFinishesEndsAfterItsTimeLimit)
{
    Tmmc_dlg* dlg = start_copy();
    ASSERT_NE(dlg, nullptr);
    boxes.expect(QStringLiteral("did not finish"));
    expect_ended(dlg);
}

TEST_P(MmcWaitTest, CancelEndsTheWait)
{
    Tmmc_dlg* dlg = start_copy();
    ASSERT_NE(dlg, nullptr);
    idle(20);
    ASSERT_TRUE(dlg->CancelBtn->isEnabled());
    EXPECT_FALSE(dlg->OKBtn->isEnabled());
    boxes.expect(QStringLiteral("Transfer aborted!"));
    dlg->CancelBtn->click();
    expect_ended(dlg);
}

TEST_P(MmcWaitTest, CardThatDropsOutEndsTheCopyWithItsMessage)
{
    Tmmc_dlg* dlg = start_copy();
    ASSERT_NE(dlg, nullptr);
    idle(10);
    card->remove();
    boxes.expect(QStringLiteral("Error MMC initialisation!"));
    expect_ended(dlg);
}

TEST_P(MmcWaitTest, ResetOfEveryTaskDuringTheCopyGivesTheProgramBack)
{
    Tmmc_dlg* dlg = start_copy();
    ASSERT_NE(dlg, nullptr);
    idle(20);
    boxes.expect(QStringLiteral("Transfer aborted!"));
    tasks.reset_all();
    EXPECT_TRUE(menus_back_and_free());
    EXPECT_FALSE(dlg->copying());
    // The drive still does not finish anything: the names update of the new reading ends too.
    boxes.expect(QStringLiteral("did not finish updating"));
    EXPECT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }, 3000));
    EXPECT_FALSE(dlg->Gb_animate->isVisible());
}

INSTANTIATE_TEST_SUITE_P(BothDirections, MmcWaitTest,
                         ::testing::Values(Direction{Tmmc_dlg::drive_to_card, false},
                                           Direction{Tmmc_dlg::card_to_drive, true}));

// ---------------------------------------------------------------- one fault during a copy

struct FaultCase {
    int direction;
    RequestFault fault;
};

// Every request a copy makes, from the fresh read of the command word to the drive's report
// that the job has ended (and, for a load, the status read before the save), met by one fault
// of each kind. A copy is done only when the drive was seen running the job and then finished
// on a clean line; otherwise the user is told it failed, and for a load neither "SAVE!" nor
// "RESET!" goes out: the drive's stored set stays, without job bits.
class MmcFaultTest : public MmcTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    bool load() const { return GetParam().direction == Tmmc_dlg::card_to_drive; }
    // The requests on the wire since `from` (object reads and writes; "SAVE!" and "RESET!" not).
    static bool is_request(const QString& line) { return line.size() > 3 && line[2] == QLatin1Char(':'); }
    // Starts the copy in a window opened anew and runs until it has ended.
    Tmmc_dlg* run_copy(qsizetype& from, std::size_t& boxes_from)
    {
        Tmmc_dlg* dlg = open(GetParam().direction);
        if (!dlg)
            return nullptr;
        from = drive.transcript_size();
        boxes_from = boxes.shown().size();
        faults->arm(m_nth, GetParam().fault);
        (load() ? dlg->But_mmc_to_servo : dlg->But_servo_to_mmc)->click();
        // Ended: the window took the job and gave it back, or said something, and waits again.
        bool taken = false;
        const auto ended = [&] {
            taken = taken || dlg->copying();
            return !dlg->copying() && dlg->get_state() == prog_update && (taken || boxes.shown().size() > boxes_from) &&
                   (!load() || !drive.restarting());
        };
        EXPECT_TRUE(run_until(ended, 3000)) << "nth " << m_nth << ", " << boxes.shown_texts().join(QStringLiteral(" | ")).toStdString();
        idle(40);
        return dlg;
    }
    QString said_since(std::size_t boxes_from) const
    {
        QStringList t;
        for (std::size_t i = boxes_from; i < boxes.shown().size(); ++i)
            t << boxes.shown()[i].text;
        return t.join(QStringLiteral(" | "));
    }
    FaultAtRequest* faults = nullptr;
    int m_nth = 0;
};

TEST_P(MmcFaultTest, OneFaultAtAnyRequestOfTheJobFailsItAndNothingDependsOnIt)
{
    ready_card(QStringLiteral("SET00001"));
    card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 777}});
    // Long enough for the drive to be seen running the job (a card takes seconds), short enough
    // for few polls.
    card->set_copy_ms(600);
    drive.set_restart_ms(300);
    auto model = std::make_unique<FaultAtRequest>(drive);
    faults = model.get();
    drive.add_model(std::move(model));
    boxes.allow(QString());

    // The copy on a clean line: where the job's requests begin and end.
    qsizetype from = 0;
    std::size_t boxes_from = 0;
    ASSERT_NE(run_copy(from, boxes_from), nullptr);
    const QStringList clean = drive.transcript().mid(from);
    const qsizetype first = clean.indexOf(QStringLiteral("or:0B00"));
    ASSERT_GE(first, 0);
    // A load ends with the save; a copy with the drive's report, after which the window reads
    // the card afresh (the options first).
    const qsizetype last = clean.indexOf(load() ? QStringLiteral("SAVE!") : QStringLiteral("or:1200"), first);
    ASSERT_GT(last, first) << clean.join(QLatin1Char(' ')).toStdString();
    if (load()) {
        EXPECT_TRUE(said_since(boxes_from).contains(QStringLiteral("Parameters were saved!")));
        EXPECT_TRUE(clean.contains(QStringLiteral("RESET!")));
    } else {
        EXPECT_EQ(card->copies_to_card(), 1);
    }
    int first_request = 0;
    int requests = 0;
    for (qsizetype i = 0; i < last; ++i)
        if (is_request(clean[i])) {
            ++requests;
            if (i == first)
                first_request = requests;
        }
    qint32 stored_gain = 0;
    ASSERT_TRUE(drive.saved_value(QStringLiteral("spdc_ctrl_gain"), &stored_gain));
    qint32 stored_opmode = 0;
    ASSERT_TRUE(drive.saved_value(QStringLiteral("seqc_opmode"), &stored_opmode));
    EXPECT_EQ(static_cast<quint32>(stored_opmode) & k_card_job_bits, 0u);

    for (m_nth = first_request; m_nth <= requests; ++m_nth) {
        // Another set on the card each time: a load that went through would store it.
        card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 1000 + m_nth}});
        set_drive("spdc_ctrl_gain", stored_gain);
        Tmmc_dlg* dlg = run_copy(from, boxes_from);
        ASSERT_NE(dlg, nullptr);
        const QStringList wire_now = drive.transcript().mid(from);
        const QString said = said_since(boxes_from);
        SCOPED_TRACE(QStringLiteral("fault %1 at request %2 (%3); said: %4; wire: %5")
                         .arg(QString::fromStdString(fault_name(GetParam().fault)))
                         .arg(m_nth)
                         .arg(faults->hit, said, wire_now.mid(0, 40).join(QLatin1Char(' ')))
                         .toStdString());
        ASSERT_FALSE(faults->hit.isEmpty());
        // (A status that brought no value before the start: the output stage could not be
        // checked, and the job never started.)
        EXPECT_TRUE(said.contains(QStringLiteral("Status word: The value could not be read")) ||
                    said.contains(load() ? QStringLiteral("not loaded from the memory card, or the drive did not confirm it; it was NOT saved")
                                         : QStringLiteral("not copied to the memory card, or the drive did not confirm it")));
        EXPECT_FALSE(said.contains(QStringLiteral("Parameters were saved!")));
        EXPECT_FALSE(wire_now.contains(QStringLiteral("SAVE!")));
        EXPECT_FALSE(wire_now.contains(QStringLiteral("RESET!")));
        qint32 v = 0;
        ASSERT_TRUE(drive.saved_value(QStringLiteral("spdc_ctrl_gain"), &v));
        EXPECT_EQ(v, stored_gain) << "the drive stored nothing of the card";
        ASSERT_TRUE(drive.saved_value(QStringLiteral("seqc_opmode"), &v));
        EXPECT_EQ(static_cast<quint32>(v) & k_card_job_bits, 0u);
        EXPECT_FALSE(tasks.exclusive());
        EXPECT_TRUE(dlg->OKBtn->isEnabled());
    }
}

std::string fault_case_name(const ::testing::TestParamInfo<FaultCase>& info)
{
    return std::string(info.param.direction == Tmmc_dlg::card_to_drive ? "Load_" : "Copy_") +
           fault_name(info.param.fault);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFaultAtEveryRequest, MmcFaultTest,
    ::testing::Values(FaultCase{Tmmc_dlg::card_to_drive, RequestFault::refused},
                      FaultCase{Tmmc_dlg::card_to_drive, RequestFault::stale_ok_refused},
                      FaultCase{Tmmc_dlg::card_to_drive, RequestFault::timeout},
                      FaultCase{Tmmc_dlg::card_to_drive, RequestFault::restart},
                      FaultCase{Tmmc_dlg::drive_to_card, RequestFault::refused},
                      FaultCase{Tmmc_dlg::drive_to_card, RequestFault::stale_ok_refused},
                      FaultCase{Tmmc_dlg::drive_to_card, RequestFault::timeout},
                      FaultCase{Tmmc_dlg::drive_to_card, RequestFault::restart}),
    fault_case_name);

// Another window that reads a value on every one of its ticks.
class Reader : public tUpdateForm {
public:
    std::uint8_t ser_Update() override
    {
        TCommProc& p = *glob()->commproc;
        std::uint32_t v = 0;
        if (what_ctr == 0)
            p.read_c_obj(handle(), what_ctr, QStringLiteral("spdc_ctrl_gain"));
        else if (p.read_c_obj_lw_ok(what_ctr, v))
            what_ctr = 0;
        return 0;
    }
    void win_reset() override {}
    void set_strings() override {}
};

TEST_F(MmcTest, CommandWordIsReadAndWrittenBackAsOneSequence)
{
    ready_card(QStringLiteral("PARAMS  "));
    auto* other = new Reader;
    other->setObjectName(QStringLiteral("reader"));
    ASSERT_TRUE(tasks.melden(other, true, QStringLiteral("reader")));
    Tmmc_dlg* dlg = open(Tmmc_dlg::drive_to_card);
    ASSERT_NE(dlg, nullptr);
    dlg->But_servo_to_mmc->click();
    ASSERT_TRUE(run_until([&] { return card->copies_to_card() == 1; }, 2000));
    idle(300);
    const QStringList lines = wire();
    ASSERT_TRUE(lines.contains(QStringLiteral("or:0201"))) << "the other window did read meanwhile";
    int sequences = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != QStringLiteral("or:0B00"))
            continue;
        const qsizetype write = [&] {
            for (qsizetype j = i + 1; j < lines.size(); ++j)
                if (lines[j].startsWith(QStringLiteral("ow:0B00:")) || lines[j] == QStringLiteral("or:0B00"))
                    return lines[j].startsWith(QStringLiteral("ow:")) ? j : qsizetype(-1);
            return qsizetype(-1);
        }();
        if (write < 0)
            continue;  // a poll of the busy bit, no write follows
        ++sequences;
        for (qsizetype j = i + 1; j < write; ++j)
            EXPECT_NE(lines[j], QStringLiteral("or:0201")) << "another window's request inside the sequence at " << j;
    }
    EXPECT_GE(sequences, 2) << "the names update when opening and the copy";
}

TEST_F(MmcTest, FullCardFailsTheCopyToIt)
{
    ready_card(QStringLiteral("PARAMS  "));
    card->set_capacity(0);
    Tmmc_dlg* dlg = open(Tmmc_dlg::drive_to_card);
    ASSERT_NE(dlg, nullptr);
    main->calls.clear();
    boxes.expect(QStringLiteral("Error MMC initialisation!"));
    dlg->But_servo_to_mmc->click();
    ASSERT_TRUE(run_until([&] { return menus_back_and_free(); }, 2000));
    EXPECT_TRUE(card->file_names().isEmpty());
    EXPECT_TRUE(run_until([&] { return dlg->lab_servo_to_mmc->isVisible(); }, 1000)) << "the card is out of service";
}

TEST_F(MmcTest, OpeningAgainTakesTheNewDirection)
{
    ready_card();
    ASSERT_NE(open(Tmmc_dlg::card_to_drive), nullptr);
    Tmmc_dlg* dlg = open(Tmmc_dlg::drive_to_card);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->direction(), Tmmc_dlg::drive_to_card);
    EXPECT_TRUE(dlg->Gb_servo_to_mmc->isVisible());
    EXPECT_FALSE(dlg->gb_mmc_to_servo->isVisible());
}

}  // namespace
}  // namespace tvx::test
