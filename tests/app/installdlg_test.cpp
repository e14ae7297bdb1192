// The installation of the device files: a source folder with names in mixed case, the copies
// with lower-case names in the data folder, the checks before copying, a failure midway that
// is named and keeps what was installed, and the run at the start of an unconfigured program.
#include "app/installdlg.h"
#include "app/testbed.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "support/userinput.h"
#include "testbed_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

class InstallTest : public TestbedFixture {
protected:
    // A medium as a dealer ships it: upper- and mixed-case names in a folder whose own name
    // has capitals too.
    QString make_source(bool full = true)
    {
        const QString src = m_source.filePath(QStringLiteral("Device Files"));
        write_file(src + QStringLiteral("/MOTOR.INI"), "[motor]\r\nnew=1\r\n");
        write_file(src + QStringLiteral("/Logo.Sys"), "[Optionen]\r\nlogo=1\r\nKVL_QZR=1\r\n");
        if (full) {
            write_file(src + QStringLiteral("/LOGO40.BMP"), "BMpicture");
            write_file(src + QStringLiteral("/Axis1.WPA"), "wpa one");
            write_file(src + QStringLiteral("/axis2.wpa"), "wpa two");
            write_file(src + QStringLiteral("/WPA/Machines/Press.wpa"), "tree");
            write_file(src + QStringLiteral("/KVL2_0104.FW"), "S0firmware");
        }
        return src;
    }
    QString prog(const QString& name) const { return m_dir.filePath(name); }
    std::unique_ptr<Tfield_inst> dialog(const QString& source_file)
    {
        auto d = std::make_unique<Tfield_inst>();
        d->ed_path->setText(source_file);
        d->show();
        return d;
    }

    QTemporaryDir m_source;
};

TEST_F(InstallTest, CopiesEveryFileUnderItsLowerCaseName)
{
    start();
    const QString src = make_source();
    auto d = dialog(src + QStringLiteral("/MOTOR.INI"));
    EXPECT_TRUE(d->lab_doinstall->text().contains(get_text(478).left(30)));
    QTest::mouseClick(d->but_okay, Qt::LeftButton);
    EXPECT_TRUE(main->g().install_done);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(read_file(prog("motor.ini")), QByteArray("[motor]\r\nnew=1\r\n"));
    EXPECT_EQ(read_file(prog("logo.sys")), QByteArray("[Optionen]\r\nlogo=1\r\nKVL_QZR=1\r\n"));
    EXPECT_EQ(read_file(prog("logo40.bmp")), QByteArray("BMpicture"));
    EXPECT_EQ(read_file(prog("wpa/axis1.wpa")), QByteArray("wpa one"));
    EXPECT_EQ(read_file(prog("wpa/axis2.wpa")), QByteArray("wpa two"));
    EXPECT_EQ(read_file(prog("wpa/Machines/Press.wpa")), QByteArray("tree"));
    EXPECT_EQ(read_file(prog("firmware/kvl2_0104.fw")), QByteArray("S0firmware"));
    EXPECT_FALSE(QFileInfo::exists(prog("MOTOR.INI")));
    // 2 required, the picture, two parameter files, the tree's folder and file, the firmware.
    EXPECT_EQ(d->gau_copy->maximum(), 8);
    EXPECT_EQ(d->gau_copy->value(), 8);
    // The source is read, never changed.
    EXPECT_TRUE(QFileInfo::exists(src + QStringLiteral("/MOTOR.INI")));
}

TEST_F(InstallTest, OnlyTheTwoRequiredFilesMakeABarOfTwo)
{
    start();
    const QString src = make_source(false);
    auto d = dialog(src + QStringLiteral("/motor.ini"));  // typed in another case than on the medium
    QTest::mouseClick(d->but_okay, Qt::LeftButton);
    EXPECT_TRUE(main->g().install_done);
    EXPECT_EQ(d->gau_copy->maximum(), 2);
    EXPECT_TRUE(QFileInfo::exists(prog("motor.ini")));
    EXPECT_TRUE(QFileInfo::exists(prog("logo.sys")));
}

