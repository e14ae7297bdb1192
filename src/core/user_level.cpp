/*
 * Keeps password digests in two slots per user level and checks typed passwords against them with
 * libsodium. make_digest turns a password into storable text, set_pass_level puts such text into a
 * slot, and password_matches runs verify_digest over the slots of one level. A match does not
 * change the current level; the caller has to set it with set_user_level.
 */
#include "core/user_level.h"

#include "core/msgdlg.h"

#include <sodium.h>

#include <atomic>

namespace tvx {

// Produced with make_digest from the factory passwords; only the digests are kept here.
const char* const TUser_level::k_default_digest_maintenance =
    "$argon2id$v=19$m=65536,t=2,p=1$oSd2mNx/snHZu57xTuJG+w$ih8rWOvX6W8gHMSGxGtayAMvgcYuQCDLEKBWsWc0noU";
const char* const TUser_level::k_default_digest_integrator =
    "$argon2id$v=19$m=65536,t=2,p=1$qBVeThhDw0nUhJnOJaxULA$j101y4Z8HZyyNZtuFHPgfRQ0vN7VKOxzqGpi4yU4qQU";

namespace {
bool sodium_ready()
{
    // sodium_init gives 0 on first use, 1 when already set up and -1 on failure, hence the test
    // for >= 0. The static keeps the result for the whole run: after a failure no digest is made
    // and none verifies.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::atomic<TUser_level::DigestCost> g_digest_cost{TUser_level::DigestCost::interactive};
}  // namespace

void TUser_level::set_digest_cost(DigestCost cost) { g_digest_cost = cost; }

TUser_level::DigestCost TUser_level::digest_cost() { return g_digest_cost; }

TUser_level::TUser_level(bool operator_mode) : m_level(operator_mode ? level_operator : level_integrator) {}

void TUser_level::set_pass_level(int level, int slot, const QString& digest)
{
    if (level < 0 || level >= k_levels) {
        error_msg(QStringLiteral("TUser_level.set_pass_level: unknown user level"));
        return;
    }
    if (slot < 0 || slot >= k_slots) {
        error_msg(QStringLiteral("TUser_level.set_pass_level: invalid password number"));
        return;
    }
    m_digests[static_cast<std::size_t>(level)][static_cast<std::size_t>(slot)] = digest;
}

QString TUser_level::get_pass_level(int level, int slot) const
{
    if (level < 0 || level >= k_levels) {
        error_msg(QStringLiteral("TUser_level.get_pass_level: unknown user level"));
        return {};
    }
    if (slot < 0 || slot >= k_slots) {
        error_msg(QStringLiteral("TUser_level.get_pass_level: invalid password number"));
        return {};
    }
    return m_digests[static_cast<std::size_t>(level)][static_cast<std::size_t>(slot)];
}

bool TUser_level::password_matches(int level, const QString& password) const
{
    // Unlike the two slot accessors, a bad level gives a quiet false here, without a message.
    if (level < 0 || level >= k_levels || password.isEmpty())
        return false;
    for (const QString& digest : m_digests[static_cast<std::size_t>(level)])
        if (!digest.isEmpty() && verify_digest(digest, password))
            return true;
    return false;
}

QString TUser_level::make_digest(const QString& password)
{
    if (!sodium_ready())
        return {};
    // verify_digest must encode the password the same way, or passwords with non-ASCII letters
    // would stop matching.
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const bool low = g_digest_cost == DigestCost::minimum;
    // Each call draws a new salt, so two digests of one password differ; compare with
    // verify_digest, never as texts.
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          low ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          low ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool TUser_level::verify_digest(const QString& digest, const QString& password)
{
    if (!sodium_ready() || digest.isEmpty())
        return false;
    const QByteArray d = digest.trimmed().toLatin1();
    // A valid digest including its terminating zero fits in crypto_pwhash_STRBYTES, so a longer
    // text cannot be one.
    if (d.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(d.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

}  // namespace tvx
