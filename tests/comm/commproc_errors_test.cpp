// Time-outs, resends, the error budget, the error filter, drive error reports in each error
// mode, a drive without firmware and "RESET!", against the drive emulator on the test clock.
#include "comm/commproc_testkit.h"

namespace tvx::test {
namespace {

using CommProcErrors = CommProcTest;

TEST_F(CommProcErrors, SilentDriveTimesOutResendsAndEndsInError)
{
    // Two silences are needed, one for the request and one for its resend; a single one would let
    // the second line be answered, as in the next test.
    drive.inject(emu::Fault::silence, 2);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    std::uint32_t v = 0;
    pass(5);
    // The deadline for this request is 2500 ms and counts as passed only beyond it: at 2500
    // nothing happens, at 2501 the first time-out is noted.
    clock.advance(2500);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));  // not yet beyond the deadline
    EXPECT_EQ(proc.get_timeout_state(), 0);

    clock.advance(1);
    // The time-out is found while asking for the result, not during a pass. This call notes it,
    // sends the line again and still returns false.
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(proc.get_timeout_state(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("First timeout detected!(1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("timeout: try again >or:0030")));
    EXPECT_EQ(drive.transcript(), (QStringList{QStringLiteral("or:0030"), QStringLiteral("or:0030")}));
    EXPECT_EQ(log.timeouts, 1u);

    pass(5);
    clock.advance(2501);  // the resend keeps the time-out of the send before it
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(proc.get_timeout_state(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Multiple timeout detected!(1)")));
    EXPECT_EQ(log.timeouts, 2u);
    // The second time-out alone does not end the request. The state stays com_wait until the next
    // pass, which leaves room for a late answer.
    EXPECT_EQ(proc.state(), com_wait);

    pass();
    EXPECT_TRUE(log.contains(QStringLiteral("Too much timeouts! ==> error")));
    EXPECT_EQ(proc.state(), com_error);
    EXPECT_EQ(log.count(QStringLiteral("error found! -> fon_com_error")), 1);
    pass(5);  // reported once, not on every pass
    EXPECT_EQ(log.count(QStringLiteral("Too much timeouts! ==> error")), 1);
    // Starts as true so that the false is seen to be set by the call: a silent drive is an error
    // of the dialogue, not of the port.
    bool port_failed = true;
    EXPECT_TRUE(proc.com_error_pending(port_failed));
    EXPECT_FALSE(port_failed);
    EXPECT_EQ(step, 1);
}

TEST_F(CommProcErrors, AnswerToTheResendCountsAsSuccess)
{
    drive.inject(emu::Fault::silence, 1);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    std::uint32_t v = 0;
    clock.advance(2501);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    ASSERT_EQ(proc.get_timeout_state(), 1);
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(v, 0x00010000u);
    EXPECT_EQ(proc.get_timeout_state(), 0);
    pass(10);
    EXPECT_EQ(proc.state(), com_idle);
}

TEST_F(CommProcErrors, LateAnswerAfterRepeatedTimeoutStillCompletesTheRequest)
{
    // Time-outs fall at 2501 and 5002 ms, and the answer is due at 6000. The next 1000 ms bring
    // the clock to 6002, past that moment.
    drive.set_answer_delay_ms(6000);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    std::uint32_t v = 0;
    clock.advance(2501);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    clock.advance(2501);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    ASSERT_EQ(proc.get_timeout_state(), 2);
    // The first answer is on the line before the next idle pass.
    clock.advance(1000);
    // Puts the answer on the line without a pass of the processor. A pass with nothing to read
    // would take time-out state 2 to com_error.
    drive.poll();
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(v, 0x00010000u);
    drive.set_answer_delay_ms(0);
    clock.advance(5000);
    pass(40);  // the resend's answer comes too and is dropped as unsolicited
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_FALSE(log.contains(QStringLiteral("Too much timeouts!")));
}

TEST_F(CommProcErrors, MinimumClassLengthensShortTimeouts)
{
    // Class 3 is 5000 ms, class 0 is 500. With the minimum the request waits the longer time: 2600
    // ms pass without effect, and 2600 + 2401 = 5001 brings the first time-out.
    proc.set_min_timeout(TimeoutClass{3});
    drive.inject(emu::Fault::silence, 1);
    ASSERT_TRUE(proc.read_c_obj_timeout(owner, step, QStringLiteral("spdc_ctrl_gain"), ReadKind::value, TimeoutClass{0}));
    std::uint32_t v = 0;
    clock.advance(2600);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(proc.get_timeout_state(), 0);
    clock.advance(2401);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(proc.get_timeout_state(), 1);
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));

    // A reset clears the minimum: class 0 waits 500 ms again.
    proc.reset();
    drive.inject(emu::Fault::silence, 1);
    ASSERT_TRUE(proc.read_c_obj_timeout(owner, step, QStringLiteral("spdc_ctrl_gain"), ReadKind::value, TimeoutClass{0}));
    pass(2);
    clock.advance(501);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(proc.get_timeout_state(), 1);
}

TEST_F(CommProcErrors, InhibitedErrorsLeaveTheTimeoutSequenceWaiting)
{
    proc.inhibit_error(true);
    drive.inject(emu::Fault::silence, 2);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    std::uint32_t v = 0;
    clock.advance(2501);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    clock.advance(2501);
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    // With errors inhibited, the passes that would otherwise report the error leave everything
    // standing: the time-outs are counted up to 2, but the state does not move to com_error.
    pass(3);
    EXPECT_EQ(proc.state(), com_wait);
    EXPECT_EQ(proc.get_timeout_state(), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("error found!")));
}

TEST_F(CommProcErrors, ConfirmationStageTimesOutIntoError)
{
    drive.inject(emu::Fault::silence, 1);
    // Here one silence is enough: the log names stage 2, and the time-out leads straight to
    // com_error instead of a resend.
    ASSERT_TRUE(proc.write_ip(owner, step, WordAddress{0x100}, 1));
    pass(3);
    clock.advance(2501);
    EXPECT_FALSE(proc.answer_ok(step));
    EXPECT_TRUE(log.contains(QStringLiteral("Timeout detected!(2)")));
    EXPECT_EQ(proc.state(), com_error);
    EXPECT_EQ(drive.transcript().size(), 1);  // no resend in this stage
}

TEST_F(CommProcErrors, BadAnswersAreResentThreeTimesThenFail)
{
    // The request and its three resends meet four bad answers. Each counts 3 errors, hence the
    // total of 12 at the end; the fourth is not followed by another line.
    drive.inject(emu::Fault::garbage, 4);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    pass(60);
    EXPECT_EQ(log.count(QStringLiteral("resend: >or:0030")), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("check_answer : bad result")));
    EXPECT_EQ(proc.state(), com_error);
    EXPECT_EQ(drive.transcript().size(), 4);
    EXPECT_EQ(proc.get_error_total(), 12);
}

TEST_F(CommProcErrors, ErrorBudgetCarriesDebtAcrossRequests)
{
    // Each round adds 3 * 3 = 9 for the bad answers and takes off 1 for the good one that follows,
    // leaving 8; three rounds make 24.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        drive.inject(emu::Fault::garbage, 3);
        std::uint32_t v = 0;
        ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
        EXPECT_EQ(v, 0x00010000u);
    }
    EXPECT_EQ(proc.get_error_total(), 24);

