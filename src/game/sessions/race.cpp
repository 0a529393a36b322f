#include "game/sessions/race.h"

#include <cstring>

#include "core/data_log.h"
#include "core/game_limits.h"
#include "core/launcher_args.h"
#include "core/platform_system.h"
#include "input/local_input_record.h"

int32_t RaceFinishedFlag = 0;

namespace {
float PlatformSeconds() { return gpPlatformSystem ? gpPlatformSystem->GetTime() : 0.0f; }
}  // namespace

void Race::RaceQualifyClassificationHandler::Handle(void* record) {
  if (!record) return;
  std::memcpy(&mGrid, record, sizeof mGrid);
  mReceived = 1;
}

void Race::RaceInputHandler::Handle(void* record) {
  if (!record) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  if (r.mPlayer != 0) return;
  for (int i = 0; i < kLocalInputRawCount; ++i)
    if (r.mHeld[i]) mActivity = 1;
}

Race::Race() { gpDataLog->Register("TIME_RACE", &mLength, DataLogType::Int32); }

void Race::Init() {
  gpMessageChains->ChainHandler(QUALIFY_GRID, &mGridHandler);
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  Reinit();
}

void Race::Reinit() {
  mStarted = 0;
  mPlayEnded = 0;
  RaceFinishedFlag = 0;
  mInputHandler.mActivity = 0;
  mLastActivity = -1.0f;
}

void Race::Clean() {
  gpMessageChains->UnchainHandler(QUALIFY_GRID, &mGridHandler);
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
}

void Race::Start() {
  const int32_t player = SessionPlayerCar();
  CarPlacement cars[kCarCount];
  for (int32_t i = 0; i < kCarCount; ++i) {
    const int32_t car = mGridHandler.mReceived ? mGridHandler.mGrid.mCars[i] : i;
    cars[i] = {car, gpGridSlots ? &gpGridSlots[i] : nullptr};
  }
  BroadcastCarSetup(cars, kCarCount, player, false);
  mStarted = 0;
  mStartTime = PlatformSeconds();
  mPlayEnded = 0;
}

void Race::Update() {
  if (!mStarted) {
    mStarted = 1;
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  }
  if (!DemoMode || mPlayEnded) return;
  const float now = PlatformSeconds();
  bool end = now - mStartTime > 120.0f;
  const uint16_t gameplayTimeout = LauncherArguments.LaunchGameplayTimeout;
  if (gameplayTimeout != 0 && now - mStartTime > static_cast<float>(gameplayTimeout)) end = true;
  if (LauncherArguments.LaunchPlayMode == 0) {
    if (mInputHandler.mActivity) mLastActivity = now;
    mInputHandler.mActivity = 0;
    if (mLastActivity >= 0.0f && now - mLastActivity > static_cast<float>(LauncherArguments.LaunchInactivityTimeout))
      end = true;
  }
  if (end) {
    mPlayEnded = 1;
    DemoExitRequested = 1;
    gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
    gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
    SendFade(1.0f);
  }
}
