#pragma once
// The machine's serial ports, found without opening any of them: the kernel's tty class
// (only entries backed by a device, and of the 8250 family only ports with a UART behind
// them) and the stable names under /dev/serial/by-id. A port the user types (a
// pseudo-terminal, for example) is taken as it is.
#include <QString>
#include <QStringList>

#include <vector>

namespace tvx {

class TGlob;

struct TPortEntry {
    QString path;         // what is opened and stored in the settings
    QString description;  // kernel name or by-id name, for the list
};

class TPortList {
public:
    // Folders to look in; tests point them at a made-up tree.
    struct Roots {
        QString sys_tty = QStringLiteral("/sys/class/tty");
        QString by_id = QStringLiteral("/dev/serial/by-id");
        QString dev = QStringLiteral("/dev");
    };

    // Ports in a stable order: by-id names first (they survive re-plugging), then the
    // remaining kernel ports by name with numbers in numeric order.
    static std::vector<TPortEntry> machine_ports(const Roots& roots);
    static std::vector<TPortEntry> machine_ports() { return machine_ports(Roots{}); }

    // The text a list shows for an entry.
    static QString display_text(const TPortEntry& entry);
    // The path behind a list text or a typed text (surrounding blanks dropped).
    static QString path_of(const QString& text);
};

// The port of the settings: a device path. Port 1 of older settings files means the first
// on-board port.
inline constexpr const char* k_default_port_path = "/dev/ttyS0";
QString com_port_path(const TGlob& g);
void set_com_port_path(TGlob& g, const QString& path);

// A text with a port placeholder of the old numbered form ("COM%d:", "COM%d") filled with a
// device path; further arguments follow as usual.
QString port_format(const QString& text, const QString& path);
QString port_format(const QString& text, const QString& path, int number);

}  // namespace tvx
