/*
 * Lets tests run the communication processor without its real surroundings and look afterwards at
 * what it did. The classes answer its questions from public fields that a test can set, and keep
 * what it reports in other public fields. Nothing is reset between calls, so a test that wants
 * only later entries clears the lists itself. The text table has to be installed before messages
 * are compared, and the descriptor file written before the processor loads it.
 */
#pragma once
// Doubles for what the communication processor reports to and asks of (the log window, the
// global state's environment, the main window), the English texts the processor and its
// error records show, and a descriptor file that matches a set of emulator objects.
#include "comm/commenvironment.h"
#include "comm/commlogsink.h"
#include "comm/mainwindowlink.h"
#include "core/gettext.h"
#include "emulator/driveemulator.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <vector>

namespace tvx::test {

// Lines pile up in the order they were logged, while the timeout count and the state text hold
// only the last value reported.
class RecordingLog : public TCommLogSink {
public:
    void debug_out(const QString& line) override { lines << line; }
    void show_timeout_count(std::uint32_t count) override { timeouts = count; }
    bool log_active() const override { return active; }
    void show_state_text(const QString& text) override { state_text = text; }

    bool contains(const QString& part) const
    {
        for (const QString& l : lines)
            if (l.contains(part))
                return true;
        return false;
    }
    // Counts lines, not occurrences: a line that holds the part twice adds one.
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& l : lines)
            if (l.contains(part))
                ++n;
        return n;
    }

    QStringList lines;
    std::uint32_t timeouts = 0;
    // Handed to the processor by log_active(). A test sets it to false to see how the processor
    // acts with the log inactive.
    bool active = true;
    QString state_text;
};

// Simple states are overwritten by each call. Limits and status reads are appended instead, so
// their order and repeats can be checked, and CAN resets are counted.
class FakeEnvironment : public TCommEnvironment {
public:
    struct Limit {
        QString name;
        std::uint32_t value;
        bool upper;
    };
    int conn_phase() const override { return phase; }
    void set_conn_phase(int p) override { phase = p; }
    bool firmware_open() const override { return firmware_window_open; }
    void set_error_dialog_ready(bool ready) override { error_dialog_ready = ready; }
    void set_basic_read(bool read) override { basic_read = read; }
    void set_borderlimits_lw(const QString& name, std::uint32_t value, bool upper) override
    {
        limits.push_back({name, value, upper});
    }
    QString preserved_task() const override { return preserved; }
    void reset_can_error() override { ++can_resets; }
    // given is kept beside the word, so that a read without a value stays distinct from a status
    // word of zero.
    struct StatusRead {
        QString object;
        bool given;
        std::uint32_t word;
    };
    void status_word_read(const QString& object, bool given, std::uint32_t word) override
    {
        status_reads.push_back({object, given, word});
    }
    std::vector<StatusRead> status_reads;

    int phase = 0;
    bool firmware_window_open = false;
    bool error_dialog_ready = false;
    // Starts as true, so a reported false can be told from no report at all.
    bool basic_read = true;
    std::vector<Limit> limits;
    QString preserved;
    int can_resets = 0;
};

// Both calls go into one list, which keeps their order relative to each other. The mode is part of
// the text, as in "set_kxe_mode 1".
class FakeMainWindow : public TMainWindowLink {
public:
    void force_online() override { calls << QStringLiteral("force_online"); }
    void set_kxe_mode(std::uint8_t mode) override { calls << QStringLiteral("set_kxe_mode %1").arg(mode); }
    QStringList calls;
};

// The language texts the processor and the error records show (English).
inline const QHash<int, QString>& english_texts()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QHash<int, QString> t = {
        {645, QStringLiteral("Wrong answer! expected: <%s> got: <%s>")},
        {1342, QStringLiteral("Unknown error")},
        {1601, QStringLiteral("Value too small -> not accepted")},
        {1602, QStringLiteral("Value too big -> not accepted")},
        {1603, QStringLiteral("Value too small -> restricted")},
        {1604, QStringLiteral("Value too big -> restricted")},
        {1605, QStringLiteral("Invalid value -> not accepted")},
        {1606, QStringLiteral("Invalid mode of operation -> not accepted")},
        {1607, QStringLiteral("Object does not exist")},
        {1610, QStringLiteral("Object has no lower limit!")},
        {1611, QStringLiteral("Object has no upper limit!")},
        {1667, QStringLiteral("Object write protected by servo")},
        {1720, QStringLiteral("Error when reading communication object")},
        {1721, QStringLiteral("Error when reading communication object act. value")},
        {1722, QStringLiteral("Error when writing of communication object")},
        {1728, QStringLiteral("Error when reading lower limit comm-object")},
        {1729, QStringLiteral("Error when reading upper limit comm-object")},
        {1800, QStringLiteral("In the position sets, the acceleration is, compared to the maximum speed, too small.\r"
                              "Please correct the maximum speed resp. check the position sets!")},
        {1801, QStringLiteral("The actual operation mode allows only 16 position sets.\rThe position set cannot be referenced")},
        {2028, QStringLiteral("Service information")},
        {2103, QStringLiteral("Motor overtemperature")},
        {2117, QStringLiteral("Error Hall encoder")},
        {2156, QStringLiteral("RS232: Communication error")},
        {2164, QStringLiteral("Initialisation error")},
    };
    return t;
}

inline void install_english_texts()
{
    // A number that is not in the table gives an empty string, so a test that meets a new message
    // has to add its text above.
    set_text_provider([](int n) { return english_texts().value(n); });
}

// A descriptor file for a set of emulator objects, so table and drive agree.
inline void write_commobj(const QString& path, const std::vector<emu::EmuObjectSpec>& objects)
{
    QFile f(path);
    // A failed assertion leaves only this function. The caller has to ask HasFatalFailure() before
    // it goes on with a file that was not written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&f);
    int n = 0;
    for (const emu::EmuObjectSpec& o : objects) {
        ++n;
        // Sections are numbered from 1 in four upper-case hex digits, so the tenth object becomes
        // [obj_000A]. Lines end in CR LF.
        out << "[obj_" << QString::number(n, 16).toUpper().rightJustified(4, QLatin1Char('0')) << "]\r\n";
        // The star after the name marks an object that also has an actual value.
        out << "name=" << o.name << (o.has_actval ? "*" : "") << "\r\n";
        out << "comm=desc of " << o.name << "\r\n";
        // A signed object at address 0x1a2 becomes "adr=$01A2 s". Only the digits are put in upper
        // case, the sign letter stays small.
        out << "adr=$" << QStringLiteral("%1").arg(o.adr, 4, 16, QLatin1Char('0')).toUpper() << (o.is_signed ? " s" : " u")
            << "\r\n";
        // The mask keeps the index inside the four entries, and access 3 gives an empty type. The
        // modulo below does the same for the three module names.
        static const char* types[] = {"ro", "wo", "nrw", ""};
        out << "type=" << types[o.access & 3] << "\r\n";
        static const char* modules[] = {"norm", "rs232", "can"};
        out << "module=" << modules[o.module % 3] << "\r\n";
        out << "pos=" << (o.pos ? 1 : 0) << "\r\n";
        out << "st_u=ST_U_NONE\r\n";
    }
}

}  // namespace tvx::test
