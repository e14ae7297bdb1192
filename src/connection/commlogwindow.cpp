/*
 * Records and shows the lines that the communication processor reports. attach() registers the
 * window as the processor's log sink; debug_out() then takes each line through the two filters,
 * adds a decimal value to object answers and appends the result to both m_lines and the text
 * field, which are filled and emptied together. Lines are dropped until the window has been
 * activated or shown for the first time. An event filter on the window and its child widgets
 * catches the degree key that switches the filter panel. The window's place goes to the settings
 * when it loses the focus, is resized while visible or is closed.
 */
#include "connection/commlogwindow.h"

#include "ui/windowplace.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/textfile.h"
#include "platform/messageservice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace tvx {

namespace {

// Routine polling of the actual-value windows.
constexpr std::array actual_value_polls{
    "sim_read result 0x0", ">or:00FF", "<00FF", ">or:0014", "<0014", ">or:0082", "<0082", ">or:0083", "<0083",
    ">or:0084",           "<0084",    ">or:0094", "<0094", ">or:00A0", "<00A0", ">or:00C0", "<00C0", ">or:00C2",
    "<00C2",              ">or:00C4", "<00C4",    ">or:00C5", "<00C5", ">or:00E0", "<00E0", ">or:00E2", "<00E2",
    ">or:0110",           "<0110",    ">or:0161", "<0161", ">or:0180", "<0180", "Readcomobj[stat_seqc3",
};
// Routine polling of the main window.
constexpr std::array standard_polls{
    ">or:0014", "<0014", ">or:0025", "<0025", ">or:0030", "<0030", ">or:0032", "<0032",
    ">or:0036", "<0036", ">or:0070", "<0070", ">or:0071", "<0071", ">or:0085", "<0085",
};

// A case-sensitive search for each part anywhere in the line, so text before or after the part
// does not prevent a match. N is deduced from the table, which lets both tables keep their own
// length.
template <std::size_t N>
bool contains_any(const QString& line, const std::array<const char*, N>& parts)
{
    for (const char* p : parts)
        if (line.contains(QLatin1String(p)))
            return true;
    return false;
}

}  // namespace

QString with_decimal_value(const QString& line)
{
    // "<" + address + ":" + value + the blank that stood for the CR.
    if (line.size() != 15 || line.at(0) != QLatin1Char('<') || line.at(5) != QLatin1Char(':') ||
        line.at(14) != QLatin1Char(' '))
        return line;
    // The 15 characters are 1 + 4 + 1 + 8 + 1: in "<0014:FFFFFFFE " the value "FFFFFFFE" starts at
    // index 6.
    const QString digits = line.mid(6, 8);
    bool ok = true;
    // The digits are checked one by one because toUInt() with base 16 would also accept a "0x"
    // prefix and surrounding blanks.
    for (QChar c : digits) {
        const char16_t u = c.toLower().unicode();
        ok = ok && ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'));
    }
    if (!ok)
        return line + QStringLiteral(" = ????????");
    // Eight hex digits always fit into 32 bits, so the conversion cannot overflow. The cast reads
    // them as two's complement: "0000000A" gives 10 and "FFFFFFFE" gives -2.
    return line + Format(QStringLiteral(" = %d"), static_cast<std::int32_t>(digits.toUInt(nullptr, 16)));
}

bool filtered_line(const QString& line, bool no_standard, bool no_actual_values)
{
    // Each flag brings in its own table only, so with both off nothing is held back. Address 0014
    // stands in both tables and is dropped by either filter.
    return (no_actual_values && contains_any(line, actual_value_polls)) ||
           (no_standard && contains_any(line, standard_polls));
}

