/*
 * Shows the drive's course program as a table with one row per line, passes the chosen line to the
 * line editor, and moves the program between drive and file. Drive accesses are queued in m_seq,
 * and ser_Update advances it: first the read of the whole program, later one job at a time.
 * Handlers for saving, loading and closing mostly set a request flag that ser_Update picks up once
 * the queue is empty. m_lines, m_line_read and m_unread_reason are the shared store, indexed by
 * line number. A download passes from load_file through build_download and build_download_check to
 * a reset that reads the program back.
 */
#include "positioning/wegprogramm.h"

#include "positioning/courseline.h"

#include "comm/answerstate.h"
#include "comm/commproc.h"
#include "comm/wayfile.h"
#include "comm/wayprog.h"
#include "core/device_support.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "ui/captions.h"
#include "ui/exclusivehold.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("wegprogramm");
const QString k_editor = QStringLiteral("weg_edit");
// The line number written to this object decides which line the next access to k_line reads or
// writes, so the two go out as a pair while the processor is held.
const QString k_pointer = QStringLiteral("ftd_pointer_course_prog");
const QString k_line = QStringLiteral("ftd_line_course_prog");
// Column 0 holds the line number and the cells from way_row_texts start at column 1. The widths
// are lower bounds: fit_columns only widens them.
constexpr int k_columns = 9;
constexpr int k_widths[k_columns] = {25, 70, 70, 120, 70, 120, 70, 80, 80};
// Active-line word ftd_line_course_prog_akt.
constexpr std::uint32_t k_akt_running = 1u << 15;
constexpr std::uint32_t k_akt_stopped = 1u << 2;
// Configuration word stat_conf2_1.
constexpr std::uint32_t k_conf_course = 1u << 6;
constexpr std::uint32_t k_conf_jog = 1u << 5;

