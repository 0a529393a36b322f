/*
 * Collects car, camera, pit, event and flag messages and turns them into a panel record for each
 * view. The handlers store their input between updates; BuildView combines it with lap timing and
 * challenge state fetched through gOSDQueries, and Update sends the result with OSD_PANEL_UPDATE.
 * Some inputs are used up by being shown: event notices and the marked car are cleared by the view
 * that reports them, the pit lane mask once all views are built. CAR_UPDATED also starts driver
 * animations directly, without waiting for Update.
 */
#include "render/osd/game/osd_manager.h"

#include <cmath>
#include <cstring>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"

namespace {

constexpr int32_t kSessionPresentation = 0, kSessionQualifying = 3, kSessionRace = 5, kSessionChallenge = 8;
constexpr int32_t kGameplayTimeChallenge = 6, kGameplayOvertakingOnslaught = 9;
constexpr int32_t kQualifyingLaps = 12, kDefaultRaceLaps = 5;
constexpr float kSplitShowSeconds = 4.0f;
constexpr float kLowFuel = 2.5f;
constexpr int32_t kPitTimerStep = 100;
constexpr float kUpsideDownY = -0.8f;
constexpr int32_t kEventNotice = 16, kEventMarked = 0x2000;

float GameTime() { return Kernel::GetTime(kKernelTaskGame); }

void SendAnimation(int32_t car, int32_t kind) {
  DriverAnimationRequest r{car, kind, 0, 1.0f};
  gpMessageChains->ExecuteChain(DRIVER_ANIMATION_BEGIN, &r);
}

bool ValidCar(int32_t car) { return car >= 0 && car < kCarCount; }

}  // namespace

// Built from its bits to fix the exact value, one float step above 3.6f; memcpy reads them without
// breaking the aliasing rules.
float OSDSpeedFactor() {
  const uint32_t bits = 0x40666667u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

int32_t OSDSpeedKmh(const float v[4]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return static_cast<int32_t>(length * OSDSpeedFactor());
}

void OSDFocusHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, view}
  if (r.mValue >= 0 && r.mValue < kPlayerCount) mpManager->mFocus[r.mValue] = r.mCar;
}

void OSDCameraHandler::Handle(void* record) {
  if (record) mpManager->mCameraMode = static_cast<const PlayerCameraData*>(record)->SourceMode;
}

void OSDCarHandler::Handle(void* record) {
  const auto* d = static_cast<const CarUpdateData*>(record);
  if (!d || !ValidCar(d->mCarIndex)) return;
  OSDManager::CarState& c = mpManager->mCars[d->mCarIndex];
  const float t = GameTime();
  const int32_t gear = d->mGear;
  c.mRevs = static_cast<int32_t>(d->mEngineSpeed);
  // mNextCheck moves only after an idle gesture and then holds back all three animations until it
  // has passed. The gear is still stored below, so a change in that time is not animated late.
  if (c.mNextCheck < t) {
    if (d->mStateWord != 0 && c.mStatus == 0) {
      SendAnimation(d->mCarIndex, kStatusStart);
    } else if (gear != c.mPreviousGear) {
      SendAnimation(d->mCarIndex, gear > c.mPreviousGear ? kGearUp : kGearDown);
      if (c.mLastAnimation < t) c.mLastAnimation = t;
    } else if (gear >= 7 && c.mLastAnimation < t - 2.0f) {
      SendAnimation(d->mCarIndex, (c.mIdleCounter & 1) ? kGestureIdleA : kGestureIdleB);
      ++c.mIdleCounter;
      // Setting the mark in the future spaces the gestures: the test above passes again after t +
      // 47 or t + 182, and a gear change before the mark does not pull it back.
      c.mLastAnimation = t + (mpManager->mShortIdle ? 45.0f : 180.0f);
      c.mNextCheck = t + 2.0f;
    }
  }
  c.mPreviousGear = gear;
  c.mGear = gear;
  c.mSpeed = OSDSpeedKmh(d->mVelocity);
  c.mStatus = d->mStateWord;
  c.mFuel = d->mScalar7;
  const float x = d->mOrientation[0], z = d->mOrientation[2];
  // For a unit quaternion this is the y part of the car's up axis: 1 upright, 0 on its side, -1 on
  // its roof. Below -0.8 means a tilt of more than about 143 degrees.
  c.mUpsideDown = 1.0f - 2.0f * (x * x + z * z) < kUpsideDownY ? 1 : 0;
}

void OSDPitCrewHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, request kind}
  if (!ValidCar(r.mCar)) return;
  OSDManager::PitRequest& p = mpManager->mPit[r.mCar];
  // Request kinds add up as bits and leave running timers alone; kind 0 wipes the request with its
  // timers.
  if (r.mValue != 0) {
    p.mPending = 1;
    p.mBits |= r.mValue;
  } else {
    p = {};
  }
}

void OSDEventHandler::Handle(void* record) {
  if (!record) return;
  const EventOccuredRecord r = ReadRecord<EventOccuredRecord>(record);
  if (!ValidCar(r.mCar)) return;
  if (r.mCode == kEventNotice) mpManager->mEventFlag[r.mCar] = 1;
  if (r.mCode == kEventMarked) mpManager->mMarkedCar = r.mCar;
}

void OSDInPitsHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (ValidCar(car)) mpManager->mInPitsMask |= 1u << car;
}

void OSDAIHandler::Handle(void* record) {
  if (!record) return;
  const auto* r = static_cast<const CarTrackDistancesRecord*>(record);
  for (int i = 0; i < kCarCount; ++i) mpManager->mDistance[i] = r->mTrackDistance[i];
}

// Only the pointer is kept and BuildView reads through it later, so the sender's record has to
// outlive this call.
void OSDFlagDetailHandler::Handle(void* record) { mpManager->mpFlagTable = record; }

OSDManager::OSDManager() = default;

void OSDManager::Init() {
  auto& c = *gpMessageChains;
  c.ChainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler);
  c.ChainHandler(PLAYER_CAMERA_UPDATED, &mCameraHandler);
  c.ChainHandler(CAR_UPDATED, &mCarHandler);
  c.ChainHandler(PIT_CREW_PIT_REQUEST, &mPitCrewHandler);
  c.ChainHandler(EVENT_OCCURED, &mEventHandler);
  c.ChainHandler(CAR_IN_THE_PIT_LANE, &mInPitsHandler);
  c.ChainHandler(CAR_TRACK_DISTANCES, &mAIHandler);
  c.ChainHandler(FLAG_COVERAGE_UPDATED, &mFlagDetailHandler);
  for (int32_t& f : mFocus) f = 0;
  Reset();
}

void OSDManager::Reset() {
  for (CarState& c : mCars) c = {};
  for (PitRequest& p : mPit) p = {};
  for (int32_t& e : mEventFlag) e = 0;
  mMarkedCar = -1;
  mpFlagTable = nullptr;
  mInPitsMask = 0;
  mShortIdle = OSDSettingExists("GameType") && OSDSettingU8("GameType", 1) == 0 ? 1 : 0;
}

void OSDManager::Clean() {
  auto& c = *gpMessageChains;
  c.UnchainHandler(FLAG_COVERAGE_UPDATED, &mFlagDetailHandler);
  c.UnchainHandler(CAR_TRACK_DISTANCES, &mAIHandler);
  c.UnchainHandler(CAR_IN_THE_PIT_LANE, &mInPitsHandler);
  c.UnchainHandler(EVENT_OCCURED, &mEventHandler);
  c.UnchainHandler(PIT_CREW_PIT_REQUEST, &mPitCrewHandler);
  c.UnchainHandler(CAR_UPDATED, &mCarHandler);
  c.UnchainHandler(PLAYER_CAMERA_UPDATED, &mCameraHandler);
  c.UnchainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler);
}

