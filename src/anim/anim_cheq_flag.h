// cAnimCheqFlagMan: the official who waves the chequered flag at the finish of a race. A man and
// his flag (two actors of "gfx/anim/modules/Cheqflag.iam") stand at the circuit's place from
// "cheqflag.plc"; when the finish approaches and the chequered flag is out he raises the flag, gets
// ready and waves it in a loop, and when the flag goes in he lowers it. The clips are sampled by
// time (no module player); both actors go to the bridge in module slot 4. Owned by the animation
// manager.
#pragma once

#include "anim/anim_module.h"
#include "anim/anim_placement_file.h"
#include "anim/anim_race_reads.h"
#include "core/flag_messages.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "platform/ee/types.h"

constexpr s32 kCheqFlagAnimations = 13;
constexpr s32 kCheqFlagDefaultRecords = 18;
constexpr u16 kFlagKindChequered = 5;
constexpr const char* kCheqFlagModulePath = "gfx/anim/modules/Cheqflag.iam";
constexpr const char* kCheqFlagPlacementPath = "cheqflag.plc";

// FLAG_COVERAGE_UPDATED: the latest flag coverage.
class cAnimCheqFlagManMessageHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  bool HasKind(u16 kind) const;
  FlagCoverageRecord mCoverage{};
};
class cAnimCheqFlagManSessionMsgHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mPhase = 0;
};
// CAR_TRACK_DISTANCES: lap length, each car's distance and lap count; Reset reads "RaceLength".
class cAnimCheqFlagManDistanceMsgHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  AnimTrackDistances mTrack;
  s32 mRaceLength = 0;
};
// GAME_STATE_CAR_TYPE {car, type}: positive for a running car.
class cAnimCheqFlagManCarTypeMsgHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  s32 mType[kCarCount] = {};
};

// Whether a player drives in the race (some car of positive type).
bool AnyPlayerCar(const cAnimCheqFlagManCarTypeMsgHandler& t);
// The waver's state machine on one record: the next state and animation for a trigger (6 when the
// chequered flag is shown, else 0) once the current man clip is done (or at once for state 6).
// Returns whether the record changed.
bool CheqFlagStep(AnimPlacementRecord& r, s32 trigger, bool done, f32 now);
// Flag out from the cars' laps: the step rule on the previous value.
s32 CheqFlagOut(s32 previous, const cAnimCheqFlagManDistanceMsgHandler& d, const cAnimCheqFlagManCarTypeMsgHandler& t,
                bool race);

class cAnimCheqFlagMan {
 public:
  void Init();
  void Reset();
  void Update();
  void Clean();
  // The record of the circuit's waver position, or null without placement data.
  const AnimPlacementRecord* GetPlacement() const;

  cRESOURCE mModuleFile;
  cRESOURCE mPlacementFile;
  AnimModuleHeader* mpModule = nullptr;
  s32 mModuleTried = 0;
  AnimPlacementRecord* mpRecords = nullptr;
  u32 mRecordCount = 0;
  void* mpDefaultBlock = nullptr;  // from AnimationHeap when the file is missing or bad
  s32 mPlacementTaken = 0;
  s32 mPosition = 0;  // the circuit's waver record
  s32 mFlagOut = 0;
  s32 mIds[2] = {-1, -1};  // man, flag
  s32 mFlagActor = -1;
  const AnimClip* mMan[kCheqFlagAnimations] = {};
  const AnimClip* mFlag[kCheqFlagAnimations] = {};
  const AnimClip* mManMirrored[kCheqFlagAnimations] = {};
  const AnimClip* mFlagMirrored[kCheqFlagAnimations] = {};

  cAnimCheqFlagManMessageHandler mFlags;
  cAnimCheqFlagManSessionMsgHandler mSession;
  cAnimCheqFlagManDistanceMsgHandler mDistances;
  cAnimCheqFlagManCarTypeMsgHandler mCarTypes;

 private:
  void ResetHandlers();
  void TakeModule();
  void TakePlacements();
  void SendInactive();
};
