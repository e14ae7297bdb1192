#include "app/mmc_dlg.h"

#include "app/connectionservices.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "platform/messageservice.h"
#include "platform/tickclock.h"
#include "ui/captions.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

constexpr std::uint32_t bit(int n) { return 1u << n; }
bool has(std::uint32_t word, int n) { return (word & bit(n)) != 0; }

const OwnText k_copy_not_finished{"Der Antrieb hat das Kopieren auf die Speicherkarte nicht rechtzeitig beendet.",
                                  "The drive did not finish the memory-card copy in time.",
                                  "L'entraînement n'a pas terminé à temps la copie sur la carte mémoire."};
const OwnText k_names_not_finished{
    "Der Antrieb hat die Dateinamen der Speicherkarte nicht rechtzeitig aktualisiert.",
    "The drive did not finish updating the memory-card file names in time.",
    "L'entraînement n'a pas mis à jour à temps les noms de fichiers de la carte mémoire."};

const QString k_conf = QStringLiteral("mmc_conf");
const QString k_name0 = QStringLiteral("mmc_filename0");
const QString k_name1 = QStringLiteral("mmc_filename1");
const QString k_opmode = QStringLiteral("seqc_opmode");
const QString k_stat = QStringLiteral("rs232_stat_sum");

TCommProc& proc() { return *glob()->commproc; }

// One row of a name group: the current name shown in a sunken panel.
QFrame* panel(QWidget* parent, QWidget* inside, QWidget* more = nullptr)
{
    auto* p = new QFrame(parent);
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Sunken);
    auto* lay = new QHBoxLayout(p);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->addWidget(inside, 1);
    if (more)
        lay->addWidget(more);
    return p;
}

}  // namespace

// ---------------------------------------------------------------- packing

std::uint32_t Tmmc_dlg::str2longword(const QString& text)
{
    if (text.size() > 4) {
        error_msg(QStringLiteral("illegal filename in qzr function :str2longword"));
        return 0;
    }
    const QString s = text.leftJustified(4, QLatin1Char(' '));
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
        w = (w << 8) | (s[i].unicode() & 0xFFu);
    return w;
}

QString Tmmc_dlg::longword2str(std::uint32_t word)
{
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += QChar(static_cast<char16_t>((word >> shift) & 0xFFu));
    return s;
}

bool Tmmc_dlg::check_filename(TUpdateEdit& edit)
{
    const QString text = edit.text();
    if (edit.maxLength() < 1 || text.isEmpty() || text[0] == QLatin1Char(' '))
        return false;
    // The drive stores one byte per character: printable ASCII only; after the first, none of
    // the characters a file name on the card cannot hold.
    static const QString forbidden = QStringLiteral("\"*+,./:;<=>?[]\\|");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || (i > 0 && forbidden.contains(c)))
            return false;
    }
    edit.setText(text.leftJustified(edit.maxLength(), QLatin1Char(' '), true));
    return true;
}

// ---------------------------------------------------------------- the window

