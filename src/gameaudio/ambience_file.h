// "sound/enviro.dat": the circuit's ambience file. Little-endian; a header of 16 bytes whose
// word at byte 8 is the record count, then the records of 48 bytes. A record's tag names what it
// is: "SWSH" a swish point, "CRWD" a crowd zone (a stand from its position to its second point),
// "WAVE" a reverb zone (a covered stretch); other tags are ignored. The reader and the sample
// disc's writer share these records (docs/formats/enviro_dat.md).
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

struct AmbienceFileHeader {
  u32 mUnused0[2];
  u32 mRecordCount;
  u32 mUnused12;
};
static_assert(sizeof(AmbienceFileHeader) == 16);
static_assert(offsetof(AmbienceFileHeader, mRecordCount) == 8);

struct AmbienceRecord {
  char mTag[4];
  f32 mPosition[3];
  f32 mSecondPoint[3];  // the crowd zone's far end (x and z)
  f32 mInnerRadius;
  f32 mOuterRadius;
  u32 mUnused36[3];
};
static_assert(sizeof(AmbienceRecord) == 48);
static_assert(offsetof(AmbienceRecord, mPosition) == 4);
static_assert(offsetof(AmbienceRecord, mSecondPoint) == 16);
static_assert(offsetof(AmbienceRecord, mInnerRadius) == 28);
static_assert(offsetof(AmbienceRecord, mOuterRadius) == 32);

constexpr const char* kAmbienceFileName = "sound/enviro.dat";
constexpr char kAmbienceSwish[4] = {'S', 'W', 'S', 'H'};
constexpr char kAmbienceCrowd[4] = {'C', 'R', 'W', 'D'};
constexpr char kAmbienceReverb[4] = {'W', 'A', 'V', 'E'};

// The records that a file of `size` bytes really holds: the header's count, cut to the whole
// records present (a short or corrupt file gives fewer, never a read past its end); 0 for a
// file shorter than the header.
u32 AmbienceRecordCount(const void* data, u32 size);
