/*
 * Animates men with flags at fixed posts and in roaming slots, and sends each man and flag to the
 * bridge as two separate actors. The message handlers only store the latest flags, phase, roaming
 * slots and cars; Update reads that state on its next call. Update also takes the module and the
 * placement file as soon as their data is present, so loading needs no separate step. Init has to
 * come first, since it opens the files and chains the handlers, and Reset must follow before
 * roaming slots are drawn, because their ids are taken there. Clean unchains the handlers and
 * returns the ids.
 */
#include "anim/anim_marshal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "anim/anim_ids.h"
#include "anim/anim_module_access.h"
#include "anim/anim_queries.h"
#include "anim/anim_requests.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/flag_messages.h"
#include "core/race_event_messages.h"
#include "physics/rigid_body.h"

namespace {

constexpr const char* kMarshalClips[kMarshalAnimations] = {
    "Qzestfgaaa", "Qzestfgbaa", "Qzestryaaa", "Qzemrdyaaa", "Qzemrdybaa", "Qzemdywaaa", "Qzemwavaaa",
    "Qzemwavbaa", "Qzemdywbaa", "Qzemdyhbaa", "Qzemdyhaaa", "Qzemhldaaa", "Qzestrybaa"};
constexpr const char* kFlagClips[kMarshalAnimations] = {
    "Qzeflaggaa", "Qzeflaghaa", "Qzeflagiaa", "Qzeflagaaa", "Qzeflagbaa", "Qzeflagcaa", "Qzeflagdaa",
    "Qzeflageaa", "Qzeflagfaa", "Qzeflaglaa", "Qzeflagjaa", "Qzeflagkaa", "Qzeflagmaa"};
constexpr const char* kMarshalActorName = "Marshal";
constexpr const char* kFlagActorName = "Flag";
constexpr s32 kRoamingAnimation = 6;
constexpr s32 kRoamingActor = 1;
constexpr s32 kRoamingDetail = 2;
constexpr s32 kRacePhaseStopped = 3;
// Flag kinds as the marshals treat them.
constexpr s32 kKindDoubleYellow = 2;
constexpr s32 kKindYellow = 1;
constexpr s32 kKindChequered = 5;
constexpr s32 kKindBlue = 6;
constexpr s32 kWantWave = 6;
constexpr s32 kWantHold = 8;
// A car covers a roaming marshal when one of four points along it comes this close (squared, m²).
constexpr f32 kCoverDistanceSq = 2.5f;
// Metres along the car's forward axis. The radius is about 1.58 m (the root of 2.5), so the four
// circles overlap and reach about 3 m ahead of and behind the car's position.
constexpr f32 kCoverOffsets[4] = {-1.5f, -0.5f, 0.5f, 1.5f};

// The coverage entries: 20 bytes each after the count, kind at 0, first distance at 4, last at 8.

void Transition(AnimPlacementRecord& r, u8 state, u8 animation, f32 now) {
  // State, clip and start time change together: clip time and the test for a finished clip are
  // both measured from mStartTime, so a new clip must restart it.
  r.mState = state;
  r.mAnimation = animation;
  r.mStartTime = now;
}

bool Mirrored(const f32 position[4]) {
  f32 distance = 0.0f, lateral = 0.0f;
  if (!gAnimQueries.mProjectToCentreLine) return false;
  gAnimQueries.mProjectToCentreLine(0, position, &distance, &lateral);
  // A negative lateral offset selects the "_m" clips. Without the query a marshal counts as not
  // mirrored.
  return lateral < 0.0f;
}

}  // namespace

void cAnimMarshallMessageHandler::Handle(void* record) {
  if (!record) return;
  const FlagCoverageRecord r = ReadRecord<FlagCoverageRecord>(record);
  // The count comes from the message, so it is clamped to 0 to 20 before it bounds the copy into
  // mEntries.
  s32 count = r.mCount;
  if (count < 0) count = 0;
  if (count > kMarshalCoverageEntries) count = kMarshalCoverageEntries;
  for (s32 i = 0; i < count; ++i) {
    mEntries[i].mKind = static_cast<u16>(r.mZones[i].mKind);
    mEntries[i].mFirst = r.mZones[i].mStart;
    mEntries[i].mLast = r.mZones[i].mEnd;
  }
  mCount = count;
}

