// The port list on a made-up device tree: which kernel entries are ports, by-id names, the
// order, and the port setting kept as a device path.
#include "comm/portlist.h"
#include "core/glob.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

// Checks TPortList against a tree of directories and links built in a temporary directory, so the
// ports of the machine running the tests do not matter. The fixture points the three roots into
// that tree, its helpers fill it, and the tests read it back through machine_ports, partly by way
// of paths. The later tests need no such tree: they check the text shown for a port, the port
// setting in a TGlob of their own, and messages with an old port placeholder.
class PortListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        roots.sys_tty = dir.filePath("sys/class/tty");
        roots.by_id = dir.filePath("dev/serial/by-id");
        roots.dev = dir.filePath("dev");
        QDir().mkpath(roots.sys_tty);
        // This also creates dev itself, but no device nodes are put there, so the expected ports
        // have to be found without them.
        QDir().mkpath(roots.by_id);
    }

    // A tty class entry; `device` gives it a device link, `type` the 8250 UART type file.
    void tty(const QString& name, bool device, const char* type = nullptr)
    {
        const QString e = roots.sys_tty + "/" + name;
        QDir().mkpath(e);
        if (device) {
            // The device directory is made first so that the link has a real target.
            QDir().mkpath(dir.filePath("sys/devices/" + name));
            ASSERT_TRUE(QFile::link(dir.filePath("sys/devices/" + name), e + "/device"));
        }
        // A null type leaves the file out, which is a different case from a file that says "0".
        if (type)
            write_file(e + "/type", QByteArray(type) + "\n");
    }

    void by_id(const QString& name, const QString& kernel)
    {
        // The link is relative: from dev/serial/by-id, "../../ttyUSB0" leads to dev/ttyUSB0. That
        // node does not exist in the tree, so the kernel name has to come from the link's own
        // text.
        ASSERT_TRUE(QFile::link("../../" + kernel, roots.by_id + "/" + name));
    }

    QStringList paths() const
    {
        QStringList out;
        for (const TPortEntry& e : TPortList::machine_ports(roots))
            out << e.path;
        return out;
    }

    QTemporaryDir dir;
    TPortList::Roots roots;
};

TEST_F(PortListTest, OnlyEntriesBackedByADeviceAndOnboardPortsWithAUart)
{
    tty("tty0", false);           // virtual console
    tty("ptmx", false);
    tty("ttyS0", true, "4");      // 16550A
    tty("ttyS1", true, "0");      // no UART behind it
    tty("ttyS2", true);           // no type file: not known to exist
    tty("ttyACM0", true);
    tty("ttyUSB1", true);
    // The list is sorted by name and not by creation: ttyS0 was made before ttyACM0 but comes
    // after it.
    EXPECT_EQ(paths(), QStringList({roots.dev + "/ttyACM0", roots.dev + "/ttyS0", roots.dev + "/ttyUSB1"}));
}

TEST_F(PortListTest, ByIdNamesComeFirstAndHideTheirKernelEntry)
{
    tty("ttyUSB0", true);
    // Made before ttyUSB2 and ahead of it in plain text order too, so only a comparison by number
    // gives the order expected below.
    tty("ttyUSB10", true);
    tty("ttyUSB2", true);
    by_id("usb-FTDI_FT232R_A1-if00-port0", "ttyUSB0");
    const std::vector<TPortEntry> list = TPortList::machine_ports(roots);
    // Three kernel entries and one link give three ports, because ttyUSB0 is listed under its
    // by-id name alone.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path.toStdString(), (roots.by_id + "/usb-FTDI_FT232R_A1-if00-port0").toStdString());
    EXPECT_EQ(list[0].description.toStdString(), "ttyUSB0");
    // Numbers in numeric order.
    EXPECT_EQ(list[1].path.toStdString(), (roots.dev + "/ttyUSB2").toStdString());
    EXPECT_EQ(list[2].path.toStdString(), (roots.dev + "/ttyUSB10").toStdString());
}

TEST_F(PortListTest, NoPortsGivesAnEmptyList)
{
    tty("tty1", false);
    EXPECT_TRUE(paths().isEmpty());
    // Directories that do not exist count as empty ones and are not an error.
    TPortList::Roots missing;
    missing.sys_tty = dir.filePath("nowhere");
    missing.by_id = dir.filePath("nowhere2");
    EXPECT_TRUE(TPortList::machine_ports(missing).empty());
}

TEST(PortListText, DisplayTextAndPathRoundTrip)
{
    struct Case {
        TPortEntry entry;
        QString shown;
    };
    // The kernel name follows in brackets where the path does not show it already, and an empty
    // description adds nothing.
    const Case cases[] = {
        {{"/dev/ttyS0", "ttyS0"}, "/dev/ttyS0"},
        {{"/dev/serial/by-id/usb-X-port0", "ttyUSB0"}, "/dev/serial/by-id/usb-X-port0  (ttyUSB0)"},
        {{"/tmp/torvanex-pty", ""}, "/tmp/torvanex-pty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPortList::display_text(c.entry), c.shown);
        EXPECT_EQ(TPortList::path_of(c.shown), c.entry.path);
    }
    // Blanks around a typed path are dropped.
    EXPECT_EQ(TPortList::path_of("  /dev/pts/7 "), "/dev/pts/7");
}

TEST(PortSetting, KeptAsADevicePath)
{
    QTemporaryDir dir;
    TGlob g;
    // The settings file lies in the temporary directory, so saving touches no real settings.
    g.ini_name = dir.filePath("kxe.ini");
    for (const QString& path : {QString("/dev/ttyS3"), QString("/dev/pts/4"), QString("/dev/serial/by-id/usb-X")}) {
        set_com_port_path(g, path);
        EXPECT_EQ(com_port_path(g), path);
        g.save_com_port();
        EXPECT_TRUE(read_file(g.ini_name).contains("COM-PORT=" + path.toUtf8())) << read_file(g.ini_name).constData();
    }
}

TEST(PortSetting, NumbersOfOlderSettingsAreOnboardPorts)
{
    struct Case {
        const char* setting;
        const char* path;
    };
    // A number n means ttyS(n-1), so "4" gives ttyS3. "0" and an empty setting fall back to ttyS0,
    // and a device path passes through unchanged.
    const Case cases[] = {{"1", "/dev/ttyS0"}, {"4", "/dev/ttyS3"}, {"0", "/dev/ttyS0"}, {"", "/dev/ttyS0"}, {"/dev/pts/9", "/dev/pts/9"}};
    TGlob g;
    for (const Case& c : cases) {
        g.com_port = c.setting;
        EXPECT_EQ(com_port_path(g), c.path) << c.setting;
    }
}

TEST(PortFormat, OldPortPlaceholdersTakeThePath)
{
    // The colon belongs to the placeholder and goes away with it.
    EXPECT_EQ(port_format("No communication (COM%d:)", "/dev/ttyUSB0"), "No communication (/dev/ttyUSB0)");
    EXPECT_EQ(port_format("Com port COM%d: of the PC is occupied.", "/dev/pts/3"), "Com port /dev/pts/3 of the PC is occupied.");
    // The path replaces COM%d as a whole, so 19200 goes into the %d that remains.
    EXPECT_EQ(port_format("Retry with old parameters (COM%d, %d Baud)", "/dev/ttyS0", 19200),
              "Retry with old parameters (/dev/ttyS0, 19200 Baud)");
}

}  // namespace
}  // namespace tvx::test
