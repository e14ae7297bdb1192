#include "app/driveconnection.h"

#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/e2elog.h"
#include "app/mainhost.h"
#include "ui/updateform.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "connection/connection.h"

namespace tvx {

namespace {

const QString k_application = QStringLiteral("APPLICATION");
const QString k_error = QStringLiteral("ERROR!");

// The phases of the link (TGlob::conn_phase) that the connection and the search share.
enum LinkPhase : int {
    link_normal = 0,         // connected, or connecting at the preferred rate
    link_searching = 1,      // the baud-rate search steps this window at each rate
    link_reconnecting = 2,   // the port was opened again; the drive is asked anew
    link_search_failed = 3,  // the error handling gave the line up
    link_found = 4,          // the search found the drive and waits for its own end
    link_no_firmware = 5,    // a drive without firmware answered
};

TCommProc& proc() { return *glob()->commproc; }

}  // namespace

TDriveConnection::TDriveConnection(TDriveMachine& machine, TMainHost& main)
    : m_machine(machine), m_main(main), m_seq(machine.sequence())
{
}

void TDriveConnection::connect()
{
    TGlob& g = *glob();
    TCommProc& p = proc();
    p.set_checksum(false);
    const std::uint8_t mode = p.get_com_mode();
    // No serial link, or a search that closed it: whatever drive answers next is not
    // known to be the one a waiting reset or default set was confirmed for.
    if (mode != cm_serial || (g.conn_phase != link_normal && g.conn_phase != link_reconnecting))
        m_machine.forget_drive_requests(QStringLiteral("connection closed"));
    if (mode == cm_no_connection || mode == cm_terminal) {
        set_application_busy_cursor(false);
        return;  // asked again on the next tick
    }
    if (mode == cm_offline) {
        set_application_busy_cursor(false);
        m_machine.identify();
        return;
    }
    switch (g.conn_phase) {
    case link_normal:
    case link_reconnecting:
        find_at_preferred_rate();
        break;
    case link_searching:
        answer_the_search();
        break;
    case link_search_failed:
    case link_found:
        m_machine.halt();
        break;
    case link_no_firmware:
        // An answer of a drive without firmware while errors were inhibited (after "INIT!"
        // or "RESET!"): the error handling resolves it once, as it does otherwise; the
        // phase it leaves decides the next tick.
        if (!m_phase5_reported) {
            m_phase5_reported = true;
            if (connection_services().process_error)
                connection_services().process_error(false);
        }
        if (g.conn_phase == link_no_firmware)
            set_conn_phase(link_normal);
        break;
    default:
        error_msg(QStringLiteral("FATAL error 1 TTestbed.ser_update"));
        m_machine.halt();
        break;
    }
}

void TDriveConnection::ask_boot()
{
    m_seq.local([this] {
        set_conn_phase(link_reconnecting);
        m_boot_arrived = false;
        m_boot_answer.clear();
    });
    // When the error handling gives the line up meanwhile, no answer comes.
    m_seq.command(QStringLiteral("BOOT?"), TimeoutClass(0), [this](bool, const QString& answer) {
             m_boot_arrived = true;
             m_boot_answer = answer;
             glob()->command_answer = answer;
         })
        .give_up_when([] { return glob()->conn_phase == link_search_failed; });
}

void TDriveConnection::reopen(std::function<std::int32_t()> rate)
{
    // Tried again on every tick until the port opens; the drive is asked in the tick after.
    m_seq.wait_until([this, rate] { return m_main.reopen_comport(rate()); });
    m_seq.next_tick();
}

TDriveSequence& TDriveConnection::query_application(std::function<void(const QString& answer)> answered)
{
    m_seq.local([] { set_application_busy_cursor(false); });
    return m_seq.command(QStringLiteral("BOOT?"), TimeoutClass(0), [answered](bool, const QString& answer) {
        TGlob& g = *glob();
        g.command_answer = answer;
        if (proc().get_com_mode() == cm_serial)
            set_com_port_path(g, proc().get_port());
        answered(answer);
    });
}

bool TDriveConnection::boot_refused() const { return m_boot_arrived && m_boot_answer == k_error; }

// The drive asked at `rate`, again while it answers "ERROR!" (three times at most): its
// "APPLICATION" leads to `found`, any other end to `not_found`.
void TDriveConnection::ask_at(std::function<std::int32_t()> rate, Action found, Action not_found)
{
    m_seq.local([this] { m_boot_tries = 2; });
    reopen(std::move(rate));
    const int ask = m_seq.here();
    ask_boot();
    m_seq.local([this, found, not_found] {
        m_ask_again = false;
        if (boot_result() == 1) {
            set_conn_phase(link_normal);
            found();
        } else if (boot_refused() && m_boot_tries > 0) {
            --m_boot_tries;
            m_ask_again = true;
        } else {
            not_found();
        }
    });
    m_seq.again_from(ask, [this] { return m_ask_again; });
}

void TDriveConnection::find_at_preferred_rate()
{
    m_machine.enter(TDriveMachine::step_preferred_rate);
    ask_at([] { return glob()->get_baudrate_pref(); }, [this] { confirm_application(); }, [this] { find_at_9600(); });
}

// At 9600, the rate the drive starts with; found there, it is switched to the preferred rate.
// Not found, the error handling takes over.
void TDriveConnection::find_at_9600()
{
    m_machine.enter(TDriveMachine::step_rate_9600);
    const auto found = [this] {
        if (glob()->get_baudrate_pref() == 9600)
            confirm_application();
        else
            switch_drive_rate();
    };
    ask_at([] { return 9600; }, found, [this] {
        if (m_boot_arrived && match_hex_pattern(m_boot_answer, QStringLiteral("^^^^:ERROR!")))
            error_msg(get_text(tx::pc_communicates_with_unkown_1639));
        const bool no_firmware = glob()->conn_phase == link_no_firmware;
        set_conn_phase(link_normal);
        m_machine.halt();
        // The error handling's strategy resets this window.
        if (!no_firmware && connection_services().process_error)
            connection_services().process_error(false);
    });
}

// The drive answered at 9600: it is told the preferred rate and asked there. When it does not
// answer there, 9600 becomes the preferred rate and the drive must be restarted by hand.
void TDriveConnection::switch_drive_rate()
{
    m_machine.enter(TDriveMachine::step_switch_rate);
    m_seq.command(QStringLiteral("BAUD") + QString::number(glob()->get_baudrate_pref()), TimeoutClass(0),
                  [](bool, const QString& answer) { glob()->command_answer = answer; });
    m_seq.next_tick();
    reopen([] { return glob()->get_baudrate_pref(); });
    ask_boot();
    m_seq.local([this] {
        if (boot_result() == 1) {
            set_conn_phase(link_normal);
            confirm_application();
            return;
        }
        TGlob& g = *glob();
        error_msg(Format(get_text(tx::communication_cannot_be_1663), 9600));
        error_msg(get_text(tx::switch_controller_off_and_1201));
        g.set_baudrate_pref(9600);
        g.save_com_settings();
        proc().reset();
        set_conn_phase(link_normal);
        wait_for_restart();
    });
}

void TDriveConnection::wait_for_restart()
{
    m_machine.enter(TDriveMachine::step_restart);
    m_seq.delay(3000);
    m_seq.local([this] {
        m_main.win_reset();
        if (connection_services().reopen_com)
            connection_services().reopen_com();
        m_main.host_form().set_state(prog_read_basic, m_main.host_form().what_ctr);
    });
}

// The baud-rate search steps the windows at each rate it tries: the drive's answer here ends
// it. Found at another rate than the preferred one, the user chooses which of them stays.
void TDriveConnection::answer_the_search()
{
    m_machine.enter(TDriveMachine::step_search);
    query_application([this](const QString& answer) {
        TGlob& g = *glob();
        TCommProc& p = proc();
        if (p.get_com_mode() == cm_serial) {
            set_conn_phase(link_found);
            g.save_com_port();
        }
        if (answer != k_application && answer != k_error) {
            m_machine.halt();
            return;
        }
        const std::int32_t rate = p.get_baudrate();
        const std::int32_t pref = g.get_baudrate_pref();
        e2e_event(QStringLiteral("search found the drive at %1 baud").arg(rate));
        if (rate == 9600 && pref != 9600) {
            after_search(&TDriveConnection::confirm_application);
        } else if (rate == 9600 || pref == rate) {
            after_search(&TDriveConnection::find_at_preferred_rate);
        } else if (msg_dlg(Format(get_text(tx::communication_could_be_1637), rate, pref), mt_confirmation,
                           mb_yes | mb_no) == mr_yes) {
            set_conn_phase(link_searching);
            switch_found_drive();
        } else {
            error_msg(Format(get_text(tx::preferred_communication_speed_1638), rate));
            g.set_baudrate_pref(rate);
            g.save_com_settings();
            after_search(&TDriveConnection::find_at_preferred_rate);
        }
    });
}

void TDriveConnection::switch_found_drive()
{
    m_seq.command(QStringLiteral("BAUD") + QString::number(glob()->get_baudrate_pref()), TimeoutClass(0),
                  [this](bool, const QString& answer) {
                      TGlob& g = *glob();
                      g.command_answer = answer;
                      m_main.reopen_comport(g.get_baudrate_pref());
                      set_conn_phase(link_found);
                      g.save_com_port();
                  });
    after_search(&TDriveConnection::confirm_application);
}

// The search ends by resetting every window; should the link come back to normal without
// that, `next` follows.
void TDriveConnection::after_search(Phase next)
{
    m_seq.wait_until([] { return glob()->conn_phase == link_normal; });
    m_seq.local([this, next] { (this->*next)(); });
}

// The drive answers at the rate of the port: once more, and only "APPLICATION" counts.
void TDriveConnection::confirm_application()
{
    m_machine.enter(TDriveMachine::step_confirm);
    // A stale or corrupted line is a bad answer (resend, error budget, recovery), never a
    // reason to stop here.
    query_application([this](const QString& answer) {
        if (proc().get_com_mode() == cm_serial) {
            glob()->save_com_settings();
            m_main.show_online_state();
        }
        m_phase5_reported = false;
        if (answer != k_application) {
            m_machine.halt();
            return;
        }
        e2e_event(QStringLiteral("drive found at %1 baud").arg(proc().get_baudrate()));
        m_machine.identify();
    }).expect_answer(k_application);
}

int TDriveConnection::check_boot_answer(bool arrived, const QString& answer) const
{
    if (glob()->conn_phase == link_search_failed)
        return -1;
    if (!arrived)
        return 0;
    return answer == k_application ? 1 : -1;
}

}  // namespace tvx
