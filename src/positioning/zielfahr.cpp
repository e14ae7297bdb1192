/*
 * Turns button clicks into drive commands in two stages. A click handler writes nothing itself: it
 * raises a request flag, and ser_Update, a small state machine over what_ctr, later writes the
 * command word and waits for its answer before it takes up the next request. The number input is
 * the shared source for a start, since a set button puts its number there and Go uses whatever
 * stands in it. The controls stay disabled from win_reset until ser_Update has passed its
 * prog_read_basic stage, where the set range is taken from stat_conf2.
 */
#include "positioning/zielfahr.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/captions.h"
#include "ui/input32.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"
#include "ui/windowkeys.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tvx {

namespace {

constexpr std::uint32_t k_cmd_start_set = 33;
constexpr std::uint32_t k_cmd_homing = 34;
// Bit 15 (0x8000) of stat_conf2: when it is set the panel offers sets 0 to 15, otherwise 0 to 63.
constexpr std::uint32_t k_conf_16_sets = 1u << 15;
const QString k_task = QStringLiteral("zielfahr.pas");

// Values of what_ctr once the window is in prog_update; the two written steps mean that a command
// is out and its answer is awaited.
enum Step : std::int32_t { s_idle = 0, s_start_written, s_homing_written };

}  // namespace

TZielFahrDlg::TZielFahrDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TZielFahrDlg"));
    auto* top = new QVBoxLayout(this);
    gb_zielfahr = new QGroupBox(this);
    gb_zielfahr->setObjectName(QStringLiteral("gb_zielfahr"));
    auto* gl = new QVBoxLayout(gb_zielfahr);
    auto* row = new QHBoxLayout;
    lab_zielpos = new QLabel(gb_zielfahr);
    lab_zielpos->setObjectName(QStringLiteral("lab_zielpos"));
    in_zielpos = new TInput32i(gb_zielfahr);
    in_zielpos->setObjectName(QStringLiteral("in_zielpos"));
    but_go = new QPushButton(QStringLiteral("GO!"), gb_zielfahr);
    but_go->setObjectName(QStringLiteral("but_go"));
    row->addWidget(lab_zielpos);
    row->addWidget(in_zielpos, 1);
    row->addWidget(but_go);
    gl->addLayout(row);
    auto* groups = new QGridLayout;
    for (int gi = 0; gi < 4; ++gi) {
        auto* box = new QGroupBox(gb_zielfahr);
        box->setObjectName(QStringLiteral("Gb_group_%1").arg(gi + 1));
        auto* bl = new QGridLayout(box);
        bl->setSpacing(2);
        for (int k = 0; k < 16; ++k) {
            // Numbers run on from group to group: gi = 2 and k = 5 give set 37, in the first row
            // and sixth column of the third box.
            const int n = gi * 16 + k;
            auto* b = new QPushButton(QString::number(n), box);
            b->setObjectName(n < 16 ? QStringLiteral("but_%1").arg(n) : QStringLiteral("But_%1").arg(n));
            b->setFixedWidth(34);
            bl->addWidget(b, k / 8, k % 8);
            connect(b, &QPushButton::clicked, this, [this, n] {
                // The input is changed before the connection check, so the number is shown even
                // when the start is turned down.
                in_zielpos->set_Value(n);
                if (serial_or_message())
                    m_start_request = true;
            });
            but_set[static_cast<std::size_t>(n)] = b;
        }
        Gb_group[static_cast<std::size_t>(gi)] = box;
        groups->addWidget(box, gi / 2, gi % 2);
    }
    gl->addLayout(groups);
    top->addWidget(gb_zielfahr);

    auto* bottom = new QHBoxLayout;
    but_reffahrt = new QPushButton(this);
    but_reffahrt->setObjectName(QStringLiteral("but_reffahrt"));
    but_ok = new QPushButton(this);
    but_ok->setObjectName(QStringLiteral("OKBtn"));
    but_help = new QPushButton(this);
    but_help->setObjectName(QStringLiteral("HelpBtn"));
    bottom->addWidget(but_reffahrt);
    bottom->addStretch(1);
    bottom->addWidget(but_ok);
    bottom->addWidget(but_help);
    top->addLayout(bottom);

    connect(but_go, &QPushButton::clicked, this, [this] {
        if (serial_or_message())
            m_start_request = true;
    });
    connect(but_reffahrt, &QPushButton::clicked, this, [this] {
        if (serial_or_message())
            m_homing_request = true;
    });
    connect(but_ok, &QPushButton::clicked, this, [this] { close_request = true; });
    // Each set's button, Go and the homing run start a motion.
    QList<QWidget*> starts{but_go, but_reffahrt};
    for (QPushButton* b : but_set)
        starts << b;
    acts_on_drive(starts);
    // Has to follow the creation of the controls, because it disables them through their pointers.
    win_reset();
}