// "0-9, 12": line numbers in order as ranges.
QString line_ranges(const std::vector<int>& lines)
{
    QStringList parts;
    for (std::size_t i = 0; i < lines.size();) {
        // j runs to the end of the gap-free stretch that begins at i. For {0, 1, 2, 5} it stops at
        // index 2, giving "0-2", then i = 3 gives "5", and the result is "0-2, 5". The input has
        // to be ascending and free of duplicates, since a repeated number would start a new range;
        // an empty list gives an empty text.
        std::size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1)
            ++j;
        parts << (i == j ? QString::number(lines[i]) : QStringLiteral("%1-%2").arg(lines[i]).arg(lines[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

// Gives back the pointer it was handed, so a control can be created, named and assigned in one
// expression.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// n counts from 0 at the lowest bit and must stay below 32, the width of the word.
bool bit(std::uint32_t word, int n) { return (word >> n) & 1u; }

QString without(QString text, const char* c) { return text.remove(QString::fromLatin1(c)); }

// "Course program files (*.way)|*.way" as the dialog's filter, the pattern in both letter
// cases (file names here are case-sensitive).
QStringList way_file_filters()
{
    const QString text = get_text(tx::course_program_files_way_736);
    // The text is cut at '|' into description and pattern, and the description again at '(' so
    // that its own pattern does not appear twice. The text quoted above becomes "Course program
    // files (*.way *.WAY)". A translation without a part after '|' leaves the pattern empty, and
    // *.way is used.
    const QString description = text.section(QLatin1Char('|'), 0, 0).section(QLatin1Char('('), 0, 0).trimmed();
    QString pattern = text.section(QLatin1Char('|'), 1, 1).trimmed();
    if (pattern.isEmpty())
        pattern = QStringLiteral("*.way");
    return {QStringLiteral("%1 (%2 %3)").arg(description, pattern.toLower(), pattern.toUpper())};
}

// The folder the file dialogs start in: "WAY" in the program folder, made when it is missing (a
// dialog would take a missing folder's name for a file name and start in the program folder);
// the program folder itself when it cannot be made.
QString way_folder()
{
    TGlob* g = glob();
    if (!g)
        return {};
    // The name is appended directly, so prog_folder has to end in a path separator for WAY to
    // become a folder inside it.
    const QString folder = g->prog_folder + QStringLiteral("WAY");
    // mkpath also reports success when the folder is already there, so the fallback is taken only
    // when it really cannot be made.
    return QDir().mkpath(folder) ? folder : g->prog_folder;
}

// These messages carry their German, English and French wording here instead of coming through
// get_text. The placeholders %1 and %2 are filled by the caller with arg().
const OwnText k_not_read{"nicht lesbar", "could not be read", "illisible"};
const OwnText k_lines_not_held{"Diese Zeilen des Wegprogramms hält der Antrieb nicht wie geladen:\n%1",
                               "The drive does not hold these lines of the course program as loaded:\n%1",
                               "L'entraînement ne garde pas ces lignes du programme de déplacement telles que chargées:\n%1"};
const OwnText k_lines_held{"Der Antrieb hält davon die Zeilen %1; die anderen sind nicht die der Datei.",
                           "Of it the drive holds lines %1; the others are not the file's.",
                           "L'entraînement en garde les lignes %1 ; les autres ne sont pas celles du fichier."};
const OwnText k_no_line_held{"Der Antrieb hält keine Zeile davon.", "The drive holds none of its lines.",
                             "L'entraînement n'en garde aucune ligne."};
const OwnText k_line_named{"Zeile %1: %2", "Line %1: %2", "Ligne %1: %2"};
const OwnText k_not_saved{"Das Wegprogramm wurde nicht gespeichert: Zeile(n) %1 konnte(n) nicht aus dem Antrieb gelesen werden.",
                          "The course program was not saved: line(s) %1 could not be read from the drive.",
                          "Le programme de déplacement n'a pas été enregistré : la ou les lignes %1 n'ont pas pu être lues dans l'entraînement."};

// The window's mode for the whole run: edit (true, at the start) or debug.
bool g_way_edit_mode = true;

}  // namespace

// The capacity is settled first because it sizes both the line store and the table. win_reset
// comes last: it writes to the row items and the controls without testing them, so they must exist
// by then.
TForm_wegprogDlg::TForm_wegprogDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TForm_wegprogDlg"));
    TGlob* g = glob();
    std::uint32_t lower = 0, upper = 0;
    // The upper limit of the line number object is the highest line number, hence the added 1: a
    // limit of 63 gives 64 rows. The cap at 1023 keeps the table at 1024 rows or fewer. Without
    // limits m_capacity keeps the value it had.
    if (g && g->get_borderlimits_lw(k_pointer, lower, upper))
        m_capacity = static_cast<int>(std::min<std::uint32_t>(upper, 1023u)) + 1;
    // Three parallel lists with the line number as index: the word, whether it came from the
    // drive, and why it did not. They must keep the same length as the table has rows.
    m_lines.assign(static_cast<std::size_t>(m_capacity), 0u);
    m_line_read.assign(static_cast<std::size_t>(m_capacity), false);
    m_unread_reason.assign(static_cast<std::size_t>(m_capacity), QString());

    auto* top = new QVBoxLayout(this);
    sgrid_data = named(new QTableWidget(m_capacity, k_columns, this), "sgrid_data");
    sgrid_data->verticalHeader()->setVisible(false);
    sgrid_data->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgrid_data->setSelectionMode(QAbstractItemView::SingleSelection);
    sgrid_data->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgrid_data->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    sgrid_data->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab goes on to the buttons; the arrow keys move between the rows.
    sgrid_data->setTabKeyNavigation(false);
    // Return and Enter are caught in eventFilter before the table handles them.
    sgrid_data->installEventFilter(this);
    int width = 0;
    for (int c = 0; c < k_columns; ++c) {
        sgrid_data->setColumnWidth(c, k_widths[c]);
        width += k_widths[c];
    }
    sgrid_data->verticalHeader()->setDefaultSectionSize(sgrid_data->fontMetrics().height() + 6);
    for (int r = 0; r < m_capacity; ++r)
        for (int c = 0; c < k_columns; ++c) {
            // Each cell gets its item once, here. win_reset and show_row use item() without a null
            // test, so a cell left without an item would crash them.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            sgrid_data->setItem(r, c, item);
        }
    // Room for at most 12 rows is demanded; a drive with fewer lines gets a table just high enough
    // for those.
    const int rows_shown = std::min(m_capacity, 12);
    sgrid_data->setMinimumSize(width + sgrid_data->verticalScrollBar()->sizeHint().width() + 4,
                               sgrid_data->horizontalHeader()->sizeHint().height() +
                                   rows_shown * sgrid_data->verticalHeader()->defaultSectionSize() + 4);
    top->addWidget(sgrid_data, 1);

    gb_debug = named(new QGroupBox(this), "gb_debug");
    auto* dl = new QGridLayout(gb_debug);
    // The two pointers are taken by reference, so the call sets the class members themselves.
    auto lamp = [this](const char* led, const char* label, tLED_QZR*& l, QLabel*& t) {
        l = named(new tLED_QZR(gb_debug), led);
        t = named(new QLabel(gb_debug), label);
    };
    lamp("led_weg_aktiv", "lb_weg_aktiv", led_weg_aktiv, lb_weg_aktiv);
    lamp("led_weg_halt", "lb_weg_halt", led_weg_halt, lb_weg_halt);
    lamp("led_next1", "lb_next1", led_next1, lb_next1);
    lamp("led_next2", "lb_next2", led_next2, lb_next2);
    lamp("led_dout1", "lb_dout1", led_dout1, lb_dout1);
    lamp("led_dout2", "lb_dout2", led_dout2, lb_dout2);
    // Signal names that are the same in each language; the remaining captions are set in
    // set_strings.
    lb_next1->setText(QStringLiteral("NEXT1"));
    lb_next2->setText(QStringLiteral("NEXT2"));
    lb_dout1->setText(QStringLiteral("DOUT1"));
    lb_dout2->setText(QStringLiteral("DOUT2"));
    lb_act_nr_c = named(new QLabel(gb_debug), "lb_act_nr_c");
    lb_act_nr = named(new QLabel(QStringLiteral("-"), gb_debug), "lb_act_nr");
    lb_act_pos_c = named(new QLabel(gb_debug), "lb_act_pos_c");
    lb_act_pos = named(new QLabel(QStringLiteral("-"), gb_debug), "lb_act_pos");
    for (QLabel* l : {lb_act_nr, lb_act_pos}) {
        // Four digits' width is reserved so that the layout keeps still while the numbers change
        // in debug mode.
        l->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    dl->addWidget(led_weg_aktiv, 0, 0);
    dl->addWidget(lb_weg_aktiv, 0, 1);
    dl->addWidget(led_weg_halt, 1, 0);
    dl->addWidget(lb_weg_halt, 1, 1);
    dl->addWidget(led_next1, 0, 2);
    dl->addWidget(lb_next1, 0, 3);
    dl->addWidget(led_next2, 1, 2);
    dl->addWidget(lb_next2, 1, 3);
    dl->addWidget(led_dout1, 0, 4);
    dl->addWidget(lb_dout1, 0, 5);
    dl->addWidget(led_dout2, 1, 4);
    dl->addWidget(lb_dout2, 1, 5);
    dl->addWidget(lb_act_nr_c, 0, 6);
    dl->addWidget(lb_act_nr, 0, 7);
    dl->addWidget(lb_act_pos_c, 1, 6);
    dl->addWidget(lb_act_pos, 1, 7);
    dl->setColumnStretch(1, 2);
    dl->setColumnStretch(3, 1);
    dl->setColumnStretch(5, 1);
    top->addWidget(gb_debug);

    auto* buttons = new QHBoxLayout;
    urg_mode = named(new TUpdateRadioGroup(this), "urg_mode");
    urg_mode->set_Columns(2);
    // The order of the items has to agree with mode_debug and mode_edit, because edit_mode
    // compares the item index with them.
    urg_mode->set_Items({QStringLiteral("Debug"), QStringLiteral("Edit")});
    but_edit_mode = named(new QPushButton(this), "but_edit_mode");
    but_write_to_file = named(new QPushButton(this), "but_write_to_file");
    but_read_from_file = named(new QPushButton(this), "but_read_from_file");
    HelpBtn = named(new QPushButton(this), "HelpBtn");
    but_close = named(new QPushButton(this), "but_close");
    buttons->addWidget(urg_mode);
    buttons->addWidget(but_edit_mode);
    buttons->addWidget(but_write_to_file);
    buttons->addWidget(but_read_from_file);
    buttons->addStretch(1);
    buttons->addWidget(HelpBtn);
    buttons->addWidget(but_close);
    top->addLayout(buttons);

    connect(urg_mode, &TUpdateRadioGroup::itemClicked, this, [this] { urg_modeClick(); });
    connect(but_edit_mode, &QPushButton::clicked, this, [this] { but_edit_modeClick(); });
    connect(but_write_to_file, &QPushButton::clicked, this, [this] { but_write_to_fileClick(); });
    connect(but_read_from_file, &QPushButton::clicked, this, [this] { but_read_from_fileClick(); });
    connect(but_close, &QPushButton::clicked, this, [this] { but_closeClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { show_help_context(0); });
    connect(sgrid_data, &QTableWidget::cellClicked, this, [this] { edit_from_table(); });
    // A double click is preceded by a single click that already asked for the editor.
    // but_edit_modeClick resets an editor found in the task list instead of opening another, so
    // both signals can lead to the same place.
    connect(sgrid_data, &QTableWidget::cellDoubleClicked, this, [this] { edit_from_table(); });
    win_reset();
}

// The button's enabled state serves as the guard: it is off until the first read is through, so a
// click on a half-read table does nothing, and neither does one in debug mode.
void TForm_wegprogDlg::edit_from_table()
{
    if (edit_mode() && but_edit_mode->isEnabled())
        but_edit_modeClick();
}

bool TForm_wegprogDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sgrid_data && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // The numeric keypad's Enter comes with KeypadModifier set, which is why that flag is
        // masked out. With Ctrl, Shift or Alt held the key goes on to the table. The key is also
        // consumed when edit_from_table decides to do nothing.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && sgrid_data->currentRow() >= 0) {
            edit_from_table();
            return true;
        }
    }
    return tUpdateForm::eventFilter(watched, event);
}

TForm_wegprogDlg::~TForm_wegprogDlg()
{
    // Queued steps refer to this window, and the processor may still be held in its name. Both
    // have to end before the object is gone, or other windows would find the processor occupied.
    if (TGlob* g = glob(); g && g->commproc) {
        m_seq.clear(g->commproc, handle());
        g->commproc->release(handle());
    }
}

// Dereferences without a test, so callers need a global state with a processor. win_reset and the
// destructor, which may run without one, check for themselves.
TCommProc& TForm_wegprogDlg::proc() const { return *glob()->commproc; }

bool TForm_wegprogDlg::edit_mode() const { return urg_mode->ItemIndex() == mode_edit; }

QString TForm_wegprogDlg::cell(int line, int column) const
{
    const QTableWidgetItem* item = sgrid_data->item(line, column);
    return item ? item->text() : QString();
}

void TForm_wegprogDlg::set_buttons_enabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{but_close, HelpBtn, but_write_to_file, but_read_from_file,
                                                      but_edit_mode, urg_mode})
        w->setEnabled(on);
}

