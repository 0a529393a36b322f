#include "ai/ai_links.h"

#include "core/data_log.h"

AIWorldLinks gAIWorldLinks;

int32_t AILinkGameplayMode() { return gAIWorldLinks.mGameplayMode ? gAIWorldLinks.mGameplayMode() : 0; }

int32_t AILinkRoundNumber() {
  if (gAIWorldLinks.mRoundNumber) return gAIWorldLinks.mRoundNumber();
  const void* p = gpDataLog ? gpDataLog->Get("RoundNumber") : nullptr;
  return p ? *static_cast<const uint8_t*>(p) : 0;
}

int32_t AILinkCarContact() { return gAIWorldLinks.mCarContact ? gAIWorldLinks.mCarContact() : 1; }

bool AILinkChallengeTask(AIChallengeTask* out) {
  *out = AIChallengeTask{};
  return gAIWorldLinks.mChallengeTask && gAIWorldLinks.mChallengeTask(out) && (out->mCarCount == 0 || out->mpCars);
}

float AILinkForecastWetness(float minutes, float spread) {
  return gAIWorldLinks.mForecastWetness ? gAIWorldLinks.mForecastWetness(minutes, spread) : 0.0f;
}
