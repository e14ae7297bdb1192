/*
 * Turns the processor's record of its last answer into verdicts and into texts for the user. The
 * verdicts build on each other: answer_taken looks at the kind of answer, value_taken adds the
 * doubt test and live_value_taken the time-out test. They and answer_refusal_text must run before
 * the processor hands over another answer. TLiveValues::faulted works by line-fault counts
 * instead.
 */
#include "comm/answerstate.h"

#include "comm/comm_error.h"
#include "core/gettext.h"

namespace tvx {

bool answer_taken(const TCommProc& proc)
{
    return proc.last_answer_kind() == AnswerKind::good || proc.last_answer_kind() == AnswerKind::accepted_error;
}

namespace {
const OwnText k_in_doubt{"Die Antwort kann eine verspätete gewesen sein: die Leitung war nicht im Takt",
                         "The answer may have been a late one: the line was out of step",
                         "La réponse a pu être une réponse en retard : la ligne était décalée"};
}  // namespace

bool value_taken(const TCommProc& proc)
{
    return answer_taken(proc) && !proc.answer_in_doubt(proc.answer_serial());
}

bool live_value_taken(const TCommProc& proc) { return value_taken(proc) && !proc.answer_after_timeout(); }

QString answer_withdrawn_text() { return own_text(k_in_doubt); }

QString line_fault_text()
{
    static const OwnText since{"Seit dem Lesen war die Leitung nicht im Takt", "The line was out of step since it was read",
                               "La ligne a été décalée depuis la lecture"};
    return own_text(since);
}

// Compares the fault count stored with each value against the present one and drops the values
// that differ. With counts 3 and 4 stored and 4 now, the first object is returned and the second
// stays.
QStringList TLiveValues::faulted(const TCommProc& proc)
{
    const std::uint64_t now = proc.line_fault_count();
    QStringList gone;
    // Without a fault since the last check, the entries left then or taken since carry the present
    // count, so the walk can be skipped.
    if (now == m_checked || m_taken.isEmpty()) {
        m_checked = now;
        return gone;
    }
    for (auto it = m_taken.begin(); it != m_taken.end();) {
        if (it.value() == now) {
            ++it;
            continue;
        }
        // The key has to be copied before the erase, which invalidates this iterator and returns
        // the next one.
        gone << it.key();
        it = m_taken.erase(it);
    }
    m_checked = now;
    return gone;
}

QString answer_late_text()
{
    static const OwnText late{"Der Antrieb hat nicht rechtzeitig geantwortet", "The drive did not answer in time",
                              "L'entraînement n'a pas répondu à temps"};
    return own_text(late);
}

QString answer_refusal_text(const TCommProc& proc)
{
    static const OwnText refused{"Der Antrieb hat abgelehnt: %1", "The drive refused: %1", "L'entraînement a refusé : %1"};
    static const OwnText no_answer{"Keine gültige Antwort des Antriebs", "No valid answer from the drive",
                                   "Pas de réponse valable de l'entraînement"};
    static const OwnText unselected{"Der Antrieb hält die Auswahl des Satzes oder der Zeile nicht",
                                    "The drive does not hold the selection of the set or line",
                                    "L'entraînement ne tient pas la sélection du jeu ou de la ligne"};
    static const OwnText not_held{"Der Antrieb hält %1 nicht", "The drive does not hold %1", "L'entraînement ne tient pas %1"};
    // Tested first, so that a lost selection is named even when a return code came with it; the
    // code is then appended.
    if (proc.last_answer_unselected()) {
        const QString chosen = proc.last_unselected_name();
        QString text = chosen.isEmpty() ? own_text(unselected) : own_text(not_held).arg(chosen);
        if (!proc.last_return_code().isEmpty())
            text += QStringLiteral(": ") + Tcomm_error::get_return_code_text(proc.last_return_code());
        return text;
    }
    if (proc.last_answer_kind() == AnswerKind::drive_error)
        return own_text(refused).arg(Tcomm_error::get_return_code_text(proc.last_return_code()));
    if (answer_taken(proc) && proc.answer_in_doubt(proc.answer_serial()))
        return own_text(k_in_doubt);
    return own_text(no_answer);
}

}  // namespace tvx
