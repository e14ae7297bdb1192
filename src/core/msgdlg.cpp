#include "core/msgdlg.h"

#include "core/gettext.h"
#include "platform/programtitle.h"

#include <QGuiApplication>

#include <algorithm>
#include <array>

namespace tvx {

namespace {

struct ButtonKind {
    int text;    // language text of the caption
    int result;  // modal result; mr_none: the button does not close the box
    bool is_default;
    bool is_cancel;
};

// In the order the buttons appear, left to right; index = bit of the button set.
constexpr std::array<ButtonKind, 11> k_buttons{{
    {tx::yes_869, mr_yes, true, false},         // Yes
    {tx::no_870, mr_no, false, true},           // No
    {tx::ok_11, mr_ok, true, false},            // OK (text 11, not 871)
    {tx::cancel_872, mr_cancel, false, true},   // Cancel
    {tx::abort_876, mr_abort, false, false},    // Abort
    {tx::retry_877, mr_retry, false, false},    // Retry
    {tx::ignore_878, mr_ignore, false, false},  // Ignore
    {tx::all_879, mr_all, false, false},        // All
    {tx::no_all_880, mr_no, false, true},       // No to all: answers as No
    {tx::yes_all_881, mr_yes, true, false},     // Yes to all: answers as Yes
    {tx::help_873, mr_none, false, false},      // Help: shows the help topic, the box stays
}};

// Button labels while no language texts are loaded, in the order of k_buttons.
const std::array<OwnText, 11> k_fallback_captions{{
    {"&Ja", "&Yes", "&Oui"},
    {"&Nein", "&No", "&Non"},
    {"OK", "OK", "OK"},
    {"Abbrechen", "Cancel", "Annuler"},
    {"&Abbrechen", "&Abort", "&Abandonner"},
    {"&Wiederholen", "&Retry", "&Réessayer"},
    {"&Ignorieren", "&Ignore", "&Ignorer"},
    {"&Alle", "&All", "&Tous"},
    {"Alle N&ein", "N&o to All", "N&on à tous"},
    {"Alle J&a", "Yes to &All", "Oui à &tous"},
    {"&Hilfe", "&Help", "Ai&de"},
}};

}  // namespace

MessageRequest make_message_request(const QString& text, std::uint8_t type, std::uint16_t buttons,
                                    std::uint32_t help_context, std::int32_t left, std::int32_t top)
{
    MessageRequest r;
    r.text = text;
    r.help_context = help_context;
    r.left = left;
    r.top = top;
    // Captions are fetched anew for every box, so a language switch shows with the next one.
    switch (type) {
    case mt_warning:
        r.caption = get_text(tx::warning_1857);
        r.icon = MessageIcon::warning;
        break;
    case mt_error:
        r.caption = get_text(tx::error_866);
        r.icon = MessageIcon::error;
        break;
    case mt_information:
        r.caption = get_text(tx::information_867);
        r.icon = MessageIcon::information;
        break;
    case mt_confirmation:
        r.caption = get_text(tx::confirm_868);
        r.icon = MessageIcon::question;
        break;
    default:  // custom
        r.caption = program_title();
        r.icon = MessageIcon::none;
        break;
    }
    if (r.caption.isEmpty())
        r.caption = program_title();
    for (int kind = 0; kind < static_cast<int>(k_buttons.size()); ++kind) {
        if (!(buttons & (1u << kind)))
            continue;
        const ButtonKind& k = k_buttons[static_cast<std::size_t>(kind)];
        MessageButton b;
        b.kind = kind;
        b.caption = get_text(k.text);
        // Before the language texts are loaded (a data file missing at start-up) a button
        // still needs a label.
        if (b.caption.isEmpty())
            b.caption = own_text(k_fallback_captions[static_cast<std::size_t>(kind)]);
        b.result = k.result;
        b.is_default = k.is_default;
        b.is_cancel = k.is_cancel;
        r.buttons.push_back(b);
    }
    if (buttons & mb_default_no) {
        const bool has_no = std::any_of(r.buttons.begin(), r.buttons.end(), [](const MessageButton& b) { return b.result == mr_no; });
        for (MessageButton& b : r.buttons)
            b.is_default = has_no ? b.result == mr_no : b.result == mr_cancel;
    }
    return r;
}

std::uint16_t msg_dlg_pos(const QString& text, std::uint8_t type, std::uint16_t buttons, std::uint32_t help_context,
                          std::int32_t left, std::int32_t top)
{
    return static_cast<std::uint16_t>(show_message(make_message_request(text, type, buttons, help_context, left, top)));
}

std::uint16_t msg_dlg(const QString& text, std::uint8_t type, std::uint16_t buttons, std::uint32_t help_context)
{
    return msg_dlg_pos(text, type, buttons, help_context, -1, -1);
}

void error_msg(const QString& text)
{
    // An information box, despite the name: callers wanting an error box use msg_dlg.
    msg_dlg(text, mt_information, mb_ok, 0);
}

void error_box(const QString& text) { msg_dlg(text, mt_error, mb_ok, 0); }

}  // namespace tvx