// Asked at each click and not just on opening, so a panel left open raises no request once the
// connection is no longer serial.
bool TZielFahrDlg::serial_or_message() const
{
    if (glob()->commproc->get_com_mode() == cm_serial)
        return true;
    error_msg(get_text(tx::function_needs_serial_41));
    return false;
}

void TZielFahrDlg::enable_controls(bool on)
{
    // Sets 16 to 63 need both the general release and a clear 16-set bit; sets 0 to 15 follow the
    // release alone. OK and Help are left out, so the panel can be closed while the rest is
    // disabled.
    const bool all = on && !(glob()->stat_conf2 & k_conf_16_sets);
    for (int n = 0; n < 64; ++n)
        but_set[static_cast<std::size_t>(n)]->setEnabled(n < 16 ? on : all);
    for (QWidget* w : std::initializer_list<QWidget*>{in_zielpos, but_go, but_reffahrt})
        w->setEnabled(on);
}

void TZielFahrDlg::win_reset() { enable_controls(false); }

void TZielFahrDlg::set_strings()
{
    apply_captions({
        {this, tx::go_destination_492},
        {gb_zielfahr, tx::go_destination_492},
        {lab_zielpos, tx::destination_420, cap_colon},
        {but_reffahrt, tx::start_homing_1033},
        {but_ok, tx::ok_1169},
        {but_help, tx::help_149},
    });
    // Titles count from 1 while sets count from 0: title 1 holds sets 0 to 15, title 4 holds 48 to
    // 63.
    for (int gi = 0; gi < 4; ++gi)
        Gb_group[static_cast<std::size_t>(gi)]->setTitle(get_text(tx::group_720) + QStringLiteral(": %1").arg(gi + 1));
}

std::uint8_t TZielFahrDlg::ser_Update()
{
    TCommProc& p = *glob()->commproc;
    if (state == prog_read_basic) {
        if (what_ctr != 0) {
            badstate();
            return 0;
        }
        enable_controls(true);
        in_zielpos->set_Fraktal(0);
        in_zielpos->set_MinValue(0);
        in_zielpos->set_MaxValue((glob()->stat_conf2 & k_conf_16_sets) ? 15 : 63);
        // m_set is the number last taken for a start, so a number typed but not started is
        // replaced by it after a reset.
        in_zielpos->set_Value(m_set);
        in_zielpos->set_is_Changed(false);
        set_state(prog_update, what_ctr);
        what_ctr = s_idle;
        return 0;
    }
    switch (what_ctr) {
    case s_idle:
        if (m_start_request) {
            // The number shown last is the one started.
            m_set = round_to_int(in_zielpos->Value());
            // The set number goes into the upper 16 bits and the command into the lower 16: set 5
            // gives 5 * 65536 + 33 = 327713 (0x00050021).
            const std::uint32_t word = static_cast<std::uint32_t>(m_set) * 65536u + k_cmd_start_set;
            // The request is cleared only when the write was accepted; otherwise flag and step
            // stay as they are and the next call tries again.
            if (p.write_c_obj_lw(handle(), what_ctr, QStringLiteral("rs232_kommando"), word)) {
                m_start_request = false;
                what_ctr = s_start_written;
            }
        } else if (m_homing_request) {
            // Reached when no start is waiting, so with both requests raised the start goes first
            // and homing follows after its answer. The upper half of the word is 0 here.
            if (p.write_c_obj_lw(handle(), what_ctr, QStringLiteral("rs232_kommando"), k_cmd_homing)) {
                m_homing_request = false;
                what_ctr = s_homing_written;
            }
        } else if (close_request) {
            // Close comes last and only in the idle step, so waiting requests are written and
            // answered before the window reports that it is done.
            return 1;
        }
        break;
    case s_start_written:
    case s_homing_written:
        // Until the answer is there the step is kept, which holds back further commands and a
        // close request.
        if (p.answer_ok(what_ctr))
            what_ctr = s_idle;
        break;
    default:
        badstate();
    }
    return 0;
}

void menu_zielfahr()
{
    if (serial_line_or_tell())
        open_task_window<TZielFahrDlg>(k_task);
}

}  // namespace tvx
