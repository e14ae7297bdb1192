// The Qt service's save dialog (offscreen: Qt's own dialog on real widgets): it asks before it
// names an existing file, unless its caller asks that question itself.
#include "platform/messageservice.h"
#include "platform/widgets/qtmessageservice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tvx;

namespace {

TEST(FileDialog, SaveOverAnExistingFileAsksOnlyWhenTheCallerDoesNot)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("prog.WAY"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        FileDialogRequest r;
        r.folder = dir.path();
        r.confirm_overwrite = confirm;
        // The user picks the existing file; a question about it is answered Yes.
        int dialogs = 0, questions = 0, waited = 0;
        QString start_folder;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            // The newest dialog shown (a question lies on top of the file dialog).
            QWidget* modal = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && (qobject_cast<QMessageBox*>(w) || (!modal && qobject_cast<QFileDialog*>(w))))
                    modal = w;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++questions;
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
            } else if (auto* d = qobject_cast<QFileDialog*>(modal); d && dialogs == 0) {
                ++dialogs;
                start_folder = d->directory().absolutePath();
                // Typed into the name field, as the user does: a pick by selectFile() can be undone
                // when the dialog's folder listing comes in later from its own thread.
                if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(QFileInfo(existing).fileName());
                else
                    d->selectFile(existing);
                // Once this tick is over: the question it may ask runs a loop of its own.
                QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });  // as Save does
            } else if (modal && ++waited > 500) {
                modal->close();  // never hang
            }
        });
        user.start();
        const QString chosen = QtMessageService().save_file_name(r);
        user.stop();
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(start_folder, QDir(dir.path()).absolutePath());
        EXPECT_EQ(questions, confirm ? 1 : 0);
        EXPECT_EQ(chosen, existing);
    }
}

}  // namespace