TEST_F(InstallTest, MissingRequiredFileIsNamedAndNothingIsCopied)
{
    start();
    const QString src = make_source();
    QFile::remove(src + QStringLiteral("/Logo.Sys"));
    const QByteArray motor_before = read_file(prog("motor.ini"));
    auto d = dialog(src + QStringLiteral("/MOTOR.INI"));
    boxes.expect(Format(get_text(484), src + QStringLiteral("/logo.sys")));
    QTest::mouseClick(d->but_okay, Qt::LeftButton);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(main->g().install_done);
    EXPECT_TRUE(d->isVisible()) << "the user can choose another folder";
    EXPECT_EQ(read_file(prog("motor.ini")), motor_before);
    EXPECT_FALSE(QFileInfo::exists(prog("logo40.bmp")));
}

TEST_F(InstallTest, TheProgramFolderItselfIsNoSource)
{
    start();
    auto d = dialog(prog("motor.ini"));
    boxes.expect(get_text(485));
    QTest::mouseClick(d->but_okay, Qt::LeftButton);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(main->g().install_done);
    EXPECT_TRUE(d->ed_path->isVisibleTo(d.get()));
    EXPECT_FALSE(d->gau_copy->isVisibleTo(d.get()));
}

// A copy fails midway: it is named, the installation is not reported done, no file installed
// before is lost, and the program stays unconfigured: neither "logo.sys" nor "motor.ini" of the
// medium is put in, so the next start offers the installation again.
struct FailureCase {
    const char* name;
    const char* obstacle;  // what stands where a copy must go
    bool folder;           // the obstacle is a folder (else a file)
    const char* named;     // the file the failure names
    int copies;            // the bar's position at the failure
};

class InstallFailure : public InstallTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InstallFailure, NamedKeepsWhatIsInstalledAndLeavesTheProgramUnconfigured)
{
    const FailureCase& c = GetParam();
    start();
    // A program without device files (as the next start reads it).
    IniFile logo;
    logo.load(prog("logo.sys"));
    logo.write_int(QStringLiteral("Optionen"), QStringLiteral("logo"), 0);
    ASSERT_TRUE(logo.save());
    const QByteArray logo_before = read_file(prog("logo.sys"));
    const QByteArray motor_before = read_file(prog("motor.ini"));
    const QString src = make_source();
    write_file(prog("wpa/old.wpa"), "kept");
    if (c.folder)
        ASSERT_TRUE(QDir().mkpath(prog(QLatin1String(c.obstacle))));
    else
        write_file(prog(QLatin1String(c.obstacle)), "not a folder");
    auto d = dialog(src + QStringLiteral("/MOTOR.INI"));
    boxes.expect(QLatin1String(c.named));
    QTest::mouseClick(d->but_okay, Qt::LeftButton);
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_TRUE(boxes.shown().back().text.contains(QStringLiteral("could not be copied"))) << boxes.shown().back().text.toStdString();
    EXPECT_FALSE(main->g().install_done);
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(d->ed_path->isVisibleTo(d.get()));
    EXPECT_FALSE(d->gau_copy->isVisibleTo(d.get()));
    EXPECT_EQ(d->gau_copy->value(), c.copies) << "every copy before the failure";
    EXPECT_EQ(read_file(prog("wpa/old.wpa")), QByteArray("kept"));
    // Unconfigured as before: the edition file and the motor list as they were, nothing half in.
    EXPECT_EQ(read_file(prog("logo.sys")), logo_before);
    EXPECT_EQ(read_file(prog("motor.ini")), motor_before);
    for (const char* left : {".motor.ini.new", ".logo.sys.new", ".motor.ini.old", ".logo.sys.old"})
        if (QLatin1String(left) != QLatin1String(c.obstacle)) {
            EXPECT_FALSE(QFileInfo::exists(prog(QLatin1String(left)))) << left;
        }
    IniFile after;
    after.load(prog("logo.sys"));
    EXPECT_EQ(after.read_int(QStringLiteral("Optionen"), QStringLiteral("logo"), 1), 0) << "the next start offers the installation";
}

