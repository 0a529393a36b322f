// The race rules' query tables and time sources, filled from the modules the program has: the
// physics for the player car's wheels and frame, the AI world for car types and positions, the
// bridge for the presentable car records, race control for the car ahead of each player, the
// kernel for the game time, the input record for the slipstream's cancelling controls and the
// challenge state for its failure demand. The game breakers' replay and the penalty referee's
// replay call are the replay's wiring (replay_wiring.cpp). Entries whose module does not exist in
// the program (line-of-sight queries, camera direction, commentary topics, the sound bank) stay
// empty and the rules treat them as "none".
#include "main/app/rules_wiring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "bridge/bridge_main.h"
#include "cameras/camera_manager.h"
#include "cameras/camera_queries.h"
#include "core/kernel.h"
#include "game/circuit_info.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/mode_manager.h"
#include "game/rules/race_rules.h"
#include "game/settings_access.h"
#include "input/force_feedback.h"
#include "input/local_input_record.h"
#include "physics/ground_query.h"
#include "physics/physics_game.h"
#include "render/scene/fade_render.h"

namespace {

constexpr int32_t kBlockedStretchRound = 7;
constexpr float kBlockedStretchFrom = 1500.0f, kBlockedStretchTo = 1876.0f;

float GameTime() { return Kernel::GetTime(kKernelTaskGame); }

PlayerCarSlot* PlayerSlot(int car) {
  if (!gpPhysicsGame) return nullptr;
  for (PlayerCarSlot& s : gpPhysicsGame->mPlayers)
    if (s.mCarIndex == car && s.mCar.mInWorld) return &s;
  return nullptr;
}

// A wheel is off the ground while it has no resting ground contact, and touches another body
// while its body contact rests.
bool PlayerWheels(int car, GameBreakerWheel out[kWheelsPerCar]) {
  PlayerCarSlot* slot = PlayerSlot(car);
  if (!slot) return false;
  for (int i = 0; i < kWheelsPerCar; ++i) {
    const PhysicsWheel& w = slot->mCar.mWheels[i];
    out[i].mOffGround = w.Touching() ? 0 : 1;
    out[i].mTouchingBody = w.mBodyState == kContactResting ? 1 : 0;
  }
  return true;
}

bool PlayerFrame(int car, float frame[16]) {
  PlayerCarSlot* slot = PlayerSlot(car);
  if (!slot) return false;
  std::memcpy(frame, &slot->mCar.mChassis.mMatrix, sizeof(float) * 16);
  return true;
}

bool AIPlayerType(int car) {
  const cAI_Car* c = gAIWorld.GetCar(car);
  return c && c->mType == 1;
}

bool BlockedStretch() {
  if (GetRoundNumber() != kBlockedStretchRound) return false;
  for (int car = 0; car < kCarCount; ++car) {
    const float d = gAIWorld.mCars[car].mTrackPos.mEntry[0].mDistance;
    if (gAIWorld.mDrivers[car].mActive && d > kBlockedStretchFrom && d < kBlockedStretchTo) return true;
  }
  return false;
}

CarUpdateData* BridgeRecord(int car) {
  if (!gpBridgeMain || !gpBridgeMain->GetCar() || car < 0 || car >= kCarCount) return nullptr;
  CarUpdateData* record = nullptr;
  return gpBridgeMain->GetCar()->GetCarRecord(car, &record) != 0 ? record : nullptr;
}

bool SlipstreamCar(int car, SlipstreamCarInfo* out) {
  const CarUpdateData* r = BridgeRecord(car);
  if (!r) return false;
  out->mPlayerControlled = r->mPlayerControlled;
  out->mPlayerNumber = r->mPlayerNumber;
  const float* v = r->mVelocity;
  out->mSpeed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return true;
}

bool Vibration(int player) {
  const auto* configs = static_cast<const uint8_t*>(gpDataLog->Get("ControllerConfigs"));
  return configs && player >= 0 && player < kPlayerCount && configs[player * kFfbControllerConfigSize + 1] != 0;
}

void SlipstreamControls(const void* record, int* player, float* brakeValue, float* brakePressure, int* gearDown) {
  LocalInputRecord in;
  std::memcpy(&in, record, sizeof in);
  *player = in.mPlayer;
  *brakeValue = BrakeValue(in);
  *brakePressure = BrakePressure(in);
  *gearDown = GearDownPressed(in) ? 1 : 0;
}

bool BreakawayFinal() {
  const Game* g = PeekGame();
  if (!g) return false;
  const CBREAKAWAY_MANAGER& b = *g->mpBreakawayManager;
  return b.mEnabled != 0 && (b.mFinal == 5 || b.mFinal == 6);
}

int32_t BodyPartState(int32_t car, int slot) {
  const CarUpdateData* r = BridgeRecord(car);
  return r && slot >= 0 && slot < kCarElementCount ? r->mElements[slot].mState : 0;
}

// The replay's camera choice as the television director films it.
s32 GameBreakerCamera(char* name, s32 room, f32 frame[16]) {
  const Game* g = PeekGame();
  const GameBreakerManager* m = g ? g->mpGameBreakerManager : nullptr;
  if (!m || room <= 0) return 0;
  std::snprintf(name, static_cast<size_t>(room), "%s", m->CurrentCameraName());
  std::memcpy(frame, m->mWorkFrame, sizeof m->mWorkFrame);
  return (m->mReplaying ? kGameBreakerReplaying : 0) | (m->mScriptMode ? kGameBreakerScriptMode : 0);
}

// A game-breaker camera sees the car when it exists in the game breakers' camera data and nothing
// known lies between it and a point 0.5 above the frame's origin.
bool GameBreakerCameraSees(const char* camera, const float frame[16]) {
  const Game* g = PeekGame();
  if (!g || !g->mpCameraManager) return false;
  Vec4 from;
  if (!g->mpCameraManager->mTVCam.Director().GameBreakerCameraPosition(camera, frame, &from)) return false;
  if (!gGameBreakerQueries.mClearView) return true;
  const float a[4] = {from.x, from.y, from.z, 1.0f};
  const float b[4] = {frame[12], frame[13] + 0.5f, frame[14], 1.0f};
  return gGameBreakerQueries.mClearView(a, b);
}

}  // namespace

