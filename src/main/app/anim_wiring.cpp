/*
 * Answers the animation's and the camera scripts' questions about the race by filling two query
 * tables with lambdas. Each lambda looks up its source through globals when it is called, not when
 * it is installed, so the wiring can run before the race objects exist. Queries with a bool result
 * return false when their source is absent, and the caller must then not use the outputs. Other
 * queries fall back to a plain value, such as 0 laps or no rain.
 */
#include "main/app/anim_wiring.h"

#include <cstring>

#include "ai/ai_world.h"
#include "anim/anim_queries.h"
#include "anim/animation_manager.h"
#include "bridge/bridge_car.h"
#include "bridge/bridge_main.h"
#include "bridge/bridge_world.h"
#include "cameras/game_cameras.h"
#include "cameras/script_player.h"
#include "core/kernel.h"
#include "game/circuit_info.h"
#include "game/game.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/rules/weather.h"
#include "game/sessions/qualify.h"
#include "game/sessions/race.h"
#include "game/sessions/session_common.h"
#include "physics/ground_query.h"
#include "physics/physics_game.h"
#include "render/scene/scenery_links.h"

namespace {

// The cast turns a negative k into a huge number (-1 becomes 4294967295), so one comparison
// rejects both ends of the range. The output is left untouched on failure.
bool SlotOf(const GridPlacement* table, u32 count, s32 k, AnimSlotPlacement* out) {
  if (!table || static_cast<u32>(k) >= count) return false;
  std::memcpy(out->mPosition, table[k].mPosition, sizeof out->mPosition);
  std::memcpy(out->mDirection, table[k].mDirection, sizeof out->mDirection);
  return true;
}

// The front wing's and the nose's body-part slots of the bridge's car record: not attached means
// the crew has a nose to change, and a nose that is gone is fitted without one.
constexpr s32 kNoseChangeElement = kCarElementFrontWing;
constexpr s32 kNoseLostElement = kCarElementFrontWing + 1;

}  // namespace

void InstallAnimQueries() {
  AnimQueries& q = gAnimQueries;
  q.mGridSlot = [](s32 k, AnimSlotPlacement* out) {
    return gpGridHeader && SlotOf(gpGridSlots, gpGridHeader->mGridCount, k, out);
  };
  q.mGarageSlot = [](s32 k, AnimSlotPlacement* out) {
    return gpGridHeader && SlotOf(gpGarages, gpGridHeader->mGarageCount, k, out);
  };
  // The caller's fourth component is ignored: the position is queried with w = 1. The point comes
  // back with w = 1 and the normal with w = 0, and both are written only when the ground was hit.
  q.mGround = [](const f32 position[4], f32 point[4], f32 normal[4]) {
    const GroundQuery* ground = gpPhysicsGame ? gpPhysicsGame->mpGround : nullptr;
    GroundHit hit;
    if (!ground || !ground->QueryGround(V4(position[0], position[1], position[2], 1.0f), &hit)) return false;
    const f32 p[4] = {hit.mPoint.x, hit.mPoint.y, hit.mPoint.z, 1.0f};
    const f32 n[4] = {hit.mNormal.x, hit.mNormal.y, hit.mNormal.z, 0.0f};
    std::memcpy(point, p, sizeof p);
    std::memcpy(normal, n, sizeof n);
    return true;
  };
  q.mProjectToCentreLine = [](s32 n, const f32 position[4], f32* distance, f32* lateral) {
    const cAI_CentreLine& line = gAIWorld.GetCentreLine(n);
    if (line.IsEmpty()) return false;
    cAI_TrackPosEntry entry;
    line.Project(V4(position[0], position[1], position[2], 1.0f), nullptr, entry, true, 0);
    *distance = entry.mDistance;
    *lateral = entry.mLateral;
    // Distance and lateral are written even when the projection is not valid, so the result must
    // be checked before they are used. Only an empty line leaves them untouched.
    return entry.mValid != 0;
  };
  q.mCurrentWetness = [] {
    CWEATHER_MANAGER* weather = GetGame()->mpWeatherManager;
    if (!weather) return 0.0f;
    // This query also changes the weather manager: the certainty is set to 1 before the forecast
    // for offset 0 is asked for, and it is not put back here.
    weather->mCertainty = 1.0f;
    const WeatherRecord* r = weather->Forecast(0.0f);
    return r ? r->mRain : 0.0f;
  };
  q.mCutScenePlaying = [] { return gScriptPlayer.Loaded() && gScriptPlayer.mEnable && !gScriptPlayer.Finished(); };
  // The camera scripts' grid animations and the car on a grid position (the qualifying order; the
  // position itself before there is one).
  gScriptPlayerQueries.mPrepareGridAnimation = [] {
    if (AnimationManager* m = GetGame()->mpAnimationManager) m->UpdateGrid();
  };
  gScriptPlayerQueries.mPlayCarScript = [](const char* name, s32 car, f32 delay) {
    if (AnimationManager* m = GetGame()->mpAnimationManager) m->PlayCarScript(name, car, delay);
  };
  gScriptPlayerQueries.mCarOnGrid = [](s32 position) {
    // Grid positions in the qualifying table count from 1 and the argument from 0, so position 0
    // looks for the car with mGridPosition 1. When no car matches, the position itself is
    // returned, as it is without a table.
    for (s32 car = 0; gpQualifyPositions && car < kCarCount; ++car)
      if (gpQualifyPositions[car].mGridPosition == position + 1) return car;
    return position;
  };
  q.mCarNoseState = [](s32 car, s32* change, s32* lost) {
    CarUpdateData* record = nullptr;
    BRIDGE_Car* cars = gpBridgeMain ? gpBridgeMain->GetCar() : nullptr;
    // The checks run in this order because GetCarRecord fills the pointer that the last one tests;
    // change and lost are written only once a record is there.
    if (!cars || !cars->GetCarRecord(car, &record) || !record) return false;
    *change = record->mElements[kNoseChangeElement].mState != kCarElementAttached ? 1 : 0;
    *lost = record->mElements[kNoseLostElement].mState != kCarElementAttached ? 1 : 0;
    return true;
  };
  q.mRaceTime = [](f32* seconds) {
    BRIDGE_RaceTime* clock = gpBridgeMain ? gpBridgeMain->GetRaceTime() : nullptr;
    BridgeRaceTimeRecord* r = nullptr;
    if (!clock || !clock->GetRaceTime(&r) || !r) return false;
    *seconds = r->mTime;
    return true;
  };
  q.mRaceFinished = [] { return RaceFinishedFlag != 0; };
  q.mLapsCompleted = [](s32 car) {
    // The unsigned comparison keeps negative car numbers as well as those from kCarCount up out of
    // the array; they count as 0 laps, as does a car without a record.
    const CarTimingRecord* r = static_cast<u32>(car) < static_cast<u32>(kCarCount) ? gpCarTimingRecords[car] : nullptr;
    return r ? static_cast<s32>(r->mLineCrossings) : 0;
  };
  q.mPitsOnLeft = [] { return static_cast<bool>(GetCircuitPitsOnLeft()); };
  q.mRoundNumber = [] { return static_cast<s32>(GetRoundNumber()); };
  // Without scenery links the mask is 0, so no cell is reported for the box.
  q.mBoxCellMask = [](const f32 low[4], const f32 high[4]) {
    return gSceneryLinks.GetBoxMask ? gSceneryLinks.GetBoxMask(low, high) : u64{0};
  };
  q.mGameRate = [] { return Kernel::GetRate(kKernelTaskGame); };
  q.mGameTime = [] { return Kernel::GetTime(kKernelTaskGame); };
}
