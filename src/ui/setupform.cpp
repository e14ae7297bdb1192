#include "ui/setupform.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/heldmsg.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "platform/messageservice.h"
#include "ui/areafit.h"
#include "ui/exclusivehold.h"
#include "ui/inbox.h"
#include "ui/formrows.h"
#include "ui/indicators.h"
#include "ui/rowcaption.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "ui/updatecontrols.h"
#include "ui/windowkeys.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QTabWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace tvx {

namespace {

const OwnText k_stays_at_zero{
    "bleibt 0: der Regler kann freigegeben sein, und der Motor liefe an",
    "stays at 0: the controller may be enabled, and the motor would start",
    "reste à 0 : le régulateur peut être validé, et le moteur démarrerait"};

const OwnText k_change_in_doubt{
    "Die Änderung wurde nicht übernommen: nach Störungen auf der Leitung ist nicht sicher, dass der Antrieb sie "
    "ganz hält (%1). Was sie geschrieben hat, wird zurückgeschrieben und zurückgelesen.",
    "The change was not taken: after faults on the line it is not sure that the drive holds all of it (%1). What "
    "it wrote is put back and read back.",
    "La modification n'a pas été prise en charge : après des perturbations sur la ligne, il n'est pas sûr que "
    "l'entraînement la garde entière (%1). Ce qu'elle a écrit est rétabli et relu."};

const OwnText k_change_not_held{
    "Die Änderung wurde nicht übernommen (%1): nach Störungen auf der Leitung zeigt das Zurücklesen, dass der Antrieb "
    "sie nicht hält.",
    "The change was not taken (%1): after faults on the line, the read-back shows that the drive does not hold it.",
    "La modification n'a pas été prise en charge (%1) : après des perturbations sur la ligne, la relecture montre que "
    "l'entraînement ne la garde pas."};

// A value with a second axis read back after its write as another than written.
const OwnText k_first_not_held{"nach dem Schreiben nicht im Antrieb; die zweite Achse wurde nicht geschrieben",
                               "not in the drive after its write; the second axis was not written",
                               "absente de l'entraînement après son écriture ; le second axe n'a pas été écrit"};

constexpr int k_feature_marker = 14;
const QString k_marker_object = QStringLiteral("rs232_para_sw_mem");

// Reads of fields of several sets in a row: from the set `selected` (-1: none) to `set`, the
// old selection's hold released and the new set selected.
void switch_set(TDriveSequence& seq, std::int32_t& selected, std::int32_t set)
{
    if (set == selected)
        return;
    if (selected >= 0)
        seq.release();
    if (set >= 0)
        add_select_position_set(seq, static_cast<std::uint32_t>(set));
    selected = set;
}

}  // namespace

// ---------------------------------------------------------------- declaration

TSetupForm::TSetupForm(QWidget* parent) : tUpdateForm(parent)
{
    m_ledger.add_selector(QStringLiteral("posi_bus0_pointer"));
}

void TSetupForm::keyPressEvent(QKeyEvent* event)
{
    // F1 anywhere in the window (the controls pass keys they do not use on to the window).
    if (event->key() == Qt::Key_F1) {
        show_help();
        return;
    }
    tUpdateForm::keyPressEvent(event);
}

TSetupForm::~TSetupForm()
{
    if (TGlob* g = glob(); g && g->commproc) {
        m_seq.clear(g->commproc, handle());
        // Its handle may come again for another window.
        g->commproc->forget_record(handle());
    }
}

int TSetupForm::add_value(const TSetupValue& value)
{
    m_values.push_back(value);
    m_inputs.push_back(nullptr);
    m_displays.emplace_back();
    m_rereads.emplace_back();
    reread_pending.push_back(false);
    work.emplace_back();
    m_saved.emplace_back();
    m_read_state.push_back(read_none);
    m_unread_reason.emplace_back();
    m_intern_unread.emplace_back();
    m_intern_displays.emplace_back();
    m_restorable.push_back(true);
    m_opening_taken.push_back(false);
    m_read_after_write.push_back(false);
    m_refusal.emplace_back();
    m_refusal_unsent.push_back(false);
    return static_cast<int>(m_values.size()) - 1;
}

void TSetupForm::bind_input(int value, TDriveInput* in) { m_inputs[static_cast<std::size_t>(value)] = in; }

bool say_step_not_confirmed(const QStringList& unread, const QStringList& refused, const QStringList& not_sent)
{
    static const OwnText not_sent_list{"Nicht gesendet:\n%1\n", "Not sent:\n%1\n", "Non envoyé :\n%1\n"};
    if (unread.isEmpty() && refused.isEmpty() && not_sent.isEmpty())
        return false;
    const QString a = unread.isEmpty() ? QString() : own_text(own::values_not_read_list).arg(unread.join(QLatin1Char('\n')));
    QString b = refused.isEmpty() ? QString() : own_text(own::values_refused_list).arg(refused.join(QLatin1Char('\n')));
    if (!not_sent.isEmpty())
        b += own_text(not_sent_list).arg(not_sent.join(QLatin1Char('\n')));
    error_msg(own_text(own::step_not_confirmed_values).arg(a, b));
    return true;
}

void show_if_read(QLabel* label, const QString& unread, const std::function<void()>& show)
{
    if (!unread.isEmpty()) {
        show_value_unknown(label, unread);
        return;
    }
    show();
    show_value_known(label);
    label->setToolTip(QString());
}

void TSetupForm::show_intern(int value, QLabel* label, const std::function<void()>& show)
{
    m_intern_displays[static_cast<std::size_t>(value)] = label;
    show_if_read(label, intern_unread(value), show);
}

void TSetupForm::set_reread(int value, const std::vector<TSetupRead>& reads)
{
    m_rereads[static_cast<std::size_t>(value)] = reads;
}

void TSetupForm::add_internal_panel(TActPanel* panel)
{
    m_panels.append(panel);
    add_caption(panel, tx::internal_servo_value_1420, cap_hint);
}

void TSetupForm::lay_out_with_buttons(QWidget* content, QPushButton*& ok, QPushButton*& cancel, QPushButton*& help)
{
    ok = new QPushButton(this);
    cancel = new QPushButton(this);
    help = new QPushButton(this);
    help->setVisible(false);  // shown by windows that have a help topic
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(content);
    layout->addLayout(make_button_row(ok, cancel, help));
    connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TSetupForm::add_caption(QObject* control, int text, unsigned flags) { m_captions.push_back({control, text, flags}); }

TCommProc& TSetupForm::proc() const { return *glob()->commproc; }

bool TSetupForm::marker_supported()
{
    TGlob* g = glob();
    return g && g->has_feature(k_feature_marker);
}

bool TSetupForm::settled() const
{
    if (get_state() != prog_update || m_action != Action::none)
        return false;
    for (std::size_t i = 0; i < m_inputs.size(); ++i)
        if ((m_inputs[i] && m_read_state[i] != read_failed && m_inputs[i]->changed()) || reread_pending[i])
            return false;
    return true;
}

bool TSetupForm::marker_set() const
{
    TGlob* g = glob();
    return m_marker_bit >= 0 && g && g->save_reset_control &&
           g->save_reset_control->test_flag(static_cast<std::uint16_t>(m_marker_bit));
}

// ---------------------------------------------------------------- inputs and marks

bool TSetupForm::is_changed(int value) const
{
    // An input without the drive's value has nothing to write.
    TDriveInput* in = m_inputs[static_cast<std::size_t>(value)];
    return in && !value_unread(value) && in->changed();
}

void TSetupForm::clear_mark(int value)
{
    if (TDriveInput* in = m_inputs[static_cast<std::size_t>(value)])
        in->clear_changed();
}

void TSetupForm::abandon_write()
{
    if (m_action != Action::write && m_action != Action::reread)
        return;
    m_seq.clear(&proc(), handle());
    proc().cancel_answer(handle());
    m_action = Action::none;
    m_write_value = -1;
    what_ctr = 0;
}

void TSetupForm::show_input(int value, const std::function<void()>& show)
{
    // A value typed while another value was being written or read back stays, to be written
    // on the next dispatch.
    if (is_changed(value))
        return;
    // Nor is an entry the user is still typing overwritten by a value read meanwhile.
    if (TDriveInput* in = m_inputs[static_cast<std::size_t>(value)]; in && in->entry_pending())
        return;
    if (value_unread(value)) {
        if (TDriveInput* in = m_inputs[static_cast<std::size_t>(value)])
            in->show_unread(m_unread_reason[static_cast<std::size_t>(value)]);
        return;
    }
    show();
    clear_mark(value);
}

std::vector<std::size_t> TSetupForm::same_word(int value) const
{
    // Values that are parts of one object (bytes or bits of one word) are read as one.
    const auto i = static_cast<std::size_t>(value);
    std::vector<std::size_t> all{i};
    if (m_values[i].object.isEmpty())
        return all;
    for (std::size_t j = 0; j < m_values.size(); ++j)
        if (j != i && m_values[j].object.compare(m_values[i].object, Qt::CaseInsensitive) == 0 &&
            m_values[j].pos_set == m_values[i].pos_set)
            all.push_back(j);
    return all;
}

void TSetupForm::mark_unread(int value, const QString& reason)
{
    for (const std::size_t i : same_word(value)) {
        m_read_state[i] = read_failed;
        m_unread_reason[i] = own_text(own::value_not_read).arg(reason);
        if (TDriveInput* in = m_inputs[i])
            in->show_unread(m_unread_reason[i]);
    }
}

void TSetupForm::mark_read(int value)
{
    for (const std::size_t i : same_word(value)) {
        const bool was_unread = m_read_state[i] == read_failed;
        m_read_state[i] = read_good;
        // Inputs come alive with the first read's end; a later read brings back a failed one.
        if (was_unread && get_state() == prog_update)
            if (TDriveInput* in = m_inputs[i])
                in->show_read();
    }
}

void TSetupForm::watch_read(int value, TDriveSequence& seq)
{
    seq.if_unread([this, value](const QString& reason) { mark_unread(value, reason); });
}

namespace {

// The titles of the group boxes and pages around a widget, innermost first.
QStringList places_of(const QWidget* w, const QWidget* top)
{
    QStringList r;
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        QString t;
        if (auto* g = qobject_cast<const QGroupBox*>(p))
            t = g->title();
        else if (auto* tabs = qobject_cast<const QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
            t = tabs->tabText(tabs->indexOf(const_cast<QWidget*>(p)));
        t.remove(QLatin1Char('&'));
        t = t.trimmed();
        while (t.endsWith(QLatin1Char(':')))
            t.chop(1);
        if (!t.isEmpty())
            r << t;
    }
    return r;
}

}  // namespace

QString TSetupForm::value_caption(int value) const
{
    const auto i = static_cast<std::size_t>(value);
    const QString caption = base_caption(value);
    if (!m_inputs[i])
        return caption;
    // Two values of the window never share one name: the place of the input (its group or
    // page) tells them apart.
    QStringList others;
    for (std::size_t j = 0; j < m_values.size(); ++j) {
        if (j == i || !m_inputs[j] || m_inputs[j] == m_inputs[i] ||
            (m_values[j].object.compare(m_values[i].object, Qt::CaseInsensitive) == 0 &&
             m_values[j].pos_set == m_values[i].pos_set))
            continue;
        if (base_caption(static_cast<int>(j)).compare(caption, Qt::CaseInsensitive) == 0)
            others += places_of(m_inputs[j]->input_widget(), this);
    }
    if (others.isEmpty())
        return caption;
    for (const QString& place : places_of(m_inputs[i]->input_widget(), this))
        if (!others.contains(place, Qt::CaseInsensitive) && place.compare(caption, Qt::CaseInsensitive) != 0)
            return place + QStringLiteral(": ") + caption;
    return caption + QStringLiteral(" (") + value_name(m_values[i].object) + QLatin1Char(')');
}

QString TSetupForm::base_caption(int value) const
{
    const auto i = static_cast<std::size_t>(value);
    if (TDriveInput* in = m_inputs[i]) {
        QWidget* w = in->input_widget();
        QString caption = row_caption(w);
        // A box or button names itself; else the group it stands in.
        if (caption.isEmpty())
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                caption = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w); g && caption.isEmpty()) {
            // A group of choices without a title: its choices name it.
            caption = g->title();
            if (caption.isEmpty()) {
                QStringList items;
                for (QAbstractButton* b : g->findChildren<QAbstractButton*>())
                    if (!b->text().isEmpty())
                        items << b->text().remove(QLatin1Char('&'));
                caption = items.join(QStringLiteral(" / "));
            }
        }
        for (QWidget* p = w->parentWidget(); caption.isEmpty() && p && p != this; p = p->parentWidget())
            if (auto* g = qobject_cast<QGroupBox*>(p))
                caption = g->title();
        caption.remove(QLatin1Char('&'));
        caption = caption.trimmed();
        if (caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        if (!caption.isEmpty())
            return caption;
    } else if (const QWidget* display = m_displays[i]) {
        if (const QString caption = row_caption(display); !caption.isEmpty())
            return caption;
    }
    return value_name(m_values[i].object);
}

