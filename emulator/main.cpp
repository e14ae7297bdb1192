// torvanex-drive-emulator: a simulated KVL-2 drive on a pseudo-terminal. Prints the
// terminal's path; the program opens it like a serial port. Line faults can be set on the
// command line and changed while it runs, through lines on its standard input.
#include "emulator/midtransferreset.h"
#include "emulator/driveemulator.h"
#include "emulator/courseprogram.h"
#include "emulator/livedrive.h"
#include "comm/wayfile.h"
#include "emulator/memorycard.h"
#include "emulator/ptyserver.h"
#include "platform/installeddata.h"
#include "platform/messageservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace {

// Atomic because the signal handler sets it while the loop in main reads it.
std::atomic<bool> g_stop{false};
// Set just before the signal handlers go in and taken back to null right after the serving loop,
// so a signal that comes later sets the flag and leaves the server alone.
tvx::emu::PtyServer* g_server = nullptr;

// No windows here: messages of the object table go to the error output.
class StderrMessages final : public tvx::MessageService {
public:
    // Answers ok at once, so whoever raised the message goes on without waiting for a person. Of
    // the request, nothing but its text is used.
    int show(const tvx::MessageRequest& request) override
    {
        std::fprintf(stderr, "torvanex-drive-emulator: %s\n", qPrintable(request.text));
        return tvx::mr_ok;
    }
    // With nobody there to choose a file, the three file dialogs return an empty name.
    QString open_file_name(const tvx::FileDialogRequest&) override { return {}; }
    QString save_file_name(const tvx::FileDialogRequest&) override { return {}; }
    QString existing_folder(const tvx::FileDialogRequest&) override { return {}; }
};

// The flag is set before the server is woken: when the wait ends, the loop condition in main must
// already see it, or another round of waiting would follow. C linkage suits the pointer that
// std::signal takes.
extern "C" void on_signal(int)
{
    g_stop = true;
    if (g_server)
        g_server->stop();  // wakes the server's wait
}

// Built from the emulator's own list, so a new fault kind shows up in the help and in the "unknown
// fault" answer without a change here.
QString fault_names()
{
    QStringList names;
    for (tvx::emu::Fault f : tvx::emu::all_faults())
        names << tvx::emu::fault_name(f);
    return names.join(QStringLiteral(", "));
}

// The text breaks off after "Fault kinds: " because both places that print it append
// fault_names(). A knob added here also needs a branch in apply_knob and, for the command line, an
// entry in the knobs list in main.
const char* const k_knobs_help =
    "Line faults (on the command line as --KNOB VALUE, while running as a line \"KNOB VALUE\"\n"
    "on the standard input; each line is answered with \"ok\" or \"error: ...\"):\n"
    "  fault KIND[:N]        the next N answers (1) get the fault KIND\n"
    "  every KIND:N          every N-th answer gets the fault KIND (N = 0: off)\n"
    "  delay MS              every answer comes MS ms late (0: at once)\n"
    "  late-ms MS            how late a \"late\" answer comes (3000, beyond the program's time-out)\n"
    "  stray-ok-gap MS       how long after a \"stray-ok\" the drive's own answer follows (0)\n"
    "  error NAME=CODE[:N[:KINDS]]  the next N requests for object NAME get the error answer\n"
    "                        with the hexadecimal return CODE (no N or N < 0: until cleared), e.g.\n"
    "                        40000 absent; KINDS limits it to requests by their letters (r value\n"
    "                        read, i internal read, n/x limits, w write), e.g. error NAME=8:-1:r\n"
    "  noerror NAME          no more error answers for NAME\n"
    "  refuse-boot N         the next N boot queries are answered \"ERROR!\"\n"
    "  refuse-save N         the next N \"SAVE!\" are answered \"ERROR!\" and store nothing\n"
    "  reset-after N         the N-th object request from now restarts the drive (0: off)\n"
    "  reset-at-save N       the N-th \"SAVE!\" from now restarts the drive before it stores\n"
    "                        anything or answers (0: off)\n"
    "  lower-hex on|off      hex digits of answers in lower case\n"
    "  stray-bytes on|off    LF and NUL between the characters of answers\n"
    "  error-letter L        the free second character of error answers: echo (the request's\n"
    "                        letter), vary (another from answer to answer) or any one\n"
    "                        character, a \":\" or a blank too\n"
    "  live ITEMS            the running drive: a comma list of error:N, warning:N, clear:N (the\n"
    "                        drive forgets error N), status:BIT, din:HEX, enable, disable,\n"
    "                        mode:torque|speed|position (the operating mode), set:NAME=VALUE\n"
    "                        (an object's value, e.g. a slow ramp for a demonstration); at\n"
    "                        start also from the variable TVX_DRIVE_LIVE\n"
    "  course ITEMS          the course program: a comma list of load:FILE (a .way file into\n"
    "                        the store), start1, start2, stop, stop-signal:on|off; at start\n"
    "                        also from the variable TVX_DRIVE_COURSE\n"
    "  clear                 no faults at all (stdin only)\n"
    "  help                  this list (stdin only)\n"
    "Fault kinds: ";

