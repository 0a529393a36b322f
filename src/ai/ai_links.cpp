/*
 * Holds the global link table and wraps some of its entries, so that a caller gets a fixed answer
 * where an entry is empty.
 */
#include "ai/ai_links.h"

#include "core/settings.h"

AIWorldLinks gAIWorldLinks;

int32_t AILinkGameplayMode() { return gAIWorldLinks.mGameplayMode ? gAIWorldLinks.mGameplayMode() : 0; }

int32_t AILinkRoundNumber() {
  if (gAIWorldLinks.mRoundNumber) return gAIWorldLinks.mRoundNumber();
  return SettingU8("RoundNumber");
}

int32_t AILinkCarContact() { return gAIWorldLinks.mCarContact ? gAIWorldLinks.mCarContact() : 1; }

bool AILinkChallengeTask(AIChallengeTask* out) {
  *out = AIChallengeTask{};
  // A task that counts cars but has no list is refused, so callers can loop over mpCars without a
  // null check.
  return gAIWorldLinks.mChallengeTask && gAIWorldLinks.mChallengeTask(out) && (out->mCarCount == 0 || out->mpCars);
}

float AILinkForecastWetness(float minutes, float spread) {
  return gAIWorldLinks.mForecastWetness ? gAIWorldLinks.mForecastWetness(minutes, spread) : 0.0f;
}
