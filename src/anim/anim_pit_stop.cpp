/*
 * Runs the pit crews by turning pit-lane messages into scripts on a module player, and the event
 * bits of those scripts back into messages for the driver, the nose and the cameras. The chained
 * handlers just latch flags and values per car; Update acts on them in a fixed order and clears
 * the flags it has used. A car has at most one crew instance, with a state that decides how its
 * time runs and what is drawn, and a garage may hold a further instance of its own. Init chains
 * the handlers and loads the module, Reset clears the running state, and Clean undoes Init.
 */
#include "anim/anim_pit_stop.h"

#include <cstdio>
#include <cstring>

#include "anim/anim_ids.h"
#include "anim/anim_module_access.h"
#include "anim/anim_queries.h"
#include "anim/anim_race_reads.h"
#include "anim/anim_requests.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/race_event_messages.h"
#include "core/settings.h"

namespace {

// Rows are indexed by the script kind and columns by the car's variant. Update starts scripts from
// the copies in mScriptNames, which FillScriptNames adapts to the side the pits are on.
constexpr const char* kScriptNames[kPitScriptKinds][2] = {
    {"pit_normal_21", "pit_normal_22"},
    {"pit_gunfail_21", "pit_gunfail_22"},
    {"pit_nose_21", "pit_nose_22"},
    {"pit_nose_21_nonose", "pit_nose_22_nonose"},
    {"pit_fuelfumble_21", "pit_fuelfumble_21"},
    {"pit_wheelfumble_21", "pit_wheelfumble_21"},
    {"pit_normal_10sec", "pit_normal_10sec"},
    {"pit_nonstop", "pit_nonstop"},
};
// Started by this name on either side of the track, as it does not pass through FillScriptNames.
constexpr const char* kIdleScript = "pit_default";
constexpr const char* kNoNoseSuffix = "_nonose";

// The order must match the Label enumerators, because Init resolves the names by position and Bit
// looks them up by enumerator.
constexpr const char* kLabelNames[AnimPitStop::kLabelCount] = {"CARSTOP",       "CARUP",   "CARDOWN", "STALL",
                                                               "CARDOWN_STALL", "NOSEON",  "NOSEOFF", "FLWDONE",
                                                               "FRWDONE",       "RLWDONE", "RRWDONE"};
// The position in this list is the camera number sent with PIT_CAMERA_SWITCH, so PIT_CAMERA_LOLLY
// is camera 2; reordering the names would switch to the wrong cameras.
constexpr const char* kCameraLabelNames[kPitCameraBits] = {
    "PIT_CAMERA_LEFT", "PIT_CAMERA_RIGHT", "PIT_CAMERA_LOLLY", "PIT_CAMERA_STADIUM", "PIT_CAMERA_REFUEL",
    "PIT_CAMERA_JACK", "PIT_CAMERA_OUT",   "PIT_CAMERA_EXIT",  "PIT_CAMERA_TRAVEL",  "PIT_CAMERA_TRAVEL2",
    "PIT_CAMERA_HELI", "PIT_CAMERA_REAR",  "PIT_CAMERA_FRONT", "PIT_CAMERA_LOOKIN",  "PIT_CAMERA_END"};

// Links an exact actor name to the two display words that ClassifyActors stores: the kind goes
// into the first and the index, where there is one, into the second.
struct PartName {
  const char* mName;
  PitPartKind mKind;
  s32 mIndex;  // -1: the part index stays as it is
};
// The wheel indices must keep the order of kWheelDone in SendInstance, front left 0 to rear right
// 3.
constexpr PartName kPartNames[] = {
    {"None", PitPartKind::kNone, -1},
    {"Car", PitPartKind::kCar, -1},
    {"WheelOff_FrontLeft", PitPartKind::kWheelOff, 0},
    {"WheelOff_FrontRight", PitPartKind::kWheelOff, 1},
    {"WheelOff_RearLeft", PitPartKind::kWheelOff, 2},
    {"WheelOff_RearRight", PitPartKind::kWheelOff, 3},
    {"WheelOn_FrontLeft", PitPartKind::kWheelOn, 0},
    {"WheelOn_FrontRight", PitPartKind::kWheelOn, 1},
    {"WheelOn_RearLeft", PitPartKind::kWheelOn, 2},
    {"WheelOn_RearRight", PitPartKind::kWheelOn, 3},
    {"Nose_Off", PitPartKind::kNoseOff, 0},
    {"Nose_On", PitPartKind::kNoseOn, 0},
};

// The unsigned comparison covers both bounds at once: -1 becomes 0xFFFFFFFF and fails.
bool ValidCar(s32 car) { return static_cast<u32>(car) < static_cast<u32>(kCarCount); }

void SendCarMessage(int id, s32 car) {
  CarNumberRecord r{car};
  if (gpMessageChains) SendRecord(id, r);
}
// The request goes out on the chain that mPitScript itself listens to, so it comes back as a
// latched flag for the script step of Update.
void SendPitScript(s32 car) {
  PitScriptUpdateRecord r{car, 0, 1, 1};
  if (gpMessageChains) SendRecord(PIT_SCRIPT_UPDATE, r);
}
void SendCameraSwitch(s32 camera, s32 on) {
  PitCameraSwitchRecord r{camera, on};
  if (gpMessageChains) SendRecord(PIT_CAMERA_SWITCH, r);
}

}  // namespace

