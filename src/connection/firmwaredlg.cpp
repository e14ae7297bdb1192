#include "connection/firmwaredlg.h"

#include "comm/commproc.h"
#include "comm/portlist.h"
#include "comm/srecordfile.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/servo_information.h"
#include "core/statusregister.h"
#include "core/uutil.h"
#include "platform/messageservice.h"
#include "platform/tickclock.h"
#include "connection/boot_baud_dlg.h"
#include "connection/connection.h"
#include "ui/exclusivehold.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace tvx {

namespace {

// Boot-loader states the download reads.
enum : std::int32_t { boot_idle = 0, boot_failed = 2, boot_resend = 3, boot_flash_error = 4, boot_done = 5, boot_ignore = 15 };

QString& dialog_folder()
{
    static QString f;
    return f;
}

// "Description|pattern|..." of the language texts as the file dialog's filters.
const OwnText k_refused_because{"Grund: %s", "Reason: %s", "Raison: %s"};

QStringList file_filters(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1String("*.*"), QLatin1String("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out;
}

}  // namespace

QString firmware_dialog_folder() { return dialog_folder(); }

void set_firmware_dialog_folder(const QString& folder) { dialog_folder() = folder; }

Tfirmwaredlg::Tfirmwaredlg(std::int32_t boot_rate, const QString& file_name, const QStringList& lines, QWidget* parent)
    : tUpdateForm(parent), m_boot_rate(boot_rate), m_file_name(file_name), m_lines(lines)
{
    setObjectName(QStringLiteral("firmwaredlg"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(360);
    Label1->setMinimumHeight(60);
    gau_1 = new QProgressBar(this);
    gau_1->setRange(0, 100);
    QPalette bar = gau_1->palette();
    bar.setColor(QPalette::Highlight, Qt::blue);
    gau_1->setPalette(bar);
    but_cancel = new QPushButton(this);
    but_reset = new QPushButton(QStringLiteral("Reset"), this);
    but_ok = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(but_reset);
    buttons->addWidget(but_cancel);
    buttons->addWidget(but_ok);
    buttons->addStretch();
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    lay->addWidget(gau_1);
    lay->addLayout(buttons);
    connect(but_cancel, &QPushButton::clicked, this, [this] { but_cancelClick(); });
    connect(but_reset, &QPushButton::clicked, this, [this] { but_resetClick(); });
    connect(but_ok, &QPushButton::clicked, this, [this] { but_okClick(); });

    // FormCreate
    if (TTestbedLink* main = testbed_link())
        main->set_menubar_visible(false);
    gau_1->hide();
    // Cancel comes when the loader dialogue can be cancelled (a click before would be lost).
    but_cancel->hide();
    but_reset->hide();
    but_ok->hide();
    m_reset_requested = false;
    m_ok_clicked = false;
    if (TGlob* g = glob())
        g->firmware_open = true;
}

Tfirmwaredlg::~Tfirmwaredlg()
{
    // FormDestroy
    TGlob* g = glob();
    if (!g)
        return;
    g->firmware_open = false;
    if (g->tasklist)
        g->tasklist->preserve_set(QString(), false, true);
    if (g->commproc)
        g->commproc->inhibit_error(false);
    if (TTestbedLink* main = testbed_link())
        main->set_menubar_visible(true);
}

void Tfirmwaredlg::set_strings()
{
    setWindowTitle(get_text(tx::load_firmware_1271));
    but_cancel->setText(get_text(tx::cancel_1166));
    but_ok->setText(get_text(tx::ok_1169));
}

void Tfirmwaredlg::win_reset()
{
    if (!parentWidget()) {
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    update();
}

void Tfirmwaredlg::set_reset_visible(bool drive_was_online)
{
    m_drive_was_online = drive_was_online;
    but_reset->setVisible(drive_was_online);
}

void Tfirmwaredlg::show_result(bool success)
{
    but_cancel->hide();
    gau_1->hide();
    but_ok->show();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, success ? QColor(Qt::green) : QColor(Qt::red));  // green is lime
    setPalette(pal);
    Label1->setText(get_text(success ? tx::firmware_has_been_booted_1269 : tx::switch_controller_off_and_1201));
}

void Tfirmwaredlg::show_progress(int lines_sent)
{
    const int total = total_lines();
    const int percent = total > 0 ? static_cast<int>(std::lround(lines_sent * 100.0 / total)) : 100;
    if (percent == m_percent)
        return;
    m_percent = percent;
    gau_1->setValue(percent);
}

void Tfirmwaredlg::but_cancelClick()
{
    if (TGlob* g = glob())
        g->firmware_cancel = true;
}

bool Tfirmwaredlg::cancelled() const
{
    const TGlob* g = glob();
    return g && g->firmware_cancel;
}

bool Tfirmwaredlg::deadline_passed() const { return get_tick_count() >= m_deadline; }

void Tfirmwaredlg::set_deadline(std::int64_t ms_from_now) { m_deadline = get_tick_count() + ms_from_now; }

void Tfirmwaredlg::reconnect(std::uint8_t mode, std::int32_t rate)
{
    TGlob& g = *glob();
    g.commproc->Close_port();
    g.commproc->Open(mode, com_port_path(g), QString(), rate);
}

std::uint8_t Tfirmwaredlg::end_not_booted(bool reset_processor)
{
    error_box(get_text(tx::servo_has_not_been_1262));
    reconnect(cm_serial, 9600);
    if (reset_processor)
        glob()->commproc->reset();
    glob()->commproc->inhibit_error(true);
    return 1;
}

std::uint8_t Tfirmwaredlg::end_no_communication()
{
    error_msg(get_text(tx::no_communication_40));
    reconnect(cm_serial, 9600);
    return 1;
}

void Tfirmwaredlg::fail(int text_number)
{
    error_msg(get_text(text_number));
    what_ctr = 80;
}

std::uint8_t Tfirmwaredlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return 0;
    return state == prog_read_basic ? step_read() : step_update();
}

// Brings the drive to 9600 baud and opens the line to its boot loader.
std::uint8_t Tfirmwaredlg::step_read()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    switch (what_ctr) {
    case 0:
        but_cancel->hide();
        if (p.state() == com_inactive || p.state() == com_idle) {
            g.tasklist->preserve_set(objectName(), true, true);
            what_ctr = m_drive_was_online ? 10 : 90;
        }
        return 0;
    case 10:
        p.read_c_obj(handle(), what_ctr, QStringLiteral("rs232_stat_sum"));
        return 0;
    case 11: {
        std::uint32_t v = 0;
        if (p.read_c_obj_ok(what_ctr, v)) {
            if (g.statusregister)
                g.statusregister->set_stat_sum(v);
            if (!test_bit(v, 14))
                what_ctr = 21;
            else
                what_ctr = ask_disable_output_stage() ? 10 : 99;
        }
        return 0;
    }
    case 21:
        p.send_command(handle(), what_ctr, Format("BAUD%d", 9600), TimeoutClass(1));
        return 0;
    case 22: {
        QString answer;
        if (p.send_command_ok(what_ctr, answer))
            what_ctr = 90;
        return 0;
    }
    case 90:
        reconnect(cm_bootloader, 9600);
        p.reset();
        what_ctr = 91;
        return 0;
    case 91:
        Label1->setText(
            get_text(m_drive_was_online ? tx::click_on_reset_start_1268 : tx::switch_controller_off_and_1633));
        g.firmware_cancel = false;
        p.inhibit_error(true);
        but_cancel->show();
        m_reset_requested = false;
        set_state(prog_update, what_ctr);
        return 0;
    case 99:
        return 1;
    default:
        badstate();
        return 0;
    }
}

// The boot-loader dialogue: catch the loader, switch its rate, send the lines, start.
std::uint8_t Tfirmwaredlg::step_update()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    bool valid = true;
    switch (what_ctr) {
    case 0:
        if (m_drive_was_online) {
            what_ctr = 2;
            return 0;
        }
        error_msg(get_text(tx::switch_on_device_afterwards_1259));
        p.send_boot_string(QStringLiteral("BOOT?"), QStringLiteral("SERVICE"));
        set_deadline(boot_answer_ms);
        what_ctr = 51;
        return 0;
    case 2:
        if (cancelled())
            return end_not_booted(true);
        if (m_reset_requested) {
            p.send_boot_cmd(QStringLiteral("RESET!"), QString(), false);
            m_attempt = 0;
            m_delay = g.get_usb_delay(0, valid);
            set_deadline(m_delay);
            but_reset->hide();
            what_ctr = 5;
        }
        return 0;
    case 5:
        if (cancelled())
            return end_not_booted(false);
        if (deadline_passed()) {
            // The loader's ">" is not waited for: "BOOT?" tells whether it was caught.
            p.send_boot_cmd(QStringLiteral("service"), QStringLiteral(">"), false);
            p.set_bootstate(boot_idle);
            set_deadline(500);
            what_ctr = 6;
        }
        return 0;
    case 6:
        if (cancelled())
            return end_not_booted(false);
        if (deadline_passed()) {
            p.send_boot_string(QStringLiteral("BOOT?"), QStringLiteral("SERVICE"));
            set_deadline(boot_answer_ms);
            what_ctr = 7;
        }
        return 0;
    case 7:
        if (cancelled())
            return end_not_booted(false);
        if (p.get_bootstate() == boot_done) {
            what_ctr = 13;
        } else if (p.get_bootstate() == boot_failed || deadline_passed()) {
            // Missed the loader: the next reset timing.
            ++m_attempt;
            m_delay = g.get_usb_delay(m_attempt, valid);
            if (!valid)
                return end_no_communication();
            what_ctr = 8;
        }
        return 0;
    case 8:
        p.send_boot_cmd(QStringLiteral("RESET!"), QString(), false);
        set_deadline(m_delay);
        but_reset->hide();
        what_ctr = 5;
        return 0;
    case 51:
        if (cancelled())
            return end_not_booted(false);
        if (p.get_bootstate() == boot_done) {
            p.send_boot_cmd(QStringLiteral("SERVICE"), QStringLiteral(">"), false);
            p.set_bootstate(boot_idle);
            set_deadline(500);
            what_ctr = 52;
        } else if (p.get_bootstate() == boot_failed || deadline_passed()) {
            return end_no_communication();
        }
        return 0;
    case 52:
        if (cancelled())
            return end_not_booted(false);
        if (deadline_passed())
            what_ctr = 13;
        return 0;
    case 13:
        Label1->setText(Format(get_text(tx::servo_communication_speed_set_1263), m_boot_rate));
        p.set_bootstate(boot_ignore);
        p.send_boot_cmd(Format("b%d", m_boot_rate), QString(), false);
        p.start_delay(200);
        what_ctr = 14;
        return 0;
    case 14:
        if (cancelled()) {
            fail(tx::firmware_download_has_been_1200);
            return 0;
        }
        if (p.start_delay_ok(what_ctr)) {
            reconnect(cm_bootloader, m_boot_rate);
            p.inhibit_error(true);
        }
        return 0;
    case 15:
        Label1->setText(get_text(tx::firmware_now_being_loaded_1258));
        m_sent = 0;
        m_percent = -1;
        gau_1->show();
        show_progress(0);
        what_ctr = 16;
        return 0;
    case 16:
        m_last_line = m_lines.value(m_sent);
        m_resends = 0;
        p.send_boot_cmd(m_last_line, QStringLiteral("*"), true);
        ++m_sent;
        show_progress(m_sent);
        set_deadline(line_answer_ms);
        what_ctr = 17;
        return 0;
    case 17: {
        const std::int32_t s = p.get_bootstate();
        if (s == boot_failed) {
            fail(tx::error_at_firmware_download_1270);
        } else if (s == boot_resend) {
            ++m_resends;
            if (m_resends >= resend_limit)
                fail(tx::error_at_firmware_download_1270);
            else
                what_ctr = 70;
        } else if (s == boot_flash_error) {
            fail(tx::flash_eprom_error_at_1370);
        } else if (s != boot_done && deadline_passed()) {
            fail(tx::timeout_at_firmware_download_1297);
        } else if (cancelled()) {
            fail(tx::firmware_download_has_been_1200);
        } else if (s == boot_done) {
            if (m_sent >= total_lines()) {
                Label1->setText(Format(get_text(tx::servo_communication_speed_set_1263), 9600));
                p.set_bootstate(boot_ignore);
                p.send_boot_cmd(Format("b%d", 9600), QString(), false);
                p.reset_can_error();
                p.start_delay(200);
                what_ctr = 18;
            } else {
                what_ctr = 16;
            }
        }
        return 0;
    }
    case 18:
        if (p.start_delay_ok(what_ctr)) {
            reconnect(cm_bootloader, 9600);
            p.inhibit_error(true);
            Label1->setText(get_text(tx::controller_restarted_1267));
            if (g.servo_info)
                g.servo_info->set_basic_read(false);
            p.send_boot_cmd(QStringLiteral("run"), QStringLiteral("%"), false);
            set_deadline(run_answer_ms);
        }
        return 0;
    case 19:
        if (p.get_bootstate() == boot_done) {
            show_result(true);
            what_ctr = 21;
        } else if (cancelled()) {
            fail(tx::firmware_download_has_been_1200);
        } else if (deadline_passed()) {
            fail(tx::timeout_at_firmware_download_1297);
        }
        return 0;
    case 21:
        return m_ok_clicked ? 1 : 0;
    case 70:
        p.send_boot_cmd(m_last_line, QStringLiteral("*"), true);
        set_deadline(line_answer_ms);
        what_ctr = 17;
        return 0;
    case 80:
        show_result(false);
        what_ctr = 81;
        return 0;
    case 81:
        if (!m_ok_clicked)
            return 0;
        reconnect(cm_bootloader, 9600);
        return 1;
    default:
        badstate();
        return 0;
    }
}

