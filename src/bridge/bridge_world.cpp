/*
 * Turns a stream of world messages into per-frame state at the time BridgeNow returns. Each
 * component chains a handler in Init, and the handler copies incoming records with a time stamp
 * into a short history per object. Update then works from the newest sample: animation, weather,
 * race time, markers and choppers also use the sample before it to blend, while props take the
 * newest as it is. Particles have no update step and go straight into slot tables. Getters report
 * what the last Update left behind, so Update has to run before them in a frame, and Clean has to
 * unchain the handler.
 */
#include "bridge/bridge_world.h"

#include <cstring>

#include "bridge/bridge_interp.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/heap.h"
#include "core/session_messages.h"

BRIDGE_HANDLER_BODY(cAnimBridgeHandler, OnAnimation)
BRIDGE_HANDLER_BODY(WeatherBridgeHandler, OnWeather)
BRIDGE_HANDLER_BODY(cRaceTimeBridgeHandler, OnRaceTime)
BRIDGE_HANDLER_BODY(MarkerBridgeHandler, OnMarker)
BRIDGE_HANDLER_BODY(ChopperBridgeHandler, OnChopper)
BRIDGE_HANDLER_BODY(cPropBridgeHandler, OnProp)
BRIDGE_HANDLER_BODY(cParticleXBridgeHandler, OnParticle)

BridgeBlendPoseFn gpAnimBlendSkeletonPose = nullptr;
BridgeBlendPoseFn gpAnimBlendRootPose = nullptr;

