#pragma once
// Success messages. A message that says something was saved, restored, loaded, copied,
// transferred or done is shown only on the finding that the drive (or the file, or the card)
// holds it: a read-back after the last write, "DONE" for a save, a file written and checked.
// Every such message goes through say_held, which takes that finding; where the finding is
// "not held" it names what is not held instead, and the caller sends nothing that depends on
// it (no "SAVE!", no "RESET!", no next step).
#include <QString>
#include <QStringList>

namespace tvx {

class THeldFinding {
public:
    // The drive (file, card) was found holding everything.
    static THeldFinding held();
    // Not found holding: `what` names each thing not held (one a line), `why` says why (may be
    // empty). A finding without any name still counts as not held.
    static THeldFinding not_held(QStringList what, QString why = {});
    // Nothing was checked (the path never reached its proof): not held, with the reason.
    static THeldFinding unproven(QString why);

    bool is_held() const { return m_held; }
    const QStringList& what() const { return m_what; }
    const QString& why() const { return m_why; }
    // Adds the names and reason of another finding; held only while both are.
    void merge(const THeldFinding& other);

private:
    bool m_held = false;
    QStringList m_what;
    QString m_why;
};

// Shows `success` (an information box) when the finding is held; otherwise an error box made of
// `failure` (may be empty: then nothing leads the list), the reason and the names of what is
// not held. Returns finding.is_held(), so the caller goes on only on a held finding.
bool say_held(const THeldFinding& finding, const QString& success, const QString& failure);
// The text say_held shows, for callers that put it into a box of their own (a question).
QString held_text(const THeldFinding& finding, const QString& success, const QString& failure);

}  // namespace tvx
