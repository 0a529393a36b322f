// Fixtures several physics suites share: a car placed outside any world, and the sample circuit's
// collision files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "physics/car_body.h"
#include "physics/collision_grid.h"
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

}  // namespace physicstest
