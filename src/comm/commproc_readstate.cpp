// What each window's reads brought: a window never writes back what it could not read.
#include "comm/commproc.h"

namespace tvx {

namespace {
constexpr std::uint8_t k_good = 1;
constexpr std::uint8_t k_no_value = 2;
}  // namespace

void TCommProc::note_read(WindowHandle owner, const QString& name, ReadKind kind, bool good)
{
    auto& state = m_read_states[{owner, name.toLower()}];
    (kind == ReadKind::value ? state.first : state.second) = good ? k_good : k_no_value;
}

bool TCommProc::read_failed(WindowHandle owner, const QString& name) const
{
    const auto it = m_read_states.find({owner, name.toLower()});
    if (it == m_read_states.end())
        return false;
    const auto [set, intern] = it->second;
    return set == k_no_value || (set == 0 && intern == k_no_value);
}

void TCommProc::forget_reads(WindowHandle owner)
{
    for (auto it = m_read_states.begin(); it != m_read_states.end();)
        it = it->first.first == owner ? m_read_states.erase(it) : std::next(it);
}

}  // namespace tvx