namespace {
void Copy4(const f32* s, f32* d) { std::memcpy(d, s, 16); }
void Set4(f32* d, f32 x, f32 y, f32 z, f32 w) {
  d[0] = x;
  d[1] = y;
  d[2] = z;
  d[3] = w;
}
BridgePoseBuffer gPoseBuffer;
CHeap* gpParticleHeap = nullptr;

// Identity is the first four bytes behind the pointer, so two animations at different addresses
// count as the same when those bytes match. Null yields 0 without being read.
s32 AnimationIdentity(const void* animation) {
  if (animation == nullptr) return 0;
  s32 id;
  std::memcpy(&id, animation, 4);
  return id;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// BRIDGE_Anim

void BRIDGE_Anim::Init() {
  BridgeChain(ANIMATION_UPDATE, &mHandler);
  Reset();
}
// A zeroed entry is inactive, so after this Update and both getters pass over each actor until a
// request arrives for it.
void BRIDGE_Anim::Reset() {
  std::memset(mEntries, 0, sizeof(mEntries));
  std::memset(mIndex, 0, sizeof(mIndex));
  std::memset(mFactor, 0, sizeof(mFactor));
}
void BRIDGE_Anim::Clean() { BridgeUnchain(ANIMATION_UPDATE, &mHandler); }

void BRIDGE_Anim::OnAnimation(void* record) {
  if (record == nullptr) return;
  const BridgeAnimationRequest& r = *static_cast<const BridgeAnimationRequest*>(record);
  // The unsigned cast lets one comparison reject both ends: an actor of -1 becomes 4294967295 and
  // fails the test just as 256 does.
  const u32 actor = static_cast<u32>(r.mActor);
  if (actor >= static_cast<u32>(kBridgeActorCount)) return;
  // Flipping the index before writing overwrites the older of the two entries and keeps the one
  // that was newest as its predecessor. With the index at 0, the request lands in entry 1 and
  // entry 0 becomes the previous one.
  mIndex[actor] ^= 1;
  Entry& e = mEntries[actor][mIndex[actor]];
  e.mRequest = r;
  e.mStamp = BridgeNow();
}

// P when it is active and plays the same animation as N, else N.
const BRIDGE_Anim::Entry& BRIDGE_Anim::BlendSource(s32 actor) const {
  const Entry& n = mEntries[actor][mIndex[actor]];
  const Entry& p = mEntries[actor][mIndex[actor] ^ 1];
  if (p.mRequest.mActive != 0 && AnimationIdentity(p.mRequest.mpAnimation) == AnimationIdentity(n.mRequest.mpAnimation))
    return p;
  return n;
}

// Prepares the factor that GetSkeleton and GetRoot read later. An actor whose newest entry is
// inactive is skipped and keeps its old factor.
void BRIDGE_Anim::Update() {
  const f32 now = BridgeNow();
  for (s32 a = 0; a < kBridgeActorCount; ++a) {
    const Entry& n = mEntries[a][mIndex[a]];
    if (n.mRequest.mActive == 0) continue;
    const Entry& s = BlendSource(a);
    // The flag comes from the blend source, not always from the newest entry. When it is zero the
    // factor stays at its last value.
    if (s.mRequest.mActive != 0 && s.mRequest.mBlendContinue != 0) {
      // Equal stamps keep the last factor instead of handing an infinite blend to the animation.
      const Entry& p = mEntries[a][mIndex[a] ^ 1];
      if (p.mStamp != n.mStamp) mFactor[a] = BridgeFactor(now, p.mStamp, n.mStamp);
    }
  }
}

s32 BRIDGE_Anim::GetSkeleton(s32 actor, BridgePoseBuffer** pose) {
  if (pose) *pose = &gPoseBuffer;
  if (static_cast<u32>(actor) >= static_cast<u32>(kBridgeActorCount)) return 0;
  Entry& n = mEntries[actor][mIndex[actor]];
  if (n.mRequest.mActive == 0) return 0;
  const Entry& s = BlendSource(actor);
  f32 blend = mFactor[actor];
  // The factor may run past the two samples, so it is limited to one sample interval either way:
  // 1.25 becomes 1.0, while -0.4 passes unchanged.
  if (blend < -1.0f) blend = -1.0f;
  if (blend > 1.0f) blend = 1.0f;
  // Side A is the blend source and side B the newest request. When BlendSource falls back to the
  // newest entry, both sides hold the same animation, time and placement.
  const BridgeAnimBlendRequest request = {s.mRequest.mpAnimation,
                                          n.mRequest.mpAnimation,
                                          s.mRequest.mTime,
                                          n.mRequest.mTime,
                                          s.mRequest.mPlacement,
                                          n.mRequest.mPlacement,
                                          blend,
                                          n.mRequest.mPassFloat};
  // With no routine installed the bones keep whatever the buffer held before, but the pass-through
  // values below are still refreshed.
  if (gpAnimBlendSkeletonPose) gpAnimBlendSkeletonPose(request, &gPoseBuffer);
  gPoseBuffer.mPassFloat = n.mRequest.mPassFloat;
  std::memcpy(gPoseBuffer.mPassShorts, n.mRequest.mPassShorts, sizeof(gPoseBuffer.mPassShorts));
  gPoseBuffer.mPassWord = n.mRequest.mPassWord;
  // This getter changes state: the newest entry inherits the source's flag. When the next request
  // arrives, this entry becomes the previous one, and Update reads the inherited flag if it is
  // chosen as the source again.
  n.mRequest.mBlendContinue = s.mRequest.mBlendContinue;
  return 1;
}

s32 BRIDGE_Anim::GetRoot(s32 actor, f32 (*root)[4]) {
  if (static_cast<u32>(actor) >= static_cast<u32>(kBridgeActorCount)) return 0;
  const Entry& n = mEntries[actor][mIndex[actor]];
  if (n.mRequest.mActive == 0) return 0;
  const Entry& p = mEntries[actor][mIndex[actor] ^ 1];
  // The previous entry is used whenever it is active, without the identity test that BlendSource
  // makes, so the root can blend across two different animations. Otherwise both sides are the
  // newest entry and the factor is 0.
  const bool withP = p.mRequest.mActive != 0;
  const Entry& from = withP ? p : n;
  const BridgeAnimBlendRequest request = {
      from.mRequest.mpAnimation, n.mRequest.mpAnimation, from.mRequest.mTime,           n.mRequest.mTime,
      from.mRequest.mPlacement,  n.mRequest.mPlacement,  withP ? mFactor[actor] : 0.0f, n.mRequest.mPassFloat};
  if (gpAnimBlendRootPose) gpAnimBlendRootPose(request, root);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_Weather

void BRIDGE_Weather::Init() {
  BridgeChain(DYNAMIC_WEATHER_UPDATED, &mHandler);
  Reset();
}
// A stamp of 0 marks an empty slot, which is what Update tests for, so clearing the samples also
// empties the ring.
void BRIDGE_Weather::Reset() {
  std::memset(mSamples, 0, sizeof(mSamples));
  std::memset(&mOutput, 0, sizeof(mOutput));
  mIndex = 0;
  mValid = 0;
}
void BRIDGE_Weather::Clean() { BridgeUnchain(DYNAMIC_WEATHER_UPDATED, &mHandler); }
void BRIDGE_Weather::OnWeather(void* record) {
  if (record == nullptr) return;
  // The index moves before the write, so it names the newest sample at all times. After a Reset
  // the first record goes to slot 1 and slot 0 stays empty.
  mIndex = (mIndex + 1) % 4;
  std::memcpy(&mSamples[mIndex].mRecord, record, sizeof(WeatherRecord));
  mSamples[mIndex].mStamp = BridgeNow();
}
void BRIDGE_Weather::Update() {
  mValid = 0;
  const Sample& n = mSamples[mIndex];
  // Adding 3 modulo 4 steps back one slot without going negative: index 0 gives 3, index 2 gives
  // 1.
  const Sample& p = mSamples[(mIndex + 3) % 4];
  if (n.mStamp == 0.0f) return;
  // A single sample has nothing to blend with and is shown unchanged, whatever the current time
  // is.
  if (p.mStamp == 0.0f) {
    mOutput = n.mRecord;
    mValid = 1;
    return;
  }
  if (n.mStamp == p.mStamp) return;  // equal stamps count as outside [0, 1]
  const f32 a = BridgeFactor(BridgeNow(), p.mStamp, n.mStamp);
  // Outside the interval between the two samples nothing is extrapolated. The output keeps its old
  // contents but is reported as not valid.
  if (a < 0.0f || a > 1.0f) return;
  const WeatherRecord& pr = p.mRecord;
  const WeatherRecord& nr = n.mRecord;
  // Fields that are not blended below come from the older sample, so they switch over only once
  // the newer sample has become the previous one.
  mOutput = pr;
  mOutput.mRain = BridgeLerp(pr.mRain, nr.mRain, a);
  mOutput.mFlash = BridgeLerp(pr.mFlash, nr.mFlash, a);
  mOutput.mFlashLight = BridgeLerp(pr.mFlashLight, nr.mFlashLight, a);
  mOutput.mLightLevel = BridgeLerp(pr.mLightLevel, nr.mLightLevel, a);
  mOutput.mCloudCover = BridgeLerp(pr.mCloudCover, nr.mCloudCover, a);
  mOutput.mCurve4 = BridgeLerp(pr.mCurve4, nr.mCurve4, a);
  mOutput.mWetness = BridgeLerp(pr.mWetness, nr.mWetness, a);
  mValid = 1;
}
// The pointer is handed out even when the result is 0, so callers have to check the return value
// before using the record.
s32 BRIDGE_Weather::GetWeather(WeatherRecord** record) {
  if (record) *record = &mOutput;
  return mValid;
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_RaceTime

void BRIDGE_RaceTime::Init() {
  BridgeChain(RACE_TIME_UPDATED, &mHandler);
  Reset();
}
void BRIDGE_RaceTime::Reset() {
  std::memset(mSamples, 0, sizeof(mSamples));
  std::memset(&mOutput, 0, sizeof(mOutput));
  mIndex = 0;
  mValid = 0;
}
void BRIDGE_RaceTime::Clean() { BridgeUnchain(RACE_TIME_UPDATED, &mHandler); }
// Slots carry their own valid flag here, so a record stamped 0 still counts as a sample, unlike in
// the weather ring.
void BRIDGE_RaceTime::OnRaceTime(void* record) {
  if (record == nullptr) return;
  mIndex = (mIndex + 1) % 4;
  Sample& s = mSamples[mIndex];
  s.mValues = ReadRecord<RaceTimeRecord>(record);
  s.mStamp = BridgeNow();
  s.mValid = 1;
}
void BRIDGE_RaceTime::Update() {
  const Sample& n = mSamples[mIndex];
  const Sample& p = mSamples[(mIndex + 3) % 4];
  if (n.mValid == 0) {
    mValid = 0;
    return;
  }
  if (p.mValid == 0) {
    mOutput = n.mValues;
    mValid = 1;
    return;
  }
  // Equal stamps would leave no interval to divide by, so the factor is set to 0, the end of the
  // older sample. Other factors are used without a range check, and the output is valid either
  // way.
  const f32 a = n.mStamp == p.mStamp ? 0.0f : BridgeFactor(BridgeNow(), p.mStamp, n.mStamp);
  mOutput.mTime = BridgeLerp(p.mValues.mTime, n.mValues.mTime, a);
  mOutput.mRate = BridgeLerp(p.mValues.mRate, n.mValues.mRate, a);
  // The step is taken whole from the newest sample rather than blended.
  mOutput.mStep = n.mValues.mStep;
  mValid = 1;
}
s32 BRIDGE_RaceTime::GetRaceTime(BridgeRaceTimeRecord** record) {
  if (mValid == 0) return 0;
  if (record) *record = &mOutput;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_Marker

void BRIDGE_Marker::Init() {
  BridgeChain(MARKER_BOARD_UPDATE, &mHandler);
  Reset();
}
void BRIDGE_Marker::Reset() {
  std::memset(mSamples, 0, sizeof(mSamples));
  std::memset(mIndex, 0, sizeof(mIndex));
  // An id of -1 can never equal a board number, so GetMarker refuses each board until Update has
  // filled its output.
  for (BridgeMarkerRecord& o : mOutputs) {
    std::memset(&o, 0, sizeof(o));
    o.mId = -1;
    Set4(o.mOrientation, 0, 0, 0, 1);
  }
}
void BRIDGE_Marker::Clean() { BridgeUnchain(MARKER_BOARD_UPDATE, &mHandler); }
void BRIDGE_Marker::OnMarker(void* record) {
  if (record == nullptr) return;
  const BridgeMarkerRecord& r = *static_cast<const BridgeMarkerRecord*>(record);
  const u32 board = static_cast<u32>(r.mId);
  if (board >= static_cast<u32>(kBridgeMarkerCount)) return;
  // Each board has its own ring of four, so a busy board never pushes out another board's samples.
  mIndex[board] = (mIndex[board] + 1) % 4;
  Sample& s = mSamples[board][mIndex[board]];
  s.mRecord = r;
  s.mStamp = BridgeNow();
}
void BRIDGE_Marker::Update() {
  const f32 now = BridgeNow();
  for (s32 b = 0; b < kBridgeMarkerCount; ++b) {
    BridgeMarkerRecord& o = mOutputs[b];
    // Every output starts the frame as not valid, so each early continue below leaves the board
    // hidden unless it has set the id itself.
    o.mId = -1;
    const Sample& n = mSamples[b][mIndex[b]];
    const Sample& p = mSamples[b][(mIndex[b] + 3) % 4];
    if (n.mStamp == 0.0f) continue;
    // One sample is enough to show a board: the whole record is copied, id included, which makes
    // the output valid.
    if (p.mStamp == 0.0f) {
      o = n.mRecord;
      continue;
    }
    const f32 a = BridgeFactor(now, p.mStamp, n.mStamp);
    if (!(a >= 0.0f && a <= 1.0f)) continue;  // also equal stamps (not a number or infinite)
    o.mId = n.mRecord.mId;
    if (n.mRecord.mId != p.mRecord.mId) {
      Copy4(n.mRecord.mPosition, o.mPosition);
      Copy4(n.mRecord.mOrientation, o.mOrientation);
    } else {
      BridgeSlerp(p.mRecord.mOrientation, n.mRecord.mOrientation, a, o.mOrientation);
      BridgeLerp3(p.mRecord.mPosition, n.mRecord.mPosition, a, o.mPosition);
    }
  }
}
s32 BRIDGE_Marker::GetMarker(s32 board, BridgeMarkerRecord** record) {
  if (static_cast<u32>(board) >= static_cast<u32>(kBridgeMarkerCount)) return 0;
  // The id doubles as the valid flag, so this one comparison covers boards that Update left at -1.
  if (mOutputs[board].mId != board) return 0;
  if (record) *record = &mOutputs[board];
  return 1;
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_Chopper

void BRIDGE_Chopper::Init() {
  BridgeChain(CHOPPER_UPDATED, &mHandler);
  Reset();
}
// Outputs get a zero position and the orientation 0, 0, 0, 1, so they hold a defined pose before
// the first blend. The cleared valid flags still keep GetChopper from handing it out.
void BRIDGE_Chopper::Reset() {
  std::memset(mSamples, 0, sizeof(mSamples));
  std::memset(mIndex, 0, sizeof(mIndex));
  std::memset(mValid, 0, sizeof(mValid));
  for (Output& o : mOutputs) {
    Set4(o.mPosition, 0, 0, 0, 0);
    Set4(o.mOrientation, 0, 0, 0, 1);
  }
}
void BRIDGE_Chopper::Clean() { BridgeUnchain(CHOPPER_UPDATED, &mHandler); }
void BRIDGE_Chopper::OnChopper(void* record) {
  if (record == nullptr) return;
  const BridgeChopperRecord& r = *static_cast<const BridgeChopperRecord*>(record);
  const u32 h = static_cast<u32>(r.mIndex);
  if (h >= static_cast<u32>(kBridgeChopperCount)) return;
  // Same scheme as the marker rings: advance, then write, so that Update finds the newest sample
  // at the index and its predecessor three slots further on.
  mIndex[h] = (mIndex[h] + 1) % 4;
  mSamples[h][mIndex[h]].mRecord = r;
  mSamples[h][mIndex[h]].mStamp = BridgeNow();
}
// Empty or equal stamps count as outside [0, 1]; the pose is only written for a valid factor so
// an empty ring never feeds not-a-number into the output.
void BRIDGE_Chopper::Update() {
  const f32 now = BridgeNow();
  for (s32 h = 0; h < kBridgeChopperCount; ++h) {
    const Sample& n = mSamples[h][mIndex[h]];
    const Sample& p = mSamples[h][(mIndex[h] + 3) % 4];
    // Cleared first so that each skip below hides the helicopter for this frame. Two stamped
    // samples are needed, so a lone first record is not shown, unlike a marker board.
    mValid[h] = 0;
    if (n.mStamp == 0.0f || p.mStamp == 0.0f || n.mStamp == p.mStamp) continue;
    const f32 a = BridgeFactor(now, p.mStamp, n.mStamp);
    if (!(a >= 0.0f && a <= 1.0f)) continue;
    mValid[h] = 1;
    BridgeSlerp(p.mRecord.mOrientation, n.mRecord.mOrientation, a, mOutputs[h].mOrientation);
    BridgeLerp3(p.mRecord.mPosition, n.mRecord.mPosition, a, mOutputs[h].mPosition);
  }
}
s32 BRIDGE_Chopper::GetChopper(s32 helicopter, Output** record) {
  if (static_cast<u32>(helicopter) >= static_cast<u32>(kBridgeChopperCount)) return 0;
  // While this refuses, the output still holds the last blended pose, so a pointer kept from an
  // earlier call shows old data.
  if (mValid[helicopter] == 0) return 0;
  if (record) *record = &mOutputs[helicopter];
  return 1;
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_Prop

void BRIDGE_Prop::Init() {
  BridgeChain(ANIMPROP_UPDATE, &mHandler);
  Reset();
}
void BRIDGE_Prop::Reset() {
  std::memset(mSamples, 0, sizeof(mSamples));
  std::memset(mIndex, 0, sizeof(mIndex));
  std::memset(mOutputs, 0, sizeof(mOutputs));
}
void BRIDGE_Prop::Clean() { BridgeUnchain(ANIMPROP_UPDATE, &mHandler); }
void BRIDGE_Prop::OnProp(void* record) {
  if (record == nullptr) return;
  const BridgePropRecord& r = *static_cast<const BridgePropRecord*>(record);
  const u32 i = static_cast<u32>(r.mIndex);
  if (i >= static_cast<u32>(kBridgePropCount)) return;
  mIndex[i] = (mIndex[i] + 1) % 4;
  mSamples[i][mIndex[i]].mRecord = r;
  mSamples[i][mIndex[i]].mStamp = BridgeNow();
}
// Props are not blended: the newest record is passed on as soon as Update runs, and its active
// word alone decides validity.
void BRIDGE_Prop::Update() {
  for (s32 i = 0; i < kBridgePropCount; ++i) {
    const BridgePropRecord& n = mSamples[i][mIndex[i]].mRecord;
    Output& o = mOutputs[i];
    // A cleared ring reads as inactive too, so no separate test for an empty slot is needed. The
    // old pose stays in the output, and readers must check mValid.
    if (n.mActive == 0) {
      o.mValid = 0;
      continue;
    }
    o.mValid = 1;
    o.mWord = n.mWord;
    Copy4(n.mOrientation, o.mOrientation);
    Copy4(n.mPosition, o.mPosition);
  }
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_ParticleX

const s32 BRIDGE_ParticleX::kRecordSize[kBridgeParticleTypes] = {48, 60, 48, 60, 60, 60, 80, 48, 60,
                                                                 16, 80, 60, 60, 16, 16, 60, 60, 60};
// Capacities are multiples of 64 because Init derives the number of mask words by whole division.
// A capacity of 100 would get one word and leave slots 64 to 99 without a bit.
const s32 BRIDGE_ParticleX::kCapacity[kBridgeParticleTypes] = {128, 64,  448, 320, 64,  64,  128, 128, 256,
                                                               128, 192, 192, 192, 192, 128, 128, 128, 128};

// Takes effect at the next Init, which copies the pointer into the component. Tables that are
// already allocated stay where they are.
void BridgeSetParticleHeap(CHeap* heap) { gpParticleHeap = heap; }

// Without a heap the sizes are still filled in but the buffers stay null, and OnParticle drops
// what arrives.
void BRIDGE_ParticleX::Init() {
  BridgeChain(PARTICLE_X, &mHandler);
  mpHeap = gpParticleHeap;
  for (s32 t = 0; t < kBridgeParticleTypes; ++t) {
    BridgeParticleTable& tb = mTables[t];
    tb.mRecordSize = kRecordSize[t];
    tb.mCapacity = kCapacity[t];
    // One bit per slot: type 2 has 448 slots and so 7 words, or 56 bytes of mask beside 448 * 48 =
    // 21504 bytes of records.
    tb.mMaskWords = kCapacity[t] / 64;
    // The null test keeps a repeated Init from allocating a second set over buffers still in use.
    if (mpHeap != nullptr && tb.mpData == nullptr) {
      tb.mpData = static_cast<u8*>(mpHeap->Alloc(static_cast<u32>(tb.mRecordSize * tb.mCapacity)));
      tb.mpMask = static_cast<u64*>(mpHeap->Alloc(static_cast<u32>(tb.mMaskWords * 8)));
    }
  }
  ClearSlots();
}

// Unchaining comes first so that no record is delivered into a table being freed. Nulling the
// pointers lets a later Init allocate again.
void BRIDGE_ParticleX::Clean() {
  BridgeUnchain(PARTICLE_X, &mHandler);
  for (BridgeParticleTable& tb : mTables) {
    if (mpHeap != nullptr) {
      if (tb.mpData) mpHeap->Free(tb.mpData);
      if (tb.mpMask) mpHeap->Free(tb.mpMask);
    }
    tb.mpData = nullptr;
    tb.mpMask = nullptr;
    tb.mCount = 0;
    tb.mCursor = 0;
  }
  mpHeap = nullptr;
}

// Only the bookkeeping is reset. Record bytes stay in place, so a slot's contents mean something
// only while its mask bit is set.
void BRIDGE_ParticleX::ClearSlots() {
  for (BridgeParticleTable& tb : mTables) {
    tb.mCount = 0;
    tb.mCursor = 0;
    if (tb.mpMask) std::memset(tb.mpMask, 0, static_cast<size_t>(tb.mMaskWords) * 8);
  }
}

// A record arriving while no table is allocated (outside Init and Clean) is dropped.
void BRIDGE_ParticleX::OnParticle(void* record) {
  if (record == nullptr) return;
  const u16 type = ReadRecord<ParticleXHead>(record).mType;
  if (type >= kBridgeParticleTypes) return;
  BridgeParticleTable& tb = mTables[type];
  if (tb.mpData == nullptr || tb.mpMask == nullptr) return;
  s32 slot = -1;
  // This type keeps what it has and refuses new records when full. The other types run as rings
  // and overwrite their oldest slot.
  if (type == kBridgeParticleSlotType) {
    for (s32 w = 0; w < tb.mMaskWords && slot < 0; ++w) {
      const u64 m = tb.mpMask[w];
      // A word with all bits set has no free slot, so its 64 bits need no scan.
      if (m == ~0ull) continue;
      for (s32 b = 0; b < 64; ++b) {
        if ((m & (1ull << b)) == 0) {
          // The lowest clear bit wins. With word 0 full and bits 0 and 2 set in word 1, bit 1 is
          // free and the slot is 1 * 64 + 1 = 65.
          slot = w * 64 + b;
          break;
        }
      }
    }
    if (slot < 0) return;  // full: dropped
  } else {
    slot = tb.mCursor;
    // Wraps at the end: with a capacity of 64, a record written at slot 63 sends the cursor back
    // to 0.
    tb.mCursor = tb.mCursor + 1 >= tb.mCapacity ? 0 : tb.mCursor + 1;
  }
  // The 64-bit constant matters, since the shift reaches 63. In a ring that has wrapped the bit is
  // already set and stays so.
  tb.mpMask[slot / 64] |= 1ull << (slot % 64);
  // The length comes from the table, not from the message, so a sender must supply the full size
  // for its type, such as 80 bytes for type 6.
  std::memcpy(tb.mpData + static_cast<size_t>(slot) * tb.mRecordSize, record, static_cast<size_t>(tb.mRecordSize));
  // Counts records stored since the last clear, not slots in use, so in a ring type it can grow
  // past the capacity.
  ++tb.mCount;
}

// Hands out the live tables, not a copy, so later records and ClearSlots show through the pointer,
// and Clean nulls the buffers in them.
f32 BRIDGE_ParticleX::GetTables(BridgeParticleTable** tables) {
  if (tables) *tables = mTables;
  return BridgeNow();
}
