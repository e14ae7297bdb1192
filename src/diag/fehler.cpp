#include "diag/fehler.h"

#include "comm/comm_error.h"
#include "comm/commproc.h"
#include "comm/servo_error.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/indicators.h"
#include "ui/readthenwatch.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"
#include "ui/windowplace.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("fehler");
constexpr int k_box_max_lines = 50;
constexpr std::uint32_t k_cmd_acknowledge = 64;

}  // namespace

TFehlerDlg::TFehlerDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TFehlerDlg"));
    auto* layout = new QVBoxLayout(this);

    gr_text = new QGroupBox(this);
    gr_text->setObjectName(QStringLiteral("gr_text"));
    auto* text_layout = new QVBoxLayout(gr_text);
    lb_servo_err = new QListWidget(gr_text);
    lb_servo_err->setObjectName(QStringLiteral("lb_servo_err"));
    // Narrow enough to stand beside the window set's command panel on a 1024-pixel screen in
    // every language (longer lines scroll).
    lb_servo_err->setMinimumSize(360, 110);
    lb_servo_err->setAutoFillBackground(true);
    // It comes up by itself beside the window the user works in: nothing in it takes the keys
    // unless the user clicks into it (not by Tab, a window closing or the main window's return).
    lb_servo_err->setFocusPolicy(Qt::ClickFocus);
    text_layout->addWidget(lb_servo_err);
    layout->addWidget(gr_text);

    gr_can = new QGroupBox(this);
    gr_can->setObjectName(QStringLiteral("gr_can"));
    auto* can_layout = new QVBoxLayout(gr_can);
    mem_canerr = new QPlainTextEdit(gr_can);
    mem_canerr->setObjectName(QStringLiteral("mem_canerr"));
    mem_canerr->setReadOnly(true);
    mem_canerr->setFocusPolicy(Qt::ClickFocus);
    mem_canerr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mem_canerr->setFixedHeight(90);
    QPalette sky = mem_canerr->palette();
    sky.setColor(QPalette::Base, QColor(0xA6, 0xCA, 0xF0));  // sky blue
    mem_canerr->setPalette(sky);
    can_layout->addWidget(mem_canerr);
    layout->addWidget(gr_can);
    gr_can->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    but_clear = new QPushButton(this);
    but_clear->setObjectName(QStringLiteral("but_clear"));
    // Acknowledging the drive's errors is the user's own choice (a click or its letter): the
    // button never takes the focus (not by Tab, a box closing or the window's activation), so
    // a Return or Space meant for something else never presses it.
    but_clear->setAutoDefault(false);
    but_clear->setDefault(false);
    but_clear->setFocusPolicy(Qt::NoFocus);
    cancelbtn = new QPushButton(this);
    cancelbtn->setObjectName(QStringLiteral("cancelbtn"));
    cancelbtn->setAutoDefault(false);
    cancelbtn->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(but_clear);
    buttons->addWidget(cancelbtn);
    layout->addLayout(buttons);

    connect(but_clear, &QPushButton::clicked, this, &TFehlerDlg::but_clearClick);
    connect(cancelbtn, &QPushButton::clicked, this, &TFehlerDlg::CancelBtnClick);

    m_captions = {
        {but_clear, tx::clear_45},
        {cancelbtn, tx::cancel_1166},
    };
    // FormCreate
    lb_servo_err->clear();
    clear_box();
    setFixedSize(sizeHint());
}

QWidget* TFehlerDlg::frame() const
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return const_cast<TFehlerDlg*>(this);
}

bool TFehlerDlg::minimized() const { return frame()->isMinimized(); }

int TFehlerDlg::box_lines() const
{
    return mem_canerr->toPlainText().isEmpty() ? 0 : mem_canerr->document()->blockCount();
}

void TFehlerDlg::clear_box()
{
    mem_canerr->clear();
    m_lines_at_refresh = 0;
}

