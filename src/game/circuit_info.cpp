/*
 * Answers questions about the current circuit and the players' teams from two tables, and prepares
 * and announces the driver line-up. The circuit lookups go through LimitedRound and RecordOfRound,
 * the player's team lookups through PlayerRecord, so the fallbacks for bad input sit in those
 * three. DriverLineup::Init gives the shared Roster its times and order in place, and the next
 * Update sends it out once. SetCurrentCircuitFolder works apart from these lookups and can change
 * RoundNumber itself.
 */
#include "game/circuit_info.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "core/kernel.h"
#include "core/platform_system.h"
#include "game/rules/kavro_manager.h"
#include "game/settings_access.h"

bool IsJapaneseRegion() { return RegionTextWord == 1; }

namespace {

int32_t LimitedRound() {
  // Only the low byte counts, so -1 reads as 255 and ends as 17, while 256 reads as 0.
  int32_t round = static_cast<uint8_t>(SettingS32("RoundNumber", 0) & 0xFF);
  return round > 17 ? 17 : round;
}

const CircuitRecord& RecordOfRound(int32_t round) {
  for (const auto& r : kCircuitTable)
    if (r.mRound == round) return r;
  return kCircuitTable[0];
}

// The roster record of PlayerDriverNums[player]: the first record when the key is missing, the
// terminator when no record matches.
const RosterRecord& PlayerRecord(int32_t player) {
  const auto* nums = static_cast<const int32_t*>(gpDataLog->Get("PlayerDriverNums"));
  if (!nums) return Roster[0];
  // PlayerDriverNums holds one entry per car; a player index outside them matches no record.
  if (player < 0 || player >= kCarCount) return Roster[kCarCount];
  for (int i = 0; i < kCarCount; ++i)
    if (Roster[i].mDriverNumber == nums[player]) return Roster[i];
  return Roster[kCarCount];
}

}  // namespace

int32_t GetRoundNumber() { return LimitedRound(); }
const CircuitRecord& CurrentCircuitRecord() { return RecordOfRound(LimitedRound()); }
const char* GetCircuitName() { return CurrentCircuitRecord().mName; }
const char* GetCircuitShortName() { return CurrentCircuitRecord().mShortName; }
const char* GetCircuitTrackDir() { return CurrentCircuitRecord().mTrackDir; }
int32_t GetCircuitRaceLaps() { return CurrentCircuitRecord().mRaceLaps; }
int32_t GetCircuitPitsOnLeft() { return CurrentCircuitRecord().mPitsOnLeft; }
bool IsRound16() { return LimitedRound() == 16; }
const char* GetCircuitDisplayName(int32_t round) { return RecordOfRound(round).mDisplayName; }

const char* GetPlayerTeam(int32_t player, int32_t* teamOut) {
  const RosterRecord& r = PlayerRecord(player);
  if (teamOut) *teamOut = r.mTeam;
  return r.mTeamName;
}

// Flips the lowest bit, so car numbers pair up as 4 and 5; the roster isn't consulted.
int32_t GetTeamMateCarNumber() { return PlayerDriverNum(0, 0) ^ 1; }

int32_t FindCarNumber(int32_t team, int32_t seat) {
  for (int i = 0; i < kCarCount; ++i)
    if (Roster[i].mTeam == team && Roster[i].mSeat == seat) return Roster[i].mDriverNumber;
  return -1;
}

int32_t GetPlayerTeamTier(int32_t player) {
  const int32_t team = PlayerRecord(player).mTeam;
  int32_t tier;
  switch (team) {
    case 0:
    case 1:
    case 2:
    case 7:
      tier = 1;
      break;
    case 3:
    case 4:
    case 8:
      tier = 2;
      break;
    case 5:
      tier = IsJapaneseRegion() ? 1 : 2;
      break;
    case 6:
    case 9:
      tier = 3;
      break;
    case 10:
      tier = IsJapaneseRegion() ? 2 : 3;
      break;
    default:
      tier = 2;
      break;
  }
  // A bit set for the team in CardTeamMask lowers the tier number by one, from 3 to 2 or from 1 to
  // 0. The range test keeps the shift valid.
  if (team >= 0 && team < 32 && (CardTeamMask & (1 << team)) != 0) tier = tier > 0 ? tier - 1 : 0;
  return tier;
}

