// One physics tick (three sub-steps of 0.33 / 24 s) on the flat ground double, for the loads a
// race steps: one player car with full physics and 21 computer cars with their reduced physics,
// and four player cars. Reported in microseconds per tick (the console's whole budget for a tick
// is 1/24 s).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/physics_world.h"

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

void BM_RaceOnePlayerAnd21AI(benchmark::State& state) { RunTick(state, 1, 21); }
void BM_FourPlayerCars(benchmark::State& state) { RunTick(state, 4, 0); }
void BM_OnePlayerCar(benchmark::State& state) { RunTick(state, 1, 0); }

BENCHMARK(BM_RaceOnePlayerAnd21AI)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourPlayerCars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePlayerCar)->Unit(benchmark::kMicrosecond);

}  // namespace