// Takes the window back to the state before its first read: the queue is dropped, the buttons are
// off and the rows show dashes. The buttons come back in the last step of build_first_read.
void TForm_wegprogDlg::win_reset()
{
    TGlob* g = glob();
    if (g && g->commproc) {
        // A reset ends whatever ran, and with it the hold of the processor.
        m_seq.clear(g->commproc, handle());
        g->commproc->release(handle());
    }
    // A download the reset cut off is told once the drive's program is read again.
    if (!m_loading.empty()) {
        // m_loading is filled just before the first line is written and emptied when the check has
        // its result, before that check asks for its own reset. If it still holds words here, the
        // download did not finish.
        m_cut_program = m_loading;
        m_loading.clear();
        // The read that follows replaces the words in m_lines with the drive's. A check left
        // pending would then take those for the loaded ones and find nothing wrong.
        m_download_check = false;
    }
    urg_mode->set_ItemIndex(way_edit_mode() ? mode_edit : mode_debug);
    set_buttons_enabled(false);
    m_save_request = false;
    // The old words stay in m_lines but count for nothing while their flag is false: show_row and
    // unread_lines go by the flag.
    std::fill(m_line_read.begin(), m_line_read.end(), false);
    for (int r = 0; r < m_capacity; ++r)
        for (int c = 1; c < k_columns; ++c)
            sgrid_data->item(r, c)->setText(QStringLiteral("-"));
}

