/*
 * Serves the program's texts in three languages from two sources: numbered texts come from a
 * provider function installed at run time, the program's own notices from string triples compiled
 * in here. The provider and the language are globals of this file, changed only through their
 * setters. Callers fetch a notice with own_text and fill in its %1 and %2 themselves;
 * file_not_written_text does both steps for one common case. The language is looked up at each
 * call, so a change shows in the next notice fetched.
 */
#include "core/gettext.h"

#include <QDir>
#include <QFileInfo>

namespace tvx {

namespace {
std::function<QString(int)> g_provider;
int g_language = 0;
}  // namespace

// Calling an empty std::function throws, so without a provider the answer is a null string
// instead.
QString get_text(int number) { return g_provider ? g_provider(number) : QString(); }

void set_text_provider(std::function<QString(int)> provider) { g_provider = std::move(provider); }

QString own_text(const OwnText& text)
{
    // German has no case of its own: 0 reaches it through the default. The strings hold umlauts
    // and accents, so they are decoded as UTF-8.
    switch (g_language) {
    case 1: return QString::fromUtf8(text.en);
    case 2: return QString::fromUtf8(text.fr);
    default: return QString::fromUtf8(text.de);
    }
}

// A number outside 0 to 2 is stored as 0, so after 3 or -1 the notices are German and
// text_language reports 0.
void set_text_language(int language) { g_language = language >= 0 && language <= 2 ? language : 0; }

int text_language() { return g_language; }

namespace own {
// The strings follow the field order of OwnText: German, English, French. The extern declarations
// in the header give these constants external linkage; without them a const would be local to this
// file.
const OwnText parameters_not_saved{"Parameter wurden NICHT gespeichert! %1", "Parameters were NOT saved! %1",
                                   "Les paramètres n'ont PAS été sauvegardés ! %1"};
const OwnText answer_of_the_drive{"(Antwort des Antriebs: %1)", "(answer of the drive: %1)",
                                  "(réponse de l'entraînement : %1)"};
const OwnText no_answer_from_the_drive{"(keine Antwort des Antriebs)", "(no answer from the drive)",
                                       "(pas de réponse de l'entraînement)"};
const OwnText save_in_doubt{
    "Der Antrieb kann zwischendurch neu gestartet sein und die geschriebenen Werte verloren haben: bitte die Werte "
    "prüfen und erneut speichern.",
    "The drive may have restarted meanwhile and lost the values written: please check the values and save again.",
    "L'entraînement a pu redémarrer entre-temps et perdre les valeurs écrites : veuillez vérifier les valeurs et "
    "sauvegarder à nouveau."};
const OwnText value_not_read{"Wert konnte nicht gelesen werden: %1", "The value could not be read: %1",
                             "La valeur n'a pas pu être lue : %1"};
const OwnText value_refused{"Der Antrieb hat den Wert nicht übernommen: %1", "The drive did not take the value: %1",
                            "L'entraînement n'a pas accepté la valeur : %1"};
const OwnText no_opening_value{"sein Wert beim Öffnen konnte nicht gelesen werden",
                               "its value at the opening could not be read",
                               "sa valeur à l'ouverture n'a pas pu être lue"};
// Nothing separates %1 from %2, so a first list must bring its own line break, as
// values_not_read_list does at its end; an empty list then leaves no blank line.
const OwnText step_not_confirmed_values{"Der Schritt wird nicht bestätigt.\n%1%2",
                                        "The step is not confirmed.\n%1%2",
                                        "L'étape n'est pas confirmée.\n%1%2"};
const OwnText values_not_read_list{"Nicht gelesen:\n%1\n", "Not read:\n%1\n", "Non lu :\n%1\n"};
const OwnText values_refused_list{"Vom Antrieb nicht übernommen:\n%1\n", "Not taken by the drive:\n%1\n",
                                  "Non accepté par l'entraînement :\n%1\n"};
const OwnText step_not_confirmed{"Der Schritt wird nicht bestätigt: der Antrieb hat die Inbetriebnahme-Bits nicht übernommen (%1).",
                                 "The step is not confirmed: the drive did not take the commissioning bits (%1).",
                                 "L'étape n'est pas confirmée : l'entraînement n'a pas accepté les bits de mise en service (%1)."};
const OwnText saved_not_restarted{
    "Die Parameter sind gespeichert, der Antrieb wurde nicht neu gestartet: sie wirken ab dem nächsten Neustart.",
    "The parameters are saved, the drive was not restarted: they take effect at its next restart.",
    "Les paramètres sont sauvegardés, l'entraînement n'a pas été redémarré : ils prendront effet au prochain redémarrage."};
const OwnText settings_file_not_written{"Die Einstellungsdatei %1 lässt sich nicht schreiben: %2",
                                        "Cannot write the settings file %1: %2",
                                        "Impossible d'écrire le fichier de réglages %1 : %2"};
const OwnText file_not_read{"Die Datei %1 lässt sich nicht lesen: %2", "Cannot read the file %1: %2",
                            "Impossible de lire le fichier %1 : %2"};
const OwnText file_not_written{"Die Datei %1 lässt sich nicht schreiben: %2", "Cannot write the file %1: %2",
                               "Impossible d'écrire le fichier %1 : %2"};
const OwnText folder_missing{"der Ordner %1 existiert nicht", "the folder %1 does not exist",
                             "le dossier %1 n'existe pas"};
}  // namespace own

QString file_not_written_text(const QString& path, const QString& why)
{
    const QFileInfo file(path);
    // A missing folder replaces the reason passed in, which is then dropped. A relative path is
    // checked against the working directory.
    const QString reason = file.absoluteDir().exists()
                               ? why
                               : own_text(own::folder_missing).arg(QDir::toNativeSeparators(file.absolutePath()));
    // The arg call with two strings replaces both in one pass, so a path that itself contains "%2"
    // is not filled in a second time.
    return own_text(own::file_not_written).arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace tvx
