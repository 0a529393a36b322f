// The session and pit-lane types the AI world keeps and its drivers read: the pit lane's
// geometry, a car's flag limit, the session phase, the teleport reasons and the events the AI
// reports. Plain data; the world owns every instance.
#pragma once

#include <cstdint>

#include "ai/centre_line.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

// The AI's draws: x * 69069 + 41, seeded from the cycle counter at every Reinit.
extern u32 gAIRandomSeed;
u32 AIRandom();

constexpr int kAIMaxPitBoxes = 20;
constexpr int kAIMaxGarages = 30;
constexpr int kAIMaxGridSlots = 30;

// Teleport reasons.
constexpr int32_t kAITeleportInPlace = 0;
constexpr int32_t kAITeleportFlyingLap = 3;
constexpr int32_t kAITeleportGarage = 4;

// EVENT_OCCURED kinds the AI sends.
enum AIEventKind : int32_t {
  kAIEventOffTrackRetire = 1,
  kAIEventRetiredAway = 2,
  kAIEventLeftTrack = 8,
  kAIEventWrongWay = 16,
  kAIEventEngineFailure = 32,
  kAIEventDamaged = 64,
  kAIEventBlueFlag = 128,
  kAIEventRetiredOnLine = 512,
};

// Where the pit lane's features lie, set up once per event from the grid-and-pits data.
struct cAI_PitGeometry {
  int32_t mSetUp = 0;
  cAI_TrackPos mBoxes[kAIMaxPitBoxes];
  cAI_TrackPos mGarages[kAIMaxGarages];
  cAI_TrackPos mGrid[kAIMaxGridSlots];
  Vec4 mBoxPosition[kAIMaxPitBoxes], mBoxDirection[kAIMaxPitBoxes];
  Vec4 mGaragePosition[kAIMaxGarages], mGarageDirection[kAIMaxGarages];
  Vec4 mGridPosition[kAIMaxGridSlots], mGridDirection[kAIMaxGridSlots];
  int32_t mBoxCount = 0, mGarageCount = 0, mGridCount = 0;
  float mZoneStart = 0.0f;  // pit-lane distances of the speed-limit zone
  float mZoneEnd = 100.0f;
  float mSplit1 = 0.0f, mSplit2 = 0.0f;  // track distances of the first and second split lines
  float mApproachStart = 90.0f;
  float mSecondMark = 20.0f;
  float mMargin = 45.0f;
  float mFirstBoxDistance = 0.0f;
  int32_t mBoxOrder = 1;
  int32_t mFirstBoxBeyondZone = 0;
  float mSpeedLimit = 22.2222f;
};

struct cAI_FlagLimit {
  float mMaxSpeed = 999.0f;
  float mFactor = 1.0f;
  int32_t mHold = 0;
  int32_t mBlueFlag = 0;
};

// The AI's view of the session, set at every session start from SessionType (training keeps
// the phase before it; no session gives phase 4).
enum class AISessionPhase : int32_t {
  kPreview = 0,
  kPractice = 1,
  kQualify = 2,
  kWarmup = 3,
  kRace = 5,
  kChallenge = 6
};
