// Return-code texts and the communication-error queue.
#include "comm/comm_error.h"
#include "core/gettext.h"
#include "support/testsupport.h"

#include <QHash>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

// Checks how Tcomm_error turns drive return codes into texts and how it queues messages for a
// message box. The fixture installs a small text provider before a test body runs and removes it
// afterwards, so the code lookups get known texts. The two queue tests fill a local Tcomm_error
// and use ScriptedBoxes to state which box text must appear.
class CommErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_text_provider([](int n) {
            static const QHash<int, QString> t = {
                {1601, QStringLiteral("Value too small -> not accepted")},
                {1602, QStringLiteral("Value too big -> not accepted")},
                {1603, QStringLiteral("Value too small -> restricted")},
                {1604, QStringLiteral("Value too big -> restricted")},
                {1605, QStringLiteral("Invalid value -> not accepted")},
                {1606, QStringLiteral("Invalid mode of operation -> not accepted")},
                {1607, QStringLiteral("Object does not exist")},
                {1610, QStringLiteral("Object has no lower limit!")},
                {1611, QStringLiteral("Object has no upper limit!")},
                {1667, QStringLiteral("Object write protected by servo")},
                {2028, QStringLiteral("Service information")},
            };
            // QHash::value gives an empty QString for a number outside the table, so a lookup of
            // an unlisted text yields an empty text.
            return t.value(n);
        });
    }
    // The provider is set through a free function and outlives the fixture object, so it is reset
    // here to keep these texts out of later tests.
    void TearDown() override { set_text_provider({}); }
};

TEST_F(CommErrorTest, ReturnCodeTexts)
{
    struct Case {
        const char* code;
        const char* text;
    };
    // The last six rows cover codes without a text of their own. They print as hex without leading
    // zeros, so 0000abcd gives ABCD. 00812345 is cut down to 800000, while 01812345 keeps its
    // digits. A non-hex digit or an empty code is echoed unchanged behind the unknown-code text.
    const Case cases[] = {
        {"00000002", "Value too small -> not accepted"},
        {"00000003", "Value too big -> not accepted"},
        {"00000004", "Value too small -> restricted"},
        {"00000005", "Value too big -> restricted"},
        {"00000008", "Invalid value -> not accepted"},
        {"00000009", "Invalid mode of operation -> not accepted"},
        {"00020000", "Object has no lower limit!"},
        {"00030000", "Object has no upper limit!"},
        {"00040000", "Object does not exist"},
        {"00050000", "Object write protected by servo"},
        {"00000007", "Service information: 7"},
        {"0000abcd", "Service information: ABCD"},
        {"00812345", "Service information: 800000"},
        {"01812345", "Service information: 1812345"},
        {"0000002G", "unknown return code: 0000002G"},
        {"", "unknown return code: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tcomm_error::get_return_code_text(QString::fromLatin1(c.code)), QString::fromLatin1(c.text)) << c.code;
}

TEST_F(CommErrorTest, QueueKeepsOrderAndLimit)
{
    Tcomm_error e;
    EXPECT_FALSE(e.messages_pending());
    EXPECT_EQ(e.get_first_message(), QString());
    for (int i = 0; i < Tcomm_error::max_lines; ++i)
        e.add_error_message_line(QString::number(i));
    ScriptedBoxes boxes;
    // The queue now holds max_lines entries, so one more line must raise the box and be discarded.
    // The count stays at 1000, and the two reads that remove "0" and "1" from the front leave 998.
    boxes.expect(QStringLiteral("TComm_error.add_error_message_line: overflow!"));
    e.add_error_message_line(QStringLiteral("dropped"));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(e.queued_count(), 1000);
    EXPECT_EQ(e.get_first_message(), QStringLiteral("0"));
    EXPECT_EQ(e.get_first_message(), QStringLiteral("1"));
    EXPECT_EQ(e.queued_count(), 998);
}

TEST_F(CommErrorTest, ShowMessagesJoinsLinesAndEmptiesTheQueue)
{
    Tcomm_error e;
    e.add_error_message_line(QStringLiteral("a"));
    e.add_error_message_line(QStringLiteral("b"));
    e.add_error_message_line(QStringLiteral("c"));
    ScriptedBoxes boxes;
    // A carriage return follows each line, the last one included, so three queued lines make one
    // box text and not three boxes.
    boxes.expect(QStringLiteral("a\rb\rc\r"));
    e.show_messages();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(e.messages_pending());
    e.show_messages();  // nothing queued: no box
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(e.take_clear_request());
}

}  // namespace
}  // namespace tvx::test