void TForm_wegprogDlg::set_strings()
{
    apply_captions({
        {this, tx::course_program_1461, cap_no_amp},
        {but_write_to_file, tx::program_file_727},
        {but_read_from_file, tx::file_program_728},
        {but_edit_mode, tx::edit_line_735},
        {lb_weg_halt, tx::course_program_stop_729},
        {lb_act_nr_c, tx::line_730},
        {lb_act_pos_c, tx::position_748},
        {but_close, tx::exit_125},
        {HelpBtn, tx::help_149},
    });
    lb_weg_aktiv->setText(without(get_text(tx::course_program_active_722), "?"));
    const QString pos_line = get_text(tx::pos_line_726);
    sgrid_data->setHorizontalHeaderLabels({get_text(tx::nr_721), QStringLiteral("CMD"), QStringLiteral("STOP"),
                                           QStringLiteral("NEXT1"), pos_line + QStringLiteral("1"), QStringLiteral("NEXT2"),
                                           pos_line + QStringLiteral("2"), QStringLiteral("DOUT1"), QStringLiteral("DOUT2")});
    // Has to follow the headings, whose widths are part of the measurement.
    fit_columns();
    if (state == prog_update)
        show_all_rows();
}

void TForm_wegprogDlg::show_row(int line)
{
    if (line < 0 || line >= m_capacity)
        return;
    sgrid_data->item(line, 0)->setText(QString::number(line));
    const auto n = static_cast<std::size_t>(line);
    // An unread line has no word to show: the row says so, in red, with the reason as its tip.
    const bool read = m_line_read[n];
    // For an unread line the list has a single cell, which lands in the CMD column; value() gives
    // an empty text for the columns beyond it, so no old contents remain there.
    const QStringList cells = read ? way_row_texts(m_lines[n]) : QStringList{own_text(k_not_read)};
    for (int c = 0; c < k_columns; ++c) {
        QTableWidgetItem* item = sgrid_data->item(line, c);
        if (c > 0)
            item->setText(cells.value(c - 1));
        item->setToolTip(read ? QString() : m_unread_reason[n]);
        // An empty QVariant removes the colour again, so a row that was red returns to the normal
        // text colour once its line has been read.
        item->setData(Qt::ForegroundRole, read ? QVariant() : QVariant(QBrush(Qt::red)));
    }
}

void TForm_wegprogDlg::show_all_rows()
{
    for (int n = 0; n < m_capacity; ++n)
        show_row(n);
}

void TForm_wegprogDlg::fit_columns()
{
    // As wide as the widest text that any line can show in a column (and its header), so the
    // window has its size before it is shown and keeps it whatever the drive's program holds.
    QHeaderView* header = sgrid_data->horizontalHeader();
    const QFontMetrics fm = sgrid_data->fontMetrics();
    constexpr int k_margin = 12;
    int widths[k_columns];
    for (int c = 0; c < k_columns; ++c)
        widths[c] = std::max(k_widths[c], header->sectionSizeHint(c));
    // Widens the columns from `first` on, one per cell: two cells with first = 1 touch columns 1
    // and 2. The loops below feed it 4 * 16 * 16 * 2 = 2048 words. In them STOP is bit 22, the
    // command bits 20-21, the modes bits 16-19, the outputs bits 12-15, and the two targets, both
    // 63, fill the low twelve bits.
    auto take = [&](int first, const QStringList& cells) {
        for (int i = 0; i < cells.size() && first + i < k_columns; ++i)
            widths[first + i] = std::max(widths[first + i], fm.horizontalAdvance(cells[i]) + k_margin);
    };
    take(0, {QString::number(std::max(0, m_capacity - 1))});
    take(1, {own_text(k_not_read)});
    take(1, way_row_texts(0));              // the end of the program
    take(1, way_row_texts(0x1000u));        // an unknown word
    // Every command with every mode, output and STOP state, its targets at their widest.
    for (std::uint32_t kind = 0; kind < 4; ++kind)
        for (std::uint32_t modes = 0; modes < 16; ++modes)
            for (std::uint32_t outputs = 0; outputs < 16; ++outputs)
                for (std::uint32_t stop = 0; stop < 2; ++stop)
                    take(1, way_row_texts(0x800000u | stop << 22 | kind << 20 | modes << 16 | outputs << 12 | 63u << 6 | 63u));
    int total = 0;
    for (int c = 0; c < k_columns; ++c) {
        sgrid_data->setColumnWidth(c, widths[c]);
        total += widths[c];
    }
    // The scroll bar and the frame on both sides take width too; without them the columns would
    // not fit at the minimum size.
    sgrid_data->setMinimumWidth(total + sgrid_data->verticalScrollBar()->sizeHint().width() + 2 * sgrid_data->frameWidth() + 2);
}