void start_firmware_download(const QString& folder)
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return;
    const bool serial = g->commproc->get_com_mode() == cm_serial;
    const QString holder = g->tasklist->get_preserved();
    if (!holder.isEmpty()) {
        g->comm_reserved_msg(holder);
        return;
    }
    QString start = folder;
    if (start.isEmpty())
        start = !g->firmware_folder.isEmpty() ? g->firmware_folder : g->prog_folder + QStringLiteral("firmware");
    if (dialog_folder().isEmpty() && !QDir(start).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        dialog_folder() = start;

    FileDialogRequest request;
    request.title = get_text(tx::load_firmware_1271);
    request.folder = dialog_folder();
    request.filters = file_filters(get_text(tx::firmware_code_1162));
    const QString file = message_service().open_file_name(request);
    if (file.isEmpty()) {
        error_msg(get_text(tx::no_firmware_file_selected_1260));
        reopen_com();
        return;
    }
    dialog_folder() = QFileInfo(file).absolutePath();

    // The whole file is checked before anything goes to the drive.
    TSRecordFile records;
    if (!is_srecord_file(file) || !records.load(file)) {
        const QString why = records.error().isEmpty() ? QStringLiteral("no S0 record first") : records.error();
        comm_log(QStringLiteral("firmware file refused: ") + file + QStringLiteral(": ") + why);
        // The user learns which file and what is wrong with it, not only that it is refused.
        error_box(get_text(tx::file_no_firmware_boot_1261) + QStringLiteral("\r\r") + QDir::toNativeSeparators(file) + QStringLiteral("\r") +
                  Format(own_text(k_refused_because), why));
        return;
    }
    comm_log(Format("firmware file %s: %d records, SHA-256 %s", file, records.line_count(), records.sha256()));

    const std::int32_t rate = get_boot_baudrate();
    auto* dlg = new Tfirmwaredlg(rate, file, records.lines());
    dlg->set_reset_visible(serial);
    dlg->show();
    g->tasklist->melden(dlg, true, QStringLiteral("firmw"));
}

}  // namespace tvx
