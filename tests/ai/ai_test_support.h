// Fixtures of the AI tests: an AI heap in the arena and the sample circuit's centre lines loaded
// from the writer's file image.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ai/centre_line.h"
#include "core/heap.h"
#include "platform/ee/arena.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/ai_lines.h"
#include "tools/mkdisc/circuit.h"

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

}  // namespace aitest