void cAnimMarshallSessionMsgHandler::Handle(void* record) {
  if (record) mPhase = ReadRecord<RaceSessionRecord>(record).mPhase;
}

void cAnimMarshallNomadMsgHandler::Handle(void* record) {
  if (!record) return;
  // The challenge's record ends with the slot index; the mirrored word is computed here.
  const MarshalNomadRecord r = ReadRecord<MarshalNomadRecord>(record);
  // The slot indexes mSlots below, so a number of 4 or more drops the record.
  if (r.mSlot >= static_cast<u32>(kRoamingMarshals)) return;
  RoamingMarshal m{};
  std::memcpy(m.mPosition, r.mPosition, sizeof m.mPosition);
  std::memcpy(m.mQuat, r.mQuat, sizeof m.mQuat);
  m.mStartTime = r.mStartTime;
  m.mFlagKind = r.mFlagKind;
  m.mActive = r.mActive;
  m.mSlot = r.mSlot;
  m.mAnimation = kRoamingAnimation;
  m.mMirrored = Mirrored(m.mPosition) ? 1 : 0;
  // The slot is replaced whole. A record with mActive 0 therefore takes the marshal away: the next
  // UpdateRoaming sends both his ids as inactive.
  mSlots[m.mSlot] = m;
}
void cAnimMarshallNomadMsgHandler::Reset() {
  // Clearing the active word is enough, since UpdateRoaming reads nothing else of the slot while
  // it is 0.
  for (RoamingMarshal& m : mSlots) m.mActive = 0;
}

void cAnimMarshallCarUpdateMsgHandler::Handle(void* record) {
  if (!record) return;
  const CarUpdateData& r = *static_cast<const CarUpdateData*>(record);
  const s32 car = r.mCarIndex;
  if (static_cast<u32>(car) >= static_cast<u32>(kCarCount)) return;
  // An invalid update clears only the present flag. The old position and axis stay, but
  // MarshalCovered skips the car.
  if (!r.mValid) {
    mPresent[car] = 0;
    return;
  }
  mPresent[car] = 1;
  mPosition[car] = V4(r.mPosition[0], r.mPosition[1], r.mPosition[2], 1.0f);
  // Row 2 of the rotation matrix is the car's forward axis, along which MarshalCovered places its
  // test points.
  mForward[car] = cQuat{r.mOrientation[0], r.mOrientation[1], r.mOrientation[2], r.mOrientation[3]}.ToMatrix().r[2];
}
void cAnimMarshallCarUpdateMsgHandler::Reset() { std::memset(mPresent, 0, sizeof mPresent); }

// Scans the entries in order, both ends of a stretch included, and lets a later match override an
// earlier one; a chequered entry sets only the kind seen and leaves the wanted state alone. A post
// at 500 m under an entry of kind 2 from 400 to 600 gets wanted 6 and seen 1, because double
// yellow is treated as yellow.
s32 MarshalWanted(const cAnimMarshallMessageHandler& flags, s32 distance, s32* seen) {
  s32 wanted = 0, kind = 0;
  for (s32 i = 0; i < flags.mCount; ++i) {
    const MarshalCoverage& e = flags.mEntries[i];
    if (e.mFirst > distance || distance > e.mLast) continue;
    kind = e.mKind == kKindDoubleYellow ? kKindYellow : e.mKind;
    if (kind == kKindBlue)
      wanted = kWantHold;
    else if (kind != kKindChequered)
      wanted = kWantWave;
  }
  if (seen) *seen = kind;
  return wanted;
}

