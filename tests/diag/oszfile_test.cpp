// What the global state needs of the oscilloscope settings: the file in the program folder,
// not read at creation.
#include "diag/oszfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tvx;

TEST(OszFile, CreationNamesTheFileInTheFolderAndReadsNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    test::write_file(folder + "oszi20.ini", "[Allgemein]\r\nAnzahl=3\r\n");
    TOszFile osz(folder);
    EXPECT_EQ(osz.file_name(), folder + "oszi20.ini");
    EXPECT_EQ(osz.ini().path(), folder + "oszi20.ini");
    EXPECT_TRUE(osz.needs_read);
    EXPECT_FALSE(osz.settings_ready);
    EXPECT_TRUE(osz.ini().sections().isEmpty() || osz.ini().sections() == QStringList{QString()});
}

TEST(OszFile, AMissingFileIsNoFailureAndIsNotCreated)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    {
        TOszFile osz(folder);
        EXPECT_TRUE(osz.needs_read);
    }
    EXPECT_FALSE(QFile::exists(folder + "oszi20.ini"));
}
