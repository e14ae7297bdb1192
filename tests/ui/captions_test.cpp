// Captions as data: one table says which control shows which language text, one routine
// applies it to every kind of control, again after a change of language.
#include "ui/captions.h"
#include "ui/sprachserver.h"
#include "ui/updatecontrols.h"
#include "ui/updateform.h"

#include "support/testsupport.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx::test {
namespace {

// The smallest form that can be captioned: set_strings applies whatever table the test has put
// into `captions`, so calling it again after a change of language captions the same controls anew.
class Window : public tUpdateForm {
public:
    std::uint8_t ser_Update() override { return 0; }
    void win_reset() override {}
    void set_strings() override { apply_captions(captions); }
    TCaptionTable captions;
};

TEST(Captions, OneTableCaptionsEveryKindOfControlInTheCurrentLanguage)
{
    // Declared before the texts and the window, so it is in place while they are built and
    // outlives them.
    ScriptedBoxes boxes;
    TSprachServer texts;
    Window window;
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget(&window);
    auto* page = new QWidget;
    // The tab starts without a text; the table names the page, and the result is read back from
    // the tab that holds it.
    tabs->addTab(page, QString());
    auto* group = new QGroupBox(&window);
    auto* button = new QPushButton(&window);
    auto* check = new TUpdateCheckbox(&window);
    auto* label = new QLabel(&window);
    auto* tool = new QToolButton(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{tabs, group, button, check, label, tool})
        layout->addWidget(w);
    QMenu menu;
    QAction* item = menu.addAction(QString());
    // This text must survive both languages, because the item's table entry sets only a hint.
    QAction* hinted = menu.addAction(QStringLiteral("fixed"));

    // The same text with different flags shows what each flag does: English cancel_1166 gives
    // "&Cancel" on the button, "Cancel" with cap_no_amp on the check box, and a tooltip with
    // cap_hint on the tool button. cap_colon turns "Numerator" into "Numerator:", and cap_dots
    // adds "..." to the menu item.
    window.captions = {
        {&window, tx::display_units_1047, cap_no_amp},
        {page, tx::display_units_1750},
        {group, tx::factor_group_position_1159},
        {button, tx::cancel_1166},
        {check, tx::cancel_1166, cap_no_amp},
        {label, tx::numerator_455, cap_colon},
        {tool, tx::cancel_1166, cap_no_amp | cap_hint},
        {&menu, tx::display_units_1750},
        {item, tx::first_set_up_153, cap_dots},
        {hinted, tx::numerator_455, cap_hint},
    };
    // The expected texts stand in the order of the table above and of `shown` below; a new control
    // needs its place in all three.
    const struct {
        const char* language;
        std::uint8_t number;
        QStringList expected;
    } languages[] = {
        {"English", TSprachServer::lang_english,
         {"Display units", "Display units", "Factor group position", "&Cancel", "Cancel", "Numerator:", "Cancel",
          "Display units", "&First set-up...", "Numerator"}},
        {"German", TSprachServer::lang_german,
         {"Anzeigeeinheiten", "Anzeigeeinheiten", "Faktorgruppe Position", "&Abbrechen", "Abbrechen", "Zähler:",
          "Abbrechen", "Anzeigeeinheiten", "&Erstinbetriebnahme...", "Zähler"}},
    };
    // The table is not rebuilt between the languages, so the German pass must replace captions set
    // by the English one.
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        texts.load_language(l.number);
        window.set_strings();
        const QStringList shown = {window.windowTitle(), tabs->tabText(0), group->title(), button->text(),
                                   check->text(),        label->text(),   tool->toolTip(), menu.title(),
                                   item->text(),         hinted->toolTip()};
        EXPECT_EQ(shown, l.expected);
        // A hint leaves the caption as it is.
        EXPECT_TRUE(tool->text().isEmpty());
        EXPECT_EQ(hinted->text(), "fixed");
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(Captions, AControlWithoutACaptionIsAFaultOfTheTable)
{
    // The box is scripted before the table is applied, since a box that nobody expects fails the
    // test.
    ScriptedBoxes boxes;
    TSprachServer texts;
    texts.load_language(TSprachServer::lang_english);
    QWidget parent;
    auto* edit = new QLineEdit(&parent);
    // The fault message quotes the object name, so the name set here and the text expected below
    // must agree.
    edit->setObjectName(QStringLiteral("in_value"));
    auto* label = new QLabel(&parent);
    boxes.expect("fatal error: no caption for QLineEdit \"in_value\"");
    // The faulty entry comes first, so the label gets its text only if the routine carries on. The
    // null entry must pass silently: only one box is scripted, and a second would fail the test.
    apply_captions({{edit, tx::numerator_455}, {label, tx::numerator_455}, {nullptr, tx::numerator_455}});
    EXPECT_TRUE(boxes.all_consumed());
    // The rest of the table is applied all the same.
    EXPECT_EQ(label->text(), "Numerator");
}

}  // namespace
}  // namespace tvx::test
