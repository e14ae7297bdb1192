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

void Tmmc_dlg::win_reset()
{
    enable_controls(false);
    // Whatever job ran is over: the window reads the card afresh.
    m_seq.clear(&proc(), handle());
}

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
    TCommProc& p = proc();
    const bool first = state == prog_read_basic;
    if (m_seq.empty()) {
        if (first) {
            build_first_read();
        } else if (const std::uint8_t r = dispatch(); r != 0 || m_seq.empty()) {
            return r;
        }
    }
    const TDriveSequence::Status status = m_seq.step(p, handle());
    if (status == TDriveSequence::Status::running || status == TDriveSequence::Status::cleared)
        return 0;
    m_seq.clear(&p, handle());
    // The first read stops early only for a window that closes; any other job that stops
    // leaves the next step to the dispatcher.
    return first && status == TDriveSequence::Status::stopped && close_request ? 1 : 0;
}

std::uint8_t Tmmc_dlg::dispatch()
{
    const Record& w = m_work;
    if (m_restored)
        return 1;
    if (restoring)
        build_restore();
    else if (m_ok_request || close_request)
        return 1;
    else if (w.send_name0 || w.send_name1)
        build_send_names();
    else if (ucb_autostart->changed() || rg_Dateiauswahl->changed())
        build_options();
    else if (w.to_card)
        build_drive_to_card();
    else if (w.to_drive)
        build_card_to_drive();
    else if (w.reread_names)
        build_reread_names();
    else if (w.reread_options)
        build_reread_options();
    else
        build_status_poll();
    return 0;
}

void Tmmc_dlg::read_word(TDriveSequence& seq, const QString& object, std::uint32_t& field)
{
    seq.local([&field] { field = 0; });
    seq.read(object, ReadKind::value, false, [&field](std::uint32_t v) { field = v; });
}

TDriveSequence Tmmc_dlg::names_update(Record& rec, TDriveSequence::Check cut_short)
{
    // The command word is shared with other windows: read fresh and written back under the
    // processor's hold.
    TDriveSequence s;
    s.hold();
    read_word(s, k_opmode, rec.opmode);
    s.local([&rec] { rec.opmode |= bit(bit_update_names); });
    s.write(k_opmode, false, [&rec] { return rec.opmode; });
    s.release();
    s.local([this] { start_wait(); });
    const int poll = s.here();
    s.local([this, cut_short] {
        if (cut_short())
            end_wait();
    });
    s.decide([cut_short] { return !cut_short(); });
    read_word(s, k_opmode, rec.opmode);
    s.local([this, &rec, cut_short] {
        m_poll_again = false;
        m_names_cut = false;
        const bool busy = has(rec.opmode, bit_update_names);
        const bool cut = cut_short();
        if (!busy || cut || wait_over(names_limit_ms))
            end_wait();
        if (!busy)
            return;
        if (cut)
            m_names_cut = true;
        else if (wait_over(names_limit_ms))
            error_msg(names_failed_text());
        else
            m_poll_again = true;
    });
    s.decide([this] { return !m_names_cut; });
    s.again_from(poll, [this] { return m_poll_again; });
    return s;
}

void Tmmc_dlg::build_first_read()
{
    Record& r = m_restore;
    read_word(m_seq, k_conf, r.conf);
    read_word(m_seq, k_stat, r.stat_sum);
    m_seq.local([this, &r] { r.card = card_rule_serial() && has(r.stat_sum, bit_card_ready); });
    m_seq.append(names_update(r, [this] { return close_request; })).only_if([this] { return m_restore.card; });
    read_word(m_seq, k_name0, r.name0);
    read_word(m_seq, k_name1, r.name1);
    m_seq.local([this] {
        m_work = m_restore;
        enable_controls(true);
        exchange_values(true);
        m_work.reread_names = m_work.reread_options = false;
        set_state(prog_update, what_ctr);
        for (TDriveInput* i : TDriveInputs{ucb_autostart, rg_Dateiauswahl, Ed_neuerName0, Ed_neuerName1})
            i->clear_changed();
        clear_requests();
    });
}

void Tmmc_dlg::build_status_poll()
{
    read_word(m_seq, k_stat, m_work.stat_sum);
    m_seq.local([this] { status_poll_result(); });
}

