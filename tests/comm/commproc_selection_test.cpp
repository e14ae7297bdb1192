// The answers judged by the protocol's templates alone (an error answer's second character is
// free), and a write behind the position-set pointer only once the drive has shown the pointer.
#include "commproc_testkit.h"

#include "comm/answerstate.h"
#include "support/faultmodels.h"

namespace tvx::test {
namespace {

class CommProcSelection : public CommProcTest {
protected:
    // One pass; on a paced or late drive the test clock moves a millisecond with it.
    void tick()
    {
        if (moving_clock)
            clock.advance(1);
        pass();
    }
    bool until(const std::function<bool()>& getter, int max_passes = 4000)
    {
        for (int i = 0; i < max_passes; ++i) {
            tick();
            if (getter())
                return true;
        }
        return false;
    }
    bool write(const QString& name, std::int32_t value)
    {
        if (!proc.write_c_obj_li(owner, step, name, value))
            return false;
        return until([&] { return proc.answer_ok(step); });
    }
    QStringList queued()
    {
        QStringList out;
        while (comm_error.messages_pending())
            out << comm_error.get_first_message();
        return out;
    }
    // Lets what the drive still owes arrive (a late answer, the line's pace).
    void quiet()
    {
        for (int i = 0; i < 200; ++i)
            tick();
    }
    bool moving_clock = false;
};

// Every second character, the request's own letter, those of other request kinds and of none
// (the ":" that follows it, a blank, a digit, a byte beyond ASCII among them):
// the error answer is the refusal of the request it answers, one line, no resend, the line in
// step.
TEST_F(CommProcSelection, AnErrorAnswerWithAnySecondCharacterIsTheRefusalOfItsRequest)
{
    struct Request {
        const char* name;
        std::function<bool()> start;
        std::function<bool()> collect;
    };
    std::uint32_t value = 0;
    const QString object = QStringLiteral("posi_bus0_v_max");
    const std::vector<Request> requests = {
        {"read", [&] { return proc.read_c_obj(owner, step, object); }, [&] { return proc.read_c_obj_ok(step, value); }},
        {"internal read", [&] { return proc.read_c_obj_intern(owner, step, object); },
         [&] { return proc.read_c_obj_ok(step, value); }},
        {"lower limit", [&] { return proc.read_c_border_min(owner, step, object); }, [&] { return proc.answer_ok(step); }},
        {"upper limit", [&] { return proc.read_c_border_max(owner, step, object); }, [&] { return proc.answer_ok(step); }},
        // Another window's: a window does not write what its own read did not bring.
        {"write", [&] { return proc.write_c_obj_li(&window_b, step, object, 5); }, [&] { return proc.answer_ok(step); }},
    };
    for (const QString& letter : {QStringLiteral("echo"), QStringLiteral("vary"), QStringLiteral("r"), QStringLiteral("R"),
                                 QStringLiteral("w"), QStringLiteral("W"), QStringLiteral("n"), QStringLiteral("x"),
                                 QStringLiteral("i"), QStringLiteral("O"), QStringLiteral("?"), QStringLiteral(":"),
                                 QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("0"), QStringLiteral("~"),
                                 QString(QChar(0xE9))}) {
        emu::ErrorLetter mode{};
        QChar c;
        ASSERT_TRUE(emu::error_letter_from_text(letter, &mode, &c));
        drive.set_error_letter(mode, c);
        for (const Request& r : requests) {
            SCOPED_TRACE(QStringLiteral("%1, letter %2").arg(QLatin1String(r.name), letter).toStdString());
            drive.set_error_answer(object, 0x20000, 1);
            drive.clear_transcript();
            const std::uint64_t out_of_step = proc.out_of_step_count();
            const std::uint64_t faults = proc.line_fault_count();
            ASSERT_TRUE(r.start());
            ASSERT_TRUE(until(r.collect));
            EXPECT_EQ(proc.last_answer_kind(), AnswerKind::drive_error);
            EXPECT_EQ(proc.last_return_code(), QStringLiteral("00020000"));
            // Once (a read of the address refused before may have its own answer still coming:
            // the status word is read in front of it to show the line in step).
            QStringList own = drive.transcript();
            if (own.size() == 2 && own.first() == QLatin1String("or:0014"))
                own.removeFirst();
            EXPECT_EQ(own.size(), 1) << drive.transcript().join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(proc.out_of_step_count(), out_of_step);
            EXPECT_EQ(proc.line_fault_count(), faults);
            if (mode != emu::ErrorLetter::echo && mode != emu::ErrorLetter::vary) {
                EXPECT_EQ(drive.wire_answers().value(drive.wire_answers().size() - 1).mid(1, 1), letter);
            }
            queued();
        }
    }
}

// On a clean line a write behind a pointer the window just wrote goes out once a read of the
// pointer showed its value: one exchange more for the first write, none for the next.
TEST_F(CommProcSelection, TheFirstWriteBehindAPointerFollowsARead)
{
    const QString speed = QStringLiteral("posi_bus0_v_max");
    ASSERT_TRUE(write(QStringLiteral("posi_bus0_pointer"), 5));
    drive.clear_transcript();
    ASSERT_TRUE(write(speed, 1234));
    EXPECT_TRUE(answer_taken(proc));
    ASSERT_TRUE(write(speed, 1235));
    EXPECT_EQ(drive.transcript(),
              (QStringList{QStringLiteral("or:2700"), QStringLiteral("ow:2704:000004D2"), QStringLiteral("ow:2704:000004D3")}));
    qint32 v = 0;
    ASSERT_TRUE(drive.value_in_set(speed, 5, &v));
    EXPECT_EQ(v, 1235);
    EXPECT_EQ(proc.selection_proof_count(), 1u);
}

// The drive refuses the pointer, and a stale "OK!" comes in front of the refusal (the program
// takes it for the pointer's answer), with the drive answering at once, at the line's pace and
// 10 ms late, its error answers with a free second character: nothing is written into the set
// the drive still has, the neighbouring sets keep their own values, and the user is told the
// set chosen, not the value behind it.
TEST_F(CommProcSelection, AStaleOkBeforeARefusedPointerWritesIntoNoSet)
{
    const QString speed = QStringLiteral("posi_bus0_v_max");
    struct Pace {
        const char* name;
        bool paced;
        int delay_ms;
    };
    for (const Pace pace : {Pace{"at once", false, 0}, Pace{"line pace", true, 0}, Pace{"10 ms late", false, 10}}) {
        SCOPED_TRACE(pace.name);
        drive.clear_faults();
        drive.set_error_letter(emu::ErrorLetter::vary);
        drive.set_pacing(pace.paced);
        drive.set_answer_delay_ms(pace.delay_ms);
        moving_clock = pace.paced || pace.delay_ms > 0;
        for (int set = 64; set <= 67; ++set)
            ASSERT_TRUE(drive.set_value_in_set(speed, set, 1000 + set));
        ASSERT_TRUE(write(QStringLiteral("posi_bus0_pointer"), 67));
        quiet();
        auto* refusing = new FaultAtPrefix(drive, QStringLiteral("ow:2700:"), RequestFault::stale_ok_refused, 1);
        drive.add_model(std::unique_ptr<emu::DriveModel>(refusing));
        queued();
        drive.clear_transcript();

        ASSERT_TRUE(proc.write_c_obj_li(owner, step, QStringLiteral("posi_bus0_pointer"), 66));
        ASSERT_TRUE(until([&] { return proc.answer_ok(step); }));
        ASSERT_EQ(refusing->hits, 1);
        ASSERT_TRUE(proc.write_c_obj_li(owner, step, speed, 503808));
        ASSERT_TRUE(until([&] { return proc.answer_ok(step); }));
        EXPECT_FALSE(answer_taken(proc));
        EXPECT_TRUE(proc.last_answer_unselected());
        const QString chosen = TCommProc::selection_name(QStringLiteral("posi_bus0_pointer"), 66);
        EXPECT_EQ(proc.last_unselected_name(), chosen);
        EXPECT_TRUE(answer_refusal_text(proc).contains(chosen)) << answer_refusal_text(proc).toStdString();
        quiet();

        for (const QString& line : drive.transcript())
            EXPECT_FALSE(line.startsWith(QStringLiteral("ow:2704"))) << line.toStdString();
        for (int set = 64; set <= 67; ++set) {
            qint32 v = 0;
            ASSERT_TRUE(drive.value_in_set(speed, set, &v));
            EXPECT_EQ(v, 1000 + set) << "set " << set;
        }
        // The user hears of the set, never of the speed.
        const QString told = queued().join(QLatin1Char('|'));
        EXPECT_FALSE(told.contains(QStringLiteral("posi_bus0_v_max"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("0x2704"))) << told.toStdString();
        EXPECT_TRUE(told.contains(chosen, Qt::CaseInsensitive)) << told.toStdString();

        // The selection holds nothing until the window writes the pointer again; then the
        // write goes where the user chose.
        ASSERT_TRUE(write(QStringLiteral("posi_bus0_pointer"), 66));
        ASSERT_TRUE(write(speed, 503808));
        EXPECT_TRUE(answer_taken(proc));
        qint32 v = 0;
        ASSERT_TRUE(drive.value_in_set(speed, 66, &v));
        EXPECT_EQ(v, 503808);
        ASSERT_TRUE(drive.value_in_set(speed, 67, &v));
        EXPECT_EQ(v, 1067);
        quiet();
    }
}

}  // namespace
}  // namespace tvx::test
