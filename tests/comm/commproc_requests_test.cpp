// Requests and answers of the communication processor against the drive emulator: the
// step-counter contract, every command family with its exact line, templates, checksum
// mode, raw lines, the hold of a window, withdrawal and the poll's handling of stray lines.
#include "comm/commproc_testkit.h"

#include <type_traits>

namespace tvx::test {
namespace {

// Operands that could be confused do not convert into each other.
static_assert(!std::is_convertible_v<int, TimeoutClass>);
static_assert(!std::is_convertible_v<int, ScopeChannel>);
static_assert(!std::is_convertible_v<ScopeChannel, ScopeBlock>);
static_assert(!std::is_convertible_v<int, WordAddress>);
// A requires-expression turns an ill-formed call into false instead of a compile error, so the
// wrong operand order can be asserted against. Nothing is constructed or called here; the
// parameters exist only for the type check.
template <class P>
concept can_send_command = requires(P p, std::int32_t& c) { p.send_command(nullptr, c, QString(), TimeoutClass{1}); };
template <class P>
concept send_command_swapped = requires(P p, std::int32_t& c) { p.send_command(nullptr, c, TimeoutClass{1}, QString()); };
// The positive half gives the negated half its meaning: if send_command changed its parameters
// altogether, the swapped call would still fail to compile and the negation alone would go on
// passing.
static_assert(can_send_command<TCommProc> && !send_command_swapped<TCommProc>);
template <class P>
concept scope_swapped = requires(P p, std::int32_t& c) { p.read_scope_data(nullptr, c, ScopeBlock{1}, ScopeChannel{1}); };
static_assert(!scope_swapped<TCommProc>);
// An address and a data word are both small numbers, and exchanging them would write the address
// as data to some other word. The WordAddress wrapper makes that exchange a compile error.
template <class P>
concept write_ip_swapped = requires(P p, std::int32_t& c) { p.write_ip(nullptr, c, std::uint16_t{1}, WordAddress{1}); };
static_assert(!write_ip_swapped<TCommProc>);

using CommProcRequests = CommProcTest;

// This is the contract the step machines rest on: a request that returns true adds one to the
// caller's counter, and the getter adds one more when it hands over the answer. One read therefore
// takes step from 0 through 1 to 2, and a false from either side means calling again in the same
// step.
TEST_F(CommProcRequests, AcceptedRequestMovesCounterOnceAndGetterOnceMore)
{
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    EXPECT_EQ(step, 1);
    EXPECT_EQ(proc.state(), com_wait);

    // Busy: another request is refused and leaves the counter alone.
    std::int32_t other = 7;
    // The counter starts at 7 rather than 0, so that both a reset and an increment on refusal
    // would show. The later 8 proves that acceptance adds one and does not assign a fixed number.
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    EXPECT_EQ(other, 7);

    // Pending: the getter gives false and changes nothing.
    std::uint32_t v = 0;
    // No poll has run since the request, so the answer cannot have been taken from the line yet.
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(step, 1);

    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(step, 2);
    EXPECT_EQ(v, 0x00010000u);
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    // A single line in the transcript also shows that the refused request of window_b put nothing
    // on the line and was not queued for later.
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("or:0030")});

    // The same request from the other window now goes through.
    EXPECT_TRUE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    EXPECT_EQ(other, 8);
}

// An answer can be fetched once. read_value has already taken it, with step at 2 and the state
// back at com_idle, so a further getter call is a sequence error of the caller: it returns false,
// leaves the counter at 2 and drives the processor into com_error.
TEST_F(CommProcRequests, GetterWithoutPendingRequestRaisesCommunicationError)
{
    std::uint32_t v = 0;
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(step, 2);
    EXPECT_EQ(proc.state(), com_error);
    EXPECT_TRUE(log.contains(QStringLiteral("bad state processor (com_idle)")));
    EXPECT_TRUE(log.contains(QStringLiteral("error found! -> fon_com_error")));
    EXPECT_FALSE(env.basic_read);
    // Starting at true makes the later false meaningful: the call has to write the flag, and it
    // reports a sequence error, not a failed port.
    bool port_failed = true;
    EXPECT_TRUE(proc.com_error_pending(port_failed));
    EXPECT_FALSE(port_failed);

    // Every request is refused until a reset.
    EXPECT_FALSE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    // reset brings com_error back to com_idle. It does not do the same for com_inactive, which
    // needs a new Open, as the last test shows.
    proc.reset();
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
}

