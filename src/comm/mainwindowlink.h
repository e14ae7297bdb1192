#pragma once
// What the communication units ask of the main window. The main window implements it and
// hands itself to the communication processor; tests use a recording double.
#include <cstdint>

namespace tvx {

class TMainWindowLink {
public:
    virtual ~TMainWindowLink() = default;
    // Leaves offline work: menu and speed buttons back to the online state.
    virtual void force_online() = 0;
    // Parametrisation mode: 0 online, 1 offline, 2 inactive.
    virtual void set_kxe_mode(std::uint8_t mode) = 0;
};

}  // namespace tvx
