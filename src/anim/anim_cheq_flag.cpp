/*
 * Animates the man with the chequered flag. Four message handlers keep the latest flag zones,
 * session phase, car distances and car types; from them Update works out whether the flag is out,
 * moves the chosen placement record through the states of CheqFlagStep and sends one request for
 * the man and one for the flag. Init opens the two files and chains the handlers, while the files'
 * contents are picked up in Update. Clean closes the files and unchains the handlers.
 */
#include "anim/anim_cheq_flag.h"

#include <cstdio>
#include <cstring>

#include "anim/anim_ids.h"
#include "anim/anim_module_access.h"
#include "anim/anim_queries.h"
#include "anim/anim_race_reads.h"
#include "anim/anim_requests.h"
#include "core/car_messages.h"
#include "core/race_event_messages.h"
#include "core/settings.h"

namespace {

// Indexed by mAnimation together with kFlagClips, so entry n of one table must go with entry n of
// the other. CheqFlagStep selects 0, 2, 3, 5, 6, 8 and 12.
constexpr const char* kManClips[kCheqFlagAnimations] = {
    "Qznostfaa",  "Qznostfbaa", "Qznostraaa", "Qznordyaaa", "Qznordybaa", "Qznodywaaa", "Qznowavaaa",
    "Qznowavbaa", "Qznodywbaa", "Qznodywdaa", "Qznodywcaa", "Qznowavcaa", "Qznostrbaa"};
constexpr const char* kFlagClips[kCheqFlagAnimations] = {
    "Qznflaggaa", "Qznflaghaa", "Qznflagiaa", "Qznflagaaa", "Qznflagbaa", "Qznflagcaa", "Qznflagdaa",
    "Qznflageaa", "Qznflagfaa", "Qznflaglaa", "Qznflagiaa", "Qznflagkaa", "Qznflagmaa"};
// The mirrored table's first man clip is not the plain name with "_m".
constexpr const char* kMirroredFirstManClip = "Qznostfaaa_m";
constexpr s32 kManActor = 1;
constexpr const char* kFlagActorName = "Flag";
constexpr s32 kTriggerChequered = 6;

// The record of the circuit's waver position by round. The one sample circuit stands under every
// round's folder, so each round uses its own record number.
constexpr s32 kWaverPositionByRound[18] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// Copies the float's bytes into the field as they are, with no conversion to the field's type.
void SetRecordDistance(AnimPlacementRecord& r, f32 distance) { std::memcpy(&r.mDistance, &distance, sizeof distance); }

void Transition(AnimPlacementRecord& r, u8 state, u8 animation, f32 now) {
  r.mState = state;
  r.mAnimation = animation;
  r.mStartTime = now;
}

}  // namespace

void cAnimCheqFlagManMessageHandler::Handle(void* record) {
  if (record) mCoverage = ReadRecord<FlagCoverageRecord>(record);
}
void cAnimCheqFlagManMessageHandler::Reset() { mCoverage = FlagCoverageRecord{}; }
// The count comes from the message, so it is capped at the array size; a negative one makes the
// loop find nothing.
bool cAnimCheqFlagManMessageHandler::HasKind(u16 kind) const {
  const s32 count = mCoverage.mCount < kFlagCoverageZones ? mCoverage.mCount : kFlagCoverageZones;
  for (s32 i = 0; i < count; ++i)
    if (static_cast<u16>(mCoverage.mZones[i].mKind) == kind) return true;
  return false;
}

void cAnimCheqFlagManSessionMsgHandler::Handle(void* record) {
  if (record) mPhase = ReadRecord<RaceSessionRecord>(record).mPhase;
}

void cAnimCheqFlagManDistanceMsgHandler::Handle(void* record) { ReadTrackDistances(record, &mTrack); }
void cAnimCheqFlagManDistanceMsgHandler::Reset() {
  mTrack = AnimTrackDistances{};
  mRaceLength = SettingU8("RaceLength", 0);
}

void cAnimCheqFlagManCarTypeMsgHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  // The unsigned comparison also turns away negative car numbers: -1 becomes 4294967295.
  if (static_cast<u32>(r.mCar) < static_cast<u32>(kCarCount)) mType[r.mCar] = r.mValue;
}
void cAnimCheqFlagManCarTypeMsgHandler::Reset() { std::memset(mType, 0, sizeof mType); }

bool AnyPlayerCar(const cAnimCheqFlagManCarTypeMsgHandler& t) {
  for (s32 n = 0; n < kCarCount; ++n)
    if (t.mType[n] > 0) return true;
  return false;
}

