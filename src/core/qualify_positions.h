// QualifyPositionEntry: one car's entry of the qualifying classification, registered by the
// qualifying session as the record "QUALIFY_POSITIONS" (kCarCount entries, by car index). The
// computer teams and the timing panels read it, so it lives below all of them.
#pragma once

#include <cstddef>
#include <cstdint>

struct QualifyPositionEntry {
  int32_t mGridPosition;  // 1-based, 0 = not classified
  int32_t mPreviousGridPosition;
  uint32_t mBestLap;  // ms, 0 = none
  uint32_t mPreviousBestLap;
};
static_assert(sizeof(QualifyPositionEntry) == 16);
static_assert(offsetof(QualifyPositionEntry, mBestLap) == 8);
