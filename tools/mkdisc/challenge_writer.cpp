/*
 * Builds sample driving tasks from a discipline and level, turns them into named byte records and
 * back, and packs them onto the disc. The records pass between steps as a list of name and bytes
 * pairs, looked up by name, so their order in the list carries no meaning. Writing to the disc
 * runs sample, encode, pack for each discipline and level; the fuzz seed reframes the same encoded
 * list, and the reader reverses the encoding. The circuit supplies the lap length that rolling
 * starts are measured from.
 */
#include "tools/mkdisc/challenge_writer.h"

#include <cstdio>

#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

namespace {

// The round of each discipline (the game's table) and the fallback drivers of the first five.
constexpr int32_t kDisciplineRound[kChallengeDisciplineCount] = {8, 4, 15, 3, 11, 14, 7, 16, 14, 16, 15, 7, 5};
constexpr int32_t kDrivers[5] = {11, 4, 9, 2, 12};

template <typename T>
Bytes RecordBytes(const T& record) {
  Bytes out;
  PutRecord(out, record);
  return out;
}

// The first match wins. The pointer refers into the caller's list, so it holds only while that
// list is alive and unchanged.
const Bytes* Named(const std::vector<std::pair<std::string, Bytes>>& named, const char* name) {
  for (const auto& n : named)
    if (n.first == name) return &n.second;
  return nullptr;
}

template <typename T>
bool Decode(const std::vector<std::pair<std::string, Bytes>>& named, const char* name, T* record) {
  const Bytes* bytes = Named(named, name);
  return bytes && LoadAt(*bytes, 0, record);
}

}  // namespace

ChallengeFiles SampleChallenge(int discipline, int level) {
  ChallengeFiles f;
  const int32_t player = discipline < 5 ? kDrivers[level % 5] : 8;
  const bool rolling = discipline % 3 == 1;
  const bool stop = discipline % 2 == 0;
  // Zones along the main straight, which runs from the start line for 600 m.
  const float zone = 250.0f + 50.0f * static_cast<float>(level);
  // The first SampleCircuit call fixes the lap for the whole run, so ChooseSampleCircuit has to
  // come before this.
  const float length = SampleCircuit(false).mLength;
  // The last 300 m of the lap are main straight, so a run-in 150 m before the line starts on it.
  f.mSetup.mRunIn = rolling ? length - 150.0f : 0.0f;
  f.mSetup.mStartValue = rolling ? 50.0f : 0.0f;  // a track distance, or grid slot 0
  f.mSetup.mZoneStart = zone;
  f.mSetup.mLapCount = 0;
  f.mSetup.mZoneEnd = zone + 10.0f;
  f.mSetup.mFinishingPosition = discipline % 4 == 3 ? 1 : 0;
  f.mSetup.mNoContact = discipline % 5 == 2 ? 1 : 0;
  f.mSetup.mHoldPosition = 0;
  f.mSetup.mTargetCar = 100;
  f.mSetup.mStopTask = stop ? 1 : 0;
  f.mFlags.mRollingStart = rolling ? 1 : 0;
  f.mFlags.mFuelFlag = 1;
  f.mFlags.mGearbox = 1;
  f.mFlags.mFlags = 1;
  f.mBase = {kDisciplineRound[discipline], player};
  // Three computer cars ahead of the player: on the grid, or along the straight.
  f.mAISetup = {3, 1, player};
  // Push as many cars as mAISetup.mCount states: ReadChallengeFiles loads that number and fails on
  // a shorter list.
  for (int32_t i = 0; i < 3; ++i) {
    ChallengeAICarRecord car{};
    // The offsets 1, 3 and 5 modulo 22 keep the three cars distinct and off the player's: player 8
    // meets 9, 11 and 13.
    car.mCar = (player + 1 + 2 * i) % 22;
    car.mStartValue = rolling ? 80.0f + 20.0f * static_cast<float>(i) : static_cast<float>(i + 1);
    f.mCars.push_back(car);
  }
  // t1 and t3 are left to the loader, which recomputes them from t0 and t2.
  const int32_t t0 = (rolling ? 9000 : 14000) + 1000 * level;
  // A standing start at level 2 gives t0 = 16000 and t2 = 22000; the simulation times below are
  // each 1000 lower.
  f.mTimes = {{t0, 0, t0 + 6000, 0}};
  f.mSimTimes = {{t0 - 1000, 0, t0 + 5000, 0}};
  return f;
}

