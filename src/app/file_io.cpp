/*
 * Lets the user name a parameter file to load or save, and shows or takes the header that
 * describes it. One dialog serves both directions: set_mode chooses between them, and run shows it
 * and returns the chosen path or an empty string. The file looked at is m_folder joined with the
 * text of ed_filename; after a change of either, FileListBox1Change reads the header again and,
 * for loading, decides whether OK is enabled. OKBtnClick settles the final name and asks about
 * overwriting.
 */
#include "app/file_io.h"

#include "app/mainhost.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/servo_information.h"
#include "core/uutil.h"
#include "platform/messageservice.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tvx {

namespace {
// "Device Communication Objects (*.dco)|*.dco" as the file dialog's filter; both spellings
// of the extension, since file names here are case-sensitive.
QStringList dialog_filters()
{
    // The description is the part before "|" cut at its "(", and the pattern is the part after;
    // the result is "Device Communication Objects (*.dco *.DCO)".
    const QString text = get_text(tx::device_communication_objects_dco_1343);
    const QString description = text.section(QLatin1Char('|'), 0, 0).section(QLatin1Char('('), 0, 0).trimmed();
    QString pattern = text.section(QLatin1Char('|'), 1, 1).trimmed();
    if (pattern.isEmpty())
        pattern = QStringLiteral("*.dco");
    return {QStringLiteral("%1 (%2 %3)").arg(description, pattern.toLower(), pattern.toUpper())};
}

QString parameter_folder()
{
    TGlob* g = glob();
    // No separator is added, so prog_folder has to end with one for dco to be a subfolder of it.
    return g ? g->prog_folder + QStringLiteral("dco") : QString();
}
}  // namespace

// Turns what was typed into the full path: a folder and an extension in it are dropped and .DCO is
// put on, so "x/motor.dco" in folder /data gives /data/motor.DCO.
QString parameter_file_name(const QString& folder, const QString& typed)
{
    QString base = QFileInfo(typed.trimmed()).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    const QString name = base + QStringLiteral(".DCO");
    QDir dir(folder);
    // An existing file with its extension in another case is used in place of a second one beside
    // it. The equal length keeps longer names out: for base "motor", "motor.dco" matches but
    // "motor.old.dco" does not. The base name itself has to match in case.
    if (!dir.exists(name) && has_no_wildcards(base)) {
        for (const QString& entry : dir.entryList(QDir::Files))
            if (entry.size() == name.size() && entry.startsWith(base + QLatin1Char('.')) &&
                entry.endsWith(QStringLiteral(".dco"), Qt::CaseInsensitive))
                return dir.filePath(entry);
    }
    return dir.filePath(name);
}

Tfile_io::Tfile_io(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("file_io"));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    top->addWidget(PageControl1);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* page1 = new QVBoxLayout(TabSheet1);
    GroupBox1 = new QGroupBox(TabSheet1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* files = new QVBoxLayout(GroupBox1);
    lab_folder = new QLabel(GroupBox1);
    lab_folder->setObjectName(QStringLiteral("lab_folder"));
    lab_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    files->addWidget(lab_folder);
    auto* name_row = new QHBoxLayout;
    ed_filename = new QLineEdit(GroupBox1);
    ed_filename->setObjectName(QStringLiteral("ed_filename"));
    but_browse = new QPushButton(QStringLiteral("..."), GroupBox1);
    but_browse->setObjectName(QStringLiteral("but_browse"));
    // Otherwise Return would press this button in place of OK while it has the focus.
    but_browse->setAutoDefault(false);
    name_row->addWidget(ed_filename, 1);
    name_row->addWidget(but_browse);
    files->addLayout(name_row);
    files->addStretch(0);
    GroupBox1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    page1->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(TabSheet1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* form = new QFormLayout(GroupBox2);
    auto field = [&](QLabel*& label, QLineEdit*& edit, const char* lname, const char* ename) {
        label = new QLabel(GroupBox2);
        label->setObjectName(QLatin1String(lname));
        edit = new QLineEdit(GroupBox2);
        edit->setObjectName(QLatin1String(ename));
        form->addRow(label, edit);
    };
    field(Label1, ed_rgart, "Label1", "ed_rgart");
    field(Label2, ed_motyp, "Label2", "ed_motyp");
    field(Label3, ed_comm, "Label3", "ed_comm");
    field(lab_dat, ed_dat, "lab_dat", "ed_dat");
    ed_dat->setEnabled(false);
    page1->addWidget(GroupBox2);
    page1->addStretch(1);
    PageControl1->addTab(TabSheet1, QString());

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* page2 = new QVBoxLayout(TabSheet2);
    memo_comment = new QPlainTextEdit(TabSheet2);
    memo_comment->setObjectName(QStringLiteral("memo_comment"));
    page2->addWidget(memo_comment);
    PageControl1->addTab(TabSheet2, QString());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn})
        buttons->addWidget(b);
    top->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &Tfile_io::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &Tfile_io::CancelBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help_context(m_help); });
    connect(but_browse, &QPushButton::clicked, this, &Tfile_io::browse);
    // Comes on Return or when the field loses the focus, not with each key, so the header is not
    // read from disk for half-typed names.
    connect(ed_filename, &QLineEdit::editingFinished, this, &Tfile_io::FileListBox1Change);
    resize(480, 380);
    Init();
}