QString TSetupForm::object_caption(const QString& object) const
{
    for (std::size_t i = 0; i < m_values.size(); ++i)
        if (m_values[i].object.compare(object, Qt::CaseInsensitive) == 0)
            return value_caption(static_cast<int>(i));
    // An object written along with a value (a controller's second axis) is that value's.
    for (std::size_t i = 0; i < m_values.size(); ++i)
        if (m_values[i].also_written.contains(object, Qt::CaseInsensitive))
            return value_caption(static_cast<int>(i));
    if (QString own = own_object_caption(object); !own.isEmpty())
        return own;
    return value_name(object);
}

void TSetupForm::show_troubles()
{
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        TDriveInput* in = m_inputs[i];
        if (!in)
            continue;
        if (m_read_state[i] == read_failed)
            in->show_unread(m_unread_reason[i]);
        // One input may show several values (a reaction written into two words): it is
        // refused while any of them is.
        QString refusal;
        for (std::size_t j = 0; j < m_inputs.size() && refusal.isEmpty(); ++j)
            if (m_inputs[j] == in)
                refusal = m_refusal[j];
        if (refusal.isEmpty())
            in->show_taken();
        else
            in->show_refused(own_text(own::value_refused).arg(refusal));
    }
}

bool TSetupForm::ok_blocked()
{
    QStringList unread;
    QStringList refused;
    QStringList not_sent;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // Parts of one word name the word's row once.
        const QString caption = value_caption(static_cast<int>(i));
        if (m_read_state[i] == read_failed && !unread.contains(caption))
            unread << caption;
        QStringList& list = m_refusal_unsent[i] ? not_sent : refused;
        if (!m_refusal[i].isEmpty() && !list.contains(caption))
            list << caption;
    }
    for (const QString& o : std::as_const(m_own_refused))
        if (const QString caption = own_write_caption(o); !refused.contains(caption))
            refused << caption;
    for (const QString& o : std::as_const(m_parts_refused))
        if (const QString caption = object_caption(o); !refused.contains(caption))
            refused << caption;
    for (const QString& o : std::as_const(m_own_unread))
        if (const QString caption = object_caption(o); !unread.contains(caption))
            unread << caption;
    // Told once: no input of the window shows them.
    for (const QString& name : std::as_const(m_check_failures))
        if (!refused.contains(name))
            refused << name;
    m_check_failures.clear();
    if (!say_step_not_confirmed(unread, refused, not_sent))
        return false;
    ok_not_confirmed();
    return true;
}

QString TSetupForm::own_write_caption(const QString& object) const
{
    const QString title = windowTitle().remove(QLatin1Char('&')).trimmed();
    return title.isEmpty() ? object : title;
}

void TSetupForm::enable_inputs(bool on)
{
    for (TDriveInput* in : m_inputs)
        if (in)
            in->input_widget()->setEnabled(on);
}

void TSetupForm::clear_all_marks()
{
    for (std::size_t i = 0; i < m_inputs.size(); ++i)
        clear_mark(static_cast<int>(i));
}

// ---------------------------------------------------------------- framework operations

void TSetupForm::win_reset()
{
    if (TGlob* g = glob(); g && g->commproc)
        m_seq.clear(g->commproc, handle());
    m_action = Action::none;
    m_close_after = false;
    m_cancel_request = false;
    m_close_now = false;
    m_change_group = -1;
    m_change_written.clear();
    m_change_undo.clear();
    m_change_parts.clear();
    m_parts_undo.clear();
    m_change_taken.clear();
    m_doubt = ChangeInDoubt{};
    m_doubt_checking = false;
    // A reset while this window held exclusive mode (a communication error cut the Save &
    // Reset short) gives the other windows back their turn; they are being reset already.
    exclusive(false, false);
    enable_inputs(false);
    for (const QPointer<TActPanel>& p : m_panels)
        if (p)
            p->setVisible(false);
    reset_window();
}

void TSetupForm::set_strings()
{
    apply_captions(m_captions);
    strings();
    fit_window();
    // Messages about its values name them in the new language.
    if (isVisible())
        for (std::size_t i = 0; i < m_values.size(); ++i)
            remember_caption(static_cast<int>(i));
}

void TSetupForm::fit_window()
{
    // Only ever grows, so a size the user chose stays.
    if (layout())
        layout()->activate();
    const QSize want = sizeHint().expandedTo(minimumSizeHint());
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        const QSize border = frame->size() - size();
        grow_in_area(*frame, want + border);
    } else if (!isVisible()) {
        adjustSize();
    } else {
        resize(size().expandedTo(want));
    }
}

void TSetupForm::show_help() { show_help_context(static_cast<std::uint32_t>(m_help_topic)); }

void TSetupForm::OKBtnClick()
{
    commit_edited_input(this);
    ok_request = true;
}

void TSetupForm::CancelBtnClick()
{
    // An entry still being typed is dropped with the window, never written.
    drop_edited_input(this);
    if (restoring)
        return;  // the restore is on its way already
    // A write on its way ends first: only then is it known whether the drive took something
    // that must go back.
    const bool writing = m_action == Action::write || m_action == Action::undo_change || m_action == Action::own;
    if (has_rule(TSetupRule::cancel) || writing) {
        m_cancel_request = true;
        return;
    }
    cancel_now();
}

void TSetupForm::cancel_now()
{
    // Cancel ends an OK or a Save & Reset still waiting for its check or its writes: nothing
    // is confirmed or saved after the user gave up the window's changes.
    ok_request = false;
    save_reset_request = false;
    // The restore reads back all it puts back: no change is left to check on its own.
    m_doubt = ChangeInDoubt{};
    TGlob* g = glob();
    // Whatever path the window wrote by (a warning's write at its opening too) is put back.
    const bool wrote = written || (g && g->commproc && has_rule(TSetupRule::restoring) && !record_to_check().empty());
    if (wrote && g && g->commproc && g->commproc->online_or_file()) {
        // Said once the drive was found holding the old values again (build_restore).
        take_setpoints_now();
        openings_from_record();
        work = m_saved;
        // A value Cancel does not put back shows what the drive holds.
        for (std::size_t i = 0; i < m_values.size(); ++i)
            if (m_values[i].kept_on_cancel)
                work[i] = m_at_cancel[i];
        clear_all_marks();
        show_values();
        restoring = true;
    } else {
        // Nothing was written: an entry taken but not yet sent goes with the window.
        clear_all_marks();
        close_request = true;
    }
}

