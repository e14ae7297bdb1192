#pragma once
// User levels of the operator mode (0 Operator, 1 Maintenance, 2 System Integrator) and the
// password digests of levels 1 and 2. Passwords are never kept or compared in the clear:
// a digest is libsodium's Argon2id string (salt and cost inside), and a typed password is
// checked against it with crypto_pwhash_str_verify.
#include <QString>

#include <array>
#include <cstdint>

namespace tvx {

class TUser_level {
public:
    enum : int { level_operator = 0, level_maintenance = 1, level_integrator = 2 };
    static constexpr int k_levels = 3;
    static constexpr int k_slots = 2;

    // Digests of the factory passwords of levels 1 and 2 (the defaults of the settings that
    // hold them).
    static const char* const k_default_digest_maintenance;
    static const char* const k_default_digest_integrator;

    // Operator mode starts at level 0, otherwise at level 2.
    explicit TUser_level(bool operator_mode);

    int get_user_level() const { return m_level; }
    void set_user_level(int level) { m_level = level; }

    // Stores a finished digest; a bad level or slot is reported and nothing is stored.
    void set_pass_level(int level, int slot, const QString& digest);
    // The stored digest; a bad level or slot is reported and gives the empty text.
    QString get_pass_level(int level, int slot) const;

    // Whether the password matches slot 0 or 1 of the level. Empty passwords and empty slots
    // never match.
    bool password_matches(int level, const QString& password) const;

    // Cost of the digests make_digest makes. The program keeps the interactive cost; test
    // programs set the minimum, so a digest takes microseconds instead of a tenth of a second.
    // A digest carries its own cost, so either kind verifies at any setting.
    enum class DigestCost { interactive, minimum };
    static void set_digest_cost(DigestCost cost);
    static DigestCost digest_cost();

    // One-way digest of a password, in the form the settings store (empty on failure).
    static QString make_digest(const QString& password);
    // Checks a password against one digest (constant-time comparison inside).
    static bool verify_digest(const QString& digest, const QString& password);

private:
    int m_level;
    std::array<std::array<QString, k_slots>, k_levels> m_digests;
};

}  // namespace tvx
