// Fixtures of the AI tests: an AI heap in the arena, the sample circuit's centre lines loaded from
// the writer's file image, and the AI world on the sample disc's line files and grid and pits.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_links.h"
#include "ai/ai_world.h"
#include "ai/centre_line.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/heap.h"
#include "physics/engine.h"
#include "platform/ee/arena.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/ai_lines.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/grid_and_pits.h"

namespace aitest {

class ArenaHeap {
 public:
  explicit ArenaHeap(u32 size = 1u << 20) : mpMemory(ee::ArenaAlloc(size, 64)) { mHeap.OpenOnMemory(mpMemory, size); }
  ~ArenaHeap() { ee::ArenaFree(mpMemory); }
  CHeap& Heap() { return mHeap; }

 private:
  void* mpMemory;
  CHeap mHeap;
};

// Both centre lines of a circuit, attached to and prepared from one file image in the arena.
struct LoadedCentreLines {
  explicit LoadedCentreLines(const mkdisc::CircuitGeometry& circuit, CHeap& heap)
      : mImage(mkdisc::WriteCentreLineFile(circuit)) {
    for (int i = 0; i < 2; ++i) {
      mOk[i] = mLines[i].Attach(mImage.Data(), mImage.Size(), i);
      mLines[i].Prepare(heap);
    }
  }
  testsupport::ArenaCopy mImage;
  cAI_CentreLine mLines[2];
  bool mOk[2] = {};
};

inline Vec4 World(const mkdisc::CircuitGeometry& c, mkdisc::RacelineCentre centre, float d, float lat) {
  float p[3];
  mkdisc::RacelineWorldPoint(c, centre, d, lat, p);
  return {p[0], p[1], p[2], 0.0f};
}

template <typename T>
class Recorder : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    T r;
    std::memcpy(&r, record, sizeof r);
    mRecords.push_back(r);
  }
  std::vector<T> mRecords;
};

class AIWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    ResetFileSystemSlots();
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    WriteLineFiles();
    InstallGridAndPits();
    gAIWorld.Init();
    gpMessageChains->ChainHandler(AI_CAR_MOVE, &mMoves);
    gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &mDistances);
  }
  void TearDown() override {
    gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &mDistances);
    gpMessageChains->UnchainHandler(AI_CAR_MOVE, &mMoves);
    gAIWorld.Clean();
    gAIWorldLinks = AIWorldLinks{};
    ResetFileSystemHeap();
    ResetFileSystemSlots();
    SetFileDevicePrefix(mPrefix.c_str());
  }
  // The sample disc's line files the world opens (a test of a poorer disc writes fewer).
  virtual void WriteLineFiles() {
    for (const char* name : {"game/centre_raceline.ai", "game/rl.dat", "game/wl.dat", "game/pl.dat"})
      mHost.Write(name, FileOf(name));
  }
  static mkdisc::Bytes FileOf(const char* name) {
    const auto& c = mkdisc::SampleCircuit(false);
    const std::string n = name;
    if (n == "game/centre_raceline.ai") return mkdisc::WriteCentreLineFile(c);
    if (n == "game/rl.dat") return mkdisc::WritePackedRaceline(mkdisc::SampleBaseRaceline(c), c.mLength);
    if (n == "game/wl.dat") return mkdisc::WritePackedRaceline(mkdisc::SampleBaseRaceline(c, 0.85f), c.mLength);
    return mkdisc::WritePackedRaceline(mkdisc::SamplePitRaceline(c), c.mPitLane.back().mDistance);
  }
  // The sample circuit's grid and pits, as the mode manager would hand them over.
  static void InstallGridAndPits() {
    static const mkdisc::GridAndPitsContent content = mkdisc::SampleGridAndPits(false);
    gAIWorldLinks.mGridAndPits = [](AIGridAndPits* out) {
      out->mpGrid = reinterpret_cast<const AIPlacement*>(content.mGrid.data());
      out->mpGarages = reinterpret_cast<const AIPlacement*>(content.mGarages.data());
      out->mpPitBoxes = reinterpret_cast<const AIPlacement*>(content.mPitBoxes.data());
      out->mGridCount = static_cast<int32_t>(content.mGrid.size());
      out->mGarageCount = static_cast<int32_t>(content.mGarages.size());
      out->mPitBoxCount = static_cast<int32_t>(content.mPitBoxes.size());
      return true;
    };
  }
  // Puts car on grid slot `slot` as an AI car with its own engine.
  void AddCar(int car, int slot) {
    const auto& g = mkdisc::SampleCircuit(false).mGrid[static_cast<size_t>(slot)];
    struct {
      int32_t mCar;
      CPhysicsCarEngine* mpEngine;
    } engine{car, &mEngines[car]};
    gpMessageChains->ExecuteChain(ENGINE_CREATED, &engine);
    int32_t type[2] = {car, -1};
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, type);
    float place[20] = {};
    std::memcpy(&place[0], &car, 4);
    for (int i = 0; i < 3; ++i) {
      place[12 + i] = g.mDirection[i];
      place[16 + i] = g.mPosition[i];
    }
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_POSITION, place);
    int32_t active[2] = {car, 1};
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, active);
  }

  // A race session under way: the race phase and START_OF_SESSION.
  void StartRace() {
    gAIWorld.mPhase = AISessionPhase::kRace;
    int32_t none = 0;
    gpMessageChains->ExecuteChain(START_OF_SESSION, &none);
  }

  testsupport::HostFolder mHost;
  std::string mPrefix;
  CPhysicsCarEngine mEngines[kCarCount];
  Recorder<AICarMoveRecord> mMoves;
  Recorder<CarTrackDistancesRecord> mDistances;
};

}  // namespace aitest
