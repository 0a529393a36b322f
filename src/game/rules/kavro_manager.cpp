#include "game/rules/kavro_manager.h"

int32_t CardTeamMask = 0;

const uint16_t* Kavro_Manager::GetPendingAwards(uint16_t* count) const {
  if (count) *count = mPendingCount;
  return mPending;
}

const uint16_t* Kavro_Manager::GetAwardedCards(uint16_t* count) const {
  if (count) *count = mAwardedCount;
  return mAwarded;
}