// Makes at most one transition per call. A yellow flag leads through states 0, 1, 3 and 6, where
// clip 6 loops; when it goes, the post passes 7, 2 and 5 back to 0. A blue flag takes 4, 8 and 9
// in place of 3, 6 and 7.
void MarshalStep(AnimPlacementRecord& r, s32 wanted, s32 seen, bool done, f32 now) {
  switch (r.mState) {
    case 0:
      if (wanted != 0) {
        Transition(r, 1, 2, now);
        // The kind is stored rather than read afresh each tick, because it becomes the flag's
        // livery and must last while the flag is lowered after the coverage has gone.
        r.mFlagKind = static_cast<u8>(seen);
      }
      break;
    case 1:
      if (!done) break;
      if (wanted == kWantWave)
        Transition(r, 3, 5, now);
      else if (wanted == kWantHold)
        Transition(r, 4, 10, now);
      else
        Transition(r, 2, 3, now);
      break;
    case 2:
      if (!done) break;
      // A flag that returns while the man is in state 2 goes straight to waving or holding. States
      // 0 and 1 are skipped, so the kind has to be stored again here.
      if (wanted == kWantWave) {
        Transition(r, 3, 5, now);
        r.mFlagKind = static_cast<u8>(seen);
      } else if (wanted == kWantHold) {
        Transition(r, 4, 10, now);
        r.mFlagKind = static_cast<u8>(seen);
      } else {
        Transition(r, 5, 12, now);
      }
      break;
    case 3:
      if (done) Transition(r, 6, 6, now);
      break;
    case 4:
      if (done) Transition(r, 8, 11, now);
      break;
    case 5:
      if (done) Transition(r, 0, 0, now);
      break;
    case 6:
      // Waving loops, so this state does not wait for the clip to finish; it ends on the tick the
      // wanted state changes. Holding in state 8 works the same way.
      if (wanted != kWantWave) Transition(r, 7, 8, now);
      break;
    case 7:
      if (done) Transition(r, 2, 3, now);
      break;
    case 8:
      if (wanted != kWantHold) Transition(r, 9, 9, now);
      break;
    case 9:
      if (done) Transition(r, 2, 3, now);
      break;
    default:
      break;
  }
}

bool MarshalCovered(const cAnimMarshallCarUpdateMsgHandler& cars, const f32 position[4]) {
  for (s32 n = 0; n < kCarCount; ++n) {
    if (!cars.mPresent[n]) continue;
    for (f32 o : kCoverOffsets) {
      const Vec4 p = cars.mPosition[n] + cars.mForward[n] * o;
      const f32 dx = p.x - position[0], dz = p.z - position[2];
      // Only x and z count, so height is ignored. With a marshal 3 m straight ahead, the point at
      // 1.5 m is 1.5 m away from him; 2.25 is below 2.5, so he is covered.
      if (dx * dx + dz * dz < kCoverDistanceSq) return true;
    }
  }
  return false;
}

void cAnimMarshall::ResetHandlers() {
  mFlags.Reset();
  mSession.mPhase = 0;
  mNomads.Reset();
  mCars.Reset();
}

void cAnimMarshall::Init() {
  mModuleFile.Open(kMarshalModulePath);
  mPlacementFile.Open(kMarshalPlacementPath);
  mpModule = nullptr;
  mpRecords = nullptr;
  mRecordCount = 0;
  mpIds = nullptr;
  // -1 means no id. It lies outside the pool's range, so FreeAnimId ignores it if Clean runs
  // before Reset.
  for (s32& id : mRoamingIds) id = -1;
  ResetHandlers();
  gpMessageChains->ChainHandler(FLAG_COVERAGE_UPDATED, &mFlags);
  gpMessageChains->ChainHandler(RACE_SESSION_UPDATE, &mSession);
  gpMessageChains->ChainHandler(MARSHALL_NOMAD_ANIM_UPDATE, &mNomads);
  gpMessageChains->ChainHandler(CAR_UPDATED, &mCars);
}

void cAnimMarshall::Reset() {
  ResetHandlers();
  for (s32& id : mRoamingIds) id = AllocAnimId(kAnimPoolProps);
  // The posts jump back to state 0 without playing the lowering clips; position, distance and cell
  // mask keep the values from TakePlacements.
  for (u32 i = 0; i < mRecordCount; ++i) {
    AnimPlacementRecord& r = mpRecords[i];
    r.mStartTime = 0.0f;
    r.mState = 0;
    r.mAnimation = 0;
    r.mFlagKind = 0;
  }
}

