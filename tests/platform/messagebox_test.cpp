// The Qt message box on real widgets (offscreen): layout, keys, buttons and results.
#include "platform/messageservice.h"
#include "platform/widgets/qtmessageservice.h"

#include "support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tvx;

namespace {

// Builds message boxes from hand-made requests and checks how they look and what they answer.
// request() fills a MessageRequest from rows of k_kinds, Box shows the dialog that build_dialog
// makes of it, and keys or clicks sent through QTest end it; the answer is then read from result()
// of the hidden dialog. These boxes run without a modal loop. Only the test of the service itself
// calls the blocking show(), so it has to queue its input beforehand. The help handler outlives a
// single box, and the test that sets it also clears it.
struct Kind {
    const char* caption;
    int result;
    bool is_default;
    bool is_cancel;
};

// The eleven button kinds as the message dialog hands them over.
const Kind k_kinds[] = {
    {"&Yes", mr_yes, true, false},     {"&No", mr_no, false, true},        {"OK", mr_ok, true, false},
    {"Cancel", mr_cancel, false, true}, {"&Abort", mr_abort, false, false}, {"&Retry", mr_retry, false, false},
    {"&Ignore", mr_ignore, false, false}, {"&All", mr_all, false, false},   {"N&o to All", mr_no, false, true},
    {"Yes to &All", mr_yes, true, false}, {"&Help", mr_none, false, false},
};

// `kinds` holds indexes into k_kinds, unchecked, in the order the buttons are handed over: {0, 1}
// is Yes and No, {2, 10} is OK and Help. The default of -1 for `left` and `top` asks for a centred
// box, as the Position test shows.
MessageRequest request(const QString& text, const std::vector<int>& kinds, MessageIcon icon = MessageIcon::question,
                       int left = -1, int top = -1)
{
    MessageRequest r;
    r.text = text;
    r.caption = QStringLiteral("Confirm");
    r.icon = icon;
    r.left = left;
    r.top = top;
    for (int k : kinds) {
        MessageButton b;
        // The row number doubles as the kind, and Box::button() looks for an object named after
        // it. Reordering k_kinds would therefore change the meaning of every index used in the
        // tests.
        b.kind = k;
        b.caption = QString::fromLatin1(k_kinds[k].caption);
        b.result = k_kinds[k].result;
        b.is_default = k_kinds[k].is_default;
        b.is_cancel = k_kinds[k].is_cancel;
        r.buttons.push_back(b);
    }
    return r;
}

// A built box, shown and active, deleted at the end of the scope.
struct Box {
    std::unique_ptr<QDialog> dlg;
    explicit Box(const MessageRequest& r) : dlg(QtMessageService::build_dialog(r))
    {
        dlg->show();
        dlg->activateWindow();
        // Waits because focus arrives only with activation; a key sent earlier might find no
        // focused widget and go to the dialog instead of the button. It is an EXPECT since gtest's
        // ASSERT macros return from the function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    QPushButton* button(int kind) const
    {
        // Gives null if the box has no button of that kind. Kind 10 is looked up as "button10".
        return dlg->findChild<QPushButton*>(QStringLiteral("button%1").arg(kind));
    }
    QLabel* message() const { return dlg->findChild<QLabel*>(QStringLiteral("message")); }
    // Keys go where the user's keys go: to the widget with the focus.
    void key(Qt::Key k) const
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
        QTest::keyClick(target, k);
    }
    // Answering a box only hides it. The dialog stays alive in `dlg`, so result() can still be
    // read after this turns false.
    bool open() const { return dlg->isVisible(); }
};

// Contains no line break, so any extra line in the box comes from word wrapping.
const QString k_long_text = QStringLiteral(
    "The firmware download overwrites the current parameter set. Do you want to save the current parameter set "
    "before the download? The firmware download overwrites the current parameter set. Do you want to save the "
    "current parameter set before the download? The firmware download overwrites the current parameter set.");

}  // namespace

