// The frontend's texts of the options, controller, challenge, trading-card and credits screens.
#include <array>
#include <iterator>
#include <string>

#include "tools/mkdisc/frontend/fe_strings.h"

namespace mkdisc {

namespace {

// Builds the list of frontend texts for the options, controller, challenge, trading-card and
// credits screens, one row per text id with its wording in seven languages. Fixed wording sits in
// three constant tables, while the long or repetitive texts are put together at run time from
// short phrases. SampleFEOptionsWording joins both kinds into one list on its first call and hands
// out that same list afterwards. The builders look up names in the fixed tables by text id, so an
// id changed in a table has to change in the id arrays too. Rows made at run time go through one
// shared WordingStore, which must live as long as the list.
const SampleWording kOptionsWording[] = {
    // The display options' speed row: value 0 shows miles an hour in the race, 1 kilometres.
    {0, "MPH", "MPH", "MPH", "MPH", "MPH", "MPH", "MPH"},
    {1, "KM/H", "KM/H", "KM/H", "KM/H", "KM/H", "KM/H", "KM/U"},
    {2, "ON", "OUI", "AN", "SÌ", "SÍ", "PÅ", "AAN"},
    {6, "ON", "OUI", "AN", "SÌ", "SÍ", "PÅ", "AAN"},
    {7, "OFF", "NON", "AUS", "NO", "NO", "AV", "UIT"},
    {8, "DONE", "TERMINÉ", "FERTIG", "FATTO", "HECHO", "KLART", "KLAAR"},
    {10, "FULL", "COMPLÈTE", "VOLL", "COMPLETA", "COMPLETO", "HEL", "VOLLEDIG"},
    {11, "SIMPLE", "SIMPLE", "EINFACH", "SEMPLICE", "SIMPLE", "ENKEL", "EENVOUDIG"},
    {52, "MEMORY CARD", "CARTE MÉMOIRE", "MEMORY CARD", "MEMORY CARD", "TARJETA DE MEMORIA", "MINNESKORT",
     "GEHEUGENKAART"},
    {56, "CREDITS", "GÉNÉRIQUE", "MITWIRKENDE", "RICONOSCIMENTI", "CRÉDITOS", "MEDVERKANDE", "MAKERS"},
    {59, "PLAYER 1", "JOUEUR 1", "SPIELER 1", "GIOCATORE 1", "JUGADOR 1", "SPELARE 1", "SPELER 1"},
    {60, "PLAYER 2", "JOUEUR 2", "SPIELER 2", "GIOCATORE 2", "JUGADOR 2", "SPELARE 2", "SPELER 2"},
    {61, "PLAYER 3", "JOUEUR 3", "SPIELER 3", "GIOCATORE 3", "JUGADOR 3", "SPELARE 3", "SPELER 3"},
    {62, "PLAYER 4", "JOUEUR 4", "SPIELER 4", "GIOCATORE 4", "JUGADOR 4", "SPELARE 4", "SPELER 4"},
    {63, "ACCELERATE", "ACCÉLÉRER", "GAS", "ACCELERA", "ACELERAR", "GASA", "GAS"},
    {64, "BRAKE", "FREINER", "BREMSE", "FRENA", "FRENAR", "BROMSA", "REMMEN"},
    {65, "CHANGE VIEW", "CHANGER DE VUE", "ANSICHT", "CAMBIA VISUALE", "CAMBIAR VISTA", "BYT VY", "ANDER BEELD"},
    {66, "LOOK BEHIND", "REGARDER DERRIÈRE", "RÜCKBLICK", "GUARDA DIETRO", "MIRAR ATRÁS", "TITTA BAKÅT",
     "ACHTERUIT KIJKEN"},
    {67, "GEAR DOWN", "RÉTROGRADER", "RUNTERSCHALTEN", "SCALA MARCIA", "REDUCIR", "VÄXLA NER", "TERUGSCHAKELEN"},
    {68, "GEAR UP", "MONTER UN RAPPORT", "HOCHSCHALTEN", "SALI DI MARCIA", "SUBIR MARCHA", "VÄXLA UPP", "OPSCHAKELEN"},
    {69, "PIT RADIO", "RADIO DES STANDS", "BOXENFUNK", "RADIO BOX", "RADIO DE BOXES", "DEPÅRADIO", "PITRADIO"},
    {70, "PAUSE", "PAUSE", "PAUSE", "PAUSA", "PAUSA", "PAUS", "PAUZE"},
    {283, "PRESS SELECT TO START THE CALIBRATION", "APPUYEZ SUR CHOISIR POUR CALIBRER",
     "WÄHLEN DRÜCKEN, UM ZU BEGINNEN", "PREMI SCEGLI PER INIZIARE", "PULSA ELEGIR PARA EMPEZAR",
     "TRYCK VÄLJ FÖR ATT BÖRJA", "DRUK OP KIES OM TE BEGINNEN"},
    {284, "CENTRE THE WHEEL, THEN PRESS SELECT", "CENTREZ LE VOLANT PUIS CHOISIR",
     "LENKRAD MITTIG STELLEN, DANN WÄHLEN", "CENTRA IL VOLANTE, POI SCEGLI", "CENTRA EL VOLANTE Y ELIGE",
     "CENTRERA RATTEN OCH TRYCK VÄLJ", "ZET HET STUUR RECHT EN KIES"},
    {285, "TURN THE WHEEL FULLY LEFT, THEN PRESS SELECT", "TOURNEZ À FOND À GAUCHE PUIS CHOISIR",
     "GANZ NACH LINKS DREHEN, DANN WÄHLEN", "GIRA TUTTO A SINISTRA, POI SCEGLI", "GIRA DEL TODO A LA IZQUIERDA Y ELIGE",
     "VRID HELT ÅT VÄNSTER OCH TRYCK VÄLJ", "DRAAI HELEMAAL NAAR LINKS EN KIES"},
    {286, "TURN THE WHEEL FULLY RIGHT, THEN PRESS SELECT", "TOURNEZ À FOND À DROITE PUIS CHOISIR",
     "GANZ NACH RECHTS DREHEN, DANN WÄHLEN", "GIRA TUTTO A DESTRA, POI SCEGLI", "GIRA DEL TODO A LA DERECHA Y ELIGE",
     "VRID HELT ÅT HÖGER OCH TRYCK VÄLJ", "DRAAI HELEMAAL NAAR RECHTS EN KIES"},
    {287, "LET THE WHEEL GO BACK TO THE MIDDLE, THEN PRESS SELECT", "LÂCHEZ LE VOLANT PUIS CHOISIR",
     "LENKRAD LOSLASSEN, DANN WÄHLEN", "RILASCIA IL VOLANTE, POI SCEGLI", "SUELTA EL VOLANTE Y ELIGE",
     "SLÄPP RATTEN OCH TRYCK VÄLJ", "LAAT HET STUUR LOS EN KIES"},
    {288, "PRESS SELECT TO KEEP THE SETTINGS", "CHOISIR POUR GARDER LES RÉGLAGES", "WÄHLEN, UM DIE WERTE ZU BEHALTEN",
     "SCEGLI PER TENERE LE IMPOSTAZIONI", "ELIGE PARA GUARDAR LOS AJUSTES", "TRYCK VÄLJ FÖR ATT BEHÅLLA",
     "KIES OM DE INSTELLINGEN TE BEWAREN"},
    {289, "CALIBRATION COMPLETE", "CALIBRAGE TERMINÉ", "EINSTELLUNG FERTIG", "TARATURA COMPLETATA",
     "CALIBRACIÓN COMPLETA", "KALIBRERINGEN ÄR KLAR", "IJKEN KLAAR"},
    {290, "START", "DÉBUT", "START", "INIZIA", "EMPEZAR", "STARTA", "BEGIN"},
    {334, "LANGUAGE", "LANGUE", "SPRACHE", "LINGUA", "IDIOMA", "SPRÅK", "TAAL"},
    {335, "SCREEN POSITION", "POSITION DE L'ÉCRAN", "BILDLAGE", "POSIZIONE SCHERMO", "POSICIÓN DE PANTALLA",
     "SKÄRMLÄGE", "SCHERMPOSITIE"},
    // The option screens' labels stand left of their values: each fits before the value column.
    {336, "SOUND MODE", "MODE SONORE", "TONMODUS", "AUDIO", "SONIDO", "LJUDLÄGE", "GELUID"},
    {337, "EFFECTS", "EFFETS", "EFFEKTE", "EFFETTI", "EFECTOS", "EFFEKTER", "EFFECTEN"},
    {338, "COMMENTARY", "VOIX", "KOMMENTAR", "COMMENTO", "COMENTARIOS", "KOMMENTAR", "COMMENTAAR"},
    {339, "MUSIC", "MUSIQUE", "MUSIK", "MUSICA", "MÚSICA", "MUSIK", "MUZIEK"},
    {340, "MONO", "MONO", "MONO", "MONO", "MONO", "MONO", "MONO"},
    {341, "STEREO", "STÉRÉO", "STEREO", "STEREO", "ESTÉREO", "STEREO", "STEREO"},
    {343, "FIA PANELS", "PANNEAUX FIA", "FIA-TAFELN", "PANNELLI FIA", "PANELES FIA", "FIA-SKYLTAR", "FIA-PANELEN"},
    {344, "ASPECT RATIO", "FORMAT", "BILDFORMAT", "FORMATO", "FORMATO", "BILDFORMAT", "FORMAAT"},
    {345, "MAP", "CARTE", "KARTE", "MAPPA", "MAPA", "KARTA", "KAART"},
    {346, "SPEED UNITS", "VITESSE", "TEMPOEINHEIT", "VELOCITÀ", "VELOCIDAD", "HASTIGHET", "SNELHEID"},
    {347, "4:3", "4:3", "4:3", "4:3", "4:3", "4:3", "4:3"},
    {348, "16:9", "16:9", "16:9", "16:9", "16:9", "16:9", "16:9"},
    {349, "ACCEPT", "VALIDER", "ÜBERNEHMEN", "CONFERMA", "ACEPTAR", "GODKÄNN", "BEVESTIG"},
    {350, "MOVE THE PICTURE UNTIL THE FRAME JUST FITS THE SCREEN", "DÉPLACEZ L'IMAGE JUSQU'AU BORD DE L'ÉCRAN",
     "BILD VERSCHIEBEN, BIS DER RAHMEN PASST", "SPOSTA L'IMMAGINE FINCHÉ LA CORNICE ENTRA",
     "MUEVE LA IMAGEN HASTA QUE EL MARCO ENCAJE", "FLYTTA BILDEN TILLS RAMEN PASSAR",
     "VERSCHUIF HET BEELD TOT DE RAND PAST"},
    {357, "VIBRATION", "VIBRATIONS", "VIBRATION", "VIBRAZIONE", "VIBRACIÓN", "VIBRATION", "TRILLING"},
    {358, "CALIBRATE WHEEL", "CALIBRER LE VOLANT", "LENKRAD EINSTELLEN", "TARA VOLANTE", "CALIBRAR VOLANTE",
     "KALIBRERA RATT", "STUUR IJKEN"},
    {359, "BUTTONS", "BOUTONS", "TASTEN", "PULSANTI", "BOTONES", "KNAPPAR", "KNOPPEN"},
    {360, "LAYOUT", "CONFIGURATION", "BELEGUNG", "CONFIGURAZIONE", "CONFIGURACIÓN", "KNAPPLAYOUT", "INDELING"},
    {361, "LAYOUT A", "CONFIG. A", "BELEGUNG A", "CONFIG. A", "CONFIG. A", "LAYOUT A", "INDELING A"},
    {362, "LAYOUT B", "CONFIG. B", "BELEGUNG B", "CONFIG. B", "CONFIG. B", "LAYOUT B", "INDELING B"},
    {363, "LAYOUT C", "CONFIG. C", "BELEGUNG C", "CONFIG. C", "CONFIG. C", "LAYOUT C", "INDELING C"},
    {364, "LAYOUT D", "CONFIG. D", "BELEGUNG D", "CONFIG. D", "CONFIG. D", "LAYOUT D", "INDELING D"},
    {365, "LAYOUT E", "CONFIG. E", "BELEGUNG E", "CONFIG. E", "CONFIG. E", "LAYOUT E", "INDELING E"},
    {366, "FORCE FEEDBACK", "RÉSISTANCE", "FORCE FEEDBACK", "RESISTENZA", "RESISTENCIA", "MOTSTÅND", "FORCE FEEDBACK"},
    {371, "SOUND MODE AND VOLUMES", "MODE SONORE ET VOLUMES", "TONMODUS UND LAUTSTÄRKE", "AUDIO E VOLUMI",
     "SONIDO Y VOLÚMENES", "LJUDLÄGE OCH VOLYM", "GELUID EN VOLUME"},
    {372, "WHAT THE RACE SCREEN SHOWS", "CE QUE MONTRE L'ÉCRAN DE COURSE", "WAS DAS RENNBILD ZEIGT",
     "COSA MOSTRA LO SCHERMO DI GARA", "LO QUE MUESTRA LA PANTALLA DE CARRERA", "VAD LOPPSKÄRMEN VISAR",
     "WAT HET RACESCHERM TOONT"},
    {373, "BUTTONS, VIBRATION AND WHEELS", "BOUTONS, VIBRATIONS ET VOLANTS", "TASTEN, VIBRATION UND LENKRÄDER",
     "PULSANTI, VIBRAZIONE E VOLANTI", "BOTONES, VIBRACIÓN Y VOLANTES", "KNAPPAR, VIBRATION OCH RATTAR",
     "KNOPPEN, TRILLING EN STUREN"},
    {374, "LOAD AND SAVE YOUR PROGRESS", "CHARGER ET SAUVEGARDER", "FORTSCHRITT LADEN UND SICHERN",
     "CARICA E SALVA I PROGRESSI", "CARGAR Y GUARDAR EL PROGRESO", "LADDA OCH SPARA", "VOORTGANG LADEN EN OPSLAAN"},
    {375, "CHOOSE THE LANGUAGE", "CHOISIR LA LANGUE", "SPRACHE WÄHLEN", "SCEGLI LA LINGUA", "ELIGE EL IDIOMA",
     "VÄLJ SPRÅK", "KIES DE TAAL"},
    {520, "TEAM THEME", "THÈME D'ÉQUIPE", "TEAMFARBEN", "TEMA SQUADRA", "TEMA DE EQUIPO", "STALLTEMA", "TEAMTHEMA"},
    {521, "NONE", "AUCUN", "KEINES", "NESSUNO", "NINGUNO", "INGET", "GEEN"},
    {522, "RED TEAM", "ÉQUIPE ROUGE", "TEAM ROT", "SQUADRA ROSSA", "EQUIPO ROJO", "RÖTT STALL", "RODE TEAM"},
    {523, "SILVER TEAM", "ÉQUIPE ARGENT", "TEAM SILBER", "SQUADRA ARGENTO", "EQUIPO PLATA", "SILVERSTALL",
     "ZILVEREN TEAM"},
    {524, "GREY TEAM", "ÉQUIPE GRISE", "TEAM GRAU", "SQUADRA GRIGIA", "EQUIPO GRIS", "GRÅTT STALL", "GRIJZE TEAM"},
    {525, "AMBER TEAM", "ÉQUIPE AMBRE", "TEAM BERNSTEIN", "SQUADRA AMBRA", "EQUIPO ÁMBAR", "BÄRNSTENSSTALL",
     "AMBER TEAM"},
    {526, "SLATE TEAM", "ÉQUIPE ARDOISE", "TEAM SCHIEFER", "SQUADRA ARDESIA", "EQUIPO PIZARRA", "SKIFFERSTALL",
     "LEISTEEN TEAM"},
    {527, "GOLD TEAM", "ÉQUIPE OR", "TEAM GOLD", "SQUADRA ORO", "EQUIPO ORO", "GULDSTALL", "GOUDEN TEAM"},
    {528, "ORANGE TEAM", "ÉQUIPE ORANGE", "TEAM ORANGE", "SQUADRA ARANCIO", "EQUIPO NARANJA", "ORANGE STALL",
     "ORANJE TEAM"},
    {529, "BLUE TEAM", "ÉQUIPE BLEUE", "TEAM BLAU", "SQUADRA BLU", "EQUIPO AZUL", "BLÅTT STALL", "BLAUWE TEAM"},
    {530, "GREEN TEAM", "ÉQUIPE VERTE", "TEAM GRÜN", "SQUADRA VERDE", "EQUIPO VERDE", "GRÖNT STALL", "GROENE TEAM"},
    {531, "SAND TEAM", "ÉQUIPE SABLE", "TEAM SAND", "SQUADRA SABBIA", "EQUIPO ARENA", "SANDSTALL", "ZAND TEAM"},
    {533, "CRIMSON TEAM", "ÉQUIPE POURPRE", "TEAM KARMIN", "SQUADRA CREMISI", "EQUIPO CARMESÍ", "KARMINSTALL",
     "KARMIJN TEAM"},
    {619, "MOVE", "DÉPLACER", "BEWEGEN", "SPOSTA", "MOVER", "FLYTTA", "BEWEGEN"},
    {620, "CHANGE", "CHANGER", "ÄNDERN", "CAMBIA", "CAMBIAR", "ÄNDRA", "WIJZIG"},
    {621, "UP / DOWN", "HAUT / BAS", "HOCH / RUNTER", "SU / GIÙ", "ARRIBA / ABAJO", "UPP / NER", "OMHOOG / OMLAAG"},
    {622, "LEFT / RIGHT", "GAUCHE / DROITE", "LINKS / RECHTS", "SINISTRA / DESTRA", "IZQUIERDA / DERECHA",
     "VÄNSTER / HÖGER", "LINKS / RECHTS"},
    {623, "VOLUME", "VOLUME", "LAUTSTÄRKE", "VOLUME", "VOLUMEN", "VOLYM", "VOLUME"},
    {624, "TAKE WHEEL", "PRENDRE LE VOLANT", "LENKRAD NEHMEN", "PRENDI VOLANTE", "COGER VOLANTE", "TA RATT",
     "STUUR NEMEN"},
    {625, "PUT WHEEL AWAY", "RANGER LE VOLANT", "LENKRAD ABLEGEN", "POSA VOLANTE", "GUARDAR VOLANTE", "LÄGG UNDAN RATT",
     "STUUR WEGLEGGEN"},
    {633, "RACE DISPLAY", "AFFICHAGE", "ANZEIGE", "INDICATORI", "INDICADORES", "VISNING", "WEERGAVE"},
    {817, "MOVE THE PICTURE TO FIT YOUR SCREEN", "CENTRER L'IMAGE SUR L'ÉCRAN", "BILD AUF DEN BILDSCHIRM AUSRICHTEN",
     "CENTRA L'IMMAGINE SULLO SCHERMO", "AJUSTA LA IMAGEN A LA PANTALLA", "PASSA IN BILDEN PÅ SKÄRMEN",
     "PAS HET BEELD AAN HET SCHERM AAN"},
};

using Words = std::array<const char*, kWordingLanguages>;

// Rows 313 to 326 (there is no 316) are the discipline names. They are shown as they stand and are
// also read by ChallengeName to open the description texts, so rewording one changes both places.
const SampleWording kChallengeWording[] = {
    {313, "FASTEST LAP", "MEILLEUR TOUR", "SCHNELLSTE RUNDE", "GIRO VELOCE", "VUELTA RÁPIDA", "SNABBASTE VARV",
     "SNELSTE RONDE"},
    {314, "RACE START", "DÉPART", "RENNSTART", "PARTENZA", "SALIDA", "START", "START"},
    {315, "OVERTAKING", "DÉPASSEMENTS", "ÜBERHOLEN", "SORPASSI", "ADELANTAMIENTOS", "OMKÖRNINGAR", "INHALEN"},
    {317, "COMEBACK", "REMONTÉE", "AUFHOLJAGD", "RIMONTA", "REMONTADA", "UPPHÄMTNING", "INHAALRACE"},
    {318, "TYRE CARE", "GESTION DES PNEUS", "REIFENPFLEGE", "GESTIONE GOMME", "CUIDAR NEUMÁTICOS", "DÄCKVÅRD",
     "BANDENBEHEER"},
    {319, "FUEL SAVING", "ÉCONOMIE D'ESSENCE", "SPRIT SPAREN", "RISPARMIO CARBURANTE", "AHORRO DE COMBUSTIBLE",
     "SPARA BRÄNSLE", "BRANDSTOF SPAREN"},
    {320, "CLEAN LAP", "TOUR PROPRE", "SAUBERE RUNDE", "GIRO PULITO", "VUELTA LIMPIA", "RENT VARV", "SCHONE RONDE"},
    {321, "DEFEND THE LEAD", "DÉFENDRE LA TÊTE", "FÜHRUNG HALTEN", "DIFENDI IL COMANDO", "DEFENDER EL LIDERATO",
     "FÖRSVARA LEDNINGEN", "LEIDING VERDEDIGEN"},
    {322, "WET RACE", "COURSE SOUS LA PLUIE", "REGENRENNEN", "GARA SUL BAGNATO", "CARRERA EN MOJADO", "REGNLOPP",
     "NATTE RACE"},
    {323, "QUALIFYING LAP", "TOUR DE QUALIFICATION", "QUALIFIKATIONSRUNDE", "GIRO DI QUALIFICA",
     "VUELTA DE CLASIFICACIÓN", "KVALVARV", "KWALIFICATIERONDE"},
    {324, "PIT STOP", "ARRÊT AUX STANDS", "BOXENSTOPP", "PIT STOP", "PARADA EN BOXES", "DEPÅSTOPP", "PITSTOP"},
    {325, "ALL-STAR RACE", "COURSE DES ÉTOILES", "ALLSTAR-RENNEN", "GARA DELLE STELLE", "CARRERA DE ESTRELLAS",
     "STJÄRNLOPP", "STERRENRACE"},
    {326, "ENDURANCE", "ENDURANCE", "LANGSTRECKE", "ENDURANCE", "RESISTENCIA", "UTHÅLLIGHET", "DUURRACE"},
    {327, "NORMAL", "NORMAL", "NORMAL", "NORMALE", "NORMAL", "NORMAL", "NORMAAL"},
    {328, "EXPERT", "EXPERT", "EXPERTE", "ESPERTO", "EXPERTO", "EXPERT", "EXPERT"},
    {369, "THE CHALLENGES AT THEIR NORMAL LEVEL", "LES DÉFIS AU NIVEAU NORMAL", "DIE HERAUSFORDERUNGEN, NORMAL",
     "LE SFIDE A LIVELLO NORMALE", "LOS DESAFÍOS EN NIVEL NORMAL", "UTMANINGARNA PÅ NORMAL NIVÅ",
     "DE UITDAGINGEN OP NORMAAL NIVEAU"},
    {370, "THE CHALLENGES FOR EXPERTS", "LES DÉFIS POUR EXPERTS", "DIE HERAUSFORDERUNGEN FÜR EXPERTEN",
     "LE SFIDE PER ESPERTI", "LOS DESAFÍOS PARA EXPERTOS", "UTMANINGARNA FÖR EXPERTER", "DE UITDAGINGEN VOOR EXPERTS"},
    {376, "RULES", "RÈGLES", "REGELN", "REGOLE", "REGLAS", "REGLER", "REGELS"},
    {377, "MEDALS", "MÉDAILLES", "MEDAILLEN", "MEDAGLIE", "MEDALLAS", "MEDALJER", "MEDAILLES"},
    {693, "SCROLL", "DÉFILER", "BLÄTTERN", "SCORRI", "DESPLAZAR", "RULLA", "SCROLLEN"},
    {696, "GOAL", "OBJECTIF", "ZIEL", "OBIETTIVO", "OBJETIVO", "MÅL", "DOEL"},
};

// Body texts of the challenge descriptions, made from the discipline names and three phrases.
const Words kGoalPhrase = {"BEAT THE TARGET OF THIS CHALLENGE",          "BATTEZ L'OBJECTIF DE CE DÉFI",
                           "SCHLAGE DIE VORGABE DIESER HERAUSFORDERUNG", "SUPERA L'OBIETTIVO DI QUESTA SFIDA",
                           "SUPERA EL OBJETIVO DE ESTE DESAFÍO",         "SLÅ MÅLET I DEN HÄR UTMANINGEN",
                           "VERSLA HET DOEL VAN DEZE UITDAGING"};
// Each sentence here ends with its own full stop, because AddChallengeBodies joins repeated copies
// with nothing but a space. The goal phrase differs: it has no stop and gets one when the text is
// built.
const Words kRulesPhrase = {"STAY ON THE TRACK AND FINISH THE RUN. LEAVING THE TRACK ENDS THE ATTEMPT.",
                            "RESTEZ SUR LA PISTE ET TERMINEZ. UNE SORTIE MET FIN À L'ESSAI.",
                            "BLEIB AUF DER STRECKE UND FAHRE ZU ENDE. EIN AUSRITT BEENDET DEN VERSUCH.",
                            "RESTA IN PISTA E ARRIVA IN FONDO. UN'USCITA CHIUDE IL TENTATIVO.",
                            "SIGUE EN LA PISTA Y TERMINA. UNA SALIDA ACABA EL INTENTO.",
                            "HÅLL DIG PÅ BANAN OCH KÖR KLART. AVÅKNING AVSLUTAR FÖRSÖKET.",
                            "BLIJF OP DE BAAN EN RIJ UIT. VAN DE BAAN GAAN BEËINDIGT DE POGING."};
// Used like the rules phrase: one copy for an ordinary discipline, eight for endurance, so it also
// carries its own full stop.
const Words kMedalPhrase = {"BRONZE, SILVER OR GOLD BY HOW WELL YOU DO.", "BRONZE, ARGENT OU OR SELON VOTRE RÉSULTAT.",
                            "BRONZE, SILBER ODER GOLD JE NACH ERGEBNIS.", "BRONZO, ARGENTO O ORO SECONDO IL RISULTATO.",
                            "BRONCE, PLATA U ORO SEGÚN TU RESULTADO.",    "BRONS, SILVER ELLER GULD EFTER RESULTAT.",
                            "BRONS, ZILVER OF GOUD NAAR JE RESULTAAT."};
// The same words as row 327, and the expert words below match row 328. They are repeated here so
// that they can be indexed directly by language; a change to one of those rows needs the same
// change here to keep menu and description alike.
const Words kNormalWord = {"NORMAL", "NORMAL", "NORMAL", "NORMALE", "NORMAL", "NORMAL", "NORMAAL"};
// Picked for level 1, where kNormalWord is picked for level 0.
const Words kExpertWord = {"EXPERT", "EXPERT", "EXPERTE", "ESPERTO", "EXPERTO", "EXPERT", "EXPERT"};

// The body ids of each discipline: first body at level 0 and 1, second and third at both levels.
struct BodyIds {
  // Has to be the id of a row in kChallengeWording, since ChallengeName searches that table and no
  // other.
  int mName;  // the discipline's name text
  // Indexed by body, then by level. Two equal ids in a pair mean that both levels share one text,
  // as in {424, 424}; two different ids give each level its own row, as in {428, 605}.
  int mBodies[3][2];
};
// The position of an entry matters as well as its content, because kEnduranceDiscipline picks one
// by index. In every entry the first pair holds two different ids, which the first body needs
// because its text names the level.
const BodyIds kBodyIds[] = {
    {324, {{426, 427}, {428, 605}, {429, 606}}}, {323, {{422, 423}, {424, 424}, {425, 425}}},
    {322, {{416, 417}, {418, 420}, {419, 421}}}, {321, {{412, 413}, {414, 414}, {415, 415}}},
    {320, {{408, 409}, {410, 410}, {411, 411}}}, {319, {{402, 403}, {404, 406}, {405, 407}}},
    {318, {{398, 399}, {400, 400}, {401, 401}}}, {317, {{394, 395}, {396, 396}, {397, 397}}},
    {315, {{388, 389}, {390, 390}, {392, 392}}}, {314, {{382, 383}, {384, 384}, {386, 386}}},
    {313, {{378, 379}, {380, 380}, {381, 381}}}, {325, {{434, 435}, {436, 437}, {438, 439}}},
    {326, {{440, 441}, {442, 443}, {444, 445}}},
};
// An index into kBodyIds, not a text id: entry 12, counted from 0, is the last one, whose name
// text is 326, "ENDURANCE". Inserting or reordering entries before it means changing this number
// too.
constexpr int kEnduranceDiscipline = 12;

// The credits: the project's engineers, the QZ2002 team, by what they built.
const char* const kCreditRoles[] = {
    "CORE RUNTIME AND KERNEL",
    "RACE SESSIONS",
    "INPUT AND CONTROLLERS",
    "CAR PHYSICS",
    "AI DRIVERS",
    "RACE CONTROL",
    "RULES AND EVENTS",
    "BRIDGE",
    "GRAPHICS ENGINE",
    "SCENE RENDERING",
    "CAMERAS",
    "ON-SCREEN DISPLAY",
    "REPLAY",
    "AUDIO ENGINE",
    "GAME AUDIO",
    "COMMENTARY",
    "ANIMATION",
    "FRONTEND",
    "MENU SCREENS",
    "MEMORY CARD",
    "MOVIE PLAYER",
    "PLATFORM LAYER",
    "GRAPHICS SYNTHESIZER",
    "VECTOR UNITS",
    "IMAGE PROCESSING UNIT",
    "SOUND PROCESSOR",
    "PADS AND WHEELS",
    "DISC AND FILES",
    "SAMPLE DISC",
    "CIRCUIT",
    "CARS",
    "FONTS",
    "SOUNDS",
    "MOVIES",
    "TESTS",
    "FUZZING",
    "BENCHMARKS",
    "INTEGRATION",
    "DESIGN NOTES",
    "REVIEW",
};
// Taken from the array, so roles can be added or removed without touching a number. AddCredits
// uses it as the modulus that wraps back to the first role.
constexpr int kCreditRoleCount = static_cast<int>(sizeof kCreditRoles / sizeof kCreditRoles[0]);
// The block count includes the opening and the closing, so the credits take up ids 705 to 705 +
// 110 - 1 = 814. That leaves 108 blocks between them for roles and pauses.
constexpr int kCreditBlocks = 110, kFirstCredit = 705;
// A credits block is a single text whose lines are parted by line feeds; the role blocks built in
// AddCredits follow the same form.
const Words kCreditsOpening = {"A RACING SEASON\nBUILT BY\nTHE QZ2002 TEAM",
                               "UNE SAISON DE COURSE\nCRÉÉE PAR\nL'ÉQUIPE QZ2002",
                               "EINE RENNSAISON\nGEBAUT VOM\nQZ2002-TEAM",
                               "UNA STAGIONE DI CORSE\nCREATA DAL\nTEAM QZ2002",
                               "UNA TEMPORADA DE CARRERAS\nHECHA POR\nEL EQUIPO QZ2002",
                               "EN RACINGSÄSONG\nBYGGD AV\nQZ2002-TEAMET",
                               "EEN RACESEIZOEN\nGEMAAKT DOOR\nHET QZ2002-TEAM"};
// Goes into the last block, id 814, whatever the number of roles.
const Words kCreditsClosing = {"THANK YOU FOR PLAYING",   "MERCI D'AVOIR JOUÉ", "DANKE FÜRS SPIELEN",
                               "GRAZIE PER AVER GIOCATO", "GRACIAS POR JUGAR",  "TACK FÖR ATT DU SPELADE",
                               "BEDANKT VOOR HET SPELEN"};

// Finds a discipline's name row by a linear search on the id. The result refers to an element of
// the constant table, so it stays valid for the whole run and needs no copy.
const SampleWording& ChallengeName(int id) {
  for (const SampleWording& w : kChallengeWording)
    if (w.mId == id) return w;
  // A reference has to refer to something, so an unknown id gives the first row. A mistyped mName
  // would therefore show up as "FASTEST LAP" in a description rather than stop the build of the
  // list. All the names in kBodyIds are found at present.
  return kChallengeWording[0];
}

// Appends the three description texts of every discipline and level: goal, rules and medals. Of
// the 13 disciplines, five have separate ids throughout and give six rows each, while the other
// eight share their second and third bodies and give four, so 62 rows are added.
void AddChallengeBodies(std::vector<SampleWording>& out, WordingStore& store) {
  for (int d = 0; d < static_cast<int>(sizeof kBodyIds / sizeof kBodyIds[0]); ++d) {
    // Here d is the position in the table, which is also what the endurance test below compares.
    const BodyIds& b = kBodyIds[d];
    // The endurance challenge has the long description that has to be scrolled.
    const int repeats = d == kEnduranceDiscipline ? 8 : 1;
    // Level 0 is normal and level 1 expert. Level 0 has to come first, because the check for
    // shared ids skips level 1 on the understanding that the row has already been added.
    for (int level = 0; level < 2; ++level) {
      // Declared inside the level loop so that it starts empty for each level. The rules and medal
      // texts are built with +=, and would otherwise carry over the copies from the level before.
      std::string texts[3][kWordingLanguages];
      // All the languages of the three texts are filled in before any row is made, since one row
      // takes a text in every language.
      for (int l = 0; l < kWordingLanguages; ++l) {
        // The phrases and the name are read with the same language index, so the Words arrays must
        // keep the column order of the tables: English, French, German, Italian, Spanish, Swedish,
        // Dutch.
        const std::string name = WordingInLanguage(ChallengeName(b.mName), l);
        // For discipline 313 at level 1 in English this gives "FASTEST LAP (EXPERT): BEAT THE
        // TARGET OF THIS CHALLENGE." under id 379. This is the one body whose text depends on the
        // level.
        texts[0][l] = name + " (" + (level ? kExpertWord[l] : kNormalWord[l]) + "): " + kGoalPhrase[l] + ".";
        // One pass for most disciplines and eight for endurance, which makes both its rules and
        // its medal text eight sentences groups long.
        for (int r = 0; r < repeats; ++r) {
          // The space goes before each copy except the first, so the text neither starts nor ends
          // with one.
          texts[1][l] += std::string(r ? " " : "") + kRulesPhrase[l];
          texts[2][l] += std::string(r ? " " : "") + kMedalPhrase[l];
        }
      }
      // Turns the finished texts into rows, with body 0 the goal, 1 the rules and 2 the medals, in
      // the order of mBodies.
      for (int body = 0; body < 3; ++body) {
        const int id = b.mBodies[body][level];
        // A shared id was already added at level 0, and adding it again would put the same id in
        // the list twice. Nothing is lost, as the second and third texts read the same at both
        // levels. For 323, level 1 adds 423 but skips 424 and 425.
        if (level == 1 && id == b.mBodies[body][0]) continue;
        out.push_back(store.Row(id, texts[body]));
      }
    }
  }
}

// Trading cards: the titles by card type, the tickers and the zoom hints.
const SampleWording kCardWording[] = {
    {446, "CHOOSE A CARD, SELECT TO LOOK CLOSER", "CHOISISSEZ UNE CARTE", "WÄHLE EINE KARTE", "SCEGLI UNA FIGURINA",
     "ELIGE UN CROMO", "VÄLJ ETT KORT", "KIES EEN KAART"},
    {447, "DOWN FOR THE NEXT TEAM", "BAS POUR L'ÉQUIPE SUIVANTE", "RUNTER ZUM NÄCHSTEN TEAM",
     "GIÙ PER LA SQUADRA SUCCESSIVA", "ABAJO PARA EL SIGUIENTE EQUIPO", "NER FÖR NÄSTA STALL",
     "OMLAAG VOOR HET VOLGENDE TEAM"},
    {613, "DURATION", "DURÉE", "DAUER", "DURATA", "DURACIÓN", "LÄNGD", "DUUR"},
    {614, "RACE", "COURSE", "RENNEN", "GARA", "CARRERA", "LOPP", "RACE"},
    {615, "MILESTONE", "ÉTAPE", "MEILENSTEIN", "TRAGUARDO", "HITO", "MILSTOLPE", "MIJLPAAL"},
    {616, "TEAM DUAL", "DUEL D'ÉQUIPE", "TEAMDUELL", "DUELLO DI SQUADRA", "DUELO DE EQUIPO", "STALLDUELL", "TEAMDUEL"},
    {617, "BEGINNER", "DÉBUTANT", "ANFÄNGER", "PRINCIPIANTE", "PRINCIPIANTE", "NYBÖRJARE", "BEGINNER"},
    {618, "ADVANCED", "AVANCÉ", "FORTGESCHRITTEN", "AVANZATO", "AVANZADO", "AVANCERAD", "GEVORDERD"},
    {629, "ZOOM", "ZOOM", "ZOOM", "ZOOM", "ZOOM", "ZOOMA", "ZOOM"},
    {630, "CLOSE", "FERMER", "SCHLIESSEN", "CHIUDI", "CERRAR", "STÄNG", "SLUITEN"},
};
// Indexed by card slot, in the same order as the title rows 613 to 618: duration, race, milestone,
// team dual, beginner, advanced. Moving a phrase would put it under another card type's ids.
const Words kCardPhrases[6] = {
    Words{"FOR RACES RUN TO THE FULL DISTANCE", "POUR DES COURSES SUR TOUTE LA DISTANCE",
          "FÜR RENNEN ÜBER DIE VOLLE DISTANZ", "PER GARE SULLA DISTANZA COMPLETA", "POR CARRERAS A DISTANCIA COMPLETA",
          "FÖR LOPP ÖVER HELA DISTANSEN", "VOOR RACES OVER DE VOLLE AFSTAND"},
    Words{"FOR A RACE WON", "POUR UNE COURSE GAGNÉE", "FÜR EIN GEWONNENES RENNEN", "PER UNA GARA VINTA",
          "POR UNA CARRERA GANADA", "FÖR ETT VUNNET LOPP", "VOOR EEN GEWONNEN RACE"},
    Words{"FOR A SEASON'S MILESTONE", "POUR UNE ÉTAPE DE LA SAISON", "FÜR EINEN MEILENSTEIN DER SAISON",
          "PER UN TRAGUARDO DELLA STAGIONE", "POR UN HITO DE LA TEMPORADA", "FÖR EN MILSTOLPE UNDER SÄSONGEN",
          "VOOR EEN MIJLPAAL IN HET SEIZOEN"},
    Words{"FOR BEATING YOUR TEAM MATE", "POUR AVOIR BATTU VOTRE COÉQUIPIER", "FÜR DEN SIEG ÜBER DEN TEAMKOLLEGEN",
          "PER AVER BATTUTO IL COMPAGNO", "POR BATIR A TU COMPAÑERO", "FÖR ATT HA SLAGIT STALLKAMRATEN",
          "VOOR HET VERSLAAN VAN JE TEAMGENOOT"},
    Words{"FOR A FIRST CHALLENGE DONE", "POUR UN PREMIER DÉFI RÉUSSI", "FÜR DIE ERSTE HERAUSFORDERUNG",
          "PER LA PRIMA SFIDA SUPERATA", "POR EL PRIMER DESAFÍO", "FÖR DEN FÖRSTA UTMANINGEN",
          "VOOR DE EERSTE UITDAGING"},
    Words{"FOR AN EXPERT CHALLENGE DONE", "POUR UN DÉFI EXPERT RÉUSSI", "FÜR EINE EXPERTEN-HERAUSFORDERUNG",
          "PER UNA SFIDA ESPERTA SUPERATA", "POR UN DESAFÍO EXPERTO", "FÖR EN EXPERTUTMANING",
          "VOOR EEN EXPERTUITDAGING"},
};
// The team names' texts by FE team.
constexpr int kTeamNameTexts[11] = {522, 523, 524, 529, 527, 526, 530, 525, 528, 531, 533};

// The counterpart of ChallengeName for the options table. AddCardDescriptions uses it to take team
// names from the theme rows 522 to 533, so a renamed theme also renames the team on its cards.
const SampleWording& WordingOf(int id) {
  for (const SampleWording& w : kOptionsWording)
    if (w.mId == id) return w;
  // An id that is not in the table gives the first row, "MPH". All eleven ids in kTeamNameTexts
  // have a row, so the card texts do not reach this.
  return kOptionsWording[0];
}

// Appends 66 rows, one for each of the 11 teams and 6 card slots, each made of the team's name, a
// colon and the slot's phrase.
void AddCardDescriptions(std::vector<SampleWording>& out, WordingStore& store) {
  for (int team = 0; team < 11; ++team) {
    // The ids run backwards against the team order and leave out offset 3: teams 0 to 7 get
    // offsets 11 down to 4, and teams 8 to 10 get 2, 1 and 0. Ids such as 451 and 463 thus get no
    // text here.
    const int k = team <= 7 ? 11 - team : 10 - team;
    // Each slot owns a block of 12 ids, though 11 are filled.
    for (int slot = 0; slot < 6; ++slot) {
      std::string texts[kWordingLanguages];
      // The name and the phrase are joined separately in each language, for example "RED TEAM: FOR
      // A RACE WON" in English for team 0, slot 1.
      for (int l = 0; l < kWordingLanguages; ++l)
        texts[l] = std::string(WordingInLanguage(WordingOf(kTeamNameTexts[team]), l)) + ": " + kCardPhrases[slot][l];
      // Team 10, slot 0 gives the lowest id, 448, and team 0, slot 5 the highest, 448 + 60 + 11 =
      // 519. The range fits exactly between the ticker row 447 and the theme row 520, so a seventh
      // slot would run into the theme texts.
      out.push_back(store.Row(448 + 12 * slot + k, texts));
    }
  }
}

// Appends one row for each of the 110 credits blocks with consecutive ids: the opening, 108 blocks
// of roles and pauses, then the closing.
void AddCredits(std::vector<SampleWording>& out, WordingStore& store) {
  // The opening and closing are translated and go through Row like the other built texts, which
  // takes an array with one string per language.
  std::string opening[kWordingLanguages], closing[kWordingLanguages];
  for (int l = 0; l < kWordingLanguages; ++l) {
    opening[l] = kCreditsOpening[l];
    closing[l] = kCreditsClosing[l];
  }
  // The opening takes block 0, which is why the loop below starts at 1 and stops before the last
  // block.
  out.push_back(store.Row(kFirstCredit, opening));
  // Two roles, then an empty pause, over and over.
  for (int i = 1, role = 0; i < kCreditBlocks - 1; ++i) {
    // Starts empty and stays so for a pause. The row is still added, so that the block ids have no
    // gaps.
    std::string text;
    // Every third block is a pause: 1 and 2 hold roles, 3 is empty, and so on to 108. The role
    // counter moves on just when a role is used, so pauses skip none. The 72 role blocks show all
    // 40 roles by block 59, then start again from block 61 and get as far as "FONTS". A list of
    // more than 72 roles would lose its tail.
    if (i % 3 != 0) text = std::string(kCreditRoles[role++ % kCreditRoleCount]) + "\nQZ2002 TEAM";
    // The roles are written in English alone, so these rows are made from a single text instead of
    // one per language.
    out.push_back(store.EnglishRow(kFirstCredit + i, text));
  }
  out.push_back(store.Row(kFirstCredit + kCreditBlocks - 1, closing));
}

}  // namespace

// Returns a reference to a list that is built once and lives until the program ends, so callers
// can keep the reference. No id occurs twice in it, and an added row should keep it so. The rows
// are grouped by screen and are not sorted by id.
const std::vector<SampleWording>& SampleFEOptionsWording() {
  // Declared before the list on purpose: function statics are destroyed in reverse order, so the
  // store outlives the rows made through it. A store local to the lambda would be gone once the
  // list was built.
  static WordingStore store;
  // The initialiser runs on the first call and, by the language's rules for function statics, just
  // once even if several threads arrive together. The lambda can use the store without capturing
  // it because the store is static.
  static const std::vector<SampleWording> all = [] {
    // Copies the fixed rows, as the tables are constant and the list has to grow.
    std::vector<SampleWording> v(std::begin(kOptionsWording), std::end(kOptionsWording));
    v.insert(v.end(), std::begin(kChallengeWording), std::end(kChallengeWording));
    // The builders append to v but never read it; they take names from the constant tables. Their
    // order therefore affects the order of the rows and not their content.
    AddChallengeBodies(v, store);
    v.insert(v.end(), std::begin(kCardWording), std::end(kCardWording));
    // Fills the ids from 448 up, directly after the two ticker rows in the card table added above.
    AddCardDescriptions(v, store);
    AddCredits(v, store);
    return v;
  }();
  return all;
}

}  // namespace mkdisc