    // A reset keeps the debt; the next request ends at its second bad answer.
    proc.reset();
    // From 24, the first bad answer gives 27, still below the limit of 30, and the line is resent.
    // The second gives 30 and ends the request before its own three resends are used up.
    drive.inject(emu::Fault::garbage, 2);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    pass(40);
    EXPECT_TRUE(log.contains(QStringLiteral("Too many Resends! (check communication)")));
    EXPECT_EQ(log.count(QStringLiteral("resend: >or:0030")), 10);  // 3 + 3 + 3 earlier, 1 now
    EXPECT_EQ(proc.state(), com_error);

    // Only opening pays the debt off.
    ASSERT_TRUE(proc.Close_port());
    ASSERT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    EXPECT_EQ(proc.get_error_total(), 0);
}

TEST_F(CommProcErrors, CountErrorsRules)
{
    // count_errors adds its first argument and tells whether the sum is below the second. The
    // limit plays no part for the negative amounts here, which return true even with 0, and an
    // amount of 0 does not add but empties the sum.
    EXPECT_TRUE(proc.count_errors(3, 30));
    EXPECT_EQ(proc.get_error_total(), 3);
    EXPECT_TRUE(proc.count_errors(-1, 0));
    EXPECT_TRUE(proc.count_errors(-5, 0));
    EXPECT_EQ(proc.get_error_total(), 0);  // never below 0
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(proc.count_errors(3, 30));
    EXPECT_FALSE(proc.count_errors(3, 30));  // 30 is no longer below the limit
    EXPECT_TRUE(proc.count_errors(0, 30));
    EXPECT_EQ(proc.get_error_total(), 0);
}

