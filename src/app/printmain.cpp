/*
 * Runs the print window, from the choice of positions and output to the finished report.
 * start_action stores the selection in the shared user data, prepares the position set and has
 * online_store_internal_part1 start a transfer, which continues in the background.
 * online_store_internal_part2 then finds the window again through g_printmain and calls
 * finish_action, which renders to a printer, a file or the preview. print_action carries the
 * user's choice across that gap, so it has to be set before part 2 runs.
 */
#include "app/printmain.h"

#include "app/print_para.h"
#include "app/print_preview.h"
#include "app/print_user_parameters.h"
#include "app/wpaxfer.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/device_support.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/textfile.h"
#include "core/uutil.h"
#include "platform/messageservice.h"
#include "ui/input32.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cmath>

namespace tvx {

namespace {

// A QPointer turns null when the window is destroyed, so instance() never returns a dangling
// pointer, even if the window closes during a transfer.
QPointer<Tprintmain> g_printmain;

// Looked up anew on each call, so the handlers follow the current global object. The static
// fallback keeps the window working without one; its save() returns false because no settings file
// was loaded into it.
TPrint_user_parameters& user_data()
{
    static TPrint_user_parameters fallback;
    TGlob* g = glob();
    return g && g->print_params ? *g->print_params : fallback;
}

TGlob& global_state()
{
    static TGlob bare;
    TGlob* g = glob();
    return g ? *g : bare;
}

// The folder of rendered reports below the data folder, made when missing; empty after a
// message when it cannot be made.
QString report_folder()
{
    const TGlob& g = global_state();
    // No separator is added here, so prog_folder must end in one: "C:/data/" gives "C:/data/txt".
    // The returned path ends in a slash, so callers append the file name directly.
    const QString folder = g.prog_folder + QStringLiteral("txt");
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return folder + QLatin1Char('/');
    error_msg(Format("Verzeichnis %s%s nicht vorhanden", g.prog_folder, QStringLiteral("txt/")));
    return {};
}

}  // namespace

Tprintmain* Tprintmain::instance() { return g_printmain; }

Tprintmain::Tprintmain(QWidget* parent) : QWidget(parent), interpreter(global_state())
{
    setObjectName(QStringLiteral("printmain"));
    report_font = QFont(QStringLiteral("Courier New"), 10);
    report_font.setStyleHint(QFont::TypeWriter);
    report_font.setFixedPitch(true);
    print_action = pa_none;

    gr_posselect = new QGroupBox(this);
    gr_posselect->setObjectName(QStringLiteral("gr_posselect"));
    posselect_items = new QButtonGroup(this);
    rb_none = new QRadioButton(gr_posselect);
    rb_all = new QRadioButton(gr_posselect);
    rb_range = new QRadioButton(gr_posselect);
    rb_none->setObjectName(QStringLiteral("rb_none"));
    rb_all->setObjectName(QStringLiteral("rb_all"));
    rb_range->setObjectName(QStringLiteral("rb_range"));
    // These ids are the values kept in li_gb_inx and switched on in apply_position_selection.
    // Renumbering them would change the meaning of selections already saved in settings files.
    posselect_items->addButton(rb_none, 0);
    posselect_items->addButton(rb_all, 1);
    posselect_items->addButton(rb_range, 2);
    in_posstart = new TInput32(gr_posselect);
    in_posend = new TInput32(gr_posselect);
    in_posstart->setObjectName(QStringLiteral("in_posstart"));
    in_posend->setObjectName(QStringLiteral("in_posend"));
    // 63 is also the end that apply_position_selection uses for "all", so both must change
    // together.
    for (TInput32* in : {in_posstart, in_posend}) {
        in->set_Fraktal(0);
        in->set_MinValue(0);
        in->set_MaxValue(63);
        in->setMaximumWidth(70);
    }
    auto* lab_to = new QLabel(gr_posselect);
    lab_to->setObjectName(QStringLiteral("lab_to"));
    auto* range_row = new QHBoxLayout();
    range_row->addWidget(rb_range);
    range_row->addWidget(in_posstart);
    range_row->addWidget(lab_to);
    range_row->addWidget(in_posend);
    range_row->addStretch();
    auto* group_layout = new QVBoxLayout(gr_posselect);
    group_layout->addWidget(rb_none);
    group_layout->addWidget(rb_all);
    group_layout->addLayout(range_row);

    // Kept in the user data; no code shows them.
    cb_posi = new QCheckBox(this);
    cb_sync = new QCheckBox(this);
    cb_posi->setObjectName(QStringLiteral("cb_posi"));
    cb_sync->setObjectName(QStringLiteral("cb_sync"));
    cb_posi->setVisible(false);
    cb_sync->setVisible(false);

    auto button = [this](QPushButton*& b, const char* name) {
        b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
    };
    button(but_info, "but_info");
    button(but_preview, "but_preview");
    button(but_print, "but_print");
    button(but_file, "but_file");
    button(CancelBtn, "CancelBtn");
    button(HelpBtn, "HelpBtn");
    HelpBtn->setVisible(false);
    but_preview->setDefault(true);

    auto* actions = new QVBoxLayout();
    for (QPushButton* b : {but_info, but_preview, but_print, but_file, CancelBtn, HelpBtn})
        actions->addWidget(b);
    actions->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(gr_posselect, 1);
    layout->addLayout(actions);
    // Ties the window to the layout's size hint: it follows captions that change length with the
    // language, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // idClicked reports user clicks only, so checking the stored button further down does not
    // overwrite the stored range.
    connect(posselect_items, &QButtonGroup::idClicked, this, [this](int) { apply_position_selection(); });
    // Stores the number whichever radio button is checked. start_action applies the selection
    // again, so a start of 5 typed while "all" is checked is back to 0 before the report is made.
    connect(in_posstart, &QLineEdit::editingFinished, this,
            [this] { user_data().l_posstart = static_cast<std::uint32_t>(std::lround(in_posstart->Value())); });
    connect(in_posend, &QLineEdit::editingFinished, this,
            [this] { user_data().l_posend = static_cast<std::uint32_t>(std::lround(in_posend->Value())); });
    connect(cb_posi, &QCheckBox::clicked, this, [this](bool on) { user_data().Posi = on; });
    connect(cb_sync, &QCheckBox::clicked, this, [this](bool on) { user_data().Sync = on; });
    connect(but_info, &QPushButton::clicked, this, &Tprintmain::but_infoClick);
    connect(but_preview, &QPushButton::clicked, this, [this] { start_action(pa_preview); });
    connect(but_print, &QPushButton::clicked, this, [this] { start_action(pa_print); });
    connect(but_file, &QPushButton::clicked, this, [this] { start_action(pa_file); });
    connect(CancelBtn, &QPushButton::clicked, this, &Tprintmain::CancelBtnClick);

    TGlob& g = global_state();
    TPrint_user_parameters& u = user_data();
    set_strings();
    cb_posi->setChecked(u.Posi);
    cb_sync->setChecked(u.Sync);
    // The flags set here are not in the settings file, so they are worked out from the global
    // state each time a window is made.
    u.is_online = g.param_mode == TGlob::param_online;
    u.spare = false;
    u.platform_1 = g.device_support && g.device_support->get_platform() == TDevice_support::platform_kvl2;
    u.feature_7 = g.has_feature(7);
    in_posstart->set_Value(u.l_posstart);
    in_posend->set_Value(u.l_posend);
    // An id without a button, such as 7 from the settings file, leaves all three unchecked.
    // checkedId() is then -1, which apply_position_selection treats as "none".
    if (QAbstractButton* item = posselect_items->button(u.li_gb_inx))
        item->setChecked(true);
    // Negative stored coordinates become 0. show_report_child reads this position when it places
    // the frame in the window area.
    move(std::max(0, g.print_position.left), std::max(0, g.print_position.top));
    g_printmain = this;
}

Tprintmain::~Tprintmain()
{
    TGlob* g = glob();
    if (g) {
        const QWidget* placed = qobject_cast<QMdiSubWindow*>(parentWidget());
        if (!placed)
            placed = this;
        g->print_position.top = placed->y();
        g->print_position.left = placed->x();
        g->save_print_position();
    }
    // The handlers change the user data in memory only; this writes it to the settings file when
    // the window is freed.
    user_data().save();
}

void Tprintmain::set_strings()
{
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(tx::print_72)));
    gr_posselect->setTitle(get_text(tx::print_positions_690));
    rb_none->setText(get_text(tx::none_245));
    rb_all->setText(get_text(tx::all_2189));
    rb_range->setText(remove_char(QLatin1Char('.'), get_text(tx::from_1351)));
    // The label has no member, so it is found by the object name given in the constructor; the two
    // names must stay equal.
    if (auto* lab_to = findChild<QLabel*>(QStringLiteral("lab_to")))
        lab_to->setText(remove_char(QLatin1Char('.'), get_text(tx::to_1352)));
    cb_posi->setText(get_text(tx::with_691) + QLatin1Char(' ') +
                     remove_char(QLatin1Char('&'), get_text(tx::positioning_397)));
    cb_sync->setText(get_text(tx::with_691) + QLatin1Char(' ') +
                     remove_char(QLatin1Char('&'), get_text(tx::error_window_401)));
    but_info->setText(get_text(tx::additional_information_69));
    but_preview->setText(get_text(tx::page_preview_71));
    but_print->setText(get_text(tx::print_72));
    but_file->setText(get_text(tx::print_file_75));
    CancelBtn->setText(get_text(tx::cancel_1166));
    HelpBtn->setText(get_text(tx::help_149));
    // The texts repeat letters in some languages ("&Drucken", "In &Datei drucken").
    make_letters_unique({but_print, CancelBtn, but_preview, but_info, but_file});
}

