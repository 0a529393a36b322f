/*
 * Builds the table of sample texts for the race set-up menus, each row tying a numeric text id to
 * its wording. Rows worded in several languages are written out in kFixed, while the repetitive
 * English ones are computed by MakeWording from the country and team lists. The id ranges are laid
 * out so that no two rows share an id, and list positions decide which id a name gets, so order
 * and length matter throughout. SampleFERaceSetupWording builds the table on first use and hands
 * out that same one afterwards.
 */
#include <string>
#include <utility>
#include <vector>

#include "tools/mkdisc/frontend/fe_strings.h"

namespace mkdisc {

namespace {

// The position sets both the round number and the text ids, so reordering renames circuits. All 17
// entries must be filled: a missing one would be a null pointer, from which MakeWording would
// construct a std::string, which is undefined. An 18th would run into other ids: 248 + 17 is 265,
// Ferrari's name, and 643 + 51 is 694, a row of kFixed.
constexpr const char* kCountries[17] = {"AUSTRALIA", "MALAYSIA", "BRAZIL", "SAN MARINO",    "SPAIN",  "AUSTRIA",
                                        "MONACO",    "CANADA",   "EUROPE", "GREAT BRITAIN", "FRANCE", "GERMANY",
                                        "HUNGARY",   "BELGIUM",  "ITALY",  "USA",           "JAPAN"};
// Teams by number, and the FE text of each team's name.
constexpr const char* kTeams[11] = {"FERRARI", "MCLAREN",  "WILLIAMS", "SAUBER",  "JORDAN", "BAR",
                                    "JAGUAR",  "BENETTON", "ARROWS",   "MINARDI", "TOYOTA"};
// Indexed like kTeams, but the ids do not rise with the team number: Sauber (3) has 272 while
// Benetton (7) has 268. They cannot be replaced by a base plus an offset, and 275 is left out.
constexpr int kTeamText[11] = {265, 266, 267, 272, 270, 269, 273, 268, 271, 274, 276};
// The team dual's row of each team: Ferrari at the bottom.
constexpr int kDualRowText[11] = {310, 309, 308, 307, 306, 305, 304, 303, 301, 300, 299};

// The fixed wording of the race set-up screens; null columns fall back to English.
const SampleWording kFixed[] = {
    {13, "DRIVER STANDINGS", "CLASSEMENT PILOTES", "FAHRERWERTUNG", "CLASSIFICA PILOTI", "PILOTOS", "FÖRARE",
     "COUREURS"},
    {14, "CONSTRUCTOR STANDINGS", "CONSTRUCTEURS", "KONSTRUKTEURE", "COSTRUTTORI", "CONSTRUCTORES", "STALL",
     "CONSTRUCTEURS"},
    {92, "CUSTOM GRAND PRIX", "GRAND PRIX PERSO", "EIGENER GRAND PRIX", "GRAN PREMIO PERSONALE", "GRAN PREMIO PROPIO",
     "EGET GRAND PRIX", "EIGEN GRAND PRIX"},
    {93, "FULL SEASON", "SAISON COMPLÈTE", "GANZE SAISON", "STAGIONE COMPLETA", "TEMPORADA", "HEL SÄSONG",
     "HEEL SEIZOEN"},
    {94, "DOMINATION", "DOMINATION", "DOMINANZ", "DOMINIO", "DOMINIO", "DOMINANS", "DOMINANTIE"},
    {95, "MULTIPLAYER SEASON", "SAISON MULTIJOUEUR", "MEHRSPIELER-SAISON", "STAGIONE MULTIGIOCATORE",
     "TEMPORADA MULTIJUGADOR", "SÄSONG FLERA SPELARE", "MULTIPLAYERSEIZOEN"},
    {96, "SINGLE GRAND PRIX", "GRAND PRIX UNIQUE", "EINZELNER GRAND PRIX", "GRAN PREMIO SINGOLO", "GRAN PREMIO ÚNICO",
     "ENSTAKA GRAND PRIX", "LOSSE GRAND PRIX"},
    {101, "NEW", "NOUVEAU", "NEU", "NUOVO", "NUEVO", "NY", "NIEUW"},
    {102, "CONTINUE", "CONTINUER", "WEITER", "CONTINUA", "CONTINUAR", "FORTSÄTT", "VERDER"},
    {103, "A CUSTOM GRAND PRIX IS UNDER WAY.", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {104, "A SEASON IS UNDER WAY.", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {105, "A DOMINATION SEASON IS UNDER WAY.", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {106, "A QUICK RACE SEASON IS UNDER WAY.", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {147, "ROUND {12}", "MANCHE {12}", "RUNDE {12}", "GARA {12}", "RONDA {12}", "OMGÅNG {12}", "RONDE {12}"},
    {148, "GRAND PRIX {13}", nullptr, nullptr, "GRAN PREMIO {13}", "GRAN PREMIO {13}", nullptr, nullptr},
    {149, "NEXT RACE {14}", "COURSE {14}", "RENNEN {14}", "GARA {14}", "CARRERA {14}", "LOPP {14}", "RACE {14}"},
    {156, "PLAYERS", "JOUEURS", "SPIELER", "GIOCATORI", "JUGADORES", "SPELARE", "SPELERS"},
    {157, "GRID", "GRILLE", "STARTAUFSTELLUNG", "GRIGLIA", "PARRILLA", "STARTFÄLT", "GRID"},
    {158, "ONLY THE PLAYERS' CARS START", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {161, "THE WHOLE FIELD STARTS", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {164, "{15}", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {165, "PLAYERS ONLY", "JOUEURS SEULS", "NUR SPIELER", "SOLO GIOCATORI", "SOLO JUGADORES", "BARA SPELARE",
     "ALLEEN SPELERS"},
    {166, "FULL FIELD", "PLATEAU COMPLET", "VOLLES FELD", "GRIGLIA PIENA", "PARRILLA LLENA", "FULLT FÄLT", "VOL VELD"},
    {168, "3 LAPS", "3 TOURS", "3 RUNDEN", "3 GIRI", "3 VUELTAS", "3 VARV", "3 RONDES"},
    {169, "5 LAPS", "5 TOURS", "5 RUNDEN", "5 GIRI", "5 VUELTAS", "5 VARV", "5 RONDES"},
    {170, "10 LAPS", "10 TOURS", "10 RUNDEN", "10 GIRI", "10 VUELTAS", "10 VARV", "10 RONDES"},
    {171, "20 LAPS", "20 TOURS", "20 RUNDEN", "20 GIRI", "20 VUELTAS", "20 VARV", "20 RONDES"},
    {172, "FULL RACE", "COURSE COMPLÈTE", "VOLLE DISTANZ", "GARA COMPLETA", "CARRERA COMPLETA", "HELT LOPP",
     "VOLLEDIGE RACE"},
    {173, "TEAM 1", "ÉQUIPE 1", "TEAM 1", "SQUADRA 1", "EQUIPO 1", "LAG 1", "TEAM 1"},
    {174, "PLAYERS IN EACH TEAM", "JOUEURS PAR ÉQUIPE", "SPIELER JE TEAM", "GIOCATORI PER SQUADRA",
     "JUGADORES POR EQUIPO", "SPELARE PER LAG", "SPELERS PER TEAM"},
    {175, "TEAM 2", "ÉQUIPE 2", "TEAM 2", "SQUADRA 2", "EQUIPO 2", "LAG 2", "TEAM 2"},
    {311, "QUICK RACE SEASON", "SAISON RAPIDE", "SCHNELLE SAISON", "STAGIONE RAPIDA", "TEMPORADA RÁPIDA",
     "SNABB SÄSONG", "SNEL SEIZOEN"},
    {545, "{15} PTS", "{15} PTS", "{15} PKT", "{15} PTI", "{15} PTS", "{15} P", "{15} PTN"},
    {572, "ADD ROUND {21}", "AJOUTER MANCHE {21}", "RUNDE {21} DAZU", "AGGIUNGI GARA {21}", "AÑADIR RONDA {21}",
     "LÄGG TILL OMGÅNG {21}", "RONDE {21} TOEVOEGEN"},
    {574, "DONE", "TERMINÉ", "FERTIG", "FATTO", "HECHO", "KLAR", "KLAAR"},
    {619, "MOVE", "BOUGER", "BEWEGEN", "MUOVI", "MOVER", "FLYTTA", "BEWEGEN"},
    {620, "CHANGE", "CHANGER", "ÄNDERN", "CAMBIA", "CAMBIAR", "ÄNDRA", "WIJZIGEN"},
    {621, "SCROLL", "DÉFILER", "BLÄTTERN", "SCORRI", "DESPLAZAR", "RULLA", "SCROLLEN"},
    {635, "ADD 2 TO 17 ROUNDS, THEN CHOOSE DONE. SQUARE REMOVES A ROUND.", nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {694, "A SINGLE GRAND PRIX IS UNDER WAY.", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {703, "SEASON OVER", "SAISON TERMINÉE", "SAISON VORBEI", "STAGIONE FINITA", "TEMPORADA ACABADA", "SÄSONGEN SLUT",
     "SEIZOEN VOORBIJ"},
    {851, "TOTAL {17} PTS - BEST HERE {22} PTS", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Wording made from the lists above: circuit names and lines, lock lines, drivers, teams.
std::vector<SampleWording> MakeWording() {
  // Static, so the store outlasts this call along with any text it holds for the rows. Its
  // construction finishes before that of the table in SampleFERaceSetupWording, so at exit the
  // table is destroyed first.
  static WordingStore texts;
  // The fixed rows come first and the computed ones are appended, so the result is not sorted by
  // id.
  std::vector<SampleWording> out(std::begin(kFixed), std::end(kFixed));
  // Every computed row goes through here and carries one English text; the string is moved into
  // the call because no caller needs it again.
  auto add = [&out](int id, std::string text) { out.push_back(texts.EnglishRow(id, std::move(text))); };
  // Each circuit gets five rows: two in runs with one id per circuit (72 to 88 and 248 to 264) and
  // three in a block of its own from 642 to 692. For Malaysia, c = 1, the ids are 73, 645, 646,
  // 647 and 249.
  for (int c = 0; c < 17; ++c) {
    const std::string country = kCountries[c];
    add(72 + c, country);
    add(642 + 3 * c, country + " GRAND PRIX");
    // c counts from 0 and rounds from 1, so Australia reads ROUND 1 and Japan ROUND 17.
    add(643 + 3 * c, "ROUND " + std::to_string(c + 1));
    add(644 + 3 * c, "ONE CIRCUIT, 2.5 KM A LAP");
    // The braces are stored as plain text, as in kFixed; nothing is filled in here.
    add(248 + c, "TOTAL {17} PTS - {15} MORE TO OPEN");
  }
  // The same name goes under two ids, one from each table, so that Ferrari is both 265 and 310.
  // Both tables must stay as long as kTeams.
  for (int t = 0; t < 11; ++t) {
    add(kTeamText[t], kTeams[t]);
    add(kDualRowText[t], kTeams[t]);
  }
  // Two drivers for each of the 11 teams: s / 2 picks the team and s % 2 + 1 the driver. The ids
  // run from 548 to 567 for the first ten teams, then jump to 570 and 571 for the last. For
  // example, s = 5 gives 553, WILLIAMS DRIVER 2, and s = 21 gives 571, TOYOTA DRIVER 2.
  for (int s = 0; s < 22; ++s)
    add(s < 20 ? 548 + s : 570 + (s - 20), std::string(kTeams[s / 2]) + " DRIVER " + std::to_string(s % 2 + 1));
  return out;
}

}  // namespace

// The reference stays valid until static objects are destroyed at exit, so callers may keep it
// without copying the rows. The first call does the building, and the language guarantees that
// this happens once even if several threads arrive together.
const std::vector<SampleWording>& SampleFERaceSetupWording() {
  static const std::vector<SampleWording> wording = MakeWording();
  return wording;
}

}  // namespace mkdisc