void SetCurrentCircuitFolder() {
  int32_t* roundKey = static_cast<int32_t*>(gpDataLog->Get("RoundNumber"));
  int32_t round = roundKey ? *roundKey : 3;
  if (round >= 18) {
    DebugPrintf("Invalid Round Number");
    round = 0;
  }
  if (round < 0) round = 0;  // a negative round would index before the table
  if (round == 0 && strcasecmp(TrackFolder, "Silverstone") != 0) {
    const size_t length = std::strlen(TrackFolder);
    // The last character is left out of the comparison because the folder is written below with a
    // closing slash. An empty folder compares zero characters, so record 0 matches.
    const size_t stem = length > 0 ? length - 1 : 0;
    int32_t found = 0;  // a folder matching no circuit is round 0; the search never reads past the table
    for (int i = 0; i < kCircuitCount; ++i) {
      if (strncasecmp(kCircuitTable[i].mName, TrackFolder, stem) == 0) {
        found = i;
        break;
      }
    }
    // The record's index becomes the round, which relies on the table being in round order.
    round = found;
    if (roundKey) *roundKey = round;
  }
  std::snprintf(TrackFolder, sizeof TrackFolder, "%s/", kCircuitTable[round].mName);
}

void DriverLineup::Init() {
  gpRoster = Roster;
  // A byte outside 1 to 17 picks the shared table: round 20 uses it here, although the circuit
  // lookups treat it as 17.
  const int8_t roundByte = static_cast<int8_t>(SettingS32("RoundNumber", 0) & 0xFF);
  const ReferenceTimeEntry* table =
      (roundByte >= 1 && roundByte <= 17) ? kReferenceTimeTables[roundByte] : kReferenceTimeTables[0];
  for (int e = 0; e < kCarCount; ++e) {
    int i = 0;
    while (i < kCarCount && std::strcmp(Roster[i].mCarCode, "END") != 0 &&
           Roster[i].mDriverNumber != table[e].mDriverNumber)
      ++i;
    // No match lands on the terminator, which is never further than the array's last record.
    if (i >= kCarCount) i = kCarCount;
    Roster[i].mReferenceTime = table[e].mTime;
  }
  if (const auto* difficulty = static_cast<const uint8_t*>(gpDataLog->Get("Difficulty"))) {
    const bool wet = (SettingS32("WeatherState", 0) & 0xFF) != 0;
    // Milliseconds by level, dry then wet: level 1 turns 80000 into 86500 in the dry and 98500 in
    // the wet. Without a Difficulty key the table's times stand.
    static constexpr int32_t kOffsets[4][2] = {{16000, 33000}, {6500, 18500}, {0, 13000}, {0, 0}};
    const int level = *difficulty > 3 ? 3 : *difficulty;
    for (int i = 0; i < kCarCount && std::strcmp(Roster[i].mCarCode, "END") != 0; ++i)
      Roster[i].mReferenceTime += kOffsets[level][wet ? 1 : 0];
  }
  int count = 0;
  while (count < kCarCount && std::strcmp(Roster[count].mCarCode, "END") != 0) ++count;
  // Selection sort by driver number. Whole records are swapped, so each time stays with its
  // driver, and the terminator lies outside count and keeps its place.
  for (int i = 0; i < count; ++i) {
    int best = i;
    for (int j = i + 1; j < count; ++j)
      if (Roster[j].mDriverNumber < Roster[best].mDriverNumber) best = j;
    if (best != i) {
      const RosterRecord t = Roster[i];
      Roster[i] = Roster[best];
      Roster[best] = t;
    }
  }
  mSent = 0;
}

void DriverLineup::Update() {
  if (mSent) return;
  gpMessageChains->ExecuteChain(DRIVER_LINEUP, Roster);
  mSent = 1;
  for (auto& a : mAssignments) a = -1;
  for (int i = 0; i < kCarCount && std::strcmp(Roster[i].mCarCode, "END") != 0; ++i) {
    const int32_t n = Roster[i].mDriverNumber;
    // Maps driver number to roster index. Numbers without a driver stay -1, and one outside the
    // array is skipped to keep the write in bounds.
    if (n >= 0 && n < kCarCount) mAssignments[n] = i;
  }
  gpMessageChains->ExecuteChain(DRIVER_CAR_ASSIGNMENTS, mAssignments);
}

void DriverLineup::Clean() {
  if (mResource.mpData) {
    mResource.Close();
    mResource.mpData = nullptr;
  }
}