// ---------------------------------------------------------------- steps

std::uint8_t TSetupForm::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (m_close_now)
        return 1;
    if (m_action == Action::none) {
        // A value read last may turn out to have been a stale line while the window rests.
        m_seq.watch_taken(*g->commproc);
        if (m_cancel_request && !has_rule(TSetupRule::cancel)) {
            // A Cancel that came while a step ran: the step has ended.
            m_cancel_request = false;
            if (!restoring)
                cancel_now();
            return 0;
        }
        if (get_state() == prog_read_basic) {
            start(Action::first_read);
        } else if ((!m_change_undo.empty() || !m_parts_undo.empty()) && !restoring) {
            // A refused part of a change: what went before it goes back first.
            start(Action::undo_change);
            return 0;
        } else if (m_doubt.active && !restoring && g->commproc->line_fault_count() != m_doubt.faults) {
            // A change of several writes met a fault on the line: what it wrote is read back
            // before anything else goes out.
            m_doubt_checking = true;
            start(Action::check);
            return 0;
        } else {
            if (m_doubt.active && std::none_of(reread_pending.begin(), reread_pending.end(), [](bool b) { return b; }))
                m_doubt.active = false;  // read back over a clean line: the answers were its own
            const std::uint8_t r = dispatch();
            if (r == 1)
                return 1;
            if (m_action == Action::none)
                return 0;
            // The action starts on the next tick, as the dispatcher only selects.
            return 0;
        }
    }
    const Action running = m_action;
    const TDriveSequence::Status s = m_seq.step(*g->commproc, handle());
    if (s == TDriveSequence::Status::running || s == TDriveSequence::Status::cleared)
        return 0;
    const QStringList failures = m_seq.refused_objects() + m_seq.unread_objects();
    if (running == Action::write || running == Action::own || running == Action::undo_change)
        // A write in doubt or refused may still have reached the drive.
        for (const QString& o : m_seq.taken_objects() + m_seq.refused_objects())
            note_own_write(o);
    if (running == Action::first_read) {
        // What the window's own steps of the first read could not read keeps OK from
        // confirming as an unread value does.
        for (const QString& o : m_seq.unread_objects()) {
            bool counted = false;
            for (std::size_t i = 0; i < m_values.size() && !counted; ++i)
                counted = m_read_state[i] == read_failed && m_values[i].object.compare(o, Qt::CaseInsensitive) == 0;
            if (!counted && !m_own_unread.contains(o, Qt::CaseInsensitive))
                m_own_unread << o;
        }
    }
    if (running == Action::write && m_write_value >= 0) {
        // A window that writes a value with steps of its own (added as the write runs, or a
        // second word before the value's own): any refusal in the value's write counts as the
        // value's, so OK names it and confirms nothing.
        const auto i = static_cast<std::size_t>(m_write_value);
        if (!m_seq.refused_objects().isEmpty() && m_refusal[i].isEmpty()) {
            m_write_refused = true;
            m_refusal[i] = m_seq.last_refusal();
            m_refusal_unsent[i] = m_seq.last_refusal_unsent();
        }
        // A part of the change that no value holds is named by its own caption.
        for (const QString& o : m_seq.taken_objects())
            m_parts_refused.removeAll(o);
        for (const QString& o : m_seq.refused_objects())
            if (std::any_of(m_change_parts.begin(), m_change_parts.end(),
                            [&](const ChangePart& p) { return p.object.compare(o, Qt::CaseInsensitive) == 0; }) &&
                !m_parts_refused.contains(o, Qt::CaseInsensitive))
                m_parts_refused << o;
        // After a fault on the line a refusal may have been another write's late answer, and
        // the write it was taken for may be in the drive: it goes back with the rest.
        QStringList went = m_seq.taken_objects();
        if (g->commproc->line_fault_count() != m_write_faults)
            went += m_seq.refused_objects();
        m_change_cut = m_change_cut || !m_seq.unread_objects().isEmpty();
        const bool cut_short = !m_seq.refused_objects().isEmpty() || m_write_refused || s != TDriveSequence::Status::done;
        if (cut_short && m_seq.refused_objects().isEmpty() && m_refusal[i].isEmpty() &&
            g->commproc->line_fault_count() != m_write_faults)
            // Stopped short by a fault on the line (a late refusal taken for a read's answer): the
            // change goes back, and nothing else would say so.
            error_msg(own_text(k_change_in_doubt).arg(value_caption(m_write_value)));
        change_write_ended(m_write_value, cut_short, went);
        show_troubles();
    }
    if (running == Action::own) {
        // The window's own writes: a refusal stays until the drive takes the object again.
        for (const QString& o : m_seq.taken_objects())
            m_own_refused.removeAll(o);
        for (const QString& o : m_seq.refused_objects())
            if (!m_own_refused.contains(o))
                m_own_refused << o;
        const bool faulted = g->commproc->line_fault_count() != m_write_faults;
        if (!m_seq.refused_objects().isEmpty()) {
            // As for an input's write: after a line fault the refused write may be in the drive.
            QStringList went = m_seq.taken_objects();
            if (faulted)
                went += m_seq.refused_objects();
            own_change_refused(went);
        } else if (faulted && m_seq.taken_objects().size() > 1) {
            // A change of several values whose answers were in doubt is not proven whole: it
            // goes back as after a refusal, and the user is told.
            QStringList names;
            for (const QString& o : m_seq.taken_objects())
                if (const QString n = own_write_caption(o); !names.contains(n))
                    names << n;
            error_msg(own_text(k_change_in_doubt).arg(names.join(QStringLiteral(", "))));
            own_change_refused(m_seq.taken_objects());
        }
    }
    m_seq.clear(g->commproc, handle());
    if (running == Action::check) {
        m_action = Action::none;
        what_ctr = 0;
        judge_change_in_doubt();
        check_done();
        return 0;
    }
    const QStringList ok_failures = m_ok_snapshot ? m_ok_failures : failures;
    if (running == Action::ok && !ok_failures.isEmpty() && m_close_after) {
        // The confirmation did not reach the drive: the window stays open and says so.
        m_action = Action::none;
        what_ctr = 0;
        m_close_after = false;
        QStringList names;
        for (const QString& f : ok_failures)
            if (const QString n = object_caption(f); !names.contains(n))
                names << n;
        error_msg(own_text(own::step_not_confirmed).arg(names.join(QStringLiteral(", "))));
        ok_not_confirmed();
        return 0;
    }
    m_action = Action::none;
    what_ctr = 0;
    if (running == Action::write && !m_write_refused && s != TDriveSequence::Status::done && ok_request) {
        // The write did not get through: OK is not confirmed. (A value the drive refused stays
        // with OK, which names it and confirms nothing.) The window is the user's again.
        ok_request = false;
        ok_not_confirmed();
    }
    if (running == Action::first_read && s == TDriveSequence::Status::done)
        return 0;  // finish_first_read ran as the sequence's last step
    if (m_close_after && s == TDriveSequence::Status::done) {
        m_close_after = false;
        return 1;
    }
    m_close_after = false;
    return 0;
}

void TSetupForm::start(Action action, int value)
{
    m_seq.clear(&proc(), handle());
    m_action = action;
    m_close_after = false;
    m_write_refused = false;
    m_write_value = action == Action::write ? value : -1;
    what_ctr = 1;
    switch (action) {
    case Action::first_read:
        m_own_refused.clear();
        m_parts_refused.clear();
        m_own_unread.clear();
        build_first_read(m_seq);
        break;
    case Action::write:
        m_write_faults = proc().line_fault_count();
        // What follows from a refused write (a second object, units, a marker) is not sent.
        m_seq.stop_after_refusal();
        m_seq.record_writes(&m_ledger);
        build_write(value, m_seq);
        break;
    case Action::reread: build_reread(value, m_seq); break;
    case Action::restore:
        build_restore(m_seq);
        m_close_after = true;
        break;
    case Action::ok:
        m_ok_snapshot = false;
        add_ok_steps(m_seq);
        // What the close steps put back is not the step's confirmation: told by its own check.
        m_seq.local([this] {
            m_ok_failures = m_seq.refused_objects() + m_seq.unread_objects();
            m_ok_snapshot = true;
        });
        add_close_steps(m_seq);
        add_moved_check(m_seq);
        m_close_after = true;
        break;
    case Action::save_reset: build_save_reset(m_seq); break;
    case Action::own: break;  // the window built it already
    case Action::leave:
        add_close_steps(m_seq);
        add_moved_check(m_seq);
        m_close_after = true;
        break;
    case Action::cyclic: break;  // built by the dispatcher
    case Action::check: m_ledger.add_check(m_seq, proc(), false); break;
    case Action::undo_change:
        m_seq.record_writes(&m_ledger);
        build_undo_change(m_seq);
        break;
    case Action::none: break;
    }
}

