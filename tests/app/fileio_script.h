#pragma once
// Answers the parameter-file dialog as a user does: the browser button (answered by the
// scripted file dialog), header fields typed, then OK or Cancel with the mouse.
#include "app/file_io.h"
#include "core/uutil.h"
#include "support/drivewindow.h"
#include "support/testsupport.h"
#include "support/userinput.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace tvx::test {

struct FileIoAnswer {
    QString path;         // picked with the browser; empty: Cancel
    QString motor;        // typed into the motor type (save mode), when not empty
    QString description;  // typed into the description (save mode), when not empty
    QString comment;      // typed into the comment (save mode), when not empty
};

// Queues the answer of the next parameter-file dialog on `script`.
inline void answer_file_io(ModalScript& script, ScriptedBoxes& boxes, const QString& path, const QString& motor = {},
                           const QString& description = {}, const QString& comment = {})
{
    const FileIoAnswer a{path, motor, description, comment};
    if (!a.path.isEmpty())
        boxes.expect_file(a.path);
    script.then<Tfile_io>([a](Tfile_io& d) {
        if (a.path.isEmpty()) {
            QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
            return;
        }
        QTest::mouseClick(d.but_browse, Qt::LeftButton);
        auto type = [](QWidget* w, const QString& text) {
            if (text.isEmpty())
                return;
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->clear();
            else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
                m->clear();
            QTest::keyClicks(w, text);
        };
        type(d.ed_motyp, a.motor);
        type(d.ed_comm, a.description);
        type(d.memo_comment, a.comment);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
}

// An answer of a modal user for the parameter-file dialog: the browser (answered by the
// scripted file dialog queued with expect_file), then OK when it gave a file, else Cancel.
inline ModalUser::Answer pick_in_file_io()
{
    return [](QDialog& d) {
        auto* dlg = qobject_cast<Tfile_io*>(&d);
        ASSERT_NE(dlg, nullptr) << d.windowTitle().toStdString();
        QTest::mouseClick(dlg->but_browse, Qt::LeftButton);
        QTest::mouseClick(has_no_wildcards(dlg->ed_filename->text()) ? dlg->OKBtn : dlg->CancelBtn, Qt::LeftButton);
    };
}

}  // namespace tvx::test