// Derived handlers pass their longer records here, so each of those records must begin with the
// car number. Several messages for one car before the next Update merge into a single flag.
void AnimCarFlagHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (!ValidCar(car)) return;
  mCars[car] = 1;
  mAnyCar = 1;
}
void AnimCarFlagHandler::Reset() {
  std::memset(mCars, 0, sizeof mCars);
  mAnyCar = 0;
}

void AnimCarInHandler::Handle(void* record) {
  if (!record) return;
  const PitLaneEntryRecord r = ReadRecord<PitLaneEntryRecord>(record);
  // The car is tested here as well as in the base handler, because it indexes mPitBox below.
  if (!ValidCar(r.mCar)) return;
  AnimCarFlagHandler::Handle(record);
  mPitBox[r.mCar] = r.mPitBox;
}
void AnimCarInHandler::Reset() {
  AnimCarFlagHandler::Reset();
  std::memset(mPitBox, 0, sizeof mPitBox);
}

// The two values live for different times: Update clears mAnnounced at its next pass but goes on
// reading mArrival while the crew waits, so a repeated message refreshes the countdown.
void AnimCarStoppingHandler::Handle(void* record) {
  if (!record) return;
  const CarAboutToReachPitRecord r = ReadRecord<CarAboutToReachPitRecord>(record);
  if (!ValidCar(r.mCar)) return;
  mArrival[r.mCar] = r.mSeconds;
  mAnnounced[r.mCar] = 1;
}
void AnimCarStoppingHandler::Reset() {
  std::memset(mArrival, 0, sizeof mArrival);
  std::memset(mAnnounced, 0, sizeof mAnnounced);
}

void AnimCarStoppedHandler::Handle(void* record) {
  if (!record) return;
  // A stop anywhere but in the pit box raises no flag, so the crew does not react to it.
  if (ReadRecord<CarStoppedInPitRecord>(record).mWhere == kCarStoppedInPitBox) AnimCarFlagHandler::Handle(record);
}

// Keeps the pointer and not a copy, so the record has to stay valid until Update reads it. A null
// record still raises the flag; Update then reads no entries but does place the garages.
void AnimLineupHandler::Handle(void* record) {
  mpLineup = record;
  mFlag = 1;
}
void AnimLineupHandler::Reset() {
  mpLineup = nullptr;
  mFlag = 0;
}

// A later message for the same car overwrites the earlier values, so the last one before Update
// counts.
void AnimPitScriptHandler::Handle(void* record) {
  if (!record) return;
  const PitScriptUpdateRecord r = ReadRecord<PitScriptUpdateRecord>(record);
  if (!ValidCar(r.mCar)) return;
  AnimCarFlagHandler::Handle(record);
  mKind[r.mCar] = r.mKind;
  mUseDamage[r.mCar] = r.mUseDamage;
  mStart[r.mCar] = r.mStart;
}