std::vector<int> TSetupForm::dispatch_order() const
{
    if (!m_dispatch_order.empty())
        return m_dispatch_order;
    std::vector<int> order(m_values.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    return order;
}

std::uint8_t TSetupForm::dispatch()
{
    for (TSetupRule rule : m_rules) {
        switch (rule) {
        case TSetupRule::restoring:
            if (restoring) {
                start(Action::restore);
                return 0;
            }
            break;
        case TSetupRule::ok:
            if (ok_request && !ok_waits_for_inputs()) {
                // Answers in doubt since a write: the drive's values read back first.
                if (start_check())
                    return 0;
                ok_request = false;
                // A value unread or refused: the step cannot be confirmed, the window stays.
                if (ok_blocked())
                    return 0;
                start(Action::ok);
                return 0;
            }
            break;
        case TSetupRule::close:
            if (close_request) {
                start(Action::leave);
                if (!m_seq.empty())
                    return 0;
                m_action = Action::none;
                what_ctr = 0;
                return 1;
            }
            break;
        case TSetupRule::own: {
            m_seq.clear(&proc(), handle());
            if (add_own_action(m_seq)) {
                // What follows from a refused write of the window's own is not sent either.
                m_seq.stop_after_refusal();
                // Its writes are the window's as much as an input's: OK checks them after a
                // line fault like any other.
                m_seq.record_writes(&m_ledger);
                m_write_faults = proc().line_fault_count();
                m_action = Action::own;
                m_close_after = false;
                what_ctr = 1;
                return 0;
            }
            m_seq.clear(&proc(), handle());
            break;
        }
        case TSetupRule::save_reset:
            if (save_reset_request) {
                if (start_check())
                    return 0;
                save_reset_request = false;
                start(Action::save_reset);
                return 0;
            }
            break;
        case TSetupRule::inputs:
            // A value without the drive's value is never written, whatever the window wants.
            for (int i : dispatch_order())
                if (!value_unread(i) && write_wanted(i)) {
                    start(Action::write, i);
                    return 0;
                }
            break;
        case TSetupRule::rereads:
            for (int i : dispatch_order())
                if (reread_pending[static_cast<std::size_t>(i)]) {
                    start(Action::reread, i);
                    return 0;
                }
            break;
        case TSetupRule::inputs_with_rereads:
            for (int i : dispatch_order()) {
                if (is_changed(i)) {
                    start(Action::write, i);
                    return 0;
                }
                if (reread_pending[static_cast<std::size_t>(i)]) {
                    start(Action::reread, i);
                    return 0;
                }
            }
            break;
        case TSetupRule::cancel:
            if (m_cancel_request) {
                m_cancel_request = false;
                cancel_now();
                // The restore (or the close) follows on the next pass.
                return 0;
            }
            break;
        case TSetupRule::cyclic: {
            TDriveSequence seq;
            if (add_cyclic_steps(seq)) {
                start(Action::cyclic);
                // Appended, not assigned: the running sequence keeps watching the answer of the
                // value it read last (TDriveSequence::watch_taken).
                m_seq.append(seq);
                return 0;
            }
            break;
        }
        }
    }
    return 0;
}

bool TSetupForm::start_check()
{
    if (!m_ledger.in_doubt(proc()))
        return false;
    start(Action::check);
    return true;
}

void TSetupForm::judge_change_in_doubt()
{
    const bool for_change = m_doubt_checking;
    m_doubt_checking = false;
    if (!m_doubt.active)
        return;
    if (!for_change && proc().line_fault_count() == m_doubt.faults)
        return;  // the line is still clean since the change: its own check comes if it faults
    QStringList names;
    for (const TWriteLedger::Finding& f : m_ledger.findings()) {
        if (f.held || !m_doubt.objects.contains(f.entry.object, Qt::CaseInsensitive))
            continue;
        QString name;
        for (std::size_t i = 0; i < m_values.size() && name.isEmpty(); ++i)
            if (entry_owned_by(f.entry, m_values[i], false))
                name = value_caption(static_cast<int>(i));
        if (name.isEmpty()) {
            // An object of the window's own steps: the change counts as refused on the input
            // that made it, which shows it (and the menu's save names it).
            name = object_caption(f.entry.object);
            if (const auto v = static_cast<std::size_t>(m_doubt.value); m_doubt.value >= 0 && m_refusal[v].isEmpty()) {
                m_refusal[v] = f.reason.isEmpty() ? name : f.reason;
                m_refusal_unsent[v] = false;
            }
        }
        if (!names.contains(name))
            names << name;
    }
    const ChangeInDoubt doubt = std::move(m_doubt);
    m_doubt = ChangeInDoubt{};
    if (names.isEmpty())
        return;  // the drive holds all of it
    if (doubt.objects.size() < 2) {
        // One value: the drive kept what it had; its input shows the refusal.
        error_msg(own_text(k_change_not_held).arg(names.join(QStringLiteral(", "))));
        return;
    }
    // Not whole: everything it put into the drive goes back, and the user is told.
    m_change_undo = doubt.written;
    m_parts_undo = doubt.parts;
    m_change_before = doubt.before;
    error_msg(own_text(k_change_in_doubt).arg(names.join(QStringLiteral(", "))));
}

void TSetupForm::check_done()
{
    // What the check found the drive not holding is shown so (refused, the drive's value read
    // again): it is no longer pending, and the menu's save does not write it into the drive
    // again (the processor recorded the writes the drive seemed to take).
    for (const TWriteLedger::Finding& f : m_ledger.findings()) {
        if (f.held)
            continue;
        const TWriteLedger::Entry& n = f.entry;
        TWriteLedger::unsaved(proc()).drop([&n](const TWriteLedger::Entry& e) {
            return e.object.compare(n.object, Qt::CaseInsensitive) == 0 &&
                   e.selector.compare(n.selector, Qt::CaseInsensitive) == 0 && e.index == n.index &&
                   (e.mask & n.mask) != 0 && (e.value & e.mask & n.mask) == (n.value & e.mask & n.mask);
        });
    }
    QStringList failed;
    for (const TWriteLedger::Finding& f : m_ledger.findings()) {
        const TWriteLedger::Entry& e = f.entry;
        const auto owns = [&](const TSetupValue& v, bool exact) { return entry_owned_by(e, v, exact); };
        const bool exact = std::any_of(m_values.begin(), m_values.end(), [&](const TSetupValue& v) { return owns(v, true); });
        bool named = false;
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            const TSetupValue& v = m_values[i];
            if (!owns(v, exact))
                continue;
            named = true;
            // The drive holds it: a refusal taken for it was another request's answer.
            m_refusal[i] = f.held ? QString() : f.reason;
            m_refusal_unsent[i] = false;
            // What the input shows was read while the line was out of step.
            reread_pending[reread_slot(static_cast<int>(i))] = true;
            if (!f.held && !failed.contains(value_caption(static_cast<int>(i))))
                failed << value_caption(static_cast<int>(i));
        }
        if (!f.held && !named) {
            const QString name = TWriteLedger::with_index(object_caption(e.object), e);
            m_check_failures << name;
            failed << name;
        }
    }
    show_troubles();
    if (failed.isEmpty() || ok_request || !save_reset_request)
        return;  // OK names them as it finds them refused
    // Nothing is saved while the drive does not hold what the window shows as written.
    save_reset_request = false;
    m_check_failures.clear();
    error_msg(own_text(own::parameters_not_saved).arg(own_text(own::values_refused_list).arg(failed.join(QLatin1Char('\n')))));
}

std::size_t TSetupForm::reread_slot(int value) const
{
    // The read-back that serves the value: its own, the one it shares, or (a value the
    // dispatcher does not look at) the read-back of a value that reads it along.
    const auto i = static_cast<std::size_t>(value);
    if (m_values[i].reread_as >= 0)
        return static_cast<std::size_t>(m_values[i].reread_as);
    const std::vector<int> order = dispatch_order();
    if (std::find(order.begin(), order.end(), value) != order.end())
        return i;
    for (int j : order)
        for (const TSetupRead& r : m_rereads[static_cast<std::size_t>(j)])
            if (r.value == value)
                return static_cast<std::size_t>(j);
    return i;
}

bool TSetupForm::entry_owned_by(const TWriteLedger::Entry& e, const TSetupValue& v, bool exact) const
{
    // The value whose write it was: of its object and set, the one with the same bits of a
    // shared word, else every one whose bits it wrote.
    const bool in_set = e.selector.compare(QLatin1String("posi_bus0_pointer"), Qt::CaseInsensitive) == 0;
    if (v.pos_set != (in_set ? e.index : -1))
        return false;
    if (v.object.compare(e.object, Qt::CaseInsensitive) != 0)
        return v.also_written.contains(e.object, Qt::CaseInsensitive);
    if (!v.shared_mask || e.mask == ~0u)
        return true;
    return exact ? v.shared_mask == e.mask : (v.shared_mask & e.mask) != 0;
}

QStringList TSetupForm::entry_captions(const TWriteLedger::Entry& e) const
{
    QStringList names;
    for (bool exact : {true, false}) {
        for (std::size_t i = 0; i < m_values.size(); ++i)
            if (entry_owned_by(e, m_values[i], exact) && !names.contains(value_caption(static_cast<int>(i))))
                names << value_caption(static_cast<int>(i));
        if (!names.isEmpty())
            return names;
    }
    return {TWriteLedger::with_index(object_caption(e.object), e)};
}

bool TSetupForm::has_rule(TSetupRule rule) const
{
    return std::find(m_rules.begin(), m_rules.end(), rule) != m_rules.end();
}

bool TSetupForm::ok_waits_for_inputs()
{
    const bool both = has_rule(TSetupRule::inputs_with_rereads);
    if (both || has_rule(TSetupRule::inputs))
        for (std::size_t i = 0; i < m_inputs.size(); ++i)
            if (is_changed(static_cast<int>(i)))
                return true;
    if (both || has_rule(TSetupRule::rereads))
        for (bool pending : reread_pending)
            if (pending)
                return true;
    return false;
}

// ---------------------------------------------------------------- sequences

void TSetupForm::add_select(TDriveSequence& seq, std::uint32_t set) { add_select_position_set(seq, set); }

void TSetupForm::add_value_reads(int value, TDriveSequence& seq)
{
    const TSetupValue& v = m_values[static_cast<std::size_t>(value)];
    if (v.intern_online) {
        add_value_read(value, ReadKind::intern, seq);
        return;
    }
    if (v.read_set)
        add_value_read(value, ReadKind::value, seq);
    if (v.read_intern)
        add_value_read(value, ReadKind::intern, seq);
}