TEST_F(CommProcRequests, ObjectReadFamiliesSendTheirLines)
{
    struct Case {
        const char* name;
        ReadKind kind;
        const char* line;
        std::uint32_t expected;
    };
    // The kind selects the prefix, "or" for value and "oi" for intern, and the CAN object gets an
    // additional "2:" ahead of its address. A name may also be a number: decimal 48 is 3 * 16, so
    // "48", "$0030" and spdc_ctrl_gain all reach object 0030 and read the same value.
    const Case cases[] = {
        {"spdc_ctrl_gain", ReadKind::value, "or:0030", 0x00010000u},
        {"currc_i_max", ReadKind::intern, "oi:0040", 0x00080000u},
        {"can_node_id", ReadKind::value, "or:2:0100", 1u},
        {"48", ReadKind::value, "or:0030", 0x00010000u},     // by number, decimal
        {"$0030", ReadKind::value, "or:0030", 0x00010000u},  // by number, hex
        {"0x94", ReadKind::value, "or:0094", 12345u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.clear_transcript();
        ASSERT_TRUE(proc.read_c_obj_timeout(owner, step, QString::fromLatin1(c.name), c.kind, TimeoutClass{1}));
        std::uint32_t v = 0;
        ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(drive.transcript(), QStringList{QString::fromLatin1(c.line)});
    }
}

TEST_F(CommProcRequests, SignedAndUnsignedGettersHandOverTheBits)
{
    // On the line -5 is the bit pattern FFFFFFFB. The signed getter must return those 32 bits as
    // -5, without clamping or a range error.
    drive.set_value(QStringLiteral("spdc_n_ref_lim_pos"), -5);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_n_ref_lim_pos")));
    std::int32_t s = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_li_ok(step, s); }));
    EXPECT_EQ(s, -5);

    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    std::uint32_t u = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_lw_ok(step, u); }));
    EXPECT_EQ(u, 0x00010000u);
}

// A getter of the wrong signedness is a programming slip, not a line fault: the bits are still
// delivered, -2 as 0xFFFFFFFE, and the state stays com_idle. Two rounds run against one expected
// box, because a window that reads cyclically must not raise the message each time.
TEST_F(CommProcRequests, WrongSignednessGetterWarnsOnceAndStillDelivers)
{
    drive.set_value(QStringLiteral("spdc_n_ref_lim_pos"), -2);
    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("fatal error 1: TCommProc.read_c_obj_lw_ok: fatal error: the comm object is not "
                                "unsigned!spdc_n_ref_lim_pos"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_n_ref_lim_pos")));
        std::uint32_t u = 0;
        ASSERT_TRUE(run_until([&] { return proc.read_c_obj_lw_ok(step, u); }));
        EXPECT_EQ(u, 0xFFFFFFFEu);
        EXPECT_EQ(proc.state(), com_idle);
    }
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommProcRequests, UnknownObjectGivesNoSignednessWarning)
{
    // A signed object is read successfully first, so signedness left over from it would make the
    // unsigned getter below raise a second box. The count of one at the end rules that out.
    std::int32_t s = 0;
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_n_ref_lim_pos")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_li_ok(step, s); }));
    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("cannot find comm-obj <gone>"));
    // The failed lookup still counts as an accepted request. Its getter passes at once, without a
    // poll, and overwrites u, preset to 1, with 0.
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("gone")));
    std::uint32_t u = 1;
    EXPECT_TRUE(proc.read_c_obj_lw_ok(step, u));  // only the lookup's message
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(boxes.shown().size(), 1u);
}

// read_c_borders_ok has no output for the value. The limit goes to the environment under the
// object's name with a flag for upper or lower, so the checks look at env.limits and not at a
// variable.
TEST_F(CommProcRequests, LimitReadsStoreTheLimit)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        const char* line;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"spdc_ctrl_gain", 0, "on:0030", 0u},
        {"spdc_ctrl_gain", 1, "ox:0030", 0x00FFFFFFu},
        {"can_node_id", 0, "on:0100", 1u},  // CAN objects are asked without prefix
        {"can_node_id", 1, "ox:0100", 127u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        drive.clear_transcript();
        // Emptied for each row, so that the size of 1 below means exactly one limit stored by this
        // request.
        env.limits.clear();
        const bool started = c.kind == 0 ? proc.read_c_border_min(owner, step, QString::fromLatin1(c.name))
                                         : proc.read_c_border_max(owner, step, QString::fromLatin1(c.name));
        ASSERT_TRUE(started);
        ASSERT_TRUE(run_until([&] { return proc.read_c_borders_ok(step); }));
        EXPECT_EQ(drive.transcript(), QStringList{QString::fromLatin1(c.line)});
        ASSERT_EQ(env.limits.size(), 1u);
        EXPECT_EQ(env.limits[0].name, QString::fromLatin1(c.name));
        EXPECT_EQ(env.limits[0].value, c.expected);
        EXPECT_EQ(env.limits[0].upper, c.kind == 1);
    }
}

