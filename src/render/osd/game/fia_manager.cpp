/*
 * Chooses which timing or penalty panel to show for the car in focus on view 0 and publishes it as
 * one PANEL_UPDATED record per update. Message handlers store penalties, cards, focus and pit-lane
 * presence between updates. Update then calls the builder for the session type, which fills the
 * shared mRecord and returns a panel type, and afterwards works out the fade and lets a waiting
 * card override the result. The record persists between updates, and the race builder relies on
 * that to keep a panel up. Builders set mRestart to hold a panel at full age zero, so they must
 * run before the fade step.
 */
#include "render/osd/game/fia_manager.h"

#include <cstdlib>
#include <cstring>

#include "ai/ai_queries.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "platform/ee/addr32.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"

namespace {

constexpr int32_t kSessionPresentation = 0, kSessionQualifying = 3, kSessionRace = 5, kSessionTimeTrial = 6,
                  kSessionChallenge = 8;
constexpr int32_t kSectionSplit1 = 1, kSectionSplit2 = 2, kSectionLine = 3;
constexpr int32_t kLapNotTimed = 4, kSecondFlagPitted = 2, kSecondFlagInvalid = 4;
constexpr float kShowSeconds = 6.0f, kAlphaStep = 0.06f;
constexpr float kSplitShort = 5.0f, kSplitLong = 20.0f, kSplitTrigger = 15.0f, kTopEightStart = 17.0f;
constexpr float kCardSeconds = 3.0f, kPositionSeconds = 3.0f;
constexpr int32_t kPitEntryPenaltyMs = 5000;
constexpr int32_t kCardSound = 15;
constexpr char kNoName[] = "NA";

float GameTime() { return Kernel::GetTime(kKernelTaskGame); }
bool ValidCar(int32_t car) { return car >= 0 && car < kCarCount; }

// A missing or failing query gives all zeros, which the builders read as a car on lap 0 with no
// times.
OSDCarTiming Timing(int32_t car) {
  OSDCarTiming t = {};
  if (gOSDQueries.mCarTiming && !gOSDQueries.mCarTiming(car, &t)) t = {};
  return t;
}
OSDSessionTiming Session() {
  OSDSessionTiming s = {};
  // Zero would name car 0, so -1 is needed to mean that there is no fastest lap.
  s.mFastestCar = -1;
  if (gOSDQueries.mSessionTiming) gOSDQueries.mSessionTiming(&s);
  return s;
}
bool HasFastestLap(const OSDSessionTiming& s) { return ValidCar(s.mFastestCar) && s.mFastest[3] != 0; }

// The section index clamped to a split-time entry (a car before its first line counts as past it).
int32_t Section(const OSDCarTiming& r) {
  return r.mSection >= kSectionSplit1 && r.mSection <= kSectionLine ? r.mSection : kSectionLine;
}
// At split 2, for example, the point passed is split 2 and the next is the line; after the line
// the next is split 1.
int32_t PointPassed(int32_t s) {
  return s == kSectionSplit1 ? kFIAPointSplit1 : s == kSectionSplit2 ? kFIAPointSplit2 : kFIAPointLine;
}
int32_t PointNext(int32_t s) {
  return s == kSectionSplit1 ? kFIAPointSplit2 : s == kSectionSplit2 ? kFIAPointLine : kFIAPointSplit1;
}
// The split-time entry of a timing point: split 1, split 2, the line.
int32_t EntryOf(int32_t point) { return point == kFIAPointLine ? 3 : point; }

// Seconds since the car passed its last timing point.
float SplitAge(const OSDCarTiming& r) {
  // Splits count from the start of the lap, so a running time of 42000 ms with split 1 at 38500
  // gives 3.5 s. After the line the running time is itself the age. A pitted car gets 5 s added
  // there, so 1 s after the line reads as 6 s and falls outside the five-second split window.
  const int32_t s = Section(r);
  int32_t ms = r.mRunningLapTime;
  if (s == kSectionLine) {
    if (r.mSecondFlags & kSecondFlagPitted) ms += kPitEntryPenaltyMs;
  } else {
    ms -= r.mSplits[s];
  }
  return static_cast<float>(ms) / 1000.0f;
}

// Positions count from 1 in this code and from 0 in the AI query.
int32_t CarAt(int32_t position) { return AIGetCarAtRacePosition(position - 1); }
int32_t PositionOf(int32_t car) {
  for (int32_t p = 1; p <= kCarCount; ++p)
    if (CarAt(p) == car) return p;
  // A car that is not found is treated as the leader.
  return 1;
}

}  // namespace

