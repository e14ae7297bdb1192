// Test programs share this main: a QApplication on the offscreen platform, and a message
// service that fails the test on any box the test did not script.
#include "support/testsupport.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torvanex-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    tvx::test::ScriptedBoxes default_boxes;
    return RUN_ALL_TESTS();
}
