/*
 * Lets the user pick or type a serial port and puts it to use. The constructor fills the combo box
 * from the port list and preselects the port of the settings. OK turns the text into a path, ends
 * the running connection, sets the path and tests it; the dialog closes with success only if the
 * test passes. Otherwise the earlier path is put back and the dialog stays open for another try.
 * select_com_port() runs the dialog and returns its result flag.
 */
#include "connection/comportdlg.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "connection/connection.h"
#include "ui/updateform.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tvx {

namespace {
// One value shared by all dialogs, created on first use. While it is empty, the constructor lists
// the machine's own ports.
std::optional<TPortList::Roots>& roots_override()
{
    static std::optional<TPortList::Roots> r;
    return r;
}
}  // namespace

void TDatenueber::set_port_roots(std::optional<TPortList::Roots> roots) { roots_override() = std::move(roots); }

TDatenueber::TDatenueber(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Datenueber"));
    setModal(true);
    ComB = new QComboBox(this);
    ComB->setEditable(true);
    ComB->setInsertPolicy(QComboBox::NoInsert);
    ComB->setMinimumWidth(280);
    OKBtn = new QPushButton(this);
    OKBtn->setDefault(true);
    but_cancel = new QPushButton(this);
    lab_port = new QLabel(this);
    lab1_port = new QLabel(this);
    Lab_new_com = new QLabel(this);
    lab_nothing = new QLabel(this);
    Lab_new_com->setBuddy(ComB);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lab_port, 0, 0);
    grid->addWidget(lab1_port, 0, 1);
    grid->addWidget(Lab_new_com, 1, 0);
    grid->addWidget(ComB, 1, 1);
    grid->addWidget(lab_nothing, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(but_cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(but_cancel, &QPushButton::clicked, this, [this] { but_cancelClick(); });

    // FormCreate
    TGlob* g = glob();
    // Kept for the life of the dialog: it decides the preselection and is what OKBtnClick() puts
    // back after a failed test.
    m_restore = g ? com_port_path(*g) : QString::fromLatin1(k_default_port_path);
    OKBtn->setText(get_text(tx::ok_1169));
    but_cancel->setText(get_text(tx::cancel_1166));
    const std::vector<TPortEntry> ports =
        roots_override() ? TPortList::machine_ports(*roots_override()) : TPortList::machine_ports();
    m_port_count = static_cast<int>(ports.size());
    int preselect = -1;
    for (const TPortEntry& e : ports) {
        // count() before addItem() is the index the new entry will get.
        if (e.path == m_restore)
            preselect = ComB->count();
        ComB->addItem(TPortList::display_text(e), e.path);
    }
    // A port of the settings that the list does not name (a typed pseudo-terminal) is
    // offered as well while it exists.
    if (preselect < 0 && !m_restore.isEmpty() && QFileInfo::exists(m_restore)) {
        preselect = ComB->count();
        ComB->addItem(m_restore, m_restore);
    }
    // With no match the index is -1 and the edit field is emptied, so no port appears to be
    // chosen.
    ComB->setCurrentIndex(preselect);
    if (preselect < 0)
        ComB->setEditText(QString());
    lab_nothing->setText(get_text(tx::no_com_ports_available_39));
    // Only ports from the list count here, so the label also shows when the single entry is the
    // one added from the settings.
    lab_nothing->setVisible(m_port_count == 0);
}

void TDatenueber::showEvent(QShowEvent* event)
{
    setWindowTitle(get_text(tx::com_port_241));
    Lab_new_com->setText(get_text(tx::new_com_port_1937));
    Lab_new_com->setVisible(true);
    // Cancel, Escape and closing always lead out: the connection stays as it was.
    but_cancel->setVisible(true);
    if (m_port_count > 0) {
        // The previous port is shown only if there was one and the dialog was not opened by the
        // recovery.
        const bool show_previous = !m_from_recovery && !m_previous.isEmpty();
        lab_port->setVisible(show_previous);
        lab1_port->setVisible(show_previous);
        if (show_previous) {
            lab_port->setText(get_text(tx::com_port_active_until_1841));
            lab1_port->setText(m_previous);
        }
    } else {
        // Nothing found: a typed path or the abort button.
        lab_port->setVisible(false);
        lab1_port->setVisible(false);
    }
    QDialog::showEvent(event);
}

QString TDatenueber::chosen_path() const
{
    const QString text = ComB->currentText();
    // A text equal to an entry's display text yields the path stored with that entry; any other
    // text counts as typed and goes through path_of(). An empty result falls back to the default
    // port.
    const int i = ComB->findText(text);
    QString path = i >= 0 ? ComB->itemData(i).toString() : TPortList::path_of(text);
    if (path.isEmpty())
        path = QString::fromLatin1(k_default_port_path);
    return path;
}

void TDatenueber::OKBtnClick()
{
    m_result = false;
    TGlob* g = glob();
    if (!g)
        return;
    const QString path = chosen_path();
    // The working connection ends only now that a port was chosen.
    if (!m_disconnected) {
        // Set once per dialog, so a second try after a failed test does not disconnect again.
        m_disconnected = true;
        disconnect_servo(false, true);
    }
    set_com_port_path(*g, path);
    if (g->commproc && g->commproc->test_port(path)) {
        m_result = true;
        // The user's choice is the port of the settings, also after a port for one run.
        g->com_port_for_run = false;
        g->save_com_port();
        accept();
        return;
    }
    // Told apart: a port that does not exist, one the user may not use, one in use.
    error_box(port_open_message(path).text());
    // Takes back the path set before the test; m_result is still false and the dialog remains
    // open.
    set_com_port_path(*g, m_restore);
}

void TDatenueber::but_cancelClick()
{
    m_result = false;
    // done() and not reject(): the override of reject() calls this method, which would recurse
    // without end.
    done(mr_abort);
}

// Escape and the frame's close button arrive here, so they end the dialog just like the cancel
// button.
void TDatenueber::reject() { but_cancelClick(); }

bool select_com_port(bool from_recovery)
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return false;
    // Read before the dialog runs, because OK may end the connection. Outside online mode the text
    // stays empty and no previous port is shown.
    const QString previous = g->param_mode == TGlob::param_online ? g->commproc->get_port() : QString();
    TDatenueber dlg;
    dlg.set_previous_port(previous);
    dlg.set_from_recovery(from_recovery);
    set_application_busy_cursor(false);
    dlg.exec();
    // The flag, not the code from exec(), is the answer: it is true only after a port has passed
    // the test.
    return dlg.result_flag();
}

}  // namespace tvx
