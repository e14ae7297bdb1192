/*
 * Leads the user through a first commissioning as a state machine: each call of ser_Update looks
 * at what_ctr and does one step. A step that shows a screen clears the click flags and moves on to
 * a step that waits; the button handlers only set flags, which the next call picks up. The
 * download runs in a window of its own, and the two meet in commiss_step of the global state: the
 * wizard writes 2 and waits for 3 (go on) or 4 (failed). The main window's transfer item is held
 * disabled meanwhile and given back at the end.
 */
#include "app/firstdlg.h"

#include "app/commissioning.h"
#include "app/filetransfercalls.h"
#include "app/mainhost.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/heldmsg.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/captions.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tvx {

namespace {
const QColor k_aqua(0, 255, 255);
const QColor k_red(255, 0, 0);
const QColor k_lime(0, 255, 0);

QAction* transfer_item()
{
    TMainHost* m = main_host();
    return m ? m->action(QStringLiteral("men_D_transfer")) : nullptr;
}
}  // namespace

TFirstDlg::TFirstDlg(QWidget* parent) : tUpdateForm(parent), m_caption(QString(), 60)
{
    setObjectName(QStringLiteral("FirstDlg"));
    setProperty("help_context", 126);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumSize(420, 150);
    Memo1->setAutoFillBackground(true);
    but_back = new QPushButton(GroupBox1);
    but_back->setObjectName(QStringLiteral("but_back"));
    but_next = new QPushButton(GroupBox1);
    but_next->setObjectName(QStringLiteral("but_next"));
    but_skip = new QPushButton(GroupBox1);
    but_skip->setObjectName(QStringLiteral("but_skip"));
    auto* steps = new QHBoxLayout;
    steps->addWidget(but_back);
    steps->addStretch();
    steps->addWidget(but_next);
    steps->addWidget(but_skip);
    auto* group = new QVBoxLayout(GroupBox1);
    group->addWidget(Memo1);
    group->addLayout(steps);
    but_cancel = new QPushButton(this);
    but_cancel->setObjectName(QStringLiteral("but_cancel"));
    but_help = new QPushButton(this);
    but_help->setObjectName(QStringLiteral("but_help"));
    but_help->setVisible(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(but_cancel);
    bottom->addWidget(but_help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(bottom);
    connect(but_back, &QPushButton::clicked, this, [this] { but_backClick(); });
    connect(but_next, &QPushButton::clicked, this, [this] { but_nextClick(); });
    connect(but_skip, &QPushButton::clicked, this, [this] { but_skipClick(); });
    connect(but_cancel, &QPushButton::clicked, this, [this] { but_cancel_Click(); });

    // The marker is 1 from here on and 0 after the wizard; in between ser_Update writes 2 once a
    // download has started and 40 when the user gives up after a failed start.
    if (TGlob* g = glob())
        g->commiss_step = 1;
    m_caption.set_text(remove_char(QLatin1Char('&'), get_text(tx::first_set_up_153)));
    memo_colour(k_aqua);
    clear_buttons();
    // The caption scrolls.
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] {
        QString window;
        m_caption.get_next(window);
        setWindowTitle(window);
    });
    Timer1->start();
}

TFirstDlg::~TFirstDlg()
{
    if (TGlob* g = glob())
        g->commiss_step = 0;
    // However the wizard ends, the transfer item is usable again.
    restore_transfer_item();
}

void TFirstDlg::set_strings()
{
    const QString title = remove_char(QLatin1Char('&'), get_text(tx::first_set_up_153));
    m_caption.set_text(title);
    setWindowTitle(title);
    apply_captions({{but_back, tx::back_695, cap_text},
                    {but_next, tx::next_698, cap_text},
                    {but_skip, tx::skip_1019, cap_text},
                    {but_cancel, tx::cancel_1166, cap_text},
                    {but_help, tx::help_149, cap_text}});
}

