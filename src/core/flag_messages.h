// The record of FLAG_COVERAGE_UPDATED, shared by its sender (the flag rules) and every reader (the
// AI, the display, the commentary, the flag marshal). Handlers read it with ReadRecord
// (core/car_messages.h).
#pragma once

#include <cstddef>
#include <cstdint>

// One flagged stretch of the lap.
struct FlagCoverageZone {
  int16_t mKind;  // 1 yellow, 2 double yellow, 6 blue for mCar
  int16_t mCar;
  int32_t mStart;  // whole metres along the lap
  int32_t mEnd;
  int32_t mExpiry;
  int32_t mRaisedUntil;
};
static_assert(sizeof(FlagCoverageZone) == 20);
static_assert(offsetof(FlagCoverageZone, mCar) == 2 && offsetof(FlagCoverageZone, mStart) == 4 &&
              offsetof(FlagCoverageZone, mEnd) == 8);

constexpr int kFlagCoverageZones = 20;
struct FlagCoverageRecord {
  int32_t mCount;  // at most kFlagCoverageZones
  FlagCoverageZone mZones[kFlagCoverageZones];
};
static_assert(sizeof(FlagCoverageRecord) == 404 && offsetof(FlagCoverageRecord, mZones) == 4);
