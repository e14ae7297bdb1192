/*
 * Builds a workbook with libxlsxwriter under a temporary name and moves it to the target at the
 * end. open() reserves the temporary file, the write calls fill the current sheet, and close()
 * finishes and renames it. A failed cell write or sheet is remembered until close(), which then
 * reports failure and removes the temporary file.
 */
#include "platform/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace tvx {

// A null book means no workbook is open. The sheet belongs to the book and must not be used after
// the book is closed.
struct SpreadsheetWriter::Impl {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    QString target;
    QString temp;
    bool failed = false;
};

SpreadsheetWriter::SpreadsheetWriter() : d(new Impl) {}

SpreadsheetWriter::~SpreadsheetWriter() { discard(); }

bool SpreadsheetWriter::open(const QString& path, QString* error)
{
    // Drops a workbook still in progress, so one writer can be used again for another file.
    discard();
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists()) {
        if (error)
            *error = QStringLiteral("folder not found: %1").arg(fi.absolutePath());
        return false;
    }
    // Reserve a unique temporary name beside the target.
    QTemporaryFile tmp(fi.absolutePath() + QStringLiteral("/.%1.XXXXXX.xlsx").arg(fi.completeBaseName()));
    // The file must outlive this local object, since it holds the name until the workbook is
    // written over it.
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        if (error)
            *error = tmp.errorString();
        return false;
    }
    d->temp = tmp.fileName();
    tmp.close();
    d->target = fi.absoluteFilePath();
    d->book = workbook_new(QFile::encodeName(d->temp).constData());
    if (!d->book) {
        QFile::remove(d->temp);
        if (error)
            *error = QStringLiteral("cannot create workbook");
        return false;
    }
    d->failed = false;
    return true;
}

bool SpreadsheetWriter::add_sheet(const QString& name)
{
    if (!d->book)
        return false;
    QString n = name;
    // The format forbids these characters in sheet names and allows at most 31 characters: "Run
    // 1/2" becomes "Run 1_2".
    for (QChar c : QStringLiteral("[]:*?/\\"))
        n.replace(c, QLatin1Char('_'));
    n = n.left(31);
    // With a null name the library numbers the sheet itself. It refuses a duplicate name, and that
    // makes the later close() fail.
    d->sheet = workbook_add_worksheet(d->book, n.isEmpty() ? nullptr : n.toUtf8().constData());
    if (!d->sheet)
        d->failed = true;
    return d->sheet != nullptr;
}

void SpreadsheetWriter::write_text(int row, int col, const QString& text)
{
    // The first write without a sheet adds one; with no workbook open the call does nothing.
    if (!d->sheet && !add_sheet(QString()))
        return;
    if (worksheet_write_string(d->sheet, row, static_cast<lxw_col_t>(col), text.toUtf8().constData(), nullptr) != LXW_NO_ERROR)
        d->failed = true;
}

void SpreadsheetWriter::write_number(int row, int col, double value)
{
    if (!d->sheet && !add_sheet(QString()))
        return;
    if (worksheet_write_number(d->sheet, row, static_cast<lxw_col_t>(col), value, nullptr) != LXW_NO_ERROR)
        d->failed = true;
}

void SpreadsheetWriter::set_column_width(int col, double width)
{
    if (!d->sheet && !add_sheet(QString()))
        return;
    worksheet_set_column(d->sheet, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width, nullptr);
}

bool SpreadsheetWriter::close(QString* error)
{
    if (!d->book) {
        if (error)
            *error = QStringLiteral("no workbook open");
        return false;
    }
    if (!d->sheet)
        add_sheet(QString());
    // workbook_close() frees the book even when it fails, so both pointers are cleared before the
    // result is looked at.
    const lxw_error rc = workbook_close(d->book);
    d->book = nullptr;
    d->sheet = nullptr;
    bool ok = rc == LXW_NO_ERROR && !d->failed;
    if (ok) {
        QFile::remove(d->target + QStringLiteral(".old"));
        if (QFile::exists(d->target) && !QFile::remove(d->target))
            ok = false;
        if (ok && !QFile::rename(d->temp, d->target))
            ok = false;
        if (!ok && error)
            *error = QStringLiteral("cannot replace %1").arg(d->target);
    } else if (error) {
        *error = rc != LXW_NO_ERROR ? QString::fromUtf8(lxw_strerror(rc)) : QStringLiteral("write error");
    }
    if (!ok)
        QFile::remove(d->temp);
    d->temp.clear();
    return ok;
}

// Does nothing when no workbook is open and no temporary name is kept, so the destructor can call
// it after close().
void SpreadsheetWriter::discard()
{
    if (d->book) {
        // libxlsxwriter has no abort: finish into the temporary file and drop it.
        workbook_close(d->book);
        d->book = nullptr;
    }
    d->sheet = nullptr;
    if (!d->temp.isEmpty())
        QFile::remove(d->temp);
    d->temp.clear();
}

}  // namespace tvx
