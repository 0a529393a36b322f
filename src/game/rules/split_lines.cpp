/*
 * Detects when a car's latest move crosses one of the lines loaded from the split file and reports
 * it as SPLIT_CROSSED. Init chains the handlers, loads the file and renames surplus pit lines;
 * from then on position messages reach AddSample, which keeps the last two points per car, and
 * Update tests that move against the lines. The records are used in place inside the file image,
 * so they last only until Clean closes it.
 */
#include "game/rules/split_lines.h"

#include <cmath>
#include <cstring>

#include "bridge/car_update_data.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "core/messages.h"
#include "game/settings_access.h"

int32_t SplitAdditionalPitExit = 0;

void SplitCarHandler::Handle(void* record) {
  if (!record || !mpOwner) return;
  const auto* car = static_cast<const CarUpdateData*>(record);
  mpOwner->AddSample(car->mCarIndex, car->mPosition[0], car->mPosition[2]);
}

void SplitReplayHandler::Handle(void* record) {
  if (!record) return;
  ReplayState = ReadRecord<ReplayStateRecord>(record).mState;
}

// The handler ignores messages until it has an owner. It points back at this object, which is why
// the manager cannot be copied.
SplitManager::SplitManager() { mSplitCarHandler.mpOwner = this; }

void SplitManager::AddSample(int32_t car, float x, float z) {
  if (mSplitReplayHandler.ReplayState >= 2) return;
  if (car < 0 || car >= kCarCount) return;  // a bad index must not write past the table
  CarPosition& p = mCars[car];
  p.mPrevX = p.mCurX;
  p.mPrevZ = p.mCurZ;
  p.mCurX = x;
  p.mCurZ = z;
  ++p.mSamples;
}

void SplitManager::Init() {
  gpMessageChains->ChainHandler(CAR_UPDATED, &mSplitCarHandler);
  gpMessageChains->ChainHandler(REPLAY_STATE_CHANGE, &mSplitReplayHandler);
  mpSplits = nullptr;
  mSplitCount = 0;
  char path[64];
  FormatString(path, "%s", kSplitFilePath);
  if (mFile.Open(path) <= 0) {
    DebugPrintf("GamePlayFileMissing:Splits:%s\n", path);
    // The count is still 0 here, so Update finds no lines to test. The handlers are already
    // chained, so Clean is needed in this case too.
    return;
  }
  while (mFile.IsLoaded() != 1) {
  }
  mFile.Sync();
  // A short or lying header must not make the test read past the image: keep only whole records.
  const int32_t size = mFile.GetSize();
  if (mFile.mpData && size >= kSplitFileHeaderBytes) {
    SplitFileHeader header;
    std::memcpy(&header, mFile.mpData, sizeof header);
    int32_t count = header.mCount;
    const int32_t fit = (size - kSplitFileHeaderBytes) / static_cast<int32_t>(sizeof(SplitRecord));
    if (count < 0) count = 0;
    if (count > fit) count = fit;
    mSplitCount = count;
    // Points into the file image and is no copy: SortPitSplits changes the kinds there, and
    // closing the file ends the pointer's life.
    mpSplits = reinterpret_cast<SplitRecord*>(static_cast<uint8_t*>(mFile.mpData) + kSplitFileHeaderBytes);
  }
  // Must come before SortPitSplits, which may set it to 1.
  SplitAdditionalPitExit = 0;
  SortPitSplits();
  Reset();
}

// The first pit exit in file order keeps its kind, as does the first entry. With three exits on
// round 5, the second and third become additional exits and the flag goes up. A missing round
// number reads as -1, and surplus entries are left alone on rounds other than 17.
void SplitManager::SortPitSplits() {
  const int32_t round = SettingExists("RoundNumber") ? SettingU8("RoundNumber", 0) : -1;
  int entries = 0, exits = 0;
  for (int32_t i = 0; i < mSplitCount; ++i) {
    SplitRecord& s = mpSplits[i];
    if (round == 17 && s.mKind == kSplitKindPitEntry) {
      if (++entries > 1) {
        DebugPrintf("Converting extraneous pit entry split into 'Under bridge split'\n");
        s.mKind = kSplitKindUnderBridge;
        if (entries >= 4) DebugPrintf("\nERROR - Too many pit entry splits found\n\n");
      }
    } else if (s.mKind == kSplitKindPitExit) {
      if (++exits > 1) {
        if (round == 17) {
          DebugPrintf("Converting extraneous pit exit split into 'Over bridge split'\n");
          s.mKind = kSplitKindOverBridge;
        } else {
          DebugPrintf("Converting extraneous pit exit split into additional pit exit split\n");
          s.mKind = kSplitKindAdditionalPitExit;
          SplitAdditionalPitExit = 1;
        }
        if (exits >= 4) DebugPrintf("\nERROR - Too many pit exit splits found\n\n");
      }
    }
  }
}