void TSetupForm::remember_caption(int value)
{
    const auto i = static_cast<std::size_t>(value);
    if (!m_inputs[i] || m_values[i].object.isEmpty())
        return;
    const QString title = windowTitle().trimmed();
    const QString caption = value_caption(value);
    const QString named = title.isEmpty() || caption.isEmpty() ? caption : title + QStringLiteral(": ") + caption;
    remember_value_caption(m_values[i].object, named);
    // What is written along with it (a controller's second axis) is named as the value.
    for (const QString& o : m_values[i].also_written)
        remember_value_caption(o, named);
}

void TSetupForm::build_first_read(TDriveSequence& seq)
{
    // Every value is read afresh: what failed last time may come now.
    seq.local([this] {
        // The window's opening, unless it has written since: then the values it found when it
        // opened stay its restore point, and what this read brings is no opening value.
        const bool taken = std::find(m_opening_taken.begin(), m_opening_taken.end(), true) != m_opening_taken.end();
        m_fresh_opening = !m_wrote_since_opening && !(m_keep_first_opening && taken);
        if (m_fresh_opening) {
            // A new record of what the window finds and writes begins with its opening. Read
            // again after a reset, what it moved on its own keeps the opening it found first.
            if (m_opened)
                proc().forget_record_but(handle(), [this](const TCommProc::RecordItem& r) { return r.written && moved_object(r.object); });
            else
                proc().forget_record(handle());
            m_own_writes.clear();
            std::fill(m_opening_taken.begin(), m_opening_taken.end(), false);
        }
        std::fill(m_read_after_write.begin(), m_read_after_write.end(), false);
        m_ledger.clear();
        m_check_failures.clear();
        std::fill(m_read_state.begin(), m_read_state.end(), read_none);
        for (QString& r : m_refusal)
            r.clear();
        for (TDriveInput* in : m_inputs)
            if (in) {
                in->show_read();
                in->show_taken();
            }
        // A refused read is named to the user as this window names the value.
        for (std::size_t i = 0; i < m_values.size(); ++i)
            remember_caption(static_cast<int>(i));
    });
    if (m_first_read_exclusive) {
        // Only once nothing else is under way, so no other window's answer is cut off.
        seq.wait_until([this] { return proc().state() == com_idle; });
        seq.local([this] { exclusive(true, false); });
    }
    add_first_reads(seq);
    seq.local([this] { finish_first_read(); });
    if (m_first_read_exclusive)
        seq.local([this] { exclusive(false, false); });
    add_after_first_read(seq);
}

void TSetupForm::add_first_reads(TDriveSequence& seq)
{
    std::vector<int> order = m_first_read_order;
    if (order.empty())
        for (std::size_t i = 0; i < m_values.size(); ++i)
            order.push_back(static_cast<int>(i));
    std::int32_t selected = -1;  // the set whose fields are being read, under the hold
    for (const int index : order) {
        const TSetupValue& v = m_values[static_cast<std::size_t>(index)];
        if (v.object.isEmpty() || (!v.read_set && !v.read_intern && !v.intern_online))
            continue;
        switch_set(seq, selected, v.pos_set);
        add_value_reads(index, seq);
    }
    switch_set(seq, selected, -1);
    for (const QString& o : m_limit_objects)
        seq.read_limits(o);
    if (m_marker_bit >= 0 && m_marker_in_first_read)
        add_marker_read(seq);
}

void TSetupForm::add_marker_read(TDriveSequence& seq)
{
    seq.read(k_marker_object, ReadKind::value, false, [](std::uint32_t raw) {
        if (TGlob* g = glob(); g && g->save_reset_control)
            g->save_reset_control->set_word(raw);
    });
    seq.only_if([] { return marker_supported(); });
}

void TSetupForm::add_value_read(int value, ReadKind kind, TDriveSequence& seq)
{
    const auto i = static_cast<std::size_t>(value);
    const TSetupValue& v = m_values[i];
    const auto take_set = [this, i, value](std::uint32_t raw) {
        // A Cancel put the opening values into the record: a read-back still on the line then
        // (the typed value, on a slow line) must not become what the restore writes.
        if (!restoring || m_action != Action::reread)
            work[i].set = raw;
        mark_read(value);
        if (m_values[i].was_read)
            m_values[i].was_read(raw);
    };
    // As the request goes out (a guard runs right before it): a read of the first read behind
    // a write of the window to the object (a Stop's zeros) brings no value of the opening.
    const auto sent = [this, i] {
        if (m_action == Action::first_read)
            m_read_after_write[i] = wrote_object(m_values[i].object);
    };
    if (v.intern_online) {
        // The connection decides when the read starts (a parameter file has no internal values).
        seq.read(v.object, ReadKind::intern, v.is_signed, take_set);
        watch_read(value, seq);
        seq.only_if([this, sent] {
            if (proc().get_com_mode() != cm_serial)
                return false;
            sent();
            return true;
        });
        seq.read(v.object, ReadKind::value, v.is_signed, take_set);
        watch_read(value, seq);
        seq.only_if([this, sent] {
            if (proc().get_com_mode() == cm_serial)
                return false;
            sent();
            return true;
        });
        return;
    }
    if (kind == ReadKind::value) {
        seq.read(v.object, kind, v.is_signed, take_set);
        watch_read(value, seq);
        seq.only_if([sent] {
            sent();
            return true;
        });
    } else {
        seq.read(v.object, kind, v.is_signed, [this, i](std::uint32_t raw) {
            if (!restoring || m_action != Action::reread)
                work[i].intern = raw;
            m_intern_unread[i].clear();
        });
        seq.if_unread([this, i](const QString& reason) { m_intern_unread[i] = own_text(own::value_not_read).arg(reason); });
    }
}

void TSetupForm::finish_first_read()
{
    m_opened = true;
    if (m_fresh_opening) {
        m_saved = work;
        // A value never read is no restore point: Cancel leaves it as the drive has it. Nor is
        // one read behind the window's own write: the drive's value of the opening is gone.
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            m_restorable[i] = m_read_state[i] != read_failed && !m_read_after_write[i];
            m_opening_taken[i] = m_restorable[i];
        }
    } else {
        // Read again after the window wrote (a reset on a line fault cleared its written flag):
        // what it wrote goes back to what it found at its opening, and only that; a value it
        // never wrote is as the drive has it now (another window may have changed it).
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            if (m_keep_first_opening || wrote_object(m_values[i].object)) {
                m_restorable[i] = m_opening_taken[i];
                continue;
            }
            m_saved[i] = work[i];
            m_restorable[i] = m_read_state[i] != read_failed && !m_read_after_write[i];
            m_opening_taken[i] = m_restorable[i];
        }
        if (m_wrote_since_opening)
            written = true;
    }
    enable_inputs(true);
    TGlob* g = glob();
    const bool expert = g && g->show_expert_items();
    for (const QPointer<TActPanel>& p : m_panels)
        if (p)
            p->setVisible(expert);
    set_units();
    set_ranges();
    first_read_done();
    // Nothing is typed yet: every input takes the drive's value.
    clear_all_marks();
    show_values();
    show_troubles();
    std::fill(reread_pending.begin(), reread_pending.end(), false);
    set_state(prog_update, what_ctr);
    clear_all_marks();
    fit_window();
    // Ready for typing: the focus in the first input the user reads.
    focus_first_input(this);
}

void TSetupForm::add_value_write(int value, TDriveSequence& seq, bool accept_limited)
{
    const auto i = static_cast<std::size_t>(value);
    const TSetupValue& v = m_values[i];
    // A value without the drive's value is not written, not even as the bits of a word that
    // another value's change writes: the drive keeps what it has (OK names it as unread).
    if (v.object.isEmpty() || value_unread(value))
        return;
    // A refusal of the value's write is kept with the value (OK names it) and shown on its
    // input; each new write of the value starts without it (build_write).
    // What is written along with the value (a controller's second axis) follows only a write
    // of it that the drive did not refuse: a restore or undo refused for the value leaves both
    // as they were, never one axis back and the other not.
    auto refused_now = std::make_shared<bool>(false);
    const auto note_refusal = [this, i, refused_now](const QString& reason) {
        m_write_refused = true;
        m_refusal[i] = reason;
        m_refusal_unsent[i] = m_seq.last_refusal_unsent();
        *refused_now = true;
    };
    if (v.pos_set >= 0)
        add_select(seq, static_cast<std::uint32_t>(v.pos_set));
    if (v.shared_mask) {
        // Other windows write the other bits of the word: only this window's bits change.
        seq.shared_word(v.object, v.shared_mask, [this, i] { return work[i].set; }, v.written);
        if (accept_limited)
            seq.accept_limited();
        if (!v.also_written.isEmpty())
            seq.no_put_back_when_refused();
        seq.if_refused(note_refusal);
        // Without the word as the drive has it the bits are not written: as refused, and the
        // dialogue after it goes on.
        seq.if_unread(note_refusal);
        seq.skip_if_unread();
    } else {
        seq.write(v.object, v.is_signed, [this, i] { return work[i].set; });
        if (accept_limited)
            seq.accept_limited();
        // Refused, it keeps the writes along with it back (below): a later check must not
        // put it back alone either.
        if (!v.also_written.isEmpty())
            seq.no_put_back_when_refused();
        seq.if_refused(note_refusal);
        if (v.written)
            seq.local([this, i] { m_values[i].written(work[i].set); });
    }
    // Nor does it follow a write the drive seemed to take: an "OK!" may have been a stray line
    // ahead of a refusal. The value is read back first, and the second axis written only behind
    // a value shown held (limited by the drive: with what it holds).
    auto first = std::make_shared<std::optional<std::uint32_t>>();
    if (!v.also_written.isEmpty()) {
        auto limited = std::make_shared<bool>(false);
        seq.local([this, first, limited] {
            first->reset();
            *limited = proc().last_answer_kind() == AnswerKind::accepted_error;
        });
        seq.read(v.object, ReadKind::value, v.is_signed, [first](std::uint32_t raw) { *first = raw; });
        seq.only_if([refused_now] { return !*refused_now; });
        seq.local([this, i, first, limited, refused_now, note_refusal] {
            if (*refused_now)
                return;
            const bool in_step = !proc().answer_in_doubt(proc().answer_serial());
            if (!first->has_value() || !in_step || (**first != work[i].set && !*limited)) {
                first->reset();
                note_refusal(own_text(k_first_not_held));
            }
        });
    }
    for (const QString& o : v.also_written) {
        seq.write(o, v.is_signed, [this, i, first] { return first->value_or(work[i].set); });
        seq.only_if([refused_now] { return !*refused_now; });
    }
    if (v.pos_set >= 0)
        seq.release();
}

