// The sample disc is written without linking the game, from its own lists of track folders and
// team names; these must agree with the game's circuit table and roster.
#include <gtest/gtest.h>

#include <strings.h>

#include <string>

#include "game/circuit_info.h"
#include "game/roster_names.h"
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

}  // namespace