// ---------------------------------------------------------------------------------------------

void AnimPitStop::FillScriptNames(bool pitsOnLeft) {
  for (s32 k = 0; k < kPitScriptKinds; ++k) {
    for (s32 v = 0; v < 2; ++v) {
      const char* name = kScriptNames[k][v];
      char* out = mScriptNames[k][v];
      const char* suffix = std::strstr(name, kNoNoseSuffix);
      if (!pitsOnLeft) {
        std::snprintf(out, kPitScriptNameSize, "%s", name);
      } else if (suffix) {
        // The side goes in front of the ending: pit_nose_21_nonose has 11 characters before the
        // suffix and becomes pit_nose_21_left_nonose.
        std::snprintf(out, kPitScriptNameSize, "%.*s_left%s", static_cast<int>(suffix - name), name, suffix);
      } else {
        std::snprintf(out, kPitScriptNameSize, "%s_left", name);
      }
    }
  }
}

// Sorts the actors into part kinds once per load, so that SendInstance can decide by a number
// instead of comparing names for each track. An unmatched actor becomes kOther, and where the
// table holds -1 the second word from the module is written back as it was.
void AnimPitStop::ClassifyActors() {
  AnimModuleHeader* module = const_cast<AnimModuleHeader*>(AnimPlayerModule(mPlayer));
  const s32 count = AnimActorCount(module);
  for (s32 a = 0; a < count; ++a) {
    const char* name = AnimActorName(module, a);
    s32 display[2];
    GetAnimActorDisplay(module, a, display);
    PitPartKind kind = PitPartKind::kOther;
    for (const PartName& p : kPartNames) {
      if (name && std::strcmp(name, p.mName) == 0) {
        kind = p.mKind;
        if (p.mIndex >= 0) display[1] = p.mIndex;
        break;
      }
    }
    SetAnimActorDisplay(module, a, static_cast<s32>(kind), display[1]);
  }
}

// The message chains must exist before this call, since the pointer is used here without a test.
void AnimPitStop::Init() {
  gpMessageChains->ChainHandler(PLAYER_CAR_ENTERED_PITLANE, &mCarIn);
  gpMessageChains->ChainHandler(PLAYER_CAR_LEFT_PITLANE, &mCarOut);
  gpMessageChains->ChainHandler(CAR_ABOUT_TO_REACH_PIT, &mCarStopping);
  gpMessageChains->ChainHandler(CAR_STOPPED_IN_PIT, &mCarStopped);
  gpMessageChains->ChainHandler(DRIVER_LINEUP, &mLineup);
  gpMessageChains->ChainHandler(ADMINISTER_STOP_GO_PENALTY, &mStopGo);
  gpMessageChains->ChainHandler(ADMINISTERED_STOP_GO_PENALTY, &mStopGoPassed);
  gpMessageChains->ChainHandler(PIT_SCRIPT_UPDATE, &mPitScript);
  gpMessageChains->ChainHandler(PIT_STALL, &mPitStall);
  gpMessageChains->ChainHandler(PLAYER_CHALLENGE_CONTROL_BEGIN, &mChallenge);
  mPlayer.Create(kPitInstanceCount, kPitTrackPlayerCount);
  mLoaded = mPlayer.Load(kPitStopModulePath) ? 1 : 0;
  // -1 marks an unresolved label. The code that uses these tables tests for it before passing the
  // number on as an event bit.
  for (s32& l : mLabels) l = -1;
  for (s32& l : mCameraLabels) l = -1;
  if (mLoaded) {
    for (s32 i = 0; i < kLabelCount; ++i) mPlayer.FindLabel(kLabelNames[i], &mLabels[i]);
    for (s32 i = 0; i < kPitCameraBits; ++i) mPlayer.FindLabel(kCameraLabelNames[i], &mCameraLabels[i]);
    ClassifyActors();
  }
  // Without the query the pits count as being on the right and the base names are used.
  FillScriptNames(gAnimQueries.mPitsOnLeft && gAnimQueries.mPitsOnLeft());
  // Only asks for the announcement; Update sends it on the first pass that finds garage slot 0 and
  // a loaded module.
  mAnnounce = 1;
}