int32_t FIASessionCode(int32_t sessionType) {
  // Several session types share a code: race (5) and challenge (8) both give 4, and types 2 and 7
  // both give 1. Anything outside 0 to 8 gives 0.
  static constexpr int32_t kCodes[9] = {0, 5, 1, 2, 3, 4, 6, 1, 4};
  return sessionType >= 0 && sessionType < 9 ? kCodes[sessionType] : 0;
}

void ZETH_SPORTS_CARD_AWARDED_Handler::Handle(void* record) {
  // A card that arrives when the queue is full is dropped. Update reads from the end, so the
  // newest card is shown first.
  if (!record || mpManager->mCardCount >= kFIACardQueue) return;
  const CardAwardedRecord r = ReadRecord<CardAwardedRecord>(record);
  mpManager->mCards[mpManager->mCardCount++] = {r.mCard, r.mTier};
}
void FIALapDeletedHandler::Handle(void* record) {
  if (!record) return;
  const LapDeletionRecord r = ReadRecord<LapDeletionRecord>(record);
  if (!ValidCar(r.mCar)) return;
  mpManager->mDeletedLap[r.mCar] = r.mLap;
  DebugPrintf("Penalty recieved\n");
}
void FIAFocusHandler::Handle(void* record) {
  if (!record) return;
  // The car is stored unchecked; Update falls back to car 0 if it is out of range.
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, view}
  if (r.mValue >= 0 && r.mValue < kPlayerCount) mpManager->mFocus[r.mValue] = r.mCar;
}
// The line-up is kept by pointer and not copied, so the record must stay valid for as long as
// SetCar looks names up in it.
void FIADetailsHandler::Handle(void* record) { mpManager->mpLineup = record; }
void FIAStopGoHandler::Handle(void* record) {
  if (!record) return;
  const PenaltyRecord r = ReadRecord<PenaltyRecord>(record);
  if (!ValidCar(r.mCar)) return;
  mpManager->mStopGoIssued[r.mCar] = r.mLap;
  mpManager->mStopGoKind[r.mCar] = static_cast<int16_t>(r.mReason);
}
void FIAStopGoHandled::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, lap count}
  if (ValidCar(r.mCar)) mpManager->mStopGoServed[r.mCar] = r.mValue;
}
void FIAManagerInPitsHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  // Update clears the mask after publishing, so a car has to be reported again before the next
  // update to still count as in the pit lane.
  if (ValidCar(car)) mpManager->mInPitMask |= 1u << car;
}

FIAManager::FIAManager() { gpDataLog->Register("FIAPanels", &mPanels, DataLogType::Int32); }

void FIAManager::Init() {
  gpMessageChains->ChainHandler(ZETH_SPORTS_CARD_AWARDED, &mCardHandler);
  gpMessageChains->ChainHandler(ADMINISTER_LAP_DELETION, &mLapDeletedHandler);
  gpMessageChains->ChainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler);
  gpMessageChains->ChainHandler(DRIVER_LINEUP, &mDetailsHandler);
  gpMessageChains->ChainHandler(ADMINISTER_STOP_GO_PENALTY, &mStopGoHandler);
  gpMessageChains->ChainHandler(ADMINISTERED_STOP_GO_PENALTY, &mStopGoHandled);
  gpMessageChains->ChainHandler(CAR_IN_THE_PIT_LANE, &mInPitsHandler);
  // Focus and line-up are set here and not in Reset, so a Reset on its own keeps them.
  for (int32_t& f : mFocus) f = 0;
  mpLineup = nullptr;
  Reset();
}