// A refusal still completes the request: the getter passes and the step machine goes on. Only
// last_answer_kind tells it from a good answer, and the drive's code 00020000 must stay out of
// env.limits, where it would pass for a real limit.
TEST_F(CommProcRequests, RefusedLimitReadStoresNoLimit)
{
    proc.set_err_mode(em_ignore);
    ASSERT_TRUE(proc.read_c_border_min(owner, step, QStringLiteral("posc_kv")));  // has no limits
    ASSERT_TRUE(run_until([&] { return proc.read_c_borders_ok(step); }));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
    EXPECT_EQ(proc.last_return_code(), QStringLiteral("00020000"));
    EXPECT_TRUE(env.limits.empty());
}

TEST_F(CommProcRequests, WriteSendsTheValueAndTheDriveTakesIt)
{
    ASSERT_TRUE(write_value(QStringLiteral("spdc_ctrl_gain"), 0x1234));
    // The value is padded to eight hex digits whatever its size, so 0x1234 goes out as 00001234.
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("ow:0030:00001234")});
    qint32 v = 0;
    ASSERT_TRUE(drive.value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, 0x1234);

    // Negative values go out as their two's complement; unsigned writes as they are.
    drive.clear_transcript();
    ASSERT_TRUE(write_value(QStringLiteral("spdc_n_ref_lim_pos"), 0));
    ASSERT_TRUE(proc.write_c_obj_lw(owner, step, QStringLiteral("srvc_commiss_state"), 0xFFFFFFFFu));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    // As a signed -1 this produces the same eight digits as the unsigned 0xFFFFFFFF above. No
    // position-set pointer was written in this test, so the set's field goes straight out; after a
    // pointer write the processor first reads 2700 back, as the hold test shows.
    ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("posi_bus0_x_end_h"), -1));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(drive.transcript(), (QStringList{QStringLiteral("ow:0032:00000000"), QStringLiteral("ow:0025:FFFFFFFF"),
                                               QStringLiteral("ow:2701:FFFFFFFF")}));
}

TEST_F(CommProcRequests, PointerWriteSelectsThePositionSetBeforeTheAnswer)
{
    ASSERT_TRUE(proc.write_c_obj_lw(owner, step, QStringLiteral("posi_bus0_pointer"), 5));
    // Checked before any poll: the processor's own note of the selected set changes when the
    // request is accepted, while the drive's set is checked only after the answer.
    EXPECT_EQ(proc.commblock()->get_position_no(), 5);
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(drive.position_set(), 5);
}

TEST_F(CommProcRequests, ExistsTestTellsPresentFromAbsent)
{
    struct Case {
        std::uint16_t adr;
        const char* line;
        std::uint32_t result;
    };
    // The last row is not a missing object as such: 0100 is can_node_id, which answers to
    // "or:2:0100". The test by address sends the plain form without that prefix, so it reports 0.
    const Case cases[] = {{0x0030, "or:0030", 1}, {0x0999, "or:0999", 0}, {0x0100, "or:0100", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        drive.clear_transcript();
        ASSERT_TRUE(proc.test_c_obj_adr(owner, step, c.adr));
        // 99 is neither possible result, so the getter must have written r for either row to pass.
        std::uint32_t r = 99;
        ASSERT_TRUE(run_until([&] { return proc.test_c_obj_adr_ok(step, r); }));
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(drive.transcript(), QStringList{QString::fromLatin1(c.line)});
    }
}

// Covers the word image in both widths: reads take one exchange, while writes take two by default,
// because the drive first echoes the request and stores the word only after the confirming "OK!".
TEST_F(CommProcRequests, WordImageReadsAndConfirmedWrites)
{
    drive.set_word(0x123, 0xBEEF);
    ASSERT_TRUE(proc.read_ip(owner, step, WordAddress{0x123}));
    std::uint16_t w = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_ip_ok(step, w); }));
    EXPECT_EQ(w, 0xBEEF);

    // Two stages: echo with "?", then "OK!" and the done line; only then the getter passes.
    drive.clear_transcript();
    const std::int32_t before = step;
    ASSERT_TRUE(proc.write_ip(owner, step, WordAddress{0x123}, 0x00FF));
    EXPECT_EQ(proc.state(), com_wait1);
    bool echo_seen = false;
    // run_until would hide the state in between, so the loop polls by hand and samples it after
    // each pass: com_wait1 while the echo is due, then com_wait while the done line is due. The
    // getter in the condition ends the loop; if 400 passes were not enough, the counter check
    // below would fail.
    for (int i = 0; i < 400 && !proc.answer_ok(step); ++i) {
        pass();
        echo_seen = echo_seen || proc.state() == com_wait;
    }
    EXPECT_TRUE(echo_seen);
    EXPECT_EQ(step, before + 2);
    EXPECT_EQ(drive.transcript(), (QStringList{QStringLiteral("SIP:123:00FF"), QStringLiteral("OK!")}));
    EXPECT_EQ(drive.word(0x123), 0x00FF);

    // The long form follows the same two stages with eight digits. The read back adds only its own
    // line, with no confirmation after it.
    drive.clear_transcript();
    ASSERT_TRUE(proc.write_ipl(owner, step, WordAddress{0x200}, 0x12345678u));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    ASSERT_TRUE(proc.read_ipl(owner, step, WordAddress{0x200}));
    std::uint32_t l = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_ipl_ok(step, l); }));
    EXPECT_EQ(l, 0x12345678u);
    EXPECT_EQ(drive.transcript(),
              (QStringList{QStringLiteral("SIPL:200:12345678"), QStringLiteral("OK!"), QStringLiteral("RIPL:200")}));
}

