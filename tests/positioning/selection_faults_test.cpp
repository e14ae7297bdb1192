// Reads and writes behind a pointer (a position set's fields, a course-program line), with one
// fault at the pointer's write or at the access behind it. The rows are every pointer of the
// shipped catalogue times every object that lies behind it, and the neighbouring sets or lines
// hold values of their own: whatever the fault, a value read is the selected set's and a write
// lands in the selected set or nowhere, never in a neighbour or in set 0 (where a restarted
// drive's pointer stands).
#include "comm/drivesequence.h"
#include "comm/writeledger.h"
#include "emulator/courseprogram.h"
#include "support/drivewindow.h"
#include "support/faultmodels.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace tvx::test {
namespace {

constexpr int k_selected = 7;
const int k_neighbours[] = {0, k_selected - 1, k_selected + 1};

// Where the fault strikes and what the program must make of it.
enum class Strikes { pointer, access };
enum class Kind { refusal, refusal_behind_stale_ok, line_fault };
struct FaultCase {
    const char* name;
    Strikes at;
    Kind kind;
    emu::Fault fault = emu::Fault::silence;
};
// A pointer the drive refuses selects nothing: nothing is read or written behind it. A refusal
// hidden behind a stale "OK!" shows as the line out of step: the access goes behind a fresh
// pointer write. After a line fault (a time-out, a cut answer, a restart) the access goes behind a fresh
// pointer write and reaches the selected set.
const FaultCase k_faults[] = {
    {"PointerRefused", Strikes::pointer, Kind::refusal},
    {"PointerRefusedBehindStaleOk", Strikes::pointer, Kind::refusal_behind_stale_ok},
    {"PointerAnswerSilent", Strikes::pointer, Kind::line_fault, emu::Fault::silence},
    {"PointerAnswerLate", Strikes::pointer, Kind::line_fault, emu::Fault::late},
    {"RestartDuringPointerAnswer", Strikes::pointer, Kind::line_fault, emu::Fault::reset_mid_answer},
    {"AccessAnswerSilent", Strikes::access, Kind::line_fault, emu::Fault::silence},
    {"AccessAnswerCut", Strikes::access, Kind::line_fault, emu::Fault::wrong_length},
    {"RestartDuringAccessAnswer", Strikes::access, Kind::line_fault, emu::Fault::reset_mid_answer},
    {"AccessRefusedBehindStaleOk", Strikes::access, Kind::refusal_behind_stale_ok},
};

struct Behind {
    QString pointer;
    const CatalogueEntry* object;
};

class SelectionFaultsTest : public DriveWindowTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        auto model = std::make_unique<FaultAtLine>(drive);
        faults = model.get();
        drive.add_model(std::move(model));
        drive.set_restart_ms(200);
        lines = drive.model<emu::CourseProgram>();
        ASSERT_NE(lines, nullptr);
        // Every position set its own values.
        set_drive(QStringLiteral("stat_conf2_1"), 0x8000);
    }

    // Every object of the catalogue behind a pointer, with its pointer: from the objects the
    // program's own pointer rule puts behind one.
    std::vector<Behind> objects_behind_pointers() const
    {
        std::vector<Behind> rows;
        for (const CatalogueEntry& e : catalogue.entries()) {
            const QString pointer = TWriteLedger::pointer_of(e.name);
            if (!pointer.isEmpty() && !e.sim_8888 && e.access == 3 && catalogue.find(pointer))
                rows.push_back({pointer, &e});
        }
        return rows;
    }

    bool is_line(const Behind& b) const { return !b.object->pos; }

    // A value of its own for each set or line, within the object's limits.
    static qint32 value_for(const CatalogueEntry& e, int index)
    {
        for (const qint64 v : {qint64{1000} + index * 37, qint64{index} * 3 + 1, qint64{e.min} + index + 1})
            if (e.in_limits(static_cast<std::int32_t>(v)))
                return static_cast<qint32>(v);
        return e.min;
    }

    qint32 held(const Behind& b, int index) const
    {
        if (is_line(b))
            return static_cast<qint32>(lines->line(index));
        return drive_value_in_set(b.object->name, index);
    }

    void put(const Behind& b, int index, qint32 v)
    {
        if (is_line(b))
            lines->set_line(index, static_cast<quint32>(v));
        else
            set_drive_in_set(b.object->name, index, v);
    }

    // Runs a sequence for `me` to its end in the idle loop.
    TDriveSequence::Status run(TDriveSequence& seq)
    {
        TDriveSequence::Status status = TDriveSequence::Status::running;
        run_until(
            [&] {
                status = seq.step(proc, owner);
                return status != TDriveSequence::Status::running;
            },
            20000);
        return status;
    }

    // The values as the drive keeps them across a restart.
    void save()
    {
        TDriveSequence seq;
        bool done = false;
        seq.command(QStringLiteral("SAVE!"), TimeoutClass{3}, [&](bool confirmed, const QString&) { done = confirmed; });
        run(seq);
        ASSERT_TRUE(done);
    }

    void arm(const FaultCase& c, const Behind& b, bool write)
    {
        const QString target = c.at == Strikes::pointer ? b.pointer : b.object->name;
        const QString request = (c.at == Strikes::access && !write ? QStringLiteral("or:") : QStringLiteral("ow:")) +
                                address(target);
        switch (c.kind) {
        case Kind::refusal:
            refuse(target, QStringLiteral("w"), 1);
            break;
        case Kind::refusal_behind_stale_ok:
            drive.add_model(std::make_unique<RefusedBehindLateOk>(drive, request, 1));
            break;
        case Kind::line_fault:
            faults->arm(request, c.fault);
            break;
        }
    }

    FaultAtLine* faults = nullptr;
    emu::CourseProgram* lines = nullptr;
    int me = 0;
    WindowHandle owner = &me;
};