void Tmmc_dlg::build_send_names()
{
    Record& w = m_work;
    m_seq.local([this, &w] {
        enable_controls(false);
        written = true;
        w.reread_names = true;
        exchange_values(false);
        m_kept_send0 = w.send_name0;
        m_kept_send1 = w.send_name1;
        w.send_name0 = w.send_name1 = false;
    });
    m_seq.write(k_name0, false, [&w] { return w.name0; });
    m_seq.write(k_name1, false, [&w] { return w.name1; });
}

void Tmmc_dlg::build_options()
{
    Record& w = m_work;
    m_seq.local([this, &w] {
        enable_controls(false);
        written = true;
        w.reread_options = true;
        exchange_values(false);
        clear_option_changes();
    });
    m_seq.write(k_conf, false, [&w] { return w.conf; });
}

bool Tmmc_dlg::copy_wait_failed()
{
    if (!m_abort_request && !wait_over(copy_limit_ms))
        return false;
    error_msg(wait_failed_text(m_abort_request));
    m_abort_request = false;
    return true;
}

void Tmmc_dlg::add_copy_start(bool& request, bool load)
{
    Record& w = m_work;
    m_refused = false;
    // From this read to its write back the command word is this window's alone.
    m_seq.hold();
    read_word(m_seq, k_opmode, w.opmode);
    const int ask = m_seq.here();
    read_word(m_seq, k_stat, w.stat_sum);
    m_seq.local([this, &w, &request] {
        m_poll_again = false;
        if (TGlob* g = glob(); g && g->statusregister)
            g->statusregister->set_stat_sum(w.stat_sum);
        if (!has(w.stat_sum, bit_output_stage))
            return;
        if (ask_disable_output_stage()) {
            m_poll_again = true;  // read the status again
            return;
        }
        proc().release(handle());
        error_msg(get_text(tx::parameter_set_was_not_1668));
        request = false;
        m_refused = true;
    });
    m_seq.again_from(ask, [this] { return m_poll_again; });
    m_seq.decide([this] { return !m_refused; });
    if (load)
        m_seq.write(QStringLiteral("rs232_kommando"), false, [] { return 8u; });
    m_seq.wait_until([this] { return proc().state() == com_idle; });
    m_seq.local([this, &request] {
        m_hold.take(*this);
        enable_controls(false);
        written = true;
        exchange_values(false);
        request = false;
        set_animation(true);
        m_abort_request = false;
        CancelBtn->setEnabled(true);
    });
    m_seq.write(k_opmode, false, [&w] { return w.opmode; });
    m_seq.release();
    m_seq.local([this] { start_wait(); });
}

void Tmmc_dlg::add_copy_wait(int job_bit)
{
    Record& w = m_work;
    m_copy_end = CopyEnd::waiting;
    const int poll = m_seq.here();
    m_seq.delay(50);
    read_word(m_seq, k_stat, w.stat_sum);
    read_word(m_seq, k_opmode, w.opmode);
    m_seq.local([this, &w, job_bit] {
        m_poll_again = false;
        w.reread_names = true;
        const bool busy = has(w.opmode, job_bit);
        const bool ready = has(w.stat_sum, bit_card_ready);
        // The load's controls come back as soon as its wait ends, however it ends.
        if (job_bit == bit_load_from_card && (!busy || !ready || m_abort_request || wait_over(copy_limit_ms)))
            end_wait();
        if (!busy) {
            m_copy_end = CopyEnd::done;
            return;
        }
        m_copy_end = CopyEnd::failed;
        if (!ready)
            error_msg(get_text(tx::error_mmc_initialisation_2150) + QStringLiteral("!\r") +
                      get_text(tx::parameter_set_was_not_407));
        else if (!copy_wait_failed()) {
            m_copy_end = CopyEnd::waiting;
            show_waiting();
            m_poll_again = true;
        }
    });
    m_seq.again_from(poll, [this] { return m_poll_again; });
}

void Tmmc_dlg::build_drive_to_card()
{
    add_copy_start(m_work.to_card, false);
    add_copy_wait(bit_copy_to_card);
    m_seq.local([this] { finish_copy_to_card(); });
}

void Tmmc_dlg::finish_copy_to_card()
{
    set_animation(false);
    But_servo_to_mmc->show();
    lab_servo_to_mmc->hide();
    lab_servo_to_mmc->setText(get_text(tx::mmc_not_initialised_2181));
    enable_controls(true);
    // Every task is reset, this one too: it reads the card again.
    m_finishing = true;
    m_hold.release(true);
    m_finishing = false;
}