void Tfile_io::Init()
{
    memo_comment->clear();
    PageControl1->setCurrentWidget(TabSheet1);
    m_folder = parameter_folder();
    // A fresh data folder has none yet; only one that cannot be made is worth a warning.
    if (!m_folder.isEmpty() && !QDir(m_folder).exists() && !QDir().mkpath(m_folder)) {
        error_msg(QStringLiteral("TFile_IO.Init: WARNING: Parameter directory not found! (corrected)"));
        TGlob* g = glob();
        m_folder = g ? QDir(g->prog_folder).absolutePath() : QDir::currentPath();
    }
    // This mask is a placeholder: it has wildcards, so no header is read for it and OKBtnClick
    // does not accept it.
    ed_filename->setText(QStringLiteral("*.dco"));
    set_strings();
    FileListBox1Change();
}

void Tfile_io::set_mode(std::uint8_t mode)
{
    m_mode = mode;
    const bool open = mode == mode_open;
    ed_motyp->setEnabled(!open);
    ed_comm->setEnabled(!open);
    // The name is typed only for a new file; an existing one is picked with the browser.
    ed_filename->setReadOnly(open);
    memo_comment->setReadOnly(open);
    // A save starts with a header of its own: the date from date_text, the device name from
    // servo_info and an empty description. For loading, these fields come from the picked file.
    if (!open) {
        ed_dat->setText(date_text());
        TGlob* g = glob();
        ed_rgart->setText(g && g->servo_info ? g->servo_info->get_device_name() : QString());
        ed_comm->clear();
        OKBtn->setEnabled(true);
    }
    ed_rgart->setEnabled(false);
    ed_motyp->clear();
    set_strings();
}

void Tfile_io::set_strings()
{
    PageControl1->setTabText(0, get_text(tx::data_662));
    QString comment = get_text(tx::comment_4);
    if (comment.endsWith(QLatin1Char(':')))
        comment.chop(1);
    PageControl1->setTabText(1, comment);
    GroupBox1->setTitle(get_text(tx::file_selection_193));
    GroupBox2->setTitle(get_text(tx::file_description_194));
    Label1->setText(get_text(tx::controller_type_195));
    Label2->setText(get_text(tx::motor_type_196));
    Label3->setText(get_text(tx::description_197));
    lab_dat->setText(get_text(tx::date_465));
    OKBtn->setText(get_text(tx::ok_1169));
    CancelBtn->setText(get_text(tx::cancel_1166));
    HelpBtn->setText(get_text(tx::help_149));
    setWindowTitle(get_text(m_mode == mode_open ? tx::load_from_hard_disk_593 : tx::save_hard_disk_floppy_594));
    lab_folder->setText(QDir::toNativeSeparators(m_folder));
}

QString Tfile_io::run()
{
    // The dialog object is kept between runs, so the last result has to go first; after Esc or
    // Cancel the empty string remains, which tells the caller that nothing was chosen.
    chosen_file.clear();
    lab_folder->setText(QDir::toNativeSeparators(m_folder));
    // A new file is named by typing; an existing one is picked with the browser.
    QWidget* first = m_mode == mode_save ? static_cast<QWidget*>(ed_filename) : but_browse;
    first->setFocus();
    if (m_mode == mode_save)
        ed_filename->selectAll();
    exec();
    return chosen_file;
}

QString Tfile_io::selected_file() const
{
    const QString name = ed_filename->text().trimmed();
    return name.isEmpty() ? QString() : QDir(m_folder).filePath(name);
}

void Tfile_io::clear_header()
{
    ed_rgart->clear();
    ed_motyp->clear();
    ed_comm->clear();
    ed_dat->clear();
}