// The running drive's state: error:N, warning:N, clear:N, status:BIT, din:HEX, enable,
// disable, mode:torque|speed|position and set:NAME=VALUE, separated by commas. An empty result means done, else it says what is wrong.
QString apply_live(tvx::emu::DriveEmulator& emu, const QString& items)
{
    // Items take effect one by one from the left, and the first bad one ends the run. What came
    // before it stays in force: "error:3,foo" reports foo, yet error 3 is active.
    tvx::emu::LiveDrive* live = emu.model<tvx::emu::LiveDrive>();
    if (!live)
        return QStringLiteral("this drive has no running side");
    for (const QString& item : items.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The key ends at the first colon and the argument is all that follows: "error:5" gives
        // "error" and "5", while "enable" gives an empty argument.
        const QString key = item.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString arg = item.section(QLatin1Char(':'), 1).trimmed();
        // ok starts out true only for a bare enable or disable. With "enable:1", or with a key
        // nobody knows, it stays false, no branch below sets it, and the check at the end of the
        // loop reports the item.
        bool ok = arg.isEmpty() && (key == QLatin1String("enable") || key == QLatin1String("disable"));
        if (ok) {
            live->set_enabled(key == QLatin1String("enable"));
        } else if (key == QLatin1String("error") || key == QLatin1String("warning") || key == QLatin1String("clear")) {
            const int n = arg.toInt(&ok);
            // The two 32-bit error words hold errors 1 to 64. Text that is no number has already
            // made ok false.
            ok = ok && n >= 1 && n <= 64;
            if (ok && key == QLatin1String("error"))
                live->raise_error(n);
            else if (ok && key == QLatin1String("warning"))
                live->raise_warning(n);
            else if (ok)
                live->clear_error(n);
        } else if (key == QLatin1String("status")) {
            const int bit = arg.toInt(&ok);
            // Bits of one 32-bit word, hence 0 to 31. The bit is only switched to held here; no
            // live item hands it back to the drive.
            ok = ok && bit >= 0 && bit <= 31;
            if (ok)
                live->set_status_bit(bit, true);
        } else if (key == QLatin1String("din")) {
            const quint32 word = arg.toUInt(&ok, 16);
            if (ok)
                live->set_din(word);
        } else if (key == QLatin1String("set")) {
            // Base 0 follows the C notation: "0x10" is 16 and "010" is 8. An item without "="
            // leaves an empty number, which fails to convert, so set_value is not called for it.
            const qint32 v = arg.section(QLatin1Char('='), 1).trimmed().toInt(&ok, 0);
            ok = ok && emu.set_value(arg.section(QLatin1Char('='), 0, 0).trimmed(), v);
        } else if (key == QLatin1String("mode")) {
            // The mode bits of the sequence control word.
            const qint32 bits = arg == QLatin1String("torque") ? 4 : arg == QLatin1String("speed") ? 8
                                : arg == QLatin1String("position") ? 16 : 0;
            // Bits 1 to 4 (mask 0x1E) are cleared before the one mode bit goes in, so two modes
            // are not set together and the rest of the word is kept. With speed, 0x4005 becomes
            // 0x4001 and then 0x4009. An unknown mode gives bits = 0, which ends the test before
            // the object is read or written.
            qint32 word = 0;
            ok = bits != 0 && emu.value(QStringLiteral("seqc_opmode"), &word) &&
                 emu.set_value(QStringLiteral("seqc_opmode"), (word & ~0x1E) | bits);
        }
        if (!ok)
            return QStringLiteral("bad live item \"%1\"").arg(item);
    }
    return {};
}