TEST_F(CommProcErrors, WrongAnswerOfAnAddressCommandIsLogged)
{
    drive.inject(emu::Fault::garbage, 1);
    ASSERT_TRUE(proc.read_ip(owner, step, WordAddress{0x010}));
    std::uint16_t w = 0;
    // The bad answer is logged and the command gets another try, so the read still succeeds in the
    // end.
    ASSERT_TRUE(run_until([&] { return proc.read_ip_ok(step, w); }));
    EXPECT_TRUE(log.contains(QStringLiteral("Wrong answer! expected: <$$$$:CIP:$$$$:$$$$ > got: <#?*~%&+ >")));
}

TEST_F(CommProcErrors, ErrorFilterLetsChosenCodesPassOnceOnly)
{
    proc.set_err_mode(em_collect);
    // Restricted: currc_i_max clamps and answers with code 5.
    ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("currc_i_max"), 0x7FFFFFFF));
    // Set after the request has been started and before its answer is read. The filter changes how
    // the answer is classed, not what it says: the return code stays available, but nothing
    // reaches the error list.
    proc.set_error_filter(1);
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::accepted_error);
    EXPECT_EQ(proc.last_return_code(), QStringLiteral("00000005"));
    QStringList errors;
    EXPECT_FALSE(proc.get_error_list(errors));

    // The filter was used up: the same answer is now a reported drive error.
    ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("currc_i_max"), 0x7FFFFFFF));
    ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
    ASSERT_TRUE(proc.get_error_list(errors));
    // A report ends with a line holding one blank, and the tests below count it as part of the
    // report.
    EXPECT_EQ(errors.last(), QStringLiteral(" "));

    // Filter 1 does not cover a refusal (code 3); filter 2 does.
    struct Case {
        std::uint8_t filter;
        AnswerKind kind;
    };
    for (const Case c : {Case{1, AnswerKind::drive_error}, Case{2, AnswerKind::accepted_error}}) {
        ASSERT_TRUE(proc.write_c_obj_lw(owner, step, QStringLiteral("spdc_ctrl_gain"), 0xFFFFFFFFu));
        proc.set_error_filter(c.filter);
        ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
        EXPECT_EQ(proc.last_answer_kind(), c.kind);
        EXPECT_EQ(proc.last_return_code(), QStringLiteral("00000003"));
    }
}

