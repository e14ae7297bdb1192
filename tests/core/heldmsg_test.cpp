/*
 * Checks the text a user sees after settings were or were not held, and how several findings merge
 * into one.
 */
#include "core/heldmsg.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

TEST(HeldMsg, HeldShowsTheSuccessAlone) {
    EXPECT_EQ(held_text(THeldFinding::held(), "Saved!", "Not saved!"), "Saved!");
}

TEST(HeldMsg, NotHeldNamesWhatAndWhyAndNeverTheSuccess) {
    THeldFinding f = THeldFinding::not_held({"Gain", "Time constant"}, "The drive refused.");
    EXPECT_FALSE(f.is_held());
    const QString t = held_text(f, "Saved!", "Not saved!");
    EXPECT_FALSE(t.contains("Saved!"));
    EXPECT_EQ(t, "Not saved!\nThe drive refused.\nGain\nTime constant");
}

TEST(HeldMsg, MergeKeepsNotHeldAndEveryName) {
    // A failure sticks: merging held() afterwards does not clear it. The name "A" arrives twice
    // but is listed once, and the reason comes from the finding that has one.
    THeldFinding f = THeldFinding::held();
    f.merge(THeldFinding::not_held({"A"}));
    f.merge(THeldFinding::held());
    f.merge(THeldFinding::not_held({"A", "B"}, "lost"));
    EXPECT_FALSE(f.is_held());
    EXPECT_EQ(f.what(), QStringList({"A", "B"}));
    EXPECT_EQ(f.why(), "lost");
    EXPECT_FALSE(THeldFinding::unproven("no answer").is_held());
}

}  // namespace
}  // namespace tvx
