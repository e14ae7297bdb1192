// The operator's choice dialog on real widgets: for each reason its text, its actions in order
// and their result codes (chosen by mouse), the load action's text by user level, and the
// faults of an unknown reason.
#include "zuba/invalid_opmode_zuba.h"

#include "core/gettext.h"
#include "core/msgdlg.h"
#include "support/userinput.h"
#include "ui/updatecontrols.h"
#include "zubatestkit.h"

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
                EXPECT_TRUE(dlg.lab_info_text->text().startsWith(get_text(c.first_text) + QStringLiteral("\n\r")));
            }
            EXPECT_EQ(dlg.windowTitle(), QString());
            QRadioButton* b = dlg.urg_user_choice->button(static_cast<int>(i));
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QTest::mouseClick(dlg.but_ok, Qt::LeftButton);
            EXPECT_EQ(dlg.result_code(), c.results[i]) << i;
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
    }
}

TEST_F(InvalidOpmodeZubaTest, OldFirmwareNamesBothVersionsAndTheProgram)
{
    g.prog_title = QStringLiteral("Torvanex Operator");
    TInvalid_opmode_zuba dlg(1);
    EXPECT_TRUE(dlg.lab_info_text->text().contains(QStringLiteral("Torvanex Operator")));
    EXPECT_TRUE(dlg.lab_info_text->text().endsWith(QStringLiteral("\n\r") + get_text(967)));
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
