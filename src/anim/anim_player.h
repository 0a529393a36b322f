// The animation module player: runs the scripts of one loaded module on the game task. It keeps a
// pool of script instances and a pool of track players, starts a named script at a placement,
// advances every instance once per game tick, moves each actor from key to key, fires clip events
// and keeps the 64 event bits through which scripts and game code synchronise. The owners read
// each track player's clip, clip time and pose placement and send them as animation requests
// (ANIMATION_UPDATE); the render side turns a request into a pose with the evaluators below.
//
// Both pools come from AnimationHeap (Create) and go back to it (Free). Game task only: nothing
// here is shared between threads. Matrices are rows x, y, z axes then translation; a point p maps
// to p.x*row0 + p.y*row1 + p.z*row2 + row3.
#pragma once

#include "anim/anim_module.h"
#include "bridge/bridge_records.h"
#include "bridge/bridge_world.h"
#include "core/heap.h"
#include "core/resource.h"
#include "platform/ee/types.h"

// The heap of the animation code: opened by the animation manager's Init with this size.
extern cDebugHeap AnimationHeap;
constexpr u32 kAnimationHeapSize = 0x13000;

using AnimMatrix = f32[4][4];

// The fixed offsets (x, y, z) a track's attach point adds to every key position.
extern const f32 kAnimAttachOffsets[kAnimAttachPointCount][3];

// A pool of 256 animation ids as a bit set of eight words (id = word x 32 + bit).
struct AnimIdPool {
  static constexpr s32 kIds = 256;
  u32 mWords[kIds / 32] = {};

  void Clear();
  // The lowest free id, taken; -1 when the pool is full.
  s32 Alloc();
  // Ignored unless 0 <= id < 256.
  void Free(s32 id);
  bool IsTaken(s32 id) const;
};

struct AnimScriptInstance;

// Plays one track of one instance.
struct AnimTrackPlayer {
  AnimMatrix mPosePlacement;  // the actor's placement for the current key, relative to the instance
  u8* mpEventBits = nullptr;  // links to the instance
  f32* mpTime = nullptr;
  AnimScriptInstance* mpInstance = nullptr;
  const AnimModuleHeader* mpModule = nullptr;
  const AnimScriptTrack* mpTrack = nullptr;
  u32 mKey = 0;
  const AnimClip* mpClip = nullptr;
  f32 mClipTime = 0.0f;
  s32 mSpare = 0;
  u32 mEventCursor = 0;  // next entry of the clip's event track
  s32 mLastEvent = -1;   // code fired in the latest step, -1 none
  s32 mEventKey = 0;     // key index and frame at which it fired
  s32 mEventFrame = 0;
  s32 mWaiting = 0;  // 1 while the current key waits for its start conditions
  s32 mInUse = 0;

  // Back to the first key (waiting) when in use with a module and a track; clears the links when
  // not in use.
  void Reset();
  void Step(f32 dt);
  // The key the player is on, or none.
  const AnimScriptKey* CurrentKey() const;
};

// One playing script.
struct AnimScriptInstance {
  AnimMatrix mPlacement;
  u8 mEventBits[kAnimEventMaskBytes];  // bit n in byte n / 8, mask 1 << (n % 8)
  f32 mTime;                           // script clock that key start times are compared with
  f32 mStartOffset;                    // while negative the time does not run
  const AnimScript* mpScript;          // none: the slot is free
  u32 mStartedTracks;
  u16 mCarWord;
  u16 mTeamWord;
  s32 mAnimIds[kAnimMaxScriptTracks];
  u8 mTrackPlayers[kAnimMaxScriptTracks];

  // Identity placement, no bits, time and offset 0, no script, no tracks.
  void Clear();
};

class AnimModulePlayer {
 public:
  // Track-player indices are bytes, so a player has at most this many.
  static constexpr s32 kMaxTrackPlayers = 256;

  // Allocates both pools from AnimationHeap and clears them; not loaded, not playing. Counts are
  // clamped to 0 and kMaxTrackPlayers.
  void Create(s32 instanceCount, s32 trackPlayerCount);
  // Refused while playing. Releases a held module, opens the path and checks the module; false
  // when the file is absent, empty or refused (the resource is then closed).
  bool Load(const char* path);
  // Closes the resource when loaded and frees both pools.
  void Free();
  // Not playing; every instance and track player cleared.
  void Reset();
  // Starts the named script on the lowest free instance (out: its index, -1 on failure) with one
  // track player and one id of the pool per track (a null pool gives ids -1). Fails, leaving
  // nothing taken, without a module, an unknown name, no free instance or too few track players.
  bool StartScript(const char* name, const AnimMatrix placement, s32* outInstance, u16 teamWord, u16 carWord,
                   AnimIdPool* pool, f32 startOffset);
  // One game tick of dt seconds: instance clocks, then every track player in index order.
  void Advance(f32 dt);
  void SetInstanceTime(s32 instance, f32 time);
  // Frees the instance's track players and returns its ids to the pool.
  void StopInstance(s32 instance, AnimIdPool* pool);
  // Every track back on its first key; time, start offset and bits cleared.
  void Rewind(s32 instance);
  void SetEventBit(s32 instance, s32 bit, bool on);
  s32 TestEventBit(s32 instance, s32 bit) const;
  // False without a module; else writes the label's bit (or -1) and says whether it was found.
  bool FindLabel(const char* name, s32* outBit) const;

