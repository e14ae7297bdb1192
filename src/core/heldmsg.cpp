/*
 * Builds findings on whether something is really stored, and turns a finding into the text and box
 * shown to the user. say_held takes its wording from held_text, and both branch on the same held
 * flag, so text and box kind agree.
 */
#include "core/heldmsg.h"

#include "core/msgdlg.h"

#include <utility>

namespace tvx {

THeldFinding THeldFinding::held() {
    THeldFinding f;
    f.m_held = true;
    return f;
}

THeldFinding THeldFinding::not_held(QStringList what, QString why) {
    THeldFinding f;
    f.m_what = std::move(what);
    f.m_why = std::move(why);
    return f;
}

THeldFinding THeldFinding::unproven(QString why) { return not_held({}, std::move(why)); }

// Start a running total from held(): a default finding is not held, and the AND can never make it
// held again. A reason whose text already occurs in the collected one is not added twice.
void THeldFinding::merge(const THeldFinding& other) {
    m_held = m_held && other.m_held;
    for (const QString& w : other.m_what)
        if (!m_what.contains(w)) m_what << w;
    if (!other.m_why.isEmpty() && !m_why.contains(other.m_why))
        m_why = m_why.isEmpty() ? other.m_why : m_why + QLatin1Char('\n') + other.m_why;
}

QString held_text(const THeldFinding& finding, const QString& success, const QString& failure) {
    if (finding.is_held()) return success;
    QStringList parts;
    if (!failure.isEmpty()) parts << failure;
    if (!finding.why().isEmpty()) parts << finding.why();
    if (!finding.what().isEmpty()) parts << finding.what().join(QLatin1Char('\n'));
    return parts.join(QLatin1Char('\n'));
}

bool say_held(const THeldFinding& finding, const QString& success, const QString& failure) {
    const QString text = held_text(finding, success, failure);
    if (finding.is_held()) {
        error_msg(text);
        return true;
    }
    error_box(text);
    return false;
}

}  // namespace tvx