// In immediate mode the "!" at the end of the line takes the place of the echo and the separate
// "OK!". The state therefore goes directly to com_wait, and each write leaves one line in the
// transcript. Addresses are padded to three digits and long values to eight, so 0x010 and 0xA0000
// become 010 and 000A0000.
TEST_F(CommProcRequests, ImmediateWritesNeedNoConfirmation)
{
    proc.set_write_immediate(true);
    ASSERT_TRUE(proc.write_ip(owner, step, WordAddress{0x123}, 0x00FF));
    EXPECT_EQ(proc.state(), com_wait);
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    ASSERT_TRUE(proc.write_ipl(owner, step, WordAddress{0x010}, 0xA0000u));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(drive.transcript(), (QStringList{QStringLiteral("SIP:123:00FF!"), QStringLiteral("SIPL:010:000A0000!")}));
    EXPECT_EQ(drive.word(0x123), 0x00FF);
}

TEST_F(CommProcRequests, CommandCodesAndSave)
{
    ASSERT_TRUE(proc.command_timeout(owner, step, CommandCode::save, TimeoutClass{5}));
    clock.advance(250);  // saving takes the drive a while
    std::uint32_t v = 77;
    ASSERT_TRUE(run_until([&] { return proc.command_ok(step, v); }));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("SAVE!")});

    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("fatal TCommProc.get_command_string"));
    const std::int32_t before = step;
    // The code 3 has no command string, yet the request returns true and the getter passes without
    // a poll. A false would read as busy, and a step machine would repeat the call without end;
    // the failure shows in last_answer_kind instead.
    EXPECT_TRUE(proc.command_timeout(owner, step, static_cast<CommandCode>(3), TimeoutClass{1}));
    EXPECT_TRUE(proc.answer_ok(step));
    EXPECT_EQ(step, before + 2);
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::failed);
    EXPECT_EQ(drive.transcript().size(), 1);  // nothing went out for the bad code
}

TEST_F(CommProcRequests, ScopeBlockDeliversSixteenSampleWords)
{
    std::vector<qint32> samples(48);
    for (int i = 0; i < 48; ++i)
        samples[static_cast<std::size_t>(i)] = i * 3 - 20;
    // 48 samples make three blocks of 16, and block 2 is the last, holding samples 32 to 47. Its
    // first sample is 32 * 3 - 20 = 76, sent as 0000004C; 16 words of eight digits give the 128
    // characters checked below.
    drive.set_recording(1, samples);
    ASSERT_TRUE(proc.read_scope_data(owner, step, ScopeChannel{1}, ScopeBlock{2}));
    QString digits;
    ASSERT_TRUE(run_until([&] { return proc.read_scope_data_ok(step, digits); }));
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("ROD:1:02")});
    ASSERT_EQ(digits.size(), 128);
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        // Parsed as unsigned and then cast, because QString::toInt rejects patterns from 80000000
        // upwards, which is how negative samples appear.
        EXPECT_EQ(static_cast<qint32>(digits.mid(i * 8, 8).toUInt(&ok, 16)), samples[static_cast<std::size_t>(32 + i)]);
        EXPECT_TRUE(ok);
    }
}

TEST_F(CommProcRequests, RawCommandReturnsTheLineWithoutCr)
{
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("BOOT?"), TimeoutClass{1}));
    QString answer;
    ASSERT_TRUE(run_until([&] { return proc.send_command_ok(step, answer); }));
    EXPECT_EQ(answer, QStringLiteral("APPLICATION"));
}