void TForm_wegprogDlg::compute_mode_code()
{
    TGlob* g = glob();
    if (!g)
        return;
    // Works on the m_conf and m_din read last, so it belongs after those reads and before
    // debug_display, which decides by the result whether the NEXT lamps may light.
    m_mode_code = static_cast<std::uint8_t>(
        g->calc_mode_code(true, (m_conf & k_conf_course) != 0, (g->stat_conf2 & k_conf_jog) != 0, bit(m_din, 0), bit(m_din, 3)));
}

void TForm_wegprogDlg::debug_display()
{
    const int active = static_cast<int>((m_akt >> 16) & 0xFFu);
    lb_act_nr->setText(QString::number(active));
    lb_act_pos->setText(QString::number((m_akt >> 24) & 0xFFu));
    set_led_value(led_weg_aktiv, (m_akt & k_akt_running) != 0);
    set_led_value(led_weg_halt, (m_akt & k_akt_stopped) != 0);
    set_led_value(led_dout1, bit(m_dout, 1));
    set_led_value(led_dout2, bit(m_dout, 2));

    // The number has eight bits and can reach 255, beyond the rows of a smaller table. In that
    // case the previous marking stays.
    if (active < m_capacity) {
        sgrid_data->clearSelection();
        sgrid_data->setRangeSelected(QTableWidgetSelectionRange(active, 1, active, k_columns - 1), true);
    }
    // The table scrolls only when the active line left the rows shown, and then by as many
    // lines as the active line moved.
    const int first = std::max(0, sgrid_data->rowAt(0));
    const int row_height = std::max(1, sgrid_data->verticalHeader()->defaultSectionSize());
    const int shown = std::max(1, sgrid_data->viewport()->height() / row_height);
    if (active < first || active > first + shown - 1) {
        QScrollBar* bar = sgrid_data->verticalScrollBar();
        // The bar counts rows because the table scrolls per item. With rows 0-11 shown and the
        // active line moving from 11 to 20, the bar goes from 0 to 9 and rows 9-20 appear, the
        // active line last. The bar itself limits values outside its range.
        bar->setValue(bar->value() + (active - m_prev_active));
    }
    m_prev_active = active;

    bool n1 = false, n2 = false;
    // In other modes both NEXT lamps stay dark whatever the inputs carry. Which input bits stand
    // for NEXT1 and NEXT2 depends on get_pins_used: 4 and 2 when it is true, otherwise 0 and 1.
    // Without a status register the inputs count as 0.
    if (m_mode_code == 5 || m_mode_code == 6) {
        TGlob* g = glob();
        const std::uint32_t din = g && g->statusregister ? g->statusregister->get_ioh_din() : 0;
        const bool pins = g && g->servo_info && g->servo_info->get_pins_used();
        n1 = bit(din, pins ? 4 : 0);
        n2 = bit(din, pins ? 2 : 1);
    }
    set_led_value(led_next1, n1);
    set_led_value(led_next2, n2);
}

void TForm_wegprogDlg::apply_mode()
{
    const bool edit = edit_mode();
    // The choice is kept outside the window, so win_reset, and a window opened later in the same
    // run, start in the mode chosen last.
    set_way_edit_mode(edit);
    gb_debug->setVisible(!edit);
    but_edit_mode->setEnabled(edit && state == prog_update);
    if (!edit) {
        // Debug mode does not pick up edited lines from the hand-over, so the editor is closed
        // with the change of mode.
        if (TGlob* g = glob(); g && g->tasklist)
            g->tasklist->close_task(k_editor);
    }
}

void TForm_wegprogDlg::urg_modeClick() { apply_mode(); }

void TForm_wegprogDlg::but_closeClick()
{
    // Only a request: ser_Update closes the window when m_seq is empty, so a sequence that is
    // under way is not cut off in the middle.
    m_close_request = true;
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->close_task(k_editor);
}

void TForm_wegprogDlg::but_edit_modeClick()
{
    TGlob* g = glob();
    if (!g)
        return;
    const int line = std::max(0, sgrid_data->currentRow());
    if (g->wayprog_couple)
        g->wayprog_couple->set_edit_line(line);
    if (g->tasklist && g->tasklist->task_exists(k_editor))
        g->tasklist->reset_task(k_editor);
    else
        open_task(k_editor);
    // The user works in the editor now: in front of the table, its keys its own.
    if (g->tasklist)
        g->tasklist->show_task(k_editor);
}

void TForm_wegprogDlg::take_focus()
{
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->show_task(task_name);
    // Focus that is already on a control of this window stays there; otherwise the table gets it,
    // so the arrow keys work at once.
    if (QWidget* f = QApplication::focusWidget(); !f || !isAncestorOf(f))
        sgrid_data->setFocus(Qt::OtherFocusReason);
}

// Queues the read of one line; nothing is sent here. The flag goes down first and comes up only
// when a word arrives, so a refused pointer or a refused read both leave the line unread. The
// reason is asked from the processor before the hold is released, while no other window can have
// used it.
void TForm_wegprogDlg::add_line_read(int n)
{
    const std::uint32_t line = static_cast<std::uint32_t>(n);
    const auto i = static_cast<std::size_t>(n);
    TCommProc& p = proc();
    // The pointer and the line it selects belong together: no other window's pointer write
    // may come between them. After a refused line number the read would bring another line.
    hold_processor(m_seq, p, handle())
        .local([this, i] { m_line_read[i] = false; })
        .write(k_pointer, false, [line] { return line; })
        .local([this, &p] { m_pointer_ok = answer_taken(p); })
        .read(k_line, ReadKind::value, false,
              [this, i](std::uint32_t w) {
                  m_lines[i] = w;
                  m_line_read[i] = true;
              })
        .only_if([this] { return m_pointer_ok; })
        .local([this, &p, i] { m_unread_reason[i] = m_line_read[i] ? QString() : answer_refusal_text(p); });
    release_processor(m_seq, p, handle());
}

