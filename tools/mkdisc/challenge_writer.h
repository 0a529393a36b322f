// Writer of the challenge files (docs/formats/challenge_files.md) and of the challenge packs
// "NCDATA/CD<d>T<l>.ccd" that hold them, through the records the game reads them with
// (game/challenge_records.h).
//
// The sample tasks are laid on the sample circuit: standing starts from the grid and rolling starts
// on the main straight, each judged in a 10 m zone along the straight, with a few computer cars.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/challenge_records.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

class DiscTree;

// Levels of every discipline on the sample disc.
constexpr int kSampleChallengeLevels = 3;

struct ChallengeFiles {
  ChallengeSetupRecord mSetup{};
  ChallengeFlagsRecord mFlags{};
  ChallengeBaseRecord mBase{};
  ChallengeAISetupRecord mAISetup{};
  std::vector<ChallengeAICarRecord> mCars;  // mAISetup.mCount entries
  ChallengeTimesRecord mTimes{};
  ChallengeTimesRecord mSimTimes{};
};

// The sample task of a discipline (0-12) and level (0-based).
ChallengeFiles SampleChallenge(int discipline, int level);
// The seven files by their bare names ("CAICars.aic" only with computer cars).
std::vector<std::pair<std::string, Bytes>> WriteChallengeFiles(const ChallengeFiles& files);
// Decodes the files again; false when one is missing or shorter than its record.
bool ReadChallengeFiles(const std::vector<std::pair<std::string, Bytes>>& named, ChallengeFiles* files);
// "NCDATA/CD<discipline + 1>T<level + 1>.ccd".
std::string ChallengePackPath(int discipline, int level);
// The files framed as the challenge fuzz target reads them: per file in load order a length byte
// (255 for a missing file) and the bytes.
Bytes ChallengeFuzzSeed(const ChallengeFiles& files);
// Every discipline's sample levels as packs on the disc.
void WriteSampleChallenges(DiscTree& tree);

}  // namespace mkdisc
