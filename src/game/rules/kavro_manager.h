// The card-award module: the race side's view of awarded trading cards.
//
// Called in every game state. No card is ever pending or awarded: the queries answer a count of
// 0 and an empty list.
#pragma once

#include <cstdint>

// Bit (1 << team) set for each team whose card the player holds.
extern int32_t CardTeamMask;

class Kavro_Manager {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
  // Cards of this session not yet shown; count 0 means none.
  const uint16_t* GetPendingAwards(uint16_t* count) const;
  // Cards awarded so far; the count is written only when the address is not null.
  const uint16_t* GetAwardedCards(uint16_t* count) const;

  uint16_t mPending[16] = {};
  uint16_t mPendingCount = 0;
  uint16_t mAwarded[16] = {};
  uint16_t mAwardedCount = 0;
};
