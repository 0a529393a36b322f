// The two stretches of the ZethSaveGame record that the card awards own (docs/formats/card_records.md):
// the card progress area (104 bytes from byte 5308) and the card record (1156 bytes from byte 5412).
// The card rules and the tool that writes save records use these records alike.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kCardCount = 72;
constexpr int kCardTiers = 3;
constexpr int kCardsPerSet = 6;
constexpr uint32_t kCardProgressOffset = 5308;  // in ZethSaveGame
constexpr uint32_t kCardRecordOffset = 5412;
constexpr uint32_t kCardTierCountMax = 255;

// Counters are per tier level t (0-2); masks have one bit per team index.
struct KavroProgressArea {
  uint32_t mRaceLengthDone[kCardTiers];
  uint8_t mTeam3RaceLength[kCardTiers];
  uint8_t mTeam5RaceLength[kCardTiers];
  uint8_t mTeam8RaceLength[kCardTiers];
  uint8_t mTeam7RaceLength[kCardTiers];
  uint8_t mTeam1RaceLength[kCardTiers];
  uint8_t mTeam4RaceLength[kCardTiers];
  uint8_t mTeam2RaceLength[kCardTiers];
  uint8_t mTeam0RaceLength[kCardTiers];
  uint16_t mFlags[kCardTiers];  // bit 0 the last race was won, bit 1 a full championship began
  uint16_t mUnused42;
  uint32_t mOtherDone[kCardTiers];
  uint8_t mTeam10TopSix[kCardTiers];
  uint8_t mTeam9TopThree[kCardTiers];
  uint8_t mTeam6Poles[kCardTiers];
  uint8_t mTeam3Wins[kCardTiers];
  uint8_t mTeam8FastestLaps[kCardTiers];
  uint8_t mTeam4Points[kCardTiers];
  uint8_t mUnused74[kCardTiers];
  uint8_t mTeam7Points[kCardTiers];
  uint8_t mTeam1Points[kCardTiers];
  uint8_t mTeam0SeasonPoints[kCardTiers];
  uint8_t mTeam2Titles[kCardTiers];
  uint8_t mUnused89[kCardTiers];
  uint32_t mSetsDone[kCardTiers];
};
static_assert(sizeof(KavroProgressArea) == 104);
static_assert(offsetof(KavroProgressArea, mTeam3RaceLength) == 12);
static_assert(offsetof(KavroProgressArea, mTeam0RaceLength) == 33);
static_assert(offsetof(KavroProgressArea, mFlags) == 36);
static_assert(offsetof(KavroProgressArea, mOtherDone) == 44);
static_assert(offsetof(KavroProgressArea, mTeam10TopSix) == 56);
static_assert(offsetof(KavroProgressArea, mTeam4Points) == 71);
static_assert(offsetof(KavroProgressArea, mTeam7Points) == 77);
static_assert(offsetof(KavroProgressArea, mTeam2Titles) == 86);
static_assert(offsetof(KavroProgressArea, mSetsDone) == 92);

// Tier counts: bits 0-7 tier 0, 8-15 tier 1, 16-23 tier 2.
struct KavroCardRecord {
  uint16_t mAwardCount;
  uint16_t mAwardCount2;  // counts with the first
  uint32_t mTierCounts[kCardCount];
  uint32_t mEverAwarded[kCardCount][kCardTiers];
};
static_assert(sizeof(KavroCardRecord) == 1156);
static_assert(offsetof(KavroCardRecord, mTierCounts) == 4);
static_assert(offsetof(KavroCardRecord, mEverAwarded) == 292);
static_assert(kCardProgressOffset + sizeof(KavroProgressArea) == kCardRecordOffset);

inline uint32_t CardTierCount(uint32_t counts, int tier) { return (counts >> (8 * tier)) & 0xFFu; }
