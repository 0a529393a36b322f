#include "game/sessions/practice_sessions.h"

#include <cstring>

#include "core/data_log.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"

namespace {
void SendResults(void*) {
  static InfoPanelData panel;
  std::memset(&panel, 0, sizeof panel);
  panel.mType = 13;
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &panel);
}
template <uint8_t kStage>
void SaveStage(void*) {
  uint32_t stage, grid;
  auto* record = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  if (record && WeekendSaveOffsets(GetGameplayMode(), &stage, &grid)) record[stage] = kStage;
}
}  // namespace

void PlaceCarsForPractice(CarPlacement cars[kCarCount], int32_t player) {
  for (int32_t c = 0; c < kCarCount; ++c) {
    const GridPlacement* place = nullptr;
    if (c == player) {
      place = gpGridSlots ? &gpGridSlots[kGridSlotCount - 1] : nullptr;
    } else if (gpPitBoxes) {
      int32_t box = c;
      for (int i = 0; i < kCarCount; ++i)
        if (Roster[i].mDriverNumber == c) box = Roster[i].mPitBox;
      place = &gpPitBoxes[box >= 0 && box < static_cast<int32_t>(kPitBoxCount) ? box : 0];
    }
    cars[c] = {c, place};
  }
}

FreePractise::FreePractise() {
  mCore.Configure(this, 1000, false, SessionInputHandler::kBelowPlayerCount, SendResults, SaveStage<1>);
  gpDataLog->Register("TIME_FREE_PRACTISE", &mLength, DataLogType::Int32);
}

void FreePractise::Start() {
  CarPlacement cars[kCarCount];
  const int32_t player = SessionPlayerCar();
  PlaceCarsForPractice(cars, player);
  BroadcastCarSetup(cars, kCarCount, player, true);
  mCore.Start();
}

Warmup::Warmup() {
  mCore.Configure(this, 1000, false, SessionInputHandler::kBelowPlayerCount, SendResults, SaveStage<3>);
  gpDataLog->Register("TIME_WARMUP", &mLength, DataLogType::Int32);
}

void Warmup::Start() {
  CarPlacement cars[kCarCount];
  const int32_t player = SessionPlayerCar();
  PlaceCarsForPractice(cars, player);
  BroadcastCarSetup(cars, kCarCount, player, true);
  mCore.Start();
}