void SplitManager::Reset() {
  // Clearing the count is enough, since Update reads positions only from two samples on. It also
  // prevents a false move from the old place to the new one.
  for (CarPosition& p : mCars) p.mSamples = 0;
  mSplitReplayHandler.ReplayState = 0;
}

void SplitManager::Update() {
  const uint8_t players = SettingU8("PlayerCount", 1);
  // Holds back only the plain entry and exit kinds; surplus pit lines that were renamed are tested
  // in any session.
  const bool testPits = players == 1 && CurrentSessionType() != SessionType::TIMETRIALS;
  for (int32_t car = 0; car < kCarCount; ++car) {
    const CarPosition& p = mCars[car];
    if (p.mSamples < 2) continue;
    const float x0 = p.mPrevX, z0 = p.mPrevZ, x1 = p.mCurX, z1 = p.mCurZ;
    const float mx = x1 - x0, mz = z1 - z0;
    const float moveSquared = mx * mx + mz * mz;
    // Drops jumps that are no real driving: a move of 6 by 6 gives 72 and is ignored, one of 5 by
    // 6 gives 61 and is tested.
    if (moveSquared > kLongMoveSquared) {
      DebugPrintf("WARNING, Long distance change for car %d, Split test ignored\n", car);
      continue;
    }
    for (int32_t i = 0; i < mSplitCount; ++i) {
      const SplitRecord& s = mpSplits[i];
      if (!testPits && (s.mKind == kSplitKindPitEntry || s.mKind == kSplitKindPitExit)) continue;
      // Four cheap rejections: if both ends of the move lie beyond the same side of the line's
      // bounding box, they cannot cross.
      if (x0 < s.mAX && x0 < s.mBX && x1 < s.mAX && x1 < s.mBX) continue;
      if (x0 > s.mAX && x0 > s.mBX && x1 > s.mAX && x1 > s.mBX) continue;
      if (z0 < s.mAZ && z0 < s.mBZ && z1 < s.mAZ && z1 < s.mBZ) continue;
      if (z0 > s.mAZ && z0 > s.mBZ && z1 > s.mAZ && z1 > s.mBZ) continue;
      // Signed distances along the line's normal; equal signs mean the car stayed on one side.
      // From -3 to 1 is a crossing, and the share below is -3 / -4 = 0.75.
      const float dCur = (x1 - s.mAX) * s.mNX + (z1 - s.mAZ) * s.mNZ;
      const float dPrev = (x0 - s.mAX) * s.mNX + (z0 - s.mAZ) * s.mNZ;
      if ((dCur < 0.0f && dPrev < 0.0f) || (dCur > 0.0f && dPrev > 0.0f)) continue;
      // The share of the move made before the line: d_prev / (d_prev - d_cur), which the signs
      // of a crossing keep within 0..1. A car standing on the line (both 0) is there from the
      // start of the tick: 0.
      const float span = dPrev - dCur;
      float f = span == 0.0f ? 0.0f : dPrev / span;
      if (f < 0.0f) f = 0.0f;
      if (f > 1.0f) f = 1.0f;
      const float qx = x1 + s.mNX * dCur, qz = z1 + s.mNZ * dCur;
      const float abx = s.mBX - s.mAX, abz = s.mBZ - s.mAZ;
      // The line has ends, so q must lie between them: a negative product here is before A, and in
      // the next test beyond B.
      if ((qx - s.mAX) * abx + (qz - s.mAZ) * abz < 0.0f) continue;
      if ((qx - s.mBX) * -abx + (qz - s.mBZ) * -abz < 0.0f) continue;
      // The second field is 1 when the move ends on the side the normal points to, or on the line
      // itself. The share times the move's length gives the distance covered before the line.
      SplitCrossedRecord r{car, dCur >= 0.0f ? 1 : 0, f, std::sqrt(moveSquared), s.mKind, SplitAdditionalPitExit};
      gpMessageChains->ExecuteChain(SPLIT_CROSSED, &r);
    }
  }
}

void SplitManager::Clean() {
  gpMessageChains->UnchainHandler(REPLAY_STATE_CHANGE, &mSplitReplayHandler);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mSplitCarHandler);
  if (mFile.mpData) {  // nothing to close when the file was missing
    mFile.Close();
    // Keeps a later Clean from closing the file again.
    mFile.mpData = nullptr;
  }
  mpSplits = nullptr;
  mSplitCount = 0;
}