void TFehlerDlg::set_mode(std::uint8_t mode)
{
    // The box takes room only while it holds lines; the window keeps the size of its content.
    const bool box = box_lines() > 0;
    if (box != gr_can->isVisibleTo(this)) {
        gr_can->setVisible(box);
        setFixedSize(sizeHint());
        if (QWidget* f = frame(); f != this && !f->isMinimized())
            f->adjustSize();
    }
    m_mode = mode;
    TGlob* g = glob();
    QWidget* f = frame();
    switch (mode) {
    case mode_inactive:
    case mode_no_errors:
        if (g && g->main_window)
            g->main_window->show_error_window_entry(false);
        if (!f->isMinimized())
            f->showMinimized();
        break;
    case mode_shown: {
        // It shows the error without taking the keyboard: the window the user works in stays
        // active, with its focus (Escape still cancels it), also when it comes up after a box
        // about a refused stop.
        QPointer<QWidget> focus = QApplication::focusWidget();
        auto* sub = qobject_cast<QMdiSubWindow*>(f);
        QMdiArea* area = sub ? sub->mdiArea() : nullptr;
        QPointer<QMdiSubWindow> active = area ? area->activeSubWindow() : nullptr;
        f->setAttribute(Qt::WA_ShowWithoutActivating);
        // It lies among the other windows, not above them: a window the user clicks comes in
        // front of it, as every window does.
        if (f->isMinimized() || !f->isVisible()) {
            f->showNormal();
            // Coming up, it lies over no stop button and no other window where the area has
            // room, else over as few controls as it allows.
            place_clear(this);
        }
        if (f != this && !isVisible())
            show();
        if (g && g->main_window)
            g->main_window->show_error_window_entry(true);
        if (area && active && active != sub && !active->isHidden() && area->activeSubWindow() != active)
            area->setActiveSubWindow(active);
        // Raised after the activation went back, so nothing lies over its buttons; never over
        // the window of a job that runs, whose Cancel must stay in reach.
        raise_unasked(this);
        if (focus && focus->isVisible() && QApplication::focusWidget() != focus && !isAncestorOf(focus))
            focus->setFocus(Qt::OtherFocusReason);
        break;
    }
    default:
        error_msg(QStringLiteral("fatal error TFehlerDlg.set_mode"));
        break;
    }
}

void TFehlerDlg::update_caption()
{
    switch (m_mode) {
    case mode_inactive: setWindowTitle(get_text(tx::error_window_inactive_620)); break;
    case mode_no_errors: setWindowTitle(get_text(tx::no_errors_621)); break;
    case mode_shown: setWindowTitle(get_text(tx::error_messages_warnings_343)); break;
    default:
        setWindowTitle(get_text(tx::error_messages_warnings_343));
        error_msg(QStringLiteral("fatal error TFehlerDlg.update_caption"));
        break;
    }
    const TGlob* g = glob();
    if (g && g->servo_error)
        gr_text->setTitle(get_text(tx::error_text_344));
    else if (g && g->servo_warning)
        gr_text->setTitle(get_text(tx::warning_865));
    else
        gr_text->setTitle(QString());
}

void TFehlerDlg::set_strings()
{
    update_caption();
    apply_captions(m_captions);
    // Cancel keeps its letter, Clear gives way where both start alike ("Clear", "Cancel"): the
    // letter the user means as Cancel never acknowledges the drive's errors.
    make_letters_unique({cancelbtn, but_clear});
    take_keys_only_when_clicked(this);
    m_refresh_request = true;
}

void TFehlerDlg::win_reset()
{
    if (TGlob* g = glob(); g && g->commproc)
        m_seq.clear(g->commproc, handle());
    if (box_lines() == 0)
        set_mode(mode_inactive);
    m_words = {};
    if (TGlob* g = glob(); g && g->servo_error_obj)
        g->servo_error_obj->clear_errors();
    set_mode(mode_inactive);
    m_ack_request = false;
}

