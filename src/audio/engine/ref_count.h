// The reference-counted base of engine objects that live in engine memory (banks, containers,
// components, bank handles). Release at a count of 0 runs the destructor and frees the object
// with AudioFree.
#pragma once

#include "platform/ee/types.h"

class CRefCount {
 public:
  CRefCount() = default;
  CRefCount(const CRefCount&) = delete;
  CRefCount& operator=(const CRefCount&) = delete;
  virtual s32 Release();
  virtual s32 AddRef() { return ++mRefCount; }
  virtual ~CRefCount() = default;
  s32 mRefCount = 1;
};