TEST_F(CommProcErrors, DriveErrorReportLinesByRequestType)
{
    proc.set_err_mode(em_collect);
    // The request is kept as a function, so that it starts inside the loop, after the list has
    // been emptied, and with the step as it stands then.
    struct Case {
        const char* what;
        std::function<bool()> start;
        QStringList lines;  // after the time and ": "
    };
    const Case cases[] = {
        {"read", [&] { return proc.read_c_obj(owner, step, QStringLiteral("srvc_reserved")); },
         {QStringLiteral("Error when reading communication object"),
          QStringLiteral("srvc_reserved (desc of srvc_reserved) ADR = 0x60"), QStringLiteral("Value too small -> not accepted"),
          QStringLiteral(" ")}},
        {"intern", [&] { return proc.read_c_obj_intern(owner, step, QStringLiteral("srvc_reserved")); },
         {QStringLiteral("Error when reading communication object act. value"),
          QStringLiteral("srvc_reserved (desc of srvc_reserved) ADR = 0x60"), QStringLiteral("Value too small -> not accepted"),
          QStringLiteral(" ")}},
        // By another window: the one that read it got no value and would not write it.
        {"write", [&] { return proc.write_c_obj_li(&window_b, step, QStringLiteral("srvc_reserved"), -2); },
         {QStringLiteral("Error when writing of communication object"),
          QStringLiteral("srvc_reserved (desc of srvc_reserved) ADR = 0x60"),
          QStringLiteral("VAL = 0xFFFFFFFE = -2(dec.)  Value too small -> not accepted"), QStringLiteral(" ")}},
        {"min", [&] { return proc.read_c_border_min(owner, step, QStringLiteral("srvc_reserved")); },
         {QStringLiteral("Error when reading lower limit comm-object"),
          QStringLiteral("srvc_reserved (desc of srvc_reserved) ADR = 0x60"), QStringLiteral("Value too small -> not accepted"),
          QStringLiteral(" ")}},
        {"max", [&] { return proc.read_c_border_max(owner, step, QStringLiteral("srvc_reserved")); },
         {QStringLiteral("Error when reading upper limit comm-object"),
          QStringLiteral("srvc_reserved (desc of srvc_reserved) ADR = 0x60"), QStringLiteral("Value too small -> not accepted"),
          QStringLiteral(" ")}},
    };
    // Without a third argument the error answer stays in force, here for all five requests; with
    // 1, as in other tests, it applies to one answer.
    drive.set_error_answer(QStringLiteral("srvc_reserved"), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        proc.set_err_mode(em_collect);  // empties the list
        ASSERT_TRUE(c.start());
        // answer_ok completes reads, writes and limit requests alike, so one loop serves all rows.
        ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
        EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
        QStringList got;
        ASSERT_TRUE(proc.get_error_list(got));
        ASSERT_EQ(got.size(), c.lines.size());
        // The first line begins with the time, so only its end is compared; the others must match
        // exactly.
        EXPECT_TRUE(got[0].endsWith(QStringLiteral(": ") + c.lines[0])) << got[0].toStdString();
        EXPECT_EQ(got.mid(1), c.lines.mid(1));
    }
    // Error codes sent by the drive are valid answers and add nothing to the error total, unlike
    // garbage on the line.
    EXPECT_EQ(proc.get_error_total(), 0);
}

TEST_F(CommProcErrors, DriveErrorAnswerCompletesTheReadWithZero)
{
    proc.set_err_mode(em_ignore);
    drive.set_error_answer(QStringLiteral("spdc_ctrl_gain"), 0x40000, 1);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    // A preset other than 0 shows that the call really overwrites it. The code is kept as eight
    // hex digits, 0x40000 as "00040000", and is empty again after the good answer below.
    std::uint32_t v = 99;
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(proc.last_return_code(), QStringLiteral("00040000"));
    EXPECT_EQ(step, 2);
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x00010000u);
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::good);
    EXPECT_EQ(proc.last_return_code(), QString());
}