// Leaves the label tables, the script names and the chained handlers of Init in place. The
// instance numbers refer to the player, so they are dropped along with its reset.
void AnimPitStop::Reset() {
  mCarIn.Reset();
  mCarOut.Reset();
  mCarStopping.Reset();
  mCarStopped.Reset();
  mLineup.Reset();
  mStopGo.Reset();
  mStopGoPassed.Reset();
  mPitScript.Reset();
  mPitStall.Reset();
  mChallenge.mFlag = 0;
  mPlayer.Reset();
  for (Car& c : mCars) {
    c.mState = PitCarState::kNone;
    c.mInstance = -1;
  }
  for (Garage& g : mGarages) g.mInstance = -1;
  mInteractive = SettingS32("IPS", 0);
}

// The chains hold the addresses of the member handlers, so this must run before the object goes
// away. The handlers come off in the reverse of the order in which Init chained them.
void AnimPitStop::Clean() {
  mPlayer.Free();
  mLoaded = 0;
  gpMessageChains->UnchainHandler(PLAYER_CHALLENGE_CONTROL_BEGIN, &mChallenge);
  gpMessageChains->UnchainHandler(PIT_STALL, &mPitStall);
  gpMessageChains->UnchainHandler(PIT_SCRIPT_UPDATE, &mPitScript);
  gpMessageChains->UnchainHandler(ADMINISTERED_STOP_GO_PENALTY, &mStopGoPassed);
  gpMessageChains->UnchainHandler(ADMINISTER_STOP_GO_PENALTY, &mStopGo);
  gpMessageChains->UnchainHandler(DRIVER_LINEUP, &mLineup);
  gpMessageChains->UnchainHandler(CAR_STOPPED_IN_PIT, &mCarStopped);
  gpMessageChains->UnchainHandler(CAR_ABOUT_TO_REACH_PIT, &mCarStopping);
  gpMessageChains->UnchainHandler(PLAYER_CAR_LEFT_PITLANE, &mCarOut);
  gpMessageChains->UnchainHandler(PLAYER_CAR_ENTERED_PITLANE, &mCarIn);
}

// Stays true until the script step of Update picks the stop-go script, which clears both penalty
// flags, or until Reset.
bool AnimPitStop::IsStopGoGiven(s32 car) const { return ValidCar(car) && mStopGo.mCars[car] != 0; }
bool AnimPitStop::IsStopGoServed(s32 car) const { return ValidCar(car) && mStopGoPassed.mCars[car] != 0; }

bool AnimPitStop::Bit(s32 instance, s32 label) const {
  const s32 bit = mLabels[label];
  return bit >= 0 && mPlayer.TestEventBit(instance, bit) != 0;
}

// Retires the animation of each track in use and sends a stop sound at its last place. Both need
// the id and pose of the track, so they come before StopInstance. The instance number held by the
// car or garage is not touched; the caller has to set it to -1.
void AnimPitStop::StopCar(s32 instance) {
  const s32 tracks = AnimInstanceTrackCount(mPlayer, instance);
  const Mat4 base = OffsetPlacement(AnimInstancePlacement(mPlayer, instance), AnimCarOffset());
  for (s32 i = 0; i < tracks; ++i) {
    AnimTrackView t;
    if (!AnimInstanceTrack(mPlayer, instance, i, &t)) continue;
    SendInactiveAnimation(t.mId);
    const Mat4 at = MulPlacement(t.mPose, base);
    AnimPitSoundRecord s{
        {at.r[3].x, at.r[3].y, at.r[3].z, 1.0f}, kPitSoundStopped, 0, t.mId, AnimClipName(t.mpClip), t.mpTrack, 0};
    if (gpMessageChains) gpMessageChains->ExecuteChain(PIT_SOUND, &s);
  }
  mPlayer.StopInstance(instance, GetAnimIdPool(kAnimPoolPitCrew));
}