TEST(MessageBox, YesNoKeysAndClicks)
{
    struct Case {
        const char* what;
        std::function<void(const Box&)> act;
        int result;
    };
    // The last row differs from Esc on purpose: Esc picks the No button and gives mr_no, while
    // closing the window gives mr_cancel even though the box has no Cancel button.
    const Case cases[] = {
        {"Enter answers the focused first button", [](const Box& b) { b.key(Qt::Key_Return); }, mr_yes},
        {"keypad Enter too", [](const Box& b) { b.key(Qt::Key_Enter); }, mr_yes},
        {"Esc answers No", [](const Box& b) { b.key(Qt::Key_Escape); }, mr_no},
        {"click on Yes", [](const Box& b) { QTest::mouseClick(b.button(0), Qt::LeftButton); }, mr_yes},
        {"click on No", [](const Box& b) { QTest::mouseClick(b.button(1), Qt::LeftButton); }, mr_no},
        {"Tab to No, then Enter", [](const Box& b) { b.key(Qt::Key_Tab); b.key(Qt::Key_Return); }, mr_no},
        {"Tab to No, then Space", [](const Box& b) { b.key(Qt::Key_Tab); b.key(Qt::Key_Space); }, mr_no},
        {"close box gives Cancel", [](const Box& b) { b.dlg->close(); }, mr_cancel},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh box, because the action before it has already closed its own.
        Box box(request(QStringLiteral("Do you want to save the actual parameter set?"), {0, 1}));
        ASSERT_NE(box.button(0), nullptr);
        // The cases rest on this starting point: Enter goes to the focused widget, and a single
        // Tab reaches No only if Yes had the focus.
        EXPECT_EQ(QApplication::focusWidget(), box.button(0)) << c.what;
        c.act(box);
        EXPECT_FALSE(box.open()) << c.what;
        EXPECT_EQ(box.dlg->result(), c.result) << c.what;
    }
}

// A question whose Yes destroys something has No as its default: Return answers No.
TEST(MessageBox, ReturnAnswersTheDefaultNoOfADestructiveQuestion)
{
    MessageRequest r = request(QStringLiteral("All parameters are replaced by default parameters!"), {0, 1});
    // request() marks Yes as the default, so both flags have to be swapped.
    r.buttons[0].is_default = false;
    r.buttons[1].is_default = true;
    Box box(r);
    // The focus follows the default flag, not the position: No is the second button and still gets
    // it.
    EXPECT_EQ(QApplication::focusWidget(), box.button(1));
    box.key(Qt::Key_Return);
    EXPECT_FALSE(box.open());
    EXPECT_EQ(box.dlg->result(), mr_no);
}

TEST(MessageBox, ResultOfEveryButtonKind)
{
    // Stops before kind 10, Help, whose mr_none is no answer and leaves the box open.
    for (int kind = 0; kind < 10; ++kind) {
        Box box(request(QStringLiteral("x"), {kind}, MessageIcon::warning));
        QTest::mouseClick(box.button(kind), Qt::LeftButton);
        EXPECT_FALSE(box.open()) << kind;
        EXPECT_EQ(box.dlg->result(), k_kinds[kind].result) << kind;
    }
    // No to all answers as No, on Esc as well; Yes to all as Yes, on Enter as well.
    {
        // Kind 9 is Yes to All, marked as default, and kind 8 is No to All, marked as cancel. They
        // share their results with plain Yes and No, so a caller cannot tell them apart by the
        // result.
        Box box(request(QStringLiteral("x"), {9, 8}));
        box.key(Qt::Key_Escape);
        EXPECT_EQ(box.dlg->result(), mr_no);
    }
    {
        Box box(request(QStringLiteral("x"), {9, 8}));
        box.key(Qt::Key_Return);
        EXPECT_EQ(box.dlg->result(), mr_yes);
    }
    // With two cancel buttons Esc takes the first one.
    {
        // No (1) and Cancel (3) both carry the cancel flag. mr_no rather than mr_cancel proves
        // that the first of them in the row wins.
        Box box(request(QStringLiteral("x"), {0, 1, 3}));
        box.key(Qt::Key_Escape);
        EXPECT_EQ(box.dlg->result(), mr_no);
    }
}

