/*
 * Turns rows of wording, one text id in seven languages, into the INGAME.str and FE.str files of
 * each locale folder. A folder name picks a column, a row lookup gives the UTF-8 text,
 * ParseWording turns that into UTF-16 text with parameter slots, and WriteStringTable packs the
 * entries by id. The INGAME rows come from three sources joined once into a list that the lookups
 * and the table builder share. Rows hold bare pointers, so the texts behind them must outlive
 * them: here those are string literals or strings held by a WordingStore.
 */
#include "tools/mkdisc/osd/sample_strings.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "render/osd/text/locale_text.h"
#include "tools/mkdisc/frontend/fe_strings.h"

namespace mkdisc {

// Ids 440-447 are this build's own: the FIA panels' new-position label, the stop-go title, its
// reasons by penalty kind (0, 1 unknown, 2, 3, 4) and the instruction under the driver's name.
const SampleWording kSampleIngameWording[] = {
    {0, "CARD AWARDED", "CARTE GAGNÉE", "KARTE GEWONNEN", "CARTA VINTA", "CARTA GANADA", "KORT VUNNET",
     "KAART GEWONNEN"},
    {2, "ENDURANCE", "ENDURANCE", "AUSDAUER", "RESISTENZA", "RESISTENCIA", "UTHÅLLIGHET", "UITHOUDING"},
    {3, "RACING", "COURSE", "RENNEN", "CORSA", "CARRERA", "RACING", "RACEN"},
    {4, "MILESTONE", "ÉTAPE", "MEILENSTEIN", "TRAGUARDO", "HITO", "MILSTOLPE", "MIJLPAAL"},
    {5, "DUEL", "DUEL", "DUELL", "DUELLO", "DUELO", "DUELL", "DUEL"},
    {6, "BEGINNER", "DÉBUTANT", "ANFÄNGER", "PRINCIPIANTE", "PRINCIPIANTE", "NYBÖRJARE", "BEGINNER"},
    {7, "ADVANCED", "AVANCÉ", "FORTGESCHRITTEN", "AVANZATO", "AVANZADO", "AVANCERAD", "GEVORDERD"},
    {65, "FASTEST LAP", "MEILLEUR TOUR", "SCHNELLSTE RUNDE", "GIRO PIÙ VELOCE", "VUELTA RÁPIDA", "SNABBASTE VARV",
     "SNELSTE RONDE"},
    {87, "LAP", "TOUR", "RUNDE", "GIRO", "VUELTA", "VARV", "RONDE"},
    // The notice a car going the wrong way blinks, centred across the view: short in every language.
    {96, "WRONG WAY", "MAUVAIS SENS", "FALSCHE RICHTUNG", "CONTROMANO", "SENTIDO CONTRARIO", "FEL HÅLL",
     "VERKEERDE RICHTING"},
    {97, "GEAR", "RAPPORT", "GANG", "MARCIA", "MARCHA", "VÄXEL", "VERSN."},
    {98, "MPH", "MPH", "MPH", "MPH", "MPH", "MPH", "MPH"},
    {99, "KM/H", "KM/H", "KM/H", "KM/H", "KM/H", "KM/H", "KM/U"},
    {104, "POS", "POS", "POS", "POS", "POS", "POS", "POS"},
    {105, "PIT STOP CALLED", "ARRÊT AU STAND", "BOXENSTOPP", "SOSTA AI BOX", "PARADA EN BOXES", "DEPÅSTOPP", "PITSTOP"},
    {106, "FUEL", "ESSENCE", "KRAFTSTOFF", "CARBURANTE", "COMBUSTIBLE", "BRÄNSLE", "BRANDSTOF"},
    {107, "TYRES", "PNEUS", "REIFEN", "GOMME", "NEUMÁTICOS", "DÄCK", "BANDEN"},
    {108, "FINISH", "ARRIVÉE", "ZIEL", "ARRIVO", "META", "MÅL", "FINISH"},
    {109, "SPLIT 1", "INTER 1", "ZWISCHENZEIT 1", "INTERMEDIO 1", "PARCIAL 1", "MELLANTID 1", "SPLIT 1"},
    {110, "SPLIT 2", "INTER 2", "ZWISCHENZEIT 2", "INTERMEDIO 2", "PARCIAL 2", "MELLANTID 2", "SPLIT 2"},
    {111, "CIRCUIT", "CIRCUIT", "STRECKE", "CIRCUITO", "CIRCUITO", "BANAN", "CIRCUIT"},
    {112, "PRACTICE", "ESSAIS LIBRES", "TRAINING", "PROVE LIBERE", "ENTRENAMIENTOS", "TRÄNING", "VRIJE TRAINING"},
    {113, "QUALIFYING", "QUALIFICATIONS", "QUALIFIKATION", "QUALIFICHE", "CLASIFICACIÓN", "KVAL", "KWALIFICATIE"},
    {114, "WARM-UP", "WARM-UP", "WARM-UP", "WARM-UP", "CALENTAMIENTO", "UPPVÄRMNING", "WARM-UP"},
    {115, "RACE", "COURSE", "RENNEN", "GARA", "CARRERA", "LOPP", "RACE"},
    {116, "TRAINING", "ENTRAÎNEMENT", "ÜBUNG", "ALLENAMENTO", "PRÁCTICA", "ÖVNING", "OEFENEN"},
    {117, "TIME TRIAL", "CONTRE-LA-MONTRE", "ZEITFAHREN", "CRONOMETRO", "CONTRARRELOJ", "TIDSKÖRNING", "TIJDRIT"},
    {118, "TIME LEFT", "TEMPS RESTANT", "RESTZEIT", "TEMPO RIMASTO", "TIEMPO RESTANTE", "TID KVAR", "RESTTIJD"},
    {119, "LAP TIME DELETED", "TEMPS ANNULÉ", "RUNDENZEIT GESTRICHEN", "TEMPO CANCELLATO", "TIEMPO ANULADO",
     "VARVTID STRUKEN", "RONDETIJD GESCHRAPT"},
    {125, "LEADER", "LEADER", "FÜHRENDER", "PRIMO", "LÍDER", "LEDARE", "LEIDER"},
    {126, "{0} LAPS COMPLETED", "{0} TOURS EFFECTUÉS", "{0} RUNDEN GEFAHREN", "{0} GIRI COMPLETATI",
     "{0} VUELTAS COMPLETADAS", "{0} VARV KÖRDA", "{0} RONDES GEREDEN"},
    {127, "TIME", "TEMPS", "ZEIT", "TEMPO", "TIEMPO", "TID", "TIJD"},
    {128, "LAP", "TOUR", "RUNDE", "GIRO", "VUELTA", "VARV", "RONDE"},
    {256, "CONTROLLER NOT SUPPORTED", "MANETTE NON PRISE EN CHARGE", "CONTROLLER NICHT UNTERSTÜTZT",
     "CONTROLLER NON SUPPORTATO", "MANDO NO COMPATIBLE", "HANDKONTROLLEN STÖDS INTE", "CONTROLLER NIET ONDERSTEUND"},
    {267, "PLAYER {3}", "JOUEUR {3}", "SPIELER {3}", "GIOCATORE {3}", "JUGADOR {3}", "SPELARE {3}", "SPELER {3}"},
    {298, "BRONZE CARD", "CARTE BRONZE", "BRONZEKARTE", "CARTA BRONZO", "CARTA DE BRONCE", "BRONSKORT",
     "BRONZEN KAART"},
    {299, "SILVER CARD", "CARTE ARGENT", "SILBERKARTE", "CARTA ARGENTO", "CARTA DE PLATA", "SILVERKORT",
     "ZILVEREN KAART"},
    {300, "GOLD CARD", "CARTE OR", "GOLDKARTE", "CARTA ORO", "CARTA DE ORO", "GULDKORT", "GOUDEN KAART"},
    {318, "PLAYER {4}", "JOUEUR {4}", "SPIELER {4}", "GIOCATORE {4}", "JUGADOR {4}", "SPELARE {4}", "SPELER {4}"},
    {335, "GO!", "PARTEZ !", "LOS!", "VIA!", "¡YA!", "KÖR!", "START!"},
    {388, "CONTROLLER IN PORT {9} NOT SUPPORTED", "MANETTE DU PORT {9} NON PRISE EN CHARGE",
     "CONTROLLER AN PORT {9} NICHT UNTERSTÜTZT", "CONTROLLER NELLA PORTA {9} NON SUPPORTATO",
     "MANDO DEL PUERTO {9} NO COMPATIBLE", "HANDKONTROLL I PORT {9} STÖDS INTE",
     "CONTROLLER IN POORT {9} NIET ONDERSTEUND"},
    {396, "PLAYER {10}: WHEEL NOT SUPPORTED", "JOUEUR {10} : VOLANT NON PRIS EN CHARGE",
     "SPIELER {10}: LENKRAD NICHT UNTERSTÜTZT", "GIOCATORE {10}: VOLANTE NON SUPPORTATO",
     "JUGADOR {10}: VOLANTE NO COMPATIBLE", "SPELARE {10}: RATTEN STÖDS INTE", "SPELER {10}: STUUR NIET ONDERSTEUND"},
    {414, "25 SECOND PENALTY", "PÉNALITÉ DE 25 SECONDES", "25 SEKUNDEN STRAFE", "PENALITÀ DI 25 SECONDI",
     "PENALIZACIÓN DE 25 SEGUNDOS", "25 SEKUNDERS STRAFF", "25 SECONDEN STRAF"},
    {440, "NEW POSITION", "NOUVELLE POSITION", "NEUE POSITION", "NUOVA POSIZIONE", "NUEVA POSICIÓN", "NY PLACERING",
     "NIEUWE POSITIE"},
    {441, "STOP-GO PENALTY", "STOP-AND-GO", "STOP-AND-GO-STRAFE", "STOP AND GO", "STOP AND GO", "STOP-AND-GO",
     "STOP-AND-GO"},
    {442, "SPEEDING IN THE PIT LANE", "EXCÈS DE VITESSE AUX STANDS", "ZU SCHNELL IN DER BOXENGASSE",
     "ECCESSO DI VELOCITÀ AI BOX", "EXCESO DE VELOCIDAD EN BOXES", "FÖR FORT I DEPÅN", "TE HARD IN DE PITSTRAAT"},
    {443, "RULES BROKEN", "INFRACTION", "REGELVERSTOSS", "INFRAZIONE", "INFRACCIÓN", "REGELBROTT", "OVERTREDING"},
    {444, "SPEEDING UNDER YELLOW", "VITESSE SOUS DRAPEAU JAUNE", "ZU SCHNELL BEI GELB", "VELOCITÀ CON LA GIALLA",
     "VELOCIDAD CON AMARILLA", "FÖR FORT VID GUL FLAGG", "TE HARD BIJ GEEL"},
    {445, "OVERTAKING UNDER YELLOW", "DÉPASSEMENT SOUS JAUNE", "ÜBERHOLEN BEI GELB", "SORPASSO CON LA GIALLA",
     "ADELANTAR CON AMARILLA", "OMKÖRNING VID GUL FLAGG", "INHALEN BIJ GEEL"},
    {446, "CUTTING THE TRACK", "COUPE DE CIRCUIT", "ABKÜRZUNG", "TAGLIO DI PISTA", "ATAJO", "GENVÄG", "AFSNIJDEN"},
    {447, "ENTER THE PITS", "RENTREZ AUX STANDS", "IN DIE BOX", "RIENTRA AI BOX", "ENTRA EN BOXES", "KÖR IN I DEPÅN",
     "NAAR DE PITS"},
};
// The count is worked out here because the header declares the array without a size, so sizeof
// cannot be applied to it elsewhere. Adding a row above needs no other edit for the count.
const int kSampleIngameWordingCount = static_cast<int>(sizeof kSampleIngameWording / sizeof kSampleIngameWording[0]);

// The language indexes the column array unchecked, so the caller must keep it within 0-6.
const char* WordingInLanguage(const SampleWording& w, int language) {
  // The order must match the mColumn order that the folder list in SampleWordingIn follows, or a
  // folder would read another language's text.
  const char* const columns[kWordingLanguages] = {w.mEnglish, w.mFrench,  w.mGerman, w.mItalian,
                                                  w.mSpanish, w.mSwedish, w.mDutch};
  // Only a null column falls back to English; an empty string is a wording of its own and is
  // returned as it is.
  return columns[language] ? columns[language] : w.mEnglish;
}

// The returned pointer goes into a SampleWording and must stay good while more texts are added. A
// deque's push_back leaves its existing elements where they are; a vector could move its strings,
// and a short string keeps its characters inside the object, so the earlier pointers would dangle.
const char* WordingStore::Keep(std::string text) {
  mTexts.push_back(std::move(text));
  return mTexts.back().c_str();
}

// Copies each text into the store and points the row at the copies, so the caller's array may go
// away afterwards. The row itself must not outlive the store.
SampleWording WordingStore::Row(int id, const std::string (&texts)[kWordingLanguages]) {
  return {id,
          Keep(texts[0]),
          Keep(texts[1]),
          Keep(texts[2]),
          Keep(texts[3]),
          Keep(texts[4]),
          Keep(texts[5]),
          Keep(texts[6])};
}

// The six null columns are what makes WordingInLanguage give the English text for the other
// languages.
SampleWording WordingStore::EnglishRow(int id, std::string text) {
  return {id, Keep(std::move(text)), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Finds the folder's column first, then the row by a linear search. With "GERMAN" and id 87 the
// column is 2 and the result is "RUNDE". The folder must not be null, and its name is compared
// with regard to case.
std::string SampleWordingIn(const SampleWording* table, int count, const char* folder, int id) {
  // The folders in the wording's column order; any other folder reads the English column.
  static const char* const kColumnFolders[kWordingLanguages] = {"",        "FRENCH",  "GERMAN", "ITALIAN",
                                                                "SPANISH", "SWEDISH", "DUTCH"};
  // Starts at English, so the search below can begin at column 1 and a folder without a column of
  // its own keeps 0.
  int column = 0;
  for (int c = 1; c < kWordingLanguages; ++c)
    if (!std::strcmp(folder, kColumnFolders[c])) column = c;
  // The first row with the id wins, so when an id occurs twice the earlier row hides the later
  // one.
  for (int i = 0; i < count; ++i)
    if (table[i].mId == id) return WordingInLanguage(table[i], column);
  // An unknown id gives an empty text, not an error, so a caller cannot tell it from a row worded
  // as empty.
  return "";
}

// Makes a table in which an entry's index is its text id, which is how WriteStringTable numbers
// the strings. Ids must not be negative, as they are cast to an unsigned index.
std::vector<StringTableEntry> SampleTableOf(const SampleWording* table, int count, const char* folder,
                                            const char* name) {
  // Starting from 0 means that even a table without rows gives one empty entry, for id 0.
  int highest = 0;
  for (int i = 0; i < count; ++i) highest = table[i].mId > highest ? table[i].mId : highest;
  // The ids between the worded ones stay as empty entries. Dropping them would shift the later
  // strings to other ids.
  std::vector<StringTableEntry> out(static_cast<size_t>(highest) + 1);
  for (int i = 0; i < count; ++i) {
    std::string error;
    // The text is looked up by id, not taken from row i, so a repeated id is parsed from its first
    // row each time and gives the same entry. A wording that fails to parse is reported with the
    // table's name and its id, and the other rows are still done.
    if (!ParseWording(SampleWordingIn(table, count, folder, table[i].mId), &out[static_cast<size_t>(table[i].mId)],
                      &error))
      std::fprintf(stderr, "mkdisc: %s %d: %s\n", name, table[i].mId, error.c_str());
  }
  return out;
}

namespace {
// The challenge pages' titles, by challenge 0-12, take the challenge menu's names of the same
// challenges (the frontend's row of each).
struct ChallengeTitleName {
  // The id that the title gets in the INGAME table, and the id of the frontend row whose wording
  // it takes.
  int mIngame, mMenu;
};
// Position in the list is the challenge number: challenge 0 has INGAME id 59 and takes the wording
// of frontend id 324. The ids do not run evenly (51 is skipped, and the last two are 418 and 419),
// so they are listed and not computed.
constexpr ChallengeTitleName kChallengeTitleNames[] = {{59, 324}, {58, 323},  {57, 322}, {56, 321}, {55, 320},
                                                       {54, 319}, {53, 318},  {52, 317}, {50, 315}, {49, 314},
                                                       {48, 313}, {418, 325}, {419, 326}};

// The "INGAME" table's blocks of wording, the race's and the menus' and pages', in one list.
const std::vector<SampleWording>& IngameWording() {
  // Built on the first call and kept for the rest of the run without further change, so the data
  // pointers handed out by the functions below stay valid.
  static const std::vector<SampleWording> all = [] {
    // The order of the blocks decides clashes: a race row hides a page row with the same id, and
    // both hide a challenge title, since the lookup takes the first match.
    std::vector<SampleWording> v(kSampleIngameWording, kSampleIngameWording + kSampleIngameWordingCount);
    v.insert(v.end(), kSamplePagesWording, kSamplePagesWording + kSamplePagesWordingCount);
    for (const ChallengeTitleName& t : kChallengeTitleNames)
      for (const SampleWording& w : SampleFEOptionsWording())
        if (w.mId == t.mMenu) {
          // Copies the row's pointers, not the characters, so the title shares its texts with the
          // frontend row in all seven languages and follows any change of wording there. Only the
          // id is replaced.
          SampleWording title = w;
          title.mId = t.mIngame;
          v.push_back(title);
        }
    // A pair whose frontend id has no row adds nothing, and its INGAME id then stays unworded
    // unless another block has it.
    return v;
  }();
  return all;
}
}  // namespace

// Gives the raw wording, with markers such as "{0}" still in it; the parsed form comes from
// SampleIngameTable.
std::string SampleWordingFor(const char* folder, int id) {
  const std::vector<SampleWording>& all = IngameWording();
  return SampleWordingIn(all.data(), static_cast<int>(all.size()), folder, id);
}

// The table has at least 448 entries, since the race's own block reaches id 447.
std::vector<StringTableEntry> SampleIngameTable(const char* folder) {
  const std::vector<SampleWording>& all = IngameWording();
  return SampleTableOf(all.data(), static_cast<int>(all.size()), folder, "INGAME");
}

// The folder name serves twice, as part of the path and as the key to the column. A folder without
// a column therefore still gets both files, in English for INGAME.
void WriteSampleStringTables(DiscTree& tree) {
  for (int i = 0; i < kLocaleFolderCount; ++i)
    tree.AddFile(std::string("locale/") + kLocaleFolderNames[i] + "/INGAME.str",
                 WriteStringTable(SampleIngameTable(kLocaleFolderNames[i])));
  for (int i = 0; i < kLocaleFolderCount; ++i)
    tree.AddFile(std::string("locale/") + kLocaleFolderNames[i] + "/FE.str",
                 WriteStringTable(SampleFETable(kLocaleFolderNames[i])));
}

}  // namespace mkdisc
