/*
 * Packs contacts into message records and hands them to the message chains. Each sender zeroes a
 * local record, copies points with w set to 1 and directions through Xyz, adds the indices and
 * scalars, then calls ExecuteChain with the record's address. The only state the senders share is
 * gpMessageChains, which must be set before the first send.
 */
#include "physics/collision_messages.h"

#include <cstring>

#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/messages.h"

namespace {

void Put(float out[4], const Vec4& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = v.w;
}

}  // namespace

void SendPhysicsCollision(const CollisionParty& a, const CollisionParty& b, const Vec4& point,
                          const Vec4& relativeVelocity, const Vec4& normal, float value) {
  PhysicsCollisionRecord r;
  std::memset(&r, 0, sizeof r);
  const CollisionParty* parties[2] = {&a, &b};
  Put(r.mContact, V4(point.x, point.y, point.z, 1.0f));
  Put(r.mRelativeVelocity, Xyz(relativeVelocity));
  for (int s = 0; s < 2; ++s) {
    const CollisionParty& p = *parties[s];
    r.mKind[s] = p.mKind;
    r.mIndex[s] = p.mIndex;
    r.mPartyWord[s] = p.mPart;
    // Set only for a car kind with an index in 0..kCarCount - 1; a barrier with index 0 gets 0,
    // and so does a car kind with index kCarCount.
    r.mFlag[s] = p.mKind == kCollisionPartyCar && p.mIndex >= 0 && p.mIndex < kCarCount ? 1 : 0;
    // The normal points into party A; party B sees it the other way.
    const Vec4 n = s == 0 ? Xyz(normal) : -Xyz(normal);
    // The normal stays in world axes even when the party has a frame; only the point below is
    // taken into that frame.
    Put(r.mPartyVectorA[s], n);
    Put(r.mPartyVectorB[s], p.mpFrame ? ToFramePoint(Xyz(point), *p.mpFrame) : Xyz(point));
  }
  r.mMagnitude = value;
  gpMessageChains->ExecuteChain(PHYSICS_COLLISION, &r);
}

void SendCarAICarCollision(int32_t playerCar, int32_t aiCar, const Vec4& point, const Vec4& normal,
                           const Vec4& relativeVelocity, float time) {
  CollisionCarAICarRecord r{};
  Put(r.mPoint, V4(point.x, point.y, point.z, 1.0f));
  Put(r.mNormal, Xyz(normal));
  Put(r.mRelativeVelocity, Xyz(relativeVelocity));
  r.mPlayerCar = playerCar;
  r.mAICar = aiCar;
  r.mTime = time;
  gpMessageChains->ExecuteChain(COLLISION_CAR_AICAR, &r);
}

void SendCarObstacleCollision(bool barrier, int32_t car, const Vec4& point, const Vec4& normal, const Vec4& velocity,
                              float time) {
  CollisionCarObstacleRecord r{};
  Put(r.mPoint, V4(point.x, point.y, point.z, 1.0f));
  Put(r.mNormal, Xyz(normal));
  Put(r.mVelocity, Xyz(velocity));
  r.mCar = car;
  r.mTime = time;
  // Both messages carry the same record, so only the message id tells a receiver barrier from
  // ground.
  gpMessageChains->ExecuteChain(barrier ? COLLISION_CAR_BARRIER : COLLISION_CAR_GROUND, &r);
}

void SendMarkerBoardHit(int32_t objectIndex, int32_t car, const Vec4& point, const Vec4& velocity) {
  MarkerBoardHitRecord r{};
  r.mObjectIndex = objectIndex;
  r.mCar = car;
  Put(r.mPoint, V4(point.x, point.y, point.z, 1.0f));
  Put(r.mVelocity, Xyz(velocity));
  gpMessageChains->ExecuteChain(MARKER_BOARD_HIT, &r);
}
