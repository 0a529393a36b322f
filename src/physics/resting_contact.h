// Resting-contact forces of a loose body (a loose wheel or a debris box), applied in its pre-step.
//
// Each contact's push along its normal is worked out from the body's present forces (gravity and
// what the pre-step has added so far), so that the support equals the load in every sub-step. The
// ground contact adds a friction force along the sliding direction first, capped by the friction
// coefficient times the push, and then the push that cancels the normal acceleration left.
#pragma once

#include <cstdint>

#include "core/vector4.h"

class PhysicsRigidBody;

// Velocity and angular velocity clamped to 100 per component, as a loose body's pre-step starts.
void ClampLooseVelocities(PhysicsRigidBody& body);

// Ground contact at point with normal, the contact point moving at pointVelocity. Sets
// *separating when the contact pulls away; returns the push applied along the normal.
float ApplyRestingGroundContact(PhysicsRigidBody& body, const Vec4& point, const Vec4& normal,
                                const Vec4& pointVelocity, float friction, float dt, uint32_t* separating);

// Contact with another body, by the difference of the two point accelerations (the other's saved
// one). barrierNormal is the normal of a barrier the body also rests on, or null: the push along
// it is left to that contact.
void ApplyRestingBodyContact(PhysicsRigidBody& body, const Vec4& point, const Vec4& normal,
                             const PhysicsRigidBody& other, const Vec4* barrierNormal, uint32_t* separating);

// Contact with a barrier or other static geometry.
void ApplyRestingStaticContact(PhysicsRigidBody& body, const Vec4& point, const Vec4& normal, uint32_t* separating);
