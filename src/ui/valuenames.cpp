// The program's own names of drive values that no input names (a word several boxes make up, a
// value a window keeps without showing it), in German, English and French, for the messages
// that name them. The object table describes its objects in English and by internal names only.
#include "core/gettext.h"
#include "ui/rowcaption.h"

#include <QString>

namespace tvx {

namespace {

// Gives a drive value's internal object name a readable name in three languages. Each row of a
// constant table pairs one object name with its texts, and a single lookup function walks the rows
// and hands out a pointer to the texts of the row that fits, or null. Table and row type sit in an
// unnamed namespace, so other source files reach the texts only through that function. Nothing
// here changes after the table is set up, and the lookup keeps no state between calls. Choosing
// the language is left to whoever receives the texts.
struct ValueName {
    // The search key, compared as a whole and without regard to case. The lookup reads it as
    // Latin-1, one character per byte, so it has to stay plain ASCII: a letter that takes two
    // bytes in UTF-8 would be read as two characters and would not match the same letter in a
    // QString. It must not be null either, because QLatin1String turns a null pointer into an
    // empty string, and such a row would then answer a lookup for an empty name.
    const char* object;
    // The texts in the order German, English, French, which each row's inner braces have to
    // follow, since the position alone tells the languages apart. The member is held by value
    // inside the row, so its address, which the lookup returns, stays good as long as the table
    // itself does.
    OwnText name;
};

// The compiler takes the array's length from the rows, so one can be added or removed without a
// count to update. Row order matters only if two names are equal apart from case: the earlier row
// would win and the later one would not be reached. Numbers in the texts do not all follow the
// object names. Oscilloscope channels count from one, so "osc_KO_nr2" reads as channel 3, and
// "errh_prio_field_1" stands for reactions 33 to 64, while "ioh_aout0_offset" keeps its zero as
// analog output 0. The display units repeat the same five endings for position (x), speed (n) and
// acceleration (a), so a change to one set usually concerns the other two.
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
    // Live values the setpoint window shows beside its selectors.
    {"currc_i_q_ref", {"Momentensollwert", "Torque setpoint", "Consigne de couple"}},
    {"ssel_n_ref", {"Drehzahlsollwert", "Speed setpoint", "Consigne de vitesse"}},
    {"ssel_n_act_ixr", {"Drehzahlistwert der Sollwertauswahl", "Actual speed of the setpoint selection",
                        "Vitesse réelle de la sélection de consigne"}},
    {"currc_i_lim_act", {"Wirksame Strombegrenzung", "Current limit in force", "Limitation de courant en vigueur"}},
    {"rs232_baudrate", {"Baudrate", "Baud rate", "Vitesse de transmission"}},
    // What the drive tells of itself when it is identified.
    {"currc_i_nom_dev", {"Nennstrom des Reglers", "Rated current of the controller", "Courant nominal du variateur"}},
    {"currc_i_max_dev", {"Maximalstrom des Reglers", "Maximum current of the controller", "Courant maximal du variateur"}},
    {"srvc_support_object", {"Unterstützte Funktionen", "Supported functions", "Fonctions prises en charge"}},
    {"srvc_soft_prod_step", {"Firmware-Ausgabestand", "Firmware release", "Révision du firmware"}},
    {"srvc_custom_main", {"Kundenversion der Firmware", "Customer firmware version", "Version client du firmware"}},
    {"srvc_device_revision", {"Hardware-Revision", "Hardware revision", "Révision du matériel"}},
    {"srvc_device_brd_num_lo", {"Platinennummer (niedriger Teil)", "Board number (low part)", "Numéro de carte (partie basse)"}},
    {"srvc_device_brd_num_mid", {"Platinennummer (mittlerer Teil)", "Board number (middle part)", "Numéro de carte (partie moyenne)"}},
    {"main_bootloader_version", {"Version des Bootloaders", "Boot loader version", "Version du chargeur d'amorçage"}},
    // The display units, by quantity.
    {"rs232_unit_x_var_i", {"Anzeigeeinheit Position", "Position display unit", "Unité d'affichage de la position"}},
    {"rs232_unit_x_conv_i", {"Anzeigeeinheit Position: Umrechnung", "Position display unit: conversion", "Unité d'affichage de la position: conversion"}},
    {"rs232_unit_x_numerator", {"Positionsfaktor: Zähler", "Position factor: numerator", "Facteur de position: numérateur"}},
    {"rs232_unit_x_divisor", {"Positionsfaktor: Nenner", "Position factor: denominator", "Facteur de position: dénominateur"}},
    {"rs232_unit_x_decimals", {"Anzeigeeinheit Position: Nachkommastellen", "Position display unit: decimals", "Unité d'affichage de la position: décimales"}},
    {"rs232_unit_n_var_i", {"Anzeigeeinheit Drehzahl", "Speed display unit", "Unité d'affichage de la vitesse"}},
    {"rs232_unit_n_conv_i", {"Anzeigeeinheit Drehzahl: Umrechnung", "Speed display unit: conversion", "Unité d'affichage de la vitesse: conversion"}},
    {"rs232_unit_n_numerator", {"Drehzahlfaktor: Zähler", "Speed factor: numerator", "Facteur de vitesse: numérateur"}},
    {"rs232_unit_n_divisor", {"Drehzahlfaktor: Nenner", "Speed factor: denominator", "Facteur de vitesse: dénominateur"}},
    {"rs232_unit_n_decimals", {"Anzeigeeinheit Drehzahl: Nachkommastellen", "Speed display unit: decimals", "Unité d'affichage de la vitesse: décimales"}},
    {"rs232_unit_a_var_i", {"Anzeigeeinheit Beschleunigung", "Acceleration display unit", "Unité d'affichage de l'accélération"}},
    {"rs232_unit_a_conv_i", {"Anzeigeeinheit Beschleunigung: Umrechnung", "Acceleration display unit: conversion", "Unité d'affichage de l'accélération: conversion"}},
    {"rs232_unit_a_numerator", {"Beschleunigungsfaktor: Zähler", "Acceleration factor: numerator", "Facteur d'accélération: numérateur"}},
    {"rs232_unit_a_divisor", {"Beschleunigungsfaktor: Nenner", "Acceleration factor: denominator", "Facteur d'accélération: dénominateur"}},
    {"rs232_unit_a_decimals", {"Anzeigeeinheit Beschleunigung: Nachkommastellen", "Acceleration display unit: decimals", "Unité d'affichage de l'accélération: décimales"}},
    {"rs232_kommando", {"Antriebskommando", "Drive command", "Commande de l'entraînement"}},
    {"ioh_control", {"Steuerwort der Ein-/Ausgänge", "Inputs/outputs control word", "Mot de commande des E/S"}},
    {"ioh_KO_mask_amon0",
     {"Maske des Analogausgangs 0", "Mask of analog output 0", "Masque de la sortie analogique 0"}},
    {"osc_control", {"Steuerwort des Oszilloskops", "Oscilloscope control word", "Mot de commande de l'oscilloscope"}},
    {"posi_bus0_pointer", {"Positionssatz-Auswahl", "Position set selection", "Sélection du jeu de positions"}},
    {"pos_sel_parameter",
     {"Art der Positionssatzauswahl", "Kind of position set selection", "Mode de sélection des jeux de positions"}},
    {"posi_bus0_x_end_h", {"Zielposition", "Target position", "Position cible"}},
    {"posi_bus0_a_acc", {"Beschleunigung", "Acceleration", "Accélération"}},
    {"posi_bus0_a_dec", {"Bremsbeschleunigung", "Deceleration", "Décélération"}},
    {"posi_bus0_a_acc_jerkfree", {"Ruckfreie Beschleunigung", "Jerk-free acceleration", "Accélération sans à-coups"}},
    {"posi_bus0_a_dec_jerkfree",
     {"Ruckfreie Bremsbeschleunigung", "Jerk-free deceleration", "Décélération sans à-coups"}},
    {"posi_bus0_v_max", {"Fahrgeschwindigkeit", "Travel speed", "Vitesse de déplacement"}},
    {"posi_bus0_v_end", {"Endgeschwindigkeit", "Final speed", "Vitesse finale"}},
    {"posi_bus0_i_cfact", {"Momentenvorsteuerung", "Torque feed forward", "Anticipation de couple"}},
    {"posi_bus0_x_trig", {"Restweg", "Remaining distance", "Distance restante"}},
    {"posi_bus0_start_delay", {"Startverzögerung", "Start delay", "Retard de démarrage"}},
    {"posi_bus0_ctrl", {"Positionierart", "Kind of positioning", "Mode de positionnement"}},
    {"posi_x_end_min", {"Kleinste Zielposition", "Smallest target position", "Position cible minimale"}},
    {"posi_x_end_max", {"Größte Zielposition", "Largest target position", "Position cible maximale"}},
    {"psel_home_offs", {"Referenzpunkt-Offset", "Home offset", "Décalage de l'origine"}},
    {"pos_kom_stat", {"Positionier-Kommandowort", "Positioning command word", "Mot de commande du positionnement"}},
    {"ioh_ignore_time",
     {"Ignorierzeit des Startbefehls", "Ignore time of the start command", "Durée d'ignorance de l'ordre de démarrage"}},
    {"seqc_opmode", {"Betriebsart", "Operating mode", "Mode de fonctionnement"}},
    {"seqc_auto_brake_time",
     {"Zeit der automatischen Bremsenansteuerung", "Time of the automatic brake operation",
      "Temps de la commande automatique du frein"}},
    {"currc_sel_i_switch", {"Auswahl des Momentensollwerts", "Torque setpoint selection", "Sélection de la consigne de couple"}},
    {"spdc_sel_n_switch", {"Auswahl des Drehzahlsollwerts", "Speed setpoint selection", "Sélection de la consigne de vitesse"}},
    {"spdc_sel_h_n_switch",
     {"Auswahl des zusätzlichen Drehzahlsollwerts", "Additional speed setpoint selection",
      "Sélection de la consigne de vitesse additionnelle"}},
    {"spdc_n_ref_lim_pos", {"Positive Drehzahlgrenze", "Positive speed limit", "Limite de vitesse positive"}},
    {"currc_iit_mot_time", {"I²t-Zeit des Motors", "I²t time of the motor", "Temps I²t du moteur"}},
    {"ssel_ctrl_stat",
     {"Statuswort der Sollwertauswahl", "Setpoint selection status word", "Mot d'état de la sélection de consigne"}},
    {"ssel_n_act_disp", {"Drehzahl-Istwert", "Actual speed", "Vitesse réelle"}},
    {"currc_i_q_act", {"Motorstrom-Istwert", "Actual motor current", "Courant moteur réel"}},
    {"psel_x_act", {"Positions-Istwert", "Actual position", "Position réelle"}},
    {"currc_iit_mot_level", {"I²t-Auslastung des Motors", "I²t load of the motor", "Charge I²t du moteur"}},
    {"currc_iit_pwr_level", {"I²t-Auslastung des Servos", "I²t load of the servo", "Charge I²t du servo"}},
    {"ioh_uzk_volt", {"Zwischenkreisspannung", "DC bus voltage", "Tension du bus continu"}},
    {"enc_config", {"Geberkonfiguration", "Encoder configuration", "Configuration du codeur"}},
    {"eeval_enc_polp_num", {"Polpaarzahl des Gebers", "Pole pairs of the encoder", "Nombre de paires de pôles du codeur"}},
    {"eeval_enc_enable", {"Geberfreigabe", "Encoder enable", "Validation du codeur"}},
    {"ioh_dout2_1_func",
     {"Funktion der Digitalausgänge", "Function of the digital outputs", "Fonction des sorties numériques"}},
    {"ioh_aout0_offset", {"Offset des Analogausgangs 0", "Offset of analog output 0", "Décalage de la sortie analogique 0"}},
    {"ioh_aout1_offset", {"Offset des Analogausgangs 1", "Offset of analog output 1", "Décalage de la sortie analogique 1"}},
    {"ioh_aout_range", {"Bereich der Analogausgänge", "Range of the analog outputs", "Plage des sorties analogiques"}},
    {"ioh_r_mot", {"Motorwiderstand", "Motor resistance", "Résistance du moteur"}},
    {"ioh_l_mot", {"Motorinduktivität", "Motor inductance", "Inductance du moteur"}},
    {"currc_cyc_time_spdc",
     {"Zykluszeit des Drehzahlreglers", "Cycle time of the speed controller",
      "Temps de cycle du régulateur de vitesse"}},
    {"currc_cyc_time_posc",
     {"Zykluszeit des Lagereglers", "Cycle time of the position controller",
      "Temps de cycle du régulateur de position"}},
    {"currc_cyc_time_ipo",
     {"Zykluszeit der Interpolation", "Cycle time of the interpolation", "Temps de cycle de l'interpolation"}},
    {"can_options", {"CAN-Optionen", "CAN options", "Options CAN"}},
    {"can_node_id", {"CAN-Knotennummer", "CAN node number", "Numéro de nœud CAN"}},
    {"rs232_osc_screen_time", {"Oszilloskop: Bildzeit", "Oscilloscope: screen time", "Oscilloscope: durée d'écran"}},
    {"osc_status", {"Oszilloskop: Status", "Oscilloscope state", "Oscilloscope: état"}},
    {"osc_samples", {"Oszilloskop: Anzahl der Messwerte", "Oscilloscope: number of samples", "Oscilloscope: nombre d'échantillons"}},
    {"osc_sample_time", {"Oszilloskop: Abtastzeit", "Oscilloscope sampling time", "Oscilloscope: période d'échantillonnage"}},
    {"osc_triggermask", {"Oszilloskop: Triggermaske", "Oscilloscope: trigger mask", "Oscilloscope: masque de déclenchement"}},
    {"osc_triggerconfig",
     {"Oszilloskop: Triggerkonfiguration", "Oscilloscope: trigger configuration",
      "Oscilloscope: configuration du déclenchement"}},
    {"osc_data0", {"Oszilloskop: Messwerte Kanal 1", "Oscilloscope: data of channel 1", "Oscilloscope: données du canal 1"}},
    {"osc_data1", {"Oszilloskop: Messwerte Kanal 2", "Oscilloscope: data of channel 2", "Oscilloscope: données du canal 2"}},
    {"osc_data2", {"Oszilloskop: Messwerte Kanal 3", "Oscilloscope: data of channel 3", "Oscilloscope: données du canal 3"}},
    {"osc_data3", {"Oszilloskop: Messwerte Kanal 4", "Oscilloscope: data of channel 4", "Oscilloscope: données du canal 4"}},
    {"osc_KO_nr0", {"Oszilloskop: Signal Kanal 1", "Oscilloscope: signal of channel 1", "Oscilloscope: signal du canal 1"}},
    {"osc_KO_nr1", {"Oszilloskop: Signal Kanal 2", "Oscilloscope: signal of channel 2", "Oscilloscope: signal du canal 2"}},
    {"osc_KO_nr2", {"Oszilloskop: Signal Kanal 3", "Oscilloscope: signal of channel 3", "Oscilloscope: signal du canal 3"}},
    {"osc_KO_nr3", {"Oszilloskop: Signal Kanal 4", "Oscilloscope: signal of channel 4", "Oscilloscope: signal du canal 4"}},
    {"osc_KO_mask0", {"Oszilloskop: Maske Kanal 1", "Oscilloscope: mask of channel 1", "Oscilloscope: masque du canal 1"}},
    {"osc_KO_mask1", {"Oszilloskop: Maske Kanal 2", "Oscilloscope: mask of channel 2", "Oscilloscope: masque du canal 2"}},
    {"osc_KO_mask2", {"Oszilloskop: Maske Kanal 3", "Oscilloscope: mask of channel 3", "Oscilloscope: masque du canal 3"}},
    {"osc_KO_mask3", {"Oszilloskop: Maske Kanal 4", "Oscilloscope: mask of channel 4", "Oscilloscope: masque du canal 4"}},
};

}  // namespace