void FIAManager::Reset() {
  for (int c = 0; c < kCarCount; ++c) {
    // With issued and served both at -1 the test "served < issued" is false, which means no
    // stop-go is pending.
    mDeletedLap[c] = mStopGoIssued[c] = mStopGoServed[c] = -1;
    mStopGoKind[c] = kFIAPenaltyKindReset;
  }
  mRecord = {};
  mRecord.mFields[kFIAType] = kFIANone;
  mRecord.mFields[kFIAPenaltyKind] = kFIAPenaltyKindReset;
  mLastType = kFIANone;
  mAlpha = 1.0f;
  mCardCount = 0;
  mCardNoticeTime = 0.0f;
  mInPitMask = 0;
  mFocusInPit = 0;
  mRestart = 0;
  // No car has position 0, so the first race update sees a change of position and picks the
  // position panel.
  mLastPosition = 0;
  mPositionNoticeTime = 0.0f;
  mLastTrigger = 0;
  mPreviousSplitAge = 0.0f;
  mIntervalKind = kIntervalKeep;
}

void FIAManager::Clean() {
  gpMessageChains->UnchainHandler(CAR_IN_THE_PIT_LANE, &mInPitsHandler);
  gpMessageChains->UnchainHandler(ADMINISTERED_STOP_GO_PENALTY, &mStopGoHandled);
  gpMessageChains->UnchainHandler(ADMINISTER_STOP_GO_PENALTY, &mStopGoHandler);
  gpMessageChains->UnchainHandler(DRIVER_LINEUP, &mDetailsHandler);
  gpMessageChains->UnchainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler);
  gpMessageChains->UnchainHandler(ADMINISTER_LAP_DELETION, &mLapDeletedHandler);
  gpMessageChains->UnchainHandler(ZETH_SPORTS_CARD_AWARDED, &mCardHandler);
}

// Name and team of a car into slot `slot` ("NA" without a line-up), and its position.
void FIAManager::SetCar(int slot, int32_t car, int32_t position) {
  const char* name = nullptr;
  const char* team = nullptr;
  if (mpLineup && ValidCar(car)) {
    if (gOSDQueries.mLineupDriverName) name = gOSDQueries.mLineupDriverName(mpLineup, car);
    if (gOSDQueries.mLineupTeamName) team = gOSDQueries.mLineupTeamName(mpLineup, car);
  }
  // The record holds 32-bit integers, so strings travel as addresses and their text must outlive
  // the record's readers.
  mRecord.mFields[kFIANames + slot] = static_cast<int32_t>(Addr32<const char>(name ? name : kNoName).mValue);
  mRecord.mFields[kFIATeams + slot] = static_cast<int32_t>(Addr32<const char>(team ? team : kNoName).mValue);
  // A negative position leaves the field with its earlier value; the qualifying and practice
  // builders pass -1.
  if (position >= 0) mRecord.mFields[kFIAPositions + slot] = position;
}