void Tmmc_dlg::build_card_to_drive()
{
    Record& w = m_work;
    add_copy_start(m_work.to_drive, true);
    m_seq.delay(50);
    add_copy_wait(bit_load_from_card);
    // What the drive loaded is stored only when it reports neither warning nor error, or the
    // user says so; a load that did not end is not stored, and the restart brings the stored
    // set back.
    m_seq.local([this, &w] {
        if (m_copy_end == CopyEnd::done)
            set_animation(false);
        m_after_load = m_copy_end == CopyEnd::done ? AfterLoad::save_and_reset : AfterLoad::reset;
        if (m_copy_end == CopyEnd::done)
            w.stat_sum = 0;
    });
    m_seq.read(k_stat, ReadKind::value, false, [&w](std::uint32_t v) { w.stat_sum = v; })
        .only_if([this] { return m_copy_end == CopyEnd::done; });
    m_seq.local([this, &w] {
        if (m_copy_end != CopyEnd::done)
            return;
        if (has(w.stat_sum, bit_warning) || has(w.stat_sum, bit_error))
            m_after_load = msg_dlg(get_text(tx::error_or_warning_occurred_2171), mt_error, mb_yes | mb_no) == mr_yes
                               ? AfterLoad::reset
                               : AfterLoad::nothing;
    });
    m_seq.command(QStringLiteral("SAVE!"), TimeoutClass(5),
                  [](bool, const QString&) { error_msg(get_text(tx::parameters_were_saved_1164)); })
        .only_if([this] { return m_after_load == AfterLoad::save_and_reset; });
    const auto restart = [this] { return m_after_load != AfterLoad::nothing; };
    m_seq.local([this] { proc().inhibit_error(true); }).only_if(restart);
    m_seq.send_only(QStringLiteral("RESET!"), TimeoutClass(3)).only_if(restart);
    m_seq.delay(3000).only_if(restart);
    m_seq.local([this] { finish_load_from_card(); });
}

void Tmmc_dlg::finish_load_from_card()
{
    TCommProc& p = proc();
    set_animation(false);
    But_mmc_to_servo->show();
    Lab_mmc_to_servo->hide();
    Lab_mmc_to_servo->setText(get_text(tx::mmc_not_initialised_2181));
    enable_controls(true);
    win_reset();
    // The drive restarted: the port opens again at the preferred rate and every task starts
    // afresh.
    m_finishing = true;
    if (const auto& reopen = connection_services().reopen_com)
        reopen();
    p.inhibit_error(false);
    set_state(prog_read_basic, what_ctr);
    m_hold.release(true);
    m_finishing = false;
}

void Tmmc_dlg::build_reread_names()
{
    Record& w = m_work;
    m_seq.local([this, &w] {
        if (m_kept_send1) {
            // A new name for the copy to the card means choosing by name.
            rg_Dateiauswahl->set_ItemIndex(0);
            w.conf &= ~bit(1);
            m_kept_send1 = false;
        }
        m_kept_send0 = false;
    });
    m_seq.write(k_conf, false, [&w] { return w.conf; });
    m_seq.read(k_stat, ReadKind::value, false, [this, &w](std::uint32_t v) {
        w.stat_sum = v;
        if (card_rule_serial() && has(v, bit_card_ready))
            w.card = true;
    });
    m_seq.append(names_update(w, [this] { return restoring || close_request; })).only_if([this] {
        TGlob* g = glob();
        return m_work.card && g && g->param_mode != TGlob::param_offline;
    });
    read_word(m_seq, k_name1, w.name1);
    read_word(m_seq, k_name0, w.name0);
    m_seq.local([this, &w] {
        exchange_values(true);
        w.reread_names = false;
        enable_controls(true);
    });
}

void Tmmc_dlg::build_reread_options()
{
    Record& w = m_work;
    read_word(m_seq, k_conf, w.conf);
    m_seq.local([this, &w] {
        if (!ucb_autostart->changed() && !rg_Dateiauswahl->changed())
            exchange_values(true);
        w.reread_options = false;
        enable_controls(true);
        w.reread_names = true;
    });
}

void Tmmc_dlg::build_restore()
{
    Record& w = m_work;
    m_seq.write(k_name0, false, [&w] { return w.name0; });
    m_seq.write(k_name1, false, [&w] { return w.name1; });
    m_seq.write(k_conf, false, [&w] { return w.conf; });
    m_seq.local([this] { m_restored = true; });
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
