// The placement files of the chequered-flag waver ("cheqflag.plc") and the marshal posts
// ("gfx/track/marshalls.plc"): a 16-byte header (magic "SRAM", version 0, record count, offset of
// the records from the file start) and 48-byte placement records. Only the position and the
// orientation are read from the file; the rest of a record is the loaded copy's run-time state.
// The format is written down in docs/formats/anim_placements.md.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

constexpr char kAnimPlacementMagic[4] = {'S', 'R', 'A', 'M'};
constexpr u32 kAnimPlacementVersion = 0;

struct AnimPlacementHeader {
  char mMagic[4];
  u32 mVersion;
  u32 mCount;
  u32 mRecordOffset;  // from the file start; the loader reads through it, never in place
};
static_assert(sizeof(AnimPlacementHeader) == 16);

struct AnimPlacementRecord {
  f32 mPosition[3];
  f32 mStartTime;  // start time of the current animation (race seconds)
  f32 mQuat[4];    // orientation x, y, z, w
  u64 mCellMask;   // track-index cells the actor touches
  s32 mDistance;   // along the track centre line (the marshals: whole metres; the flag: f32 bits)
  u8 mState;       // 0-9
  u8 mAnimation;   // 0-12
  u8 mFlagKind;    // the flag kind shown
  u8 mMirrored;    // non-zero: the "_m" clips
};
static_assert(sizeof(AnimPlacementRecord) == 48);
static_assert(offsetof(AnimPlacementRecord, mQuat) == 16);
static_assert(offsetof(AnimPlacementRecord, mCellMask) == 32);
static_assert(offsetof(AnimPlacementRecord, mDistance) == 40);
static_assert(offsetof(AnimPlacementRecord, mState) == 44);
static_assert(offsetof(AnimPlacementRecord, mMirrored) == 47);

// The most records a file may hold (far more than any circuit's marshal posts).
constexpr u32 kAnimPlacementMaxRecords = 4096;

// Checks the bytes of a placement file. Accepted: magic "SRAM", version 0, a count of at most
// kAnimPlacementMaxRecords whose records lie inside the file at an 8-byte aligned offset. On refusal
// returns false and, when why is given, the reason.
bool CheckAnimPlacementFile(const void* data, size_t size, const char** why = nullptr);
// The records of an accepted file (null for a refused one); *count gets their number.
AnimPlacementRecord* AnimPlacementRecords(void* data, size_t size, u32* count);
