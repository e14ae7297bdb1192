#pragma once
// The CAN error report: three texts and a flag. The communication processor empties it
// through its reset_can_error.
#include <QString>

#include <array>

namespace tvx {

class Tcan_err {
public:
    // Empties the three texts and sets the flag.
    void clear();

    std::array<QString, 3> texts;
    bool cleared = false;
};

}  // namespace tvx