// Makes at most one transition a call and returns whether it did; done tells that the current clip
// has run its length. A trigger leads from 0 through 1 to 2. While it is chequered, 2, 3, 6 and 7
// repeat; otherwise 2 goes to 5 and back to rest in 0. A state not listed stays put.
bool CheqFlagStep(AnimPlacementRecord& r, s32 trigger, bool done, f32 now) {
  switch (r.mState) {
    case 0:
      if (trigger != 0)
        Transition(r, 1, 2, now);
      else
        return false;
      return true;
    case 1:
      if (!done) return false;
      Transition(r, 2, 3, now);
      return true;
    case 2:
      if (!done) return false;
      if (trigger == kTriggerChequered)
        Transition(r, 3, 5, now);
      else
        Transition(r, 5, 12, now);
      return true;
    case 3:
      if (!done) return false;
      Transition(r, 6, 6, now);
      return true;
    // Does not wait for done, so animation 6 is replaced on the very next call.
    case 6:
      Transition(r, 7, 8, now);
      return true;
    case 7:
      if (!done) return false;
      Transition(r, 2, 3, now);
      return true;
    case 5:
      if (!done) return false;
      Transition(r, 0, 0, now);
      return true;
    default:
      return false;
  }
}

// previous picks the test, as bringing the flag out and putting it away have different conditions.
// The lap length must be above 0 because it divides below; written with !, the check also turns
// away NaN.
s32 CheqFlagOut(s32 previous, const cAnimCheqFlagManDistanceMsgHandler& d, const cAnimCheqFlagManCarTypeMsgHandler& t,
                bool race) {
  if (!race || !(d.mTrack.mLapLength > 0.0f)) return 0;
  // The running cars are the player cars (positive type). A race of computer cars only (the
  // attract demo, whose cars are all of negative type) would have none and never show the flag:
  // there the race leader (most laps and distance among the cars in the race) stands in for them.
  const bool anyPlayer = AnyPlayerCar(t);
  s32 leader = -1;
  f32 best = 0.0f;
  for (s32 n = 0; n < kCarCount && !anyPlayer; ++n) {
    const f32 progress = static_cast<f32>(d.mTrack.mLaps[n]) + d.mTrack.mDistance[n] / d.mTrack.mLapLength;
    if (t.mType[n] != 0 && (leader < 0 || progress > best)) {
      leader = n;
      best = progress;
    }
  }
  auto running = [&](s32 n) { return anyPlayer ? t.mType[n] > 0 : n == leader; };
  // Comes out once a running car with enough laps is past half the lap, while the smallest
  // fraction among the running cars lies between 0.1 and 0.9. For a race length of 5, a car with 5
  // laps at 0.6 and another at 0.3 bring it out; with the second at 0.05 it stays in.
  if (previous == 0) {
    f32 smallest = 1.0f;
    bool leaderPastHalf = false;
    for (s32 n = 0; n < kCarCount; ++n) {
      if (!running(n)) continue;
      const f32 fraction = d.mTrack.mDistance[n] / d.mTrack.mLapLength;
      if (fraction < smallest) smallest = fraction;
      if (d.mTrack.mLaps[n] >= d.mRaceLength && fraction > 0.5f) leaderPastHalf = true;
    }
    return leaderPastHalf && smallest > 0.1f && smallest < 0.9f ? 1 : 0;
  }
  // Goes in again when a running car is in the first tenth of the lap with a lap count not above
  // the race length: for a length of 5, 5 laps at 0.05 puts it away, 6 laps does not.
  for (s32 n = 0; n < kCarCount; ++n) {
    if (!running(n)) continue;
    if (d.mTrack.mLaps[n] <= d.mRaceLength && d.mTrack.mDistance[n] / d.mTrack.mLapLength < 0.1f) return 0;
  }
  return 1;
}

void cAnimCheqFlagMan::ResetHandlers() {
  mFlags.Reset();
  mSession.mPhase = 0;
  mDistances.Reset();
  mCarTypes.Reset();
}

// The handlers are cleared before they are chained, so messages arriving afterwards meet fresh
// values. The chains get the addresses of members, so the object has to stay where it is until
// Clean.
void cAnimCheqFlagMan::Init() {
  mModuleFile.Open(kCheqFlagModulePath);
  mPlacementFile.Open(kCheqFlagPlacementPath);
  mpModule = nullptr;
  mModuleTried = 0;
  mpRecords = nullptr;
  mRecordCount = 0;
  mPlacementTaken = 0;
  ResetHandlers();
  gpMessageChains->ChainHandler(FLAG_COVERAGE_UPDATED, &mFlags);
  gpMessageChains->ChainHandler(RACE_SESSION_UPDATE, &mSession);
  gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &mDistances);
  gpMessageChains->ChainHandler(GAME_STATE_CAR_TYPE, &mCarTypes);
  const s32 round = gAnimQueries.mRoundNumber ? gAnimQueries.mRoundNumber() : 0;
  mPosition = static_cast<u32>(round) < 18u ? kWaverPositionByRound[round] : 0;
  Reset();
}