Tmmc_dlg::Tmmc_dlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("mmc_dlg"));

    auto name_group = [this](QGroupBox*& group, QLabel*& status, QGroupBox*& names, QLabel*& lab_akt, QFrame*& pan_akt,
                             QLabel*& akt, QLabel*& lab_neu, QFrame*& pan_neu, TUpdateEdit*& edit, QLabel*& ex,
                             QPushButton*& send, QPushButton*& transfer, int max_length, const char* suffix) {
        group = new QGroupBox(this);
        auto* lay = new QVBoxLayout(group);
        status = new QLabel(group);
        status->setAlignment(Qt::AlignCenter);
        QFont bold = status->font();
        bold.setBold(true);
        status->setFont(bold);
        status->hide();  // until the first status poll says the card is not ready
        lay->addWidget(status);
        names = new QGroupBox(group);
        auto* grid = new QGridLayout(names);
        lab_akt = new QLabel(names);
        akt = new QLabel(names);
        pan_akt = panel(names, akt);
        lab_neu = new QLabel(names);
        edit = new TUpdateEdit(names);
        edit->setMaxLength(max_length);
        edit->setFrame(false);
        ex = new QLabel(QString::fromLatin1(suffix), names);
        pan_neu = panel(names, edit, ex);
        send = new QPushButton(names);
        grid->addWidget(lab_akt, 0, 0);
        grid->addWidget(pan_akt, 0, 1);
        grid->addWidget(lab_neu, 1, 0);
        grid->addWidget(pan_neu, 1, 1);
        grid->addWidget(send, 2, 1, Qt::AlignRight);
        grid->setColumnStretch(1, 1);
        lay->addWidget(names);
        transfer = new QPushButton(group);
        transfer->setMinimumWidth(180);
        lay->addWidget(transfer, 0, Qt::AlignHCenter);
    };
    name_group(gb_mmc_to_servo, Lab_mmc_to_servo, Gb_filename0, Lab_akt_file0, PanAkt0, Lab_akt_filename0,
               Lab_neu_file0, PanNeu0, Ed_neuerName0, Lab_ex0, but_send_name0, But_mmc_to_servo, 8, ".DCO");
    name_group(Gb_servo_to_mmc, lab_servo_to_mmc, Gb_filename1, Lab_akt_file1, PanAkt1, Lab_akt_filename1,
               Lab_neu_file1, PanNeu1, Ed_neuerName1, Lab_ex1, but_send_name1, But_servo_to_mmc, 6, "##.DCO");

    Gb_Optionen = new QGroupBox(this);
    auto* opt = new QVBoxLayout(Gb_Optionen);
    ucb_autostart = new TUpdateCheckbox(Gb_Optionen);
    rg_Dateiauswahl = new TUpdateRadioGroup(Gb_Optionen);
    opt->addWidget(ucb_autostart);
    opt->addWidget(rg_Dateiauswahl);

    Gb_animate = new QGroupBox(this);
    auto* anim = new QVBoxLayout(Gb_animate);
    Animate1 = new QProgressBar(Gb_animate);
    Animate1->setTextVisible(false);
    anim->addWidget(Animate1);
    Gb_animate->hide();

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(gb_mmc_to_servo);
    lay->addWidget(Gb_servo_to_mmc);
    // The animation takes the options' place while a copy runs.
    lay->addWidget(Gb_Optionen);
    lay->addWidget(Gb_animate);
    lay->addStretch();
    lay->addLayout(buttons);
    setMinimumWidth(420);

    // The help file has no topic of its own for this window: Help opens it at its contents.
    connect(HelpBtn, &QPushButton::clicked, this, [] { show_help_context(0); });
    // The names the controls are known by (tests, the end-to-end user steps).
    const std::pair<QWidget*, const char*> names[] = {
        {gb_mmc_to_servo, "gb_mmc_to_servo"}, {Lab_mmc_to_servo, "Lab_mmc_to_servo"}, {Gb_filename0, "Gb_filename0"},
        {Lab_akt_file0, "Lab_akt_file0"}, {PanAkt0, "PanAkt0"}, {Lab_akt_filename0, "Lab_akt_filename0"},
        {Lab_neu_file0, "Lab_neu_file0"}, {PanNeu0, "PanNeu0"}, {Ed_neuerName0, "Ed_neuerName0"}, {Lab_ex0, "Lab_ex0"},
        {but_send_name0, "but_send_name0"}, {But_mmc_to_servo, "But_mmc_to_servo"},
        {Gb_servo_to_mmc, "Gb_servo_to_mmc"}, {lab_servo_to_mmc, "lab_servo_to_mmc"}, {Gb_filename1, "Gb_filename1"},
        {Lab_akt_file1, "Lab_akt_file1"}, {PanAkt1, "PanAkt1"}, {Lab_akt_filename1, "Lab_akt_filename1"},
        {Lab_neu_file1, "Lab_neu_file1"}, {PanNeu1, "PanNeu1"}, {Ed_neuerName1, "Ed_neuerName1"}, {Lab_ex1, "Lab_ex1"},
        {but_send_name1, "but_send_name1"}, {But_servo_to_mmc, "But_servo_to_mmc"}, {Gb_Optionen, "Gb_Optionen"},
        {ucb_autostart, "ucb_autostart"}, {rg_Dateiauswahl, "rg_Dateiauswahl"}, {Gb_animate, "Gb_animate"},
        {Animate1, "Animate1"}, {OKBtn, "OKBtn"}, {CancelBtn, "CancelBtn"}, {HelpBtn, "HelpBtn"}};
    for (const auto& [w, name] : names)
        w->setObjectName(QLatin1String(name));

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(But_servo_to_mmc, &QPushButton::clicked, this, [this] { But_servo_to_mmcClick(); });
    connect(But_mmc_to_servo, &QPushButton::clicked, this, [this] { But_mmc_to_servoClick(); });
    connect(but_send_name0, &QPushButton::clicked, this, [this] { but_send_name0Click(); });
    connect(but_send_name1, &QPushButton::clicked, this, [this] { but_send_name1Click(); });
    // Typing in a name edit gives it the focus (the edit may be reached by the mouse wheel).
    for (TUpdateEdit* e : {Ed_neuerName0, Ed_neuerName1})
        connect(e, &QLineEdit::textEdited, e, [e] {
            if (e->isEnabled() && e->isVisible())
                e->setFocus();
        });

    // FormCreate
    m_ok_request = false;
    written = false;
    restoring = false;
}

