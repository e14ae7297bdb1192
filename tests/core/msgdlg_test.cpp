/*
 * Checks how a message box is put together from its type, button bits, position and help context,
 * and how the user's answer comes back. make_message_request only builds the request; msg_dlg,
 * msg_dlg_pos and error_msg also show it, here through ScriptedBoxes, which gives the prepared
 * answers and records each request in shown(). Captions come from a text provider shared by the
 * whole process, which Texts installs and removes. A test therefore sets up its texts before it
 * builds a request, and calls expect before the box that it answers.
 */
#include "core/msgdlg.h"
#include "platform/programtitle.h"

#include "core/gettext.h"
#include "support/testsupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <map>

using namespace tvx;

namespace {

// The keys are the text numbers the dialog code asks for. Text 871 deliberately reads "OK (871)",
// so that a box taking its OK caption from there and not from text 11 is caught.
const std::map<int, QString> k_english = {
    {11, QStringLiteral("OK")},           {866, QStringLiteral("Error")},       {867, QStringLiteral("Information")},
    {868, QStringLiteral("Confirm")},     {869, QStringLiteral("&Yes")},        {870, QStringLiteral("&No")},
    {871, QStringLiteral("OK (871)")},    {872, QStringLiteral("Cancel")},      {873, QStringLiteral("&Help")},
    {876, QStringLiteral("&Abort")},      {877, QStringLiteral("&Retry")},      {878, QStringLiteral("&Ignore")},
    {879, QStringLiteral("&All")},        {880, QStringLiteral("N&o to All")}, {881, QStringLiteral("Yes to &All")},
    {1857, QStringLiteral("Warning")},
};

// The language texts for a scope; a switch replaces them, as the text server does.
class Texts {
public:
    explicit Texts(std::map<int, QString> texts) { use(std::move(texts)); }
    // The provider outlives the test unless it is removed; without this, later tests would run
    // with the texts of this one.
    ~Texts() { set_text_provider({}); }
    void use(std::map<int, QString> texts)
    {
        // The map is moved into the function object, so the provider owns its texts and does not
        // depend on the argument. A number that is not in the map gives an empty string.
        set_text_provider([t = std::move(texts)](int n) {
            const auto it = t.find(n);
            return it == t.end() ? QString() : it->second;
        });
    }
};

struct ButtonRow {
    // The flag that asks for this button. The place of a row in the table matters too: it is
    // compared with the kind of the button made from it.
    std::uint16_t bit;
    const char* caption;
    int result;
    // The flags as they are when every button is shown at once; then Yes, OK and Yes to All are
    // all marked as default.
    bool is_default;
    // Marked for No, Cancel and No to All.
    bool is_cancel;
};

// The button kinds in their left-to-right order.
const ButtonRow k_rows[] = {
    {mb_yes, "&Yes", mr_yes, true, false},
    {mb_no, "&No", mr_no, false, true},
    {mb_ok, "OK", mr_ok, true, false},
    {mb_cancel, "Cancel", mr_cancel, false, true},
    {mb_abort, "&Abort", mr_abort, false, false},
    {mb_retry, "&Retry", mr_retry, false, false},
    {mb_ignore, "&Ignore", mr_ignore, false, false},
    {mb_all, "&All", mr_all, false, false},
    {mb_no_to_all, "N&o to All", mr_no, false, true},
    {mb_yes_to_all, "Yes to &All", mr_yes, true, false},
    {mb_help, "&Help", mr_none, false, false},
};

}  // namespace

TEST(MsgDlg, TypesGiveCaptionAndIcon)
{
    Texts texts(k_english);
    struct Case {
        std::uint8_t type;
        QString caption;
        MessageIcon icon;
    };
    // A custom box has no caption text of its own, so it shows the program title and no icon.
    const Case cases[] = {
        {mt_warning, QStringLiteral("Warning"), MessageIcon::warning},
        {mt_error, QStringLiteral("Error"), MessageIcon::error},
        {mt_information, QStringLiteral("Information"), MessageIcon::information},
        {mt_confirmation, QStringLiteral("Confirm"), MessageIcon::question},
        {mt_custom, program_title(), MessageIcon::none},
    };
    for (const Case& c : cases) {
        const MessageRequest r = make_message_request(QStringLiteral("t"), c.type, mb_ok, 0, -1, -1);
        EXPECT_EQ(r.caption, c.caption) << int(c.type);
        EXPECT_EQ(r.icon, c.icon) << int(c.type);
        EXPECT_FALSE(r.plain);
    }
}