std::vector<int> TForm_wegprogDlg::unread_lines() const
{
    // Ascending by construction, which lets callers list the lines in order. An empty result means
    // that the whole program is known.
    std::vector<int> lines;
    for (int n = 0; n < m_capacity; ++n)
        if (!m_line_read[static_cast<std::size_t>(n)])
            lines.push_back(n);
    return lines;
}

void TForm_wegprogDlg::build_first_read()
{
    // The complete read is queued in one go, and lines that fail do not stop it: the last step
    // still opens the window for use, and such lines appear in red.
    for (int n = 0; n < m_capacity; ++n) {
        add_line_read(n);
        m_seq.read(QStringLiteral("ioh_dout_data"), ReadKind::value, false, [this](std::uint32_t v) { m_dout = v; });
    }
    m_seq.read(QStringLiteral("ioh_din"), ReadKind::value, false, [this](std::uint32_t v) { m_din = v; })
        .read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, [this](std::uint32_t v) { m_conf = v; })
        .local([this] {
            // The state has to change before the two calls below: set_strings fills the rows, and
            // apply_mode enables the edit button, only in prog_update.
            set_state(prog_update, what_ctr);
            set_buttons_enabled(true);
            set_strings();
            apply_mode();
            compute_mode_code();
            report_cut_download();
        });
}

void TForm_wegprogDlg::report_cut_download()
{
    if (m_cut_program.empty())
        return;
    std::vector<int> held;
    for (std::size_t n = 0; n < m_cut_program.size() && n < m_lines.size(); ++n)
        if (m_line_read[n] && m_lines[n] == m_cut_program[n])
            held.push_back(static_cast<int>(n));
    // Emptied before the message is shown, so the same interruption is reported once.
    m_cut_program.clear();
    const QString which = held.empty() ? own_text(k_no_line_held) : own_text(k_lines_held).arg(line_ranges(held));
    msg_dlg(get_text(tx::course_program_was_not_1665) + QLatin1Char('\n') + which, mt_error, mb_ok);
}

void TForm_wegprogDlg::build_download()
{
    // The steps run long after this function has returned, so the reason they pass to one another
    // lives in a shared object and not in a local variable.
    auto unread = std::make_shared<std::optional<QString>>();
    m_seq.local([this, unread] {
             // While the button is off, no second file can replace m_file_words and
             // m_download_count under the queued steps. ser_Update turns it on again when the
             // queue is empty.
             but_read_from_file->setEnabled(false);
             unread->reset();
         })
        // The processor keeps the word in the status register (or makes it unknown).
        .read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, {})
        .if_unread([unread](const QString& reason) { *unread = reason; })
        .decide([this, unread] {
            // Returning true lets the line writes follow; false drops the rest of the sequence.
            // What happens next then depends on m_download_request: left set, ser_Update builds
            // the download anew and reads the status again; cleared, the download is over.
            TGlob* g = glob();
            const TStatusregister* st = g ? g->statusregister.get() : nullptr;
            // A status that was not read says nothing about the output stage: nothing is loaded.
            if (unread->has_value() || !st || !st->stat_sum_known()) {
                error_msg(get_text(tx::course_program_was_not_1665) + QLatin1Char('\n') +
                          status_not_read_text(unread->value_or(QString())));
                m_download_request = false;
                m_file_words.clear();
                return false;
            }
            if (!st->output_stage_may_be_on())
                return true;
            // Yes: the request stays and the status word is read again; No: nothing changes.
            if (!ask_disable_output_stage()) {
                // The request has to go together with the words, otherwise the next ser_Update
                // would put the same question again.
                error_msg(get_text(tx::course_program_was_not_1665));
                m_download_request = false;
                m_file_words.clear();
            }
            return false;
        })
        .local([this] {
            // From this step on the download counts as begun. The file's words replace the first
            // m_download_count entries of m_lines, and the copy in m_loading lets win_reset
            // recognise an interruption.
            m_download_request = false;
            for (int n = 0; n < m_download_count; ++n)
                m_lines[static_cast<std::size_t>(n)] = m_file_words[static_cast<std::size_t>(n)];
            m_loading.assign(m_lines.begin(), m_lines.begin() + m_download_count);
            m_file_words.clear();
        });
    TCommProc& p = proc();
    // The steps are queued before the file's words are in m_lines. That is why the write takes its
    // word from m_lines through a function when it is sent, not as a value captured now.
    for (int n = 0; n < m_download_count; ++n) {
        const std::uint32_t line = static_cast<std::uint32_t>(n);
        // After a refused line number the line would land in another line.
        hold_processor(m_seq, p, handle())
            .write(k_pointer, false, [line] { return line; })
            .local([this, &p] { m_pointer_ok = answer_taken(p); })
            .write(k_line, false, [this, n] { return m_lines[static_cast<std::size_t>(n)]; })
            .only_if([this] { return m_pointer_ok; });
        release_processor(m_seq, p, handle());
    }
    // What was written is compared with what the drive holds next.
    m_seq.local([this] { m_download_check = true; });
}