Tmmc_dlg::~Tmmc_dlg()
{
    // Whatever way the window goes, exclusive mode and the menus are given back.
    if (TGlob* g = glob(); g && g->tasklist && g->tasklist->contains(this))
        g->tasklist->melden(this, false, task_name);
    m_hold.release(true);
}

void Tmmc_dlg::set_direction(std::uint8_t direction)
{
    m_direction = direction;
    gb_mmc_to_servo->setVisible(direction == card_to_drive);
    Gb_Optionen->setVisible(direction == card_to_drive);
    Gb_servo_to_mmc->setVisible(direction == drive_to_card);
    set_strings();
}

void Tmmc_dlg::set_strings()
{
    apply_captions({
        {gb_mmc_to_servo, tx::mmc_file_servo_2172, cap_no_amp},
        {But_mmc_to_servo, tx::mmc_file_servo_2172, cap_no_amp},
        {Gb_servo_to_mmc, tx::servo_mmc_file_2173, cap_no_amp},
        {But_servo_to_mmc, tx::servo_mmc_file_2173, cap_no_amp},
        {Gb_filename0, tx::file_name_2174},
        {Gb_filename1, tx::file_name_2174},
        {Lab_akt_file0, tx::actual_file_name_2175},
        {Lab_akt_file1, tx::actual_file_name_2175},
        {Lab_neu_file0, tx::new_file_name_2176},
        {Lab_neu_file1, tx::new_file_name_2176},
        {but_send_name0, tx::transfer_file_name_2177},
        {but_send_name1, tx::transfer_file_name_2177},
        {Lab_mmc_to_servo, tx::mmc_not_initialised_2181},
        {lab_servo_to_mmc, tx::mmc_not_initialised_2181},
        {Gb_Optionen, tx::options_589},
        {ucb_autostart, tx::transfer_parameter_file_after_2178},
        {rg_Dateiauswahl, tx::file_selection_193},
        {OKBtn, tx::ok_1169},
        {CancelBtn, tx::cancel_1166},
        {HelpBtn, tx::help_149},
    });
    const int index = rg_Dateiauswahl->ItemIndex();
    rg_Dateiauswahl->set_Items({get_text(tx::file_selection_depending_on_2179), get_text(tx::newest_parameter_set_file_2180)});
    rg_Dateiauswahl->set_ItemIndex(index);
    Lab_ex0->setText(QStringLiteral(".DCO"));
    Lab_ex1->setText(QStringLiteral("##.DCO"));
    Ed_neuerName0->clear();
    Ed_neuerName1->clear();
    setWindowTitle(caption_text(m_direction == card_to_drive ? tx::mmc_file_servo_2172 : tx::servo_mmc_file_2173,
                                cap_no_amp));
}

void Tmmc_dlg::win_reset() { enable_controls(false); }

void Tmmc_dlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        show_help_context(0);
        return;
    }
    tUpdateForm::keyPressEvent(event);
}

void Tmmc_dlg::before_reset()
{
    // A reset of every task from outside (the recovery after a communication error) cuts a
    // running copy short: the window reads everything again, so it must not keep the program
    // locked.
    if (m_finishing || !copying())
        return;
    m_hold.release(false);
    set_animation(false);
    But_servo_to_mmc->show();
    But_mmc_to_servo->show();
    Lab_mmc_to_servo->hide();
    lab_servo_to_mmc->hide();
    m_abort_request = false;
    error_msg(wait_failed_text(true));
}

void Tmmc_dlg::enable_controls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             gb_mmc_to_servo, Lab_mmc_to_servo, Gb_filename0, Lab_akt_file0, PanAkt0, Lab_akt_filename0, Lab_neu_file0,
             PanNeu0, Ed_neuerName0, Lab_ex0, but_send_name0, But_mmc_to_servo, Gb_servo_to_mmc, lab_servo_to_mmc,
             Gb_filename1, Lab_akt_file1, PanAkt1, Lab_akt_filename1, Lab_neu_file1, PanNeu1, Ed_neuerName1, Lab_ex1,
             but_send_name1, But_servo_to_mmc, Gb_Optionen, ucb_autostart, rg_Dateiauswahl, OKBtn, CancelBtn, HelpBtn})
        w->setEnabled(on);
}