// The course program: load:FILE, start1, start2, stop, stop-signal:on|off, separated by
// commas. An empty result means done, else it says what is wrong.
QString apply_course(tvx::emu::DriveEmulator& emu, const QString& items)
{
    // Works like apply_live: from left to right, stopping at the first failure and keeping what
    // was done. The order in the list therefore matters, and "load:FILE,start1" loads before it
    // starts.
    tvx::emu::CourseProgram* course = emu.model<tvx::emu::CourseProgram>();
    if (!course)
        return QStringLiteral("this drive has no course program");
    for (const QString& item : items.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString arg = item.section(QLatin1Char(':'), 1).trimmed();
        if (key == QLatin1String("load")) {
            // A path may hold further colons, since only the first one splits the item, but no
            // comma, which would end the item. A file with a problem is turned down before any
            // line reaches the store.
            const tvx::TWayFileContent c = tvx::read_way_file(arg);
            if (c.problem != tvx::TWayFileContent::Problem::none)
                return QStringLiteral("%1 is no good course-program file %2").arg(arg, c.detail);
            // A file longer than the store is cut at its capacity. A shorter one overwrites only
            // its own lines, counted from 0.
            for (int n = 0; n < c.lines && n < course->capacity(); ++n)
                course->set_line(n, c.words[static_cast<std::size_t>(n)]);
        } else if (key == QLatin1String("start1") || key == QLatin1String("start2")) {
            // A refused start gets a message of its own, since the item was well formed and the
            // state of the drive was the obstacle.
            if (!course->start(key == QLatin1String("start1") ? 1 : 2))
                return QStringLiteral("the program does not start (controller disabled?)");
        } else if (key == QLatin1String("stop")) {
            course->stop();
        } else if (key == QLatin1String("stop-signal") && (arg == QLatin1String("on") || arg == QLatin1String("off"))) {
            course->set_stop_signal(arg == QLatin1String("on"));
        } else {
            // Also reached by stop-signal with anything but on or off, because the argument is
            // part of that branch's condition.
            return QStringLiteral("bad course item \"%1\"").arg(item);
        }
    }
    return {};
}

