// The championship's tables: circuits, roster and the drivers' reference lap times, with the
// lookups used all over the program and the DriverLineup and CircuitInfo members of Game.
//
// The circuit table has one record per round 0-17. The roster is one static array of a record per
// car and a terminator ("END") that DriverLineup::Init reorders in place; its names are this
// project's own invention (roster_data.cpp holds every name and time in one table).
// Lookups never fail: an unknown round limits to 17 or falls back to record 0, an unknown driver
// to the first record (missing key) or the terminator (no match).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/car_messages.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/resource.h"

constexpr int kCircuitCount = 18;

struct CircuitRecord {
  int32_t mRound;
  char mName[32];  // followed by "/" also the circuit's folder
  char mTrackDir[16];
  char mShortName[32];
  char mDisplayName[128];
  char mCountry[64];
  int32_t mRaceLaps;
  int32_t mUnused;
  int32_t mPitsOnLeft;
};
static_assert(sizeof(CircuitRecord) == 288);
static_assert(offsetof(CircuitRecord, mRaceLaps) == 276);

// The roster's entries are the line-up's records (DRIVER_LINEUP carries a pointer to them).
using RosterRecord = LineupRecord;

struct ReferenceTimeEntry {
  int32_t mDriverNumber;
  int32_t mTime;  // ms
};

// The tables (roster_data.cpp). The roster is mutable: DriverLineup::Init sorts and times it.
extern const CircuitRecord kCircuitTable[kCircuitCount];
extern RosterRecord Roster[kCarCount + 1];
// Reference-time tables by round: index 1-17 (round 10's entry is the shared table); index 0 is
// the shared table for round 10, round 0 and every round outside 1-17. One entry per car and {-1, t}.
extern const ReferenceTimeEntry* const kReferenceTimeTables[18];
// Restores the roster to its data order with no reference times (tests; the program never does).
void ResetRosterForTest();

// Lookups on the current round (RoundNumber's low byte, limited to 17).
int32_t GetRoundNumber();
const CircuitRecord& CurrentCircuitRecord();
const char* GetCircuitName();
const char* GetCircuitShortName();
const char* GetCircuitTrackDir();
int32_t GetCircuitRaceLaps();
int32_t GetCircuitPitsOnLeft();
bool IsRound16();
const char* GetCircuitDisplayName(int32_t round);

// Roster queries.
const char* GetPlayerTeam(int32_t player, int32_t* teamOut = nullptr);
int32_t GetTeamMateCarNumber();
int32_t FindCarNumber(int32_t team, int32_t seat);
int32_t GetPlayerTeamTier(int32_t player);

// Resolves round 0 to the circuit of the kernel's track folder, prints "Invalid Round Number" for
// a round of 18 or more, and sets the kernel's track folder to the round's circuit name + "/".
void SetCurrentCircuitFolder();

// Program-wide: the Japanese region of the platform start-up (team tiers, text folder).
bool IsJapaneseRegion();

class DriverLineup {
 public:
  void Init();
  void Reinit() {}
  void Update();
  void Clean();

  int32_t mSent = 0;
  int32_t mAssignments[kCarCount] = {};
  cRESOURCE mResource;
};

// One word, cleared at Init.
class CircuitInfo {
 public:
  void Init() { mWord = 0; }
  void Reinit() {}
  void Update() {}
  int32_t mWord = 0;
};

// Published by DriverLineup::Init: the roster array.
extern RosterRecord* gpRoster;