void TForm_wegprogDlg::build_download_check()
{
    m_download_check = false;
    // Every line, also those whose write was refused or never went out (its line number
    // refused): written again with its number, and reported when the drive still does not
    // hold it.
    m_ledger.clear();
    for (int n = 0; n < m_download_count; ++n) {
        // An entry needs the pointer object and the line number besides the word, because k_line
        // alone does not tell which line is meant.
        TWriteLedger::Entry e;
        e.object = k_line;
        e.value = m_lines[static_cast<std::size_t>(n)];
        e.selector = k_pointer;
        e.index = n;
        m_ledger.note(e);
    }
    // The check's steps must be in the queue before the one that evaluates them, as failures() has
    // its result only after they ran.
    m_ledger.add_check(m_seq, proc(), true);
    m_seq.local([this] {
        QStringList lines;
        for (const TWriteLedger::Finding& f : m_ledger.failures())
            lines << own_text(k_line_named).arg(f.entry.index).arg(f.reason);
        // Finished: what came of it is told here.
        m_loading.clear();
        if (!lines.isEmpty())
            msg_dlg(own_text(k_lines_not_held).arg(lines.join(QLatin1Char('\n'))), mt_error, mb_ok);
        // Read the whole program back from the drive.
        if (TGlob* g = glob(); g && g->link)
            g->link->reset_task(*g, k_task);
        else
            reset();
    });
}

void TForm_wegprogDlg::build_debug_cycle()
{
    // One round of the debug display: fresh values first, then the mode code, then the lamps.
    // ser_Update queues the next round when this one has finished, for as long as debug mode is
    // on.
    m_seq.read(QStringLiteral("ftd_line_course_prog_akt"), ReadKind::value, false, [this](std::uint32_t v) { m_akt = v; })
        .read(QStringLiteral("ioh_dout_data"), ReadKind::value, false, [this](std::uint32_t v) { m_dout = v; })
        .read(QStringLiteral("ioh_din"), ReadKind::value, false, [this](std::uint32_t v) { m_din = v; })
        .read(QStringLiteral("stat_conf2_1"), ReadKind::value, false, [this](std::uint32_t v) { m_conf = v; })
        .local([this] {
            compute_mode_code();
            debug_display();
        });
}

void TForm_wegprogDlg::step_sequence()
{
    TCommProc& p = proc();
    // A status other than running means the sequence is over, completed or not. Clearing it drops
    // leftover steps and leaves m_seq empty, which is what ser_Update waits for before it starts
    // the next job.
    if (m_seq.step(p, handle()) != TDriveSequence::Status::running)
        m_seq.clear(&p, handle());
}

bool way_edit_mode() { return g_way_edit_mode; }

void set_way_edit_mode(bool edit) { g_way_edit_mode = edit; }

// Does one piece of work per call and returns 1 when the window is to close, otherwise 0. The
// order of the tests is the priority: first read, running sequence, closing, saving, download
// check, download, debug round, and last the line handed over by the editor.
std::uint8_t TForm_wegprogDlg::ser_Update()
{
    TGlob* g = glob();
    if (state == prog_read_basic) {
        if (m_seq.empty()) {
            // Tested when a first read is about to start: without a drive online there is nothing
            // to show, so the editor and this window both close.
            if (!g || g->param_mode != TGlob::param_online) {
                if (g && g->tasklist)
                    g->tasklist->close_task(k_editor);
                return 1;
            }
            build_first_read();
        }
        step_sequence();
        return 0;
    }
    if (!m_seq.empty()) {
        step_sequence();
        return 0;
    }
    if (!but_read_from_file->isEnabled())
        but_read_from_file->setEnabled(true);
    if (m_close_request)
        return 1;
    if (m_save_request) {
        // The lines that could not be read are read again before anything is saved.
        m_save_request = false;
        // The flag is already down, so one click gives one more attempt. Lines that fail again are
        // named by save_to_file, which then writes no file.
        for (int n : unread_lines())
            add_line_read(n);
        m_seq.local([this] {
            show_all_rows();
            save_to_file();
        });
        step_sequence();
        return 0;
    }
    if (m_download_check) {
        // Must come before a new download, because the check takes its words from m_lines and
        // their number from m_download_count, both of which belong to the download just written.
        build_download_check();
        step_sequence();
        return 0;
    }
    if (m_download_request) {
        build_download();
        step_sequence();
        return 0;
    }
    if (!edit_mode()) {
        build_debug_cycle();
        step_sequence();
        return 0;
    }
    std::int32_t line = 0, word = 0;
    // The line number comes from outside and serves as an index, hence the range test. The word
    // travels as a signed number and is cast back to the same 32 bits.
    if (g && g->wayprog_couple && g->wayprog_couple->take_line(line, word) && line >= 0 && line < m_capacity) {
        m_lines[static_cast<std::size_t>(line)] = static_cast<std::uint32_t>(word);
        m_line_read[static_cast<std::size_t>(line)] = true;  // the editor read the line before it wrote it
        show_row(line);
    }
    return 0;
}

// ---------------------------------------------------------------- files

void TForm_wegprogDlg::but_write_to_fileClick()
{
    // With lines missing, the click only leaves a request, and ser_Update reads those lines before
    // the file dialog appears. With a complete program the dialog opens at once.
    if (!unread_lines().empty()) {
        m_save_request = true;
        return;
    }
    save_to_file();
}