// Harmless for a car without a crew. The car's state stays as it was, so a caller that wants
// another one sets it.
void AnimPitStop::StopCarCrew(s32 car) {
  Car& c = mCars[car];
  if (c.mInstance >= 0) {
    StopCar(c.mInstance);
    if (car == mPlayerCar) SendCameraSwitch(0, 0);
  }
  c.mInstance = -1;
}

// Overwrites the car's instance number without stopping the old crew, so the caller stops that
// first. The team is half the car number: cars 6 and 7 both play as team 3. If the script does not
// start, -1 makes the later steps pass over the car.
void AnimPitStop::StartCrew(s32 car, const char* script, const Mat4& placement) {
  s32 instance = -1;
  AnimMatrix m;
  FromMat4(placement, m);
  if (mPlayer.StartScript(script, m, &instance, static_cast<u16>(car / 2), static_cast<u16>(car),
                          GetAnimIdPool(kAnimPoolPitCrew), 0.0f))
    mCars[car].mInstance = instance;
  else
    mCars[car].mInstance = -1;
}

// With conditions set, as for a car's own crew, parts are hidden according to the stop's progress
// and events are sent as sounds. Garage crews are sent without them: each started track is drawn
// and none makes a sound.
void AnimPitStop::SendInstance(s32 instance, s32 car, s32 state, bool conditions) {
  const AnimModuleHeader* module = AnimPlayerModule(mPlayer);
  const Mat4 base = OffsetPlacement(AnimInstancePlacement(mPlayer, instance), AnimCarOffset());
  const u16 team = AnimInstanceTeam(mPlayer, instance);
  const s32 tracks = AnimInstanceTrackCount(mPlayer, instance);
  constexpr Label kWheelDone[kWheelsPerCar] = {kFrontLeftDone, kFrontRightDone, kRearLeftDone, kRearRightDone};
  for (s32 i = 0; i < tracks; ++i) {
    AnimTrackView t;
    if (!AnimInstanceTrack(mPlayer, instance, i, &t)) continue;
    s32 display[2];
    GetAnimActorDisplay(module, t.mActor, display);
    const PitPartKind part = static_cast<PitPartKind>(display[0]);
    if (conditions) {
      const auto carState = static_cast<PitCarState>(state);
      // A track skipped by one of these tests also loses its sound event, since the sound is sent
      // at the end of the loop body.
      if (part == PitPartKind::kCar && carState != PitCarState::kStopped && carState != PitCarState::kStalled) continue;
      if (part == PitPartKind::kWheelOff && !Bit(instance, kCarUp)) continue;
      // A fitted wheel vanishes from the crew's hands once its own label is set: index 2 tests
      // RLWDONE. The range test keeps the display word from indexing past kWheelDone.
      if (part == PitPartKind::kWheelOn && static_cast<u32>(display[1]) < static_cast<u32>(kWheelsPerCar) &&
          Bit(instance, kWheelDone[display[1]]))
        continue;
    }
    const s32 kind = AnimActorKind(module, t.mActor);
    const Mat4 at = MulPlacement(t.mPose, base);
    AnimRequestBuilder f;
    f.mFields.mpClip = t.mpClip;
    f.mFields.mTime = t.mClipTime;
    f.SetPlacement(at);
    f.SetSlot(AnimModuleSlot::kPitCrew);
    f.mFields.mActor = static_cast<u16>(t.mActor);
    f.mFields.mLivery = AnimActorTakesLivery(kind) ? team : 0;
    f.mFields.mMinimumLevel = 1;
    f.mFields.mAnimId = t.mId;
    f.mFields.mDisplayWords[0] = display[0];
    f.mFields.mDisplayWords[1] = display[1];
    f.mFields.mCar = car;
    f.Send();
    // The last event belongs to the latest step of the player. Update advances once and then sends
    // once, so an event is heard a single time.
    if (conditions && t.mLastEvent >= 0) {
      const Vec4& p = at.r[3];
      AnimPitSoundRecord s{{p.x, p.y, p.z, 1.0f},  t.mLastEvent, car,          t.mId,
                           AnimClipName(t.mpClip), t.mpTrack,    t.mEventFrame};
      if (gpMessageChains) gpMessageChains->ExecuteChain(PIT_SOUND, &s);
    }
  }
}

