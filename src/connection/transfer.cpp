/*
 * A terminal window: it sends typed lines to the drive, or carries out a few read and write
 * commands on the table when offline, and lists what was sent and received. but_SendenClick sorts
 * each line by mode: serial lines queue in m_lines_pending, an offline command waits in m_offline,
 * and terminal lines go straight to the processor. ser_Update, called in ticks, first takes the
 * drive and then turns waiting input into one drive sequence at a time. The processor appends
 * received lines to m_lines through a plain pointer, so that pointer must be withdrawn before the
 * window goes.
 */
#include "connection/transfer.h"

#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/user_level.h"
#include "connection/connection.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace tvx {

// Made with TUser_level::make_digest from the factory access code.
const char* const TTransfer::default_code_digest =
    "$argon2id$v=19$m=65536,t=2,p=1$arv+GRDO2pS50J7Vo7KDxA$G9CsVmxcMA1oC6IzsmXFYhUtvrx9Ttd062k0wuHDG7Q";

namespace {

// "^" stands for any character; every other character must match; so must the length.
bool matches(const QString& line, const char* pattern)
{
    const QString p = QString::fromLatin1(pattern);
    if (line.size() != p.size())
        return false;
    for (int i = 0; i < p.size(); ++i)
        if (p[i] != QLatin1Char('^') && p[i] != line[i])
            return false;
    return true;
}

// Reads `count` hex digits from position `first`, counted from 1: for "RIP:0F0" first 5 and count
// 3 give "0F0", which is 240. The check of each character is needed because toUInt also accepts a
// prefix such as "0X1" or a leading sign, which is no valid field here.
bool hex_field(const QString& line, int first, int count, std::uint32_t& value)
{
    bool ok = false;
    value = line.mid(first - 1, count).toUInt(&ok, 16);
    for (const QChar c : line.mid(first - 1, count))
        if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            return false;
    return ok;
}

// Pads on the left and never cuts: 26 with 4 digits becomes "001A", while a value with more digits
// stays whole.
QString hex(std::uint32_t v, int digits) { return QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0')); }

}  // namespace

TTransfer::TTransfer(QWidget* parent)
    : tUpdateForm(parent), m_caption(get_text(tx::attention_window_inhibits_all_1199), 60)
{
    setObjectName(QStringLiteral("Transfer"));
    but_Senden = new QPushButton(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // What goes on the line is what the user typed: no earlier line completes it unasked (a
    // completed "or:0f00" would send the longer line from the history). The history stays a
    // list to choose from.
    ComboBox1->setCompleter(nullptr);
    ComboBox1->lineEdit()->setObjectName(QStringLiteral("ed_line"));
    ComboBox1->setMaxVisibleItems(32);
    lab_rec = new QLabel(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    but_cancel = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->hide();
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);

    auto* grid = new QGridLayout(this);
    grid->addWidget(but_Senden, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(lab_rec, 1, 0, Qt::AlignTop);
    grid->addWidget(Memo1, 1, 1);
    grid->addWidget(HelpBtn, 2, 0);
    grid->addWidget(but_cancel, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    resize(520, 360);

    connect(but_Senden, &QPushButton::clicked, this, [this] { but_SendenClick(); });
    connect(but_cancel, &QPushButton::clicked, this, [this] { but_cancelClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Key events go to the line edit inside the editable combo box, so the filter sits on both.
    ComboBox1->installEventFilter(this);
    if (ComboBox1->lineEdit())
        ComboBox1->lineEdit()->installEventFilter(this);
    but_Senden->installEventFilter(this);
    // A text edit gets its mouse events through the viewport, so a filter on Memo1 itself would
    // miss the double click.
    Memo1->viewport()->installEventFilter(this);

    // FormCreate
    TGlob* g = glob();
    QStringList history;
    if (g)
        g->read_terminal_lines(history);
    // A settings file without a history yields the placeholder "none" for every line, which
    // is nothing the user ever sent.
    history.removeAll(QStringLiteral("none"));
    ComboBox1->addItems(history);
    if (!history.isEmpty()) {
        // The last line sent is offered again, selected as a whole so that the first key typed
        // replaces it.
        ComboBox1->setEditText(history.first());
        ComboBox1->lineEdit()->selectAll();
    }
    m_code_digest = QString::fromLatin1(default_code_digest);
    if (g && !g->ini_name.isEmpty()) {
        // A digest stored in the settings replaces the built-in one; a missing or blank entry
        // keeps the built-in one.
        const QString stored =
            IniFile(g->ini_name).read_string(QStringLiteral("Optionen"), QString::fromLatin1(code_key)).trimmed();
        if (!stored.isEmpty())
            m_code_digest = stored;
    }
    // Sending stays off until win_reset finds a usable mode or the drive has been taken.
    but_Senden->setEnabled(false);
    Timer1->start();
}

TTransfer::~TTransfer()
{
    // FormDestroy
    TGlob* g = glob();
    if (!g)
        return;
    // Saved newest first, in the order of the list, because the constructor offers the first line
    // again.
    g->save_terminal_lines(history());
    // The processor must never keep a list that no longer exists.
    if (g->commproc && g->commproc->echo_lines() == &m_lines)
        g->commproc->set_echo_lines(nullptr);
}

QStringList TTransfer::history() const
{
    QStringList out;
    for (int i = 0; i < ComboBox1->count(); ++i)
        out << ComboBox1->itemText(i);
    return out;
}

void TTransfer::set_strings()
{
    setWindowTitle(get_text(tx::transfer_460));
    but_Senden->setText(get_text(tx::send_461));
    lab_rec->setText(get_text(tx::receive_462));
    but_cancel->setText(get_text(tx::close_1318));
    HelpBtn->setText(get_text(tx::help_149));
}

// Adapts the window to the connection after a reset. With no connection it opens the port as a
// terminal at 9600 baud; if that fails, it reports the error and has the task list close the
// window. m_mode is read before the port is opened and so still says cm_no_connection afterwards,
// until menu_transfer sets the new mode.
void TTransfer::win_reset()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    TCommProc& p = *g->commproc;
    // Whatever line was on its way is dropped with the reset.
    m_seq.clear(&p, handle());
    // Checked after the sequence is cleared but before the port is looked at: a closing window
    // still drops its work, yet does not open the port again.
    if (m_closing)
        return;
    m_mode = p.get_com_mode();
    // Input typed before the reset must not reach the drive afterwards, so both kinds of waiting
    // input are dropped.
    m_lines_pending.clear();
    m_offline_pending = false;
    switch (m_mode) {
    case cm_serial:
    case cm_offline:
        but_Senden->setEnabled(true);
        break;
    case cm_no_connection: {
        const QString port = com_port_path(*g);
        if (p.Open(cm_terminal, port, QString(), 9600)) {
            but_Senden->setEnabled(true);
            p.set_echo_lines(&m_lines);
        } else {
            error_box(port_open_message(port).text());
            but_Senden->setEnabled(false);
            p.set_echo_lines(nullptr);
            p.Close_port();
            if (g->tasklist)
                g->tasklist->close_terminal();
        }
        break;
    }
    default:
        break;
    }
}

// Runs every 200 ms and replaces the title from set_strings with the next piece of the warning
// text. It also shows received lines while ser_Update is not yet working.
void TTransfer::Timer1Timer()
{
    QString window;
    m_caption.get_next(window);
    setWindowTitle(window);
    show_lines();
}

// Does nothing up to max_lines; beyond that the oldest lines go until keep_below - 1 are left. The
// list is changed in place, since the processor holds a pointer to this very object.
void TTransfer::trim_lines()
{
    if (m_lines.size() <= max_lines)
        return;
    Memo1->hide();
    while (m_lines.size() >= keep_below)
        m_lines.removeFirst();
    Memo1->show();
}

void TTransfer::show_lines()
{
    // Received lines come in through the processor's poll; a talkative drive must not make
    // the list grow without end either.
    trim_lines();
    // Setting the text again would lose the user's selection and scroll position, so an unchanged
    // list leaves the memo alone.
    if (m_lines == m_shown)
        return;
    m_shown = m_lines;
    Memo1->setPlainText(m_lines.join(QLatin1Char('\n')));
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TTransfer::add_sent_line(const QString& line)
{
    // The "> " sets sent lines apart from received ones in the list.
    m_lines << QStringLiteral("> ") + line;
    // Only serial mode queues the line for ser_Update. In terminal mode but_SendenClick sends it
    // itself, so queueing it here as well would send it twice.
    if (m_mode == cm_serial)
        m_lines_pending << line;
    trim_lines();
    show_lines();
}

// Knows four commands, in capitals or small letters: RIP and RIPL read 16 and 32 bits, SIP and
// SIPL write them. "sip:0f0:001a!" gives address 240 and value 26. Lengths must match exactly, so
// "RIP:F0" is refused; leading zeros are required. On false, `command` may already hold a type and
// must not be used.
bool TTransfer::parse_offline_command(const QString& line, TOfflineCommand& command)
{
    const QString u = line.toUpper();
    std::uint32_t a = 0;
    std::uint32_t v = 0;
    command = TOfflineCommand{};
    if (matches(u, "RIP:^^^")) {
        command.type = TOfflineCommand::rip;
        if (!hex_field(u, 5, 3, a))
            return false;
    } else if (matches(u, "RIPL:^^^")) {
        command.type = TOfflineCommand::ripl;
        if (!hex_field(u, 6, 3, a))
            return false;
    } else if (matches(u, "SIP:^^^:^^^^!")) {
        command.type = TOfflineCommand::sip;
        if (!hex_field(u, 5, 3, a) || !hex_field(u, 9, 4, v))
            return false;
        command.value16 = static_cast<std::uint16_t>(v);
    } else if (matches(u, "SIPL:^^^:^^^^^^^^!")) {
        command.type = TOfflineCommand::sipl;
        if (!hex_field(u, 6, 3, a) || !hex_field(u, 10, 8, v))
            return false;
        command.value32 = v;
    } else {
        return false;
    }
    command.address = static_cast<std::uint16_t>(a);
    return true;
}

// The line is compared as typed, capitals included; with an empty digest no line matches.
bool TTransfer::is_access_code(const QString& line) const
{
    return !m_code_digest.isEmpty() && TUser_level::verify_digest(m_code_digest, line);
}

// Only a repeat of the newest line is left out. Sending A, B, A therefore gives the list A, B, A,
// and the newest line is always on top.
void TTransfer::add_history(const QString& line)
{
    if (ComboBox1->count() > 0 && ComboBox1->itemText(0) == line)
        return;
    ComboBox1->insertItem(0, line);
    ComboBox1->setEditText(line);
}

// Sends or queues the current line, called by the button, by Return and by a double click in the
// memo. The access code is tested before the mode is looked at, so it works in every mode and
// reaches neither the drive nor the history.
void TTransfer::but_SendenClick()
{
    const QString line = ComboBox1->currentText();
    if (line.isEmpty())
        return;
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    if (is_access_code(line)) {
        // Gone from the line at once: not sent, not logged, not kept.
        ComboBox1->setEditText(QString());
        error_msg(QStringLiteral("Expert mode on. Welcome!"));
        g->set_expert(true);
        return;
    }
    ComboBox1->lineEdit()->selectAll();
    bool keep = false;
    switch (m_mode) {
    case cm_serial:
        add_sent_line(line);
        keep = true;
        break;
    case cm_offline:
        // The command is only noted here; ser_Update carries it out in a later tick. A line that
        // cannot be parsed is reported and stays out of the history.
        if (parse_offline_command(line, m_offline)) {
            m_offline_pending = true;
            keep = true;
        } else {
            error_msg(get_text(tx::command_not_supported_in_94));
        }
        break;
    case cm_terminal: {
        add_sent_line(line);
        std::int32_t unused = 0;
        g->commproc->send_command(handle(), unused, line, TimeoutClass(3));
        keep = true;
        break;
    }
    default:
        break;
    }
    if (keep)
        add_history(line);
}

void TTransfer::Memo1DblClick()
{
    const QString selected = Memo1->textCursor().selectedText();
    if (selected.isEmpty())
        return;
    ComboBox1->setEditText(selected);
    but_SendenClick();
}

// Undoes what opening and taking the drive set up. A terminal's port is closed, since win_reset
// opened it for this window; an online connection stays open but gets its error messages back. The
// echo list is withdrawn before the task list closes the window.
void TTransfer::but_cancelClick()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return;
    TCommProc& p = *g->commproc;
    if (m_mode == cm_terminal) {
        p.Close_port();
        p.reset();
    } else if (g->param_mode == TGlob::param_online) {
        p.quiet_errors(false);
        p.reset();
    }
    p.set_echo_lines(nullptr);
    if (g->tasklist) {
        // Closing: the reset of all windows must not open the terminal again.
        m_closing = true;
        // Gives back the exclusive mode that build_take_the_drive requested under this window's
        // name.
        g->tasklist->preserve_set(QString(), false, true);
        g->tasklist->close_terminal();
    }
}

bool TTransfer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == ComboBox1 || watched == ComboBox1->lineEdit() || watched == but_Senden)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Handled here and swallowed, so that one Return sends the line once and does not go on to
        // the widget.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            but_SendenClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            but_cancelClick();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == Memo1->viewport()) {
        // Let the edit select the word first.
        QTimer::singleShot(0, this, [this] { Memo1DblClick(); });
    }
    return tUpdateForm::eventFilter(watched, event);
}

// One tick of the window's work. When no sequence is left, a new one is built: taking the drive
// until the state is prog_update, then one waiting serial line, then a waiting offline command.
// The sequence is advanced by one step call per tick, so the program keeps running while the drive
// answers. Returns 1 only when the offline command has no known type.
std::uint8_t TTransfer::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return 0;
    TCommProc& p = *g->commproc;
    const bool working = state == prog_update;
    if (working)
        set_application_busy_cursor(false);
    if (m_seq.empty()) {
        if (!working)
            build_take_the_drive();
        else if (!m_lines_pending.isEmpty())
            build_send_line();
        else if (m_offline_pending && !build_offline_command())
            return 1;
    }
    if (!m_seq.empty()) {
        const TDriveSequence::Status status = m_seq.step(p, handle());
        // A sequence that has ended, well or badly, is emptied here; otherwise the next tick would
        // not see an empty one and no further line would go out.
        if (status != TDriveSequence::Status::running && status != TDriveSequence::Status::cleared)
            m_seq.clear(&p, handle());
    }
    if (working)
        show_lines();
    return 0;
}

// Waits for the processor to be idle, asks for exclusive mode, and one tick later declares the
// window working. The steps read m_mode when they run, not when they are built, because
// menu_transfer may set it after the window is registered.
void TTransfer::build_take_the_drive()
{
    TGlob& g = *glob();
    TCommProc* p = g.commproc;
    // Offline there is no line to keep for the terminal.
    m_seq.wait_until([this, p] { return m_mode == cm_offline || p->state() == com_idle; })
        .local([this, &g] {
            if (m_mode != cm_offline)
                g.tasklist->preserve_set(objectName(), true, true);
        })
        .next_tick()
        .local([this, p] {
            set_state(prog_update, what_ctr);
            but_Senden->setEnabled(true);
            // The user's lines may go unanswered; owed stops still go out between them.
            p->quiet_errors(true);
            p->set_echo_lines(&m_lines);
            // The user types at once: the line field has the focus.
            focus_first_input(this, {ComboBox1});
        });
}

// Takes one line from the queue, so lines go out singly and in the order typed. The line is sent
// in capitals: "or:0f00" goes out as "OR:0F00", while the list shows it as typed. Comparing in
// capitals also lets "reset!" take the restart path.
void TTransfer::build_send_line()
{
    TCommProc* p = glob()->commproc;
    const QString line = m_lines_pending.takeFirst().toUpper();
    if (line == QLatin1String("RESET!") || line == QLatin1String("INIT!")) {
        // The drive restarts at 9600 baud: it is told first, the port follows it, and the line
        // goes out once the drive has had its time to switch.
        m_seq.command(QStringLiteral("BAUD9600"), TimeoutClass(0), {})
            .local([p] {
                p->Close_port();
                p->Open(cm_serial, com_port_path(*glob()), QString(), 9600);
                p->reset();
            })
            .next_tick()
            .delay(2000);
    }
    // The line as it was typed: one typed meanwhile follows it instead of taking its place.
    m_seq.send_plain([line] { return line; });
}

// The command is copied first, and the steps work on the copy: they run in later ticks, when
// m_offline may already hold the next command. Answers go into m_lines like received lines;
// RIP:0F0 with the value 26 is shown as "(offline) CIP:0F0:001A".
bool TTransfer::build_offline_command()
{
    m_offline_pending = false;
    const TOfflineCommand c = m_offline;
    const auto address = [c] { return c.address; };
    // Queued behind the write as a step of its own, so the message appears only after the sequence
    // has got past the write.
    const auto written = [this] { m_lines << QStringLiteral("(offline) write okay!"); };
    switch (c.type) {
    case TOfflineCommand::rip:
        m_seq.read_address(address, false, [this, c](std::uint32_t v) {
            m_lines << Format("(offline) CIP:%s:%s", hex(c.address, 3), hex(v, 4));
        });
        return true;
    case TOfflineCommand::ripl:
        m_seq.read_address(address, true, [this, c](std::uint32_t v) {
            m_lines << Format("(offline) CIPL:%s:%s", hex(c.address, 3), hex(v, 8));
        });
        return true;
    case TOfflineCommand::sip:
        m_seq.write_address(address, false, [c] { return std::uint32_t{c.value16}; }).local(written);
        return true;
    case TOfflineCommand::sipl:
        m_seq.write_address(address, true, [c] { return c.value32; }).local(written);
        return true;
    default:
        error_msg(QStringLiteral("fatal error 1 ser_update"));
        return false;
    }
}

// Opens the terminal window unless another window holds the exclusive mode, whose holder is then
// named to the user. The mode is read again after registering, because the reset done there may
// have opened the port as a terminal; without this the window would keep cm_no_connection and
// but_SendenClick would send nothing.
void menu_transfer()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return;
    const std::uint8_t mode = g->commproc->get_com_mode();
    if (mode > cm_terminal) {
        error_msg(QStringLiteral("fatal error 1 menu_transfer"));
        return;
    }
    const QString holder = g->tasklist->get_preserved();
    if (!holder.isEmpty()) {
        g->comm_reserved_msg(holder);
        return;
    }
    // Shown by the task list inside the window area: shown before, it would come up as a
    // window of its own for a moment and take the activation from the main window.
    auto* dlg = new TTransfer;
    // Registering resets the window, which opens the terminal when there is no connection.
    if (g->tasklist->melden(dlg, true, QStringLiteral("trans")))
        dlg->set_mode(g->commproc->get_com_mode());
}

}  // namespace tvx