void OSDManager::BuildView(int32_t view, OSDPanelData* record) {
  s32* f = record->mFields;
  const int32_t k = ValidCar(mFocus[view]) ? mFocus[view] : 0;
  OSDCarTiming r{};
  if (gOSDQueries.mCarTiming) gOSDQueries.mCarTiming(k, &r);
  OSDSessionTiming best{};
  best.mFastestCar = -1;
  if (gOSDQueries.mSessionTiming) gOSDQueries.mSessionTiming(&best);
  const int32_t mode = gOSDQueries.mGameplayMode ? gOSDQueries.mGameplayMode() : 0;
  const int32_t session = OSDSettingS32("SessionType", 0);
  const CarState& car = mCars[k];
  f[kOSDView] = view;
  f[kOSDCar] = k;
  f[kOSDChallenge] = 0;

  // 1-2. Time mode and time.
  const int32_t L = r.mRunningLapTime, s = r.mSection;
  const int32_t splitIndex = s >= 1 && s <= 3 ? s : 0;
  // Seconds since the last timing point; in section 3 the running time is itself the age. With L
  // at 31500 and split 1 at 30000 the age is 1.5, so the split still shows.
  const float age = static_cast<float>(s == 3 ? L : L - r.mSplits[splitIndex]) / 1000.0f;
  int32_t timeMode = kTimeModeRunning, time = L, delta = 0;
  if (best.mFastest[3] == 0) {
    if (age > kSplitShowSeconds || s == 3) {
      timeMode = kTimeModeRunning;
    } else {
      timeMode = kTimeModeSplit;
      time = r.mSplits[splitIndex];
    }
  } else if (age > kSplitShowSeconds) {
    timeMode = kTimeModeRunning;
  } else if (r.mLapCounter < 2 && mode == kGameplayTimeChallenge && s == 3) {
    timeMode = kTimeModeRunning;
  } else {
    time = r.mSplits[splitIndex];
    delta = time - best.mFastest[splitIndex];
    // The time equals the best, as when this lap set it, so the best before it is used: 30000
    // against an earlier 30400 gives -400. With 0 as the earlier best, delta equals time and the
    // split is shown alone.
    if (delta == 0) delta = time - best.mPreviousFastest[splitIndex];
    timeMode = delta == time ? kTimeModeSplit : kTimeModeDelta;
  }
  if (s == 3 && (r.mSecondFlags & 4)) {
    timeMode = kTimeModeRunning;
    time = L;
  }
  // Comes after the cases above so that it overrides them with a zero delta; only the no-lap case
  // below still changes the mode.
  if (r.mFlags & 4) {
    timeMode = kTimeModeDelta;
    time = 0;
    delta = 0;
  }

  // 3. Reference time at the next timing point.
  const int32_t next = s == 1 ? 2 : s == 2 ? 3 : 1;
  int32_t reference = r.mLastLap[next];
  if (reference == 0 && session != kSessionQualifying) {
    // For sections 0 to 3 n is next + 1, so the sum runs from entry 0 up to the next point:
    // section 1 adds entries 0, 1 and 2.
    const int32_t n = s == 3 ? 2 : s + 2;
    reference = 0;
    for (int32_t i = 0; i < n && i < 4; ++i) reference += r.mBestSectors[i];
  }
  if (mode == kGameplayTimeChallenge) reference = best.mFastest[next];

  // 4. Position.
  int32_t position = 0;
  // Race positions count from 0 and the panel from 1. The 0 that stays when the car is not found
  // is also what sessions other than race and challenge send.
  for (int32_t p = 0; p < kCarCount; ++p)
    if (AIGetCarAtRacePosition(p) == k) {
      position = p + 1;
      break;
    }
  // 5. No lap yet.
  if (r.mLapCounter <= 0) timeMode = kTimeModeNoLap;

  // 6. By session kind.
  int32_t raceLaps = 0;
  if (session == kSessionRace) {
    raceLaps = OSDSettingU8("RaceLength", kDefaultRaceLaps);
  } else if (session == kSessionChallenge) {
    f[kOSDChallenge] = 1;
    OSDChallengeState ch{};
    if (gOSDQueries.mChallenge) gOSDQueries.mChallenge(&ch);
    for (int i = 0; i < 3; ++i) f[kOSDTargets + i] = ch.mTargets[i];
    f[kOSDChallengeValue] = ch.mResult;
  } else if (session == kSessionQualifying) {
    raceLaps = kQualifyingLaps;
    position = 0;
  } else {
    position = 0;
  }
  int32_t lap = r.mLapCounter > 1 ? r.mLapCounter : 1;
  // A counter past the distance is held at the last lap: 6 of 5 shows as 5. A raceLaps of 0 means
  // no limit.
  if (raceLaps != 0 && lap > raceLaps) lap = raceLaps;
  f[kOSDLap] = lap;
  f[kOSDRaceLaps] = raceLaps;
  f[kOSDRevs] = car.mRevs;
  f[kOSDGear] = car.mGear;
  f[kOSDSpeed] = car.mSpeed;
  f[kOSDTime] = time;
  f[kOSDDelta] = delta;
  f[kOSDTimeMode] = timeMode;
  f[kOSDPosition] = position;
  f[kOSDReference] = reference;

  // 7. OSD level.
  int32_t level = OSDSettingU8("OSDLevel", 0);
  // The mask lasts for one Update, so a car in the pit lane keeps level 0 only while
  // CAR_IN_THE_PIT_LANE keeps arriving.
  if (session == kSessionPresentation || (mInPitsMask & (1u << k))) level = 0;
  f[kOSDLevel] = level;

  // 8. Fuel and pit requests.
  if (OSDSettingU8("FuelDepletion", 0)) {
    // Fuel of 2.0 sets both notices, an empty tank only the second. A pending pit request can
    // overwrite them below.
    f[kOSDNotice2] = car.mFuel <= kLowFuel ? 1 : 0;
    f[kOSDNotice1] = car.mFuel <= kLowFuel && car.mFuel > 0.0f ? 1 : 0;
  } else {
    f[kOSDNotice1] = f[kOSDNotice2] = 0;
  }
  f[kOSDNotice3] = 0;
  // The timers count 100 per update for each car, however many views follow it: the first view's
  // pass advances them and later views of the same car show the same values.
  PitRequest& pit = mPit[k];
  if (pit.mPending) {
    if (!(mPitAdvanced & (1u << k))) {
      mPitAdvanced |= 1u << k;
      // The first timer is advanced before it is shown, the other two after. From zeroed timers
      // with only bit 1 set, the first pass stores 100, 0 and -1, the next 200, 100 and -1, where
      // -1 leaves the field alone.
      pit.mTimers[0] += kPitTimerStep;
      mPitShown[k][0] = pit.mTimers[0];
      mPitShown[k][1] = (pit.mBits & 1) ? pit.mTimers[1] : -1;
      mPitShown[k][2] = (pit.mBits & 2) ? pit.mTimers[2] : -1;
      if (pit.mBits & 1) pit.mTimers[1] += kPitTimerStep;
      if (pit.mBits & 2) pit.mTimers[2] += kPitTimerStep;
    }
    f[kOSDNotice1] = mPitShown[k][0];
    if (mPitShown[k][1] >= 0) f[kOSDNotice2] = mPitShown[k][1];
    if (mPitShown[k][2] >= 0) f[kOSDNotice3] = mPitShown[k][2];
  }

  // 9. Flag zone.
  if (mpFlagTable && OSDSettingU8("Flags", 0)) {
    const auto* table = static_cast<const FlagCoverageRecord*>(mpFlagTable);
    // -1 stands for no zone. Both zone ends are exclusive, and where zones overlap the last match
    // wins.
    f[kOSDFlagZone] = -1;
    const int32_t count = table->mCount < 0 ? 0 : table->mCount > 20 ? 20 : table->mCount;
    for (int32_t i = 0; i < count; ++i) {
      const FlagCoverageZone& z = table->mZones[i];
      if (static_cast<float>(z.mStart) < mDistance[k] && mDistance[k] < static_cast<float>(z.mEnd))
        f[kOSDFlagZone] = z.mKind;
    }
  }

  // 10. One-shot notices.
  f[kOSDEventNotice] = 0;
  // The first view to follow the car uses up the flag, so a second view on the same car gets 0.
  if (mEventFlag[k]) {
    f[kOSDEventNotice] = 1;
    mEventFlag[k] = 0;
  }
  f[kOSDMarkedCar] = -1;
  if (mMarkedCar == k) {
    f[kOSDMarkedCar] = k;
    mMarkedCar = -1;
  }

  // 11. Upside down.
  const bool breakers = gOSDQueries.mGameBreakersEnabled && gOSDQueries.mGameBreakersEnabled();
  f[kOSDUpsideDown + k] = car.mUpsideDown && (mCameraMode == 0 || mCameraMode == 2) && !breakers ? 1 : 0;

  // 12-13.
  if (mode == kGameplayOvertakingOnslaught) {
    OSDChallengeState ch{};
    if (gOSDQueries.mChallenge) gOSDQueries.mChallenge(&ch);
    // Has to follow the session block, which can fill the same word with the third challenge
    // target.
    f[kOSDTargets + 2] = ch.mOvertakingCountdown;
  }
  const float noticeEnd = gOSDQueries.mPenaltyNoticeEnd ? gOSDQueries.mPenaltyNoticeEnd() : -1.0f;
  f[kOSDPenaltyNotice] = GameTime() < noticeEnd ? 1 : 0;
}

void OSDManager::Update() {
  // One record serves all views, so fields written only under a condition, such as the flag zone,
  // carry over from the previous view.
  OSDPanelData record{};
  mPitAdvanced = 0;
  for (int32_t view = 0; view < kPlayerCount; ++view) {
    BuildView(view, &record);
    gpMessageChains->ExecuteChain(OSD_PANEL_UPDATE, &record);
  }
  mInPitsMask = 0;
}
