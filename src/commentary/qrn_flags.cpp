/*
 * Turns the marshals' flag messages into spoken remarks, and repeated blue flags into a black-flag
 * offence event. Open chains two message handlers, and Update later reads what they have latched:
 * the waved flag first, then the flags covering the player's sector. The order matters because
 * both steps share yellowSaid, which keeps a yellow just announced as waved from being announced
 * again for the sector. Sector remarks also need the split distances, which Update measures for as
 * long as splitOne is -1.
 */
#include "commentary/qrn_flags.h"

#include <initializer_list>

#include "commentary/commentary_update.h"

namespace GameUpdateCommentary {

namespace {

enum FlagPhrase : int32_t {
  kGreenFlag = 128,
  kWhiteFlag = 199,
  kYellowFlag = 201,
  kSectorClear = 202,
  kSectorFlag1 = 203,
  kSectorFlag2 = 204,
};

constexpr int32_t kBlackFlagOffence = 1024;
constexpr float kKind6MinGap = 15.0f, kKind6SeriesGap = 60.0f;
constexpr float kWhiteFlagGap = 30.0f;
constexpr int32_t kKind6Offences = 2;

// A kind outside 0 to 31 gives no bit, since a shift by 32 or more is undefined. Kind 3 gives 8.
uint32_t KindBit(int32_t kind) { return kind >= 0 && kind < 32 ? 1u << kind : 0u; }

}  // namespace

void CQrnFlags::Open(CCommentaryUpdate* director) {
  gpMessageChains->ChainHandler(WAVE_MARSHALL_FLAG, &mWaved);
  gpMessageChains->ChainHandler(FLAG_COVERAGE_UPDATED, &mCoverage);
  mpDirector = director;
  Reset();
}

void CQrnFlags::Close() {
  gpMessageChains->UnchainHandler(WAVE_MARSHALL_FLAG, &mWaved);
  gpMessageChains->UnchainHandler(FLAG_COVERAGE_UPDATED, &mCoverage);
}

void CQrnFlags::Reset() {
  const float now = World::Now();
  flagsOn = SettingU8("Flags", 0);
  splitOne = -1;
  splitTwo = -1;
  kind6Car = -1;
  kind6Count = 0;
  for (uint32_t& m : sectorMask) m = 0;
  lastWaved = WaveMarshalFlagRecord{};
  lastWaved.mType = kKindGreen;
  // The blue-flag clock starts at now, so blue flags in the first 15 seconds are ignored. The
  // white-flag clock starts 30 seconds back, so an early white flag can still be announced.
  kind6Time = now;
  kind7Time = now - kWhiteFlagGap;
  yellowSaid = 0;
}

void CQrnFlags::Update() {
  const CCommentaryUpdate& d = *mpDirector;
  if (d.mGameplayMode >= kModeQuickRace && d.mGameplayMode <= kModeQuickRaceSeason) return;
  if (!flagsOn) return;
  if (splitOne == -1) MeasureSectors();
  if (d.IsSessionWrappedUp()) return;
  WavedFlag();
  Coverage();
}

void CQrnFlags::MeasureSectors() {
  const int32_t count = World::SplitLineCount();
  for (int32_t i = 0; i < count; ++i) {
    CommSplitLine line;
    if (!World::SplitLine(i, &line) || (line.mKind != 1 && line.mKind != 2)) continue;
    float distance = 0.0f;
    // The midpoint of the split line is projected. A failed projection leaves the split at -1.
    if (!World::ProjectToTrack(0.5f * (line.mAX + line.mBX), 0.5f * (line.mAZ + line.mBZ), &distance)) continue;
    const int32_t metres = static_cast<int32_t>(distance);
    if (line.mKind == 1)
      splitOne = metres;
    else
      splitTwo = metres;
  }
}

void CQrnFlags::WavedFlag() {
  if (!mWaved.mReceived) return;
  CCommentaryUpdate& d = *mpDirector;
  const int32_t k = mWaved.mData.mType;
  switch (k) {
    case kKindYellow:
      if (!yellowSaid) {
        const CommentaryRequest r = MakeRequest(kYellowFlag);
        d.RequestPhraseIfReady(&r, 1);
        yellowSaid = 1;
      }
      break;
    case kKindBlueFlag:
      Kind6Rule();
      break;
    case kKindWhite:
      if (World::Now() - kind7Time > kWhiteFlagGap) {
        const CommentaryRequest r = MakeRequest(kWhiteFlag);
        d.RequestPhrase(&r, 1);
        kind7Time = World::Now();
      }
      break;
    case kKindGreen: {
      const CommentaryRequest r = MakeRequest(kGreenFlag);
      d.RequestPhraseIfReady(&r, 1);
      yellowSaid = 0;
      break;
    }
    default:
      break;
  }
  if (k != kKindYellow) yellowSaid = 0;
  // Stored after the switch, because Kind6Rule must still see the previous flag in lastWaved.
  lastWaved = mWaved.mData;
  mWaved.mReceived = 0;
}

// Counts blue flags shown for one car behind, at least 15 and at most 60 seconds apart, with no
// other flag between. Flags at 20, 40 and 60 seconds after Reset take the count to 1, then 2, and
// the third sends the offence. Each further flag in the series sends it again.
void CQrnFlags::Kind6Rule() {
  const float now = World::Now();
  if (now - kind6Time < kKind6MinGap) return;
  const int32_t behind = mpDirector->mFormation.CarBehindPlayer();
  if (lastWaved.mType != kKindBlueFlag || behind != kind6Car || now - kind6Time > kKind6SeriesGap) {
    kind6Count = 0;
    kind6Car = behind;
  }
  kind6Time = now;
  if (kind6Count >= kKind6Offences) {
    EventOccuredRecord event{kBlackFlagOffence, mpDirector->mPlayerCar};
    SendRecord(EVENT_OCCURED, event);
    kind6Count += 2;
  } else {
    kind6Count += 1;
  }
}

void CQrnFlags::Coverage() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t s = d.mDamage.SectorOf(d.mPlayerCar);
  if (s != playerSector) {
    playerSector = s;
    // Forgetting the mask on entry makes flags already out in this sector count as new for the
    // player.
    if (s >= 0 && s < kSectors) sectorMask[s] = 0;
  }
  if (!mCoverage.mReceived) return;
  mCoverage.mReceived = 0;
  if (splitOne == -1 || s < 0 || s >= kSectors) return;
  uint32_t sets[kSectors] = {};
  const ::FlagCoverageRecord& c = mCoverage.mData;
  const int32_t count = c.mCount < 0 ? 0 : c.mCount > kFlagCoverageEntries ? kFlagCoverageEntries : c.mCount;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t distance = c.mZones[i].mStart;
    const uint32_t bit = KindBit(c.mZones[i].mKind);
    // With splits at 1500 and 3200, a zone starting at 2000 sets a bit in the second sector. A
    // start at 0 or exactly on a split belongs to no sector.
    if (distance > 0 && distance < splitOne)
      sets[0] |= bit;
    else if (distance > splitOne && distance < splitTwo)
      sets[1] |= bit;
    else if (distance > splitTwo)
      sets[2] |= bit;
  }
  const uint32_t now = sets[s], before = sectorMask[s];
  if (now == before) return;
  const int32_t g = d.mGameplayMode;
  for (int32_t kind : {kKindYellow, kKindDoubleYellow, kKindSlippery}) {
    const uint32_t bit = KindBit(kind);
    if ((now & bit) && !(before & bit)) {
      if (kind != kKindSlippery && !yellowSaid) {
        CommentaryRequest r = MakeRequest(kSectorFlag2);
        if (g != kModeChallenge && World::Random() % 2 == 0) r.mPhraseId = kSectorFlag1;
        r.mNumber = s + 1;
        d.RequestPhraseIfReady(&r, 1);
      }
    } else if ((before & bit) && !(now & bit) && (now & (KindBit(kKindNone) | KindBit(kKindSlippery)))) {
      // An empty set is not taken as all clear: a zone of kind none or slippery must be reported
      // in the sector. A mask going from 2 to 1 qualifies, one going from 2 to 0 does not.
      CommentaryRequest r = MakeRequest(kSectorClear);
      r.mNumber = s + 1;
      d.RequestPhraseIfReady(&r, 1);
    }
  }
  sectorMask[s] = now;
}

}  // namespace GameUpdateCommentary
