/*
 * Installs the device files from a folder the user names into the program's folder. The OK handler
 * checks that both configuration files are there, then copies the optional picture, the loose wpa
 * files, the WPA folder and the firmware files, and last swaps in motor.ini and logo.sys as a
 * pair. A step that fails tells the user and leaves the path field visible, so the handler just
 * returns and the dialog stays open for another try. The outcome travels in install_done of the
 * global state: false at the start, true only after the last step.
 */
#include "app/installdlg.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "platform/messageservice.h"
#include "ui/captions.h"
#include "ui/sprachserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace tvx {

namespace {

const OwnText k_not_copied{"Die Datei %s konnte nicht nach %s kopiert werden. Die Gerätedateien wurden nicht installiert: das Programm behält seine bisherige Einrichtung.",
                           "The file %s could not be copied to %s. The device files were not installed: the program keeps its previous setup.",
                           "Le fichier %s n'a pas pu être copié vers %s. Les fichiers d'appareil n'ont pas été installés : le programme garde sa configuration précédente."};
// Files of the folder whose names match the pattern in any case, in name order.
QStringList files_matching(const QString& folder, const QString& pattern)
{
    QStringList names;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // QDir::Hidden is needed for files that carry the hidden attribute on Windows; on Unix it also
    // brings in names with a leading dot, and those are dropped.
    for (const QFileInfo& e : entries)
        if (!e.fileName().startsWith(QLatin1Char('.')))
            names << e.fileName();
    return names;
}

// One folder path compared with another: the same folder, however it is written.
bool same_folder(const QString& a, const QString& b)
{
    // A canonical path resolves links and is empty for something that is not on disk. With one of
    // the two missing, the cleaned absolute paths decide: "/a/b/../c/" and "/a/c" are the same
    // folder.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

}  // namespace

// Gives the entry's name as it can be opened on a file system that tells case apart: asked for
// "motor.ini" with only "MOTOR.INI" there, it returns "MOTOR.INI". An exact match wins, otherwise
// the first in name order; an empty result means not found. Folders count too, so callers that
// need one kind check for it.
QString find_entry_any_case(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (dir.exists(name))
        return name;
    const QStringList all = dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : all)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return QString();
}

