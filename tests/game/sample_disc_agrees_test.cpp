// The sample disc is written without linking the game, from its own lists of track folders and
// team names; these must agree with the game's circuit table and roster.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/circuit_info.h"
#include "game/roster_names.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/grid_and_pits.h"
#include "tools/mkdisc/sample_disc.h"

namespace {

TEST(SampleDiscAgreesWithGame, EveryCircuitHasItsPackWithItsPitSide) {
  for (int round = 0; round < kCircuitCount; ++round) {
    const CircuitRecord& circuit = kCircuitTable[round];
    SCOPED_TRACE(circuit.mName);
    int found = -1;
    for (int i = 0; i < mkdisc::kSampleTrackFolderCount; ++i)
      if (strcasecmp(mkdisc::kSampleTrackFolders[i], circuit.mTrackDir) == 0) found = i;
    ASSERT_GE(found, 0) << circuit.mTrackDir;
    EXPECT_EQ(mkdisc::kSampleTrackPitsOnLeft[found], circuit.mPitsOnLeft != 0);
  }
}

TEST(SampleDiscAgreesWithGame, TeamPacksAreNamedAfterTheRoster) {
  ASSERT_EQ(mkdisc::kSampleTeamCount, 11);
  for (int t = 0; t < 11; ++t) EXPECT_STREQ(mkdisc::kSampleTeamNames[t], roster::kTeams[t].mName);
}

// The grid and pits written under every track folder lie where the sample circuit has them: the
// grid on the track behind the start line facing the lap, the pit boxes on the pit lane.
TEST(SampleDiscAgreesWithGame, TheGridAndPitsFitTheSampleCircuit) {
  for (bool left : {false, true}) {
    SCOPED_TRACE(left ? "pits on the left" : "pits on the right");
    const mkdisc::CircuitGeometry& circuit = mkdisc::SampleCircuit(left);
    const mkdisc::GridAndPitsContent c = mkdisc::SampleGridAndPits(left);
    ASSERT_EQ(c.mGrid.size(), 22u);
    ASSERT_EQ(c.mGarages.size(), 11u);
    ASSERT_EQ(c.mPitBoxes.size(), 22u);
    for (size_t i = 0; i < c.mGrid.size(); ++i) {
      const auto& slot = c.mGrid[i];
      float lateral = 0.0f;
      const float d = circuit.Nearest(slot.mPosition[0], slot.mPosition[2], &lateral);
      EXPECT_GT(d, circuit.mLength * 0.5f) << "slot " << i << " lies behind the line";
      EXPECT_LT(std::fabs(lateral), mkdisc::kCircuitTrackHalfWidth) << "slot " << i;
      const mkdisc::CircuitSample at = circuit.At(d);
      EXPECT_GT(slot.mDirection[0] * at.DirX() + slot.mDirection[2] * at.DirZ(), 0.99f) << "slot " << i;
      if (i >= 2) EXPECT_NEAR(slot.mPosition[2] - c.mGrid[i - 2].mPosition[2], -16.0f, 1e-3f) << "slot " << i;
    }
    for (size_t b = 0; b < c.mPitBoxes.size(); ++b) {
      float best = 1e9f;
      for (const mkdisc::CircuitSample& s : circuit.mPitLane)
        best = std::min(best, std::hypot(s.mX - c.mPitBoxes[b].mPosition[0], s.mZ - c.mPitBoxes[b].mPosition[2]));
      EXPECT_LT(best, mkdisc::kPitLaneHalfWidth) << "pit box " << b;
    }
    for (const auto& garage : c.mGarages)
      EXPECT_GT(garage.mPosition[0] * (left ? -1.0f : 1.0f), mkdisc::kPitLaneOffset) << "garages beyond the lane";
  }
}

}  // namespace