void Tmmc_dlg::exchange_values(bool show)
{
    if (show) {
        ucb_autostart->setChecked(has(m_work.conf, 0));
        const bool newest = has(m_work.conf, 1);
        rg_Dateiauswahl->set_ItemIndex(newest ? 1 : 0);
        // With the newest file the name does not matter.
        for (QWidget* w : std::initializer_list<QWidget*>{Lab_neu_file0, PanNeu0, but_send_name0})
            w->setVisible(!newest);
        const QString name = longword2str(m_work.name0) + longword2str(m_work.name1) + QStringLiteral(".DCO");
        Lab_akt_filename0->setText(name);
        Lab_akt_filename1->setText(name);
        for (TDriveInput* i : TDriveInputs{ucb_autostart, rg_Dateiauswahl, Ed_neuerName0, Ed_neuerName1})
            i->clear_changed();
        clear_requests();
        return;
    }
    m_work.conf = ucb_autostart->isChecked() ? m_work.conf | bit(0) : m_work.conf & ~bit(0);
    m_work.conf = rg_Dateiauswahl->ItemIndex() == 1 ? m_work.conf | bit(1) : m_work.conf & ~bit(1);
    if (m_work.send_name0) {
        const QString t = Ed_neuerName0->text();
        m_work.name0 = str2longword(t.left(4));
        m_work.name1 = str2longword(t.mid(4, 4));
    }
    if (m_work.send_name1) {
        // Characters 7 and 8 stay blank: the drive numbers the file.
        const QString t = Ed_neuerName1->text();
        m_work.name0 = str2longword(t.left(4));
        m_work.name1 = str2longword(t.mid(4, 2) + QStringLiteral("  "));
    }
    if (m_work.to_card)
        m_work.opmode |= bit(bit_copy_to_card);
    if (m_work.to_drive)
        m_work.opmode |= bit(bit_load_from_card);
    if (TGlob* g = glob(); g && g->statusregister)
        g->statusregister->set_mmc_conf(m_work.conf);
}

void Tmmc_dlg::clear_requests()
{
    m_work.send_name0 = m_work.send_name1 = m_work.to_card = m_work.to_drive = false;
}

void Tmmc_dlg::clear_option_changes()
{
    ucb_autostart->clear_changed();
    rg_Dateiauswahl->clear_changed();
}

void Tmmc_dlg::set_animation(bool running)
{
    // A running bar without a range is the animation.
    Animate1->setRange(0, running ? 0 : 1);
    Gb_animate->setVisible(running);
    if (running)
        Gb_Optionen->hide();
    else
        Gb_Optionen->setVisible(m_direction == card_to_drive);
    // The window follows: no empty space where the animation was.
    adjustSize();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->adjustSize();
}

void Tmmc_dlg::show_waiting()
{
    But_servo_to_mmc->hide();
    But_mmc_to_servo->hide();
    for (QLabel* l : {Lab_mmc_to_servo, lab_servo_to_mmc}) {
        l->setText(get_text(tx::data_transfer_wait_694));
        l->show();
    }
}

void Tmmc_dlg::start_wait()
{
    m_wait_start = get_tick_count();
    // The user can always give up on a drive that does not finish.
    CancelBtn->setEnabled(true);
}

void Tmmc_dlg::end_wait()
{
    // Back to the action's own rule: its controls stay off until it has ended.
    CancelBtn->setEnabled(false);
}

bool Tmmc_dlg::wait_over(int limit_ms) const { return get_tick_count() - m_wait_start > limit_ms; }

QString Tmmc_dlg::wait_failed_text(bool aborted) const
{
    if (aborted)
        return get_text(tx::transfer_aborted_48) + QLatin1Char('\r') + get_text(tx::parameter_set_was_not_407);
    return own_text(k_copy_not_finished) + QLatin1Char('\r') + get_text(tx::parameter_set_was_not_407);
}

QString Tmmc_dlg::names_failed_text()
{
    return own_text(k_names_not_finished);
}

// ---------------------------------------------------------------- handlers

void Tmmc_dlg::OKBtnClick() { m_ok_request = true; }

void Tmmc_dlg::CancelBtnClick()
{
    if (copying()) {
        // The copy's wait ends at its next step; the drive is left as the copy's end leaves it.
        m_abort_request = true;
        return;
    }
    if (written && proc().online_or_file()) {
        msg_restore();
        m_work = m_restore;
        exchange_values(true);
        restoring = true;
    } else {
        close_request = true;
    }
}

void Tmmc_dlg::But_servo_to_mmcClick() { m_work.to_card = true; }

void Tmmc_dlg::But_mmc_to_servoClick() { m_work.to_drive = true; }