void cAnimMarshall::Clean() {
  ResetHandlers();
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mCars);
  gpMessageChains->UnchainHandler(FLAG_COVERAGE_UPDATED, &mFlags);
  gpMessageChains->UnchainHandler(RACE_SESSION_UPDATE, &mSession);
  gpMessageChains->UnchainHandler(MARSHALL_NOMAD_ANIM_UPDATE, &mNomads);
  // The ids must go back to the pool before the array is freed and mRecordCount is cleared, as
  // both are needed to find them.
  if (mpRecords && mpIds) {
    for (u32 i = 0; i < 2 * mRecordCount; ++i) FreeAnimId(mpIds[i], kAnimPoolProps);
  }
  for (s32& id : mRoamingIds) {
    FreeAnimId(id, kAnimPoolProps);
    id = -1;
  }
  if (mpIds) AnimationHeap.Free(mpIds);
  mpIds = nullptr;
  if (mModuleFile.mpData) mModuleFile.Close();
  if (mPlacementFile.mpData) mPlacementFile.Close();
  mpModule = nullptr;
  mpRecords = nullptr;
  mRecordCount = 0;
}

void cAnimMarshall::TakeModule() {
  mpModule = CheckAnimModule(mModuleFile.mpData, mModuleFile.GetSize());
  if (!mpModule) return;
  SendModuleLoaded(mpModule, AnimModuleSlot::kMarshals);
  char name[40];
  for (s32 i = 0; i < kMarshalAnimations; ++i) {
    mMarshal[i] = FindAnimClip(mpModule, kMarshalClips[i]);
    mFlag[i] = FindAnimClip(mpModule, kFlagClips[i]);
    // The mirrored clip has the same name with "_m" added, such as "Qzemwavaaa_m": 12 characters,
    // well within the buffer.
    std::snprintf(name, sizeof name, "%s_m", kMarshalClips[i]);
    mMarshalMirrored[i] = FindAnimClip(mpModule, name);
    std::snprintf(name, sizeof name, "%s_m", kFlagClips[i]);
    mFlagMirrored[i] = FindAnimClip(mpModule, name);
  }
  mMarshalActor = FindAnimActor(mpModule, kMarshalActorName);
  mFlagActor = FindAnimActor(mpModule, kFlagActorName);
}

void cAnimMarshall::TakePlacements() {
  // A negative size becomes 0 here; converted directly to size_t it would turn into a huge length.
  const size_t size = mPlacementFile.GetSize() > 0 ? static_cast<size_t>(mPlacementFile.GetSize()) : 0;
  u32 count = 0;
  AnimPlacementRecord* records = AnimPlacementRecords(mPlacementFile.mpData, size, &count);
  if (!records) return;
  mpRecords = records;
  mRecordCount = count;
  for (u32 i = 0; i < count; ++i) {
    AnimPlacementRecord& r = records[i];
    const f32 p[4] = {r.mPosition[0], r.mPosition[1], r.mPosition[2], 1.0f};
    f32 distance = 0.0f, lateral = 0.0f;
    if (gAnimQueries.mProjectToCentreLine) gAnimQueries.mProjectToCentreLine(0, p, &distance, &lateral);
    r.mMirrored = lateral < 0.0f ? 1 : 0;
    // Cut to whole metres, the unit of the coverage entries that MarshalWanted compares it with.
    r.mDistance = static_cast<s32>(distance);
    r.mStartTime = 0.0f;
    r.mState = 0;
    r.mAnimation = 0;
    r.mFlagKind = 0;
    // A box reaching 1 m from the post in each direction decides which cells the post belongs to.
    const f32 low[4] = {p[0] - 1.0f, p[1] - 1.0f, p[2] - 1.0f, 1.0f};
    const f32 high[4] = {p[0] + 1.0f, p[1] + 1.0f, p[2] + 1.0f, 1.0f};
    r.mCellMask = gAnimQueries.mBoxCellMask ? gAnimQueries.mBoxCellMask(low, high) : 0;
  }
  // Two ids of 4 bytes per post, so 5 posts take 40 bytes. The minimum of 8 avoids a request for
  // zero bytes.
  mpIds = static_cast<s32*>(AnimationHeap.Alloc(count * 8 > 0 ? count * 8 : 8));
  for (u32 i = 0; i < 2 * count; ++i) mpIds[i] = AllocAnimId(kAnimPoolProps);
}