void FIAManager::Update() {
  const int32_t players = OSDSettingU8("PlayerCount", 0);
  const int32_t session = OSDSettingS32("SessionType", 0);
  // With other player counts nothing is published, except in a time trial.
  if (players != 1 && session != kSessionTimeTrial) return;
  int32_t* f = mRecord.mFields;
  const int32_t k = ValidCar(mFocus[0]) ? mFocus[0] : 0;
  const OSDCarTiming r = Timing(k);
  mFocusInPit = (mInPitMask >> k) & 1u;
  mRecord.SetFloat(kFIAUnusedFloat, 0.0f);
  f[kFIAUnused] = 0;
  f[kFIALaps] = r.mLapCounter;
  mRecord.SetFloat(kFIAAlpha, 1.0f);
  // A served message cancels the penalty whatever its lap number. After this loop mStopGoServed is
  // -1 for every car, so the builders' test "served < issued" comes down to whether a penalty is
  // still recorded.
  for (int c = 0; c < kCarCount; ++c)
    if (mStopGoServed[c] != -1) mStopGoIssued[c] = mStopGoServed[c] = -1;

  int32_t type = kFIANone;
  if (session == kSessionPresentation)
    type = kFIANone;
  else if (session == kSessionQualifying)
    type = BuildQualifying(k);
  else if (session == kSessionRace || session == kSessionChallenge)
    type = BuildRace(k);
  else
    type = BuildPractice(k);

  const int32_t clock = Session().mClock;
  // A new type or a restart sets the age to 0. The alpha is not reset, so a new panel carries on
  // from the current fade level; going from 0 to 1 in steps of 0.06 takes 17 updates.
  if (type != mLastType || mRestart) {
    mLastType = type;
    mChangeTime = clock;
  }
  const float age = static_cast<float>(clock - mChangeTime) / 1000.0f;
  // A restarted panel has age 0, so it rises and never falls; it rises even while restarted every
  // tick, so a panel that faded out and is then held (the pit-lane notice) shows again.
  if (!mRestart && age > kShowSeconds) {
    mAlpha -= kAlphaStep;
    if (mAlpha < 0.0f) mAlpha = 0.0f;
  } else if (age < kShowSeconds) {
    mAlpha += kAlphaStep;
    if (mAlpha > 1.0f) mAlpha = 1.0f;
  }
  mRecord.SetFloat(kFIAAlpha, mAlpha);

  // The card replaces the type after the builder has run, so the race and session state keeps
  // advancing underneath it.
  if (mCardCount > 0) {
    type = kFIACardAward;
    f[kFIACard] = mCards[mCardCount - 1].mCard;
    f[kFIATier] = mCards[mCardCount - 1].mTier;
    const float now = GameTime();
    // A notice time of 0 means the top card has not started yet, so the sound plays once per
    // start.
    if (mCardNoticeTime == 0.0f) {
      if (!InfoPanelPageShown) {
        int32_t sound = kCardSound;
        gpMessageChains->ExecuteChain(FRONTEND_SOUND, &sound);
      }
      mLastType = kFIACardAward;
      // Restarting the age here lets the alpha rise while the card shows, as its three seconds lie
      // within the six before a fade.
      mChangeTime = clock;
      mCardNoticeTime = now;
      mPositionNoticeTime = 0.0f;
    }
    if (now - mCardNoticeTime > kCardSeconds) {
      // Going back to 0 makes the next update start the card below, with its own sound and three
      // seconds. After the last card the type is none.
      mCardNoticeTime = 0.0f;
      if (--mCardCount == 0) type = kFIANone;
    }
  }
  // BuildRace reads this field back in the next update as its starting type.
  f[kFIAType] = type;
  gpMessageChains->ExecuteChain(PANEL_UPDATED, &mRecord);
  mRestart = 0;
  mInPitMask = 0;
}

// Without a reference: the split just passed for 5 s (lap 1 just past the line counts as 6 s old),
// else the running time.
int32_t FIAManager::FirstLapPanel(const OSDCarTiming& r, float q) {
  int32_t* f = mRecord.mFields;
  const int32_t sec = Section(r);
  // Lap 1 has no finished lap behind it to show at the line, so the age is set above the
  // five-second limit and the running time is used.
  const float age = r.mLapCounter == 1 && sec == kSectionLine ? kShowSeconds : q;
  if (age < kSplitShort) {
    f[kFIATimingPoint] = PointPassed(sec);
    f[kFIATime2] = r.mSplits[sec];
    return kFIASplitNoReference;
  }
  f[kFIATime2] = r.mRunningLapTime;
  return kFIARunningTime;
}

