// Split lines: the circuit's timing lines and the crossing test that reports them.
//
// SplitManager loads "game/Splits.slt" (docs/formats/splits.md), keeps the last two ground-plane
// positions of every car from CAR_UPDATED, and on each game tick sends SPLIT_CROSSED for every
// line a car's last move crossed, in file order. Surplus pit lines are renamed in the loaded image
// at Init: on round 17 to the under/over bridge kinds 8 and 9, elsewhere surplus exits to kind 10
// (which also raises the "additional pit exit" flag carried in every record).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/car_messages.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "game/rules/split_records.h"

// Set while loading when a surplus pit exit became kind 10; sent in every SPLIT_CROSSED.
extern int32_t SplitAdditionalPitExit;

class SplitManager;

class SplitCarHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;  // a CarUpdateData
  SplitManager* mpOwner = nullptr;
};

class SplitReplayHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;  // the replay state word
  int32_t ReplayState = 0;             // 0 not recording, 1 recording, 2 or more playback
};

class SplitManager {
 public:
  static constexpr float kLongMoveSquared = 64.0f;  // 8 world units in one tick

  struct CarPosition {
    float mPrevX, mPrevZ;
    float mCurX, mCurZ;
    uint32_t mSamples;
  };

  SplitManager();
  ~SplitManager() = default;
  SplitManager(const SplitManager&) = delete;
  SplitManager& operator=(const SplitManager&) = delete;

  // Chains the handlers, loads the file, sorts out the pit splits, then Reset.
  void Init();
  // Forgets every car's samples and the replay state.
  void Reset();
  // The crossing test for all cars; sends SPLIT_CROSSED per crossing.
  void Update();
  // Unchains the handlers and closes the file.
  void Clean();

  // Called by SplitCarHandler: a new position sample of one car (ignored during playback).
  void AddSample(int32_t car, float x, float z);

  SplitCarHandler mSplitCarHandler;
  CarPosition mCars[kCarCount] = {};
  SplitReplayHandler mSplitReplayHandler;
  SplitRecord* mpSplits = nullptr;
  int32_t mSplitCount = 0;
  cRESOURCE mFile;

 private:
  void SortPitSplits();
};
