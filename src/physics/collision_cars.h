// Car against car: the footprint test of two chassis in the x-z plane.
//
// A footprint is the rectangle of a chassis seen from above: its half sizes (across, along), its
// x and z axes taken into the x-z plane and normalised, its centre a little ahead of the centre of
// mass. Two footprints are tested on the four axes (each one's two); the axis of least overlap
// gives the contact normal.
#pragma once

#include "physics/chassis.h"

// Closer than this between box centres, cars are tested; farther, never.
constexpr float kCarContactRange = 5.0f;
// Cars farther apart than this along the track are not tested (across the line too).
constexpr float kCarContactTrackGap = 20.0f;
// Whether two track distances lie farther apart along a lap of trackLength than
// kCarContactTrackGap; a difference above the length minus the gap counts as close, across the
// line (so with no track length known nothing is apart).
bool TrackDistancesApart(float a, float b, float trackLength);
// The slot restitution of a car contact.
constexpr float kCarContactRestitution = 0.1f;

// The overlap depth (> 0) of a's and b's outer footprints, with the contact point (between the two
// along the normal, at the height of a's centre of mass) and the horizontal unit normal pointing
// from b towards a; 0 or less when they do not touch (outputs then without meaning).
float FootprintContact(const PhysicsChassis& a, const PhysicsChassis& b, Vec4* point, Vec4* normal);

// The part record (0..12) whose collision box centre lies nearest the world point (box k + 1 of the
// tree is part k); -1 when the chassis has no boxes.
int NearestPart(const PhysicsChassis& chassis, const Vec4& point);