// A lap not timed, or one invalidated at the line, shows only the running time.
int32_t FIAManager::LapTimedTests(const OSDCarTiming& r, int32_t type) {
  int32_t* f = mRecord.mFields;
  if (r.mFlags & kLapNotTimed) {
    f[kFIATime1] = 0;
    return kFIARunningTime;
  }
  if ((r.mSecondFlags & kSecondFlagInvalid) && Section(r) == kSectionLine) {
    f[kFIATime1] = r.mRunningLapTime;
    return kFIARunningTime;
  }
  return type;
}

int32_t FIAManager::PitLanePanel(const OSDSessionTiming& s) {
  mRecord.mFields[kFIASessionCode] = FIASessionCode(OSDSettingS32("SessionType", 0));
  mRecord.mFields[kFIATime1] = s.mTimeRemaining > 0 ? s.mTimeRemaining : 0;
  // The restart is renewed in each update that reaches this point, so the notice does not fade
  // while the car is in the pit lane. StopGoPanel holds its notice in the same way until the
  // penalty is served.
  mRestart = 1;
  return kFIAPitLaneSession;
}

int32_t FIAManager::StopGoPanel(int32_t k, int32_t position) {
  SetCar(0, k, position);
  SetCar(1, k, position);
  mRecord.mFields[kFIAPenaltyKind] = mStopGoKind[k];
  mRestart = 1;
  return kFIAStopGo;
}

// Compares the focus car with the session's fastest lap. The age since the last timing point
// decides the panel: under 5 s the split just set, from 5 to 20 s the plain running time, and
// above 20 s the running time against the next point. The checks after that override this choice
// in rising priority, with the pit lane last.
int32_t FIAManager::BuildQualifying(int32_t k) {
  int32_t* f = mRecord.mFields;
  const OSDCarTiming r = Timing(k);
  const OSDSessionTiming s = Session();
  const int32_t sec = Section(r);
  const float q = SplitAge(r);
  SetCar(0, HasFastestLap(s) ? s.mFastestCar : -1, -1);
  SetCar(1, k, -1);
  int32_t type = kFIARunningTime;
  if (r.mLapCounter < 1 || (r.mFlags & kLapNotTimed)) {
    f[kFIATime2] = 0;
  } else if (HasFastestLap(s)) {
    if (q < kSplitShort) {
      type = kFIASplitWithReference;
      f[kFIATimingPoint] = PointPassed(sec);
      f[kFIATime2] = r.mSplits[sec];
      f[kFIATime1] = s.mFastest[sec];
      if (sec == kSectionLine) {
        // If this lap has just become the fastest, comparing it with itself would give zero, so
        // the earlier fastest is used. A lap of 80500 ms that beats 80900 is then shown against
        // 80900, a difference of -400.
        const bool holds = r.mSplits[3] == s.mFastest[3];
        f[kFIATime1] = holds ? s.mPreviousFastest[3] : s.mFastest[3];
        uint32_t e[4] = {};
        if (gOSDQueries.mQualifyPosition && gOSDQueries.mQualifyPosition(k, e) && (e[0] != e[1] || e[2] < e[3])) {
          type = kFIANewQualifyingPosition;
          f[kFIAQualifyingPosition] = static_cast<int32_t>(e[0]);
        }
      }
    } else if (q > kSplitLong) {
      type = kFIARunningWithReference;
      f[kFIATimingPoint] = PointNext(sec);
      // A car that passed split 1 more than 20 s ago is compared with the fastest time at split 2.
      f[kFIATime1] = s.mFastest[EntryOf(PointNext(sec))];
      f[kFIATime2] = r.mRunningLapTime;
      mRestart = 1;
    } else {
      f[kFIATime2] = r.mRunningLapTime;
    }
  } else {
    type = FirstLapPanel(r, q);
  }
  type = LapTimedTests(r, type);
  // The notice appears when the lap after the deleted one begins: a deletion recorded for lap 4
  // shows while the counter is 5, during the first 5 s after the line.
  if (mDeletedLap[k] + 1 == r.mLapCounter && !(r.mSecondFlags & (kSecondFlagPitted | kSecondFlagInvalid)) &&
      q < kSplitShort && sec == kSectionLine) {
    DebugPrintf("REAL NAUGHTY\n");
    mRestart = 1;
    type = kFIALapDeleted;
  }
  return mFocusInPit ? PitLanePanel(s) : type;
}

