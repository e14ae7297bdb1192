// torvanex-plain-drive: the plain drive of the tests on a pseudo-terminal, for trying the
// program against a drive that is not the emulator. Prints the terminal's path, then serves
// until it gets SIGINT or SIGTERM. A test tool: built with the tests, never installed.
#include "support/plaindriveline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

namespace {

// A signal handler may portably write only this kind of object, and volatile makes the serving
// loop read it again on each turn.
volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

using tvx::test::PlainDrive;

// "r", "i", "w", "n", "x" (read, internal value, write, lower and upper limit) or "all".
unsigned kinds_from(const QString& text)
{
    // A field left out of the option arrives as an empty string, so "WHAT" alone and "WHAT::3"
    // both cover every kind.
    if (text.isEmpty() || text == QLatin1String("all"))
        return PlainDrive::k_any;
    unsigned k = 0;
    for (QChar c : text) {
        // Letters add up in any order, so "rw" gives 1 | 4 = 5. Others, capitals included, add
        // nothing, and a text made only of those gives 0, which covers none of an object's
        // requests.
        switch (c.toLatin1()) {
        case 'r': k |= PlainDrive::k_read; break;
        case 'i': k |= PlainDrive::k_intern; break;
        case 'w': k |= PlainDrive::k_write; break;
        case 'n': k |= PlainDrive::k_lower; break;
        case 'x': k |= PlainDrive::k_upper; break;
        default: break;
        }
    }
    return k;
}

// Reads decimal only. Empty text, trailing characters ("12ms") and values beyond int all give the
// fallback, which is how omitted option fields get their defaults.
int number(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("torvanex-plain-drive"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("A drive written from the line protocol alone, on a pseudo-terminal."));
    p.addHelpOption();
    const QCommandLineOption baud({QStringLiteral("b"), QStringLiteral("baud")}, QStringLiteral("Rate at power-on (9600)."), QStringLiteral("rate"), QStringLiteral("9600"));
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Also make a symbolic link to the terminal."), QStringLiteral("path"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Answer delay in ms."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption jitter(QStringLiteral("jitter"), QStringLiteral("Random extra delay, 0 to this many ms."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the jitter."), QStringLiteral("n"));
    const QCommandLineOption letter(QStringLiteral("error-letter"), QStringLiteral("Second character of error answers: vary, echo or one character."), QStringLiteral("mode"), QStringLiteral("vary"));
    const QCommandLineOption stray(QStringLiteral("stray-ok"), QStringLiteral("A stray \"OK!\" before the answer to WHAT, the answer GAP ms later (repeatable)."), QStringLiteral("what:gap[:times]"));
    const QCommandLineOption refuse(QStringLiteral("refuse"), QStringLiteral("Refuse WHAT: kinds r,i,w,n,x or all; times (-1 for good); code in hex (repeatable)."), QStringLiteral("what[:kinds[:times[:code]]]"));
    const QCommandLineOption drop(QStringLiteral("drop"), QStringLiteral("Lose the answer to WHAT (repeatable)."), QStringLiteral("what[:times]"));
    const QCommandLineOption restart_after(QStringLiteral("restart-after"), QStringLiteral("Restart instead of answering the n-th request."), QStringLiteral("n"));
    const QCommandLineOption restart_ms(QStringLiteral("restart-ms"), QStringLiteral("Deaf this long after a restart."), QStringLiteral("ms"));
    const QCommandLineOption boot_refusals(QStringLiteral("boot-refusals"), QStringLiteral("\"ERROR!\" to the first n \"BOOT?\"."), QStringLiteral("n"));
    const QCommandLineOption absent(QStringLiteral("absent"), QStringLiteral("This object does not exist (repeatable)."), QStringLiteral("name"));
    const QCommandLineOption homing_ms(QStringLiteral("homing-ms"), QStringLiteral("A homing run ends after this long (0: when stopped)."), QStringLiteral("ms"));
    const QCommandLineOption motion_ms(QStringLiteral("motion-ms"), QStringLiteral("A started set or course ends after this long (0: when stopped)."), QStringLiteral("ms"));
    const QCommandLineOption motid_ms(QStringLiteral("motid-ms"), QStringLiteral("An identification ends after this long (0: when stopped)."), QStringLiteral("ms"));
    const QCommandLineOption scale(QStringLiteral("time-scale"), QStringLiteral("The drive's clock runs this many times faster."), QStringLiteral("n"));
    p.addOptions({baud, link, delay, jitter, seed, letter, stray, refuse, drop, restart_after, restart_ms, boot_refusals, absent,
                  homing_ms, motion_ms, motid_ms, scale});
    // Ends the process itself on --help or an unknown option, so no terminal has been opened by
    // then.
    p.process(app);

    // The rate is both the current one and the one the drive returns to after a restart.
    tvx::test::PlainDriveLine line(number(p.value(baud), 9600));
    if (!line.ok()) {
        std::fprintf(stderr, "torvanex-plain-drive: no pseudo-terminal\n");
        return 1;
    }
    PlainDrive& d = line.drive();
    if (!d.load_error().isEmpty()) {
        std::fprintf(stderr, "torvanex-plain-drive: %s\n", qPrintable(d.load_error()));
        return 1;
    }
    // All knobs are set before the path is printed, so whoever waits for that path meets a drive
    // that is already configured.
    d.set_answer_delay(number(p.value(delay), 0), number(p.value(jitter), 0));
    // Without the option the drive keeps its built-in seed, so the jitter sequence is the same
    // from run to run.
    if (p.isSet(seed))
        d.set_seed(static_cast<std::uint32_t>(number(p.value(seed), 0)));
    // The line's constructor has already taken a mode from TVX_TEST_ERROR_LETTER. This choice
    // replaces it even when the option is absent, because its default is "vary"; a longer unknown
    // word also ends there.
    const QString mode = p.value(letter);
    if (mode == QLatin1String("echo"))
        d.set_error_letter(PlainDrive::Letter::echo);
    else if (mode.size() == 1)
        d.set_error_letter(PlainDrive::Letter::fixed, mode[0]);
    else
        d.set_error_letter(PlainDrive::Letter::vary);
    for (const QString& v : p.values(stray)) {
        // QStringList::value() gives an empty string past the end, so missing fields fall back:
        // "SAVE!:200" means a gap of 200 ms, once. WHAT itself cannot contain a colon.
        const QStringList f = v.split(QLatin1Char(':'));
        d.stray_ok_before(f.value(0), number(f.value(1), 0), number(f.value(2), 1));
    }
    for (const QString& v : p.values(refuse)) {
        const QStringList f = v.split(QLatin1Char(':'));
        std::optional<std::uint32_t> code;
        bool ok = false;
        // The code is set only when the fourth field parses as hex; otherwise it stays empty and
        // the drive picks its own code for the kind. "SAVE!:all:2:20000" refuses twice with
        // 0x20000.
        if (const std::uint32_t c = f.value(3).toUInt(&ok, 16); ok)
            code = c;
        d.refuse(f.value(0), kinds_from(f.value(1)), number(f.value(2), -1), code);
    }
    for (const QString& v : p.values(drop)) {
        const QStringList f = v.split(QLatin1Char(':'));
        d.drop_answer(f.value(0), number(f.value(1), 1));
    }
    if (p.isSet(restart_after))
        d.restart_after_requests(number(p.value(restart_after), 0));
    // The fallbacks here and for the run times below equal the drive's own defaults, so an
    // unreadable number changes nothing.
    if (p.isSet(restart_ms))
        d.set_restart_ms(number(p.value(restart_ms), 1500));
    if (p.isSet(boot_refusals))
        d.refuse_boot_query(number(p.value(boot_refusals), 0));
    for (const QString& name : p.values(absent))
        d.set_absent(name);
    if (p.isSet(homing_ms))
        d.set_homing_ms(number(p.value(homing_ms), 1500));
    if (p.isSet(motion_ms))
        d.set_motion_ms(number(p.value(motion_ms), 0));
    if (p.isSet(motid_ms))
        d.set_motid_ms(number(p.value(motid_ms), 0));
    // At least 1, since a factor of 0 would freeze the drive's clock and a negative one would run
    // it backwards, and no delay would ever end.
    if (p.isSet(scale))
        line.set_time_scale(std::max(1, number(p.value(scale), 1)));

    // QFile::link() does not replace an existing file, so a link left by a killed run has to go
    // first. A failure is only reported; the terminal stays usable under its own path.
    if (p.isSet(link)) {
        QFile::remove(p.value(link));
        if (!QFile::link(line.path(), p.value(link)))
            std::fprintf(stderr, "torvanex-plain-drive: cannot make the link %s\n", qPrintable(p.value(link)));
    }
    // Installed before the path is printed, so a script that reads the path and signals at once
    // still gets the orderly end with the link removed.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::printf("%s\n", qPrintable(line.path()));
    // Output into a pipe is buffered in blocks; without the flush a waiting reader would not see
    // the path while the loop runs.
    std::fflush(stdout);
    // Each step waits at most 5 ms for input, which bounds both how late a stop is noticed and how
    // late a due answer leaves.
    while (!g_stop)
        line.step(5);
    if (p.isSet(link))
        QFile::remove(p.value(link));
    return 0;
}