Tfield_inst::Tfield_inst(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("field_inst"));
    setProperty("help_context", 130);
    lab_doinstall = new QLabel(this);
    lab_doinstall->setObjectName(QStringLiteral("lab_doinstall"));
    lab_doinstall->setWordWrap(true);
    QPalette red = lab_doinstall->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lab_doinstall->setPalette(red);
    lab_installinfo = new QLabel(this);
    lab_installinfo->setObjectName(QStringLiteral("lab_installinfo"));
    lab_installinfo->setWordWrap(true);
    but_open = new QPushButton(this);
    but_open->setObjectName(QStringLiteral("but_open"));
    ed_path = new QLineEdit(this);
    ed_path->setObjectName(QStringLiteral("ed_path"));
    gau_copy = new QProgressBar(this);
    gau_copy->setObjectName(QStringLiteral("gau_copy"));
    gau_copy->setTextVisible(false);
    lab_install2 = new QLabel(this);
    lab_install2->setObjectName(QStringLiteral("lab_install2"));
    lab_install2->setWordWrap(true);
    but_okay = new QPushButton(this);
    but_okay->setObjectName(QStringLiteral("but_okay"));
    but_okay->setDefault(true);
    but_cancel = new QPushButton(this);
    but_cancel->setObjectName(QStringLiteral("but_cancel"));
    auto language_button = [this](const char* name, const char* letter, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(letter));
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    sp_deut = language_button("sp_deut", "D", "Deutsche Sprache");
    sp_eng = language_button("sp_eng", "E", "English Language");
    sp_fra = language_button("sp_fra", "F", "Langue française");

    auto* languages = new QHBoxLayout;
    languages->addStretch();
    languages->addWidget(sp_deut);
    languages->addWidget(sp_eng);
    languages->addWidget(sp_fra);
    auto* source = new QHBoxLayout;
    source->addWidget(but_open);
    source->addWidget(ed_path, 1);
    source->addWidget(gau_copy, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(but_okay);
    buttons->addWidget(but_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(languages);
    layout->addWidget(lab_doinstall);
    layout->addWidget(lab_installinfo);
    layout->addLayout(source);
    layout->addWidget(lab_install2);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    connect(but_open, &QPushButton::clicked, this, &Tfield_inst::but_openClick);
    connect(but_okay, &QPushButton::clicked, this, &Tfield_inst::but_okayClick);
    connect(but_cancel, &QPushButton::clicked, this, &Tfield_inst::but_cancelClick);
    connect(sp_deut, &QToolButton::clicked, this, [this] { language(0); });
    connect(sp_eng, &QToolButton::clicked, this, [this] { language(1); });
    connect(sp_fra, &QToolButton::clicked, this, [this] { language(2); });

    // The files usually come on a medium; the user's home folder is where a chooser starts.
    ed_path->setText(QDir::homePath() + QStringLiteral("/motor.ini"));
    // Both calls work on the finished widgets, so they come last.
    set_strings();
    show_progress(false);
}

void Tfield_inst::set_strings()
{
    const TGlob* g = glob();
    const bool configured = g && g->get_logo();
    apply_captions({{this, tx::installation_of_device_files_476, cap_text},
                    {lab_doinstall, configured ? tx::programm_already_posesses_device_478 : tx::program_does_not_yet_477, cap_text},
                    {lab_installinfo, tx::installation_insert_disk_with_479, cap_text},
                    {but_open, tx::open_122, cap_text},
                    {lab_install2, tx::installation_click_on_okay_480, cap_text},
                    {but_okay, tx::ok_1169, cap_text},
                    {but_cancel, tx::cancel_1166, cap_text}});
    // The texts break lines with "\r".
    lab_installinfo->setText(lab_installinfo->text().replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void Tfield_inst::language(int n)
{
    if (TGlob* g = glob(); g && g->sprachserver)
        g->sprachserver->load_language(static_cast<std::uint8_t>(n));
    set_strings();
    // Another language's texts take more lines: the window grows so that none is cut off.
    layout()->activate();
    // Wrapped labels make the height depend on the width, so the layout is asked for the height at
    // the present width. The window only grows: at 300 high a need of 340 resizes it, a need of
    // 280 does not.
    const int need = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    if (need > height())
        resize(width(), need);
}

void Tfield_inst::show_progress(bool on)
{
    gau_copy->setVisible(on);
    but_open->setVisible(!on);
    ed_path->setVisible(!on);
}

// Only the folder of the typed path counts, whatever file it names: "/media/set/motor.ini" gives
// "/media/set" with a separator at its end, which the callers need because they append names
// directly.
QString Tfield_inst::source_folder() const { return add_backslash(QFileInfo(ed_path->text()).path()); }

bool Tfield_inst::check_source_file(const QString& source_folder, const QString& name)
{
    // The name may be there in other letters, but it has to be a file; a folder called motor.ini
    // is refused.
    if (!find_entry_any_case(source_folder, name).isEmpty() &&
        QFileInfo(source_folder + find_entry_any_case(source_folder, name)).isFile())
        return true;
    error_msg(Format(get_text(tx::file_was_not_found_484), source_folder + name));
    return false;
}

// Copies one file into a folder that is made when missing, under its name in lower case: "ABC.WPA"
// arrives as "abc.wpa". Identical folders are refused, since source and target could then be the
// same file.
bool Tfield_inst::copy_one_file(const QString& source_folder, const QString& destination_folder,
                                const QString& source_name)
{
    if (same_folder(source_folder, destination_folder)) {
        error_msg(get_text(tx::source_and_destination_identical_485));
        show_progress(false);
        return false;
    }
    // Only the copy's name is lower case; the source is taken as it is found.
    const QString source = source_folder + source_name;
    const QString target = destination_folder + source_name.toLower();
    if (!QDir().mkpath(destination_folder) || !copy_file_checked(source, target)) {
        show_progress(false);
        error_msg(Format(own_text(k_not_copied), source, target));
        return false;
    }
    return true;
}

// Replaces the two files as a pair, putting the old ones back when either fails. The caller must
// have checked that both names are found in the source. For motor.ini the staged copy is
// ".motor.ini.new" and the one kept aside ".motor.ini.old"; all lie in the program folder, so that
// changing over is a rename and not another copy.
bool Tfield_inst::install_configuration(const QString& source_folder, const QString& prog_folder)
{
    const QStringList names{find_entry_any_case(source_folder, QStringLiteral("motor.ini")),
                            find_entry_any_case(source_folder, QStringLiteral("logo.sys"))};
    if (same_folder(source_folder, prog_folder)) {
        error_msg(get_text(tx::source_and_destination_identical_485));
        show_progress(false);
        return false;
    }
    const auto target = [&](const QString& name) { return prog_folder + name.toLower(); };
    const auto staged = [&](const QString& name) { return prog_folder + QStringLiteral(".") + name.toLower() + QStringLiteral(".new"); };
    const auto kept = [&](const QString& name) { return prog_folder + QStringLiteral(".") + name.toLower() + QStringLiteral(".old"); };
    const auto fail = [&](const QString& from, const QString& to) {
        for (const QString& n : names)
            QFile::remove(staged(n));
        show_progress(false);
        error_msg(Format(own_text(k_not_copied), from, to));
        return false;
    };
    // Both files beside their places first; nothing of the configuration changes yet.
    for (const QString& n : names) {
        QFile::remove(staged(n));
        if (!QDir().mkpath(prog_folder) || !copy_file_checked(source_folder + n, staged(n)))
            return fail(source_folder + n, target(n));
    }
    // Then each into its place, the old one kept aside until both are in.
    std::vector<QString> moved;
    for (const QString& n : names) {
        // QFile::rename does not overwrite, so a leftover in the place for the old file would stop
        // the change.
        QFile::remove(kept(n));
        const bool had = QFileInfo::exists(target(n));
        if ((had && !QFile::rename(target(n), kept(n))) || !QFile::rename(staged(n), target(n))) {
            // Here the second rename failed: the old file is already aside and goes back at once,
            // as n is not in moved yet.
            if (had && !QFileInfo::exists(target(n)))
                QFile::rename(kept(n), target(n));
            // If logo.sys fails after motor.ini went in, the new motor.ini is removed and the old
            // one renamed back. Where there was no old one, the rename finds nothing and the place
            // stays empty, as before.
            for (const QString& m : moved) {
                QFile::remove(target(m));
                QFile::rename(kept(m), target(m));
            }
            return fail(source_folder + n, target(n));
        }
        moved.push_back(n);
    }
    // Without the old files there is no way back, so they go only after both new ones are in
    // place.
    for (const QString& n : names)
        QFile::remove(kept(n));
    return true;
}

void Tfield_inst::advance(int n) { gau_copy->setValue(gau_copy->value() + n); }

void Tfield_inst::but_openClick()
{
    FileDialogRequest r;
    r.title = remove_char(QLatin1Char('&'), get_text(tx::open_122));
    r.folder = QFileInfo(ed_path->text()).path();
    r.file_name = QStringLiteral("motor.ini");
    r.filters = {QStringLiteral("*.ini (*.ini *.INI)")};
    const QString file = message_service().open_file_name(r);
    if (!file.isEmpty())
        ed_path->setText(file);
}

void Tfield_inst::but_okayClick()
{
    TGlob* g = glob();
    if (!g)
        return;
    // Cleared first, so that each early return below leaves it false.
    g->install_done = false;
    const QString src = source_folder();
    if (!check_source_file(src, QStringLiteral("motor.ini")) || !check_source_file(src, QStringLiteral("logo.sys")))
        return;
    const QString prog = g->prog_folder;
    const QString wpa_folder = prog + QStringLiteral("wpa/");
    const QString fw_folder = prog + QStringLiteral("firmware/");
    const QString logo40 = find_entry_any_case(src, QStringLiteral("logo40.bmp"));
    const QStringList wpa = files_matching(src, QStringLiteral("*.wpa"));
    QString wpa_tree = find_entry_any_case(src, QStringLiteral("WPA"));
    // A plain file called WPA is not the tree and is ignored.
    if (!wpa_tree.isEmpty() && !QFileInfo(src + wpa_tree).isDir())
        wpa_tree.clear();
    const QStringList fw = files_matching(src, QStringLiteral("*.fw"));
    const int tree_count = wpa_tree.isEmpty() ? 0 : count_files_rekurs(src + wpa_tree);
    // One step for each file: with logo40.bmp, 3 loose wpa files, 10 in the tree and 2 firmware
    // files the maximum is 2 + 1 + 3 + 10 + 2 = 18. The first 2 is for motor.ini and logo.sys.
    gau_copy->setMaximum(std::max(1, 2 + (logo40.isEmpty() ? 0 : 1) + static_cast<int>(wpa.size()) + tree_count +
                                         static_cast<int>(fw.size())));
    gau_copy->setValue(0);
    show_progress(true);

    // Stops at a failure, which copy_one_file has already reported; the bar moves only for a
    // finished copy.
    auto copy = [&](const QString& dest, const QString& name) {
        if (!copy_one_file(src, dest, name))
            return false;
        advance(1);
        return true;
    };
    // "motor.ini" and "logo.sys" make the program configured: they come last and only as a
    // whole, so that a copy that fails leaves the program as it was (the next start offers
    // the installation again when it was not configured).
    if (!logo40.isEmpty() && !copy(prog, logo40))
        return;
    for (const QString& name : wpa)
        if (!copy(wpa_folder, name))
            return;
    if (!wpa_tree.isEmpty()) {
        // With the program folder itself as source, the tree would be copied onto itself.
        if (same_folder(src + wpa_tree, wpa_folder)) {
            error_msg(get_text(tx::source_and_destination_identical_485));
            show_progress(false);
            return;
        }
        // The tree's copy stops at its first failure without naming it.
        if (!xCopyRekurs(src + wpa_tree, wpa_folder)) {
            show_progress(false);
            error_msg(Format(own_text(k_not_copied), src + wpa_tree, wpa_folder));
            return;
        }
        advance(tree_count);
    }
    for (const QString& name : fw)
        if (!copy(fw_folder, name))
            return;
    if (!install_configuration(src, prog))
        return;
    // The pair is counted as one move of 2, which fills the bar; only now does the installation
    // count as done.
    advance(2);
    g->install_done = true;
    accept();
}

void Tfield_inst::but_cancelClick()
{
    if (TGlob* g = glob())
        g->install_done = false;
    reject();
}

// The answer comes from install_done, not from the result of exec; without a global state it is
// false.
bool run_device_file_installation(QWidget* parent)
{
    Tfield_inst dlg(parent);
    dlg.exec();
    const TGlob* g = glob();
    return g && g->install_done;
}

}  // namespace tvx
