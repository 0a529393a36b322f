// The messages the collision passes send: COLLISION_CAR_AICAR, COLLISION_CAR_BARRIER,
// COLLISION_CAR_GROUND, PHYSICS_COLLISION and MARKER_BOARD_HIT, with their records.
//
// Every record lives only during the send (receivers copy what they keep). The PHYSICS_COLLISION
// record is the bridge's PhysicsCollisionRecord, COLLISION_CAR_AICAR's and MARKER_BOARD_HIT's are
// core's; the others are defined here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/race_event_messages.h"
#include "core/vector4.h"

// COLLISION_CAR_AICAR carries core's CollisionCarAICarRecord.

// COLLISION_CAR_BARRIER and COLLISION_CAR_GROUND: a car's chassis met a barrier or the ground.
struct CollisionCarObstacleRecord {
  float mPoint[4];
  float mNormal[4];
  float mVelocity[4];  // the chassis's velocity at the point
  int32_t mCar;
  float mTime;
  int32_t mPad[2];
};
static_assert(sizeof(CollisionCarObstacleRecord) == 64);
static_assert(offsetof(CollisionCarObstacleRecord, mCar) == 48);

// MARKER_BOARD_HIT carries core's MarkerBoardHitRecord.

// The kinds of a PHYSICS_COLLISION party.
constexpr int32_t kCollisionPartyCar = 0;
constexpr int32_t kCollisionPartyBarrier = 1;
constexpr int32_t kCollisionPartyGround = 2;
constexpr int32_t kCollisionPartyDebris = 7;  // a piece that came off a car
// The part class word of a party that is no car part.
constexpr int32_t kCollisionNoPart = -1;

// One side of a PHYSICS_COLLISION: its kind, car index (kCarCount and above: not a car), the
// placement it is seen from (null: the world) and the part class.
struct CollisionParty {
  int32_t mKind = kCollisionPartyBarrier;
  int32_t mIndex = 0;
  const Mat4* mpFrame = nullptr;
  int32_t mPart = kCollisionNoPart;
};

// PHYSICS_COLLISION: the point, the relative velocity (or impulse) at it and the normal (world,
// pointing into party A); each party's words and its view of the normal and the point.
void SendPhysicsCollision(const CollisionParty& a, const CollisionParty& b, const Vec4& point,
                          const Vec4& relativeVelocity, const Vec4& normal, float value);
void SendCarAICarCollision(int32_t playerCar, int32_t aiCar, const Vec4& point, const Vec4& normal,
                           const Vec4& relativeVelocity, float time);
// COLLISION_CAR_BARRIER (barrier true) or COLLISION_CAR_GROUND.
void SendCarObstacleCollision(bool barrier, int32_t car, const Vec4& point, const Vec4& normal, const Vec4& velocity,
                              float time);
void SendMarkerBoardHit(int32_t objectIndex, int32_t car, const Vec4& point, const Vec4& velocity);