std::vector<std::pair<std::string, Bytes>> WriteChallengeFiles(const ChallengeFiles& f) {
  std::vector<std::pair<std::string, Bytes>> out = {
      {kChallengeFlagsFile, RecordBytes(f.mFlags)}, {kChallengeSetupFile, RecordBytes(f.mSetup)},
      {kChallengeBaseFile, RecordBytes(f.mBase)},   {kChallengeAISetupFile, RecordBytes(f.mAISetup)},
      {kChallengeTimesFile, RecordBytes(f.mTimes)}, {kChallengeSimTimesFile, RecordBytes(f.mSimTimes)},
  };
  if (!f.mCars.empty()) {
    Bytes cars;
    PutRecords(cars, f.mCars.data(), f.mCars.size());
    out.emplace_back(kChallengeAICarsFile, cars);
  }
  return out;
}

bool ReadChallengeFiles(const std::vector<std::pair<std::string, Bytes>>& named, ChallengeFiles* f) {
  // Decoding goes straight into f and stops at the first failure, so after false f may be a mix of
  // old and new records.
  if (!Decode(named, kChallengeFlagsFile, &f->mFlags) || !Decode(named, kChallengeSetupFile, &f->mSetup) ||
      !Decode(named, kChallengeBaseFile, &f->mBase) || !Decode(named, kChallengeAISetupFile, &f->mAISetup) ||
      !Decode(named, kChallengeTimesFile, &f->mTimes) || !Decode(named, kChallengeSimTimesFile, &f->mSimTimes))
    return false;
  f->mCars.clear();
  if (f->mAISetup.mCount <= 0) return true;
  const Bytes* cars = Named(named, kChallengeAICarsFile);
  if (!cars) return false;
  for (int32_t i = 0; i < f->mAISetup.mCount; ++i) {
    ChallengeAICarRecord car;
    // The count comes from the file, so each record is checked against the bytes present; records
    // beyond the count are ignored.
    if (!LoadAt(*cars, sizeof car * static_cast<size_t>(i), &car)) return false;
    f->mCars.push_back(car);
  }
  return true;
}

Bytes ChallengeFuzzSeed(const ChallengeFiles& files) {
  const auto named = WriteChallengeFiles(files);
  Bytes out;
  for (const char* name : {kChallengeFlagsFile, kChallengeSetupFile, kChallengeBaseFile, kChallengeAISetupFile,
                           kChallengeAICarsFile, kChallengeTimesFile, kChallengeSimTimesFile}) {
    const Bytes* bytes = Named(named, name);
    // 255 marks a missing file, so 254 bytes is the longest that fits. The marker is still written
    // to keep the later files in their positions.
    if (!bytes || bytes->size() >= 255) {
      out.push_back(255);
      continue;
    }
    out.push_back(static_cast<u8>(bytes->size()));
    out.insert(out.end(), bytes->begin(), bytes->end());
  }
  return out;
}

std::string ChallengePackPath(int discipline, int level) {
  char name[40];
  // Two ints of 11 characters make 36 in all, so the name fits the buffer; discipline 0, level 2
  // gives CD1T3.
  std::snprintf(name, sizeof name, "NCDATA/CD%dT%d.ccd", discipline + 1, level + 1);
  return name;
}

void WriteSampleChallenges(DiscTree& tree) {
  for (int d = 0; d < kChallengeDisciplineCount; ++d)
    for (int l = 0; l < kSampleChallengeLevels; ++l) {
      PackImageBuilder pack;
      for (auto& [name, bytes] : WriteChallengeFiles(SampleChallenge(d, l))) pack.AddFile(name, bytes);
      tree.AddPack(ChallengePackPath(d, l), pack);
    }
}

}  // namespace mkdisc
