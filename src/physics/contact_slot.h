// One contact of a body: with the ground, another body or a barrier.
//
// States: 0 no contact, 1 a new impact found by this detection, 2 a resting contact (found again
// within 0.1 s of its last finding). The collision passes fill and answer the slots; the body's
// pre-step applies the resting-contact forces.
#pragma once

#include <cstdint>

#include "core/vector4.h"

class PhysicsRigidBody;

struct ContactSlot {
  Vec4 mPoint;
  Vec4 mNormal;
  Vec4 mVelocity;  // contact-point velocity (relative, for a car contact)
  int32_t mState = 0;
  float mRestitution = 0.0f;
  float mFriction = 0.0f;  // barrier slot
  uint32_t mSeparating = 0;
  uint32_t mFound = 0;    // found in this pass
  uint32_t mContact = 0;  // contact word (the found word after the detection pass)
  float mFoundTime = -1.0f;
  // Car slot: the two part indices of the contact; ground slot: the part of the touching corner.
  int32_t mPartA = 0;
  int32_t mPartB = 0;
  PhysicsRigidBody* mpOther = nullptr;  // the other body of a body or car contact
  uint32_t mOtherIsAI = 0;              // 1 when that body is an AI car's chassis
  int32_t mTriangle = -1;               // ground slot: the last ground triangle
  uint8_t mSurface = 0;

  // Resting and not separating: the slot counts for the resting tests.
  bool Counts() const { return mState == 2 && !mSeparating; }
  void Clear() { *this = ContactSlot{}; }
};
