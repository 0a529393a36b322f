// The records of "game/Splits.slt" (docs/formats/splits.md), shared by the split lines module and
// the tool that writes the file.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kSplitFilePath = "game/Splits.slt";

// The file starts with the line count; the rest of the 16 bytes is not read.
struct SplitFileHeader {
  int32_t mCount;
  int32_t mUnused[3];
};
static_assert(sizeof(SplitFileHeader) == 16);

// One line of the split file (32 bytes): segment A-B on the x-z plane, its normal n and its kind.
struct SplitRecord {
  float mAX, mAZ;
  float mBX, mBZ;
  float mNX, mNZ;
  int32_t mKind;
  int32_t mUnused;
};
static_assert(sizeof(SplitRecord) == 32);
static_assert(offsetof(SplitRecord, mNX) == 16);
static_assert(offsetof(SplitRecord, mKind) == 24);

constexpr int32_t kSplitFileHeaderBytes = sizeof(SplitFileHeader);

// Split kinds the split lines module gives a meaning to.
constexpr int32_t kSplitKindPitEntry = 4;
constexpr int32_t kSplitKindPitExit = 5;
constexpr int32_t kSplitKindUnderBridge = 8;
constexpr int32_t kSplitKindOverBridge = 9;
constexpr int32_t kSplitKindAdditionalPitExit = 10;