// Clears the text; while a download is noted its waiting text is shown, since ser_Update resumes
// at the wait and writes no screen there.
void TFirstDlg::win_reset()
{
    Memo1->clear();
    but_back->setVisible(false);
    if (m_resume_step != 0)
        Memo1->appendPlainText(get_text(tx::data_transfer_wait_694));
}

void TFirstDlg::clear_buttons()
{
    m_next = false;
    m_skip = false;
    m_back = false;
}

void TFirstDlg::show_buttons(bool next, bool skip)
{
    but_back->setVisible(false);
    but_next->setVisible(next);
    but_skip->setVisible(skip);
}

void TFirstDlg::memo(const QStringList& lines)
{
    Memo1->clear();
    for (const QString& l : lines)
        Memo1->appendPlainText(l);
}

void TFirstDlg::memo_colour(const QColor& colour)
{
    // Base is the background of the text field; the text is forced to black so that it can be read
    // on each of the three colours, whatever the desktop's palette.
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, colour);
    pal.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(pal);
}

void TFirstDlg::to_front()
{
    if (TGlob* g = glob(); g && g->tasklist && g->tasklist->contains(this))
        g->tasklist->show_task(task_name);
}

// The state found is kept only by the first call: a second one would record the item as disabled
// and leave it so at the end.
void TFirstDlg::take_transfer_item()
{
    QAction* a = transfer_item();
    if (!a || m_transfer_taken)
        return;
    m_transfer_taken = true;
    m_transfer_enabled = a->isEnabled();
    a->setEnabled(false);
}

// Called from the last steps as well as the destructor, and step_last may run many times; the flag
// lets only the first call act, so a later change of the item's state is not overwritten.
void TFirstDlg::restore_transfer_item()
{
    if (!m_transfer_taken)
        return;
    m_transfer_taken = false;
    if (QAction* a = transfer_item())
        a->setEnabled(m_transfer_enabled);
}

void TFirstDlg::but_cancel_Click()
{
    if (msg_dlg(get_text(tx::really_cancel_first_1249), mt_warning, mb_yes | mb_no) == mr_yes)
        m_cancel_request = true;
}

