/*
 * Asks the user in a modal dialog what to do about a problem with the drive's firmware or
 * operation mode and returns the choice as a small action code. The reason given to the
 * constructor picks the text and the list of choices in set_strings, and the matching row of
 * action codes in but_okClick. The two are tied only by position, so a choice added, removed or
 * moved in one must be changed likewise in the other. The code starts as 5, which stands for no
 * action, and changes only when OK finds an action for the chosen item.
 */
#include "zuba/invalid_opmode_zuba.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/software_information.h"
#include "core/formatter.h"
#include "core/servo_information.h"
#include "core/user_level.h"
#include "core/uutil.h"
#include "ui/updatecontrols.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

// A '&' in a radio button's caption would make the next character its shortcut letter; without it
// the button has none.
QString no_amp(int text) { return remove_char(QLatin1Char('&'), get_text(text)); }

int user_level()
{
    const TGlob* g = glob();
    // Without the globals the level counts as 0, so load_text falls back to the caption that
    // mentions the password.
    return g && g->user_level ? g->user_level->get_user_level() : 0;
}

int load_text() { return user_level() == 0 ? tx::enter_password_and_load_968 : tx::load_parameter_set_969; }

// The two parts of the reason on two lines (a line feed alone: a carriage return after it
// would start the second line with a blank).
QString two_lines(const QString& first, const QString& second) { return first + QLatin1Char('\n') + second; }
QString info(int first, int second) { return two_lines(get_text(first), get_text(second)); }

}  // namespace

TInvalid_opmode_zuba::TInvalid_opmode_zuba(std::uint8_t reason, QWidget* parent) : QDialog(parent), m_reason(reason)
{
    setObjectName(QStringLiteral("TInvalid_opmode_zuba"));
    // No border icons: the dialog ends only through its OK.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QString());
    auto* l = new QVBoxLayout(this);
    lab_info_text = new QLabel(this);
    lab_info_text->setObjectName(QStringLiteral("lab_info_text"));
    lab_info_text->setWordWrap(true);
    // A label does not paint its own background by default; without this the red set in the
    // palette below would not show.
    lab_info_text->setAutoFillBackground(true);
    lab_info_text->setMargin(8);
    QPalette pal = lab_info_text->palette();
    pal.setColor(QPalette::Window, QColor(Qt::red));
    pal.setColor(QPalette::WindowText, QColor(Qt::white));
    lab_info_text->setPalette(pal);
    lab_info_text->setMinimumWidth(360);
    urg_user_choice = new TUpdateRadioGroup(this);
    urg_user_choice->setObjectName(QStringLiteral("urg_user_choice"));
    but_ok = new QPushButton(QStringLiteral("Ok"), this);
    but_ok->setObjectName(QStringLiteral("but_ok"));
    but_ok->setDefault(true);
    l->addWidget(lab_info_text);
    l->addWidget(urg_user_choice);
    l->addWidget(but_ok, 0, Qt::AlignHCenter);
    // The dialog closes whatever but_okClick finds: a choice without an action is reported there
    // and still ends the dialog, with code 5.
    connect(but_ok, &QPushButton::clicked, this, [this] {
        but_okClick();
        accept();
    });
    m_result = 5;
    // Runs after the label and the radio group exist, since it writes to both, and before the
    // first item is chosen, since it supplies the items.
    set_strings();
    urg_user_choice->set_ItemIndex(0);
    // The chosen action has the focus: the arrow keys choose another, Return takes the one
    // chosen (through the default OK).
    if (QRadioButton* first = urg_user_choice->button(0))
        first->setFocus();
}