// Keeps the files, module and records. When Init calls this mRecordCount is 0, so the loop matters
// for later resets, where it puts the placements back to rest.
void cAnimCheqFlagMan::Reset() {
  ResetHandlers();
  mFlagOut = 0;
  mIds[0] = AllocAnimId(kAnimPoolProps);
  mIds[1] = AllocAnimId(kAnimPoolProps);
  for (u32 i = 0; i < mRecordCount; ++i) {
    mpRecords[i].mState = 0;
    mpRecords[i].mAnimation = 0;
    mpRecords[i].mStartTime = 0.0f;
  }
}

// mpRecords points into the placement file or the default block, so it is cleared along with them.
// mModuleTried and mPlacementTaken keep their values until Init.
void cAnimCheqFlagMan::Clean() {
  ResetHandlers();
  if (mModuleFile.mpData) mModuleFile.Close();
  if (mPlacementFile.mpData) mPlacementFile.Close();
  if (mpDefaultBlock) AnimationHeap.Free(mpDefaultBlock);
  mpDefaultBlock = nullptr;
  mpModule = nullptr;
  mpRecords = nullptr;
  mRecordCount = 0;
  gpMessageChains->UnchainHandler(GAME_STATE_CAR_TYPE, &mCarTypes);
  gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &mDistances);
  gpMessageChains->UnchainHandler(RACE_SESSION_UPDATE, &mSession);
  gpMessageChains->UnchainHandler(FLAG_COVERAGE_UPDATED, &mFlags);
  FreeAnimId(mIds[0], kAnimPoolProps);
  FreeAnimId(mIds[1], kAnimPoolProps);
  mIds[0] = mIds[1] = -1;
}

// Null until TakePlacements has run. A position beyond the records falls back to the first:
// position 7 with 4 records gives record 0.
const AnimPlacementRecord* cAnimCheqFlagMan::GetPlacement() const {
  if (!mpRecords || mRecordCount == 0) return nullptr;
  return &mpRecords[static_cast<u32>(mPosition) < mRecordCount ? mPosition : 0];
}

// Marked as tried before the check, so a refused module is not checked again on later Updates;
// mpModule then stays null and Update sends inactive requests.
void cAnimCheqFlagMan::TakeModule() {
  mModuleTried = 1;
  mpModule = CheckAnimModule(mModuleFile.mpData, mModuleFile.GetSize());
  if (!mpModule) return;
  SendModuleLoaded(mpModule, AnimModuleSlot::kCheqFlag);
  char name[40];
  for (s32 i = 0; i < kCheqFlagAnimations; ++i) {
    mMan[i] = FindAnimClip(mpModule, kManClips[i]);
    mFlag[i] = FindAnimClip(mpModule, kFlagClips[i]);
    std::snprintf(name, sizeof name, "%s_m", kManClips[i]);
    mManMirrored[i] = FindAnimClip(mpModule, i == 0 ? kMirroredFirstManClip : name);
    std::snprintf(name, sizeof name, "%s_m", kFlagClips[i]);
    mFlagMirrored[i] = FindAnimClip(mpModule, name);
  }
  mFlagActor = FindAnimActor(mpModule, kFlagActorName);
}

