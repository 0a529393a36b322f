// One physics tick (three sub-steps of 0.33 / 24 s) on the flat ground double, for the loads a
// race steps: one player car with full physics and 21 computer cars with their reduced physics,
// and four player cars; and the full race tick on the sample circuit's collision data (ground
// triangles, barrier edges, car-against-car tests), the 21 computer cars driven round the circuit
// by their placements as the AI drives them, so the cost of the collisions shows beside the flat
// figure. Reported in microseconds per tick (the console's whole budget for a tick is 1/24 s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <string>

#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/collision_barrier.h"
#include "physics/collision_grid.h"
#include "physics/physics_world.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/collision_writer.h"

namespace {

constexpr float kDt = 0.33f / 24.0f;

struct Race {
  FlatGroundQuery ground{0.0f, 0};
  PhysicsWorld world;
  std::vector<std::unique_ptr<PhysicsCar>> players;
  std::vector<std::unique_ptr<PhysicsAICar>> ai;

  Race(int playerCount, int aiCount) {
    world.Init();
    world.SetGround(&ground);
    for (int i = 0; i < playerCount; ++i) {
      auto car = std::make_unique<PhysicsCar>();
      car->Init(2);
      Mat4 m = Identity4();
      m.r[3] = V4(4.0f * static_cast<float>(i), car->mSetup.mCentreOfMass.y + car->mSetup.mRearRideHeight, 0, 1);
      car->Place(m, V4(0, 0, 40));
      car->mThrottle = 0.8f;
      car->mClutch = 1.0f;
      car->mEngine.mGear = 4;
      world.AddObject(car.get());
      players.push_back(std::move(car));
    }
    for (int i = 0; i < aiCount; ++i) {
      auto car = std::make_unique<PhysicsAICar>();
      Mat4 m = Identity4();
      m.r[3] = V4(4.0f * static_cast<float>(i % 6), 0.45f, -10.0f * static_cast<float>(1 + i / 6), 1);
      world.AddObject(car.get());
      car->Place(m, V4(0, 0, 40));
      ai.push_back(std::move(car));
    }
    for (int t = 0; t < 24; ++t) Tick();
  }

  void Tick() {
    // Half the computer cars are placed by the AI this tick, the others run their reduced physics.
    for (size_t i = 0; i < ai.size(); ++i) {
      PhysicsAICar& c = *ai[i];
      if (i % 2 == 0) c.SetAIPlacement(c.mChassis.Position() + V4(0, 0, 40.0f / 24.0f), V4(0, 0, 1), 1.0f / 24.0f);
    }
    for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
    for (auto& c : ai) {
      c->mMovedByAI = 0;
      c->UpdateFrame();
    }
  }
};

void RunTick(benchmark::State& state, int players, int aiCars) {
  Race race(players, aiCars);
  for (auto _ : state) {
    race.Tick();
    benchmark::ClobberMemory();
  }
  state.counters["bodies"] = static_cast<double>(race.world.Count());
}

// The race on the sample circuit: the player car and 21 computer cars on the grid rows of the main
// straight, the computer cars placed along the centre line at 50 m/s each tick.
struct CircuitRace {
  const mkdisc::CircuitGeometry& circuit = mkdisc::SampleCircuit(false);
  mkdisc::Bytes groundBytes = mkdisc::WriteSampleCollisionGround(circuit);
  mkdisc::Bytes edgeBytes = mkdisc::WriteSampleCollisionEdges(circuit);
  CollisionGrid groundGrid, edgeGrid;
  CollisionGround ground;
  CircuitCollisionPasses passes;
  PhysicsWorld world;
  PhysicsCar player;
  std::vector<std::unique_ptr<PhysicsAICar>> ai;
  std::vector<float> distance;

  static Mat4 Along(const mkdisc::CircuitSample& s, float lateral, float height) {
    const Vec4 forward = V4(std::sin(s.mHeading), 0, std::cos(s.mHeading));
    Mat4 m = Identity4();
    m.r[2] = forward;
    m.r[0] = Cross(V4(0, 1, 0), forward);
    m.r[3] = V4(s.mX, s.mY + height, s.mZ, 1) + m.r[0] * lateral;
    m.r[3].w = 1.0f;
    return m;
  }

  CircuitRace() {
    std::string error;
    groundGrid.Parse(groundBytes.data(), groundBytes.size(), 3, &error);
    edgeGrid.Parse(edgeBytes.data(), edgeBytes.size(), 2, &error);
    ground.SetGrid(&groundGrid);
    passes.SetEdges(&edgeGrid);
    world.Init();
    world.SetGround(&ground);
    world.SetCollisionPasses(&passes);
    player.Init(1);
    player.mClutch = 1.0f;
    player.mThrottle = 0.6f;
    player.mEngine.mGear = 3;
    const float start = circuit.mLength - 30.0f;
    player.Place(Along(circuit.At(start), -3.0f, player.mSetup.mCentreOfMass.y + player.mSetup.mRearRideHeight),
                 Vec4{});
    world.AddObject(&player);
    for (int i = 0; i < 21; ++i) {
      auto car = std::make_unique<PhysicsAICar>();
      distance.push_back(start - 8.0f * static_cast<float>(i + 1));
      world.AddObject(car.get());
      car->Place(Along(circuit.At(distance.back()), (i % 2) ? -3.0f : 3.0f, 0.45f), Vec4{});
      ai.push_back(std::move(car));
    }
    for (int t = 0; t < 24; ++t) Tick();
  }

  void Tick() {
    for (size_t i = 0; i < ai.size(); ++i) {
      distance[i] += 50.0f / 24.0f;
      if (distance[i] > circuit.mLength) distance[i] -= circuit.mLength;
      const Mat4 m = Along(circuit.At(distance[i]), (i % 2) ? -3.0f : 3.0f, 0.45f);
      ai[i]->SetAIPlacement(Xyz(m.r[3]), m.r[2], 1.0f / 24.0f);
    }
    for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
    for (auto& c : ai) {
      c->mMovedByAI = 0;
      c->UpdateFrame();
    }
  }
};

void BM_RaceOnTheSampleCircuitWithCollisions(benchmark::State& state) {
  CircuitRace race;
  for (auto _ : state) {
    race.Tick();
    benchmark::ClobberMemory();
  }
  state.counters["bodies"] = static_cast<double>(race.world.Count());
}

void BM_RaceOnePlayerAnd21AI(benchmark::State& state) { RunTick(state, 1, 21); }
void BM_FourPlayerCars(benchmark::State& state) { RunTick(state, 4, 0); }
void BM_OnePlayerCar(benchmark::State& state) { RunTick(state, 1, 0); }

BENCHMARK(BM_RaceOnePlayerAnd21AI)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RaceOnTheSampleCircuitWithCollisions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourPlayerCars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePlayerCar)->Unit(benchmark::kMicrosecond);

}  // namespace