// Without a Cancel, Esc answers the way that changes nothing: the one answer of a box with
// only OK (Help beside it does not count), Abort of a range question (OK / Abort). A box with
// no buttons ends only by its close box.
TEST(MessageBox, EscWithoutCancelButtonAndCloseBoxWithoutButtons)
{
    struct Case {
        const char* what;
        std::vector<int> kinds;
        int result;
    };
    // None of these kinds has the cancel flag, so Esc must find its answer another way. With {2,
    // 10} Help is passed over and OK remains as the single answer; with {4, 5, 6} Abort is chosen
    // among three.
    const Case cases[] = {
        {"OK alone", {2}, mr_ok},
        {"OK and Help", {2, 10}, mr_ok},
        {"OK and Abort", {2, 4}, mr_abort},
        {"Abort, Retry and Ignore", {4, 5, 6}, mr_abort},
        {"Yes to all alone", {9}, mr_yes},
    };
    for (const Case& c : cases) {
        Box box(request(QStringLiteral("Transfer aborted!"), c.kinds, MessageIcon::information));
        box.key(Qt::Key_Escape);
        EXPECT_FALSE(box.open()) << c.what;
        EXPECT_EQ(box.dlg->result(), c.result) << c.what;
    }
    {
        // Enter still answers the default OK of a range question.
        Box box(request(QStringLiteral("x"), {2, 4}, MessageIcon::warning));
        box.key(Qt::Key_Return);
        EXPECT_EQ(box.dlg->result(), mr_ok);
    }
    {
        // Retry and Ignore: no answer is the safe one, Esc does nothing.
        Box box(request(QStringLiteral("x"), {5, 6}, MessageIcon::warning));
        box.key(Qt::Key_Escape);
        EXPECT_TRUE(box.open());
        // The click shows that the ignored Esc left the box working and set no result that sticks.
        QTest::mouseClick(box.button(6), Qt::LeftButton);
        EXPECT_EQ(box.dlg->result(), mr_ignore);
    }
    {
        // Custom type without buttons: only the close box ends it, with Cancel.
        Box box(request(QStringLiteral("Only text"), {}, MessageIcon::none));
        EXPECT_TRUE(box.dlg->findChildren<QPushButton*>().isEmpty());
        // Without an icon the label is not created at all, rather than left empty.
        EXPECT_EQ(box.dlg->findChild<QLabel*>(QStringLiteral("icon")), nullptr);
        // There is no button to take the focus or to be a default, so neither key may end the box.
        box.key(Qt::Key_Escape);
        box.key(Qt::Key_Return);
        EXPECT_TRUE(box.open());
        box.dlg->close();
        EXPECT_FALSE(box.open());
        EXPECT_EQ(box.dlg->result(), mr_cancel);
    }
}

TEST(MessageBox, HelpButtonShowsTheTopicAndKeepsTheBoxOpen)
{
    std::vector<std::uint32_t> topics;
    // The handler holds a reference to the local `topics`, so it must be cleared before this test
    // ends; otherwise a later help call would write to a dead vector.
    set_help_handler([&](std::uint32_t c) { topics.push_back(c); });
    MessageRequest r = request(QStringLiteral("x"), {2, 10}, MessageIcon::information);
    r.help_context = 4711;
    Box box(r);
    QTest::mouseClick(box.button(10), Qt::LeftButton);
    // Help has the result mr_none and must not end the box; the OK click further down does that.
    EXPECT_TRUE(box.open());
    EXPECT_EQ(topics, std::vector<std::uint32_t>{4711});
    QTest::mouseClick(box.button(2), Qt::LeftButton);
    EXPECT_EQ(box.dlg->result(), mr_ok);
    set_help_handler({});
    show_help_context(1);  // without a handler nothing happens
    // Still one entry: the call after clearing did not reach the old handler.
    EXPECT_EQ(topics.size(), 1u);
}