void cAnimCheqFlagMan::TakePlacements() {
  mPlacementTaken = 1;
  const size_t size =
      mPlacementFile.mpData && mPlacementFile.GetSize() > 0 ? static_cast<size_t>(mPlacementFile.GetSize()) : 0;
  mpRecords = AnimPlacementRecords(mPlacementFile.mpData, size, &mRecordCount);
  if (!mpRecords) {
    // The default block: 18 records at the origin with a zero orientation.
    constexpr u32 kBlockSize = sizeof(AnimPlacementHeader) + kCheqFlagDefaultRecords * sizeof(AnimPlacementRecord);
    static_assert(kBlockSize == 880);
    mpDefaultBlock = AnimationHeap.Alloc(kBlockSize);
    std::memset(mpDefaultBlock, 0, kBlockSize);
    AnimPlacementHeader h{};
    std::memcpy(h.mMagic, kAnimPlacementMagic, sizeof h.mMagic);
    h.mVersion = kAnimPlacementVersion;
    h.mCount = kCheqFlagDefaultRecords;
    h.mRecordOffset = sizeof h;
    std::memcpy(mpDefaultBlock, &h, sizeof h);
    // Read back through the same function as a file, so the loop below treats both alike.
    mpRecords = AnimPlacementRecords(mpDefaultBlock, kBlockSize, &mRecordCount);
  }
  for (u32 i = 0; i < mRecordCount; ++i) {
    AnimPlacementRecord& r = mpRecords[i];
    const f32 p[4] = {r.mPosition[0], r.mPosition[1], r.mPosition[2], 1.0f};
    f32 distance = 0.0f, lateral = 0.0f;
    if (gAnimQueries.mProjectToCentreLine) gAnimQueries.mProjectToCentreLine(0, p, &distance, &lateral);
    SetRecordDistance(r, distance);
    // The run-time fields start afresh whatever the file holds.
    r.mState = 0;
    r.mAnimation = 0;
    r.mStartTime = 0.0f;
  }
}

void cAnimCheqFlagMan::SendInactive() {
  SendInactiveAnimation(mIds[0]);
  SendInactiveAnimation(mIds[1]);
}

void cAnimCheqFlagMan::Update() {
  if (!mModuleTried && mModuleFile.mpData) TakeModule();
  if (!mPlacementTaken) TakePlacements();
  const bool race = IsRaceSessionType(SettingS32("SessionType", 0));
  mFlagOut = CheqFlagOut(mFlagOut, mDistances, mCarTypes, race);
  // In a race of computer cars only (the attract demo) the flag rules do not run and no chequered
  // flag is ever listed, and its race may be shorter than "RaceLength": there the race session's
  // finish brings the flag out and is the chequered flag.
  const bool sessionFinished =
      race && !AnyPlayerCar(mCarTypes) && gAnimQueries.mRaceFinished && gAnimQueries.mRaceFinished();
  if (sessionFinished) mFlagOut = 1;
  f32 now = 0.0f;
  const bool haveTime = gAnimQueries.mRaceTime && gAnimQueries.mRaceTime(&now);
  AnimPlacementRecord* r = const_cast<AnimPlacementRecord*>(GetPlacement());
  // The record keeps its state here while race time runs on, so its clip may count as done as soon
  // as the flag is out again.
  if (!mFlagOut || !mpModule || !r || mSession.mPhase == 3 || !haveTime) {
    SendInactive();
    return;
  }
  const s32 trigger = mFlags.HasKind(kFlagKindChequered) || sessionFinished ? kTriggerChequered : 0;
  const AnimClip* const* men = r->mMirrored ? mManMirrored : mMan;
  const AnimClip* const* flags = r->mMirrored ? mFlagMirrored : mFlag;
  const u8 before = r->mAnimation;
  // The man's clip alone sets the pace; the flag's length plays no part. A 2 s clip started at 100
  // is done from 102 on.
  const bool done = before < kCheqFlagAnimations && now - r->mStartTime >= AnimClipDuration(men[before]);
  CheqFlagStep(*r, trigger, done, now);
  // Returning here, or below when a clip is missing, sends nothing in this call, not even an
  // inactive request.
  if (r->mAnimation >= kCheqFlagAnimations) return;
  const AnimClip* man = men[r->mAnimation];
  const AnimClip* flag = flags[r->mAnimation];
  if (!man || !flag) return;
  AnimRequestBuilder f;
  f.SetPlacement(PlacementFromQuat(r->mQuat, r->mPosition));
  f.SetSlot(AnimModuleSlot::kCheqFlag);
  f.mFields.mMinimumLevel = 1;
  f.mFields.mCellMask = r->mCellMask;
  f.mFields.mpClip = man;
  // Man and flag are each wrapped by their own clip length, as the elapsed time can outgrow it:
  // state 0 lasts until a trigger comes.
  f.mFields.mTime = WrapClipTime(now - r->mStartTime, AnimClipDuration(man));
  f.mFields.mActor = kManActor;
  f.mFields.mAnimId = mIds[0];
  f.Send();
  // Placement, slot, level and cell mask carry over from the first request, so the flag stays with
  // the man.
  f.mFields.mpClip = flag;
  f.mFields.mTime = WrapClipTime(now - r->mStartTime, AnimClipDuration(flag));
  f.mFields.mActor = static_cast<u16>(mFlagActor);
  f.mFields.mAnimId = mIds[1];
  f.Send();
}
