// Fixtures several physics suites share: a car placed outside any world, and the sample circuit's
// collision files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "physics/car_body.h"
#include "physics/collision_barrier.h"
#include "physics/collision_grid.h"
#include "physics/physics_world.h"
#include "physics/wheel.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/collision_writer.h"

namespace physicstest {

// A car initialised with its damage switches off, level, 1 m above the origin and at rest.
inline PhysicsCar& PlacedCar(PhysicsCar& car) {
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 1.0f, 0, 1);
  car.Place(m, Vec4{});
  return car;
}

// A loose wheel of the sample car's size (10 kg, radius 0.33 m), standing upright with its axle
// across x at p, moving at v.
inline void MakeLooseWheel(PhysicsWheel& wheel, const Vec4& p, const Vec4& v) {
  wheel.Reset();
  WheelParameters w{};
  w.mInertia = Identity4();
  w.mInertia.r[0].x = w.mInertia.r[1].y = 1.8f;
  w.mInertia.r[2].z = 2.64f;
  w.mRadius = 0.33f;
  w.mWidth = 0.3f;
  w.mMass = 10.0f;
  w.mCompound[0] = 0.12f;
  w.mCompound[1] = 1.0f;
  wheel.SetWheelParameters(w);
  wheel.mAttached = 0;
  Mat4 m = Identity4();
  m.r[2] = V4(1, 0, 0);
  m.r[0] = V4(0, 0, -1);
  m.r[3] = V4(p.x, p.y, p.z, 1.0f);
  const Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kWheel;
  wheel.SetState(&type, &m, &v, &zero);
}

// The sample circuit's collision files, written by the tool and parsed once for the suites that
// drive cars on them: the ground grid as a ground query and the barrier edge grid.
struct CircuitFiles {
  mkdisc::Bytes groundBytes = mkdisc::WriteSampleCollisionGround(mkdisc::SampleCircuit(false));
  mkdisc::Bytes edgeBytes = mkdisc::WriteSampleCollisionEdges(mkdisc::SampleCircuit(false));
  CollisionGrid groundGrid, edgeGrid;
  CollisionGround ground;
  CircuitFiles() {
    std::string error;
    EXPECT_TRUE(groundGrid.Parse(groundBytes.data(), groundBytes.size(), 3, &error)) << error;
    EXPECT_TRUE(edgeGrid.Parse(edgeBytes.data(), edgeBytes.size(), 2, &error)) << error;
    ground.SetGrid(&groundGrid);
  }
};

// The files of the circuit as it is on the rounds with the pit lane on the right.
inline const CircuitFiles& SampleCircuitFiles() {
  static const CircuitFiles kFiles;
  return kFiles;
}

// A world on the sample circuit's barriers and, unless another is given, its ground.
struct CircuitWorld {
  PhysicsWorld world;
  CircuitCollisionPasses passes{&SampleCircuitFiles().edgeGrid};
  explicit CircuitWorld(const GroundQuery* ground = &SampleCircuitFiles().ground) {
    world.Init();
    world.SetGround(ground);
    world.SetCollisionPasses(&passes);
  }
};

// The x of the left barrier of the main straight (at z = 0), where the track runs along z.
inline float MainStraightLeftBarrierX() {
  const mkdisc::CircuitSample s = mkdisc::SampleCircuit(false).At(0.0f);
  return -(mkdisc::kCircuitTrackHalfWidth + mkdisc::kCircuitKerbWidth + s.mRunOffLeft);
}

}  // namespace physicstest