// Uses the same age windows as BuildQualifying, but the reference is the car's own times: the last
// lap at the splits and the best lap at the line. Without a usable last lap it falls back to
// FirstLapPanel.
int32_t FIAManager::BuildPractice(int32_t k) {
  int32_t* f = mRecord.mFields;
  const OSDCarTiming r = Timing(k);
  const OSDSessionTiming s = Session();
  const int32_t sec = Section(r);
  const float q = SplitAge(r);
  SetCar(0, k, -1);
  SetCar(1, k, -1);
  int32_t type = kFIARunningTime;
  bool firstLap = false;
  if (r.mLapCounter == 0 || (r.mFlags & kLapNotTimed)) {
    f[kFIATime2] = 0;
  } else if (r.mLapCounter > 1 && r.mLastLap[0] + r.mLastLap[1] + r.mLastLap[2] != 0) {
    const bool best = r.mBestLap[0] != 0 || r.mBestLap[1] != 0 || r.mBestLap[2] != 0;
    if (q < kSplitShort && (sec != kSectionLine || best)) {
      type = kFIASplitWithReference;
      f[kFIATimingPoint] = PointPassed(sec);
      f[kFIATime1] = sec == kSectionLine ? r.mBestLap[3] : r.mLastLap[sec];
      f[kFIATime2] = r.mSplits[sec];
    } else if (q < kSplitShort) {
      // At the line without a best lap there is nothing to compare with, so the time is shown
      // without a reference.
      firstLap = true;
    } else if (q > kSplitLong) {
      type = kFIARunningWithReference;
      f[kFIATimingPoint] = PointNext(sec);
      f[kFIATime1] = r.mLastLap[EntryOf(PointNext(sec))];
      f[kFIATime2] = r.mRunningLapTime;
      mRestart = 1;
    } else {
      f[kFIATime2] = r.mRunningLapTime;
    }
  } else {
    firstLap = true;
  }
  if (firstLap) type = FirstLapPanel(r, q);
  type = LapTimedTests(r, type);
  f[kFIALaps] = r.mLapCounter;
  if (mStopGoServed[k] < mStopGoIssued[k]) type = StopGoPanel(k, -1);
  // The pit-lane panel is tested last and so replaces a pending stop-go notice.
  return mFocusInPit ? PitLanePanel(s) : type;
}