TEST(MsgDlg, EveryButtonKindInTableOrder)
{
    Texts texts(k_english);
    // 0x07FF sets the lowest eleven bits, one for each row of the table.
    const MessageRequest all = make_message_request(QStringLiteral("t"), mt_custom, 0x07FF, 0, -1, -1);
    // Has to stop the test on a mismatch, because the loop below reads all.buttons by the index of
    // the table.
    ASSERT_EQ(all.buttons.size(), std::size(k_rows));
    for (std::size_t i = 0; i < std::size(k_rows); ++i) {
        const MessageButton& b = all.buttons[i];
        const ButtonRow& row = k_rows[i];
        EXPECT_EQ(b.kind, static_cast<int>(i));
        EXPECT_EQ(b.caption, QString::fromLatin1(row.caption)) << i;
        EXPECT_EQ(b.result, row.result) << i;
        EXPECT_EQ(b.is_default, row.is_default) << i;
        EXPECT_EQ(b.is_cancel, row.is_cancel) << i;
    }
    // Each kind alone; bits above the eleven kinds are ignored.
    for (const ButtonRow& row : k_rows) {
        // 0xF800 sets the five bits above the eleven kinds; still exactly one button may come out.
        const MessageRequest r = make_message_request(QStringLiteral("t"), mt_warning, row.bit | 0xF800, 0, -1, -1);
        ASSERT_EQ(r.buttons.size(), 1u);
        EXPECT_EQ(r.buttons[0].caption, QString::fromLatin1(row.caption));
    }
    // No buttons at all.
    EXPECT_TRUE(make_message_request(QStringLiteral("t"), mt_custom, 0, 0, -1, -1).buttons.empty());
}

TEST(MsgDlg, QuestionAnsweredByTheScriptedService)
{
    Texts texts(k_english);
    test::ScriptedBoxes boxes;
    // Answers are used in the order they were queued: the same question gets Yes the first time
    // and No the second.
    boxes.expect(QStringLiteral("Save the parameter set?"), mr_yes);
    boxes.expect(QStringLiteral("Save the parameter set?"), mr_no);
    EXPECT_EQ(msg_dlg(QStringLiteral("Save the parameter set?"), mt_confirmation, mb_yes | mb_no, 17), mr_yes);
    // Called without a help context to check its default of 0; the first call passes 17.
    EXPECT_EQ(msg_dlg(QStringLiteral("Save the parameter set?"), mt_confirmation, mb_yes | mb_no), mr_no);
    ASSERT_EQ(boxes.shown().size(), 2u);
    const MessageRequest& r = boxes.shown()[0];
    EXPECT_EQ(r.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(r.icon, MessageIcon::question);
    EXPECT_EQ(r.help_context, 17u);
    // msg_dlg takes no position, and -1 for both coordinates stands for that in the request.
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, -1);
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(r.buttons[0].caption, QStringLiteral("&Yes"));
    EXPECT_EQ(r.buttons[1].caption, QStringLiteral("&No"));
    EXPECT_EQ(boxes.shown()[1].help_context, 0u);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(MsgDlg, ErrorMsgIsAnInformationBoxWithOk)
{
    Texts texts(k_english);
    test::ScriptedBoxes boxes;
    // No answer is given here, since error_msg returns none to its caller.
    boxes.expect(QStringLiteral("Invalid file name!"));
    error_msg(QStringLiteral("Invalid file name!"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    const MessageRequest& r = boxes.shown()[0];
    EXPECT_EQ(r.text, QStringLiteral("Invalid file name!"));
    EXPECT_EQ(r.caption, QStringLiteral("Information"));
    EXPECT_EQ(r.icon, MessageIcon::information);
    ASSERT_EQ(r.buttons.size(), 1u);
    // Text 11, not 871.
    EXPECT_EQ(r.buttons[0].caption, QStringLiteral("OK"));
    EXPECT_EQ(r.buttons[0].result, mr_ok);
    EXPECT_EQ(r.help_context, 0u);
    EXPECT_LT(r.left, 0);
    EXPECT_LT(r.top, 0);
}

TEST(MsgDlg, PositionIsHandedOn)
{
    Texts texts(k_english);
    test::ScriptedBoxes boxes;
    // The expected text is shorter than the one shown, which ends in " ! ", so it need only match
    // a part of it. The empty string used further down accepts any text.
    boxes.expect(QStringLiteral("The value has to be unequal zero"), mr_ok);
    EXPECT_EQ(msg_dlg_pos(QStringLiteral("The value has to be unequal zero ! "), mt_information, mb_ok, 0, 300, 100),
              mr_ok);
    boxes.expect(QString(), mr_abort);
    // The coordinates are independent: a left of 300 with a top of -1 must arrive unchanged,
    // without one affecting the other.
    EXPECT_EQ(msg_dlg_pos(QStringLiteral("x"), mt_warning, mb_ok | mb_abort, 0, 300, -1), mr_abort);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].left, 300);
    EXPECT_EQ(boxes.shown()[0].top, 100);
    EXPECT_EQ(boxes.shown()[1].left, 300);
    EXPECT_EQ(boxes.shown()[1].top, -1);
}

TEST(MsgDlg, LanguageSwitchShowsWithTheNextBox)
{
    Texts texts(k_english);
    test::ScriptedBoxes boxes;
    boxes.expect(QString(), mr_yes);
    msg_dlg(QStringLiteral("q"), mt_warning, mb_yes | mb_no);
    std::map<int, QString> french = k_english;
    french[869] = QStringLiteral("&Oui");
    french[870] = QStringLiteral("&Non");
    french[1857] = QStringLiteral("Avertissement");
    // Replaces the provider while the box service stays in place. Captions are looked up when a
    // box is made, so the next one is French, while the first recorded request keeps "&Yes".
    texts.use(french);
    boxes.expect(QString(), mr_no);
    msg_dlg(QStringLiteral("q"), mt_warning, mb_yes | mb_no);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].buttons[0].caption, QStringLiteral("&Yes"));
    EXPECT_EQ(boxes.shown()[1].buttons[0].caption, QStringLiteral("&Oui"));
    EXPECT_EQ(boxes.shown()[1].buttons[1].caption, QStringLiteral("&Non"));
    EXPECT_EQ(boxes.shown()[1].caption, QStringLiteral("Avertissement"));
}