// Returns a pointer into the constant table, not a copy: the caller must not delete it, and may
// keep it while the program runs, since the table has static storage. The result is null for a
// name without a row, so it has to be tested before use. The argument must be the complete object
// name, because neither a prefix nor surrounding blanks are tolerated: "posi_bus0_x_end" does not
// find "posi_bus0_x_end_h". As the function only reads its argument and constant data, repeated
// calls with the same name give the same pointer.
const OwnText* own_value_name(const QString& object)
{
    // The row has to be bound by reference. With a copy, the address returned below would point
    // into a loop variable that is gone once the function returns. The scan stops at the first row
    // for which compare gives 0, meaning equal. Ignoring case matters for names that mix it:
    // "osc_ko_mask0" still finds the row "osc_KO_mask0" and yields the texts for the mask of
    // channel 1. The search is linear, so a name near the end of the table, or one without a row,
    // costs a comparison with nearly every row or with all of them; that suits naming a value in a
    // message better than a lookup in a tight loop.
    for (const ValueName& v : k_value_names)
        if (object.compare(QLatin1String(v.object), Qt::CaseInsensitive) == 0)
            return &v.name;
    // Reached only after every row has been compared. "osc_data4", for example, differs from
    // "osc_data3" in its last character, fits no other row and ends here. An empty or null QString
    // ends here too, because no row has an empty object name. Null is the only sign that there is
    // no name of the program's own: no default text is made up and the object name is not handed
    // back in its place, so the caller decides what to show instead.
    return nullptr;
}

}  // namespace tvx