TEST_F(CommProcErrors, ErrorModesQueueKeepAndIgnore)
{
    drive.set_error_answer(QStringLiteral("posc_kv"), 0x50000);

    // 1: queued for the error window.
    proc.set_err_mode(em_queue);
    std::uint32_t v = 0;
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    // A report is four lines: heading with the time, object, text of the code, and the blank line.
    // get_first_message takes them out one by one, so the queue is empty for the next part.
    ASSERT_EQ(comm_error.queued_count(), 4);
    EXPECT_TRUE(comm_error.get_first_message().endsWith(QStringLiteral(": Error when reading communication object")));
    EXPECT_EQ(comm_error.get_first_message(), QStringLiteral("posc_kv (desc of posc_kv) ADR = 0x50"));
    EXPECT_EQ(comm_error.get_first_message(), QStringLiteral("Object write protected by servo"));
    EXPECT_EQ(comm_error.get_first_message(), QStringLiteral(" "));

    // 1 while a window holds the exclusive mode: shown at once.
    env.preserved = QStringLiteral("firmw");
    {
        ScriptedBoxes boxes;
        // The queue is passed over in this case: the lines come in one box, joined by carriage
        // returns, and none stays pending.
        boxes.expect(QStringLiteral("posc_kv (desc of posc_kv) ADR = 0x50\rObject write protected by servo\r \r"));
        ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
        ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_FALSE(comm_error.messages_pending());
    }
    env.preserved.clear();

    // 2: only the code is kept, until the next send.
    proc.set_err_mode(em_keep);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_EQ(proc.get_kept_return_code(), QStringLiteral("00050000"));
    EXPECT_FALSE(comm_error.messages_pending());
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(proc.get_kept_return_code(), QString());

    // 3: nothing at all.
    proc.set_err_mode(em_ignore);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    EXPECT_FALSE(comm_error.messages_pending());
    EXPECT_EQ(proc.get_kept_return_code(), QString());
    // Ignoring concerns the report only. No text and no kept code remain, yet the answer is still
    // classed as drive_error.
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
}

TEST_F(CommProcErrors, SpecialErrorTexts)
{
    proc.set_err_mode(em_collect);
    const QString text1800 = english_texts().value(1800);
    const QString text1801 = english_texts().value(1801);
    // Each row names an object and a code for which the ordinary report is replaced. Object and
    // direction both matter: code 2 gives text 1800 on a ramp write, whereas on srvc_reserved it
    // gives the usual "Value too small" report.
    struct Case {
        const char* what;
        const char* object;
        std::uint32_t code;  // as the drive sends it (hex digits of the decimal reading)
        bool write;
        QString expected;  // the only line before " "
    };
    const Case cases[] = {
        {"speed limit 8000003", "spdc_n_ref_lim_pos", 0x8000003, false, text1800},
        {"write acc", "posi_bus0_a_acc", 0x2, true, text1800},
        {"write dec", "posi_bus0_a_dec", 0x3, true, text1800},
        {"read acc 8000004", "posi_bus0_a_acc", 0x8000004, false, text1801},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        proc.set_err_mode(em_collect);
        drive.set_error_answer(QString::fromLatin1(c.object), c.code, 1);
        ASSERT_TRUE(c.write ? proc.write_c_obj_li(owner, step, QString::fromLatin1(c.object), 5)
                            : proc.read_c_obj(owner, step, QString::fromLatin1(c.object)));
        ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
        QStringList got;
        ASSERT_TRUE(proc.get_error_list(got));
        // The special text stands alone, without the time, the object or the value; only the blank
        // line follows it.
        EXPECT_EQ(got, (QStringList{c.expected, QStringLiteral(" ")}));
    }
}

