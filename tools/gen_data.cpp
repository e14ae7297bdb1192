// Writes the shipped object files "commobj.ini", "paraset.ini" and "borders.ini" from the object catalogue.
// Usage: torvanex-gen-data CATALOGUE.tsv OUTPUT_DIR
#include "core/textfile.h"
#include "emulator/catalogue.h"

#include <QDir>

#include <cstdio>

// Loads the whole catalogue, then writes the generated files one after another and stops at the
// first failure, leaving those already written in place; the exit status is 2 for a wrong argument
// count, 1 for a failed load or write.
int main(int argc, char** argv)
{
    // argc counts the program name too, so 3 means exactly two arguments.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CATALOGUE.tsv OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    tvx::Catalogue catalogue;
    QString error;
    if (!catalogue.load(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // The initialisers build every line list before the loop writes the first file.
    const struct {
        const char* name;
        QStringList lines;
    } files[] = {
        {"commobj.ini", catalogue.commobj_ini_lines()},
        {"paraset.ini", catalogue.paraset_ini_lines()},
        {"borders.ini", catalogue.borders_ini_lines()},
    };
    for (const auto& f : files) {
        const QString path = out.filePath(QString::fromLatin1(f.name));
        if (!tvx::write_text_lines(path, f.lines, &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
        // The width of size() depends on the Qt version, so the cast makes the argument match
        // %lld.
        std::printf("%s: %lld lines\n", qPrintable(path), static_cast<long long>(f.lines.size()));
    }
    return 0;
}