// Turns the checked button into the range, the loop start and the Posi flag. A range of 5 to 10
// gives l_posstart 5, loop_pos 5, l_posend 10 and Posi true. "None" leaves 0 to 0, which taken
// alone would equal a range holding just position 0, so Posi is what tells the two apart.
void Tprintmain::apply_position_selection()
{
    TPrint_user_parameters& u = user_data();
    const int item = posselect_items->checkedId();
    switch (item) {
    case 1:
        u.l_posstart = 0;
        u.l_posend = 63;
        u.loop_pos = 0;
        u.Posi = true;
        break;
    case 2:
        u.l_posstart = static_cast<std::uint32_t>(std::lround(in_posstart->Value()));
        u.loop_pos = u.l_posstart;
        u.l_posend = static_cast<std::uint32_t>(std::lround(in_posend->Value()));
        u.Posi = true;
        break;
    default:
        u.l_posstart = 0;
        u.l_posend = 0;
        u.loop_pos = 0;
        u.Posi = false;
        break;
    }
    // -1, meaning no button is checked, is stored as 0, the id of "none".
    u.li_gb_inx = item < 0 ? 0 : item;
}

// Applies the selection first, because a number edit may have changed the range since the last
// click on a radio button.
void Tprintmain::start_action(PrintAction action)
{
    apply_position_selection();
    TGlob& g = global_state();
    if (TPosition_set* sets = g.position_set) {
        // Emptied for each action, so nothing is left from an earlier one. The positions added lie
        // above 63, the highest the user can select, and within the 71 passed to set_pos_max; the
        // user's own range is not added here.
        sets->clear();
        sets->set_pos_max(71);
        for (std::uint32_t extra : {65u, 66u, 67u, 64u})
            sets->add_position(extra);
    }
    // A refused transfer leaves pa_none, with which finish_action does nothing. Setting the action
    // after the call relies on part 2 running only once part 1 has returned.
    print_action = pa_none;
    if (online_store_internal_part1())
        print_action = action;
}

