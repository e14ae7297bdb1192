// The error reactions dialog on real widgets against the drive emulator: the rows from the
// drive's reaction words, a changed half written and read back, Cancel restoring.
#include "core/device_support.h"
#include "core/glob.h"
#include "diag/diagopeners.h"
#include "diag/fehlerprio.h"
#include "support/drivewindow.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace tvx::test {
namespace {

// Drives the reactions dialog against the emulated drive and checks both its widgets and the words
// it sends. Error n has one bit in a warn word and the same bit in a prio word: errors 1 to 32 in
// the _0 pair, 33 to 64 in the _1 pair. Warn and prio set mean reaction 1, warn alone 2, prio
// alone 3, neither 4. A test presets the drive words, opens the dialog through open_and_read(),
// checks buttons, then waits with settled() plus a drive value before it looks at the writes.
class FehlerprioTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here.
        if (HasFatalFailure())
            return;
        register_diag_openers();
    }
    TForm_Fehlerprio* window() const
    {
        return dynamic_cast<TForm_Fehlerprio*>(tasks.find(QStringLiteral("fehlerprio")));
    }
    TForm_Fehlerprio* open_and_read()
    {
        open_task(QStringLiteral("fehlerprio"));
        TForm_Fehlerprio* w = window();
        // The ASSERT macros return without a value, so a helper that returns a pointer can only
        // use EXPECT.
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
        return w;
    }
    // The dialog took in every change and waits.
    bool settled(TForm_Fehlerprio* w) const
    {
        // Pages 0 and 2 stand for the two halves: each page has 16 errors, so they begin at error
        // 1 and error 33. This can also hold before the dialog has noticed a new entry, so the
        // tests combine it with the drive value they wait for.
        return w->what_ctr == 0 && w->pc_err_prio->widget(0)->isEnabled() && w->pc_err_prio->widget(2)->isEnabled();
    }
    QColor colour(TForm_Fehlerprio* w, int n) const { return w->colour_panel(n)->palette().color(QPalette::Window); }
};

TEST_F(FehlerprioTest, RowsShowTheReactionsTheDriveHolds)
{
    // Error 20 is bit 19 of the _0 words; with warn set and prio clear it must come up as reaction
    // 2.
    set_drive("errh_warn_field_0", 1 << 19);
    set_drive("errh_prio_field_0", 0);
    set_drive("errh_warn_field_1", 1 << 7);   // error 40
    set_drive("errh_prio_field_1", (1 << 7) | (1 << 8));  // 40: immediate stop, 41: show warning
    TForm_Fehlerprio* w = open_and_read();
    struct Case {
        int error, reaction;
        QColor colour;
    };
    // Error 1 has neither bit set, which is reaction 4. Reactions 1 and 2 colour the row red, 3
    // and 4 yellow.
    for (const Case c : {Case{20, 2, QColor(255, 0, 0)}, Case{40, 1, QColor(255, 0, 0)}, Case{41, 3, QColor(255, 255, 0)},
                         Case{1, 4, QColor(255, 255, 0)}}) {
        SCOPED_TRACE(c.error);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(w->button(c.error, k)->isChecked(), k == c.reaction) << k;
        EXPECT_EQ(colour(w, c.error), c.colour);
    }
    // Error 20 is row 4 of page 2.
    EXPECT_EQ(w->button(20, 2)->objectName(), "urb_14_2");
    EXPECT_EQ(w->windowTitle(), "Error management");
    // Label names count pages from 0: error 20 is (20 - 1) / 16 = page 1, row 4.
    EXPECT_EQ(w->findChild<QLabel*>("lb_1_4")->text(), "No. 20:");
}

