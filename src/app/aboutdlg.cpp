/*
 * Shows an info window filled from the global settings, the stored drive information and four
 * values read from the drive. The constructor builds the pages, win_reset empties them and
 * set_strings writes the captions. In the state prog_read_basic, ser_Update queues the reads once
 * and then takes one step per tick; the last step calls calc_values to fill the labels and moves
 * the state on. FormActivate sets the contact buttons apart from that, with the same address
 * checks that the click handlers run again. menu_about creates the window and lets the task list
 * decide whether it stays.
 */
#include "app/aboutdlg.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/servo_information.h"
#include "core/software_information.h"
#include "core/uutil.h"
#include "platform/desktop.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tvx {

namespace {

// Anchored at both ends, so the whole entry has to fit. An "@" can't stand in the host part, which
// keeps out a user name in front of it.
const QRegularExpression& host_and_path()
{
    // Host labels of letters, digits and inner hyphens, at least one dot, an optional port
    // and path without blanks.
    static const QRegularExpression re(QStringLiteral(
        R"(^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+(?::[0-9]{1,5})?(?:/[^\s\\]*)?$)"));
    return re;
}

}  // namespace

// Works in three steps: split off a scheme, match the rest against the host pattern, then let QUrl
// parse the joined text. A failure in one of them gives an empty address, which the callers take
// as "no button" or "don't open".
QUrl about_web_url(const QString& entry)
{
    const QString text = entry.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch m = scheme.match(text);
    QString rest = text;
    QString chosen = QStringLiteral("http");
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        // The name was put in lower case above, so "HTTP" passes too, while "file" or "ftp" ends
        // here.
        if (s != QLatin1String("http") && s != QLatin1String("https"))
            return {};
        // A scheme without the two slashes is refused, because the step of 2 below counts on them.
        if (!text.mid(m.capturedLength()).startsWith(QLatin1String("//")))
            return {};
        chosen = s;
        rest = text.mid(m.capturedLength() + 2);
    }
    if (!host_and_path().match(rest).hasMatch())
        return {};
    // Strict mode makes QUrl refuse malformed text instead of repairing it, so what is opened is
    // what was checked.
    const QUrl url(chosen + QStringLiteral("://") + rest, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    return url;
}

// Returns the bare address without the prefix. The pattern has no place for "?", a comma or
// blanks, so extra mail fields or a second recipient make the result empty.
QString about_mail_address(const QString& entry)
{
    QString text = entry.trimmed();
    // 7 is the length of "mailto:".
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        text = text.mid(7);
    static const QRegularExpression re(QStringLiteral(
        R"(^[A-Za-z0-9._%+-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$)"));
    return re.match(text).hasMatch() ? text : QString();
}

// raw / factor counts as milliseconds, and the 1000 turns it into microseconds: with the fallback
// factor 10000, a raw value of 625 gives 0.0625 and is shown as "62.5 µs", padded on the left to
// seven places. The "µ" goes in as an argument, and the last "s" of the format is a plain letter.
QString TAboutDlg::cycle_time_text(std::uint32_t raw)
{
    const TGlob* g = glob();
    const double factor = g && g->phys_units_neu ? g->phys_units_neu->get_factor(u_time) : 10000.0;
    return Format("%7.1f %ss", raw / factor * 1000.0, QStringLiteral("µ"));
}

// Hours are not cut at a day: 100000 s gives 27:46:40.
QString TAboutDlg::operation_time_text(std::uint32_t seconds)
{
    const std::uint32_t h = seconds / 3600u;
    const std::uint32_t m = (seconds % 3600u) / 60u;
    const std::uint32_t s = (seconds % 3600u) % 60u;
    // Format pads with blanks, which then become zeros: 3725 s gives "1" and ": 2: 5", shown as
    // 1:02:05. The hours are joined outside the replacement and stay unpadded.
    return QString::number(h) + Format(":%2d:%2d", m, s).replace(QLatin1Char(' '), QLatin1Char('0'));
}