TEST_F(CommProcRequests, SendPlainAwaitsNothingAndTheLaterLineIsLoggedAndDropped)
{
    ASSERT_TRUE(proc.send_plain(owner, step, QStringLiteral("INIT!")));
    // One step only: no getter belongs to this call, and the processor is free again at once. A
    // caller that waited for an answer here would run into the sequence error shown above.
    EXPECT_EQ(step, 1);
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("INIT!")});

    // The drive's "DONE" arrives while nothing is pending: logged, dropped.
    clock.advance(300);
    pass(20);
    EXPECT_TRUE(log.contains(QStringLiteral("!com_idle! <DONE ")));
    EXPECT_EQ(proc.state(), com_idle);
    std::uint32_t v = 0;
    // The following read must get its own value, which shows that the dropped line left nothing
    // behind in the receive buffer.
    EXPECT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x00010000u);
}

TEST_F(CommProcRequests, UnsolicitedLineIsLoggedAndDropped)
{
    // The line is a well-formed answer for object 0030 but carries the value 1. Were it kept, the
    // read of the same object below would accept it and return 1 instead of 0x00010000.
    drive_sends(QByteArrayLiteral("0030:00000001\r"));
    pass(30);
    EXPECT_TRUE(log.contains(QStringLiteral("!com_idle! <0030:00000001 ")));
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_EQ(proc.get_buffer_string(), QString());
    std::uint32_t v = 0;
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x00010000u);
}

// A second line while the answer waits: the line is out of step, so the waiting answer may be
// the stale one. It is dropped and the read asked again; the window gets the drive's value.
TEST_F(CommProcRequests, SecondLineWhileAnswerWaitsIsDroppedAndTheReadAskedAgain)
{
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    // Polls without calling the getter. The getter would take the answer and return the processor
    // to com_idle, and the second line would then be merely unsolicited, not a sign that the line
    // is out of step.
    for (int i = 0; i < 40 && proc.state() != com_answer; ++i)
        pass();
    ASSERT_EQ(proc.state(), com_answer);
    drive_sends(QByteArrayLiteral("0030:0000FFFF\r"));
    pass(30);
    EXPECT_TRUE(log.contains(QStringLiteral("error: answer already got!")));
    EXPECT_TRUE(log.contains(QStringLiteral("line out of step: asked again >or:")));
    std::uint32_t v = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(v, 0x00010000u);
    // Two lines: the read itself and its repetition. The injected 0000FFFF reaches the window at
    // no point.
    EXPECT_EQ(drive.transcript().size(), 2);
}

TEST_F(CommProcRequests, AnswerTemplatesAcceptLowerCaseHexAndStrayBytes)
{
    drive.set_lower_case_hex(true);
    drive.set_stray_bytes(true);
    // 0x2A is chosen because it contains a hex letter, so the answer really differs in lower case,
    // as 0000002a.
    drive.set_value(QStringLiteral("spdc_ctrl_gain"), 0x2A);
    std::uint32_t v = 0;
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x2Au);
    ASSERT_TRUE(write_value(QStringLiteral("spdc_ctrl_gain"), 3));
    EXPECT_EQ(proc.get_error_total(), 0);
    EXPECT_EQ(drive.transcript().size(), 2);  // no resend was needed
}

TEST_F(CommProcRequests, ChecksumModeSignsRequestsAndChecksAnswers)
{
    // The text is put in upper case and given a colon, and the low byte of the character sum, that
    // colon included, follows in hex. For "OR:0014:" the sum is 474, or 0x1DA, so the signed line
    // is "OR:0014:DA". The test computes the byte itself and does not rely on the function under
    // test.
    EXPECT_EQ(TCommProc::add_checksum(QStringLiteral("or:0014")),
              QStringLiteral("OR:0014:") +
                  QString::number((('O' + 'R' + ':' + '0' + '0' + '1' + '4' + ':') & 0xFF), 16).toUpper());
    // A closing CR has to remain the last character, since it ends the line for the receiver; the
    // checksum is placed ahead of it.
    EXPECT_EQ(TCommProc::add_checksum(QStringLiteral("ow:0030:00000001\r")).right(1), QStringLiteral("\r"));
    // Verification accepts a line with its CR still attached. The correct byte for
    // "0030:00010000:" is B8 (sum 696, less 512, gives 184), so the next line's 00 fails, and "AB"
    // is too short to hold a checksum field at all.
    EXPECT_TRUE(TCommProc::test_checksum(TCommProc::add_checksum(QStringLiteral("0030:00010000")) + QChar(13)));
    EXPECT_FALSE(TCommProc::test_checksum(QStringLiteral("0030:00010000:00")));
    EXPECT_FALSE(TCommProc::test_checksum(QStringLiteral("AB\r")));

    proc.set_checksum(true);
    EXPECT_TRUE(log.contains(QStringLiteral("checksum ON")));
    std::uint32_t v = 0;
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x00010000u);
    ASSERT_TRUE(write_value(QStringLiteral("spdc_ctrl_gain"), 7));  // the answer stays "OK!"
    ASSERT_TRUE(proc.read_ipl(owner, step, WordAddress{0x010}));   // RIPL never carries one
    std::uint32_t l = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_ipl_ok(step, l); }));
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("BOOT?"), TimeoutClass{1}));  // nor raw lines
    QString raw;
    ASSERT_TRUE(run_until([&] { return proc.send_command_ok(step, raw); }));
    EXPECT_EQ(drive.transcript(),
              (QStringList{TCommProc::add_checksum(QStringLiteral("or:0030")),
                           TCommProc::add_checksum(QStringLiteral("ow:0030:00000007")), QStringLiteral("RIPL:010"),
                           QStringLiteral("BOOT?")}));
    EXPECT_EQ(proc.get_error_total(), 0);
}

