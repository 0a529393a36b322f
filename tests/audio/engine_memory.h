// A formatted engine heap on an arena block, with the engine lock held, for tests of engine parts
// below the body (files, banks, decoders, allocations).
#pragma once

#include "audio/engine/mem_alloc.h"
#include "platform/ee/arena.h"

namespace audiotest {

class EngineMemory {
 public:
  explicit EngineMemory(u32 bytes = 1024000) {
    mpBlock = ee::ArenaAlloc(bytes, 64);
    mReady = mpBlock && MemAllocInit(mpBlock, bytes);
    mTaken = gAudioLock.Enter();
  }
  ~EngineMemory() {
    if (mTaken) gAudioLock.Leave();
    if (mReady) MemAllocReport();
    if (mpBlock) ee::ArenaFree(mpBlock);
  }
  EngineMemory(const EngineMemory&) = delete;
  EngineMemory& operator=(const EngineMemory&) = delete;
  bool Ready() const { return mReady; }

 private:
  void* mpBlock = nullptr;
  bool mReady = false;
  s32 mTaken = 0;
};

}  // namespace audiotest