void Tmmc_dlg::but_send_name0Click()
{
    if (check_filename(*Ed_neuerName0)) {
        m_work.send_name0 = true;
        return;
    }
    error_msg(get_text(tx::invalid_file_name_1044));
    Ed_neuerName0->setText(QString(6, QLatin1Char(' ')));
}

void Tmmc_dlg::but_send_name1Click()
{
    if (check_filename(*Ed_neuerName1)) {
        m_work.send_name1 = true;
        return;
    }
    error_msg(get_text(tx::invalid_file_name_1044));
    Ed_neuerName1->setText(QString(8, QLatin1Char(' ')));
}

// ---------------------------------------------------------------- steps

bool Tmmc_dlg::card_rule_serial() const { return proc().get_com_mode() == cm_serial; }

std::uint8_t Tmmc_dlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (state == prog_read_basic)
        return first_read();
    return update_step();
}

std::uint8_t Tmmc_dlg::first_read()
{
    TCommProc& p = proc();
    Record& r = m_restore;
    switch (what_ctr) {
    case 0: p.read_c_obj(handle(), what_ctr, k_conf); break;
    case 1: p.read_c_obj_lw_ok(what_ctr, r.conf); break;
    case 2: p.read_c_obj(handle(), what_ctr, k_stat); break;
    case 3:
        if (p.read_c_obj_lw_ok(what_ctr, r.stat_sum))
            r.card = card_rule_serial() && has(r.stat_sum, bit_card_ready);
        break;
    case 4:
        // The command word is shared with other windows: read fresh and written back as one
        // sequence.
        if (!r.card)
            what_ctr = 20;
        else if (p.hold(handle()))
            p.read_c_obj(handle(), what_ctr, k_opmode);
        break;
    case 5:
        if (p.read_c_obj_lw_ok(what_ctr, r.opmode))
            r.opmode |= bit(bit_update_names);
        break;
    case 6: p.write_c_obj_lw(handle(), what_ctr, k_opmode, r.opmode); break;
    case 7:
        if (p.answer_ok(what_ctr)) {
            p.release(handle());
            start_wait();
        }
        break;
    case 8:
        if (close_request)
            return 1;
        p.read_c_obj(handle(), what_ctr, k_opmode);
        break;
    case 9:
        if (!p.read_c_obj_lw_ok(what_ctr, r.opmode))
            break;
        if (!has(r.opmode, bit_update_names) || close_request || wait_over(names_limit_ms))
            end_wait();
        if (!has(r.opmode, bit_update_names)) {
            what_ctr = 20;
        } else if (close_request) {
            return 1;
        } else if (wait_over(names_limit_ms)) {
            error_msg(names_failed_text());
            what_ctr = 20;
        } else {
            what_ctr = 8;
        }
        break;
    case 20: p.read_c_obj(handle(), what_ctr, k_name0); break;
    case 21: p.read_c_obj_lw_ok(what_ctr, r.name0); break;
    case 22: p.read_c_obj(handle(), what_ctr, k_name1); break;
    case 23: p.read_c_obj_lw_ok(what_ctr, r.name1); break;
    case 24:
        m_work = m_restore;
        enable_controls(true);
        exchange_values(true);
        m_work.reread_names = m_work.reread_options = false;
        set_state(prog_update, what_ctr);
        for (TDriveInput* i : TDriveInputs{ucb_autostart, rg_Dateiauswahl, Ed_neuerName0, Ed_neuerName1})
            i->clear_changed();
        clear_requests();
        break;
    default: badstate(); break;
    }
    return 0;
}

void Tmmc_dlg::status_poll_result()
{
    const std::uint32_t s = m_work.stat_sum;
    QPushButton* transfer[] = {But_mmc_to_servo, But_servo_to_mmc};
    QLabel* status[] = {Lab_mmc_to_servo, lab_servo_to_mmc};
    if (!card_rule_serial()) {
        m_work.card = true;
        for (QPushButton* b : transfer)
            b->hide();
        for (QLabel* l : status)
            l->hide();
    } else if (has(s, bit_card_ready)) {
        m_work.card = true;
        for (QLabel* l : status)
            l->hide();
        const bool stage_on = has(s, bit_output_stage);
        for (QPushButton* b : transfer) {
            b->setEnabled(!stage_on);
            b->setVisible(!stage_on);
        }
        if (!stage_on) {
            Ed_neuerName0->show();
            Ed_neuerName1->show();
            const bool by_date = has(m_work.conf, 1) && m_direction == card_to_drive;
            but_send_name0->setEnabled(!by_date);
            but_send_name1->setEnabled(!by_date);
        }
    } else {
        m_work.card = false;
        for (QPushButton* b : transfer) {
            b->setEnabled(false);
            b->hide();
        }
        for (QLabel* l : status) {
            l->setText(get_text(tx::mmc_not_initialised_2181));
            l->show();
        }
    }
}

