/*
 * Checks TUser_level, which keeps the current user level and two slots for password digests at
 * each of three levels. make_digest turns a password into a salted digest, verify_digest checks a
 * password against one digest, and password_matches checks it against the slots of one level. Most
 * checks use fixed digests of low cost and stay fast that way. The cost for new digests is a
 * static setting shared by the tests of this program, so a test that changes it has to put it
 * back.
 */
#include "core/user_level.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sodium.h>

using tvx::TUser_level;

namespace {

// Digests at the lowest Argon2id cost, so that the tests stay fast (verification reads the
// cost from the digest): "m-zero", "m-one" and "i-zero".
const QString k_m_zero =
    QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$1L2Bm/dPf8kkVWQyL1SU/Q$b4T5KGy2U4rt/Laxs842TDt6A/omFaiI0XgAXkrx8gM");
const QString k_m_one =
    QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$OctzFzFbax41AQM+yPz/yA$L0dXVht5LMldr88djBSbv0ymsjlA0Jfe0SdfReEtfV0");
const QString k_i_zero =
    QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$JkJwHgtEZcUyiIypRSoZ7w$11CaQWe1b5AGAqQlUIimDeJ9Rs256DcntTXjukoi98g");

// The constructor argument picks the lowest level, 0, or the highest, 2. set_user_level then
// changes the level directly, without asking for a password.
TEST(UserLevel, StartLevelFollowsTheOperatorMode)
{
    EXPECT_EQ(TUser_level(true).get_user_level(), 0);
    EXPECT_EQ(TUser_level(false).get_user_level(), 2);
    TUser_level u(true);
    u.set_user_level(1);
    EXPECT_EQ(u.get_user_level(), 1);
    for (int level = 0; level < 3; ++level)
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_TRUE(u.get_pass_level(level, slot).isEmpty());
}

TEST(UserLevel, SlotsAndTheirChecks)
{
    tvx::test::ScriptedBoxes boxes;
    TUser_level u(false);
    // The slots take the text as it is: "d11" is no digest and is still stored and given back
    // unchanged.
    u.set_pass_level(1, 1, QStringLiteral("d11"));
    u.set_pass_level(2, 0, QStringLiteral("d20"));
    EXPECT_EQ(u.get_pass_level(1, 1), QStringLiteral("d11"));
    EXPECT_EQ(u.get_pass_level(2, 0), QStringLiteral("d20"));
    EXPECT_TRUE(u.get_pass_level(1, 0).isEmpty());

    // Each row has just one value out of range, the level or the slot, so the message shows which
    // of the two checks refused it.
    const struct {
        int level, slot;
        const char* set_text;
        const char* get_text;
    } bad[] = {{3, 0, "TUser_level.set_pass_level: unknown user level", "TUser_level.get_pass_level: unknown user level"},
               {-1, 0, "TUser_level.set_pass_level: unknown user level", "TUser_level.get_pass_level: unknown user level"},
               {1, 2, "TUser_level.set_pass_level: invalid password number",
                "TUser_level.get_pass_level: invalid password number"},
               {2, -1, "TUser_level.set_pass_level: invalid password number",
                "TUser_level.get_pass_level: invalid password number"}};
    for (const auto& b : bad) {
        // The message has to be announced before the call that raises it, once for the setter and
        // once for the getter.
        boxes.expect(QString::fromUtf8(b.set_text));
        u.set_pass_level(b.level, b.slot, QStringLiteral("x"));
        boxes.expect(QString::fromUtf8(b.get_text));
        EXPECT_TRUE(u.get_pass_level(b.level, b.slot).isEmpty());
    }
    EXPECT_TRUE(boxes.all_consumed());
    // nothing was stored by the refused calls
    EXPECT_TRUE(u.get_pass_level(1, 0).isEmpty());
    EXPECT_TRUE(u.get_pass_level(2, 1).isEmpty());
}

TEST(UserLevel, DigestsAreSaltedOneWayStrings)
{
    const QString a = TUser_level::make_digest(QStringLiteral("Grüße"));
    const QString b = TUser_level::make_digest(QStringLiteral("Grüße"));
    ASSERT_TRUE(a.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_NE(a, b);  // salted: equal passwords give different digests
    EXPECT_FALSE(a.contains(QStringLiteral("Grüße")));
    // The salt is read from the digest itself, so a password can be checked although each digest
    // of it looks different.
    EXPECT_TRUE(TUser_level::verify_digest(a, QStringLiteral("Grüße")));
    EXPECT_FALSE(TUser_level::verify_digest(b, QStringLiteral("Grusse")));
}

TEST(UserLevel, DigestCostIsTheProgramsUnlessATestLowersIt)
{
    // The test programs run at the minimum cost; the program at the interactive one.
    EXPECT_EQ(TUser_level::digest_cost(), TUser_level::DigestCost::minimum);
    // Puts the minimum back even when an exception leaves the loop during the interactive case;
    // later tests would otherwise make their digests at the higher cost.
    struct Restore {
        ~Restore() { TUser_level::set_digest_cost(TUser_level::DigestCost::minimum); }
    } restore;
    const struct {
        TUser_level::DigestCost cost;
        unsigned long long ops;
        size_t mem;
    } cases[] = {
        {TUser_level::DigestCost::interactive, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE},
        {TUser_level::DigestCost::minimum, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN},
    };
    for (const auto& c : cases) {
        TUser_level::set_digest_cost(c.cost);
        const QByteArray d = TUser_level::make_digest(QStringLiteral("pw")).toLatin1();
        // libsodium returns 0 only when the cost written in the digest equals the given limits, 1
        // when it differs and -1 when the text is no digest. So this shows that the cost set above
        // really went into the digest.
        EXPECT_EQ(crypto_pwhash_str_needs_rehash(d.constData(), c.ops, c.mem), 0) << d.constData();
        EXPECT_TRUE(TUser_level::verify_digest(QString::fromLatin1(d), QStringLiteral("pw")));
    }
}

TEST(UserLevel, VerifyIsExact)
{
    EXPECT_TRUE(TUser_level::verify_digest(k_m_zero, QStringLiteral("m-zero")));
    // A line end after the digest does no harm, whereas a blank after the password, as below,
    // makes it a different password.
    EXPECT_TRUE(TUser_level::verify_digest(k_m_zero + QStringLiteral("\r\n"), QStringLiteral("m-zero")));
    EXPECT_FALSE(TUser_level::verify_digest(k_m_zero, QStringLiteral("M-zero")));
    EXPECT_FALSE(TUser_level::verify_digest(k_m_zero, QStringLiteral("m-zero ")));
    EXPECT_FALSE(TUser_level::verify_digest(k_m_zero, QString()));
    EXPECT_FALSE(TUser_level::verify_digest(k_m_one, QStringLiteral("m-zero")));
    EXPECT_FALSE(TUser_level::verify_digest(QString(), QStringLiteral("m-zero")));
    // a text that is not a digest never matches, not even itself
    EXPECT_FALSE(TUser_level::verify_digest(QStringLiteral("m-zero"), QStringLiteral("m-zero")));
    // Much longer than the 128 bytes that libsodium provides for a digest string; such a text has
    // to give false as well.
    EXPECT_FALSE(TUser_level::verify_digest(QString(300, QLatin1Char('$')), QStringLiteral("m-zero")));
}

TEST(UserLevel, DefaultDigestsAreArgon2idStrings)
{
    // Both constants are measured against the interactive limits, not against the cost set at the
    // moment, which is the minimum in the tests.
    for (const char* d : {TUser_level::k_default_digest_maintenance, TUser_level::k_default_digest_integrator}) {
        const QString digest = QString::fromLatin1(d);
        EXPECT_TRUE(digest.startsWith(QStringLiteral("$argon2id$v=19$"))) << d;
        // well-formed and made with the cost that make_digest uses
        EXPECT_EQ(crypto_pwhash_str_needs_rehash(d, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                 crypto_pwhash_MEMLIMIT_INTERACTIVE),
                  0)
            << d;
    }
    EXPECT_STRNE(TUser_level::k_default_digest_maintenance, TUser_level::k_default_digest_integrator);
}

// Levels do not include one another: the password of level 2 fails at level 1, and that of level 1
// fails at level 2. Within a level either slot is enough.
TEST(UserLevel, PasswordMatchesEitherSlotOfItsLevelOnly)
{
    TUser_level u(true);
    u.set_pass_level(1, 0, k_m_zero);
    u.set_pass_level(1, 1, k_m_one);
    u.set_pass_level(2, 0, k_i_zero);
    EXPECT_TRUE(u.password_matches(1, QStringLiteral("m-zero")));
    EXPECT_TRUE(u.password_matches(1, QStringLiteral("m-one")));
    EXPECT_FALSE(u.password_matches(2, QStringLiteral("m-zero")));
    EXPECT_TRUE(u.password_matches(2, QStringLiteral("i-zero")));
    EXPECT_FALSE(u.password_matches(1, QStringLiteral("i-zero")));
    // empty slots and empty passwords never match
    EXPECT_FALSE(u.password_matches(0, QString()));
    EXPECT_FALSE(u.password_matches(2, QString()));
    EXPECT_FALSE(u.password_matches(0, QStringLiteral("anything")));
    // Level 3 does not exist and gives false.
    EXPECT_FALSE(u.password_matches(3, QStringLiteral("m-zero")));
}

}  // namespace