TEST_P(SelectionFaultsTest, NothingBehindAPointerReachesAnotherSetOrLine)
{
    const FaultCase& c = GetParam();
    const std::vector<Behind> rows = objects_behind_pointers();
    ASSERT_FALSE(rows.empty());
    std::map<QString, int> per_pointer;
    for (const Behind& b : rows)
        ++per_pointer[b.pointer];
    EXPECT_EQ(per_pointer.size(), 2u) << "the position-set pointer and the course-program line pointer";

    for (const Behind& b : rows) {
        for (const bool write : {false, true}) {
            SCOPED_TRACE((b.object->name + (write ? QStringLiteral(" written") : QStringLiteral(" read"))).toStdString());
            const CatalogueEntry& e = *b.object;
            std::map<int, qint32> before;
            for (const int i : {0, k_selected - 1, k_selected, k_selected + 1}) {
                put(b, i, value_for(e, i));
                before[i] = held(b, i);
            }
            ASSERT_NE(before[k_selected], before[0]);
            ASSERT_NE(before[k_selected], before[k_selected - 1]);
            set_drive(b.pointer, k_selected - 1);  // another window's selection
            save();
            if (HasFatalFailure())
                return;
            const qint32 typed = value_for(e, 50);
            arm(c, b, write);

            TDriveSequence seq;
            bool got = false;
            std::uint32_t read = 0;
            seq.hold().write(b.pointer, false, [] { return std::uint32_t{k_selected}; });
            if (write)
                seq.write(e.name, e.is_signed, [typed] { return static_cast<std::uint32_t>(typed); });
            else
                seq.read(e.name, ReadKind::value, e.is_signed, [&](std::uint32_t v) {
                    got = true;
                    read = v;
                });
            seq.release();
            run(seq);
            drive.clear_faults();
            refuse_nothing(b.pointer);
            refuse_nothing(e.name);
            ASSERT_NE(proc.state(), com_error);

            for (const int i : k_neighbours)
                EXPECT_EQ(held(b, i), before[i]) << "set or line " << i;
            if (write) {
                const qint32 now = held(b, k_selected);
                EXPECT_TRUE(now == typed || now == before[k_selected]) << now;
                if (c.kind == Kind::line_fault) {
                    EXPECT_EQ(now, typed) << "written behind a fresh pointer write";
                }
                if (c.at == Strikes::pointer && c.kind == Kind::refusal) {
                    EXPECT_EQ(now, before[k_selected]) << "nothing written behind a refused pointer";
                }
            } else {
                if (got) {
                    EXPECT_EQ(static_cast<qint32>(read), before[k_selected]);
                }
                if (c.kind == Kind::line_fault) {
                    EXPECT_TRUE(got) << "read behind a fresh pointer write";
                }
                if (c.at == Strikes::pointer && c.kind == Kind::refusal) {
                    EXPECT_FALSE(got) << "nothing read behind a refused pointer";
                }
            }
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SelectionFaultsTest, ::testing::ValuesIn(k_faults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