void cAnimMarshall::UpdatePost(AnimPlacementRecord& r, s32 post, f32 now) {
  s32 seen = 0;
  const s32 wanted = MarshalWanted(mFlags, r.mDistance, &seen);
  // The animation number indexes the clip arrays next, so it is checked first.
  if (r.mAnimation >= kMarshalAnimations) return;
  const AnimClip* marshal = (r.mMirrored ? mMarshalMirrored : mMarshal)[r.mAnimation];
  const AnimClip* flag = (r.mMirrored ? mFlagMirrored : mFlag)[r.mAnimation];
  if (!marshal || !flag) return;
  // The man's clip alone decides when a step is done; the flag's length plays no part.
  MarshalStep(r, wanted, seen, now - r.mStartTime >= AnimClipDuration(marshal), now);
  AnimRequestBuilder f;
  f.SetPlacement(PlacementFromQuat(r.mQuat, r.mPosition));
  f.SetSlot(AnimModuleSlot::kMarshals);
  f.mFields.mCellMask = r.mCellMask;
  f.mFields.mpClip = marshal;
  f.mFields.mTime = WrapClipTime(now - r.mStartTime, AnimClipDuration(marshal));
  f.mFields.mActor = static_cast<u16>(mMarshalActor);
  f.mFields.mAnimId = mpIds[2 * post];
  // The builder is sent twice: placement, slot and cell mask carry over to the flag, and only the
  // fields that differ are set again.
  f.Send();
  f.mFields.mpClip = flag;
  f.mFields.mTime = WrapClipTime(now - r.mStartTime, AnimClipDuration(flag));
  f.mFields.mActor = static_cast<u16>(mFlagActor);
  f.mFields.mLivery = r.mFlagKind;
  f.mFields.mAnimId = mpIds[2 * post + 1];
  f.Send();
}

void cAnimMarshall::UpdateRoaming(s32 slot, f32 now) {
  const RoamingMarshal& m = mNomads.mSlots[slot];
  const s32 marshalId = mRoamingIds[2 * slot], flagId = mRoamingIds[2 * slot + 1];
  if (!m.mActive) {
    SendInactiveAnimation(marshalId);
    SendInactiveAnimation(flagId);
    return;
  }
  const bool covered = MarshalCovered(mCars, m.mPosition);
  AnimRequestBuilder f;
  f.SetPlacement(PlacementFromQuat(m.mQuat, m.mPosition));
  f.SetSlot(AnimModuleSlot::kMarshals);
  f.mFields.mMinimumLevel = kRoamingDetail;
  // Roaming marshals have no cell mask worked out for them, so every bit is set.
  f.mFields.mCellMask = ~0ull;
  // A covered marshal is still sent, but as inactive. His time keeps running from mStartTime, so
  // he reappears in the middle of a wave and not at its start.
  f.mFields.mActive = covered ? 0 : 1;
  const AnimClip* marshal = (m.mMirrored ? mMarshalMirrored : mMarshal)[kRoamingAnimation];
  const AnimClip* flag = (m.mMirrored ? mFlagMirrored : mFlag)[kRoamingAnimation];
  if (marshal) {
    f.mFields.mpClip = marshal;
    f.mFields.mTime = WrapClipTime(now - m.mStartTime, AnimClipDuration(marshal));
    f.mFields.mActor = kRoamingActor;
    f.mFields.mAnimId = marshalId;
    f.Send();
  }
  if (flag) {
    f.mFields.mpClip = flag;
    f.mFields.mTime = WrapClipTime(now - m.mStartTime, AnimClipDuration(flag));
    f.mFields.mActor = static_cast<u16>(mFlagActor);
    f.mFields.mLivery = static_cast<u16>(m.mFlagKind);
    f.mFields.mAnimId = flagId;
    f.Send();
  }
}

void cAnimMarshall::Update(s32 mode) {
  if (!mpModule && mModuleFile.mpData) TakeModule();
  if (!mpRecords && mPlacementFile.mpData) TakePlacements();
  // Loading comes before this test, so both files are taken in whichever mode the manager is.
  if (mode != kAnimModeIdle || !mpModule) return;
  f32 now = 0.0f;
  const bool haveTime = gAnimQueries.mRaceTime && gAnimQueries.mRaceTime(&now);
  // In phase 3 the posts are neither stepped nor sent, while the roaming marshals below carry on.
  if (mpRecords && mpIds && haveTime && mSession.mPhase != kRacePhaseStopped)
    for (u32 i = 0; i < mRecordCount; ++i) UpdatePost(mpRecords[i], static_cast<s32>(i), now);
  if (mpRecords && haveTime)
    for (s32 s = 0; s < kRoamingMarshals; ++s) UpdateRoaming(s, now);
}