// Sets the text and choices anew from the reason, so it can be called repeatedly. The order of the
// items in each case is the order of the codes in but_okClick's tables.
void TInvalid_opmode_zuba::set_strings()
{
    switch (m_reason) {
    case 0:
        lab_info_text->setText(info(tx::invalid_operation_mode_has_965, tx::choose_one_of_following_967));
        urg_user_choice->set_Items({get_text(load_text()), get_text(tx::switch_in_mode_positioning_970),
                                    get_text(tx::log_in_as_system_971), get_text(tx::exit_program_1182)});
        break;
    case 1: {
        const TGlob* g = glob();
        // Missing globals or servo information leave the version or the program title empty in the
        // message instead of stopping the dialog.
        const QString drive = g && g->servo_info ? g->servo_info->firmware().get_version_string() : QString();
        const QString text = Format(get_text(tx::old_firmware_version_found_117), drive,
                                    TSoftware_Information::get_reference_version_string(), g ? g->prog_title : QString());
        lab_info_text->setText(two_lines(text, get_text(tx::choose_one_of_following_967)));
        urg_user_choice->set_Items({no_amp(tx::ignore_878), get_text(tx::log_in_as_system_971)});
        break;
    }
    case 2:
        lab_info_text->setText(info(tx::no_firmware_or_corrupt_966, tx::contact_dealer_964));
        urg_user_choice->set_Items({get_text(tx::log_in_as_system_971)});
        break;
    case 3:
        lab_info_text->setText(info(tx::servo_positioning_controller_has_963, tx::choose_one_of_following_967));
        urg_user_choice->set_Items(
            {no_amp(tx::ignore_878), get_text(load_text()), get_text(tx::log_in_as_system_971)});
        break;
    default:
        error_msg(QStringLiteral("fatal error TInvalide_opmode_zuba:set_strings"));
        break;
    }
    // Appended after the switch because the cases for known reasons replace the whole text; a
    // second call therefore shows the newest outcome once rather than piling them up.
    if (!m_last_outcome.isEmpty())
        lab_info_text->setText(lab_info_text->text() + QStringLiteral("\n\n") + m_last_outcome);
}

// Puts the choice back on the first item, whatever was chosen before, so it belongs before the
// dialog is shown, as ask_invalid_opmode_zuba does it.
void TInvalid_opmode_zuba::set_last_outcome(const QString& text)
{
    m_last_outcome = text;
    set_strings();
    urg_user_choice->set_ItemIndex(0);
    if (QRadioButton* first = urg_user_choice->button(0))
        first->setFocus();
}

void TInvalid_opmode_zuba::but_okClick()
{
    struct Table {
        std::uint8_t reason;
        std::vector<std::uint8_t> actions;
        const char* fault;
    };
    // The same action has the same code under each reason: 0 switches to positioning, 1 logs in as
    // system, 2 exits, 3 ignores, 4 loads a parameter set. For reason 3 the second item has index
    // 1 and gives 4. As 0 is a real action, a caller cannot take it for "nothing chosen".
    static const Table tables[] = {
        {0, {4, 0, 1, 2}, "fatal error 10 TInvalide_opmode_zuba:but_okClick"},
        {1, {3, 1}, "fatal error 20 TInvalide_opmode_zuba:but_okClick"},
        {2, {1}, "fatal error 20 TInvalide_opmode_zuba:but_okClick"},
        {3, {3, 4, 1}, "fatal error 31 TInvalide_opmode_zuba:but_okClick"},
    };
    const int item = urg_user_choice->ItemIndex();
    // Reset before the lookup, so an index outside the row or a reason without a row leaves 5.
    m_result = 5;
    for (const Table& t : tables) {
        if (t.reason != m_reason)
            continue;
        if (item >= 0 && item < static_cast<int>(t.actions.size()))
            m_result = t.actions[static_cast<std::size_t>(item)];
        else
            error_msg(QLatin1String(t.fault));
        return;
    }
    error_msg(QStringLiteral("fatal error 40 TInvalide_opmode_zuba:but_okClick"));
}

void TInvalid_opmode_zuba::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The chosen action's focus frame shows from the start, not only after a key moved it.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void TInvalid_opmode_zuba::reject()
{
    // Closed by the window system (Escape included): no action.
    m_result = 5;
    QDialog::reject();
}

std::uint8_t ask_invalid_opmode_zuba(std::uint8_t reason, const QString& last_outcome)
{
    TInvalid_opmode_zuba dlg(reason, QApplication::activeWindow());
    if (!last_outcome.isEmpty())
        dlg.set_last_outcome(last_outcome);
    dlg.exec();
    // The return value of exec() is not needed: a dialog closed without OK has set its code to 5
    // in reject().
    return dlg.result_code();
}

}  // namespace tvx