void TForm_wegprogDlg::save_to_file()
{
    // A line that was never read has no word: a file with a made-up one would cut the program
    // short when it is loaded back.
    if (const std::vector<int> unread = unread_lines(); !unread.empty()) {
        QStringList names;
        for (int n : unread)
            names << QString::number(n);
        msg_dlg(own_text(k_not_saved).arg(names.join(QStringLiteral(", "))), mt_error, mb_ok);
        return;
    }
    TGlob* g = glob();
    FileDialogRequest r;
    r.folder = way_folder();
    r.filters = way_file_filters();
    r.confirm_overwrite = false;  // asked below, once the name has its extension
    const QString chosen = message_service().save_file_name(r);
    if (chosen.trimmed().isEmpty())
        return;
    const QString path = way_file_name(chosen);
    // The test uses the completed name, the one that is written. The dialog would have tested the
    // name as typed, which may lack the extension.
    if (QFileInfo::exists(path) &&
        msg_dlg(Format(get_text(tx::file_already_exists_overwrite_332), path), mt_confirmation, mb_yes | mb_no) != mr_yes)
        return;
    QString error;
    const QString version = g && g->servo_info ? way_file_version(g->servo_info->firmware()) : QStringLiteral("0.0.0.0.0");
    // The file receives m_lines in full, one word for each line the drive can hold, not just the
    // lines up to the end of the program.
    if (!write_way_file(path, version, m_lines, &error))
        msg_dlg(get_text(tx::file_not_saved_595) + QStringLiteral("\n") + error, mt_error, mb_ok);
}

void TForm_wegprogDlg::but_read_from_fileClick()
{
    FileDialogRequest r;
    r.folder = way_folder();
    r.filters = way_file_filters();
    const QString path = message_service().open_file_name(r);
    if (path.trimmed().isEmpty())
        return;
    // The result is not needed here: load_file tells the user about a refusal itself, and an
    // accepted file waits as a request for ser_Update.
    load_file(path);
}

// Checks a file and, when it passes, leaves its words and a request for ser_Update; the drive is
// not touched here. True means that a download is waiting. False means a refused file, a declined
// question or a file with no lines to load.
bool TForm_wegprogDlg::load_file(const QString& path)
{
    using P = TWayFileContent::Problem;
    const QString invalid = get_text(tx::invalid_file_737);
    // A refusal says what was wrong and that nothing was loaded.
    auto refuse = [](const QString& text, const QString& why = QString()) {
        QString shown = text;
        if (!why.isEmpty())
            shown += QStringLiteral("\n") + why;
        msg_dlg(shown + QStringLiteral("\n") + get_text(tx::course_program_was_not_1665), mt_error, mb_ok);
        return false;
    };
    const TWayFileContent c = read_way_file(path);
    if (c.problem == P::unreadable || c.problem == P::not_a_program || c.problem == P::no_lines)
        return refuse(invalid, c.detail);
    TGlob* g = glob();
    const TSoftware_Information fw = g && g->servo_info ? g->servo_info->firmware() : TSoftware_Information();
    bool version_ok = true;
    QString version_problem;
    // A version that cannot be judged refuses the file, while a newer one only brings a warning
    // and the loading goes on.
    const bool newer = way_version_newer(c.version, fw, &version_ok, &version_problem);
    if (!version_ok)
        return refuse(invalid, version_problem);
    if (newer)
        msg_dlg(get_text(tx::attention_course_program_was_741), mt_warning, mb_ok);
    // A negative count cannot be quoted sensibly, so the reader's detail is shown instead;
    // otherwise the message names both the declared count and the number of entries found.
    if (c.problem == P::count_mismatch) {
        if (c.lines < 0)
            return refuse(invalid, c.detail);
        return refuse(Format(get_text(tx::lines_entry_does_not_740), c.lines, c.key_count));
    }
    if (c.lines > m_capacity) {
        if (msg_dlg(Format(get_text(tx::course_program_lines_cannot_738), c.lines, m_capacity), mt_confirmation,
                    mb_yes | mb_no) != mr_yes)
            return false;
    } else if (c.lines < m_capacity) {
        msg_dlg(Format(get_text(tx::course_program_lines_requires_739), c.lines, m_capacity), mt_information, mb_ok);
    }
    // These problems lie in single entries and are reported after the version and length messages.
    // The numbers in brackets tell apart cases that share the same text.
    switch (c.problem) {
    case P::bad_key:
        return refuse(invalid + QStringLiteral(" (1)"), c.detail);
    case P::bad_word:
        return refuse(invalid + QStringLiteral(" (3)"), c.detail);
    case P::bad_lines:
        return refuse(invalid, c.detail);
    default:
        break;
    }
    m_download_count = std::min(c.lines, m_capacity);
    // The file's word list has to be at least m_download_count long for this range to be valid.
    // The words wait here, apart from m_lines, so the table's data stays as it is until the output
    // stage question is settled.
    m_file_words.assign(c.words.begin(), c.words.begin() + m_download_count);
    // A count of 0 raises no request, and the caller gets false.
    m_download_request = m_download_count > 0;
    return m_download_request;
}

void menu_wegprogramm()
{
    TGlob* g = glob();
    // The window lives on reading the drive, so without an online connection the user gets a
    // message and no window is opened.
    if (!g || g->param_mode != TGlob::param_online) {
        error_msg(get_text(tx::function_needs_serial_41));
        return;
    }
    open_task_window<TForm_wegprogDlg>(k_task);
}

}  // namespace tvx
