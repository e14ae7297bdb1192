#include "zuba/zubaplaceholders.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "comm/commproc.h"
#include "ui/tasklist.h"

#include "platform/messageservice.h"
#include "core/uutil.h"


namespace tvx {

void menu_position_zuba()
{
    open_placeholder_window(QStringLiteral("position_zuba"), tx::destination_parameters_396);
}

int ask_invalid_opmode_zuba(int reason)
{
    struct Choice {
        int text;
        int action;
    };
    TGlob* g = glob();
    const int level = g && g->user_level ? g->user_level->get_user_level() : 0;
    const int load_text = level == 0 ? tx::enter_password_and_load_968 : tx::load_parameter_set_969;
    std::vector<Choice> choices;
    int reason_text = 0;
    switch (reason) {
    case 0:
        reason_text = tx::invalid_operation_mode_has_965;
        choices = {{load_text, 4},
                   {tx::switch_in_mode_positioning_970, 0},
                   {tx::log_in_as_system_971, 1},
                   {tx::exit_program_1182, 2}};
        break;
    case 1:
        reason_text = tx::update_firmware_1832;
        choices = {{tx::ignore_878, 3}, {tx::log_in_as_system_971, 1}};
        break;
    case 2:
        reason_text = tx::no_firmware_or_corrupt_966;
        choices = {{tx::log_in_as_system_971, 1}};
        break;
    case 3:
        reason_text = tx::servo_positioning_controller_has_963;
        choices = {{tx::ignore_878, 3}, {load_text, 4}, {tx::log_in_as_system_971, 1}};
        break;
    default: return 5;
    }
    MessageRequest r;
    // The operator reads why the drive cannot be used as it is, then picks one way on.
    r.text = get_text(reason_text) + QStringLiteral("\n\n") + get_text(tx::choose_one_of_following_967);
    r.icon = MessageIcon::warning;
    for (const Choice& c : choices) {
        MessageButton b;
        b.caption = remove_char(QLatin1Char('&'), get_text(c.text));
        b.result = 100 + c.action;
        r.buttons.push_back(b);
    }
    r.buttons.front().is_default = true;
    const int result = show_message(r);
    return result >= 100 && result <= 104 ? result - 100 : 5;
}

}  // namespace tvx