// Sets one knob; an empty result means done, else it says what is wrong.
QString apply_knob(tvx::emu::DriveEmulator& emu, const QString& knob, const QString& value)
{
    using tvx::emu::Fault;
    // Shared by the branches below. The number conversions overwrite it, and it stays true where
    // an optional number is left out and the default is used.
    bool ok = true;
    if (knob == QLatin1String("fault") || knob == QLatin1String("every")) {
        const QStringList parts = value.split(QLatin1Char(':'));
        Fault f{};
        // value(0) gives an empty name rather than failing when there is no such part. A second
        // colon, as in KIND:1:2, is refused here too and gets the same message.
        if (parts.size() > 2 || !tvx::emu::fault_from_name(parts.value(0), &f))
            return QStringLiteral("unknown fault \"%1\" (one of %2)").arg(parts.value(0), fault_names());
        const bool every = knob == QLatin1String("every");
        // The count may not be left out with "every": the default of 1 used below would put the
        // fault on each answer.
        if (every && parts.size() != 2)
            return QStringLiteral("every needs KIND:N");
        // "fault late" counts as "fault late:1". Zero is let through because "every KIND:0" is how
        // the repeated fault is switched off.
        const int n = parts.size() == 2 ? parts[1].toInt(&ok) : 1;
        if (!ok || n < 0)
            return QStringLiteral("bad count \"%1\"").arg(parts.value(1));
        if (every)
            emu.set_fault_every(f, n);
        else
            emu.inject(f, n);
        return {};
    }
    // These five knobs share one rule, a whole number from 0 up. The last else below stands for
    // refuse-boot, so a knob added to this condition needs its own branch or it would set that
    // one.
    if (knob == QLatin1String("delay") || knob == QLatin1String("late-ms") || knob == QLatin1String("refuse-boot") ||
        knob == QLatin1String("refuse-save") || knob == QLatin1String("stray-ok-gap")) {
        const int n = value.toInt(&ok);
        if (!ok || n < 0)
            return QStringLiteral("bad number \"%1\"").arg(value);
        if (knob == QLatin1String("delay"))
            emu.set_answer_delay_ms(n);
        else if (knob == QLatin1String("late-ms"))
            emu.set_late_ms(n);
        else if (knob == QLatin1String("stray-ok-gap"))
            emu.set_stray_ok_gap_ms(n);
        else if (knob == QLatin1String("refuse-save"))
            emu.refuse_save(n);
        else
            emu.refuse_boot_query(n);
        return {};
    }
    if (knob == QLatin1String("error")) {
        // Without "=" the position is -1 and the name comes out as the whole text. The test two
        // steps on refuses that case together with an empty name, where the position is 0, before
        // either string is used.
        const qsizetype eq = value.indexOf(QLatin1Char('='));
        const QString name = value.left(eq);
        const QStringList parts = value.mid(eq + 1).split(QLatin1Char(':'));
        if (eq <= 0 || parts.size() > 3)
            return QStringLiteral("error needs NAME=CODE[:N[:KINDS]]");
        // Read as hexadecimal, so "40000" means 0x40000.
        const uint code = parts[0].toUInt(&ok, 16);
        if (!ok)
            return QStringLiteral("bad return code \"%1\"").arg(parts[0]);
        // Without a count the answer holds until it is cleared, written as -1. Zero is refused, as
        // it would ask for no error at all. "NAME=8:-1:r" gives code 8, no limit, and value reads
        // only.
        int times = parts.size() >= 2 ? parts[1].toInt(&ok) : -1;
        if (!ok || times == 0)
            return QStringLiteral("bad count \"%1\"").arg(parts.value(1));
        // Any negative count means the same, so -5 is passed on as -1.
        times = times < 0 ? -1 : times;
        const QString kinds = parts.value(2);
        // Static, so the pattern is built once. The star lets a missing list of kinds through.
        static const QRegularExpression letters(QStringLiteral("^[rinxw]*$"));
        if (!letters.match(kinds).hasMatch())
            return QStringLiteral("bad kinds \"%1\" (letters r, i, n, x, w)").arg(kinds);
        // A misspelt name is reported here instead of being accepted and then matching no request.
        if (!emu.has_object(name))
            return QStringLiteral("no object \"%1\"").arg(name);
        emu.set_error_answer(name, code, times, kinds);
        return {};
    }
    if (knob == QLatin1String("noerror")) {
        // Passed on without a check of the name, and the answer is ok whether or not an error was
        // set for it.
        emu.clear_error_answer(value);
        return {};
    }
    if (knob == QLatin1String("lower-hex") || knob == QLatin1String("stray-bytes")) {
        // Compared as written: "On" or "1" is refused rather than taken for off.
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return QStringLiteral("%1 is on or off").arg(knob);
        if (knob == QLatin1String("lower-hex"))
            emu.set_lower_case_hex(value == QLatin1String("on"));
        else
            emu.set_stray_bytes(value == QLatin1String("on"));
        return {};
    }
    if (knob == QLatin1String("error-letter")) {
        tvx::emu::ErrorLetter mode{};
        QChar letter;
        // Mode and letter reach the emulator only after the text has been understood, so a bad
        // value leaves the present setting as it was.
        if (!tvx::emu::error_letter_from_text(value, &mode, &letter))
            return QStringLiteral("error-letter is echo, vary or one character (not CR, LF or NUL)");
        emu.set_error_letter(mode, letter);
        return {};
    }
    // live and course bring back their own error texts, which go out unchanged.
    if (knob == QLatin1String("live"))
        return apply_live(emu, value);
    if (knob == QLatin1String("course"))
        return apply_course(emu, value);
    if (knob == QLatin1String("reset-after")) {
        const int n = value.toInt(&ok);
        // Zero is valid and switches the planned restart off. The count runs from the moment the
        // knob is set, not from the start of the emulator.
        if (!ok || n < 0)
            return QStringLiteral("reset-after takes a count");
        emu.model<tvx::emu::MidTransferReset>()->arm(n);
        return {};
    }
    if (knob == QLatin1String("reset-at-save")) {
        const int n = value.toInt(&ok);
        if (!ok || n < 0)
            return QStringLiteral("reset-at-save takes a count");
        emu.model<tvx::emu::MidTransferReset>()->arm_at_save(n);
        return {};
    }
    // Only standard input gets this far with an unknown name: on the command line the parser has
    // already turned it down.
    return QStringLiteral("unknown knob \"%1\"").arg(knob);
}