// The break goes in before the characters at index 32, 65, 98 and so on, so a name of 70
// characters becomes lines of 32, 33 and 5. A label breaks lines by itself only at word
// boundaries, which a long path may not have.
QString TAboutDlg::wrapped_file_name(const QString& name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if ((i + 1) % 33 == 0)
            out += QLatin1Char('\n');
        out += name[i];
    }
    return out;
}

QLabel* TAboutDlg::caption_label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The text can be marked with the mouse, so a serial number or version can be copied out.
QLabel* TAboutDlg::value_label(QWidget* parent, const char* name)
{
    auto* l = caption_label(parent, name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The order at the end matters: win_reset and set_strings go through the labels and tabs without
// null checks, so all of them must exist by then. Being virtual, both calls run this class's own
// versions while the constructor is at work.
TAboutDlg::TAboutDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("Info"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // Copyright
    tab_copyright = new QWidget();
    // The page is created without a parent; addTab further down hands it to the tab widget, which
    // then owns it.
    tab_copyright->setObjectName(QStringLiteral("tab_copyright"));
    {
        auto* grid = new QGridLayout(tab_copyright);
        lab_title = caption_label(tab_copyright, "lab_title");
        QFont big = lab_title->font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.3);
        lab_title->setFont(big);
        im_logo = caption_label(tab_copyright, "im_logo");
        grid->addWidget(lab_title, 0, 0, 1, 2);
        // The logo spans rows 0 to 4 of the third column, beside the title and the version rows.
        grid->addWidget(im_logo, 0, 2, 5, 1, Qt::AlignTop | Qt::AlignRight);
        lab_prod = caption_label(tab_copyright, "lab_prod");
        lab1_prod = value_label(tab_copyright, "lab1_prod");
        lab_appl = caption_label(tab_copyright, "lab_appl");
        lab1_appl = value_label(tab_copyright, "lab1_appl");
        lab_rel = caption_label(tab_copyright, "lab_rel");
        lab1_rel = value_label(tab_copyright, "lab1_rel");
        grid->addWidget(lab_prod, 1, 0);
        grid->addWidget(lab1_prod, 1, 1);
        grid->addWidget(lab_appl, 2, 0);
        grid->addWidget(lab1_appl, 2, 1);
        grid->addWidget(lab_rel, 3, 0);
        grid->addWidget(lab1_rel, 3, 1);
        lab_copy = caption_label(tab_copyright, "lab_copy");
        lab_copy->setText(QStringLiteral("Copyright:"));
        grid->addWidget(lab_copy, 4, 0, Qt::AlignTop);
        // The six lines take rows 4 to 9, and the contact rows below start at 10. Another number
        // of lines means moving those rows and changing the array size in the class.
        for (int i = 0; i < 6; ++i) {
            // The temporary byte array with the name, such as "lab1_copy_01", lives until the end
            // of this statement. That is long enough, since the object name is stored as a string
            // of its own.
            lab1_copy[static_cast<std::size_t>(i)] =
                value_label(tab_copyright, QStringLiteral("lab1_copy_%1").arg(i + 1, 2, 10, QLatin1Char('0')).toLatin1().constData());
            grid->addWidget(lab1_copy[static_cast<std::size_t>(i)], 4 + i, 1, 1, 2);
        }
        lab_internet = caption_label(tab_copyright, "lab_internet");
        lab_internet->setText(QStringLiteral("Internet:"));
        but_internet = new QPushButton(tab_copyright);
        but_internet->setObjectName(QStringLiteral("but_internet"));
        lab_email = caption_label(tab_copyright, "lab_email");
        lab_email->setText(QStringLiteral("Email:"));
        but_email = new QPushButton(tab_copyright);
        but_email->setObjectName(QStringLiteral("but_email"));
        grid->addWidget(lab_internet, 10, 0);
        grid->addWidget(but_internet, 10, 1, Qt::AlignLeft);
        grid->addWidget(lab_email, 11, 0);
        grid->addWidget(but_email, 11, 1, Qt::AlignLeft);
        grid->setRowStretch(12, 1);
        grid->setColumnStretch(1, 1);
    }
    PageControl1->addTab(tab_copyright, QStringLiteral("Copyright"));

    // Firmware / hardware
    auto pair_row = [this](QFormLayout* form, QWidget* parent, QLabel*& caption, QLabel*& value, const char* cname,
                           const char* vname) {
        // Caption and value come in as references to pointers, so these assignments set the class
        // members themselves.
        caption = caption_label(parent, cname);
        value = value_label(parent, vname);
        form->addRow(caption, value);
    };
    tab_FWHW = new QWidget();
    tab_FWHW->setObjectName(QStringLiteral("tab_FWHW"));
    {
        auto* v = new QVBoxLayout(tab_FWHW);
        gb_haupt = new QGroupBox(tab_FWHW);
        gb_haupt->setObjectName(QStringLiteral("gb_haupt"));
        auto* f1 = new QFormLayout(gb_haupt);
        pair_row(f1, gb_haupt, lab_h_typ, lab1_h_typ, "lab_h_typ", "lab1_h_typ");
        pair_row(f1, gb_haupt, lab_h_ser, lab1_h_ser, "lab_h_ser", "lab1_h_ser");
        pair_row(f1, gb_haupt, lab_h_rev, lab1_h_rev, "lab_h_rev", "lab1_h_rev");
        gb_Bootloader = new QGroupBox(tab_FWHW);
        gb_Bootloader->setObjectName(QStringLiteral("gb_Bootloader"));
        auto* f2 = new QFormLayout(gb_Bootloader);
        pair_row(f2, gb_Bootloader, lab_boot_vers, lab1_boot_vers, "lab_boot_vers", "lab1_boot_vers");
        gb_firmware = new QGroupBox(tab_FWHW);
        gb_firmware->setObjectName(QStringLiteral("gb_firmware"));
        auto* f3 = new QFormLayout(gb_firmware);
        pair_row(f3, gb_firmware, lab_firm_prod, lab1_firm_prod, "lab_firm_prod", "lab1_firm_prod");
        pair_row(f3, gb_firmware, lab_firm_appl, lab1_firm_appl, "lab_firm_appl", "lab1_firm_appl");
        pair_row(f3, gb_firmware, lab_firm_rel, lab1_firm_rel, "lab_firm_rel", "lab1_firm_rel");
        v->addWidget(gb_haupt);
        v->addWidget(gb_Bootloader);
        v->addWidget(gb_firmware);
        v->addStretch();
    }
    PageControl1->addTab(tab_FWHW, QStringLiteral("Firmware / Hardware"));

    // Communication: the file row stands where the port row is; only one of them shows.
    tab_comm = new QWidget();
    tab_comm->setObjectName(QStringLiteral("tab_comm"));
    {
        auto* v = new QVBoxLayout(tab_comm);
        gb_comm = new QGroupBox(tab_comm);
        gb_comm->setObjectName(QStringLiteral("gb_comm"));
        auto* grid = new QGridLayout(gb_comm);
        lab_status = caption_label(gb_comm, "lab_status");
        lab1_status = value_label(gb_comm, "lab1_status");
        lab_port = caption_label(gb_comm, "lab_port");
        lab1_port = value_label(gb_comm, "lab1_port");
        lab_file = caption_label(gb_comm, "lab_file");
        lab1_file = value_label(gb_comm, "lab1_file");
        lab_baud = caption_label(gb_comm, "lab_baud");
        lab1_baud = value_label(gb_comm, "lab1_baud");
        grid->addWidget(lab_status, 0, 0);
        grid->addWidget(lab1_status, 0, 1);
        grid->addWidget(lab_port, 1, 0);
        grid->addWidget(lab1_port, 1, 1);
        grid->addWidget(lab_file, 1, 0, Qt::AlignTop);
        grid->addWidget(lab1_file, 1, 1);
        grid->addWidget(lab_baud, 2, 0);
        grid->addWidget(lab1_baud, 2, 1);
        grid->setColumnStretch(1, 1);
        v->addWidget(gb_comm);
        v->addStretch();
    }
    // The tab has no title yet; set_strings finds it by its page and writes the translated one.
    // The same holds for the page with the times.
    PageControl1->addTab(tab_comm, QString());

    tab_zyklus = new QWidget();
    tab_zyklus->setObjectName(QStringLiteral("tab_zyklus"));
    {
        auto* v = new QVBoxLayout(tab_zyklus);
        gb_zyklus = new QGroupBox(tab_zyklus);
        gb_zyklus->setObjectName(QStringLiteral("gb_zyklus"));
        auto* f1 = new QFormLayout(gb_zyklus);
        pair_row(f1, gb_zyklus, lab_strom, lab1_strom, "lab_strom", "lab1_strom");
        pair_row(f1, gb_zyklus, lab_drehzahl, lab1_drehzahl, "lab_drehzahl", "lab1_drehzahl");
        pair_row(f1, gb_zyklus, lab_lage, lab1_lage, "lab_lage", "lab1_lage");
        // A fixed-pitch font keeps the padded numbers of cycle_time_text in line under each other.
        // The style hint helps Qt pick a similar font where the family is not installed.
        QFont mono = lab1_strom->font();
        mono.setStyleHint(QFont::TypeWriter);
        mono.setFamily(QStringLiteral("monospace"));
        for (QLabel* l : {lab1_strom, lab1_drehzahl, lab1_lage})
            l->setFont(mono);
        gb_sonstiges = new QGroupBox(tab_zyklus);
        gb_sonstiges->setObjectName(QStringLiteral("gb_sonstiges"));
        auto* f2 = new QFormLayout(gb_sonstiges);
        pair_row(f2, gb_sonstiges, lab_betriebszeit, lab1_betriebszeit, "lab_betriebszeit", "lab1_betriebszeit");
        v->addWidget(gb_zyklus);
        v->addWidget(gb_sonstiges);
        v->addStretch();
    }
    PageControl1->addTab(tab_zyklus, QString());

    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // OK is the default and the cancel button: Return and Escape both press it.
    OKBtn->setDefault(true);
    set_escape_button(OKBtn);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    resize(480, 380);

    connect(OKBtn, &QPushButton::clicked, this, &TAboutDlg::OKBtnClick);
    connect(but_internet, &QPushButton::clicked, this, &TAboutDlg::but_internetClick);
    connect(but_email, &QPushButton::clicked, this, &TAboutDlg::but_emailClick);

    // FormCreate
    win_reset();
    // win_reset hides these two only in the inactive mode; here they start hidden in every mode,
    // until calc_values knows which row to show.
    lab1_port->setVisible(false);
    lab1_baud->setVisible(false);
    // Stands until the first calc_values. In the inactive mode set_strings replaces it a few lines
    // below.
    lab1_status->setText(QStringLiteral("?"));
    for (QLabel* l : {lab_title, lab1_prod, lab1_appl, lab1_rel})
        l->clear();
    for (QLabel* l : lab1_copy)
        l->clear();
    but_internet->setText(QString());
    but_email->setText(QString());
    // Comes last, also because it loads inactive_text, which was still empty when win_reset ran
    // above.
    set_strings();
}

// Covers each showing of the window; later activations of an open one come through the connection
// made in menu_about.
void TAboutDlg::showEvent(QShowEvent* event)
{
    tUpdateForm::showEvent(event);
    FormActivate();
}

void TAboutDlg::FormActivate()
{
    PageControl1->setCurrentWidget(tab_copyright);
    const TGlob* g = glob();
    // Without the global object both texts are empty, fail the checks and leave the rows hidden.
    const QString web = g ? g->web_address.trimmed() : QString();
    const QString mail = g ? g->email_address.trimmed() : QString();
    // Only an address that can be opened safely gets a button.
    const bool web_ok = !about_web_url(web).isEmpty();
    const bool mail_ok = !about_mail_address(mail).isEmpty();
    lab_internet->setVisible(web_ok);
    but_internet->setVisible(web_ok);
    lab_email->setVisible(mail_ok);
    but_email->setVisible(mail_ok);
    // The click handlers read the address back from the button, so the text has to stay a complete
    // entry and not a caption. The web entry is shown as written, the mail address without its
    // prefix.
    but_internet->setText(web_ok ? web : QString());
    but_email->setText(mail_ok ? about_mail_address(mail) : QString());
}

void TAboutDlg::but_internetClick()
{
    // Checked again from the button text, which also puts "http" in front of an entry without a
    // scheme.
    const QUrl url = about_web_url(but_internet->text());
    if (!url.isEmpty())
        desktop_open_url(url.toString());
}

void TAboutDlg::but_emailClick()
{
    const QString address = about_mail_address(but_email->text());
    if (!address.isEmpty())
        desktop_open_mail(address);
}

// Called tick by tick; a result of 1 reports the request to close that OKBtnClick sets. The flag
// is taken at the start, so a request made during the step shows in the next call.
std::uint8_t TAboutDlg::ser_Update()
{
    const std::uint8_t result = close_request ? 1 : 0;
    TGlob* g = glob();
    TCommProc* p = g ? g->commproc : nullptr;
    // Outside prog_read_basic, or without a communication process, nothing is read and only the
    // close flag is reported.
    if (!p || state != prog_read_basic)
        return result;
    // win_reset empties the sequence, so the first tick after it queues the reads anew, while
    // later ticks go on with the same queue.
    if (m_read.empty())
        build_read();
    m_read.step(*p, handle());
    return result;
}

void TAboutDlg::build_read()
{
    // Nothing is read here; the steps are only queued and ser_Update works them off. The local
    // step has to stand last, because calc_values formats the four members that the reads fill.
    m_read.read(QStringLiteral("currc_cyc_time_currc"), ReadKind::value, false, store_in(cyc_currc))
        .read(QStringLiteral("currc_cyc_time_spdc"), ReadKind::value, false, store_in(cyc_spdc))
        .read(QStringLiteral("currc_cyc_time_posc"), ReadKind::value, false, store_in(cyc_posc))
        .read(QStringLiteral("srvc_operation_time"), ReadKind::value, false, store_in(operation_time))
        .local([this] {
            calc_values(1);
            // These are the labels that win_reset disables; one added there must be added here
            // too, or it stays grey.
            for (QLabel* l : {lab1_h_typ, lab1_h_ser, lab1_h_rev, lab1_firm_prod, lab1_firm_appl, lab1_firm_rel,
                              lab1_status, lab1_port, lab1_baud, lab1_file, lab1_strom, lab1_drehzahl, lab1_lage})
                l->setEnabled(true);
            // Leaves prog_read_basic, so the following ticks of ser_Update no longer step the
            // sequence.
            set_state(prog_update, what_ctr);
            set_strings();
        });
}

// Brings the window back to the state before reading: no queued reads, empty value labels, most of
// them grey. It is also called from the constructor, when no texts have been loaded yet.
void TAboutDlg::win_reset()
{
    const TGlob* g = glob();
    m_read.clear(g ? g->commproc : nullptr, handle());
    const QList<QLabel*> cleared = {lab1_h_typ,     lab1_h_ser,     lab1_h_rev,    lab1_boot_vers, lab1_firm_prod,
                                    lab1_firm_appl, lab1_firm_rel,  lab1_status,   lab1_port,      lab1_baud,
                                    lab1_file,      lab1_strom,     lab1_drehzahl, lab1_lage,      lab1_betriebszeit};
    for (QLabel* l : cleared) {
        l->clear();
        // The bootloader version and the operating time stay enabled even while empty; the others
        // wait for the last step of build_read.
        l->setEnabled(l == lab1_boot_vers || l == lab1_betriebszeit);
    }
    if (g && g->param_mode == TGlob::param_inactive) {
        lab1_port->setVisible(false);
        lab1_baud->setVisible(false);
        // Says at once that communication is off, without waiting for calc_values.
        lab1_status->setText(inactive_text);
    }
}

// Reads nothing from the drive itself: it only formats what the globals and the four members hold,
// so it belongs after the reads. Any other mode is reported and leaves the labels as they are.
void TAboutDlg::calc_values(std::uint8_t mode)
{
    if (mode != 1) {
        error_msg(QStringLiteral("fatal error TAboutDlg.calc_values"));
        return;
    }
    const TGlob* g = glob();
    if (!g)
        return;
    // Stands in for missing version data, so the lines below need no null check. It is static
    // because the reference must not outlive its object.
    static const TSoftware_Information no_version;
    const TSoftware_Information& prog = g->prog_version ? *g->prog_version : no_version;
    lab_title->setText(prog.get_name());
    lab1_prod->setText(prog.get_step_string());
    lab1_appl->setText(prog.get_custom_string());
    lab1_rel->setText(prog.get_main_string());
    // about_lines has to hold at least as many entries as there are labels.
    for (std::size_t i = 0; i < lab1_copy.size(); ++i)
        lab1_copy[i]->setText(g->about_lines[i]);
    // With no path, or a picture that can't be loaded, the logo label keeps what it had.
    if (!g->logo_picture.isEmpty()) {
        const QPixmap logo(g->logo_picture);
        if (!logo.isNull())
            im_logo->setPixmap(logo);
    }

    // Without drive information this group is skipped, and the labels stay empty as win_reset left
    // them.
    if (const TServoInformation* s = g->servo_info.get()) {
        lab1_h_typ->setText(s->get_device_name());
        lab1_h_ser->setText(QString::number(s->get_serial_num()));
        lab1_h_rev->setText(s->get_revision_text());
        lab1_boot_vers->setText(Format("%d.%d", s->get_bootloader_hi(), s->get_bootloader_lo()));
        lab1_firm_prod->setText(s->firmware().get_step_string());
        lab1_firm_appl->setText(s->firmware().get_custom_string());
        lab1_firm_rel->setText(s->firmware().get_main_string());
    }

    // Hides both variants first, because port and file share one grid row; the switch then shows
    // the one that fits. In the inactive mode neither comes back.
    for (QLabel* l : {lab_port, lab1_port, lab_baud, lab1_baud, lab_file, lab1_file})
        l->setVisible(false);
    const TCommProc* p = g->commproc;
    switch (g->param_mode) {
    case TGlob::param_online:
        lab1_status->setText(QStringLiteral("online"));
        for (QLabel* l : {lab_port, lab1_port, lab_baud, lab1_baud})
            l->setVisible(true);
        lab1_port->setText(p ? p->get_port() : QString());
        // Without a communication process the label reads "-1 Baud".
        lab1_baud->setText(QString::number(p ? p->get_baudrate() : -1) + QStringLiteral(" Baud"));
        break;
    case TGlob::param_offline:
        lab1_status->setText(QStringLiteral("offline"));
        lab_file->setVisible(true);
        lab1_file->setVisible(true);
        // Broken into lines, so a long path doesn't stretch the window.
        lab1_file->setText(wrapped_file_name(p ? p->get_file_name() : QString()));
        break;
    case TGlob::param_inactive: lab1_status->setText(inactive_text); break;
    default: lab1_status->setText(QStringLiteral("fatal error TAboutDlg.ser_update")); break;
    }

    lab1_strom->setText(cycle_time_text(cyc_currc));
    lab1_drehzahl->setText(cycle_time_text(cyc_spdc));
    lab1_lage->setText(cycle_time_text(cyc_posc));
    lab1_betriebszeit->setText(operation_time_text(operation_time));
}

// Writes captions and titles but leaves the values alone, apart from the status text in the
// inactive mode. It can therefore run again at any time after the widgets exist, as it does at the
// end of the reads.
void TAboutDlg::set_strings()
{
    // Adds the colon to texts that are used as row captions; the texts set without it are taken as
    // they stand.
    auto colon = [](int n) { return get_text(n) + QLatin1Char(':'); };
    lab_prod->setText(get_text(tx::version_2));
    lab_appl->setText(get_text(tx::application_1));
    lab_rel->setText(get_text(tx::km_release_38));
    gb_haupt->setTitle(get_text(tx::main_board_1377));
    lab_h_typ->setText(colon(tx::type_1378));
    lab_h_ser->setText(get_text(tx::serial_number_33));
    lab_h_rev->setText(colon(tx::revision_1454));
    gb_Bootloader->setTitle(get_text(tx::bootloader_1624));
    lab_boot_vers->setText(get_text(tx::version_2));
    gb_firmware->setTitle(get_text(tx::firmware_1451));
    lab_firm_prod->setText(get_text(tx::version_2));
    lab_firm_appl->setText(get_text(tx::application_1));
    lab_firm_rel->setText(get_text(tx::km_release_38));
    // The same text serves as tab title and as group title; only the tab drops its colon.
    PageControl1->setTabText(PageControl1->indexOf(tab_comm),
                             remove_char(QLatin1Char(':'), get_text(tx::communication_592)));
    gb_comm->setTitle(get_text(tx::communication_592));
    lab_status->setText(colon(tx::status_259));
    lab_port->setText(get_text(tx::com_port_388));
    lab_baud->setText(colon(tx::baud_rate_558));
    lab_file->setText(get_text(tx::offline_file_623));
    PageControl1->setTabText(PageControl1->indexOf(tab_zyklus), get_text(tx::times_1222));
    gb_zyklus->setTitle(get_text(tx::cycle_times_155));
    lab_strom->setText(colon(tx::current_controller_442));
    lab_drehzahl->setText(colon(tx::speed_controller_200));
    lab_lage->setText(colon(tx::position_controller_256));
    gb_sonstiges->setTitle(get_text(tx::additional_information_304));
    lab_betriebszeit->setText(get_text(tx::operation_time_303));
    OKBtn->setText(get_text(tx::ok_1169));
    // Kept as a member because win_reset and calc_values show it too.
    inactive_text = get_text(tx::communication_deactivated_61);
    const TGlob* g = glob();
    // "online" and "offline" are fixed words, so only the inactive status has to follow the loaded
    // text.
    if (g && g->param_mode == TGlob::param_inactive)
        lab1_status->setText(inactive_text);
}

namespace {
// Event filter that opens the dialog when a mouse button is released over the watched widget. It
// doesn't ask which button it was.
class AboutClick : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            menu_about();
        // The event is passed on, so the widget still handles the click itself.
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

// The widget is the filter's parent and deletes it along with itself. Call this once per widget:
// each call installs another filter, and two of them would run menu_about twice per click.
void open_about_on_click(QWidget* widget) { widget->installEventFilter(new AboutClick(widget)); }

// Does nothing before the global object and its task list exist. A new dialog is made on each
// call, and melden decides by the name "about" whether it is kept.
void menu_about()
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return;
    auto* dlg = new TAboutDlg();
    if (!g->tasklist->melden(dlg, true, QStringLiteral("about")))
        return;  // the open one came to the front; the new one is freed
    dlg->show();
    // The parent is looked up only now, after the task list has taken the dialog. If it sits in an
    // MDI frame, each activation of that frame runs FormActivate; otherwise only showEvent does.
    // With the dialog as receiver, the connection ends when the dialog is destroyed.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(dlg->parentWidget()))
        QObject::connect(frame, &QMdiSubWindow::aboutToActivate, dlg, &TAboutDlg::FormActivate);
}

}  // namespace tvx
