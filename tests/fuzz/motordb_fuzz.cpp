// The motor database ("motor.ini"): every motor of any file is read or ends the list with its
// range error; the names listed are exactly the motors read one by one up to that point.
#include "core/inifile.h"
#include "core/motordb.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QString path = fuzz::put_file(QStringLiteral("motor.ini"), fuzz::bytes_of(data, size));
    IniFile ini;
    ini.load(path);
    QString error;
    QStringList warnings;
    const QStringList names = motor_names(ini, &error, &warnings);
    int index = 0;
    for (;; ++index) {
        TMotorData m;
        const MotorReadResult r = read_motor(ini, index, m);
        if (r.status != MotorReadResult::found) {
            fuzz::check(r.status == MotorReadResult::end || !r.error.isEmpty(), "a range error says what it is");
            break;
        }
        fuzz::check(index < names.size() && names[index] == m.name, "the list names the motors read");
        (void)motor_entry_fault(m, motor_section_name(index));
    }
    fuzz::check(names.size() == index, "the list ends where reading ends");
    return 0;
}