TEST(MessageBox, LayoutOfAQuestion)
{
    Box box(request(QStringLiteral("Short"), {0, 1}));
    QPushButton* yes = box.button(0);
    QPushButton* no = box.button(1);
    QLabel* icon = box.dlg->findChild<QLabel*>(QStringLiteral("icon"));
    QLabel* text = box.message();
    // Stops here if one of the four is missing, since the lines below use the pointers unchecked.
    ASSERT_TRUE(yes && no && icon && text);
    EXPECT_EQ(yes->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(no->text(), QStringLiteral("&No"));
    EXPECT_FALSE(yes->icon().isNull());
    EXPECT_EQ(box.dlg->windowTitle(), QStringLiteral("Confirm"));
    EXPECT_TRUE(box.dlg->font().bold());
    EXPECT_TRUE(yes->font().bold());
    // Plain text keeps characters such as < in a message from being read as markup.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);

    // Icon left, text right of it, both at the top margin; buttons in one row below, Yes first.
    EXPECT_EQ(icon->size(), QSize(32, 32));
    // QRect::right() is the last column inside the rectangle, x + width - 1, so "greater than"
    // means that the two do not overlap.
    EXPECT_GT(text->x(), icon->geometry().right());
    EXPECT_EQ(text->y(), icon->y());
    EXPECT_GE(text->height(), 32);
    EXPECT_EQ(yes->y(), no->y());
    EXPECT_GT(yes->y(), text->geometry().bottom());
    EXPECT_LT(yes->geometry().right(), no->x());
    EXPECT_EQ(yes->size(), no->size());
    // The row is centred, and a short text leaves the box as wide as the row plus the margins.
    const int left_gap = yes->x();
    // The 1 is taken off because right() is itself a column of the button. In a box 200 wide, a
    // button at x = 100 with width 90 ends at column 189, which leaves 200 - 1 - 189 = 10 free
    // columns.
    const int right_gap = box.dlg->width() - 1 - no->geometry().right();
    // An odd remainder cannot be split evenly, hence the one pixel of tolerance.
    EXPECT_LE(std::abs(left_gap - right_gap), 1);
    // The icon sits at the margin. If the row starts at the same x, the buttons and not the text
    // have set the width of the box.
    EXPECT_EQ(left_gap, icon->x());
    EXPECT_GT(box.dlg->height(), no->geometry().bottom());
    // Equal limits mean that the user cannot resize the box.
    EXPECT_EQ(box.dlg->minimumSize(), box.dlg->maximumSize());
}

TEST(MessageBox, ShortTextIsAtLeastAsWideAsTheButtonRow)
{
    for (auto kinds : {std::initializer_list<int>{2}, std::initializer_list<int>{0, 1}, std::initializer_list<int>{2, 4}}) {
        for (MessageIcon icon : {MessageIcon::information, MessageIcon::none}) {
            Box box(request(QStringLiteral("!"), kinds, icon));
            const auto buttons = box.dlg->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), static_cast<qsizetype>(kinds.size()));
            // Starts with the extremes reversed, so the first button replaces both; afterwards
            // they hold the outer edges of the whole row.
            int left = box.dlg->width(), right = 0;
            for (QPushButton* b : buttons) {
                left = std::min(left, b->x());
                right = std::max(right, b->geometry().right());
            }
            EXPECT_GT(left, 0);
            EXPECT_LT(right, box.dlg->width() - 1);
            EXPECT_GE(box.message()->width(), 0);
        }
    }
}

// Choices that are whole sentences (the operator mode's question) show their captions whole.
TEST(MessageBox, ButtonsAreAsWideAsTheirCaptions)
{
    // Filled by hand instead of through request(), because these captions belong to no row of
    // k_kinds. The buttons are therefore found by type and not by name.
    MessageRequest r;
    r.text = QStringLiteral("The drive is in an operating mode this program cannot work in.");
    r.icon = MessageIcon::warning;
    for (const char* caption : {"Enter password and load parameter set", "Switch in mode positioning",
                                "Log in as system integrator", "Exit program"}) {
        MessageButton b;
        b.caption = QString::fromLatin1(caption);
        // Gives 100, 101, 102 and 103, a different result for each button.
        b.result = 100 + static_cast<int>(r.buttons.size());
        r.buttons.push_back(b);
    }
    Box box(r);
    const auto buttons = box.dlg->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    // -1 lets the first button pass even at x = 0. After that each button must start beyond the
    // last column of the one before it.
    int previous_right = -1;
    for (QPushButton* b : buttons) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
        // The size hint also covers the frame and padding around the caption, so it asks for more
        // than the bare text width above.
        EXPECT_GE(b->width(), b->sizeHint().width());
        EXPECT_GT(b->x(), previous_right) << "buttons overlap";
        previous_right = b->geometry().right();
        EXPECT_LT(b->geometry().right(), box.dlg->width());
    }
}