TEST_F(CommProcRequests, ChecksumMismatchIsABadAnswerAndResent)
{
    // With the emulator detached nothing answers by itself, so the test decides the exact bytes,
    // including a wrong checksum that the emulator would not produce here.
    drive.detach();
    proc.set_checksum(true);
    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("checksum error (1)"));
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    drive_sends(QByteArrayLiteral("0030:00010000:00\r"));
    pass(20);
    EXPECT_TRUE(log.contains(QStringLiteral("resend: >") + TCommProc::add_checksum(QStringLiteral("or:0030"))));
    // The bad answer brings the error total to 3, and the good one after the resend takes it down
    // to 2. Isolated faults thus fade with good traffic, while repeated ones add up.
    EXPECT_EQ(proc.get_error_total(), 3);
    drive_sends(TCommProc::add_checksum(QStringLiteral("0030:00010000")).toLatin1() + '\r');
    std::uint32_t v = 0;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(v, 0x00010000u);
    EXPECT_EQ(proc.get_error_total(), 2);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommProcRequests, WithdrawnAnswerIsDroppedWhenItArrives)
{
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    proc.cancel_answer(&window_b);  // not the owner: nothing happens
    // Withdrawing does not free the processor at once. The drive's answer is still on its way and
    // has to be received and dropped first; otherwise the next request could take it for its own.
    proc.cancel_answer(owner);
    pass(40);
    EXPECT_EQ(proc.state(), com_idle);
    std::int32_t other = 0;
    std::uint32_t v = 0;
    ASSERT_TRUE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(other, v); }));
}

TEST_F(CommProcRequests, WithdrawnAnswerThatAlreadyArrivedIsDroppedByThePoll)
{
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    for (int i = 0; i < 40 && proc.state() != com_answer; ++i)
        pass();
    ASSERT_EQ(proc.state(), com_answer);
    // The answer is already waiting and no getter will come for it now. One poll has to clear it,
    // or the processor would stay busy for the other windows.
    proc.cancel_answer(owner);
    pass();
    EXPECT_EQ(proc.state(), com_idle);
}

TEST_F(CommProcRequests, WithdrawnRequestWithoutAnswerFreesTheProcessorAtItsDeadline)
{
    // With silence injected no answer comes to release the withdrawn request, so only its deadline
    // can end it.
    drive.inject(emu::Fault::silence);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    proc.cancel_answer(owner);
    pass(10);
    EXPECT_EQ(proc.state(), com_wait);
    // The timeout is 2500 ticks and ends only when the clock is past it, hence 2501. A withdrawn
    // request then ends quietly in com_idle, with a log entry and no communication error.
    clock.advance(2501);
    pass();
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_TRUE(log.contains(QStringLiteral("withdrawn request expired: or:0030")));
    std::int32_t other = 0;
    std::uint32_t v = 0;
    ASSERT_TRUE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(other, v); }));
    EXPECT_EQ(proc.state(), com_idle);
}