TEST_F(CommProcErrors, NonDecimalCodeOnAPositionRampWriteShowsItsOwnText)
{
    // "0000000A" does not convert as a decimal number: the ordinary report with the return
    // code's own text, not the ramp text.
    const QString text1722 = english_texts().value(1722);
    for (const char* object : {"posi_bus0_a_acc", "posi_bus0_a_dec"}) {
        SCOPED_TRACE(object);
        proc.set_err_mode(em_collect);
        drive.set_error_answer(QString::fromLatin1(object), 0xA, 1);
        ASSERT_TRUE(proc.write_c_obj_li(owner, step, QString::fromLatin1(object), 5));
        ASSERT_TRUE(run_until([&] { return proc.answer_ok(step); }));
        QStringList got;
        ASSERT_TRUE(proc.get_error_list(got));
        ASSERT_EQ(got.size(), 4) << got.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(got[0].endsWith(QStringLiteral(": ") + text1722)) << got[0].toStdString();
        EXPECT_TRUE(got[1].startsWith(QString::fromLatin1(object) + QStringLiteral(" ("))) << got[1].toStdString();
        // For a write, the third line also carries the value: 5 appears in hex and in decimal,
        // followed by the text of the code.
        EXPECT_EQ(got[2], QStringLiteral("VAL = 0x5 = 5(dec.)  ") + Tcomm_error::get_return_code_text(QStringLiteral("0000000A")));
        EXPECT_EQ(got[3], QStringLiteral(" "));
    }
}

TEST_F(CommProcErrors, Code8000004IgnoresThatAnswerOnly)
{
    proc.set_err_mode(em_collect);
    drive.set_error_answer(QStringLiteral("posc_kv"), 0x8000004, 1);
    std::uint32_t v = 0;
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    QStringList got;
    // The list stays empty although the mode is em_collect. On a ramp read the same code gives
    // text 1801 instead, so the object decides as well.
    EXPECT_FALSE(proc.get_error_list(got));
    EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
    EXPECT_EQ(proc.get_err_mode(), em_collect);

    // A second error with another code is reported in full, which shows that collecting goes on
    // after the ignored answer.
    drive.set_error_answer(QStringLiteral("posc_kv"), 0x8, 1);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("posc_kv")));
    ASSERT_TRUE(run_until([&] { return proc.read_c_obj_ok(step, v); }));
    ASSERT_TRUE(proc.get_error_list(got));
    EXPECT_EQ(got.size(), 4);
    EXPECT_EQ(got[2], QStringLiteral("Invalid value -> not accepted"));
}

TEST_F(CommProcErrors, ExistsTestWithAnUndefinedAnswerIsBad)
{
    // The emulator is taken off the line so that the test can send the answers itself; otherwise a
    // reply of the emulator to "or:0030" would mix in.
    drive.detach();
    ASSERT_TRUE(proc.test_c_obj_adr(owner, step, 0x0030));
    // 00000008 is no defined result of an exists test. It is reported, and the line is sent again
    // as after garbage.
    drive_sends(QByteArrayLiteral("Or:00000008\r"));
    pass(20);
    QStringList got;
    ASSERT_TRUE(proc.get_error_list(got));
    EXPECT_EQ(got, (QStringList{QStringLiteral("undefined result for test!"), QStringLiteral("Or:00000008\r"),
                                QStringLiteral(" ")}));
    EXPECT_TRUE(log.contains(QStringLiteral("resend: >or:0030")));
    drive_sends(QByteArrayLiteral("Ox:00040000\r"));  // the second letter is free
    // Starts at 9 so that the 0 is seen to come from the call: code 00040000 is a valid result
    // here.
    std::uint32_t r = 9;
    ASSERT_TRUE(run_until([&] { return proc.test_c_obj_adr_ok(step, r); }));
    EXPECT_EQ(r, 0u);
}

TEST_F(CommProcErrors, DriveWithoutFirmwareEndsTheRequest)
{
    drive.set_firmware_present(false);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    pass(40);
    EXPECT_TRUE(log.contains(QStringLiteral("servo without firmware!")));
    EXPECT_EQ(proc.state(), com_error);
    // The finding is passed on to the environment as well: phase 5, and a mark for the error
    // dialog. The processor's own flag stays set until the reset below.
    EXPECT_EQ(env.phase, 5);
    EXPECT_TRUE(env.error_dialog_ready);
    EXPECT_TRUE(proc.servo_without_firmware());
    proc.reset();
    EXPECT_FALSE(proc.servo_without_firmware());

    // With the firmware window open, the error dialog is not told to offer a download.
    env.error_dialog_ready = false;
    env.firmware_window_open = true;
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("BOOT?"), TimeoutClass{1}));
    pass(40);
    EXPECT_EQ(proc.state(), com_error);
    EXPECT_FALSE(env.error_dialog_ready);
}

