// The oscilloscope window's ways out for a record: a print of the screen with the settings
// tree, the settings and samples as a workbook, and the screen as a picture file.
#include "diag/oszi.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "diag/osz_screen.h"
#include "diag/oszfile.h"
#include "platform/desktop.h"
#include "platform/messageservice.h"
#include "platform/spreadsheet.h"
#include "platform/widgets/printerchoice.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QTreeWidget>

#include <cmath>

namespace tvx {

namespace {

const QString k_main = QStringLiteral("Main");
// Key of the number save_bitmap puts into the next proposed picture name. It lives in the ini file
// behind the loaded record, and a record without the key starts at 0.
const QString k_bmp_index = QStringLiteral("BMPIndex");

// Busy cursor for the length of a blocking action.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so this push needs exactly one matching restore. Tying
    // the restore to the destructor covers the early returns too.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and take away one that somebody else had set,
    // so copying is ruled out.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

QString no_colon(int text) { return remove_char(QLatin1Char(':'), get_text(text)); }

QString now_text()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(now.time(), QLocale::ShortFormat);
}

// Gives an empty string while there is no global object. Callers append names directly, so
// prog_folder has to end with a separator.
QString program_folder()
{
    const TGlob* g = glob();
    return g ? g->prog_folder : QString();
}

}  // namespace

QImage Toszi_dlg::make_picture()
{
    // The screen as drawn (without the cursor) and the tree beside it, 5 pixels in.
    const QImage screen = m_screen->picture();
    const QImage tree = TreeView->grab().toImage();
    // Left margin, screen, gap, tree, right margin: a screen 640 wide and a tree 200 wide give 5 +
    // 640 + 10 + 200 + 5 = 860. The height takes the taller of the two plus 5 above and 5 below.
    const int width = 5 + screen.width() + 10 + tree.width() + 5;
    const int height = std::max(screen.height(), tree.height()) + 10;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.drawImage(QPoint(5, 5), screen);
    p.drawImage(QPoint(5 + screen.width() + 10, 5), tree);
    return picture;
}

bool Toszi_dlg::print_on(QPrinter& printer, const QImage& picture)
{
    // Refusing a null picture also keeps the scaling below from dividing by a width of zero.
    if (picture.isNull())
        return false;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    // Places are in printer pixels, font heights in hundredths of an inch.
    const double font_unit = printer.logicalDpiY() / 100.0;
    // Both sizes are read after begin, from the printer as the user has set it up, so the layout
    // follows the chosen paper.
    const int page_w = printer.width();
    const int page_h = printer.height();
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(static_cast<int>(std::lround(30 * font_unit)));
    p.setFont(title);
    // drawText takes the baseline, so the ascent is added to put the top of the text at 200. The
    // font must be set first, as fontMetrics belongs to the painter's current font.
    p.drawText(QPoint(200, 200 + p.fontMetrics().ascent()), QStringLiteral("Scope Screen Print"));
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(static_cast<int>(std::lround(20 * font_unit)));
    p.setFont(small);
    p.drawText(QPoint(page_w - 1100, 200 + p.fontMetrics().ascent()), now_text());
    // The picture fills the page width less 200 on each side, and its height follows from the
    // aspect ratio.
    double w = page_w - 400;
    double h = std::nearbyint(picture.height() * w / picture.width());
    // A picture taller than the page left below the header is made smaller as a whole.
    const double room = page_h - 500;
    if (h > room && room > 0) {
        // The width must be scaled before h is overwritten, because the ratio needs the old
        // height. On a page of 4400 by 3000 a picture of 1000 by 700 first gets 4000 by 2800; with
        // room for 2500 it shrinks to about 3571 by 2500.
        w = w * room / h;
        h = room;
    }
    p.drawImage(QRectF(200, 500, w, h), picture);
    return p.end();
}