// Each column label is joined to its radio column by a line of its own colour: from the
// label's lower edge down to the first row's buttons, through the middle of the column.
TEST_F(FehlerprioTest, ColumnLabelsAreJoinedToTheirColumnsByLinesOfTheirColour)
{
    TForm_Fehlerprio* w = open_and_read();
    for (int p = 0; p < 4; ++p) {
        QWidget* page = w->pc_err_prio->widget(p);
        const int first = 16 * p + 1;
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(QStringLiteral("page %1 reaction %2").arg(p).arg(k).toStdString());
            // The labels are numbered against the reactions: on page 0 reaction 1 has lb_prio4 and
            // reaction 4 has lb_prio1; on page 1 reaction 1 has lb_prio8.
            const int index = 4 * p + (5 - k);
            auto* label = page->findChild<QLabel*>(QStringLiteral("lb_prio%1").arg(index));
            auto* line = page->findChild<QWidget*>(QStringLiteral("ln_prio%1").arg(index));
            ASSERT_TRUE(label && line);
            const QColor c = label->palette().color(QPalette::Window);
            EXPECT_EQ(c, k <= 2 ? QColor(255, 0, 0) : QColor(255, 255, 0));
            EXPECT_EQ(line->palette().color(QPalette::Window), c);
            EXPECT_TRUE(line->autoFillBackground());
            const QRect l = line->geometry();
            // QRect::bottom() is the last row inside the rectangle, so + 1 means the line touches
            // the label without gap or overlap.
            EXPECT_EQ(l.top(), label->geometry().bottom() + 1);
            EXPECT_TRUE(label->geometry().contains(QPoint(l.center().x(), label->geometry().bottom())));
            // The column's first button, in the page's coordinates.
            QWidget* b = w->button(first, k);
            // A widget's geometry is relative to its parent, so the button is mapped to the page
            // before it is compared with the line.
            const QRect button(b->mapTo(page, QPoint(0, 0)), b->size());
            EXPECT_EQ(l.bottom() + 1, button.top());
            EXPECT_EQ(l.center().x(), button.center().x());
            // It passes the labels further down on their left.
            for (int j = k + 1; j <= 4; ++j) {
                auto* lower = page->findChild<QLabel*>(QStringLiteral("lb_prio%1").arg(4 * p + (5 - j)));
                EXPECT_LT(l.right(), lower->geometry().left()) << j;
            }
        }
    }
}

TEST_F(FehlerprioTest, AChangedHalfIsWrittenAndReadBack)
{
    set_drive("errh_warn_field_0", 1);
    set_drive("errh_prio_field_0", 1);
    TForm_Fehlerprio* w = open_and_read();
    // Reaction 4 for error 1 clears its bit in both _0 words; the _1 words stay unwritten.
    clear_wire();
    w->button(1, 4)->setChecked(true);
    // Warn is the second write of the half, so once it reads 0 the prio word has been written too.
    ASSERT_TRUE(run_until([&] { return settled(w) && drive_value("errh_warn_field_0") == 0; }));
    EXPECT_EQ(drive_value("errh_prio_field_0"), 0);
    QStringList writes;
    for (const QString& l : wire())
        if (l.startsWith("ow:"))
            writes << l.left(7);
    // Seven characters keep the command and the address and drop the value.
    EXPECT_EQ(writes, (QStringList{"ow:0903", "ow:0902"}));  // prio 0, then warn 0
    EXPECT_TRUE(w->written);

    // Error 40, reaction 2: only the _1 words are written.
    clear_wire();
    w->button(40, 2)->setChecked(true);
    ASSERT_TRUE(run_until([&] { return settled(w) && drive_value("errh_warn_field_1") == (1 << 7); }));
    EXPECT_EQ(drive_value("errh_prio_field_1"), 0);
    writes.clear();
    for (const QString& l : wire())
        if (l.startsWith("ow:"))
            writes << l.left(7);
    EXPECT_EQ(writes, (QStringList{"ow:0904", "ow:0905"}));  // prio 1, then warn 1
    EXPECT_EQ(colour(w, 40), QColor(255, 0, 0));
}

