#pragma once
// The program's message dialog: captions and button texts from the language texts, an
// optional screen position, bold font. Shown through the platform message service.
#include "platform/messageservice.h"

#include <cstdint>

namespace tvx {

// Dialog types (a value above mt_custom is taken as custom)
enum : std::uint8_t { mt_warning = 0, mt_error = 1, mt_information = 2, mt_confirmation = 3, mt_custom = 4 };

// Button kinds as bits of the 16-bit button set; they appear left to right in this order.
// No and No-to-all answer mr_no, Yes and Yes-to-all mr_yes; Help does not close the box.
enum : std::uint16_t {
    mb_yes = 1u << 0,
    mb_no = 1u << 1,
    mb_ok = 1u << 2,
    mb_cancel = 1u << 3,
    mb_abort = 1u << 4,
    mb_retry = 1u << 5,
    mb_ignore = 1u << 6,
    mb_all = 1u << 7,
    mb_no_to_all = 1u << 8,
    mb_yes_to_all = 1u << 9,
    mb_help = 1u << 10,
    // Not a button: No (or Cancel) is the default instead of Yes, for questions whose Yes
    // destroys something, so that Return cannot.
    mb_default_no = 1u << 15,
};

// One-button notice (information box, OK, centred).
void error_msg(const QString& text);
// One-button report of a failure (error icon, OK, centred).
void error_box(const QString& text);
// General message, centred; returns the modal result.
std::uint16_t msg_dlg(const QString& text, std::uint8_t type, std::uint16_t buttons, std::uint32_t help_context = 0);
// The same at a position (negative left or top: centred).
std::uint16_t msg_dlg_pos(const QString& text, std::uint8_t type, std::uint16_t buttons, std::uint32_t help_context,
                          std::int32_t left, std::int32_t top);
// The request the dialog would show (captions and buttons resolved); for tests and the service.
MessageRequest make_message_request(const QString& text, std::uint8_t type, std::uint16_t buttons,
                                    std::uint32_t help_context, std::int32_t left, std::int32_t top);

}  // namespace tvx