void Toszi_dlg::print_screen()
{
    // The picture is taken before the printer choice, so the print shows the screen as it was when
    // the command was given, not what it shows after the dialog.
    const QImage picture = make_picture();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Scope Screen Print"));
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!choose_printer(printer))
        return;
    // Set once more so that landscape holds whatever page setup the choice has left in the
    // printer.
    printer.setPageOrientation(QPageLayout::Landscape);
    bool printed = false;
    {
        // The inner block ends before a message appears, so the user answers it with the normal
        // cursor.
        BusyCursor busy;
        printed = print_on(printer, picture);
    }
    if (!printed) {
        error_msg(Format("The oscilloscope picture could not be printed on %s.",
                         printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
        return;
    }
    error_msg(QStringLiteral("Bitmap PRINTED!"));
}

// Writes one sheet with the settings in columns A to C and the sample table from column D on.
// Returns false without a loaded record, or when opening, adding the sheet or closing fails; the
// file failures are shown to the user here, so the caller need not report them again.
bool Toszi_dlg::export_to(const QString& path)
{
    const TOszFile* osz = model();
    if (!osz)
        return false;
    SpreadsheetWriter x;
    QString error;
    if (!x.open(path, &error) || !x.add_sheet(QStringLiteral("Scope"))) {
        ShowMessage(file_not_written_text(path, error));
        return false;
    }
    error_msg(QStringLiteral("Preparing Excel data!"));
    // Rows and columns are counted from 1 as in a spreadsheet, while the writer counts from 0:
    // text(1, 6, ...) lands in F1. Empty texts leave the cell unwritten.
    const auto text = [&x](int row, int col, const QString& t) {
        if (!t.isEmpty())
            x.write_text(row - 1, col - 1, t);
    };
    const auto number = [&x](int row, int col, double v) { x.write_number(row - 1, col - 1, v); };
    // An index, not a count: with 3 as the highest channel, four channels are listed and every
    // loop below runs up to and including it.
    const int highest = highest_channel();
    x.set_column_width(0, 15);
    x.set_column_width(1, 35);
    x.set_column_width(2, 12);

    text(1, 1, get_text(tx::empty_857));
    text(1, 2, now_text());
    text(3, 1, get_text(tx::empty_858));
    number(3, 2, highest + 1);
    text(4, 1, get_text(tx::empty_859));
    number(4, 2, osz->get_anz_samples());
    text(6, 1, get_text(tx::empty_861));
    text(6, 2, get_text(tx::empty_862));
    text(6, 3, get_text(tx::empty_863));

    int row = 7;
    for (int i = 0; i <= highest; ++i) {
        // The function number decides how the channel is listed: 0 shows a dash as its unit, and
        // func_free_object leaves the unit cell empty because its unit follows in the next row.
        const std::int32_t func = osz->get_chan_funcnr(i);
        text(row, 1, QStringLiteral("CH%1").arg(i + 1));
        text(row, 2, osz->get_chan_name(i));
        QString unit = TOszFile::get_unit_text(osz->get_chan_unit(i));
        if (unit.isEmpty())
            unit = QStringLiteral("[1]");
        if (func == TOszFile::func_free_object)
            unit.clear();
        else if (func == 0)
            unit = QStringLiteral("-");
        text(row, 3, unit);
        ++row;
        // A free object takes three rows instead of one: the name, the object number in hex with
        // unit and signedness, and the mask. That is why row is carried along and the trigger
        // block has no fixed place.
        if (func == TOszFile::func_free_object) {
            text(row, 2, get_text(tx::free_ko_791) + QStringLiteral(" 0x") +
                             QString::number(static_cast<std::uint32_t>(osz->get_free_ko(i)), 16).toUpper());
            text(row, 3, TOszFile::get_unit_text(osz->get_free_kounit(i)) +
                             (osz->get_chan_signed(i) ? QStringLiteral(" (s)") : QStringLiteral(" (u)")));
            ++row;
            text(row, 2, get_text(tx::mask_790) + QStringLiteral(" 0x") + QString::number(osz->get_free_komask(i), 16).toUpper());
            ++row;
        }
    }
    ++row;
    text(row, 1, get_text(tx::trigger_788));
    text(row, 2, osz->get_trig_text());
    ++row;
    text(row, 1, no_colon(tx::level_782));
    text(row, 2, Format("%0.2f", osz->get_trig_level()));
    text(row, 3, osz->get_trig_level_unit());
    ++row;
    text(row, 1, QStringLiteral("Edge"));
    text(row, 2, osz->get_trig_rising() ? QStringLiteral("rising") : QStringLiteral("falling"));
    ++row;
    text(row, 1, get_text(tx::mode_1593));
    static const char* const modes[] = {"Auto", "Normal", "Single"};
    // A mode outside 0 to 2 is written as its number, which also keeps the index inside the table.
    const std::int32_t mode = osz->get_trig_mode();
    text(row, 2, mode >= 0 && mode <= 2 ? QString::fromLatin1(modes[mode]) : QString::number(mode));
    ++row;
    text(row, 1, no_colon(tx::empty_864));
    // The delay is held in milliseconds and has to match the unit text written beside it: 1500
    // becomes 1.50 when the unit is seconds. The comparison includes the leading blank of the
    // text.
    const bool seconds = osz->get_time_unit_text() == QLatin1String(" sec");
    text(row, 2, Format("%0.2f", seconds ? osz->get_delay_ms() / 1000.0 : osz->get_delay_ms()));
    text(row, 3, osz->get_time_unit_text());

    // The sample table: number, time and one column per channel.
    for (int col = 4; col <= 6 + highest; ++col)
        x.set_column_width(col - 1, 10);
    text(1, 4, QStringLiteral("Sample"));
    text(1, 5, get_text(tx::time_277) + QStringLiteral(" [ms]"));
    for (int i = 0; i <= highest; ++i)
        text(1, 6 + i, QStringLiteral("CH%1").arg(i + 1));
    const std::uint32_t count = osz->get_anz_samples();
    // Time between two samples, in the milliseconds the column heading promises. The first sample
    // is at time 0.
    const double ms_per_sample = osz->get_timebase_value() * (osz->get_sample_time() / osz_units().get_factor(14));
    for (std::uint32_t k = 0; k < count; ++k) {
        // Row 1 holds the headings, so sample k stands in row k + 2 and carries the number k + 1.
        number(static_cast<int>(k) + 2, 4, k + 1);
        number(static_cast<int>(k) + 2, 5, k * ms_per_sample);
    }
    // The integer division counts whole blocks only, and the cap keeps the block index within what
    // a channel stores. With 64 samples to a block, 200 samples would give 3 blocks.
    const int blocks = static_cast<int>(std::min<std::uint32_t>(count / samples_per_block, blocks_per_channel));
    for (int i = 0; i <= highest; ++i) {
        // A channel without a function keeps its heading, but its column stays empty. Later
        // channels do not move up, since the column comes from i.
        if (osz->get_chan_funcnr(i) == 0)
            continue;
        const double factor = osz_units().get_factor(osz->get_chan_unit(i));
        const bool is_signed = m_copy[static_cast<std::size_t>(i)].is_signed;
        // The row runs on across the blocks, which keeps each value beside its number and time.
        int r = 2;
        for (int b = 0; b < blocks; ++b)
            for (int k = 0; k < samples_per_block; ++k) {
                const std::uint32_t raw = block(i, b).getlong(k);
                // The raw word is 32 bits wide and has to be read with the right sign before
                // scaling: 0xFFFFFFFF is -1 for a signed channel and 4294967295 for an unsigned
                // one.
                const double v = is_signed ? static_cast<double>(static_cast<std::int32_t>(raw)) : static_cast<double>(raw);
                number(r++, 6 + i, v / factor);
            }
    }
    // An error at closing counts as a failed export, so export_excel does not go on to open the
    // file.
    if (!x.close(&error)) {
        ShowMessage(QStringLiteral("FatalError: Excel link failure during data transmission\n") + error);
        return false;
    }
    return true;
}

void Toszi_dlg::export_excel()
{
    FileDialogRequest request;
    request.title = get_text(tx::export_excel_795);
    request.folder = program_folder();
    request.file_name = QStringLiteral("scope.xlsx");
    request.filters = QStringList{QStringLiteral("Excel (*.xlsx)")};
    request.default_suffix = QStringLiteral("xlsx");
    QString path = message_service().save_file_name(request);
    if (path.isEmpty())
        return;
    // The path may still come back without a suffix, although the request names a default one. It
    // is added here so that the file opened afterwards is the one written.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    bool done = false;
    {
        BusyCursor busy;
        done = export_to(path);
    }
    // Opened only after a complete export and once the busy cursor is gone.
    if (done)
        desktop_open_file(path);
}

void Toszi_dlg::save_bitmap()
{
    const TOszFile* osz = model();
    if (!osz)
        return;
    IniFile ini(osz->file_name());
    const qint64 n = ini.read_int(k_main, k_bmp_index, 0);
    const QString folder = program_folder() + QStringLiteral("bmp");
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    // With a stored number of 7 the proposal is scope7.png in the bmp folder. The dialog gets
    // folder and name separately, and the full path is kept for the comparison below.
    const QString proposed = folder + QStringLiteral("/scope%1.png").arg(n);

    FileDialogRequest request;
    request.title = get_text(tx::empty_1278);
    request.folder = folder;
    request.file_name = QFileInfo(proposed).fileName();
    request.filters = QStringList{QStringLiteral("PNG (*.png)")};
    request.default_suffix = QStringLiteral("png");
    QString path = message_service().save_file_name(request);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    // The number moves on only when the user keeps the proposal; a name of their own leaves it for
    // the next picture. Absolute paths are compared because the two may be spelled differently.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(proposed).absoluteFilePath()) {
        ini.write_int(k_main, k_bmp_index, n + 1);
        ini.save();
    }
    BusyCursor busy;
    const QImage picture = make_picture();
    const QFileInfo target(path);
    // Checked ahead of the save so that a read-only file gets a message of its own instead of the
    // general one below.
    if (target.exists() && !target.isWritable()) {
        error_msg(Format("The file %s is read-only; the picture was not saved.", path));
        return;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit, which is
    // reached only if opening and encoding worked. After a failure an existing picture is still
    // there unchanged.
    const bool saved = file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
    if (saved)
        error_msg(get_text(tx::empty_1304) + path);
    else
        error_msg(QStringLiteral("File could not be saved!"));
}

}  // namespace tvx