// A name that cannot be resolved fails before anything reaches the line. Each kind of request
// still completes its pair of steps, so a window's step machine runs on; the box and
// last_answer_kind carry the failure.
TEST_F(CommProcRequests, UnknownNameEndsAsAnsweredFailureWithoutCommunicationError)
{
    struct Case {
        const char* message;
        std::function<bool()> start;
        std::function<bool()> get;
    };
    std::uint32_t v = 5;
    const QString bad = QStringLiteral("no_such_object");
    const Case cases[] = {
        {"fatal error 1 TCommProc.read_c_obj_timeout: cannot find comm-obj <no_such_object>",
         [&] { return proc.read_c_obj(owner, step, bad); }, [&] { return proc.read_c_obj_ok(step, v); }},
        {"fatal error 1 TCommProc.read_c_borders: cannot find comm-obj <no_such_object>",
         [&] { return proc.read_c_border_max(owner, step, bad); }, [&] { return proc.read_c_borders_ok(step); }},
        {"fatal error 1 TCommProc.write_c_obj_timeout: cannot find comm-obj <no_such_object>",
         [&] { return proc.write_c_obj_lw(owner, step, bad, 1u); }, [&] { return proc.answer_ok(step); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScriptedBoxes boxes;
        boxes.expect(QString::fromLatin1(c.message));
        const std::int32_t before = step;
        EXPECT_TRUE(c.start());
        EXPECT_EQ(step, before + 1);
        // No poll lies between request and getter: the failure is recorded with the request and
        // can be fetched immediately.
        EXPECT_TRUE(c.get());
        EXPECT_EQ(step, before + 2);
        EXPECT_EQ(proc.last_answer_kind(), AnswerKind::failed);
        EXPECT_EQ(proc.state(), com_idle);
        EXPECT_TRUE(boxes.all_consumed());
    }
    // v started at 5, so the read's getter wrote 0 and did not leave an old value that a window
    // might show as current.
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(drive.transcript().isEmpty());
    bool port_failed = false;
    EXPECT_FALSE(proc.com_error_pending(port_failed));
}

TEST_F(CommProcRequests, HoldKeepsOtherWindowsOutUntilReleased)
{
    ASSERT_TRUE(proc.hold(owner));
    EXPECT_FALSE(proc.hold(&window_b));
    std::int32_t other = 0;
    EXPECT_FALSE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    EXPECT_EQ(other, 0);

    // The holder's sequence: select a set, then write into it.
    ASSERT_TRUE(proc.write_c_obj_lw(owner, step, QStringLiteral("posi_bus0_pointer"), 3));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    // The processor is idle here, so it is the hold that refuses this write. If it went through,
    // the holder's next field would land in set 9 instead of set 3.
    EXPECT_FALSE(proc.write_c_obj_lw(&window_b, other, QStringLiteral("posi_bus0_pointer"), 9));
    // The set's field goes out once the drive showed the pointer (an "OK!" alone may be a
    // stale line in front of the pointer's refusal).
    drive.clear_transcript();
    ASSERT_TRUE(write_value(QStringLiteral("posi_bus0_x_end_h"), 4711));
    // The field write costs two lines: the processor reads the pointer back from 2700 first, then
    // writes the field. 4711 is 0x1267, sent as 00001267.
    EXPECT_EQ(drive.transcript(), (QStringList{QStringLiteral("or:2700"), QStringLiteral("ow:2701:00001267")}));
    qint32 v = 0;
    ASSERT_TRUE(drive.value_in_set(QStringLiteral("posi_bus0_x_end_h"), 3, &v));
    EXPECT_EQ(v, 4711);

    proc.release(&window_b);  // only the holder releases
    EXPECT_EQ(proc.holder(), owner);
    proc.release(owner);
    EXPECT_TRUE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
    EXPECT_EQ(other, 1);
}

TEST_F(CommProcRequests, HoldEndsWithTheWindowAndWithReset)
{
    ASSERT_TRUE(proc.hold(owner));
    // No request is pending, yet the call also gives up the hold. A hold surviving its window
    // would lock out the others until a reset.
    proc.cancel_answer(owner);  // the window is reset or closes
    EXPECT_EQ(proc.holder(), nullptr);
    ASSERT_TRUE(proc.hold(owner));
    proc.reset();
    EXPECT_EQ(proc.holder(), nullptr);
    std::int32_t other = 0;
    EXPECT_TRUE(proc.read_c_obj(&window_b, other, QStringLiteral("posc_kv")));
}

TEST_F(CommProcRequests, DelayElapsesInALaterPoll)
{
    proc.start_delay(0);
    EXPECT_FALSE(proc.start_delay_ok(step));
    pass();
    EXPECT_FALSE(proc.start_delay_ok(step));  // the tick has not passed the end yet
    clock.advance(1);
    pass();
    EXPECT_TRUE(proc.start_delay_ok(step));
    // The elapsed delay is not used up by asking: both calls succeed and each moves the counter,
    // so step ends at 2. A step machine must therefore leave the step after the first true.
    EXPECT_TRUE(proc.start_delay_ok(step));
    EXPECT_EQ(step, 2);

    // The end is exclusive: after exactly 100 ticks the delay is still running, and at 101 it is
    // over. The zero delay above follows the same rule and needs one tick.
    proc.start_delay(100);
    clock.advance(100);
    pass();
    EXPECT_FALSE(proc.start_delay_ok(step));
    clock.advance(1);
    pass();
    EXPECT_TRUE(proc.start_delay_ok(step));
}

// These hints let an idle loop sleep instead of polling in a circle. -1 stands for no deadline and
// no answer due. A hint that wrongly claimed nothing could move would delay an answer by the
// length of the sleep.
TEST_F(CommProcRequests, IdleLoopHintsTellWhenNothingCanMove)
{
    pass();
    EXPECT_FALSE(proc.waiting_for_bytes());
    EXPECT_EQ(proc.next_deadline(), -1);
    EXPECT_EQ(proc.answer_due_us(), -1);
    drive.inject(emu::Fault::silence);
    const Tick sent = get_tick_count();
    const std::int64_t before_us = TCommProc::steady_us();
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    const std::int64_t after_us = TCommProc::steady_us();
    // "or:0030" + CR out, "0030:XXXXXXXX" + CR in: 22 characters of 11 bits at 9600 baud.
    const std::int64_t line_us = 22 * ((11 * 1000000LL + 9599) / 9600);
    // One character takes 11 bits / 9600 baud = 1145.8 microseconds, rounded up to 1146, so 22 of
    // them take 25212. The due time counts from an instant inside the request call, which the test
    // can only bracket with the readings before and after.
    EXPECT_GE(proc.answer_due_us(), before_us + line_us);
    EXPECT_LE(proc.answer_due_us(), after_us + line_us);
    pass();
    EXPECT_TRUE(proc.waiting_for_bytes());
    EXPECT_EQ(proc.next_deadline(), sent + 2501);  // the first tick beyond the deadline
    proc.start_delay(100);
    // The earlier of two deadlines wins: the delay ends at 101 ticks, well before the request's
    // timeout at 2501.
    EXPECT_EQ(proc.next_deadline(), sent + 101);
    drive_sends(QByteArrayLiteral("0"));
    pass();
    EXPECT_FALSE(proc.waiting_for_bytes());  // a byte came: there may be more
}

TEST_F(CommProcRequests, ReceiveBufferOverflowIsReportedAndCorrected)
{
    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("rec buffer overflow (corrected) AAAA"));
    // 1030 characters without a CR form no line and exceed the buffer. After 1024 of them it is
    // emptied and receiving goes on, so the remaining six are what the last check finds.
    drive_sends(QByteArray(1030, 'A'));
    pass(1030);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(proc.get_buffer_string(), QStringLiteral("AAAAAA"));
}

TEST_F(CommProcRequests, OpenCloseAndTheStatusText)
{
    // The fixture has already opened the port, so this call stems from the opening and not from
    // the test body.
    EXPECT_EQ(main_window.calls, QStringList{QStringLiteral("force_online")});
    EXPECT_EQ(proc.get_port(), QStringLiteral("memory"));
    EXPECT_EQ(proc.get_baudrate(), 9600);
    EXPECT_TRUE(proc.online_or_file());
    EXPECT_TRUE(proc.f_get_status_text().endsWith(QStringLiteral(" / com_idle")));
    EXPECT_TRUE(proc.f_get_status_text().startsWith(QStringLiteral("handle = ")));

    EXPECT_TRUE(proc.Close_port());
    EXPECT_EQ(proc.state(), com_inactive);
    EXPECT_FALSE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    EXPECT_TRUE(log.contains(QStringLiteral("com_inactive found!")));
    // reset cannot revive a closed port: it logs the state and leaves it as it is. Only a
    // successful Open leads out of com_inactive.
    proc.reset();
    EXPECT_TRUE(log.contains(QStringLiteral("TCommProc.reset: com_inactive!")));
    EXPECT_EQ(proc.state(), com_inactive);

    pair.host().set_open_error(QStringLiteral("busy"));
    EXPECT_FALSE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    EXPECT_TRUE(log.contains(QStringLiteral("TCommProc.open: fail")));
    EXPECT_EQ(proc.state(), com_inactive);
    bool port_failed = false;
    EXPECT_TRUE(proc.com_error_pending(port_failed));
    // This flag separates a port that could not be opened from the sequence error tested earlier,
    // where the same query gives false for it.
    EXPECT_TRUE(port_failed);

    pair.host().set_open_error(QString());
    EXPECT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    // The successful Open clears the pending error. port_failed still holds true from the check
    // above, so the false that follows was written by this call.
    EXPECT_FALSE(proc.com_error_pending(port_failed));
    EXPECT_FALSE(port_failed);
    EXPECT_TRUE(proc.test_port(QStringLiteral("memory")));
    // Choosing no connection makes Open return false as well. The port name is emptied and the
    // baud rate becomes -1, so settings of the earlier port do not linger.
    EXPECT_FALSE(proc.Open(cm_no_connection, QString(), QString(), 0));
    EXPECT_EQ(proc.get_port(), QString());
    EXPECT_EQ(proc.get_baudrate(), -1);
    std::uint32_t v = 0;
    const std::int32_t before = step;
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));  // without connection a getter never passes
    EXPECT_EQ(step, before);
}

}  // namespace
}  // namespace tvx::test