TCommLogWindow::TCommLogWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CommProc"));
    setWindowTitle(QStringLiteral("RS232"));
    // Without the frame's buttons: it is shown and hidden from the main menu. A window owned by
    // the main window, it stays above that but never above a box (no stays-on-top: it would
    // hide a question's text and buttons).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Panel1 = new QWidget(this);
    timeout_ctr = new QLabel(Panel1);
    QFont bold = timeout_ctr->font();
    bold.setBold(true);
    timeout_ctr->setFont(bold);
    lab_procstate = new QLabel(Panel1);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    lab_procstate->setFont(mono);
    pan_task = new QLabel(Panel1);
    pan_task->setFrameShape(QFrame::StyledPanel);
    but_s = new QPushButton(QStringLiteral("S"), Panel1);
    but_clr = new QPushButton(QStringLiteral("CLR"), Panel1);
    cb_no_Standart_KO = new QCheckBox(QStringLiteral("no Standard KO"), Panel1);
    cb_no_Istwertef_KO = new QCheckBox(QStringLiteral("no_Istwertef_KO"), Panel1);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(2, 2, 2, 2);
    auto* labels = new QVBoxLayout;
    labels->addWidget(timeout_ctr);
    labels->addWidget(lab_procstate);
    labels->addWidget(pan_task);
    top->addLayout(labels, 1);
    top->addWidget(but_s);
    top->addWidget(but_clr);
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(cb_no_Standart_KO);
    boxes->addWidget(cb_no_Istwertef_KO);
    top->addLayout(boxes);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    Panel2 = new QWidget(this);
    CancelBtn = new QPushButton(Panel2);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->addStretch();
    bottom->addWidget(CancelBtn);
    bottom->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Panel2);

    connect(but_s, &QPushButton::clicked, this, [this] { but_sClick(); });
    connect(but_clr, &QPushButton::clicked, this, [this] { but_clrClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    // The degree key works wherever the focus is in the window.
    watch_keys(this);
    // findChildren() searches recursively, so inner widgets such as the viewport of Memo1 are
    // reached too. Widgets added later are picked up by the ChildAdded branch of eventFilter().
    for (QWidget* w : findChildren<QWidget*>())
        watch_keys(w);

    // These calls write to the labels, buttons and boxes created above, so they have to come after
    // them.
    show_timeout_count(0);
    set_strings();
    filter_mode(0);
    resize(520, 360);
}

TCommLogWindow::~TCommLogWindow()
{
    // The processor may already be gone with the global state; only a live one is told.
    if (m_proc && glob() && glob()->commproc == m_proc)
        m_proc->set_log_sink(nullptr);
}

void TCommLogWindow::attach(TCommProc* proc)
{
    // The old processor is released first, so that it stops reporting here. Attaching the same
    // processor again skips this step, and attach(nullptr) does nothing but release.
    if (m_proc && m_proc != proc)
        m_proc->set_log_sink(nullptr);
    m_proc = proc;
    if (m_proc)
        m_proc->set_log_sink(this);
}

// Watching an object twice does no harm: Qt moves a filter that is already installed instead of
// adding it again, so a key press is not handled twice.
void TCommLogWindow::watch_keys(QObject* object) { object->installEventFilter(this); }

void TCommLogWindow::set_strings() { CancelBtn->setText(get_text(tx::cancel_1166)); }

// ---------------------------------------------------------------- log

void TCommLogWindow::debug_out(const QString& line)
{
    // FormActivate() sets this flag and nothing clears it, so logging goes on while the window is
    // hidden again.
    if (!m_log_active)
        return;
    // The filters see the line as reported, before a decimal value is added.
    if (filtered_line(line, cb_no_Standart_KO->isChecked(), cb_no_Istwertef_KO->isChecked()))
        return;
    // Emptied as a whole: appending never has to shift the log.
    if (m_lines.size() > max_lines) {
        m_lines.clear();
        Memo1->clear();
    }
    const QString shown = with_decimal_value(line);
    // The list keeps the line as shown, so a saved file contains the decimal values as well.
    m_lines << shown;
    Memo1->appendPlainText(shown);
}

void TCommLogWindow::show_timeout_count(std::uint32_t count)
{
    timeout_ctr->setText(Format(QStringLiteral("Timeouts: %d"), count));
}

void TCommLogWindow::show_state_text(const QString& text) { lab_procstate->setText(text); }

void TCommLogWindow::show_log(bool visible)
{
    // Without these state bits show() brings the window back at its normal size, even if it was
    // minimized or maximized before.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (visible) {
        show();
        raise();
        activateWindow();
    } else {
        hide();
    }
}

// ---------------------------------------------------------------- filter panel

void TCommLogWindow::filter_mode(int mode)
{
    // Any other mode leaves the panel, the boxes and m_filter_mode as they were.
    if (mode != 0 && mode != 1) {
        ShowMessage(QStringLiteral("fatal error in : TCommProc.filter_mode"));
        return;
    }
    const bool on = mode == 1;
    m_filter_mode = mode;
    Panel1->setVisible(on);
    cb_no_Standart_KO->setVisible(on);
    cb_no_Istwertef_KO->setVisible(on);
    // Both boxes follow the mode: 1 ticks them, 0 unticks them. A box changed by hand therefore
    // keeps its state only until the next switch. debug_out() reads the boxes and not
    // m_filter_mode, so they must be unticked when the panel is hidden, or lines would go on being
    // filtered.
    cb_no_Standart_KO->setChecked(on);
    cb_no_Istwertef_KO->setChecked(on);
}