std::uint8_t TFirstDlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    TCommProc& p = *g->commproc;
    // A cancel waits here until the communication is idle, so that the wizard does not leave a
    // read request half way. The wish stays noted until then.
    if (p.state() == com_idle && m_cancel_request && state == prog_update) {
        m_cancel_request = false;
        what_ctr = step_failed;
    }
    // There is no basic data to read: the update state follows at once, with the step kept.
    if (state == prog_read_basic) {
        set_state(prog_update, what_ctr);
        return 0;
    }
    // A sequence set back to step 0 during a download must not ask the first question again: it
    // goes on at the noted step, which is 80, the wait for the transfer.
    if (what_ctr == 0 && m_resume_step != 0) {
        what_ctr = m_resume_step;
        m_resume_step = 0;
    }
    switch (what_ctr) {
    case step_question:
        memo({get_text(tx::did_get_diskette_file_675), get_text(tx::if_yes_click_on_1048)});
        show_buttons(true, true);
        clear_buttons();
        what_ctr = step_answer;
        return 0;
    case step_answer:
        if (m_next) {
            clear_buttons();
            // file_to_servo only starts the transfer. The marker becomes 2 and the wait is noted
            // for a reset; when nothing started, the user leaves by way of the failure screen or
            // gets the question again.
            if (file_transfer_calls().file_to_servo()) {
                g->commiss_step = 2;
                what_ctr = m_resume_step = step_wait_download;
            } else if (msg_dlg(get_text(tx::exit_first_commissioning_1494), mt_warning, mb_yes | mb_no) == mr_yes) {
                what_ctr = step_failed;
                g->commiss_step = 40;
            } else {
                what_ctr = step_question;
                Memo1->clear();
            }
        } else if (m_skip) {
            what_ctr = step_manual;
        }
        return 0;
    case step_manual:
        to_front();
        memo({Format(get_text(tx::read_chapter_first_commissioning_1945), g->prog_title), QStringLiteral("   "),
              get_text(tx::parameterise_controller_1946)});
        show_buttons(true, false);
        clear_buttons();
        what_ctr = step_manual_next;
        return 0;
    case step_manual_next:
        if (m_next) {
            // Turns the Next into a Skip, so that step_last closes the wizard on the following
            // call without saving a file.
            m_next = false;
            m_skip = true;
            what_ctr = step_last;
        }
        return 0;
    case step_wait_download:
        if (g->commiss_step == 3)
            what_ctr = step_read_word;
        // The transfer ended without the set saved whole (it said why): no next step.
        if (g->commiss_step == 4) {
            g->commiss_step = 2;
            m_resume_step = 0;
            what_ctr = step_failed;
        }
        return 0;
    case step_read_word:
        // No step in this function sets 82, so it is the read call that has to move what_ctr on to
        // the evaluation below.
        p.read_c_obj(handle(), what_ctr, QStringLiteral("srvc_commiss_state"));
        return 0;
    case step_read_word + 1: {
        std::uint32_t v = 0;
        if (!p.read_c_obj_lw_ok(what_ctr, v))
            return 0;
        m_commiss_word = v;
        to_front();
        // All bits of the mask must be set; a word with even one of them missing counts as
        // incomplete.
        if ((v & k_commissioned_bits) == k_commissioned_bits) {
            memo({get_text(tx::controller_parameterisation_in_1037), get_text(tx::if_yes_click_on_1048)});
            show_buttons(true, true);
            what_ctr = step_complete;
        } else {
            memo({get_text(tx::controller_parameterisation_in_693)});
            show_buttons(true, false);
            what_ctr = step_incomplete;
        }
        clear_buttons();
        return 0;
    }
    case step_incomplete:
        if (m_next)
            what_ctr = step_manual;
        return 0;
    case step_complete:
        if (m_next)
            what_ctr = step_manual;
        if (m_skip)
            what_ctr = step_done;
        return 0;
    case step_failed:
        memo_colour(k_red);
        memo({get_text(tx::first_commissioning_not_677)});
        but_cancel->setVisible(false);
        show_buttons(true, false);
        clear_buttons();
        restore_transfer_item();
        what_ctr = step_failed_next;
        return 0;
    case step_failed_next:
        if (m_next) {
            g->commiss_step = 0;
            return 1;
        }
        return 0;
    case step_done:
        to_front();
        memo_colour(k_lime);
        // Done only on the commissioning word the drive gave (step_read_word).
        memo({held_text((m_commiss_word & k_commissioned_bits) == k_commissioned_bits
                            ? THeldFinding::held()
                            : THeldFinding::unproven({}),
                        get_text(tx::first_comissioning_done_store_678), get_text(tx::first_commissioning_not_677)),
              get_text(tx::if_yes_click_on_1048)});
        show_buttons(true, true);
        clear_buttons();
        what_ctr = step_last;
        return 0;
    case step_last:
        restore_transfer_item();
        if (m_next || m_skip) {
            // The marker goes back to 0 before the save starts, so that this transfer does not run
            // under the wizard's marker. The empty callback means that nobody waits for its end.
            g->commiss_step = 0;
            if (m_next)
                file_transfer_calls().servo_to_file(nullptr);
            return 1;
        }
        return 0;
    default:
        badstate();
        return 0;
    }
}

// The item is taken by the callback, not by the constructor, so a wizard made in another way
// leaves the menu alone.
void menu_first()
{
    // One wizard at a time: a second one would end the first one's marker.
    open_task_window<TFirstDlg>(QStringLiteral("first"), [](TFirstDlg& w) { w.take_transfer_item(); });
}

}  // namespace tvx