  // The instance, or none for an index outside the pool.
  AnimScriptInstance* GetInstance(s32 instance) const;
  // The track player of an instance's track, or none.
  AnimTrackPlayer* GetTrackPlayer(s32 instance, s32 track) const;
  // The started instance's animation id of a track, or -1.
  s32 GetAnimId(s32 instance, s32 track) const;

  AnimModuleHeader* mpModule = nullptr;
  cRESOURCE mResource;
  s32 mInstanceCount = 0;
  AnimScriptInstance* mpInstances = nullptr;
  s32 mTrackPlayerCount = 0;
  AnimTrackPlayer* mpTrackPlayers = nullptr;
  s32 mLoaded = 0;
  s32 mPlaying = 0;

 private:
  void ReleaseModule();
  void CloseResource();
  void ReleaseTracks(AnimScriptInstance& instance, AnimIdPool* pool);
};

// The placement of a key on a track: heading about the vertical axis, translation = the track's
// attach offset + the key's position.
void AnimKeyPlacement(const AnimScriptTrack* track, const AnimScriptKey* key, AnimMatrix out);
// out = a x b (row vectors: b applied after a).
void AnimMatrixMultiply(const AnimMatrix a, const AnimMatrix b, AnimMatrix out);

// The ANIMATION_UPDATE payload. The senders fill only the first clip, time and placement; the
// bridge keeps the last two of each animation id and composes the blend.
using AnimationRequest = BridgeAnimationRequest;
// The request's four pass-through shorts as the animation fills them (the first is not set); its
// pass-through word is the minimum detail level, its wide word the track-cell mask, its actor
// word the animation id and its three further words the display words and the car index.
enum AnimRequestShort : s32 { kAnimRequestModuleSlot = 1, kAnimRequestActor = 2, kAnimRequestLivery = 3 };
inline u16 AnimRequestModuleSlotOf(const AnimationRequest& r) {
  return static_cast<u16>(r.mPassShorts[kAnimRequestModuleSlot]);
}
inline u16 AnimRequestActorOf(const AnimationRequest& r) { return static_cast<u16>(r.mPassShorts[kAnimRequestActor]); }
inline u16 AnimRequestLiveryOf(const AnimationRequest& r) {
  return static_cast<u16>(r.mPassShorts[kAnimRequestLivery]);
}
inline const AnimClip* AnimRequestClipOf(const AnimationRequest& r) {
  return static_cast<const AnimClip*>(r.mpAnimation);
}

// The fields of a request as the animation senders fill them; everything else is zero.
struct AnimRequestFields {
  const AnimClip* mpClip = nullptr;
  f32 mTime = 0.0f;
  const f32 (*mpPlacement)[4] = nullptr;  // null: identity
  u16 mModuleSlot = 0;                    // AnimModuleSlot
  u16 mActor = 0;                         // index into the actor table
  u16 mLivery = 0;
  s32 mMinimumLevel = 0;  // the renderer never draws the actor coarser than this level
  u64 mCellMask = 0;      // track cells (the marshals fill it)
  s32 mAnimId = 0;        // 0-255
  s16 mActive = 0;
  s32 mDisplayWords[2] = {};
  s32 mCar = 0;
};
void AnimBuildRequest(const AnimRequestFields& fields, AnimationRequest* out);
// Sends the request as ANIMATION_UPDATE; a request whose id is outside 0-255 (an exhausted pool)
// is not sent.
void AnimSendRequest(const AnimRequestFields& fields);

// The pose the evaluators write: the root, the bones in the model root's frame and their parents.
struct AnimPose {
  AnimMatrix mRoot;
  AnimMatrix mBones[kAnimMaxBones];
  s32 mParents[kAnimMaxBones];
  f32 mPassThrough;
  u16 mBoneCount;
  u16 mOwnerShort;  // the owner's words from here on
};
static_assert(sizeof(AnimPose) <= sizeof(BridgePoseBuffer::mBones),
              "the bridge's pose buffer holds the pose before its own words");

// Two samples of a request: clips, clip times, placements, blend factor (0 = the first only).
struct AnimBlendInput {
  const AnimClip* mpClipA;
  const AnimClip* mpClipB;
  f32 mTimeA;
  f32 mTimeB;
  const f32 (*mpPlacementA)[4];
  const f32 (*mpPlacementB)[4];
  f32 mBlend;
  f32 mPassThrough;
};
AnimBlendInput AnimBlendInputOf(const BridgeAnimBlendRequest& request);

// Root and every bone, the two samples blended. Nothing is written without a first clip.
void AnimBlendSkeletonPose(const AnimBlendInput& request, AnimPose* out);
// The root matrix only.
void AnimBlendRootPose(const AnimBlendInput& request, AnimMatrix out);
// Each bone from one sample (bit i of the mask set: the second), no blending; false, nothing
// written, when the clips' bone counts differ.
bool AnimBlendMaskedPose(const AnimBlendInput& request, u64 boneMask, AnimPose* out);
// The quaternion slerp of the bone sampling (shortest path, not renormalised).
void AnimSlerp(const f32 a[4], const f32 b[4], f32 u, f32 out[4]);

// Installs the evaluators as the bridge's blend routines.
void InstallAnimationBridgeHooks();