INSTANTIATE_TEST_SUITE_P(
    Where, InstallFailure,
    // The picture, two parameter files, the tree's folder and file, then the firmware (5); or
    // all of those and the firmware (6) before the configuration.
    ::testing::Values(FailureCase{"FirmwareFolder", "firmware", false, "KVL2_0104.FW", 5},
                      FailureCase{"Configuration", ".logo.sys.new", true, "Logo.Sys", 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, LanguageButtonsRecaptionAtOnceAndCancelLeavesItUndone)
{
    start();
    main->g().install_done = true;
    auto d = dialog(QStringLiteral("/nowhere/motor.ini"));
    EXPECT_EQ(d->but_open->text(), QStringLiteral("&Open"));
    QTest::mouseClick(d->sp_deut, Qt::LeftButton);
    EXPECT_EQ(d->but_open->text(), QStringLiteral("Ö&ffnen"));
    EXPECT_EQ(d->windowTitle(), get_text(476));
    QTest::mouseClick(d->sp_fra, Qt::LeftButton);
    EXPECT_EQ(d->but_open->text(), QStringLiteral("&Ouvrir"));
    QTest::mouseClick(d->sp_eng, Qt::LeftButton);
    EXPECT_EQ(d->but_open->text(), QStringLiteral("&Open"));
    QTest::mouseClick(d->but_cancel, Qt::LeftButton);
    EXPECT_FALSE(main->g().install_done);
}

// The German and French texts are longer than the English ones the window first showed: each
// language button leaves every text whole, none squeezed into its neighbour.
TEST_F(InstallTest, LanguageButtonsLeaveEveryTextWhole)
{
    start();
    auto d = dialog(QStringLiteral("/nowhere/motor.ini"));
    QTest::qWait(1);
    for (QToolButton* language : {d->sp_deut, d->sp_fra, d->sp_eng}) {
        QTest::mouseClick(language, Qt::LeftButton);
        QTest::qWait(1);
        for (QLabel* l : {d->lab_doinstall, d->lab_installinfo, d->lab_install2})
            EXPECT_GE(l->height(), l->heightForWidth(l->width()))
                << language->objectName().toStdString() << ": " << l->objectName().toStdString();
    }
}

TEST_F(InstallTest, OpenButtonTakesTheChosenFile)
{
    start();
    const QString src = make_source();
    auto d = dialog(QStringLiteral("/nowhere/motor.ini"));
    boxes.expect_file(src + QStringLiteral("/MOTOR.INI"));
    QTest::mouseClick(d->but_open, Qt::LeftButton);
    EXPECT_EQ(d->ed_path->text(), src + QStringLiteral("/MOTOR.INI"));
    EXPECT_EQ(d->source_folder(), src + QStringLiteral("/"));
}

// A program without its device files runs the installation at its start and asks for a
// restart once the files are there.
TEST_F(InstallTest, UnconfiguredStartRunsTheInstallation)
{
    IniFile logo;
    logo.load(m_dir.filePath(QStringLiteral("logo.sys")));
    logo.write_int(QStringLiteral("Optionen"), QStringLiteral("logo"), 0);
    ASSERT_TRUE(logo.save());
    const QString src = make_source();
    boxes.expect(Format(get_text(481), QStringLiteral("KVL-2 Torvanex")));
    QString note;
    ModalUser user({[&](QDialog& d) {
        auto* inst = qobject_cast<Tfield_inst*>(&d);
        ASSERT_NE(inst, nullptr) << d.windowTitle().toStdString();
        note = inst->lab_doinstall->text();
        inst->ed_path->setText(src + QStringLiteral("/MOTOR.INI"));
        QTest::mouseClick(inst->but_okay, Qt::LeftButton);
    }});
    start();
    EXPECT_EQ(user.forced(), 0);
    EXPECT_EQ(note, get_text(477));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(main->g().install_done);
    EXPECT_EQ(read_file(prog("logo.sys")), QByteArray("[Optionen]\r\nlogo=1\r\nKVL_QZR=1\r\n"));
}

}  // namespace
}  // namespace tvx::test
