// The circuit's collision data as the physics manager hands it to the world.
//
// One CircuitCollision lives beside the physics manager for a race. On the first physics frame the
// manager passes it the loaded images of "physics/CollDet.rch" and "physics/CollEdj.edj"
// (ParseGroundGrid, ParseEdges: validated, relocated in place, kept as views); Install then points
// the world at the ground query, the edge grid and the collision passes. A malformed image is
// refused with a message on the debug output and the world keeps the flat ground (no barriers);
// the race goes on. Clear forgets both images (at the manager's Clean); the images themselves
// belong to the resource layer and must outlive the parse until then.
#pragma once

#include <cstdint>

#include "physics/collision_barrier.h"
#include "physics/collision_grid.h"
#include "physics/physics_world.h"

// The barrier collision code's two program-wide values: the edge file's record count and its
// vertex table (null before the edges are parsed).
extern uint32_t gBarrierEdgeCount;
extern const CollisionGridVertex* gBarrierEdgeVertices;

// The height of the ground triangle under a world position on the installed circuit, 0 when none
// is found or no circuit is installed (for subsystems outside the physics).
float GetGroundHeight(const Vec4& point);

// The challenge sessions' reference point of a round (the row for round 0 when none matches).
Vec4 ChallengeReferencePoint(int32_t round);

class CircuitCollision {
 public:
  // Once per race; a second call after success does nothing and returns true (the parsed flag).
  // False when the image is missing (retry next frame) or malformed (refused for the race: the
  // flag is set all the same, so it is not tried again).
  bool ParseGroundGrid(void* image, int32_t size);
  bool ParseEdges(void* image, int32_t size);
  // The world's reference point: the middle of the ground grid's extent (y = 0), or in a challenge
  // session (sessionKind the SessionType word) the challenge table's point of the round.
  Vec4 ReferencePoint(int32_t sessionKind, int32_t round) const;
  // Points the world at the ground, the edge grid (the parsed image) and the passes (null ground and default passes
  // when nothing was parsed), and sets its reference point; GetGroundHeight answers from this
  // circuit until Clear or another Install.
  void Install(PhysicsWorld& world, int32_t sessionKind = 0, int32_t round = 0);
  // The ground grid's run-time track length (CAR_TRACK_DISTANCES), kept in the image's header.
  void SetTrackLength(float length);
  void Clear();

  bool mGroundParsed = false;
  bool mEdgesParsed = false;
  CollisionGrid mGroundGrid;
  CollisionGrid mEdgeGrid;
  CollisionGround mGround{&mGroundGrid};
  CircuitCollisionPasses mPasses{&mEdgeGrid};

 private:
  uint8_t* mpGroundImage = nullptr;
  uint8_t* mpEdgeImage = nullptr;
};
