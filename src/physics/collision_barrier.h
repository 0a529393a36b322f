// Barriers: the edge test of a box against the circuit's barrier edges, the slot values of the
// edge kinds, and the collision passes over the circuit (ground plus barriers).
//
// An edge runs from vertex 0 to vertex 1 of its record with the track on its right as seen from
// above, walking from vertex 0 to vertex 1 (right of direction (dx, dz) is (dz, -dx)); a box
// corner on that side has a positive distance, one through the barrier a negative one.
#pragma once

#include <cstdint>

#include "physics/chassis.h"
#include "physics/collision_geometry.h"
#include "physics/collision_grid.h"
#include "physics/ground_contacts.h"
#include "physics/marker_boards.h"

constexpr float kBarrierNone = 9999.0f;
// A resting barrier contact clear of its edge by more than this is separating.
constexpr float kBarrierRestingClearance = 0.05f;

struct BarrierContact {
  Vec4 mPoint;   // the deepest corner, at the height of the box centre
  Vec4 mNormal;  // horizontal, unit, towards the track
  float mDistance = kBarrierNone;
  uint8_t mKind = 0;
  int32_t mEdge = -1;
};

// The candidate contacts are the edges of the box centre's cell whose vertical wall the box
// overlaps; of those the smallest signed distance of a corner is taken (kBarrierNone when none).
// A distance beyond 0.5 m either way prints "Big move!\n" and is used all the same.
float BarrierEdgeTest(const CollisionGrid& edges, const CollisionBox& box, BarrierContact* out);

// Restitution and friction of an edge kind for a loose wheel or a debris box, and for a chassis.
// False for kinds 5 and above: the slot keeps its values.
bool LooseBarrierValues(uint8_t kind, float* restitution, float* friction);
bool ChassisBarrierValues(uint8_t kind, float* restitution, float* friction);

// The collision passes on a loaded circuit: the ground passes (on the world's ground query, which
// the owner points at a CollisionGround), the chassis of every car against the barriers, and each
// player car against the other cars (footprints, collision_cars.h). A car whose box
// reaches through a barrier makes the state invalid; the impulse pass then takes the car's
// velocity into the barrier away (with the edge kind's restitution) on the saved state, so the
// retried sub-step keeps the car on the track side. The car's friction along the barrier and the
// messages belong to the car's own barrier response.
class CircuitCollisionPasses : public GroundContactPasses {
 public:
  explicit CircuitCollisionPasses(const CollisionGrid* edges = nullptr) : mpEdges(edges) {}
  void SetEdges(const CollisionGrid* edges) { mpEdges = edges; }
  // The lap's length along the track (CAR_TRACK_DISTANCES), for the car test's along-the-track
  // gap; 0 while none is known.
  void SetTrackLength(float length) { mTrackLength = length; }

  int Detect(PhysicsWorld& world, int contactsOnly) override;
  void PromoteContacts(PhysicsWorld& world) override;
  void ImpulsePass(PhysicsWorld& world) override;
  void PostStep(PhysicsWorld& world) override;
  void ChassisContactForces(PhysicsCar& car, float dt) override;
  void ChassisRestingTests(PhysicsCar& car) override;
  void AICarRestingTests(PhysicsAICar& car) override;

  void PositionPass(PhysicsWorld& world) override;
  // The scene's marker boards the player cars are tested against (null: none).
  void SetMarkerBoards(const MarkerBoardTable* boards) { mpMarkerBoards = boards; }

  uint32_t mBarrierHits = 0;  // impacts answered (for tests)
  uint32_t mCarHits = 0;
  uint32_t mPieceHits = 0;  // debris impacts on cars
  uint32_t mMarkerBoardHits = 0;
  float mTrackLength = 0.0f;

 private:
  // A player car's footprint against every other car's: an approaching overlap is a new impact.
  bool DetectCars(PhysicsWorld& world, int contactsOnly);
  // A debris box against the barriers: an approaching box through an edge is a new impact
  // (restitution and friction by edge kind, the loose-part table).
  bool DetectDebris(PhysicsWorld& world, int contactsOnly);
  // Loose wheels against the barriers and the cars, debris against the cars.
  bool DetectLoosePieces(PhysicsWorld& world, int contactsOnly);
  void LoosePieceImpulses(PhysicsWorld& world);
  // Each player car's box against the standing marker boards: a hit sets the board moving and
  // sends MARKER_BOARD_HIT; the state stays valid (the car is not stopped by a board).
  void DetectMarkerBoards(PhysicsWorld& world);
  void PushOut(PhysicsRigidBody& body, const CollisionBox& box) const;
  // The resting re-tests of the hand-back: a resting barrier or car contact is tested again at the
  // new placement; the chassis is moved out along the normal and loses its velocity into the
  // obstacle, or the slot is marked separating once clear.
  void RestingBarrierTest(PhysicsChassis& chassis) const;
  void RestingCarTest(PhysicsChassis& chassis) const;
  // Takes the closing speed out of each car contact (restitution 0.1) on the saved states; an AI
  // car takes the opposite impulse.
  void CarImpulses(PhysicsWorld& world);
  const CollisionGrid* mpEdges;
  const MarkerBoardTable* mpMarkerBoards = nullptr;
};