int32_t FIAManager::BuildRace(int32_t k) {
  int32_t* f = mRecord.mFields;
  const OSDCarTiming r = Timing(k);
  const OSDSessionTiming s = Session();
  const int32_t sec = Section(r);
  const float q = SplitAge(r);
  const float q0 = mPreviousSplitAge;
  const float dt = Kernel::GetTimeStep(kKernelTaskGame);
  const int32_t p = PositionOf(k);
  const float now = GameTime();
  // Starts from the type published last time, so a panel stays until a position change, a trigger
  // or a penalty replaces it, or Update fades it out.
  int32_t type = f[kFIAType];

  int32_t trigger = 0;
  // Comparing the age with its previous value makes a trigger fire once per crossing. With a step
  // of 0.02, ages of 0.01 and then 0.03 fire 2 at the line or 4 at a split. Crossing 15 s fires 1
  // after split 2 and 3 otherwise.
  if (q > dt && q0 < dt)
    trigger = sec == kSectionLine ? 2 : 4;
  else if (q > kSplitTrigger && q0 < kSplitTrigger)
    trigger = sec == kSectionSplit2 ? 1 : 3;

  const bool running = mPositionNoticeTime != 0.0f && now - mPositionNoticeTime < kPositionSeconds;
  // A position change takes priority for three seconds, and another change starts them again. A
  // trigger in that time picks no panel, though it is still stored in mLastTrigger.
  if (p != mLastPosition || running) {
    type = kFIARacePosition;
    if (p != mLastPosition || !running) {
      mPositionNoticeTime = now;
      mRestart = 1;
    }
  } else {
    mPositionNoticeTime = 0.0f;
    if (r.mLapCounter >= 1 && trigger != 0) {
      // The value runs from 0 to 255, so a range of 64 is a quarter of the cases. For triggers 1
      // and 3 the last quarter picks nothing and the current panel stays.
      const int32_t rnd = std::rand() & 0xFF;
      int32_t pick = -1, kind = kIntervalKeep;
      switch (trigger) {
        case 1:
        case 3:
          if (rnd < 64)
            pick = kFIARacePosition;
          else if (rnd < 128)
            pick = kFIALeaderLaps;
          else if (rnd < 192 && p < kCarCount)
            pick = kFIAInterval, kind = kIntervalBehind;
          break;
        case 2: {
          // The lap just finished is the counter minus 1. If it is this car's and the session's
          // fastest, it beats the random choice.
          const bool fastest = HasFastestLap(s) && s.mFastestCar == k && s.mFastestLapNumber == r.mLapCounter - 1;
          if (fastest)
            pick = kFIAFastestLap, kind = mIntervalKind;
          else if (rnd < 64 && p >= 2)
            pick = kFIAInterval, kind = kIntervalLeader;
          else if (rnd < 192 && p >= 2)
            pick = kFIAInterval, kind = kIntervalAhead;
          else if (r.mLapCounter >= 4)
            pick = kFIALastLapComparison;
          break;
        }
        default:
          if (rnd < 96 && p >= 2)
            pick = kFIAInterval, kind = kIntervalLeader;
          else if (rnd >= 96 && rnd < 192 && p >= 2)
            pick = kFIAInterval, kind = kIntervalAhead;
          break;
      }
      if (pick >= 0) {
        type = pick;
        mRestart = 1;
      }
      // This is stored even without a pick. An interval panel that stays on then has kind
      // kIntervalKeep, and the switch below leaves its names and times as they were.
      mIntervalKind = kind;
    }
  }

  const int32_t leader = CarAt(1);
  const OSDCarTiming lr = Timing(leader);
  if (mLastTrigger == 1 || mLastTrigger == 3) {
    // The top-eight panel normally starts at 17 s and would begin to fade at 23 s. Restarting its
    // age at 20 s, while the last rows are still appearing, moves that to 26 s.
    if (type == kFIATopEight && q > kSplitLong && q0 <= kSplitLong) mRestart = 1;
    // The leader's lap count gives way to the top eight 17 s after the timing point, or straight
    // away while the leader has completed fewer than two laps.
    if (type == kFIALeaderLaps && ((q > kTopEightStart && q0 <= kTopEightStart) || lr.mLapCounter < 3))
      type = kFIATopEight;
  }

  auto lapTime = [&](int32_t car) {
    return gOSDQueries.mRaceTime ? gOSDQueries.mRaceTime(car) : Timing(car).mSplits[0];
  };
  switch (type) {
    case kFIAInterval: {
      if (mIntervalKind == kIntervalKeep) break;
      const bool behind = mIntervalKind == kIntervalBehind;
      // The last car has nobody behind it and the leader nobody ahead, and no interval is given
      // before lap 2.
      if ((behind ? p >= kCarCount : p < 2) || r.mLapCounter < 2) {
        type = kFIANone;
        break;
      }
      // Slot 0 takes the car further back and slot 1 the one further ahead. For a focus car in
      // fifth, the pairs are 6 and 5 for behind, 5 and 4 for ahead, and 5 and 1 for leader.
      const int32_t a = behind ? CarAt(p + 1) : k;
      const int32_t pa = behind ? p + 1 : p;
      const int32_t b = behind ? k : mIntervalKind == kIntervalLeader ? leader : CarAt(p - 1);
      const int32_t pb = behind ? p : mIntervalKind == kIntervalLeader ? 1 : p - 1;
      SetCar(0, a, pa);
      SetCar(1, b, pb);
      // Both times stay 0 when the cars are on different laps, or when the car behind has not
      // reached the same timing point. The case runs again while the panel stays, so the times
      // fill in once that car arrives.
      f[kFIATime1] = f[kFIATime2] = 0;
      const OSDCarTiming ra = Timing(a), rb = Timing(b);
      if (ra.mLapCounter != rb.mLapCounter) break;
      if (behind) {
        if (Section(ra) == sec) {
          // Entry 0 is the race time at the start of the lap, so adding the split gives the race
          // time at that point.
          f[kFIATime1] = ra.mSplits[0] + ra.mSplits[sec];
          f[kFIATime2] = rb.mSplits[0] + rb.mSplits[sec];
        }
      } else if (sec == kSectionLine) {
        f[kFIATime1] = mIntervalKind == kIntervalLeader ? lapTime(a) : ra.mSplits[0];
        f[kFIATime2] = mIntervalKind == kIntervalLeader ? lapTime(b) : rb.mSplits[0];
      } else {
        f[kFIATime1] = ra.mSplits[0] + ra.mSplits[sec];
        f[kFIATime2] = rb.mSplits[0] + rb.mSplits[sec];
      }
      break;
    }
    case kFIATopEight:
      for (int j = 0; j < kFIANameSlots; ++j) {
        // Rows appear half a second apart, the first after 17 s and the eighth after 20.5 s.
        // Position 0 marks a row that is not due yet.
        if (q > kTopEightStart + 0.5f * static_cast<float>(j)) {
          SetCar(j, CarAt(j + 1), j + 1);
        } else {
          f[kFIAPositions + j] = 0;
        }
      }
      break;
    case kFIALeaderLaps:
      // The counter includes the lap in progress, so one is taken off, and the result is kept from
      // going below 0.
      f[kFIALaps] = lr.mLapCounter - 1 > 0 ? lr.mLapCounter - 1 : 0;
      break;
    case kFIAFastestLap:
      SetCar(0, s.mFastestCar, -1);
      SetCar(1, s.mFastestCar, -1);
      f[kFIALaps] = s.mFastestLapNumber;
      f[kFIATime1] = f[kFIATime2] = s.mFastest[3];
      break;
    case kFIALastLapComparison: {
      const bool leads = p <= 1;
      // The leader is compared with the car behind and the others with the car ahead; slot 0 is
      // again the car further back.
      const int32_t a = leads ? CarAt(p + 1) : k, b = leads ? k : CarAt(p - 1);
      SetCar(0, a, leads ? p + 1 : p);
      SetCar(1, b, leads ? p : p - 1);
      const OSDCarTiming ra = Timing(a), rb = Timing(b);
      f[kFIATime1] = ra.mSplits[3];
      f[kFIATime2] = rb.mSplits[3];
      f[kFIATime3] = ra.mLastLap[3];
      f[kFIATime4] = rb.mLastLap[3];
      break;
    }
    default:
      SetCar(0, k, p);
      SetCar(1, k, p);
      break;
  }
  // Tested after the switch, so a pending stop-go overrides any race panel and rewrites both name
  // slots.
  if (mStopGoServed[k] < mStopGoIssued[k]) type = StopGoPanel(k, p);
  mLastPosition = p;
  if (trigger != 0) mLastTrigger = trigger;
  // Stored last because the trigger tests of the next update need this update's age.
  mPreviousSplitAge = q;
  return type;
}
