#include "anim/anim_ids.h"

namespace {
AnimIdPool gPools[kAnimIdPoolCount];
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
  if (p && static_cast<u32>(id) < static_cast<u32>(kAnimIdCount)) p->Free(id);
}

void ClearAnimIdPools() {
  for (AnimIdPool& p : gPools) p.Clear();
}

bool AnimIdTaken(s32 id, s32 pool) {
  const AnimIdPool* p = GetAnimIdPool(pool);
  return p && static_cast<u32>(id) < static_cast<u32>(kAnimIdCount) && p->IsTaken(id);
}