void TSetupForm::add_marker_write(TDriveSequence& seq)
{
    if (m_marker_bit < 0)
        return;
    const std::uint32_t bit = 1u << m_marker_bit;
    // The marker word carries the bits of several windows as well.
    seq.shared_word(
        k_marker_object, bit,
        [] {
            TGlob* g = glob();
            return g && g->save_reset_control ? g->save_reset_control->get_word() : 0u;
        },
        [](std::uint32_t word) {
            if (TGlob* g = glob(); g && g->save_reset_control)
                g->save_reset_control->set_word(word);
        });
    seq.only_if([] { return marker_supported(); });
}

void TSetupForm::build_write(int value, TDriveSequence& seq)
{
    const auto i = static_cast<std::size_t>(value);
    seq.local([this, value, i] {
        m_written_before = written;
        m_refusal[i].clear();
        change_write_started(value);
        remember_caption(value);
        prepare_write(value);
        written = true;
        clear_mark(value);
        reread_pending[m_values[i].reread_as >= 0 ? static_cast<std::size_t>(m_values[i].reread_as) : i] = true;
        take_inputs();
        if (m_values[i].needs_reset && m_marker_bit >= 0) {
            if (TGlob* g = glob(); g && g->save_reset_control)
                g->save_reset_control->set_flag(static_cast<std::uint16_t>(m_marker_bit), true);
        }
        on_write(value);
    });
    add_write_steps(value, seq);
    if (m_values[i].needs_reset)
        add_marker_write(seq);
}

// Every write of a value is a change of its own, and values of one change group make one
// change together: when the drive refuses a write of it, nothing more of it is written, and
// what it put into the drive before goes back.
namespace {
constexpr int k_single_change = -2;
}

void TSetupForm::change_write_started(int value)
{
    const int group = m_values[static_cast<std::size_t>(value)].change_group;
    if (group >= 0 && group == m_change_group)
        return;
    m_change_group = group >= 0 ? group : k_single_change;
    m_change_before = work;
    m_change_written.clear();
    m_change_parts.clear();
    m_change_taken.clear();
    m_change_cut = false;
    m_change_faults = m_write_faults;
}

void TSetupForm::add_change_part(TDriveSequence& seq, const QString& object, bool is_signed,
                                 std::function<std::uint32_t()> value, std::function<std::uint32_t()> before)
{
    seq.local([this, object, is_signed, before = std::move(before)] {
        m_change_parts.push_back({object, is_signed, before()});
    });
    seq.write(object, is_signed, std::move(value));
}

void TSetupForm::change_write_ended(int value, bool refused, const QStringList& taken)
{
    const int group = m_values[static_cast<std::size_t>(value)].change_group;
    if ((group >= 0 ? group : k_single_change) != m_change_group)
        return;
    // Whatever the write put into the drive (also the words it wrote along) is part of it.
    for (std::size_t u = 0; u < m_values.size(); ++u) {
        const QString& o = m_values[u].object;
        const int v = static_cast<int>(u);
        if (!o.isEmpty() && taken.contains(o, Qt::CaseInsensitive) && m_values[u].pos_set < 0 &&
            std::find(m_change_written.begin(), m_change_written.end(), v) == m_change_written.end())
            m_change_written.push_back(v);
    }
    // The save/reset marker written along is no value of the change.
    for (const QString& o : taken)
        if (!m_change_taken.contains(o, Qt::CaseInsensitive) && o.compare(k_marker_object, Qt::CaseInsensitive) != 0)
            m_change_taken << o;
    if (!refused) {
        if (group >= 0)
            for (std::size_t u = 0; u < m_values.size(); ++u)
                if (m_values[u].change_group == group && static_cast<int>(u) != value && is_changed(static_cast<int>(u)))
                    return;  // the change goes on
        // Objects written along with one value (a controller's second axis) are values of the
        // change as much as the value: the drive holds both axes or neither.
        const bool several = m_change_taken.size() > 1;
        if (several || ((m_change_cut || group >= 0) && !m_change_taken.isEmpty())) {
            // Several values (or one of a change declared as several, or whose change stopped
            // short), taken as far as the answers tell: proven once read back over a clean line.
            m_doubt.active = true;
            m_doubt.faults = m_change_faults;
            m_doubt.value = value;
            m_doubt.objects = m_change_taken;
            m_doubt.written = m_change_written;
            m_doubt.before = m_change_before;
            m_doubt.parts.clear();
            for (const ChangePart& p : m_change_parts)
                if (m_change_taken.contains(p.object, Qt::CaseInsensitive) &&
                    std::none_of(m_doubt.parts.begin(), m_doubt.parts.end(),
                                 [&](const ChangePart& u) { return u.object.compare(p.object, Qt::CaseInsensitive) == 0; }))
                    m_doubt.parts.push_back(p);
        }
        m_change_taken.clear();
        m_change_group = -1;
        m_change_written.clear();
        m_change_parts.clear();
        return;
    }
    // Nothing that follows from the refused part is written: the other parts show what the
    // drive holds again, and those already written go back.
    for (std::size_t u = 0; group >= 0 && u < m_values.size(); ++u) {
        if (m_values[u].change_group != group || static_cast<int>(u) == value)
            continue;
        if (is_changed(static_cast<int>(u)))
            clear_mark(static_cast<int>(u));
        reread_pending[u] = true;
    }
    m_change_undo = m_change_written;
    m_change_written.clear();
    m_change_taken.clear();
    // The parts of the window's own steps the drive took (a part written twice goes back to
    // what it held before the first write).
    m_parts_undo.clear();
    for (const ChangePart& p : m_change_parts)
        if (taken.contains(p.object, Qt::CaseInsensitive) &&
            std::none_of(m_parts_undo.begin(), m_parts_undo.end(),
                         [&](const ChangePart& u) { return u.object.compare(p.object, Qt::CaseInsensitive) == 0; }))
            m_parts_undo.push_back(p);
    m_change_parts.clear();
    m_change_group = -1;
}

void TSetupForm::build_undo_change(TDriveSequence& seq)
{
    const std::vector<int> undo = std::move(m_change_undo);
    const std::vector<ChangePart> parts = std::move(m_parts_undo);
    const std::vector<Entry> before = m_change_before;
    m_change_undo.clear();
    m_parts_undo.clear();
    // What the change wrote is no longer pending: neither OK's check nor the menu's save writes
    // it again (the undo's own writes are recorded after this).
    const auto of_change = [this, &undo, &parts](const TWriteLedger::Entry& e) {
        for (const ChangePart& p : parts)
            if (p.object.compare(e.object, Qt::CaseInsensitive) == 0)
                return true;
        for (int u : undo)
            if (entry_owned_by(e, m_values[static_cast<std::size_t>(u)], false))
                return true;
        return false;
    };
    m_ledger.drop(of_change);
    TWriteLedger::unsaved(proc()).drop(of_change);
    // Everything put back is read back: only what the drive holds again counts as undone, and
    // what it would not take back is named.
    m_undo_check.record(seq);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        seq.write(it->object, it->is_signed, [v = it->before] { return v; }).accept_limited();
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        const int u = *it;
        const auto i = static_cast<std::size_t>(u);
        if (value_unread(u))
            continue;
        seq.local([this, i, before] {
            work[i] = before[i];
            reread_pending[m_values[i].reread_as >= 0 ? static_cast<std::size_t>(m_values[i].reread_as) : i] = true;
        });
        add_value_write(u, seq, true);
    }
    after_undo_change(seq);
    m_undo_check.add_check_and_say(seq, proc(), [this](const TWriteLedger::Entry& e) { return entry_captions(e); }, false);
}

void TSetupForm::add_write_steps(int value, TDriveSequence& seq)
{
    add_value_write(value, seq);
    add_after_write(value, seq);
}

void TSetupForm::add_reread_steps(int value, TDriveSequence& seq)
{
    const auto i = static_cast<std::size_t>(value);
    std::vector<TSetupRead> reads = m_rereads[i];
    if (reads.empty() && !m_values[i].object.isEmpty())
        reads.push_back({value, m_values[i].read_intern ? ReadKind::intern : ReadKind::value});
    // After a refused write (or a refused undo of one) the input shows what the drive holds,
    // not what it was refused: a re-read of internal values only reads the set value first.
    const TSetupValue& v = m_values[i];
    if (!m_refusal[i].isEmpty() && !v.object.isEmpty() && v.read_set && !v.intern_online && !v.shared_mask &&
        std::none_of(reads.begin(), reads.end(), [value](const TSetupRead& r) { return r.value == value && r.kind == ReadKind::value; }))
        reads.insert(reads.begin(), {value, ReadKind::value});
    std::int32_t selected = -1;
    for (const TSetupRead& r : reads) {
        switch_set(seq, selected, m_values[static_cast<std::size_t>(r.value)].pos_set);
        add_value_read(r.value, r.kind, seq);
    }
    switch_set(seq, selected, -1);
}