TEST_F(FehlerprioTest, AnEntryMadeWhileItsHalfIsWrittenIsKeptAndWrittenNext)
{
    TForm_Fehlerprio* w = open_and_read();
    w->button(2, 1)->setChecked(true);
    // The first write of the half is under way: another entry in the same half.
    ASSERT_TRUE(run_until([&] { return w->what_ctr != 0; }));
    // Error 2 with reaction 1 gives warn 0b010 and prio 0b010; error 3 with reaction 2 adds only
    // warn bit 2. Were this entry lost, warn would stay at 0b010 and the wait below would fail.
    w->button(3, 2)->setChecked(true);
    ASSERT_TRUE(run_until([&] { return settled(w) && drive_value("errh_warn_field_0") == 0b110; }));
    EXPECT_EQ(drive_value("errh_prio_field_0"), 0b010);
    EXPECT_TRUE(w->button(2, 1)->isChecked());
    EXPECT_TRUE(w->button(3, 2)->isChecked());
}

TEST_F(FehlerprioTest, CancelAfterAWriteRestoresAllFourWordsInOrder)
{
    // Four different values, so a word restored to the wrong address shows up.
    set_drive("errh_prio_field_0", 0x11);
    set_drive("errh_prio_field_1", 0x22);
    set_drive("errh_warn_field_0", 0x33);
    set_drive("errh_warn_field_1", 0x44);
    TForm_Fehlerprio* w = open_and_read();
    w->button(3, 4)->setChecked(true);
    w->button(60, 1)->setChecked(true);
    // Error 60 is bit 27 of the _1 words, so reaction 1 turns prio 0x22 into 0x08000022.
    ASSERT_TRUE(run_until([&] { return settled(w) && drive_value("errh_prio_field_1") != 0x22; }));
    clear_wire();
    // Announced before the click, since the message appears while Cancel is being carried out.
    boxes.expect(QStringLiteral("Old values are restored!"), mr_ok);
    w->CancelBtn->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("fehlerprio")));
    QStringList writes;
    for (const QString& l : wire())
        if (l.startsWith("ow:"))
            writes << l.left(7);
    // Restoring sends both prio words before the warn words, unlike an edit, which writes the prio
    // and warn word of one half.
    EXPECT_EQ(writes, (QStringList{"ow:0903", "ow:0904", "ow:0902", "ow:0905"}));
    EXPECT_EQ(drive_value("errh_prio_field_0"), 0x11);
    EXPECT_EQ(drive_value("errh_prio_field_1"), 0x22);
    EXPECT_EQ(drive_value("errh_warn_field_0"), 0x33);
    EXPECT_EQ(drive_value("errh_warn_field_1"), 0x44);
}

TEST_F(FehlerprioTest, CancelWithoutAWriteJustCloses)
{
    TForm_Fehlerprio* w = open_and_read();
    clear_wire();
    w->CancelBtn->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("fehlerprio")));
    for (const QString& l : wire())
        EXPECT_FALSE(l.startsWith("ow:")) << l.toStdString();
}

TEST_F(FehlerprioTest, ErrorsWithoutTextOnThisDriveReadUnknownButKeepTheirReactions)
{
    g.device_support = std::make_unique<TDevice_support>();
    // The platform has to be set before the dialog opens, as the row texts depend on it.
    g.device_support->set_platform(TDevice_support::platform_kvl2);  // no feature 0
    TForm_Fehlerprio* w = open_and_read();
    for (int n : {49, 50, 51})
        EXPECT_EQ(w->text_label(n)->text(), " Unknown error") << n;
    EXPECT_NE(w->text_label(17)->text(), " Unknown error") << "platform 1 has the Hall-encoder error";
    w->button(50, 1)->setChecked(true);
    // Error 50 is bit 50 - 33 = 17 of the _1 words; a row without a text is still written like the
    // others.
    ASSERT_TRUE(run_until([&] { return settled(w) && drive_value("errh_warn_field_1") == (1 << 17); }));
}

}  // namespace
}  // namespace tvx::test
