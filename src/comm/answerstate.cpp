#include "comm/answerstate.h"

#include "comm/comm_error.h"
#include "core/gettext.h"

namespace tvx {

bool answer_taken(const TCommProc& proc)
{
    return proc.last_answer_kind() == AnswerKind::good || proc.last_answer_kind() == AnswerKind::accepted_error;
}

QString answer_refusal_text(const TCommProc& proc)
{
    static const OwnText refused{"Der Antrieb hat abgelehnt: %1", "The drive refused: %1", "L'entraînement a refusé : %1"};
    static const OwnText no_answer{"Keine gültige Antwort des Antriebs", "No valid answer from the drive",
                                   "Pas de réponse valable de l'entraînement"};
    static const OwnText unselected{"Der Antrieb hält die Auswahl des Satzes oder der Zeile nicht",
                                    "The drive does not hold the selection of the set or line",
                                    "L'entraînement ne tient pas la sélection du jeu ou de la ligne"};
    if (proc.last_answer_unselected())
        return own_text(unselected);
    if (proc.last_answer_kind() == AnswerKind::drive_error)
        return own_text(refused).arg(Tcomm_error::get_return_code_text(proc.last_return_code()));
    return own_text(no_answer);
}

}  // namespace tvx
