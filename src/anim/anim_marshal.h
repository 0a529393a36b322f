// cAnimMarshall: the trackside marshals. At every post of "gfx/track/marshalls.plc" stands a man
// with a flag (the actors "Marshal" and "Flag" of "gfx/anim/modules/Marshal.iam"), who raises,
// waves and lowers his flag as the flags the race rules show over his stretch of track come and
// go. Up to four roaming marshals, placed by the challenge session (MARSHALL_NOMAD_ANIM_UPDATE),
// wave all the time and vanish while a car is on top of them. Clips are sampled by time; both kinds
// go to the bridge in module slot 2 with ids from pool 1. Owned by the animation manager.
#pragma once

#include "anim/anim_module.h"
#include "anim/anim_placement_file.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

constexpr s32 kMarshalAnimations = 13;
constexpr s32 kMarshalCoverageEntries = 20;
constexpr s32 kRoamingMarshals = 4;
constexpr const char* kMarshalModulePath = "gfx/anim/modules/Marshal.iam";
constexpr const char* kMarshalPlacementPath = "gfx/track/marshalls.plc";

// One flagged stretch as the marshals read it.
struct MarshalCoverage {
  u16 mKind;
  s32 mFirst;  // whole metres along the centre line
  s32 mLast;
};

// FLAG_COVERAGE_UPDATED: the count and up to 20 entries.
class cAnimMarshallMessageHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset() { mCount = 0; }
  s32 mCount = 0;
  MarshalCoverage mEntries[kMarshalCoverageEntries] = {};
};
class cAnimMarshallSessionMsgHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mPhase = 0;
};

// MARSHALL_NOMAD_ANIM_UPDATE's record, and one roaming marshal slot.
struct RoamingMarshal {
  f32 mPosition[4];
  f32 mQuat[4];
  f32 mStartTime;
  s32 mAnimation;
  s32 mFlagKind;
  s32 mActive;
  u32 mSlot;
  s32 mMirrored;
};
static_assert(sizeof(RoamingMarshal) == 56);
class cAnimMarshallNomadMsgHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  RoamingMarshal mSlots[kRoamingMarshals] = {};
};
// CAR_UPDATED: per car a present flag, the position and the forward axis.
class cAnimMarshallCarUpdateMsgHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  s32 mPresent[kCarCount] = {};
  Vec4 mPosition[kCarCount] = {};
  Vec4 mForward[kCarCount] = {};
};

// The state a post wants from the coverage over its distance (0, 6 or 8) and the flag kind seen.
s32 MarshalWanted(const cAnimMarshallMessageHandler& flags, s32 distance, s32* seen);
// The post's state machine (one tick); done: the current marshal clip has played whole.
void MarshalStep(AnimPlacementRecord& r, s32 wanted, s32 seen, bool done, f32 now);
// Whether a present car covers a roaming marshal at this position.
bool MarshalCovered(const cAnimMarshallCarUpdateMsgHandler& cars, const f32 position[4]);

class cAnimMarshall {
 public:
  void Init();
  void Reset();
  // mode: the animation manager's animation mode (posts only move while it is idle).
  void Update(s32 mode);
  void Clean();

  cRESOURCE mModuleFile;
  cRESOURCE mPlacementFile;
  AnimModuleHeader* mpModule = nullptr;
  AnimPlacementRecord* mpRecords = nullptr;
  u32 mRecordCount = 0;
  s32* mpIds = nullptr;  // two per post, from AnimationHeap
  s32 mRoamingIds[2 * kRoamingMarshals];
  s32 mMarshalActor = -1;
  s32 mFlagActor = -1;
  const AnimClip* mMarshal[kMarshalAnimations] = {};
  const AnimClip* mFlag[kMarshalAnimations] = {};
  const AnimClip* mMarshalMirrored[kMarshalAnimations] = {};
  const AnimClip* mFlagMirrored[kMarshalAnimations] = {};

  cAnimMarshallMessageHandler mFlags;
  cAnimMarshallSessionMsgHandler mSession;
  cAnimMarshallNomadMsgHandler mNomads;
  cAnimMarshallCarUpdateMsgHandler mCars;

 private:
  void ResetHandlers();
  void TakeModule();
  void TakePlacements();
  void UpdatePost(AnimPlacementRecord& r, s32 post, f32 now);
  void UpdateRoaming(s32 slot, f32 now);
};