std::uint8_t Tmmc_dlg::update_step()
{
    TCommProc& p = proc();
    TGlob& g = *glob();
    Record& w = m_work;
    auto ask_output_stage = [&](bool& request) {
        if (g.statusregister)
            g.statusregister->set_stat_sum(w.stat_sum);
        if (!has(w.stat_sum, bit_output_stage))
            return true;
        if (ask_disable_output_stage()) {
            what_ctr -= 2;  // read the status again
        } else {
            p.release(handle());
            error_msg(get_text(tx::parameter_set_was_not_1668));
            request = false;
            what_ctr = 0;
        }
        return false;
    };
    auto begin_copy = [&](bool& request) {
        if (p.state() != com_idle)
            return false;
        m_hold.take(*this);
        enable_controls(false);
        written = true;
        exchange_values(false);
        request = false;
        set_animation(true);
        m_abort_request = false;
        CancelBtn->setEnabled(true);
        return true;
    };
    // A copy's wait: true when it has to end without the drive's word (aborted or too long).
    auto copy_wait_failed = [&] {
        if (!m_abort_request && !wait_over(copy_limit_ms))
            return false;
        error_msg(wait_failed_text(m_abort_request));
        m_abort_request = false;
        return true;
    };

    switch (what_ctr) {
    case 0:
        if (restoring)
            what_ctr = 2000;
        else if (m_ok_request || close_request)
            return 1;
        else if (w.send_name0 || w.send_name1)
            what_ctr = 520;
        else if (ucb_autostart->changed() || rg_Dateiauswahl->changed())
            what_ctr = 540;
        else if (w.to_card)
            what_ctr = 600;
        else if (w.to_drive)
            what_ctr = 700;
        else if (w.reread_names)
            what_ctr = 1020;
        else if (w.reread_options)
            what_ctr = 1040;
        else
            p.read_c_obj(handle(), what_ctr, k_stat);
        break;
    case 1:
        if (p.read_c_obj_lw_ok(what_ctr, w.stat_sum)) {
            status_poll_result();
            what_ctr = 0;
        }
        break;

    // ---- send names
    case 520:
        enable_controls(false);
        written = true;
        w.reread_names = true;
        exchange_values(false);
        m_kept_send0 = w.send_name0;
        m_kept_send1 = w.send_name1;
        w.send_name0 = w.send_name1 = false;
        what_ctr = 521;
        break;
    case 521: p.write_c_obj_lw(handle(), what_ctr, k_name0, w.name0); break;
    case 522: p.answer_ok(what_ctr); break;
    case 523: p.write_c_obj_lw(handle(), what_ctr, k_name1, w.name1); break;
    case 524:
        if (p.answer_ok(what_ctr))
            what_ctr = 0;
        break;

    // ---- options
    case 540:
        enable_controls(false);
        written = true;
        w.reread_options = true;
        exchange_values(false);
        clear_option_changes();
        what_ctr = 541;
        break;
    case 541: p.write_c_obj_lw(handle(), what_ctr, k_conf, w.conf); break;
    case 542:
        if (p.answer_ok(what_ctr))
            what_ctr = 0;
        break;

    // ---- drive to card
    case 600:
        // From this read to its write back the command word is this window's alone.
        if (p.hold(handle()))
            p.read_c_obj(handle(), what_ctr, k_opmode);
        break;
    case 601: p.read_c_obj_lw_ok(what_ctr, w.opmode); break;
    case 602: p.read_c_obj(handle(), what_ctr, k_stat); break;
    case 603:
        if (p.read_c_obj_lw_ok(what_ctr, w.stat_sum) && ask_output_stage(w.to_card))
            what_ctr = 604;
        break;
    case 604:
        if (begin_copy(w.to_card))
            what_ctr = 605;
        break;
    case 605: p.write_c_obj_lw(handle(), what_ctr, k_opmode, w.opmode); break;
    case 606:
        if (p.answer_ok(what_ctr)) {
            p.release(handle());
            start_wait();
            what_ctr = 610;
        }
        break;
    case 610:
        p.start_delay(50);
        what_ctr = 611;
        break;
    case 611: p.start_delay_ok(what_ctr); break;
    case 612: p.read_c_obj(handle(), what_ctr, k_stat); break;
    case 613: p.read_c_obj_lw_ok(what_ctr, w.stat_sum); break;
    case 614: p.read_c_obj(handle(), what_ctr, k_opmode); break;
    case 615:
        if (!p.read_c_obj_lw_ok(what_ctr, w.opmode))
            break;
        w.reread_names = true;
        if (!has(w.opmode, bit_copy_to_card)) {
            what_ctr = 617;
        } else if (!has(w.stat_sum, bit_card_ready)) {
            error_msg(get_text(tx::error_mmc_initialisation_2150) + QStringLiteral("!\r") +
                      get_text(tx::parameter_set_was_not_407));
            what_ctr = 617;
        } else if (copy_wait_failed()) {
            what_ctr = 617;
        } else {
            show_waiting();
            what_ctr = 610;
        }
        break;
    case 617:
        set_animation(false);
        But_servo_to_mmc->show();
        lab_servo_to_mmc->hide();
        lab_servo_to_mmc->setText(get_text(tx::mmc_not_initialised_2181));
        enable_controls(true);
        what_ctr = 0;
        // Every task is reset, this one too: it reads the card again.
        m_finishing = true;
        m_hold.release(true);
        m_finishing = false;
        break;

    // ---- card to drive
    case 700:
        if (p.hold(handle()))
            p.read_c_obj(handle(), what_ctr, k_opmode);
        break;
    case 701: p.read_c_obj_lw_ok(what_ctr, w.opmode); break;
    case 702: p.read_c_obj(handle(), what_ctr, k_stat); break;
    case 703:
        if (p.read_c_obj_lw_ok(what_ctr, w.stat_sum) && ask_output_stage(w.to_drive))
            what_ctr = 704;
        break;
    case 704: p.write_c_obj_lw(handle(), what_ctr, QStringLiteral("rs232_kommando"), 8); break;
    case 705: p.answer_ok(what_ctr); break;
    case 706:
        if (begin_copy(w.to_drive))
            what_ctr = 707;
        break;
    case 707: p.write_c_obj_lw(handle(), what_ctr, k_opmode, w.opmode); break;
    case 708:
        if (p.answer_ok(what_ctr)) {
            p.release(handle());
            start_wait();
            p.start_delay(50);
        }
        break;
    case 709: p.start_delay_ok(what_ctr); break;
    case 710:
        p.start_delay(50);
        what_ctr = 711;
        break;
    case 711: p.start_delay_ok(what_ctr); break;
    case 712: p.read_c_obj(handle(), what_ctr, k_stat); break;
    case 713: p.read_c_obj_lw_ok(what_ctr, w.stat_sum); break;
    case 714: p.read_c_obj(handle(), what_ctr, k_opmode); break;
    case 715:
        if (!p.read_c_obj_lw_ok(what_ctr, w.opmode))
            break;
        w.reread_names = true;
        if (!has(w.opmode, bit_load_from_card) || !has(w.stat_sum, bit_card_ready) || m_abort_request ||
            wait_over(copy_limit_ms))
            end_wait();
        if (!has(w.opmode, bit_load_from_card)) {
            set_animation(false);
            what_ctr = 770;
        } else if (!has(w.stat_sum, bit_card_ready)) {
            error_msg(get_text(tx::error_mmc_initialisation_2150) + QStringLiteral("!\r") +
                      get_text(tx::parameter_set_was_not_407));
            what_ctr = 778;
        } else if (copy_wait_failed()) {
            // What the drive loaded so far is not stored: the reset brings the stored set back.
            what_ctr = 778;
        } else {
            show_waiting();
            what_ctr = 710;
        }
        break;
    case 770: p.read_c_obj(handle(), what_ctr, k_stat); break;
    case 771:
        if (!p.read_c_obj_lw_ok(what_ctr, w.stat_sum))
            break;
        if (has(w.stat_sum, bit_warning) || has(w.stat_sum, bit_error))
            what_ctr = msg_dlg(get_text(tx::error_or_warning_occurred_2171), mt_error, mb_yes | mb_no) == mr_yes ? 778
                                                                                                                 : 780;
        else
            what_ctr = 775;
        break;
    case 775: p.send_command(handle(), what_ctr, QStringLiteral("SAVE!"), TimeoutClass(5)); break;
    case 776: p.answer_ok(what_ctr); break;
    case 777:
        error_msg(get_text(tx::parameters_were_saved_1164));
        what_ctr = 778;
        break;
    case 778:
        p.inhibit_error(true);
        if (p.send_command(handle(), what_ctr, QStringLiteral("RESET!"), TimeoutClass(3)))
            p.start_delay(3000);
        break;
    case 779: p.start_delay_ok(what_ctr); break;
    case 780: {
        set_animation(false);
        But_mmc_to_servo->show();
        Lab_mmc_to_servo->hide();
        Lab_mmc_to_servo->setText(get_text(tx::mmc_not_initialised_2181));
        enable_controls(true);
        win_reset();
        // The drive restarted: the port opens again at the preferred rate and every task
        // starts afresh.
        m_finishing = true;
        if (const auto& reopen = connection_services().reopen_com)
            reopen();
        p.inhibit_error(false);
        set_state(prog_read_basic, what_ctr);
        m_hold.release(true);
        m_finishing = false;
        break;
    }

    // ---- refresh names
    case 1020:
        if (m_kept_send1) {
            // A new name for the copy to the card means choosing by name.
            rg_Dateiauswahl->set_ItemIndex(0);
            w.conf &= ~bit(1);
            m_kept_send1 = false;
        }
        m_kept_send0 = false;
        what_ctr = 1021;
        break;
    case 1021: p.write_c_obj_lw(handle(), what_ctr, k_conf, w.conf); break;
    case 1022: p.answer_ok(what_ctr); break;
    case 1023: p.read_c_obj(handle(), what_ctr, k_stat); break;
    case 1024:
        if (p.read_c_obj_lw_ok(what_ctr, w.stat_sum) && card_rule_serial() && has(w.stat_sum, bit_card_ready))
            w.card = true;
        break;
    case 1025:
        if (!w.card || g.param_mode == TGlob::param_offline)
            what_ctr = 1031;
        else if (p.hold(handle()))
            p.read_c_obj(handle(), what_ctr, k_opmode);
        break;
    case 1026:
        if (p.read_c_obj_lw_ok(what_ctr, w.opmode))
            w.opmode |= bit(bit_update_names);
        break;
    case 1027: p.write_c_obj_lw(handle(), what_ctr, k_opmode, w.opmode); break;
    case 1028:
        if (p.answer_ok(what_ctr)) {
            p.release(handle());
            start_wait();
        }
        break;
    case 1029:
        if (restoring || close_request) {
            end_wait();
            what_ctr = 0;
            break;
        }
        p.read_c_obj(handle(), what_ctr, k_opmode);
        break;
    case 1030:
        if (!p.read_c_obj_lw_ok(what_ctr, w.opmode))
            break;
        if (!has(w.opmode, bit_update_names) || restoring || close_request || wait_over(names_limit_ms))
            end_wait();
        if (!has(w.opmode, bit_update_names)) {
            what_ctr = 1031;
        } else if (restoring || close_request) {
            what_ctr = 0;  // the dispatcher restores or closes
        } else if (wait_over(names_limit_ms)) {
            error_msg(names_failed_text());
            what_ctr = 1031;
        } else {
            what_ctr = 1029;
        }
        break;
    case 1031: p.read_c_obj(handle(), what_ctr, k_name1); break;
    case 1032: p.read_c_obj_lw_ok(what_ctr, w.name1); break;
    case 1033: p.read_c_obj(handle(), what_ctr, k_name0); break;
    case 1034:
        if (p.read_c_obj_lw_ok(what_ctr, w.name0)) {
            exchange_values(true);
            w.reread_names = false;
            enable_controls(true);
            what_ctr = 0;
        }
        break;

    // ---- re-read options
    case 1040: p.read_c_obj(handle(), what_ctr, k_conf); break;
    case 1041:
        if (!p.read_c_obj_lw_ok(what_ctr, w.conf))
            break;
        if (!ucb_autostart->changed() && !rg_Dateiauswahl->changed())
            exchange_values(true);
        w.reread_options = false;
        enable_controls(true);
        w.reread_names = true;
        what_ctr = 0;
        break;

    // ---- restore after Cancel
    case 2000: p.write_c_obj_lw(handle(), what_ctr, k_name0, w.name0); break;
    case 2001: p.answer_ok(what_ctr); break;
    case 2002: p.write_c_obj_lw(handle(), what_ctr, k_name1, w.name1); break;
    case 2003: p.answer_ok(what_ctr); break;
    case 2004: p.write_c_obj_lw(handle(), what_ctr, k_conf, w.conf); break;
    case 2005: p.answer_ok(what_ctr); break;
    case 2006: return 1;
    default: badstate(); break;
    }
    return 0;
}

// ---------------------------------------------------------------- opener

bool menu_mmc(int direction)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    const QString task = QStringLiteral("mmc");
    // Always anew, in the direction asked.
    if (g->tasklist->task_exists(task))
        g->tasklist->close_task(task);
    auto* dlg = new Tmmc_dlg;
    dlg->set_direction(direction == Tmmc_dlg::card_to_drive ? Tmmc_dlg::card_to_drive : Tmmc_dlg::drive_to_card);
    return g->tasklist->melden(dlg, true, task);
}

}  // namespace tvx