void AnimPitStop::Update() {
  if (!gAnimQueries.mGarageSlot) return;
  AnimSlotPlacement probe;
  // Returning here leaves the latched flags and the script times alone, so messages that arrive
  // before the garages are known are handled by a later call.
  if (!gAnimQueries.mGarageSlot(0, &probe)) return;
  const f32 now = gAnimQueries.mGameTime ? gAnimQueries.mGameTime() : 0.0f;
  // 1. Announce.
  if (mAnnounce && mLoaded) {
    SendModuleLoaded(AnimPlayerModule(mPlayer), AnimModuleSlot::kPitCrew);
    mAnnounce = 0;
  }
  // A computer car's crew that was released from an earlier stop is never stood down (only the
  // player's car sends the pit-lane exit), so the car's next arrival puts it back to waiting
  // with a fresh stop script, as the line-up does.
  for (s32 n = 0; n < kCarCount; ++n) {
    if (!mCarStopping.mAnnounced[n]) continue;
    // Cleared before the state is looked at, so that an arrival announced to a waiting or working
    // crew cannot restart it after its release.
    mCarStopping.mAnnounced[n] = 0;
    if (mCars[n].mState != PitCarState::kReleased) continue;
    mCars[n].mState = PitCarState::kWaiting;
    SendPitScript(n);
  }
  // 2. Times: a waiting crew runs up to the car's arrival, a working one from the stop.
  for (s32 n = 0; n < kCarCount; ++n) {
    const Car& c = mCars[n];
    if (c.mInstance < 0) continue;
    // Script time 0 is the moment of the stop: an arrival of 3.5 seconds holds the crew at -3.5,
    // and two seconds after the stop the script stands at 2. An arrival of exactly 0 counts as not
    // known and leaves the time to Advance.
    if (c.mState == PitCarState::kWaiting && mCarStopping.mArrival[n] != 0.0f)
      mPlayer.SetInstanceTime(c.mInstance, -mCarStopping.mArrival[n]);
    else if (c.mState >= PitCarState::kStopped)
      mPlayer.SetInstanceTime(c.mInstance, now - c.mStopTime);
  }
  // 3. Line-up: the idle crews, once.
  if (mLineup.mFlag && mLineup.mpLineup) {
    for (s32 i = 0; i < kCarCount; ++i) {
      const LineupRecord r = LineupRecordAt(mLineup.mpLineup, i);
      if (IsLineupEnd(r)) break;
      const s32 car = r.mDriverNumber;
      if (!ValidCar(car)) continue;
      // The garage must be 0-10 and the variant 0 or 1, whatever the record holds.
      const s32 garage = r.mGarage;
      // A garage out of range falls back to half the car number, so car 7 goes to garage 3.
      mCars[car].mGarage = static_cast<u32>(garage) < static_cast<u32>(kPitGarageCount) ? garage : car / 2;
      mCars[car].mVariant = r.mSeat & 1;
      mCars[car].mHasLineup = 1;
    }
  }
  // 9 (before the crews are placed): the garage placements from the garage slots.
  if (mLineup.mFlag) {
    for (s32 k = 0; k < kPitGarageCount; ++k) {
      AnimSlotPlacement slot;
      // A garage without a slot keeps the placement it had.
      if (!gAnimQueries.mGarageSlot(k, &slot)) continue;
      // The slot's own position and an upright normal serve as the ground when there is no ground
      // query.
      f32 point[4] = {slot.mPosition[0], slot.mPosition[1], slot.mPosition[2], 1.0f};
      f32 normal[4] = {0.0f, 1.0f, 0.0f, 0.0f};
      if (gAnimQueries.mGround) gAnimQueries.mGround(slot.mPosition, point, normal);
      mGarages[k].mPlacement = GroundPlacement(V4(point[0], point[1], point[2]), V4(normal[0], normal[1], normal[2]),
                                               V4(slot.mDirection[0], slot.mDirection[1], slot.mDirection[2]));
    }
  }
  if (mLineup.mFlag) {
    // Three blocks share this flag, so it is cleared only in the last of them.
    mLineup.mFlag = 0;
    const s32 raceLaps = SettingU8("RaceLength", 0);
    for (s32 n = 0; n < kCarCount; ++n) {
      Car& c = mCars[n];
      // A car whose crew is already playing keeps it when a further line-up arrives.
      if (!c.mHasLineup || c.mInstance >= 0) continue;
      SetMode(kAnimModePitCrews);
      const s32 g = c.mGarage;
      StartCrew(n, kIdleScript, mGarages[g].mPlacement);
      c.mState = PitCarState::kWaiting;
      // The next garage gets a crew that serves no car, unless it already has one: car 6 in garage
      // 3 fills garage 4, and car 7 in the same garage then finds it taken. The last garage has no
      // neighbour to fill.
      if (g < kPitGarageCount - 1 && mGarages[g + 1].mInstance < 0) {
        s32 instance = -1;
        AnimMatrix m;
        FromMat4(mGarages[g + 1].mPlacement, m);
        if (mPlayer.StartScript(mScriptNames[static_cast<s32>(AnimPitScriptKind::kNoStop)][1], m, &instance, 0, 0,
                                GetAnimIdPool(kAnimPoolPitCrew), 0.0f))
          mGarages[g + 1].mInstance = instance;
      }
      const s32 laps = gAnimQueries.mLapsCompleted ? gAnimQueries.mLapsCompleted(n) : 0;
      // A car that has covered the race distance, say 50 laps of 50, keeps its idle crew but asks
      // for no stop script. A race length of 0 sets no limit.
      if (raceLaps > 0 && laps >= raceLaps) continue;
      SendPitScript(n);
    }
  }
  // 4. Pit scripts.
  for (s32 n = 0; n < kCarCount; ++n) {
    if (!mPitScript.mCars[n]) continue;
    mPitScript.mCars[n] = 0;
    s32 kind = mPitScript.mKind[n];
    if (mPitScript.mUseDamage[n]) {
      s32 change = 0, lost = 0;
      // A stop-go needs the penalty both given and served, and it goes before a nose change.
      // Clearing both flags uses the penalty up, so the next stop is an ordinary one.
      if (mStopGo.mCars[n] && mStopGoPassed.mCars[n]) {
        mStopGo.mCars[n] = 0;
        mStopGoPassed.mCars[n] = 0;
        kind = static_cast<s32>(AnimPitScriptKind::kStopGo);
      } else if (gAnimQueries.mCarNoseState && gAnimQueries.mCarNoseState(n, &change, &lost) && change) {
        kind = static_cast<s32>(lost ? AnimPitScriptKind::kNoseWithoutNose : AnimPitScriptKind::kNose);
      }
    }
    // The kind may come straight from a message and indexes mScriptNames below, so anything out of
    // range becomes the normal stop.
    if (static_cast<u32>(kind) >= static_cast<u32>(kPitScriptKinds))
      kind = static_cast<s32>(AnimPitScriptKind::kNormal);
    mCars[n].mKind = kind;
    // Without the start flag the kind is only remembered and the present crew plays on.
    if (mPitScript.mStart[n]) {
      if (mCars[n].mInstance >= 0) StopCar(mCars[n].mInstance);
      mCars[n].mInstance = -1;
      StartCrew(n, mScriptNames[kind][mCars[n].mVariant], mGarages[mCars[n].mGarage].mPlacement);
    }
  }
  mPitScript.mAnyCar = 0;
  // 5. Stall.
  for (s32 n = 0; n < kCarCount; ++n) {
    if (!mPitStall.mCars[n]) continue;
    mPitStall.mCars[n] = 0;
    if (mCars[n].mInstance < 0) continue;
    // Script keys waiting for this bit may now start. The stalled state also changes the release:
    // the driver is let go on CARDOWN_STALL instead of CARDOWN.
    if (mLabels[kStall] >= 0) mPlayer.SetEventBit(mCars[n].mInstance, mLabels[kStall], true);
    mCars[n].mState = PitCarState::kStalled;
  }
  // 6. Car out.
  for (s32 n = 0; n < kCarCount; ++n) {
    if (!mCarOut.mCars[n]) continue;
    mCarOut.mCars[n] = 0;
    StopCarCrew(n);
    SetMode(kAnimModeIdle);
    const s32 g = mCars[n].mGarage;
    // Takes away the crew that the line-up step put in the next garage.
    if (g < kPitGarageCount - 1 && mGarages[g + 1].mInstance >= 0) {
      StopCar(mGarages[g + 1].mInstance);
      mGarages[g + 1].mInstance = -1;
    }
    mCars[n].mState = PitCarState::kNone;
  }
  // 7. Challenge: every crew goes.
  if (mChallenge.mFlag) {
    // Runs after the script step, so a crew started earlier in this same call is stopped too.
    mChallenge.mFlag = 0;
    for (s32 n = 0; n < kCarCount; ++n) StopCarCrew(n);
    for (Garage& g : mGarages) {
      if (g.mInstance >= 0) StopCar(g.mInstance);
      g.mInstance = -1;
    }
  }
  // 8. Car stopped.
  for (s32 n = 0; n < kCarCount; ++n) {
    if (!mCarStopped.mCars[n]) continue;
    mCarStopped.mCars[n] = 0;
    Car& c = mCars[n];
    // Set before Advance, so that keys waiting for the car to stop can start in this same call.
    if (c.mInstance >= 0 && mLabels[kCarStop] >= 0) mPlayer.SetEventBit(c.mInstance, mLabels[kCarStop], true);
    c.mStopTime = now;
    c.mState = PitCarState::kStopped;
    // With no crew there is no script to set the release bit, so the player's driver would wait
    // for ever; he is let go at once.
    if (n == mPlayerCar && c.mInstance < 0) {
      SendCarMessage(DRIVER_TO_LEAVE_PITS, n);
      c.mState = PitCarState::kReleased;
    }
  }
  // 10. Advance.
  mPlayer.Advance(AnimGameDt());
  // 11. Bits to messages.
  for (s32 n = 0; n < kCarCount; ++n) {
    Car& c = mCars[n];
    if (c.mInstance < 0) continue;
    // The bit can stay set, so it is the change to kReleased that keeps the leave message from
    // being sent again on the next pass.
    if ((c.mState == PitCarState::kStopped && Bit(c.mInstance, kCarDown)) ||
        (c.mState == PitCarState::kStalled && Bit(c.mInstance, kCarDownStall))) {
      SendCarMessage(DRIVER_TO_LEAVE_PITS, n);
      c.mState = PitCarState::kReleased;
    }
    // Nothing clears the nose bits here, so these messages repeat on each pass while the bit is
    // set.
    if (Bit(c.mInstance, kNoseOn)) SendCarMessage(NOSE_ON, n);
    if (Bit(c.mInstance, kNoseOff)) SendCarMessage(NOSE_OFF, n);
    if (n != mPlayerCar) continue;
    for (s32 k = 0; k < kPitCameraBits; ++k) {
      const s32 bit = mCameraLabels[k];
      if (bit < 0 || !mPlayer.TestEventBit(c.mInstance, bit)) continue;
      SendCameraSwitch(k, 1);
      // Clearing the bit makes one switch of each signal, and lets a later key raise the same
      // camera again.
      mPlayer.SetEventBit(c.mInstance, bit, false);
    }
  }
  // 12. Send.
  for (s32 n = 0; n < kCarCount; ++n)
    if (mCars[n].mInstance >= 0) SendInstance(mCars[n].mInstance, n, static_cast<s32>(mCars[n].mState), true);
  // A garage crew has no car of its own, so twice the garage number stands in: garage 4 is sent as
  // car 8.
  for (s32 g = 0; g < kPitGarageCount; ++g)
    if (mGarages[g].mInstance >= 0) SendInstance(mGarages[g].mInstance, 2 * g, 0, false);
}
