#include "game/sessions/qualify.h"

#include <cstring>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"

int32_t DisqualifiedCars[kCarCount] = {};
QualifyPositionEntry* gpQualifyPositions = nullptr;

namespace {
void SendResults(void*) {
  static InfoPanelData panel;
  std::memset(&panel, 0, sizeof panel);
  panel.mType = 5;
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &panel);
}
void SaveWeekend(void* kind) { static_cast<Qualify*>(kind)->CompleteGridAndSave(); }
}  // namespace

Qualify::Qualify() {
  mCore.Configure(this, 1000, false, SessionInputHandler::kBelowPlayerCount, SendResults, SaveWeekend);
  gpDataLog->Register("TIME_QUALIFY", &mLength, DataLogType::Int32);
  gpDataLog->Register("QUALIFY_POSITIONS", mPositions, DataLogType::Record);
  gpQualifyPositions = mPositions;
}

void Qualify::Reset() {
  mCore.Reset();
  for (auto& p : mPositions) p.mGridPosition = 0, p.mBestLap = 0;
  for (auto& d : DisqualifiedCars) d = 0;
}

void Qualify::Start() {
  const int32_t player = SessionPlayerCar();
  CarPlacement cars[kCarCount];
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
    DebugChannelPrintf(0, "Qualify Assigning %d as %d and the player is %d\n", c, c == player ? 1 : -1, player);
  }
  BroadcastCarSetup(cars, kCarCount, player, true);
  mCore.Start();
}

void Qualify::CompleteGrid() { BuildGrid(0); }

void Qualify::CompleteGridAndSave() { BuildGrid(1); }

void Qualify::BuildGrid(int32_t save) {
  // Cars without a qualifying time take their reference time for this round.
  struct Entry {
    int32_t mCar;
    uint32_t mTime;
  } entries[kCarCount];
  for (int32_t c = 0; c < kCarCount; ++c) {
    uint32_t t = mPositions[c].mBestLap;
    if (t == 0)
      for (int i = 0; i < kCarCount; ++i)
        if (Roster[i].mDriverNumber == c) t = static_cast<uint32_t>(Roster[i].mReferenceTime);
    entries[c] = {c, t};
  }
  // Stable selection by time; cars without any time go last.
  for (int i = 0; i < kCarCount; ++i) {
    int best = i;
    for (int j = i + 1; j < kCarCount; ++j) {
      const uint32_t a = entries[j].mTime ? entries[j].mTime : 0xFFFFFFFFu;
      const uint32_t b = entries[best].mTime ? entries[best].mTime : 0xFFFFFFFFu;
      if (a < b) best = j;
    }
    if (best != i) {
      const Entry e = entries[best];
      for (int k = best; k > i; --k) entries[k] = entries[k - 1];
      entries[i] = e;
    }
  }
  std::memset(&mGrid, 0, sizeof mGrid);
  const uint32_t pole = entries[0].mTime;
  for (int i = 0; i < kCarCount; ++i) {
    mGrid.mCars[i] = static_cast<int8_t>(entries[i].mCar);
    mGrid.mTimes[i] = entries[i].mTime;
    mGrid.mSlow[i] = (entries[i].mTime == 0 || static_cast<uint64_t>(entries[i].mTime) * 100 > pole * 107ull) ? 1 : 0;
    mPositions[entries[i].mCar].mGridPosition = i + 1;
  }
  mGrid.mInResults = mCore.mState == DrivingSessionCore::kClosing ? 1 : 0;
  if (save) {
    uint32_t stage, grid;
    uint8_t* record = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
    if (record && WeekendSaveOffsets(GetGameplayMode(), &stage, &grid)) {
      record[stage] = 2;
      std::memcpy(record + grid, &mGrid, sizeof mGrid);
    }
  }
  gpMessageChains->ExecuteChain(QUALIFY_GRID, &mGrid);
}
