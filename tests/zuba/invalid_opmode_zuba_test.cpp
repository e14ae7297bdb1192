// The operator's choice dialog on real widgets: for each reason its text, its actions in order
// and their result codes (chosen by mouse), the load action's text by user level, and the
// faults of an unknown reason.
#include "zuba/invalid_opmode_zuba.h"

#include "core/gettext.h"
#include "core/msgdlg.h"
#include "support/userinput.h"
#include "ui/updatecontrols.h"
#include "zubatestkit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace tvx::test {
namespace {

class InvalidOpmodeZubaTest : public ZubaWindowTest {};

TEST_F(InvalidOpmodeZubaTest, EachReasonOffersItsActions)
{
    struct Case {
        int reason;
        int level;
        int first_text;  // of the info text
        std::vector<int> items;
        std::vector<int> results;
    };
    const Case cases[] = {
        {0, 0, 965, {968, 970, 971, 1182}, {4, 0, 1, 2}},
        {0, 1, 965, {969, 970, 971, 1182}, {4, 0, 1, 2}},
        {1, 1, 117, {878, 971}, {3, 1}},
        {2, 0, 966, {971}, {1}},
        {3, 0, 963, {878, 968, 971}, {3, 4, 1}},
        {3, 2, 963, {878, 969, 971}, {3, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        g.user_level->set_user_level(c.level);
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            TInvalid_opmode_zuba dlg(static_cast<std::uint8_t>(c.reason));
            dlg.show();
            QStringList shown;
            for (int k = 0; k < dlg.urg_user_choice->Items().size(); ++k)
                shown << dlg.urg_user_choice->button(k)->text();
            QStringList expected;
            for (int t : c.items)
                expected << get_text(t).remove(QLatin1Char('&'));
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(dlg.urg_user_choice->ItemIndex(), 0) << "the first action is chosen";
            if (c.reason != 1) {
                EXPECT_TRUE(dlg.lab_info_text->text().startsWith(get_text(c.first_text) + QLatin1Char('\n')));
            }
            // The second line starts with its text, not with a blank.
            EXPECT_FALSE(dlg.lab_info_text->text().contains(QLatin1Char('\r')));
            EXPECT_EQ(dlg.windowTitle(), QString());
            QRadioButton* b = dlg.urg_user_choice->button(static_cast<int>(i));
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QTest::mouseClick(dlg.but_ok, Qt::LeftButton);
            EXPECT_EQ(dlg.result_code(), c.results[i]) << i;
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
    }
}

// By keyboard: the first action has the focus when the dialog opens, the arrow keys choose
// another, Return takes the one chosen.
TEST_F(InvalidOpmodeZubaTest, ArrowKeysChooseAndReturnTakesTheChosenAction)
{
    g.user_level->set_user_level(1);
    struct Case {
        QList<int> keys;
        int result;
    };
    const Case cases[] = {
        {{Qt::Key_Return}, 4},
        {{Qt::Key_Down, Qt::Key_Return}, 0},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 1},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 2},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, 1},
        {{Qt::Key_Down, Qt::Key_Enter}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        bool first_focused = false;
        int chosen = -1;
        ModalUser user({[&](QDialog& d) {
            auto* choice = qobject_cast<TInvalid_opmode_zuba*>(&d);
            ASSERT_TRUE(choice);
            first_focused = QApplication::focusWidget() == choice->urg_user_choice->button(0);
            QList<int> moves = c.keys;
            const int last = moves.takeLast();
            ModalUser::keys(moves)(d);
            chosen = choice->urg_user_choice->ItemIndex();
            // The focus went with the choice.
            EXPECT_EQ(QApplication::focusWidget(), choice->urg_user_choice->button(chosen));
            ModalUser::keys({last})(d);
        }});
        EXPECT_EQ(ask_invalid_opmode_zuba(0), c.result);
        EXPECT_TRUE(first_focused);
        EXPECT_EQ(user.forced(), 0);
        EXPECT_GE(chosen, 0);
    }
}

TEST_F(InvalidOpmodeZubaTest, OldFirmwareNamesBothVersionsAndTheProgram)
{
    g.prog_title = QStringLiteral("Torvanex Operator");
    TInvalid_opmode_zuba dlg(1);
    EXPECT_TRUE(dlg.lab_info_text->text().contains(QStringLiteral("Torvanex Operator")));
    EXPECT_TRUE(dlg.lab_info_text->text().endsWith(QLatin1Char('\n') + get_text(967)));
}

TEST_F(InvalidOpmodeZubaTest, UnknownReasonAndClosingWithoutOkGiveNoAction)
{
    boxes.expect(QStringLiteral("fatal error TInvalide_opmode_zuba:set_strings"));
    TInvalid_opmode_zuba dlg(7);
    boxes.expect(QStringLiteral("fatal error 40 TInvalide_opmode_zuba:but_okClick"));
    QTest::mouseClick(dlg.but_ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result_code(), 5);

    // Closed by the window system (Escape): no action, whatever was chosen.
    ModalUser user({ModalUser::keys({Qt::Key_Down, Qt::Key_Escape})});
    EXPECT_EQ(ask_invalid_opmode_zuba(0), 5);
    EXPECT_EQ(user.texts().size(), 1);
}

}  // namespace
}  // namespace tvx::test