void TSetupForm::build_reread(int value, TDriveSequence& seq)
{
    const auto i = static_cast<std::size_t>(value);
    add_reread_steps(value, seq);
    seq.local([this, value, i] {
        if (!is_changed(value))
            reread_done(value);
        reread_pending[i] = false;
        reread_finished(value);
        // A window that shows its values without show_input: an unread one stays blank.
        show_troubles();
        fit_window();
    });
}

void TSetupForm::reread_done(int value)
{
    (void)value;
    show_values();
}

ReadKind TSetupForm::online_kind() const
{
    return proc().get_com_mode() == cm_serial ? ReadKind::intern : ReadKind::value;
}

void TSetupForm::build_restore(TDriveSequence& seq)
{
    // Every restore write (the window's own steps' too) is read back once they have all run:
    // only what the drive holds again counts as restored.
    m_restore_check.record(seq);
    add_before_restore(seq);
    std::vector<int> order = m_restore_order;
    if (order.empty())
        for (std::size_t i = 0; i < m_values.size(); ++i)
            order.push_back(static_cast<int>(i));
    // Only values the first read brought go back: a value never read has no restore point.
    const auto restored = [this](std::size_t i) {
        return (m_inputs[i] || m_values[i].restore_unbound) && m_restorable[i];
    };
    m_withheld.clear();
    // A value written and then not read back has no drive's value to write over: the restore
    // passes it over, and says so.
    // So does a setpoint never read that a Stop may have changed since: it has no value of the
    // opening to go back to.
    // So does a value the window wrote (or stopped) without its value of the opening: one it
    // could not read before, or read only after its own write.
    // A value the window leaves as it is on purpose is named when the drive holds another value
    // than at the opening.
    if (m_at_cancel.size() != m_values.size())
        m_at_cancel = work;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const TSetupValue& v = m_values[i];
        if (v.object.isEmpty())
            continue;
        const QString caption = value_caption(static_cast<int>(i)) + QStringLiteral(": ");
        if (v.kept_on_cancel) {
            const std::uint32_t mask = v.shared_mask ? v.shared_mask : ~0u;
            if ((m_inputs[i] || v.restore_unbound) &&
                (!m_restorable[i] || value_unread(static_cast<int>(i)) || ((m_at_cancel[i].set ^ m_saved[i].set) & mask)))
                m_withheld << caption + v.kept_on_cancel();
            continue;
        }
        if (restored(i) && value_unread(static_cast<int>(i)))
            m_withheld << caption + m_unread_reason[i];
        else if (!m_restorable[i] && (m_inputs[i] || v.restore_unbound) && (v.moves_motor || wrote_object(v.object)))
            m_withheld << caption + own_text(own::no_opening_value);
    }
    add_setpoint_guard(seq, restored);
    std::vector<bool> done(m_values.size(), false);
    for (int v : order) {
        const auto i = static_cast<std::size_t>(v);
        if (done[i] || !restored(i))
            continue;
        done[i] = true;
        // The parts of one shared word (bytes or bits that inputs of their own edit) go back
        // in one write of the word.
        std::vector<std::size_t> parts{i};
        std::uint32_t mask = m_values[i].shared_mask;
        if (mask && m_values[i].also_written.isEmpty())
            for (int w : order) {
                const auto j = static_cast<std::size_t>(w);
                const TSetupValue& o = m_values[j];
                if (!done[j] && restored(j) && o.shared_mask && !(o.shared_mask & mask) && o.also_written.isEmpty() &&
                    o.pos_set == m_values[i].pos_set && o.object.compare(m_values[i].object, Qt::CaseInsensitive) == 0) {
                    parts.push_back(j);
                    mask |= o.shared_mask;
                    done[j] = true;
                }
            }
        if (parts.size() == 1)
            add_value_write(v, seq, m_values[i].restore_accepts_limited);
        else
            add_parts_write(parts, seq);
    }
    add_after_restore(seq);
    m_restore_check.also_check([this] {
        std::vector<TWriteLedger::Entry> all = record_to_check();
        for (TWriteLedger::Entry& e : moved_to_check(true))
            all.push_back(std::move(e));
        return all;
    });
    m_restore_check.add_check_and_say(
        seq, proc(), [this](const TWriteLedger::Entry& e) { return entry_captions(e); }, true,
        [this] { return m_withheld; });
    // The program's copy of the marker word follows what the drive holds again.
    const std::vector<TWriteLedger::Entry> moved = moved_to_check(true);
    if (std::any_of(moved.begin(), moved.end(), [](const TWriteLedger::Entry& e) { return e.with_rest; }))
        add_marker_read(seq);
    add_close_steps(seq);
}

bool TSetupForm::restored_on_cancel(std::size_t i) const
{
    const TSetupValue& v = m_values[i];
    return !v.object.isEmpty() && (m_inputs[i] || v.restore_unbound) && m_restorable[i] &&
           !value_unread(static_cast<int>(i)) && !v.kept_on_cancel && !v.moves_motor;
}

void TSetupForm::openings_from_record()
{
    const std::vector<TCommProc::RecordItem>& record = proc().window_record(handle());
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const TSetupValue& v = m_values[i];
        if (!restored_on_cancel(i) || v.shared_mask || v.pos_set >= 0)
            continue;
        for (const TCommProc::RecordItem& r : record)
            if (r.written && r.opening_known && r.selector.isEmpty() &&
                r.object.compare(v.object, Qt::CaseInsensitive) == 0)
                m_saved[i].set = r.opening;
    }
}

std::vector<TWriteLedger::Entry> TSetupForm::record_to_check()
{
    std::vector<TWriteLedger::Entry> out;
    const std::vector<TCommProc::RecordItem>& record = proc().window_record(handle());
    const QString set_pointer = QStringLiteral("posi_bus0_pointer");
    const auto item = [&](const QString& object, std::int32_t set) -> const TCommProc::RecordItem* {
        for (const TCommProc::RecordItem& r : record)
            if (r.written && r.mask && r.object.compare(object, Qt::CaseInsensitive) == 0 &&
                (set < 0 ? r.selector.isEmpty()
                         : r.selector.compare(set_pointer, Qt::CaseInsensitive) == 0 && r.index == set))
                return &r;
        return nullptr;
    };
    const auto add = [&out](const TWriteLedger::Entry& e) {
        for (const TWriteLedger::Entry& o : out)
            if (o.object.compare(e.object, Qt::CaseInsensitive) == 0 && o.index == e.index && (o.mask & e.mask))
                return;
        out.push_back(e);
    };
    // The values the restore puts back, each object the window wrote of them (a second axis
    // after its first), with the value of the opening.
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (!restored_on_cancel(i))
            continue;
        const TSetupValue& v = m_values[i];
        QStringList objects{v.object};
        objects += v.also_written;
        for (const QString& o : objects) {
            if (!item(o, v.pos_set))
                continue;
            TWriteLedger::Entry e;
            e.object = o;
            e.is_signed = v.is_signed;
            e.mask = o == v.object && v.shared_mask ? v.shared_mask : ~0u;
            e.value = m_saved[i].set & e.mask;
            if (v.pos_set >= 0) {
                e.selector = set_pointer;
                e.index = v.pos_set;
            }
            e.taken = true;
            e.puts_back = true;
            if (o != v.object)
                e.follows = v.object;
            add(e);
        }
    }
    // Every other object the window wrote: what the engine's values do not cover is read back
    // against the opening, and named where the drive holds another value.
    static const OwnText not_put_back{"nicht zurückgesetzt: das Fenster setzt es beim Abbrechen nicht zurück",
                               "not restored: this window does not put it back on Cancel",
                               "non restauré : cette fenêtre ne le remet pas à l'annulation"};
    for (const TCommProc::RecordItem& r : record) {
        if (!r.written || !r.mask)
            continue;
        // What the window moved on its own (pointers, the save/reset marker, what its close
        // steps put back) goes back after the rest (moved_to_check).
        if (r.object.compare(set_pointer, Qt::CaseInsensitive) == 0 ||
            r.object.compare(QLatin1String("ftd_pointer_course_prog"), Qt::CaseInsensitive) == 0 ||
            r.object.compare(k_marker_object, Qt::CaseInsensitive) == 0 || put_back_on_close(r.object) ||
            working_state(r.object))
            continue;
        const bool in_set = r.selector.compare(set_pointer, Qt::CaseInsensitive) == 0;
        if (!r.selector.isEmpty() && !in_set)
            continue;
        // Covered: what the restore's own values put back and check above. A value the restore
        // leaves (kept on Cancel, never read, without an input) covers nothing.
        std::uint32_t covered = 0;
        for (std::size_t j = 0; j < m_values.size(); ++j) {
            const TSetupValue& v = m_values[j];
            if (restored_on_cancel(j) &&
                (v.object.compare(r.object, Qt::CaseInsensitive) == 0 || v.also_written.contains(r.object, Qt::CaseInsensitive)) &&
                v.pos_set == (in_set ? r.index : -1))
                covered |= v.object.compare(r.object, Qt::CaseInsensitive) == 0 && v.shared_mask ? v.shared_mask : ~0u;
        }
        const std::uint32_t mask = r.mask & ~covered;
        if (!mask)
            continue;
        TWriteLedger::Entry e;
        e.object = r.object;
        e.is_signed = r.is_signed;
        e.mask = mask;
        e.value = r.opening & mask;
        e.selector = r.selector;
        e.index = r.index;
        e.taken = true;
        e.puts_back = true;
        e.read_only = true;
        // Never read before the window wrote it: unless the restore's own steps put it back,
        // there is nothing to compare it with, and it is named.
        e.no_opening = !r.opening_known;
        e.not_held = own_text(r.opening_known ? not_put_back : own::no_opening_value);
        add(e);
    }
    return out;
}