bool TCommLogWindow::Memo1KeyPress(QChar key)
{
    if (key.unicode() != filter_key)
        return false;
    switch (m_filter_mode) {
    case 0: filter_mode(1); break;
    case 1: filter_mode(0); break;
    default: ShowMessage(QStringLiteral("fatal error in : TCommProc.Memo1KeyPress")); break;
    }
    return true;
}

bool TCommLogWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        // text() gives the character the keyboard layout produces, so the degree sign is found
        // whichever key combination makes it. Keys that yield no character or several are passed
        // on.
        const QString text = static_cast<QKeyEvent*>(e)->text();
        if (text.size() == 1 && Memo1KeyPress(text.at(0)))
            return true;
    } else if (e->type() == QEvent::ChildAdded) {
        // The child may still be under construction when this event arrives, so nothing beyond its
        // QObject part is used here.
        if (auto* child = static_cast<QChildEvent*>(e)->child(); child && child->isWidgetType())
            watch_keys(child);
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- window events

void TCommLogWindow::FormActivate()
{
    // Set before show() below, because showEvent() would otherwise find the flag off and call this
    // method again.
    m_log_active = true;
    if (m_on_activate)
        m_on_activate();
    if (!isVisible())
        show();
    set_strings();
}

bool TCommLogWindow::event(QEvent* e)
{
    // This event comes with each activation, so the activate handler runs every time and not just
    // once. Moving the window has no handler of its own; a new position is stored on deactivation,
    // or with the next resize or close.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    else if (e->type() == QEvent::WindowDeactivate)
        save_place();
    return QWidget::event(e);
}

void TCommLogWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A stay-on-top tool window is not always activated when shown; shown is enough to log.
    if (!m_log_active)
        FormActivate();
}

void TCommLogWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A size set while the window is hidden, as the constructor does, must not overwrite the
    // stored place.
    if (isVisible())
        save_place();
}

void TCommLogWindow::closeEvent(QCloseEvent* e)
{
    save_place();
    QWidget::closeEvent(e);
}

TWindowRect TCommLogWindow::window_rect() const
{
    TWindowRect r;
    // geometry() leaves out the window frame, and so does setGeometry() in set_window_rect();
    // mixing in frameGeometry() would shift the window on each restore.
    const QRect g = geometry();
    r.top = g.top();
    r.left = g.left();
    r.width = g.width();
    r.height = g.height();
    return r;
}

void TCommLogWindow::set_window_rect(const TWindowRect& rect)
{
    // Inside the main window at a size that shows the log readably, unless the stored place
    // already does (the shipped settings hold 1,1,1,1).
    const QWidget* main = parentWidget();
    const QRect area = main ? main->geometry() : QRect();
    // At least 360 x 240, and more in either direction where the layout asks for it: a hint of 400
    // x 200 gives 400 x 240.
    const QSize readable = minimumSizeHint().expandedTo(QSize(360, 240));
    setGeometry(usable_place(QRect(rect.left, rect.top, rect.width, rect.height), area, readable, QSize(520, 360)));
}

void TCommLogWindow::save_place()
{
    // Without the global state or a settings file name the place is silently not stored.
    if (TGlob* g = glob(); g && !g->ini_name.isEmpty())
        g->save_rs232_window(window_rect());
}

// ---------------------------------------------------------------- buttons

void TCommLogWindow::but_sClick()
{
    // Into a file the user chooses; written whole or not at all.
    FileDialogRequest request;
    request.title = QStringLiteral("RS232");
    const TGlob* g = glob();
    request.folder = g && !g->prog_folder.isEmpty() ? g->prog_folder : QDir::homePath();
    request.file_name = QStringLiteral("x.log");
    request.filters << QStringLiteral("Log files (*.log)") << QStringLiteral("All files (*)");
    request.default_suffix = QStringLiteral("log");
    const QString path = message_service().save_file_name(request);
    // An empty path means that no file was chosen, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    // The file gets what the log holds now; lines filtered out or cleared earlier are not in it.
    if (!write_text_lines(path, m_lines, &error))
        error_msg(QStringLiteral("The log could not be saved to ") + QDir::toNativeSeparators(path) +
                  QStringLiteral(": ") + error);
}

void TCommLogWindow::but_clrClick()
{
    m_lines.clear();
    Memo1->clear();
    // The count shown is the processor's, so it is cleared there; the label is set directly only
    // when no processor is attached.
    if (m_proc)
        m_proc->clear_timeout_count();
    else
        show_timeout_count(0);
}

void TCommLogWindow::CancelBtnClick()
{
    if (m_on_cancel)
        m_on_cancel();
    else
        show_log(false);
}

}  // namespace tvx
