// The program's own names of drive values that no input names (a word several boxes make up, a
// value a window keeps without showing it), in German, English and French, for the messages
// that name them. The object table describes its objects in English and by internal names only.
#include "core/gettext.h"
#include "ui/rowcaption.h"

#include <QString>

namespace tvx {

namespace {

struct ValueName {
    const char* object;
    OwnText name;
};

const ValueName k_value_names[] = {
    {"currc_sel_i_lim_switch",
     {"Umschaltung der Strombegrenzung", "Current limitation switch-over", "Commutation de la limitation de courant"}},
    {"ipo_sw_lim_neg", {"Negativer Software-Endschalter", "Negative software limit", "Fin de course logiciel négatif"}},
    {"ipo_sw_lim_pos", {"Positiver Software-Endschalter", "Positive software limit", "Fin de course logiciel positif"}},
    {"stat_conf2_1", {"Statuskonfiguration", "Status configuration", "Configuration d'état"}},
    {"ioh_pins_used", {"Belegung der Anschlüsse", "Assignment of the pins", "Affectation des broches"}},
    {"errh_prio_field_0",
     {"Fehlerreaktionen 1 bis 32 (Stoppart)", "Error reactions 1 to 32 (kind of stop)",
      "Réactions aux erreurs 1 à 32 (type d'arrêt)"}},
    {"errh_prio_field_1",
     {"Fehlerreaktionen 33 bis 64 (Stoppart)", "Error reactions 33 to 64 (kind of stop)",
      "Réactions aux erreurs 33 à 64 (type d'arrêt)"}},
    {"errh_warn_field_0",
     {"Fehlerreaktionen 1 bis 32 (Warnung)", "Error reactions 1 to 32 (warning)",
      "Réactions aux erreurs 1 à 32 (avertissement)"}},
    {"errh_warn_field_1",
     {"Fehlerreaktionen 33 bis 64 (Warnung)", "Error reactions 33 to 64 (warning)",
      "Réactions aux erreurs 33 à 64 (avertissement)"}},
    {"rs232_para_conf", {"Parameterkonfiguration", "Parameter configuration", "Configuration des paramètres"}},
    {"rs232_para_sw_mem",
     {"Merker für Speichern und Neustart", "Save and restart marker", "Repère d'enregistrement et de redémarrage"}},
    {"rs232_stat_sum", {"Statuswort", "Status word", "Mot d'état"}},
    {"rs232_kommando", {"Antriebskommando", "Drive command", "Commande de l'entraînement"}},
    {"ioh_control", {"Steuerwort der Ein-/Ausgänge", "Inputs/outputs control word", "Mot de commande des E/S"}},
    {"ioh_KO_mask_amon0",
     {"Maske des Analogausgangs 0", "Mask of analog output 0", "Masque de la sortie analogique 0"}},
    {"osc_control", {"Steuerwort des Oszilloskops", "Oscilloscope control word", "Mot de commande de l'oscilloscope"}},
    {"posi_bus0_pointer", {"Positionssatz-Auswahl", "Position set selection", "Sélection du jeu de positions"}},
};

}  // namespace

const OwnText* own_value_name(const QString& object)
{
    for (const ValueName& v : k_value_names)
        if (object.compare(QLatin1String(v.object), Qt::CaseInsensitive) == 0)
            return &v.name;
    return nullptr;
}

}  // namespace tvx