TEST(MsgDlg, DefaultNoMakesNoTheDefaultButton)
{
    struct Case {
        std::uint16_t buttons;
        // The result of the one button that should be the default.
        int default_result;
    };
    // Without the flag, Yes is the default. With it the default moves to No, even when Cancel is
    // there too; if there is no No button, as in the last case, it moves to Cancel.
    const Case cases[] = {
        {mb_yes | mb_no, mr_yes},
        {mb_yes | mb_no | mb_default_no, mr_no},
        {mb_yes | mb_no | mb_cancel | mb_default_no, mr_no},
        {mb_ok | mb_cancel | mb_default_no, mr_cancel},
    };
    for (const Case& c : cases) {
        const MessageRequest r = make_message_request(QStringLiteral("t"), mt_warning, c.buttons, 0, -1, -1);
        // All defaults are collected, not just the first, so the comparison also fails if Yes or
        // OK kept its mark next to the new default.
        std::vector<int> defaults;
        for (const MessageButton& b : r.buttons)
            if (b.is_default)
                defaults.push_back(b.result);
        EXPECT_EQ(defaults, std::vector<int>{c.default_result}) << c.buttons;
    }
}

// A box shown before the language texts are loaded (a data file missing at start-up) still
// has a caption and labelled buttons.
TEST(MsgDlg, WithoutTextServerTheBoxIsStillLabelled)
{
    // Removes the provider, so every caption below has to come from the fallback and not from a
    // text number.
    set_text_provider({});
    const MessageRequest r = make_message_request(QStringLiteral("t"), mt_error, mb_ok | mb_cancel, 0, -1, -1);
    EXPECT_EQ(r.caption, program_title());
    EXPECT_EQ(r.icon, MessageIcon::error);
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(r.buttons[0].caption, QStringLiteral("OK"));
    // The fallback wording for Cancel is left open; it only must not be blank.
    EXPECT_FALSE(r.buttons[1].caption.isEmpty());
    EXPECT_EQ(r.buttons[0].result, mr_ok);
}
