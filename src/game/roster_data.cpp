// The championship's data: circuits, the roster's seats and the reference lap times.
//
// The circuit records are the program's own folder names. The roster's names live in
// roster_names.h; they and every reference time beyond the three ranges the program relies on
// (rounds 1, 12 and 13) are invented for this project: no real driver or team.
#include <cstring>

#include "core/game_limits.h"
#include "game/circuit_info.h"
#include "game/roster_names.h"

// Each row's first number equals its index, so keep the rows in order. Rows 0 and 10 share one
// track folder but have their own values, such as 43 and 60.
const CircuitRecord kCircuitTable[kCircuitCount] = {
    {0, "Silverstone", "TRACKS/S_STONE", "S_stone", "Silverstone", "Britain", 43, 0, 0},
    {1, "Melbourne", "TRACKS/MELBORNE", "Melborne", "Albert Park", "Australia", 58, 0, 0},
    {2, "Sepang", "TRACKS/SEPANG", "Sepang", "Sepang", "Malaysia", 56, 0, 0},
    {3, "Interlagos", "TRACKS/INTERLAG", "Interlag", "Interlagos", "Brazil", 71, 0, 1},
    {4, "Imola", "TRACKS/IMOLA", "Imola", "Imola", "San Marino", 62, 0, 0},
    {5, "Barcelona", "TRACKS/BARCELON", "Barcelon", "Catalunya", "Spain", 65, 0, 0},
    {6, "A1_ring", "TRACKS/A1RING", "A1ring", "A1-Ring", "Austria", 71, 0, 0},
    {7, "Monte_Carlo", "TRACKS/MONACO", "Monaco", "Monaco", "Monaco", 78, 0, 0},
    // The display name of this round is ours to choose: the record's name holds the namesake.
    {8, "Montreal", "TRACKS/MONTREAL", "Montreal", "Montreal", "Canada", 69, 0, 1},
    {9, "Nurburgring", "TRACKS/NURBURG", "Nurburg", "Nurburgring", "Europe", 67, 0, 0},
    {10, "Silverstone", "TRACKS/S_STONE", "S_stone", "Silverstone", "Britain", 60, 0, 0},
    {11, "Magny_Cours", "TRACKS/MAGNYCOR", "Magnycor", "Magny Cours", "France", 72, 0, 1},
    {12, "Hockenheim", "TRACKS/HOCKHIM", "Hockhim", "Hockenheim", "German", 45, 0, 0},
    {13, "Budapest", "TRACKS/HUNGRING", "Hungring", "Hungaroring", "Hungary", 77, 0, 0},
    {14, "Spa_Francorchamps", "TRACKS/SPA", "Spa", "Spa Francorchamps", "Belgium", 44, 0, 0},
    {15, "Monza", "TRACKS/MONZA", "Monza", "Monza", "Italy", 53, 0, 0},
    {16, "Indianapolis", "TRACKS/INDY", "Indy", "Indy", "U.S.A.", 73, 0, 0},
    {17, "Suzuka", "TRACKS/SUZUKA", "Suzuka", "Suzuka", "Japan", 53, 0, 0},
};

