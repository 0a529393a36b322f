// The small messages a computer driver sends about its own car, and the horizontal direction its
// placements use. Shared by the driver's files; main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/message_kernel.h"
#include "core/race_event_messages.h"
#include "core/vector4.h"

inline void AISend(int32_t message, void* record) { gpMessageChains->ExecuteChain(message, record); }

// The messages of one car (CarNumberRecord): NOSE_FIXED, CAR_OUT_OF_RACE, AI_CAR_LOST_CONTROL,
// CAR_RETIRED, TELEPORT_TO_GARAGE, PLAYER_CAR_LEFT_PITLANE; also END_OF_SESSION_FOR_PLAYER and
// READY_TO_ADVANCE_TO_NEXT_SESSION for a retired player's car, whose readers take no more than the
// message.
inline void AISendCarIndex(int32_t message, int car) {
  CarNumberRecord r{car};
  SendRecord(message, r);
}

// EVENT_OCCURED: an event code about a car.
inline void AISendEvent(int32_t code, int car) {
  EventOccuredRecord r{code, car};
  SendRecord(EVENT_OCCURED, r);
}

inline void AISendZeroDamage(int car) {
  CarDamageUpdateRecord r{};
  r.mCar = car;
  SendRecord(CAR_DAMAGE_UPDATED, r);
}

// CREATE_TYRE_SMOKE: the car and one smoke byte per wheel.
inline void AISendTyreSmoke(int car, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  int32_t r[2] = {car, 0};
  const uint8_t bytes[4] = {a, b, c, d};
  std::memcpy(&r[1], bytes, 4);
  AISend(CREATE_TYRE_SMOKE, r);
}

inline Vec4 AIHorizontal(const Vec4& v) { return Normalised(Vec4{v.x, 0.0f, v.z, 0.0f}); }

// The horizontal direction a quarter turn to the right of d.
inline Vec4 AIRightOf(const Vec4& d) { return {d.z, 0.0f, -d.x, 0.0f}; }
