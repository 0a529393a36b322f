#include "game/sessions/training_sessions.h"

#include <cstring>

#include "core/data_log.h"

namespace {
void SendTimeTrialResults(void*) {
  static InfoPanelData panel;
  std::memset(&panel, 0, sizeof panel);
  panel.mType = 19;
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &panel);
}
}  // namespace

TrainingSession::TrainingSession() { gpDataLog->Register("TIME_TRAINING", &mLength, DataLogType::Int32); }

void TrainingSession::Start() {
  const int32_t player = SessionPlayerCar();
  const CarPlacement car{player, gpGridSlots ? &gpGridSlots[kGridSlotCount - 1] : nullptr};
  BroadcastCarSetup(&car, 1, player, false);
  mStarted = 0;
}

void TrainingSession::Update() {
  if (!mStarted) {
    mStarted = 1;
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  }
}

TimeTrials::TimeTrials() {
  mCore.Configure(this, 3000, true, SessionInputHandler::kEveryRecord, SendTimeTrialResults, nullptr);
  gpDataLog->Register("TIME_TIMETRIALS", &mLength, DataLogType::Int32);
}

void TimeTrials::Start() {
  const int32_t player = SessionPlayerCar();
  const CarPlacement car{player, gpGridSlots ? &gpGridSlots[kGridSlotCount - 1] : nullptr};
  BroadcastCarSetup(&car, 1, player, false);
  mCore.Start();
}