// with_type is false when an existing file is named for saving: motor and texts come from that
// file, but the controller type stays as set_mode put it.
void Tfile_io::show_header(const tVersionInfo& info, bool with_type)
{
    if (with_type)
        ed_rgart->setText(info.controller);
    ed_motyp->setText(info.motor);
    ed_comm->setText(info.description);
    QStringList lines;
    for (const QString& l : info.comment)
        lines << l;
    // info.comment has a fixed number of lines, so empty ones at the end are removed while blank
    // lines in between stay: "a", "", "b", "", "" is shown as three lines.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    memo_comment->setPlainText(lines.join(QLatin1Char('\n')));
}

void Tfile_io::FileListBox1Change()
{
    memo_comment->clear();
    const QString file = selected_file();
    tVersionInfo info;
    TGlob* g = glob();
    TCommblock* block = g && g->commproc ? g->commproc->commblock() : nullptr;
    // The order matters: peek_version_info is called only for an existing file, named without
    // wildcards, and with a commblock at hand. info is shown only if all of this holds.
    const bool readable = !file.isEmpty() && has_no_wildcards(file) && QFileInfo(file).isFile() && block &&
                          block->peek_version_info(file, info);
    if (m_mode == mode_open) {
        OKBtn->setEnabled(readable);
        if (!readable) {
            clear_header();
            return;
        }
        show_header(info, true);
        ed_dat->setText(QLocale().toString(QFileInfo(file).lastModified().date(), QLocale::ShortFormat));
        return;
    }
    // A new name has no file to read yet, so OK does not depend on it; an existing readable file
    // only fills in its header.
    OKBtn->setEnabled(true);
    if (readable)
        show_header(info, false);
}

void Tfile_io::browse()
{
    FileDialogRequest r;
    r.title = windowTitle();
    r.folder = m_folder;
    r.filters = dialog_filters();
    r.default_suffix = QStringLiteral("DCO");
    // A mask such as *.dco is not passed on as the proposed name.
    if (m_mode == mode_save && has_no_wildcards(ed_filename->text()))
        r.file_name = ed_filename->text();
    // The overwrite question is this dialog's own (on OK): the browser must not ask it first.
    r.confirm_overwrite = false;
    const QString file = m_mode == mode_open ? message_service().open_file_name(r) : message_service().save_file_name(r);
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    // selected_file joins folder and name, so both are set before FileListBox1Change looks at the
    // file.
    m_folder = info.absolutePath();
    lab_folder->setText(QDir::toNativeSeparators(m_folder));
    ed_filename->setText(info.fileName());
    FileListBox1Change();
}

void Tfile_io::OKBtnClick()
{
    TGlob* g = glob();
    if (TPosition_set* sets = g ? g->position_set : nullptr) {
        sets->clear();
        sets->set_pos_max(71);
        sets->save_pos_max();
    }
    const QString name = parameter_file_name(m_folder, ed_filename->text());
    // The typed text is tested as well, because parameter_file_name makes ".DCO" out of an empty
    // one, so its result is never empty. A mask fails the first test: "*.dco" has become "*.DCO".
    if (has_no_wildcards(QFileInfo(name).fileName()) && !QFileInfo(ed_filename->text().trimmed()).fileName().isEmpty()) {
        // Any answer but Yes leaves the dialog open with chosen_file still empty.
        if (m_mode == mode_save && QFileInfo::exists(name) &&
            msg_dlg(Format(get_text(tx::file_already_exists_overwrite_332), QDir::toNativeSeparators(name)), mt_warning,
                    mb_yes | mb_no) != mr_yes)
            return;
        chosen_file = name;
        accept();
        return;
    }
    // An unusable name keeps the dialog open and brings the file page to the front; the field
    // takes the focus only where it can be typed in.
    PageControl1->setCurrentWidget(TabSheet1);
    if (!ed_filename->isReadOnly())
        ed_filename->setFocus();
}

void Tfile_io::CancelBtnClick()
{
    chosen_file.clear();
    reject();
}

tVersionInfo Tfile_io::header() const
{
    tVersionInfo info;
    info.controller = ed_rgart->text();
    info.motor = ed_motyp->text();
    info.description = ed_comm->text();
    const QStringList lines = memo_comment->toPlainText().split(QLatin1Char('\n'));
    // Comment lines beyond comment_count are dropped; with fewer lines the remaining entries keep
    // their initial value.
    for (int i = 0; i < tVersionInfo::comment_count && i < lines.size(); ++i)
        info.comment[static_cast<std::size_t>(i)] = lines[i];
    return info;
}

Tfile_io& file_io()
{
    // QPointer turns null when the host window deletes the dialog with itself, so the next call
    // builds a new one. Until then folder, name and mode carry over, so a caller has to choose the
    // mode with set_mode before run.
    static QPointer<Tfile_io> instance;
    if (!instance)
        instance = new Tfile_io(main_host() ? main_host()->host_window() : nullptr);
    return *instance;
}

}  // namespace tvx