std::vector<TWriteLedger::Entry> TSetupForm::moved_to_check(bool with_marker)
{
    std::vector<TWriteLedger::Entry> out;
    for (const TCommProc::RecordItem& r : proc().window_record(handle())) {
        if (!r.written || !r.mask || !r.selector.isEmpty() || working_state(r.object))
            continue;
        const bool marker = r.object.compare(k_marker_object, Qt::CaseInsensitive) == 0;
        if (!moved_object(r.object) || (marker && !with_marker))
            continue;
        TWriteLedger::Entry e;
        e.object = r.object;
        e.is_signed = r.is_signed;
        e.mask = marker ? r.mask : ~0u;
        e.value = r.opening & e.mask;
        e.taken = true;
        e.puts_back = true;
        e.moved = true;
        // A marker goes back only with the change it marks.
        e.with_rest = marker;
        e.no_opening = !r.opening_known;
        if (e.no_opening)
            e.not_held = own_text(own::no_opening_value);
        out.push_back(e);
    }
    return out;
}

bool TSetupForm::moved_object(const QString& object) const
{
    return object.compare(QLatin1String("posi_bus0_pointer"), Qt::CaseInsensitive) == 0 ||
           object.compare(QLatin1String("ftd_pointer_course_prog"), Qt::CaseInsensitive) == 0 ||
           object.compare(k_marker_object, Qt::CaseInsensitive) == 0 || put_back_on_close(object);
}

void TSetupForm::add_moved_check(TDriveSequence& seq)
{
    if (proc().get_com_mode() != cm_serial || moved_to_check(false).empty())
        return;
    m_close_check.also_check([this] { return moved_to_check(false); });
    m_close_check.add_check_and_say(
        seq, proc(), [this](const TWriteLedger::Entry& e) { return entry_captions(e); }, false);
}

void TSetupForm::set_opening(int value, std::uint32_t set)
{
    if (m_fresh_opening)
        m_saved[static_cast<std::size_t>(value)].set = set;
}

void TSetupForm::copy_opening(int to, int from)
{
    if (!m_fresh_opening)
        return;
    const auto t = static_cast<std::size_t>(to);
    const auto f = static_cast<std::size_t>(from);
    m_saved[t] = m_saved[f];
    m_restorable[t] = m_restorable[f];
    m_opening_taken[t] = m_opening_taken[f];
}

void TSetupForm::note_own_write(const QString& object)
{
    m_wrote_since_opening = true;
    if (!wrote_object(object))
        m_own_writes << object.toLower();
}

bool TSetupForm::wrote_object(const QString& object) const
{
    return m_own_writes.contains(object, Qt::CaseInsensitive);
}

void TSetupForm::queue_own_stop(TStopJob job)
{
    for (const TStopStep& step : job.steps)
        note_own_write(step.object);
    proc().queue_stop(std::move(job));
}

void TSetupForm::take_setpoints_now()
{
    // What the drive holds of each setpoint as the window knows it: the last value it wrote and
    // read back. One still on its way, typed but not sent, refused or not read is not known.
    m_at_cancel = work;
    m_setpoints_now.assign(m_values.size(), std::nullopt);
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (!m_values[i].moves_motor || reread_pending[i] || value_unread(static_cast<int>(i)) ||
            !m_refusal[i].isEmpty() || (m_inputs[i] && m_inputs[i]->changed()))
            continue;
        m_setpoints_now[i] = work[i].set;
    }
}

void TSetupForm::add_setpoint_guard(TDriveSequence& seq, const std::function<bool(std::size_t)>& restored)
{
    // A setpoint the drive holds at 0 now (after a Stop, or typed in) would set the motor
    // turning again if the restore wrote its opening value: while the controller may be active
    // it stays at 0. The status word is read fresh; one that brings no value counts as active,
    // a setpoint the window does not know as 0.
    std::vector<std::size_t> setpoints;
    for (std::size_t i = 0; i < m_values.size(); ++i)
        if (m_values[i].moves_motor && restored(i) && !value_unread(static_cast<int>(i)))
            setpoints.push_back(i);
    if (setpoints.empty() || proc().get_com_mode() != cm_serial)
        return;
    if (m_setpoints_now.size() != m_values.size())
        m_setpoints_now.assign(m_values.size(), std::nullopt);
    seq.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, [](std::uint32_t) {});
    seq.local([this, setpoints] {
        TGlob* g = glob();
        if (g && g->statusregister && !g->statusregister->controller_may_be_active())
            return;
        for (const std::size_t i : setpoints) {
            const std::optional<std::uint32_t>& now = m_setpoints_now[i];
            if (work[i].set == 0 || (now && *now != 0))
                continue;
            work[i].set = 0;
            m_withheld << value_caption(static_cast<int>(i)) + QStringLiteral(": ") + own_text(k_stays_at_zero);
        }
    });
}

void TSetupForm::add_parts_write(const std::vector<std::size_t>& all_parts, TDriveSequence& seq)
{
    std::vector<std::size_t> parts;
    for (const std::size_t j : all_parts)
        if (!value_unread(static_cast<int>(j)))
            parts.push_back(j);
    if (parts.empty())
        return;
    const TSetupValue& first = m_values[parts.front()];
    std::uint32_t mask = 0;
    bool accept_limited = false;
    for (const std::size_t j : parts) {
        mask |= m_values[j].shared_mask;
        accept_limited = accept_limited || m_values[j].restore_accepts_limited;
    }
    const auto note_refusal = [this, parts](const QString& reason) {
        m_write_refused = true;
        for (const std::size_t j : parts) {
            m_refusal[j] = reason;
            m_refusal_unsent[j] = m_seq.last_refusal_unsent();
        }
    };
    if (first.pos_set >= 0)
        add_select(seq, static_cast<std::uint32_t>(first.pos_set));
    seq.shared_word(
        first.object, mask,
        [this, parts] {
            std::uint32_t word = 0;
            for (const std::size_t j : parts)
                word |= work[j].set & m_values[j].shared_mask;
            return word;
        },
        [this, parts](std::uint32_t word) {
            for (const std::size_t j : parts)
                if (m_values[j].written)
                    m_values[j].written(word);
        });
    if (accept_limited)
        seq.accept_limited();
    seq.if_refused(note_refusal);
    seq.if_unread(note_refusal);
    seq.skip_if_unread();
    if (first.pos_set >= 0)
        seq.release();
}

void TSetupForm::add_ok_steps(TDriveSequence& seq)
{
    if (!m_commiss_bits)
        return;
    add_commissioning_bits(seq, m_commiss_bits, true, [](std::uint32_t word) {
        if (TGlob* g = glob())
            g->commiss_state = word;
    });
}

void TSetupForm::exclusive(bool on, bool reset_all)
{
    TGlob* g = glob();
    if (!g || !g->tasklist || on == m_exclusive)
        return;
    m_exclusive = on;
    if (on)
        g->tasklist->preserve_set(objectName(), true, reset_all);
    else
        g->tasklist->preserve_set(QString(), false, reset_all);
}

void TSetupForm::build_save_reset(TDriveSequence& seq, bool reset_others)
{
    TSaveResetHooks h;
    h.status_word = [](std::uint32_t word) {
        if (TGlob* g = glob(); g && g->statusregister)
            g->statusregister->set_stat_sum(word);
    };
    h.confirm = [] { return confirm_param_save(); };
    h.exclusive = [this, reset_others] { exclusive(true, reset_others); };
    h.saved = [this](SaveOutcome outcome, const QString& answer) {
        // Saved only on the drive's "DONE". Else no reset, so nothing unsaved is lost, and this
        // window keeps its restore point. A save in doubt is not sent again: the drive may have
        // restarted and would confirm a save of values it lost.
        const THeldFinding finding = outcome == SaveOutcome::confirmed ? THeldFinding::held() : THeldFinding::unproven({});
        if (!say_held(finding, get_text(tx::parameters_were_saved_1164),
                      own_text(own::parameters_not_saved).arg(save_failure_text(outcome, answer))))
            exclusive(false, false);
    };
    h.restarted = [this] {
        // The drive is back at its power-on rate with the saved values: reconnect, and read
        // everything anew once the main window has found the drive again (or close, when OK
        // ended with the restart).
        const bool closing = m_action == Action::ok;
        m_exclusive = false;
        win_reset();
        if (TTestbedLink* main = testbed_link())
            main->reopen_com();
        set_state(prog_read_basic, what_ctr);
        written = false;
        // Saved and restarted: the next read is a new opening.
        m_wrote_since_opening = false;
        if (TGlob* g = glob(); g && g->tasklist)
            g->tasklist->preserve_set(QString(), false, true);
        m_close_now = closing;
    };
    h.before_restart = [this](TDriveSequence& s) {
        add_output_stage_check(s, [this] {
            // Saved, but no restart: the window stays usable (Cancel, OK again).
            exclusive(false, false);
            // Reached only behind the drive's "DONE".
            say_held(THeldFinding::held(), own_text(own::saved_not_restarted), own_text(own::parameters_not_saved).arg(QString()));
        }, {}, false);
    };
    h.restart_ms = m_restart_ms;
    h.restart_ms_now = m_restart_source;
    add_save_and_reset(seq, proc(), h);
}

}  // namespace tvx