// One line of the standard input: "KNOB VALUE", "clear" or "help".
void control_line(tvx::emu::DriveEmulator& emu, QString line)
{
    // Only the carriage return of a CR LF line end goes here. The blanks of the raw line must
    // survive, because error-letter looks at them below.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const QString text = line.trimmed();
    if (text.isEmpty())
        return;
    // The first blank parts knob and value: "delay 200" gives "delay" and "200". A knob without a
    // value gets an empty one, which the branches of apply_knob judge.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QString knob = blank < 0 ? text : text.left(blank);
    QString value = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    if (knob == QLatin1String("error-letter")) {
        // The letter as it stands behind the knob's blank, a blank itself included.
        const QString letter = line.mid(line.indexOf(knob) + knob.size() + 1);
        // Take "error-letter" followed by two blanks: trimming leaves the knob alone and an empty
        // value, but the raw line from position 13 on is one blank, and that is taken. "echo" and
        // "vary" are longer than one character and keep the trimmed value.
        if (letter.size() == 1)
            value = letter;
    }
    QString error;
    // clear and help are handled before apply_knob, which does not know them; that makes them
    // words of the standard input alone. After the help text an "ok" follows as for any other
    // line.
    if (knob == QLatin1String("clear"))
        emu.clear_faults();
    else if (knob == QLatin1String("help"))
        std::printf("%s%s\n", k_knobs_help, qPrintable(fault_names()));
    else
        error = apply_knob(emu, knob, value);
    if (error.isEmpty())
        std::printf("ok\n");
    else
        std::printf("error: %s\n", qPrintable(error));
    // Standard output to a pipe is buffered in blocks. Without the flush, a program that sends a
    // knob and waits for its "ok" would hang.
    std::fflush(stdout);
}

