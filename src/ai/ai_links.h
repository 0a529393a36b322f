// What the AI reads of the modules above it: the gameplay mode and round, the grid-and-pits data
// of the mode manager, the split lines, the weather forecast, the roster and the challenge task.
//
// The AI library sits below the game library, so it reaches these through one table of entry
// points that the program fills where it wires its modules. An empty entry answers neutrally
// (mode 0, round from the settings store, no grid data, no split lines, a dry forecast, no
// team-mate, no challenge task), so the AI and its tests run without what sits above it.
#pragma once

#include <cstdint>

#include "core/link_table.h"
#include "core/vector4.h"

// One placement of the grid-and-pits data: position (x, y, z, w) and direction.
struct AIPlacement {
  float mPosition[4];
  float mDirection[4];
};
static_assert(sizeof(AIPlacement) == 32);

// The loaded grid-and-pits tables (null pointers and zero counts when absent).
struct AIGridAndPits {
  const AIPlacement* mpGrid = nullptr;
  const AIPlacement* mpGarages = nullptr;
  const AIPlacement* mpPitBoxes = nullptr;
  int32_t mGridCount = 0;
  int32_t mGarageCount = 0;
  int32_t mPitBoxCount = 0;
};

// One split line: its kind and the ends of its segment on the ground plane.
struct AISplitLine {
  int32_t mKind = 0;
  float mAX = 0.0f, mAZ = 0.0f, mBX = 0.0f, mBZ = 0.0f;
};

// One entry of the challenge task's computer-car list (28 bytes as the challenge file has it).
struct AIChallengeCar {
  int32_t mCar;
  float mStart;
  int32_t mTurningLine;  // 0 early, 1 normal, 2 late
  int32_t mHold;         // holds on the grid
  int32_t mPitEntry;
  int32_t mMistakeCorner;  // 1-based, 0 none
  int32_t mMistakeKind;    // 1, 2, 3, 5 or 6
};
static_assert(sizeof(AIChallengeCar) == 28);

struct AIChallengeTask {
  int32_t mIndex = -1;  // 0-based
  int32_t mLevel = -1;  // 0-based
  int32_t mWetLines = 0;
  int32_t mCarNumber = -1;
  int32_t mCarCount = 0;
  const AIChallengeCar* mpCars = nullptr;
};

struct AIWorldLinks {
  int32_t (*mGameplayMode)() = nullptr;
  // The round (RoundNumber's low byte limited to 17); empty: the settings store's RoundNumber.
  int32_t (*mRoundNumber)() = nullptr;
  // The gameplay mode's car-contact switch; empty: on.
  int32_t (*mCarContact)() = nullptr;
  // False while no grid-and-pits file is loaded.
  bool (*mGridAndPits)(AIGridAndPits* out) = nullptr;
  // Copies up to max split lines; returns the count.
  int32_t (*mSplitLines)(AISplitLine* out, int32_t max) = nullptr;
  // The track wetness (0 dry .. 1 wet) the weather forecast gives `minutes` ahead with the
  // forecast's spread parameter set to `spread` for the call; empty: dry.
  float (*mForecastWetness)(float minutes, float spread) = nullptr;
  int32_t (*mTeamMateCarNumber)() = nullptr;  // the first player's team-mate, -1 for none
  // The current challenge task; false outside a challenge.
  bool (*mChallengeTask)(AIChallengeTask* out) = nullptr;
  // The chequered-flag marshal's placement; false when there is none.
  bool (*mFlagMarshalPosition)(Vec4* out) = nullptr;
  QZ_LINK_ENTRIES(mGameplayMode, mRoundNumber, mCarContact, mGridAndPits, mSplitLines, mForecastWetness,
                  mTeamMateCarNumber, mChallengeTask, mFlagMarshalPosition)
};

extern AIWorldLinks gAIWorldLinks;

// The entries with their neutral answers.
int32_t AILinkGameplayMode();
int32_t AILinkRoundNumber();
int32_t AILinkCarContact();
bool AILinkChallengeTask(AIChallengeTask* out);
float AILinkForecastWetness(float minutes, float spread);
