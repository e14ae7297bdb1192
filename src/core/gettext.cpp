#include "core/gettext.h"

namespace tvx {

namespace {
std::function<QString(int)> g_provider;
int g_language = 0;
}  // namespace

QString get_text(int number) { return g_provider ? g_provider(number) : QString(); }

void set_text_provider(std::function<QString(int)> provider) { g_provider = std::move(provider); }

QString own_text(const OwnText& text)
{
    switch (g_language) {
    case 1: return QString::fromUtf8(text.en);
    case 2: return QString::fromUtf8(text.fr);
    default: return QString::fromUtf8(text.de);
    }
}

void set_text_language(int language) { g_language = language >= 0 && language <= 2 ? language : 0; }

int text_language() { return g_language; }

namespace own {
const OwnText parameters_not_saved{"Parameter wurden NICHT gespeichert! %1", "Parameters were NOT saved! %1",
                                   "Les paramètres n'ont PAS été sauvegardés ! %1"};
const OwnText answer_of_the_drive{"(Antwort des Antriebs: %1)", "(answer of the drive: %1)",
                                  "(réponse de l'entraînement : %1)"};
const OwnText no_answer_from_the_drive{"(keine Antwort des Antriebs)", "(no answer from the drive)",
                                       "(pas de réponse de l'entraînement)"};
const OwnText settings_file_not_written{"Die Einstellungsdatei %1 lässt sich nicht schreiben: %2",
                                        "Cannot write the settings file %1: %2",
                                        "Impossible d'écrire le fichier de réglages %1 : %2"};
}  // namespace own

}  // namespace tvx
