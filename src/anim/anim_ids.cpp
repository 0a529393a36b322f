/*
 * Hands out animation ids from three pools, keeping each pool to its own range of one shared
 * number space. ClearAnimIdPools must run before the first allocation, because it marks the ids
 * outside a pool's range as taken, and that is what stops Alloc from returning them.
 */
#include "anim/anim_ids.h"

namespace {
AnimIdPool gPools[kAnimIdPoolCount];
}

AnimIdRange AnimIdPoolRange(s32 pool) {
  switch (pool) {
    case kAnimPoolProps:
      return {0, kAnimPropIdCount};
    case kAnimPoolPitCrew:
      return {kAnimPropIdCount, kAnimPitCrewIdCount};
    case kAnimPoolGrid:
      // The grid takes what the other two leave: 256 - 48 - 104 is 104 ids, 152 to 255.
      return {kAnimPropIdCount + kAnimPitCrewIdCount, kAnimIdCount - kAnimPropIdCount - kAnimPitCrewIdCount};
    default:
      return {0, 0};
  }
}

AnimIdPool* GetAnimIdPool(s32 pool) {
  return static_cast<u32>(pool) < static_cast<u32>(kAnimIdPoolCount) ? &gPools[pool] : nullptr;
}

s32 AllocAnimId(s32 pool) {
  AnimIdPool* p = GetAnimIdPool(pool);
  return p ? p->Alloc() : -1;
}

void FreeAnimId(s32 id, s32 pool) {
  AnimIdPool* p = GetAnimIdPool(pool);
  const AnimIdRange r = AnimIdPoolRange(pool);
  if (p && id >= r.mFirst && id < r.mFirst + r.mCount) p->Free(id);
}

void ClearAnimIdPools() {
  // Every id outside a pool's range stays marked taken in that pool.
  for (s32 pool = 0; pool < kAnimIdPoolCount; ++pool) {
    AnimIdPool& p = gPools[pool];
    const AnimIdRange r = AnimIdPoolRange(pool);
    p.Clear();
    for (s32 id = 0; id < kAnimIdCount; ++id) {
      if (id >= r.mFirst && id < r.mFirst + r.mCount) continue;
      // One bit per id: id 50 is bit 18 of word 1.
      p.mWords[id / 32] |= 1u << (id % 32);
    }
  }
}

bool AnimIdTaken(s32 id, s32 pool) {
  const AnimIdPool* p = GetAnimIdPool(pool);
  const AnimIdRange r = AnimIdPoolRange(pool);
  return p && id >= r.mFirst && id < r.mFirst + r.mCount && p->IsTaken(id);
}