namespace {

// mDriver and mTeam index roster::kDrivers and roster::kTeams without a range check. mSeat must be
// 0 or 1, since MakeRecord turns it into the digit 1 or 2 of the car code.
struct DriverData {
  int32_t mDriver, mTeam, mSeat, mGarage, mPitBox, mTeamGroup;
};
// In each row mDriver equals the row index, and mPitBox is 2 * mGarage + mSeat: driver 8 has
// garage 5 and seat 1, so box 11. Team 4 lists seat 1 before seat 0, so a seat can't be told from
// an odd or even driver number.
constexpr DriverData kDrivers[kCarCount] = {
    {0, 0, 0, 0, 0, 0},     {1, 0, 1, 0, 1, 0},     {2, 1, 0, 1, 2, 1},   {3, 1, 1, 1, 3, 1},   {4, 2, 0, 2, 4, 1},
    {5, 2, 1, 2, 5, 1},     {6, 3, 0, 6, 12, 1},    {7, 3, 1, 6, 13, 1},  {8, 4, 1, 5, 11, 0},  {9, 4, 0, 5, 10, 0},
    {10, 5, 0, 4, 8, 0},    {11, 5, 1, 4, 9, 0},    {12, 6, 0, 8, 16, 0}, {13, 6, 1, 8, 17, 0}, {14, 7, 0, 3, 6, 0},
    {15, 7, 1, 3, 7, 0},    {16, 8, 0, 7, 14, 1},   {17, 8, 1, 7, 15, 1}, {18, 9, 0, 9, 18, 1}, {19, 9, 1, 9, 19, 1},
    {20, 10, 0, 10, 20, 1}, {21, 10, 1, 10, 21, 1},
};

// Every table lists the drivers in this order, fastest first, and spans 3,520 ms.
constexpr int32_t kTableDriverOrder[kCarCount] = {2, 3, 0, 1,  10, 11, 4,  5,  14, 15, 6,
                                                  7, 8, 9, 12, 13, 16, 17, 18, 19, 20, 21};
constexpr int32_t kTableOffsets[kCarCount] = {0,    170,  330,  500,  670,  840,  1000, 1170, 1340, 1510, 1680,
                                              1840, 2010, 2180, 2350, 2510, 2680, 2850, 3010, 3180, 3350, 3520};
// Fastest time per table: index 0 the shared table, then rounds 1-17 (10 unused: shared).
constexpr int32_t kTableFastest[18] = {84120, 76403, 96250, 73980, 82310, 80460,  70150, 80990, 76040,
                                       91870, 84120, 75630, 90681, 61731, 106420, 82750, 71980, 93540};

// Builds the tables at compile time as fastest time plus offset, both by rank. In table 1, rank 2
// gives driver 0 the time 76403 + 330 = 76733. The closing row has driver -1 and fastest + 4000,
// here 80403, so it still sorts after the slowest driver at 79923.
struct TimeTables {
  ReferenceTimeEntry mEntries[18][kCarCount + 1];
  constexpr TimeTables() : mEntries{} {
    for (int t = 0; t < 18; ++t) {
      for (int i = 0; i < kCarCount; ++i) mEntries[t][i] = {kTableDriverOrder[i], kTableFastest[t] + kTableOffsets[i]};
      mEntries[t][kCarCount] = {-1, kTableFastest[t] + 4000};
    }
  }
};
constexpr TimeTables kTimeTables;

// Copies at most size - 1 characters over a zeroed buffer, so a long text is cut but still
// terminated. size must be at least 1, as size - 1 would wrap at 0.
void CopyText(char* dst, size_t size, const char* src) {
  std::memset(dst, 0, size);
  std::strncpy(dst, src, size - 1);
}

// Here kDrivers means the seat table above and roster::kDrivers the names, so the qualifier
// matters. Driver 8 has team 4 (JDN) and seat 1, which gives the car code JDN2.
RosterRecord MakeRecord(const DriverData& d) {
  RosterRecord r{};
  r.mDriverNumber = d.mDriver;
  r.mTeam = d.mTeam;
  char code[8] = {};
  std::memcpy(code, roster::kTeams[d.mTeam].mCode, 3);
  code[3] = static_cast<char>('1' + d.mSeat);
  // Copies all eight bytes, including the zeros after the digit, so mCarCode must hold at least
  // eight.
  std::memcpy(r.mCarCode, code, sizeof code);
  CopyText(r.mSurname, sizeof r.mSurname, roster::kDrivers[d.mDriver].mSurname);
  CopyText(r.mNationality, sizeof r.mNationality, roster::kDrivers[d.mDriver].mNationality);
  r.mReferenceTime = 0;
  r.mSeat = d.mSeat;
  CopyText(r.mTeamName, sizeof r.mTeamName, roster::kTeams[d.mTeam].mName);
  r.mGarage = d.mGarage;
  r.mPitBox = d.mPitBox;
  r.mTeamGroup = d.mTeamGroup;
  return r;
}

// The X filler stops one byte short of each field's end, where the zero from the value
// initialisation terminates the text.
RosterRecord MakeTerminator() {
  RosterRecord r{};
  r.mDriverNumber = -1;
  r.mTeam = -1;
  std::memset(r.mCarCode, 0, sizeof r.mCarCode);
  std::memcpy(r.mCarCode, "END", 3);
  std::memset(r.mSurname, 'X', sizeof r.mSurname - 1);
  std::memset(r.mNationality, 'X', sizeof r.mNationality - 1);
  std::memset(r.mTeamName, 'X', sizeof r.mTeamName - 1);
  // One past the last garage and pit box.
  r.mGarage = kTeamCount;
  r.mPitBox = kCarCount;
  return r;
}

struct RosterInit {
  RosterInit() { ResetRosterForTest(); }
};

}  // namespace

RosterRecord Roster[kCarCount + 1];
RosterRecord* gpRoster = nullptr;

const ReferenceTimeEntry* const kReferenceTimeTables[18] = {
    kTimeTables.mEntries[0],  kTimeTables.mEntries[1],  kTimeTables.mEntries[2],  kTimeTables.mEntries[3],
    kTimeTables.mEntries[4],  kTimeTables.mEntries[5],  kTimeTables.mEntries[6],  kTimeTables.mEntries[7],
    kTimeTables.mEntries[8],  kTimeTables.mEntries[9],  kTimeTables.mEntries[0],  kTimeTables.mEntries[11],
    kTimeTables.mEntries[12], kTimeTables.mEntries[13], kTimeTables.mEntries[14], kTimeTables.mEntries[15],
    kTimeTables.mEntries[16], kTimeTables.mEntries[17],
};

// Rebuilds every record in place: pointers into Roster stay valid, but changes made to the records
// are lost. RosterInit calls it as well, so this is also the start-up path.
void ResetRosterForTest() {
  for (int i = 0; i < kCarCount; ++i) Roster[i] = MakeRecord(kDrivers[i]);
  Roster[kCarCount] = MakeTerminator();
}

namespace {
// Stands below Roster because objects in one source file are initialised in order of definition,
// so the roster is filled after its own initialisation.
RosterInit gRosterInit;
}
