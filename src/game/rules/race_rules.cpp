#include "game/rules/race_rules.h"

SplitManager* gpSplitLineOwner = nullptr;
int32_t StopGoVisit[kCarCount] = {};
int32_t TimePenaltyCount = 0;
uint8_t InteractivePitState[892] = {};
int32_t PitInteractionCounters[kCarCount][3] = {};
int32_t BreakawayActive = 0;