void Tprintmain::but_infoClick()
{
    // OK in the dialog saves the whole user data object, so the current selection has to be in it
    // beforehand.
    apply_position_selection();
    show_print_para();
}

void Tprintmain::close_window()
{
    // Inside the window area the frame has to be closed, as closing just the content would not
    // remove the frame. show_report_child sets the frame to be deleted on close, and this widget
    // goes with it.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void Tprintmain::CancelBtnClick()
{
    // Cancel starts no output but still keeps the selection, which the destructor then saves.
    apply_position_selection();
    close_window();
}

// Reserves a unique name by creating an empty file and returns its full path, or an empty string
// after a message. The caller writes the report into it and has to remove it.
QString Tprintmain::temporary_report_file()
{
    const QString folder = report_folder();
    if (folder.isEmpty())
        return {};
    QTemporaryFile file(folder + QStringLiteral("report-XXXXXX.txt"));
    // Otherwise the file would vanish when this local object is destroyed on return.
    file.setAutoRemove(false);
    if (!file.open()) {
        error_msg(Format("Cannot create a report file in %s: %s", folder, file.errorString()));
        return {};
    }
    return file.fileName();
}

void Tprintmain::finish_action()
{
    switch (print_action) {
    case pa_print: {
        const QString file = temporary_report_file();
        if (file.isEmpty())
            return;
        QStringList lines;
        // The lines are read only if rendering succeeded. From here on they are in memory, so the
        // file can go before the printer is chosen, and a cancelled choice leaves no file behind.
        const bool rendered = interpreter.make_report(file) && read_text_lines(file, &lines);
        QFile::remove(file);
        if (!rendered)
            return;
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(remove_char(QLatin1Char('&'), get_text(tx::print_72)));
        const bool chosen = choose_printer(printer);
        // A cancelled printer choice is not an error and gives no message. When the printer has no
        // name, as with output to a file, the message names the output file instead.
        if (chosen && !print_report_lines(printer, lines, report_font))
            error_msg(Format("The report could not be printed on %s.", printer.printerName().isEmpty()
                                                                            ? printer.outputFileName()
                                                                            : printer.printerName()));
        break;
    }
    case pa_file: {
        const TGlob& g = global_state();
        FileDialogRequest request;
        request.title = remove_char(QLatin1Char('&'), get_text(tx::print_file_75));
        request.folder = g.prog_folder + QStringLiteral("txt");
        request.filters << QStringLiteral("(*.txt)");
        request.default_suffix = QStringLiteral("txt");
        // An empty name means that no file was chosen, and nothing is rendered.
        const QString file = message_service().save_file_name(request);
        if (!file.isEmpty())
            interpreter.make_report(file);
        break;
    }
    case pa_preview: {
        const QString file = temporary_report_file();
        if (file.isEmpty())
            return;
        if (interpreter.make_report(file))
            show_print_preview(file);
        // The preview has already loaded the text into its own widget, so the file is no longer
        // needed; it is removed after a failed rendering too.
        QFile::remove(file);
        break;
    }
    case pa_none: break;
    default: error_msg(QStringLiteral("fatal error Tprintmain.finish_action")); break;
    }
}

// Draws the lines from top to bottom, starting a page at a form feed or when the next line no
// longer fits. Returns false when painting cannot begin or end properly, which finish_action
// reports.
bool print_report_lines(QPrinter& printer, const QStringList& lines, const QFont& font)
{
    // Set before painter.begin() so that the margins already hold for the first page and for the
    // page height measured below.
    printer.setPageMargins(QMarginsF(20, 12, 15, 12), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QFont f = font;
    if (!QFontInfo(f).fixedPitch()) {
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::TypeWriter);
    }
    // Binds the font to the printer's resolution, so that the metrics and the drawn text agree in
    // device units.
    painter.setFont(QFont(f, painter.device()));
    painter.setPen(Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    const int line_height = metrics.lineSpacing();
    const int page_height = painter.viewport().height();
    int y = 0;
    bool page_used = false;
    auto new_page = [&] {
        printer.newPage();
        y = 0;
        page_used = false;
    };
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('\f'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // A form feed on a page without text yet starts no new one, so a report that opens
            // with a form feed has no blank first page.
            if (i > 0 && page_used)
                new_page();
            // An empty piece in front of a form feed takes up no line: "\fB" splits into "" and
            // "B", and only B is drawn. The last piece is drawn even when empty, so blank report
            // lines keep their height.
            if (i + 1 < parts.size() && parts[i].isEmpty())
                continue;
            // Tested before drawing, so no line is cut at the bottom. With a page height of 1000
            // and a line height of 60, the 16th line ends at 960 and the 17th would end at 1020,
            // so it moves to the next page.
            if (y + line_height > page_height)
                new_page();
            // drawText takes the baseline, so the ascent is added to put the top of the line at y.
            painter.drawText(0, y + metrics.ascent(), parts[i]);
            y += line_height;
            page_used = true;
        }
    }
    return painter.end();
}

Tprintmain* menu_printpar()
{
    // A window that is already open is reused and brought to the front. A new one needs no parent
    // here, because show_report_child places it and arranges for its deletion on close.
    Tprintmain* w = Tprintmain::instance();
    if (!w)
        w = new Tprintmain();
    show_report_child(w);
    return w;
}

// Renews the captions of the windows that are open; one opened later sets its own in its
// constructor.
void report_windows_set_strings()
{
    if (Tprintmain* w = Tprintmain::instance())
        w->set_strings();
    if (Tprint_preview* w = Tprint_preview::instance())
        w->set_strings();
}

// Returns true only when the transfer window has been started and accepted by the task list. It
// gives up before creating that window if the task list names a holder or there is no data source.
bool online_store_internal_part1()
{
    TGlob& g = global_state();
    if (g.tasklist) {
        const QString holder = g.tasklist->get_preserved();
        if (!holder.isEmpty()) {
            g.comm_reserved_msg(holder);
            return false;
        }
    }
    // Without a drive or a parameter file no answer would ever come.
    if (!g.commproc || !g.commproc->online_or_file()) {
        error_msg(get_text(tx::function_needs_serial_41));
        return false;
    }
    auto* window = new Twpaxfer();
    // Part 2 is handed over as a plain function without a window pointer, so it has to look the
    // print window up again.
    window->start_transfer(1, online_store_internal_part2, QString());
    window->closing_notice = false;
    window->caption_format = get_text(tx::preparation_of_printout_1136);
    if (!g.tasklist || !g.tasklist->melden(window, true, QStringLiteral("xwpa")))
        return false;
    window->show();
    return true;
}

void online_store_internal_part2()
{
    // The print window can be closed while the transfer runs, so its absence is handled before
    // anything is used.
    Tprintmain* w = Tprintmain::instance();
    if (!w) {
        error_msg(QStringLiteral("fatal error online_store_internal_part2: klartext unassigned!"));
        return;
    }
    TGlob* g = glob();
    // Has to be set before finish_action, which starts the rendering; it is null when there is no
    // commproc.
    w->interpreter.commblock = g && g->commproc ? g->commproc->commblock() : nullptr;
    w->finish_action();
}

}  // namespace tvx
