// The invented names of the roster (no real driver or team): the eleven teams' codes and names
// (a team's name also names its pack, "teams\<name>.ccd") and the twenty-two drivers. Header-only
// so the sample-disc tool can write the team packs without linking the game.
#pragma once

#include <cstdint>

#include "core/game_limits.h"

namespace roster {

struct TeamName {
  const char* mCode;  // three letters; the car code adds the seat digit
  const char* mName;
};
inline constexpr TeamName kTeams[kTeamCount] = {
    {"RVA", "Rivale"},  {"MKR", "Makara"}, {"WLD", "Wildon"},  {"BNT", "Benetti"},
    {"JDN", "Jadeon"},  {"SRB", "Saurib"}, {"ARW", "Arrowin"}, {"BRA", "Brakton"},
    {"PRT", "Prostel"}, {"MNR", "Minar"},  {"JAG", "Jagara"},
};

struct DriverName {
  const char* mSurname;
  const char* mNationality;
};
// By driver number.
inline constexpr DriverName kDrivers[kCarCount] = {
    {"Aldane", "ALD"},  {"Brevik", "BRV"},   {"Castell", "CST"}, {"Dorran", "DOR"}, {"Esker", "ESK"},
    {"Farrow", "FAR"},  {"Galloway", "GAL"}, {"Hollis", "HOL"},  {"Ivarne", "IVA"}, {"Jorvik", "JOR"},
    {"Kestrel", "KES"}, {"Lindqvar", "LIN"}, {"Morvane", "MOR"}, {"Nyland", "NYL"}, {"Ostrand", "OST"},
    {"Pellow", "PEL"},  {"Quarrie", "QUA"},  {"Rennick", "REN"}, {"Sollan", "SOL"}, {"Tarrow", "TAR"},
    {"Ulvane", "ULV"},  {"Varden", "VAR"},
};

}  // namespace roster