void TFehlerDlg::but_clearClick()
{
    lb_servo_err->clear();
    clear_box();
    TGlob* g = glob();
    if (!(g && g->servo_error_obj && g->servo_error_obj->error_present()))
        set_mode(mode_no_errors);
    set_mode(m_mode);
    m_ack_request = true;
}

void TFehlerDlg::CancelBtnClick()
{
    // Child windows of the main window do not close: they go down to their title bar and stay
    // registered, so the error window keeps watching.
    frame()->showMinimized();
}

void TFehlerDlg::check_changes()
{
    if (m_refresh_request)
        return;
    const TGlob* g = glob();
    if (!g)
        return;
    if (g->servo_flags_known != m_seen_known) {
        m_refresh_request = true;
    } else if (g->servo_error == m_seen_error && g->servo_warning == m_seen_warning) {
        if ((g->servo_error || g->servo_warning) && g->servo_error_obj && g->servo_error_obj->state_changed())
            m_refresh_request = true;
    } else {
        m_refresh_request = true;
    }
}

void TFehlerDlg::refresh_display()
{
    TGlob* g = glob();
    if (!g)
        return;
    m_seen_error = g->servo_error;
    m_seen_warning = g->servo_warning;
    m_seen_known = g->servo_flags_known;
    const int lines = box_lines();
    if (lines <= m_lines_at_refresh && !m_refresh_request)
        return;
    const bool new_lines = lines > m_lines_at_refresh;
    m_refresh_request = false;
    m_lines_at_refresh = lines;

    QPalette pal = lb_servo_err->palette();
    // Error words or a status word the drive did not give: no error is listed from before and
    // none is called absent; the list and the panel say that they could not be read.
    const QString unknown = !m_words_unread.isEmpty() ? m_words_unread
                            : !g->servo_flags_known ? own_text(own::value_not_read).arg(answer_withdrawn_text())
                                                    : QString();
    if (!unknown.isEmpty()) {
        if (new_lines)
            set_mode(mode_shown);
        show_value_unknown(lb_servo_err, unknown);
        pal.setColor(QPalette::Base, palette().color(QPalette::Button));
        if (g->main_window)
            g->main_window->set_error_panel(0, unknown);
        lb_servo_err->setPalette(pal);
        update_caption();
        return;
    }
    show_value_known(lb_servo_err);
    if (g->servo_error || g->servo_warning) {
        set_mode(mode_shown);
        lb_servo_err->clear();
        QString first;
        if (Tservo_error* e = g->servo_error_obj) {
            QString line;
            bool more = e->get_first_error_text(line);
            first = line;
            while (more) {
                lb_servo_err->addItem(line);
                more = e->get_next_error_text(line);
            }
        }
        const QString now = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        if (g->servo_error) {
            pal.setColor(QPalette::Base, QColor(255, 0, 0));
            if (g->main_window)
                g->main_window->set_error_panel(2, get_text(tx::error_866) + QStringLiteral(": ") + first +
                                                       QLatin1Char(' ') + now);
        } else {
            pal.setColor(QPalette::Base, QColor(255, 255, 0));
            if (g->main_window)
                g->main_window->set_error_panel(1, get_text(tx::warning_865) + QStringLiteral(": ") + first +
                                                       QLatin1Char(' ') + now);
        }
    } else {
        set_mode(new_lines ? mode_shown : mode_no_errors);
        lb_servo_err->clear();
        pal.setColor(QPalette::Base, palette().color(QPalette::Button));
        if (g->main_window)
            g->main_window->set_error_panel(0, QStringLiteral("okay"));
    }
    lb_servo_err->setPalette(pal);
    update_caption();
}

void TFehlerDlg::take_queue()
{
    TGlob* g = glob();
    if (!g || !g->comm_error)
        return;
    if (g->comm_error->take_clear_request())
        but_clearClick();
    if (g->comm_error->messages_pending()) {
        if (box_lines() > k_box_max_lines)
            mem_canerr->clear();
        while (g->comm_error->messages_pending())
            mem_canerr->appendPlainText(g->comm_error->get_first_message());
    }
}

