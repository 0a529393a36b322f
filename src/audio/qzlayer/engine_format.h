// The car-engine definition file (".eng", little-endian, read front to back with no alignment):
//   u32 header: low 16 bits the layer count L, high 16 bits the engine-speed parameter's id
//   L layers of 33 bytes (EngineLayerFile)
//   u32 crossfade count M, then M crossfades of 44 bytes (EngineCrossfadeFile)
//   u32 count K of skipped entries: each a u32 flag, and when it is nonzero two blocks (u32 length
//     n, then n bytes) that the loader passes over
//   u32 parameter count P (a file that ends before it has none), then P parameters: u32 id, then
//     three blocks each of a u32 length and that many bytes: the first and third are passed over,
//     the second is the parameter's curve blob (empty: no curves)
// A curve blob: u32 curve count n, n words (pointers at load), then n curves: u32 target (0-4),
// u32 point count m, m points of 32 bits (low 16 bits x, high 16 bits y; the value is -y / 1000).
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

namespace qveng {

constexpr u32 kTargetCount = 5;
constexpr u32 kCurveLength = 32;

#pragma pack(push, 1)
struct EngineLayerFile {
  s32 mFrom;
  s32 mTo;
  s32 mVolumeFrom;
  s32 mVolumeTo;
  s32 mPitchFrom;
  s32 mPitchTo;
  u32 mSound;
  u32 mCategory;
  u8 mSlot;
};
struct EngineCrossfadeFile {
  u32 mFrom;
  u32 mTo;
  u32 mLayer;
  s8 mCurve[kCurveLength];
};
struct EngineCurveHeader {
  u32 mTarget;
  u32 mPoints;
};
#pragma pack(pop)

static_assert(sizeof(EngineLayerFile) == 33 && offsetof(EngineLayerFile, mSlot) == 32);
static_assert(sizeof(EngineCrossfadeFile) == 44 && offsetof(EngineCrossfadeFile, mCurve) == 12);
static_assert(sizeof(EngineCurveHeader) == 8);

inline u32 CurvePoint(u16 x, s16 y) { return static_cast<u32>(x) | (static_cast<u32>(static_cast<u16>(y)) << 16); }

}  // namespace qveng