// Takes what the standard input holds without waiting; false once it has ended.
bool read_control(tvx::emu::DriveEmulator& emu, QByteArray& pending)
{
    // The time-out of 0 makes poll return at once, so serving the drive's line is not held up.
    // POLLHUP counts as well as POLLIN: a closed pipe may report nothing else, and only the read
    // then shows the end.
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // EIO is what a background process gets from its terminal while SIGTTIN is ignored, as
        // main sets it. Returning true keeps the control input open for the next round.
        if (n < 0 && (errno == EIO || errno == EAGAIN || errno == EINTR))
            return true;  // a terminal we run behind in the background: later perhaps
        if (n <= 0)
            return false;
        pending.append(buf, static_cast<qsizetype>(n));
        // A read can end in the middle of a line: "del" waits in pending until "ay 5" and its
        // newline arrive. Decoding whole lines only also keeps a character of several bytes
        // together when it falls across two reads.
        for (qsizetype nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
            control_line(emu, QString::fromLocal8Bit(pending.left(nl)));
            pending.remove(0, nl + 1);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Has to exist before the parser runs and before applicationDirPath is asked for.
    QCoreApplication app(argc, argv);
    StderrMessages messages;
    // Set before the emulator is built, so that messages raised while it loads its objects already
    // go to the error output. The service is declared ahead of the emulator and so outlives it.
    tvx::set_message_service(&messages);
    QCoreApplication::setApplicationName(QStringLiteral("torvanex-drive-emulator"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated KVL-2 drive on a pseudo-terminal.\n\n") +
                                     QLatin1String(k_knobs_help) + fault_names() + QLatin1Char('.'));
    parser.addHelpOption();
    const QCommandLineOption link_opt(QStringLiteral("link"), QStringLiteral("Make a symbolic link PATH to the terminal."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption data_opt(QStringLiteral("data-dir"),
                                      QStringLiteral("Folder with commobj.ini and the object catalogue."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption baud_opt(QStringLiteral("baud"), QStringLiteral("The drive's rate at power-on (9600)."),
                                      QStringLiteral("N"), QStringLiteral("9600"));
    const QCommandLineOption pace_opt(QStringLiteral("pace"), QStringLiteral("Send and take characters at the real line rate."));
    const QCommandLineOption card_opt(QStringLiteral("memory-card"), QStringLiteral("The drive holds an empty memory card."));
    parser.addOptions({link_opt, data_opt, baud_opt, pace_opt, card_opt});
    // The names must match those apply_knob compares with. The order counts as well, since the
    // knobs are applied in the order of this list and not as typed.
    const QStringList knobs = {QStringLiteral("fault"),       QStringLiteral("every"),     QStringLiteral("delay"),
                               QStringLiteral("late-ms"),     QStringLiteral("error"),     QStringLiteral("noerror"),
                               QStringLiteral("refuse-boot"), QStringLiteral("refuse-save"), QStringLiteral("lower-hex"),
                               QStringLiteral("stray-bytes"), QStringLiteral("live"),        QStringLiteral("course"),
                               QStringLiteral("reset-after"), QStringLiteral("reset-at-save"),
                               QStringLiteral("error-letter"), QStringLiteral("stray-ok-gap")};
    for (const QString& k : knobs)
        parser.addOption(QCommandLineOption(k, QStringLiteral("A line fault knob, as described above."), QStringLiteral("VALUE")));
    // Ends the program by itself on --help or an unknown option, so nothing below sees a bad
    // command line.
    parser.process(app);

    // A folder given with --data-dir is taken as it is. Otherwise a folder counts only if
    // commobj.ini is in it, the program's own first and the installed one second; data_dir stays
    // empty if neither has the file.
    QString data_dir = parser.value(data_opt);
    if (data_dir.isEmpty()) {
        // In a build tree the data files sit beside the program; an installed emulator reads
        // the program's installed data folder.
        const QString beside = QCoreApplication::applicationDirPath();
        const QString installed = tvx::installed_data_folder(beside, QString());
        if (QFileInfo::exists(QDir(beside).filePath(QStringLiteral("commobj.ini"))))
            data_dir = beside;
        else if (!installed.isEmpty() && QFileInfo::exists(QDir(installed).filePath(QStringLiteral("commobj.ini"))))
            data_dir = installed;
    }
    bool ok = false;
    const int baud = parser.value(baud_opt).toInt(&ok);
    // Bad arguments end with 2, here and for the knobs below; a terminal or link that cannot be
    // made ends with 1. A calling script can tell the two apart.
    if (!ok || baud <= 0) {
        std::fprintf(stderr, "torvanex-drive-emulator: bad rate %s\n", qPrintable(parser.value(baud_opt)));
        return 2;
    }

    tvx::emu::DriveEmulator emu(data_dir);
    // Not fatal: the reason is printed and the emulator runs on with its built-in objects.
    if (!emu.load_error().isEmpty())
        std::fprintf(stderr, "torvanex-drive-emulator: %s; using the built-in objects\n", qPrintable(emu.load_error()));
    // Pacing needs a finer clock than milliseconds.
    emu.set_clock([] {
        using namespace std::chrono;
        // The steady clock does not jump when the time of day is set, which would upset times
        // computed ahead. The unit has to stay microseconds: the memory card, for one, adds its
        // milliseconds times 1000 to this clock.
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    });
    emu.set_start_baud(baud);
    emu.set_baud(baud);
    emu.set_pacing(parser.isSet(pace_opt));
    if (parser.isSet(card_opt))
        emu.model<tvx::emu::MemoryCard>()->insert();
    // The variables come before the command line, so where both touch the same state, the option
    // has the last word. An empty variable counts as unset.
    if (const QString items = qEnvironmentVariable("TVX_DRIVE_LIVE"); !items.isEmpty()) {
        if (const QString e = apply_live(emu, items); !e.isEmpty()) {
            std::fprintf(stderr, "torvanex-drive-emulator: TVX_DRIVE_LIVE: %s\n", qPrintable(e));
            return 2;
        }
    }
    // Comes after the live items, so an "enable" there has already been carried out when "start1"
    // is tried here.
    if (const QString items = qEnvironmentVariable("TVX_DRIVE_COURSE"); !items.isEmpty()) {
        if (const QString e = apply_course(emu, items); !e.isEmpty()) {
            std::fprintf(stderr, "torvanex-drive-emulator: TVX_DRIVE_COURSE: %s\n", qPrintable(e));
            return 2;
        }
    }
    // The outer loop goes by the knobs list: --live is applied before --course however they were
    // typed. An option given several times has its values applied in the order given.
    for (const QString& k : knobs) {
        for (const QString& v : parser.values(k)) {
            const QString error = apply_knob(emu, k, v);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "torvanex-drive-emulator: --%s %s: %s\n", qPrintable(k), qPrintable(v),
                             qPrintable(error));
                return 2;
            }
        }
    }

    // Declared after the emulator it serves, and so destroyed before it.
    tvx::emu::PtyServer server(emu);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "torvanex-drive-emulator: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(link_opt) && !server.make_link(parser.value(link_opt), &error)) {
        std::fprintf(stderr, "torvanex-drive-emulator: %s\n", qPrintable(error));
        return 1;
    }
    // Printed only once the link exists, so a script waiting for this line can open either path at
    // once. The flush matters for the same reader, as a pipe would hold the line back.
    std::printf("%s\n", qPrintable(server.path()));
    std::fflush(stdout);

    g_server = &server;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);
    // Started in the background of a terminal, reading it must not stop the emulator.
    std::signal(SIGTTIN, SIG_IGN);
    // Serves the line; between its steps the standard input is read for knob changes (a
    // short step keeps them prompt without a thread).
    bool control_open = true;
    // Keeps the unfinished end of a line from one call of read_control to the next.
    QByteArray pending;
    while (!g_stop) {
        // Once standard input has ended there are no knob changes to be prompt for, and the longer
        // step saves idle wake-ups. A signal does not have to wait for it, since the handler wakes
        // the server. The end of the input does not end the emulator.
        server.step(control_open ? 50 : 1000);
        if (control_open)
            control_open = read_control(emu, pending);
    }
    g_server = nullptr;
    return 0;
}