std::uint8_t TFehlerDlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (state == prog_update)
        take_queue();
    step_read_then_watch(*this, *g->commproc, m_seq, [this] { build_first_read(); }, [this] { build_cycle(); });
    return 0;
}

void TFehlerDlg::build_first_read()
{
    m_seq.local([this] {
        m_serial = glob()->commproc->get_com_mode() == 0;
        if (!m_serial) {
            if (box_lines() == 0)
                set_mode(mode_inactive);
            update_caption();
        }
    });
    // Not serial: nothing to watch until the task list resets the window.
    m_seq.wait_until([this] { return m_serial; });
    // The processor keeps the word in the status register (unknown when the read brings none).
    m_seq.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, [](std::uint32_t) {});
    m_seq.local([this] {
        TGlob& g = *glob();
        g.servo_flags_from_register();
        if (box_lines() == 0)
            set_mode(mode_no_errors);
        m_refresh_request = true;
        m_seen_error = g.servo_error;
        m_seen_warning = g.servo_warning;
        set_state(prog_update, what_ctr);
    });
}

// Each pass shows what the last one found, then acknowledges the errors when asked to, or else
// reads the two error words and, while errors are active, the status word, and puts the
// errors into the active list one per tick. Built once, run again and again.
void TFehlerDlg::build_cycle()
{
    TDriveSequence acknowledge;
    acknowledge.write(QStringLiteral("rs232_kommando"), false, [] { return k_cmd_acknowledge; }).local([this] {
        m_ack_request = false;
        m_refresh_request = true;
    });

    TDriveSequence watch;
    const QString word0 = QStringLiteral("errh_err_field_0"), word1 = QStringLiteral("errh_err_field_1");
    m_live.read(watch, word0, false, [this](std::uint32_t v) { m_words[0] = v; }, {lb_servo_err});
    m_live.read(watch, word1, false, [this](std::uint32_t v) { m_words[1] = v; }, {lb_servo_err});
    watch.local([this, word0, word1] {
            Tservo_error* errors = glob()->servo_error_obj;
            m_listing = false;
            if (const QString why = m_live.unread({word0, word1}); why != m_words_unread) {
                m_words_unread = why;
                m_refresh_request = true;
            }
            if (!errors)
                return;
            errors->save_state();
            errors->clear_errors();
            if (!m_words_unread.isEmpty())
                return;
            errors->set_error_lw(0, m_words[0]);
            errors->set_error_lw(1, m_words[1]);
            m_listing = errors->get_first_error_bit(m_bit);
        });
    TDriveSequence list;
    // The processor keeps the word in the status register; the flags follow it below.
    list.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, [](std::uint32_t) {});
    const int each = list.here();
    list.next_tick().local([this] {
        Tservo_error* errors = glob()->servo_error_obj;
        errors->set_error(m_bit);
        m_listing = errors->get_next_error_bit(m_bit);
    });
    list.again_from(each, [this] { return m_listing; });
    watch.append(list).only_if([this] { return m_listing; });
    watch.local([this] {
        glob()->servo_flags_from_register();
        check_changes();
    });

    const int start = m_seq.here();
    m_seq.local([this] {
        refresh_display();
        m_acknowledging = m_ack_request;
        what_ctr = m_acknowledging ? step_acknowledge : step_error_words;
    });
    m_seq.next_tick();
    m_seq.append(acknowledge).only_if([this] { return m_acknowledging; });
    m_seq.append(watch).only_if([this] { return !m_acknowledging; });
    m_seq.next_tick().again_from(start, [] { return true; });
}

void menu_fehler(bool open)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return;
    if (!open) {
        g->tasklist->close_task(k_task);
        return;
    }
    if (g->tasklist->task_exists(k_task))
        return;
    auto* dlg = new TFehlerDlg;
    if (g->tasklist->melden(dlg, true, k_task))
        dlg->frame()->showMinimized();  // it comes up by itself when there is something to show
}

}  // namespace tvx
