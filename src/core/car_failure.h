// CAR_FAILURE: a car's failure set, or its failures repaired. The failure rules send it; the
// physics, the computer drivers, the pit rules, the challenge, the particles, the game audio and
// the commentary all read it as this one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum FailureKind : int32_t {
  ENGINE_FAILURE = 0,  // a partial loss of power
  PISTON_FAILURE = 1,
  SUSPENSION_FAILURE = 2,
  GEARBOX_FAILURE = 3,
  FAILURE_KIND_4 = 4,  // a missing gear; no rule raises it, escalates to a gearbox failure
  FAILURE_KIND_5 = 5,  // a full failure with no name of its own
  BRAKEDISC_FAILURE = 6,
  ELECTRONICS_FAILURE = 7,
  PUNCTURE_FAILURE = 8,
  BLOWOUT_FAILURE = 9,
  FAILURE_KIND_COUNT = 10,
};

// A full failure: the car loses all its power.
inline bool FailureIsFull(int32_t kind) {
  return kind == PISTON_FAILURE || kind == FAILURE_KIND_5 || kind == ELECTRONICS_FAILURE;
}

struct CarFailureRecord {
  int32_t mCar;
  int32_t mKind;      // a FailureKind
  int32_t mDetail;    // the wheel of a suspension or brake-disc failure
  int32_t mGear;      // the gear of a missing-gear failure, -1 reverse
  int32_t mRepaired;  // non-zero: the failure is cleared (1: every repairable one, mKind the last)
};
static_assert(sizeof(CarFailureRecord) == 20);
static_assert(offsetof(CarFailureRecord, mKind) == 4 && offsetof(CarFailureRecord, mDetail) == 8 &&
              offsetof(CarFailureRecord, mGear) == 12 && offsetof(CarFailureRecord, mRepaired) == 16);

// A copy of the record a handler is given (records need not be aligned).
inline CarFailureRecord ReadCarFailure(const void* record) {
  CarFailureRecord r;
  std::memcpy(&r, record, sizeof r);
  return r;
}