TEST(MessageBox, LongTextWrapsAndGrowsInHeightNotWidth)
{
    const int half_screen = QGuiApplication::primaryScreen()->geometry().width() / 2;
    Box one_line(request(QStringLiteral("The firmware download overwrites"), {2}, MessageIcon::information));
    Box longer(request(k_long_text, {2}, MessageIcon::information));
    Box longest(request(k_long_text + QLatin1Char(' ') + k_long_text, {2}, MessageIcon::information));
    EXPECT_LE(longer.message()->width(), half_screen);
    // Together with the line above this holds the text between three eighths and one half of the
    // screen width: on a screen 800 wide, over 300 and up to 400 pixels.
    EXPECT_GT(longer.message()->width(), half_screen * 3 / 4);
    // Doubling the text may wrap lines at other words, so the widths may differ by a few pixels;
    // the height has to take up the rest.
    EXPECT_LE(std::abs(longest.dlg->width() - longer.dlg->width()), 8);
    EXPECT_GT(longer.dlg->height(), one_line.dlg->height());
    EXPECT_GT(longest.dlg->height(), longer.dlg->height());
    // The text has room for all its lines.
    const QFontMetrics fm(longest.message()->font());
    // The height of 0 is no limit: boundingRect wraps at the given width and returns the height
    // that the wrapped lines really need.
    const QRect needed = fm.boundingRect(QRect(0, 0, longest.message()->width(), 0),
                                         Qt::TextWordWrap | Qt::TextExpandTabs, longest.message()->text());
    EXPECT_GE(longest.message()->height(), needed.height());
    EXPECT_GE(longest.message()->height(), 4 * fm.height());
}

TEST(MessageBox, CarriageReturnsBreakLines)
{
    Box one(request(QStringLiteral("first line"), {2}, MessageIcon::none));
    // A lone \r and the pair \r\n must each become one line break; counting the pair twice would
    // give four lines. The icon is left out because a text beside one is at least 32 pixels high,
    // which could spoil the measurement of the single line.
    Box three(request(QStringLiteral("first line\rsecond line\r\nthird line"), {2}, MessageIcon::none));
    const int line = QFontMetrics(three.message()->font()).height();
    EXPECT_GE(three.message()->height(), 3 * line);
    EXPECT_LT(one.message()->height(), 2 * line);
    EXPECT_EQ(three.message()->text(), QStringLiteral("first line\nsecond line\nthird line"));
}

TEST(MessageBox, Position)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    {
        Box box(request(QStringLiteral("placed"), {2}, MessageIcon::information, 300, 100));
        EXPECT_EQ(box.dlg->pos(), QPoint(300, 100));
    }
    // One coordinate alone is not enough: with 300 and -1 the box is centred both ways, and the
    // 300 is ignored.
    for (auto [left, top] : {std::pair{300, -1}, std::pair{-1, 100}, std::pair{-1, -1}}) {
        Box box(request(QStringLiteral("centred"), {2}, MessageIcon::information, left, top));
        const QPoint centre = box.dlg->frameGeometry().center();
        EXPECT_LE(std::abs(centre.x() - screen.center().x()), 2) << left << " " << top;
        EXPECT_LE(std::abs(centre.y() - screen.center().y()), 40) << left << " " << top;
    }
}

TEST(MessageBox, QtServiceRunsTheBoxModally)
{
    QtMessageService service;
    // -1 can be told from a box with no buttons, so the check at the end also proves that the
    // timer ran.
    int seen_buttons = -1;
    // Must be queued before show(), which returns only once the box is answered. The timer fires
    // inside the event loop that show() runs, when the box is already up.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        seen_buttons = static_cast<int>(w->findChildren<QPushButton*>().size());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
    });
    EXPECT_EQ(service.show(request(QStringLiteral("Save?"), {0, 1})), mr_no);
    EXPECT_EQ(seen_buttons, 2);

    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    // Closing the window gives mr_cancel even for a box with OK alone, where Esc would have
    // answered mr_ok.
    EXPECT_EQ(service.show(request(QStringLiteral("Closed by the frame"), {2})), mr_cancel);
}

TEST(MessageBox, PlainBoxIsNotBold)
{
    MessageRequest r = request(QStringLiteral("fatal error 1 TSprachserver.set_string"), {2}, MessageIcon::none);
    // Other boxes have a bold font, as LayoutOfAQuestion checks; this flag switches that off and
    // leaves the keys as they are.
    r.plain = true;
    Box box(r);
    EXPECT_FALSE(box.message()->font().bold());
    box.key(Qt::Key_Return);
    EXPECT_EQ(box.dlg->result(), mr_ok);
}
