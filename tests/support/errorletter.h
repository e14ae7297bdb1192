#pragma once
// The second character of the drive's error answers is free in the protocol. The tests' drives
// fill it as TVX_TEST_ERROR_LETTER says ("echo": the request's letter; "vary": another from
// answer to answer; one character: always that one), "vary" when it is not set, so that no
// test can rest on a letter a real drive need not send.
#include "emulator/driveemulator.h"

#include <QString>

#include <cstdlib>

namespace tvx::test {

inline void use_test_error_letter(emu::DriveEmulator& drive)
{
    const char* env = std::getenv("TVX_TEST_ERROR_LETTER");
    const QString text = env && *env ? QString::fromLocal8Bit(env) : QStringLiteral("vary");
    emu::ErrorLetter mode = emu::ErrorLetter::vary;
    QChar letter = QLatin1Char('x');
    if (emu::error_letter_from_text(text, &mode, &letter))
        drive.set_error_letter(mode, letter);
}

}  // namespace tvx::test
