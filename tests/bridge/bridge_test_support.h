// Fixture of the bridge tests: the race state in the settings store, the kernel clock driven by
// hand (game ticks stamp at their end time, render frames at the render time), and the bridge
// initialised for the race. Messages go through the real chain table.
#pragma once

#include <gtest/gtest.h>

#include "bridge/bridge_main.h"
#include "core/data_log.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "platform/ee/arena.h"

namespace bridgetest {

constexpr f32 kTick = 1.0f / 24.0f;

inline void AtGameTick(s32 count, f32 time) {
  gKernelClock.mCurrentTask = kKernelTaskGame;
  gKernelClock.mCounts[kKernelTaskGame - 1] = count;
  gKernelClock.mTimes[kKernelTaskGame - 1] = time;
}
inline void AtRender(f32 time, s32 frame = 0) {
  gKernelClock.mCurrentTask = kKernelTaskRender;
  gKernelClock.mTimes[kKernelTaskRender - 1] = time;
  gKernelClock.mCounts[kKernelTaskRender - 1] = frame;
}
inline void Send(int id, void* record) { gpMessageChains->ExecuteChain(id, record); }

// The heap the particle tables come from in the tests.
class ArenaHeap {
 public:
  explicit ArenaHeap(u32 size = 1u << 20) : mpMemory(ee::ArenaAlloc(size, 64)) { mHeap.OpenOnMemory(mpMemory, size); }
  ~ArenaHeap() { ee::ArenaFree(mpMemory); }
  CHeap& Heap() { return mHeap; }

 private:
  void* mpMemory;
  CHeap mHeap;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpDataLog->Reset();
    gpDataLog->Register("GameState", &mGameState, DataLogType::State);
    gpDataLog->Register("PreviousGameState", &mPreviousGameState, DataLogType::State);
    BridgeSetParticleHeap(&mHeap.Heap());
    AtGameTick(0, 0.0f);
    gpBridgeMain->Init();
  }
  void TearDown() override {
    mPreviousGameState = 0;
    gpBridgeMain->Clean();
    BridgeSetParticleHeap(nullptr);
    gpDataLog->Reset();
    gKernelClock.mCurrentTask = kKernelTaskNone;
    for (int i = 0; i < 4; ++i) {
      gKernelClock.mCounts[i] = 0;
      gKernelClock.mTimes[i] = 0.0f;
    }
  }
  // One render frame at `time`: the bridge's Update.
  void Frame(f32 time, s32 frame = 0) {
    AtRender(time, frame);
    gpBridgeMain->Update();
  }

  s32 mGameState = 0;
  s32 mPreviousGameState = 0;
  ArenaHeap mHeap;
};

}  // namespace bridgetest