namespace {

// Nothing of the physics' ground stands between two points: the segment is sampled every metre
// or so (at least 16 points), and a ground point above the segment there blocks the view.
bool ClearView(const float from[4], const float to[4]) {
  const GroundQuery* ground = gpPhysicsGame ? gpPhysicsGame->mpGround : nullptr;
  if (!ground) return true;
  const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
  const int samples = std::clamp(static_cast<int>(std::sqrt(dx * dx + dy * dy + dz * dz)), 16, 256);
  for (int i = 1; i < samples; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(samples);
    const Vec4 at = V4(from[0] + f * dx, from[1] + f * dy, from[2] + f * dz, 1.0f);
    GroundHit hit;
    if (ground->QueryGround(at, &hit) && hit.mPoint.y > at.y) return false;
  }
  return true;
}

// The lap the player's planned stop falls on: the end of the stint the race's pit planner runs,
// while a stop remains in its plan (the last stint runs to the finish); -1 outside a race, without
// the planner or with no stop left.
int32_t ScheduledPitLap() {
  Game* g = PeekGame();
  if (!g || !g->mpModeManager || g->mpModeManager->mSessionType != SessionType::RACE) return -1;
  const Race& race = g->mpModeManager->mRace;
  if (!race.mPitStrategyEnabled || race.mPitStrategy.mStintCount < 2) return -1;
  return race.mPitStrategy.mPlan[0].mStopLap;
}

}  // namespace

void InstallRuleQueries() {
  GameBreakerQueries& gb = gGameBreakerQueries;
  gb.mWheels = PlayerWheels;
  gb.mPlayerType = AIPlayerType;
  gb.mBlockedStretch = BlockedStretch;
  gb.mFrame = PlayerFrame;
  gb.mCameraSees = GameBreakerCameraSees;
  gb.mClearView = ClearView;
  // The flash of a game-breaker replay is the fade module's direct level, white for a positive one.
  gb.mFade = [](float level) { TheFadeRender().mOverrideLevel = -level; };
  gCameraQueries.mGameBreakerCamera = GameBreakerCamera;

  SlipstreamQueries& ss = gSlipstreamQueries;
  ss.mNow = GameTime;
  ss.mCar = SlipstreamCar;
  ss.mAheadCar = [](int player) { return player >= 0 && player < kPlayerCount ? gRaceControlAheadCar[player] : -1; };
  ss.mGap = [](int car, int ahead) { return AIGetGapBetweenCars(car, ahead, 0); };
  ss.mVibration = Vibration;
  ss.mGameplayMode = [] { return static_cast<int>(GetGameplayMode()); };
  ss.mBreakawayFinal = BreakawayFinal;
  gSlipstreamInputControls = SlipstreamControls;

  CBREAKAWAY_MANAGER::sNow = GameTime;

  gPitManagerQueries.mScheduledPitLap = ScheduledPitLap;
  gInteractivePitsQueries.mBodyPartState = BodyPartState;
  // The fifteenth word of the challenge flags.
  gFailureQueries.mChallengeEngineDemand = [] { return gChallengeSetup.mFlags.mSpare14 != 0; };
}