TEST_F(CommProcErrors, ErrorPendingDependsOnPhaseAndMode)
{
    proc.set_com_error();
    bool port_failed = true;
    // The error is set once and stays; only the phase changes between the calls. Phases 3 and 4
    // hide it, the others listed let it through.
    for (int phase : {0, 1, 2, 5}) {
        env.phase = phase;
        EXPECT_TRUE(proc.com_error_pending(port_failed)) << phase;
    }
    for (int phase : {3, 4}) {
        env.phase = phase;
        EXPECT_FALSE(proc.com_error_pending(port_failed)) << phase;
    }
}

TEST_F(CommProcErrors, ResetCommandDropsEveryLaterLineUntilReset)
{
    proc.inhibit_error(true);
    ASSERT_TRUE(proc.send_command(owner, step, QStringLiteral("RESET!"), TimeoutClass{1}));
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("RESET!")});
    // An idle processor would log such lines as unexpected. After "RESET!" they are logged and
    // dropped: neither completes the command, so the state stays com_wait.
    drive_sends(QByteArrayLiteral("DONE\r0030:00000001\r"));
    pass(40);
    EXPECT_TRUE(log.contains(QStringLiteral("<DONE ")));
    EXPECT_TRUE(log.contains(QStringLiteral("<0030:00000001 ")));
    EXPECT_FALSE(log.contains(QStringLiteral("!com_idle!")));
    QString answer;
    EXPECT_FALSE(proc.send_command_ok(step, answer));
    EXPECT_EQ(proc.state(), com_wait);

    // After the drive's restart the processor is reset and talks again.
    clock.advance(2500);
    pass(5);
    // The dropping ends with this reset; without it the answer to the read below would be
    // discarded like "DONE".
    proc.reset();
    std::uint32_t v = 0;
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x00010000u);
}

TEST_F(CommProcErrors, AnswerWhileInactiveIsAnError)
{
    ASSERT_TRUE(proc.Close_port());
    // Opened on the line itself and not through the processor, which therefore stays inactive
    // while bytes can reach it.
    pair.host().open(QStringLiteral("memory"), 9600, nullptr);  // the line is live again
    drive_sends(QByteArrayLiteral("junk\r"));
    pass(10);
    EXPECT_TRUE(log.contains(QStringLiteral("???com_inactive??? <junk\r")));
    EXPECT_EQ(proc.state(), com_error);
}

TEST_F(CommProcErrors, TimeoutTableAndDisabledTestFunctions)
{
    // Milliseconds per class. Other tests count on these values, such as 500 for class 0 and 5000
    // for class 3.
    const std::uint32_t expected[] = {500, 2500, 3500, 5000, 7000, 10000};
    for (std::uint8_t c = 0; c < 6; ++c)
        EXPECT_EQ(TCommProc::timeout_table(c), expected[c]);
    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("fatal error 1 TcommProc.timeout_table"));
    boxes.expect(QStringLiteral("fatal error 2 TcommProc.timeout_table"));
    boxes.expect(QStringLiteral("function not enabled -->compiler switch ENABLE_FUNCTEST"));
    boxes.expect(QStringLiteral("function not enabled -->compiler switch ENABLE_FUNCTEST"));
    // 6 and 7 lie outside the table. Each has its own message, announced above in the order of the
    // calls, and both give 0.
    EXPECT_EQ(TCommProc::timeout_table(6), 0u);
    EXPECT_EQ(TCommProc::timeout_table(7), 0u);
    proc.test_error_pc();
    proc.test_error_servo();
    EXPECT_TRUE(boxes.all_consumed());
}

}  // namespace
}  // namespace tvx::test
