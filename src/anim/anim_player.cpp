/*
 * Plays the scripts of a loaded animation module. A started script takes one instance, and each of
 * its tracks borrows a player from a common array and steps through its keys, one clip per key.
 * Tracks of an instance share its clock and event bits: a key waits for both, and raises its own
 * bits when its clip ends, which is how tracks and game code synchronise. Create comes first, then
 * Load, StartScript and an Advance per tick; StopInstance returns players and ids. The request
 * functions at the end package a pose for the ANIMATION_UPDATE chain.
 */
#include "anim/anim_player.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "core/messages.h"

constinit cDebugHeap AnimationHeap(16);

const f32 kAnimAttachOffsets[kAnimAttachPointCount][3] = {
    {0.0f, 0.0f, 0.0f},           {0.0f, 0.354614f, 1.78004f},        {0.0f, 0.266209f, 1.48068f},
    {0.0f, 0.262256f, -1.48022f}, {0.0983473f, 0.51342f, -0.410947f},
};

namespace {

constexpr AnimMatrix kIdentity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

void CopyMatrix(const AnimMatrix from, AnimMatrix to) { std::memcpy(to, from, sizeof(AnimMatrix)); }

// Every bit of the mask must be set in bits; extra bits do not matter. An all-zero mask passes at
// once, so such a key waits for the clock alone.
bool MaskSet(const u8* bits, const u8* mask) {
  for (u32 i = 0; i < kAnimEventMaskBytes; ++i)
    if ((bits[i] & mask[i]) != mask[i]) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ids

void AnimIdPool::Clear() { std::memset(mWords, 0, sizeof(mWords)); }

// Hands out the lowest free id, so a freed id is soon reused. A full pool gives -1, which the
// other functions here accept as "no id".
s32 AnimIdPool::Alloc() {
  for (s32 id = 0; id < kIds; ++id) {
    if (!IsTaken(id)) {
      mWords[id / 32] |= 1u << (id % 32);
      return id;
    }
  }
  return -1;
}

// Ignoring ids out of range lets ReleaseTracks pass the -1 of a track that never got an id.
void AnimIdPool::Free(s32 id) {
  if (id < 0 || id >= kIds) return;
  mWords[id / 32] &= ~(1u << (id % 32));
}

bool AnimIdPool::IsTaken(s32 id) const {
  if (id < 0 || id >= kIds) return false;
  return (mWords[id / 32] >> (id % 32)) & 1u;
}

// ---------------------------------------------------------------------------------------------
// Placements

void AnimMatrixMultiply(const AnimMatrix a, const AnimMatrix b, AnimMatrix out) {
  // Built in a local first, so out may be the same matrix as a or b.
  AnimMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  CopyMatrix(r, out);
}

// A turn about the y axis with the translation in the last row. The attach offset is added without
// being turned by the heading: attach point 1 with key position (1, 0, 2) gives (1, 0.354614,
// 3.78004). An unknown attach point falls back to entry 0, which adds nothing. The instance's own
// placement is not included.
void AnimKeyPlacement(const AnimScriptTrack* track, const AnimScriptKey* key, AnimMatrix out) {
  const f32 c = std::cos(key->mHeading);
  const f32 s = std::sin(key->mHeading);
  const f32* attach = kAnimAttachOffsets[track->mAttachPoint < kAnimAttachPointCount ? track->mAttachPoint : 0];
  const AnimMatrix m = {
      {c, 0.0f, s, 0.0f},
      {0.0f, 1.0f, 0.0f, 0.0f},
      {-s, 0.0f, c, 0.0f},
      {attach[0] + key->mPosition[0], attach[1] + key->mPosition[1], attach[2] + key->mPosition[2], 1.0f}};
  CopyMatrix(m, out);
}

// ---------------------------------------------------------------------------------------------
// Track players

const AnimScriptKey* AnimTrackPlayer::CurrentKey() const {
  if (!mpTrack || mKey >= mpTrack->mKeyCount) return nullptr;
  return &mpTrack->mpKeys.Get()[mKey];
}

// Works in two ways, depending on mInUse. A free player drops its pointers into the instance and
// the script; a player in use goes back to its first key and waits there. Callers therefore set
// mInUse, and for a start also mpModule and mpTrack, before calling.
void AnimTrackPlayer::Reset() {
  if (!mInUse) {
    mpEventBits = nullptr;
    mpTime = nullptr;
    mpInstance = nullptr;
    mpTrack = nullptr;
    mpClip = nullptr;
    mWaiting = 0;
  } else if (mpModule && mpTrack) {
    const AnimScriptKey* key = &mpTrack->mpKeys.Get()[0];
    mpClip = AnimModule::GetAnimation(mpModule, static_cast<s32>(key->mClip));
    AnimKeyPlacement(mpTrack, key, mPosePlacement);
    mWaiting = 1;
  }
  mKey = 0;
  mLastEvent = -1;
  mClipTime = 0.0f;
  mEventCursor = 0;
}

// Runs one track for one tick: wait for the key's conditions, advance the clip, report an event
// that has come due, and move to the next key when the clip is over.
void AnimTrackPlayer::Step(f32 dt) {
  const AnimScriptKey* key = CurrentKey();
  if (!key || !mpClip || !mpEventBits || !mpTime) return;
  if (mWaiting) {
    // The comparison is strict, so a key with start time 0 does not begin while the clock reads
    // exactly 0. Once released, the key goes on below in the same tick, and its clip time starts
    // at dt.
    if (!MaskSet(mpEventBits, key->mWaitMask) || !(key->mStartTime < *mpTime)) return;
    mWaiting = 0;
    mClipTime = 0.0f;
  }
  // An event is visible for one tick only, so the owner has to read mLastEvent after each Advance.
  mLastEvent = -1;
  mClipTime += dt;
  if (const AnimEventTrack* events = mpClip->mpEvents.Get()) {
    // At most one event is taken per tick; a second one already due waits for the next. With 0.04
    // seconds per frame, an event on frame 10 fires once the clip time exceeds 0.4.
    if (mEventCursor < events->mEventCount) {
      const u16 frame = events->mpFrames.Get()[mEventCursor];
      if (static_cast<f32>(frame) * mpClip->mEventFrameSeconds < mClipTime) {
        mLastEvent = events->mpCodes.Get()[mEventCursor];
        // The key is recorded with the event because mKey may move on further down in this same
        // call.
        mEventKey = static_cast<s32>(mKey);
        mEventFrame = frame;
        ++mEventCursor;
      }
    }
  }
  if (mpClip->mDuration < mClipTime) {
    // The bits belong to the instance, so its other tracks see them. A player later in the array
    // can react within this Advance, an earlier one only in the next.
    for (u32 i = 0; i < kAnimEventMaskBytes; ++i) mpEventBits[i] |= key->mSignalMask[i];
    if (mKey + 1 < mpTrack->mKeyCount) {
      ++mKey;
      const AnimScriptKey* next = &mpTrack->mpKeys.Get()[mKey];
      mpClip = AnimModule::GetAnimation(mpModule, static_cast<s32>(next->mClip));
      AnimKeyPlacement(mpTrack, next, mPosePlacement);
      mWaiting = 1;
      mClipTime = 0.0f;
      mEventCursor = 0;
    } else {
      // The last key holds its final pose, and the player stays in use until it is released. The
      // next positive dt passes the duration again, so the key's signal bits are raised anew each
      // tick, even if someone has cleared them.
      mClipTime = mpClip->mDuration;
    }
  }
}

// A null mpScript marks the slot as free. The track players are only forgotten here, not released,
// so a running instance must go through ReleaseTracks first.
void AnimScriptInstance::Clear() {
  CopyMatrix(kIdentity, mPlacement);
  std::memset(mEventBits, 0, sizeof(mEventBits));
  mTime = 0.0f;
  mStartOffset = 0.0f;
  mpScript = nullptr;
  mStartedTracks = 0;
  mCarWord = 0;
  mTeamWord = 0;
  for (s32& id : mAnimIds) id = -1;
  std::memset(mTrackPlayers, 0, sizeof(mTrackPlayers));
}

// ---------------------------------------------------------------------------------------------
// The player

void AnimModulePlayer::Create(s32 instanceCount, s32 trackPlayerCount) {
  if (instanceCount < 0) instanceCount = 0;
  if (trackPlayerCount < 0) trackPlayerCount = 0;
  // Instances refer to their track players by a byte index, so the number of players has to stay
  // within that range.
  if (trackPlayerCount > kMaxTrackPlayers) trackPlayerCount = kMaxTrackPlayers;
  mInstanceCount = instanceCount;
  mTrackPlayerCount = trackPlayerCount;
  mpInstances = instanceCount
                    ? static_cast<AnimScriptInstance*>(AnimationHeap.Alloc(sizeof(AnimScriptInstance) * instanceCount))
                    : nullptr;
  mpTrackPlayers = trackPlayerCount
                       ? static_cast<AnimTrackPlayer*>(AnimationHeap.Alloc(sizeof(AnimTrackPlayer) * trackPlayerCount))
                       : nullptr;
  for (s32 i = 0; i < mInstanceCount; ++i) mpInstances[i].Clear();
  for (s32 i = 0; i < mTrackPlayerCount; ++i) new (&mpTrackPlayers[i]) AnimTrackPlayer();
  mpModule = nullptr;
  mLoaded = 0;
  mPlaying = 0;
}

void AnimModulePlayer::CloseResource() {
  mResource.Close();
  // Close leaves the data pointer as it was; nothing here may reach the freed bytes.
  mResource.mpData = nullptr;
  mResource.mLoadedSize = 0;
}

void AnimModulePlayer::ReleaseModule() {
  if (mLoaded) CloseResource();
  mLoaded = 0;
  mpModule = nullptr;
  for (s32 i = 0; i < mTrackPlayerCount; ++i) mpTrackPlayers[i].mpModule = nullptr;
}

bool AnimModulePlayer::Load(const char* path) {
  // Instances point into the module's data, so it cannot be replaced while playing. After the last
  // StopInstance the flag stays set until an Advance finds no player in use, or until Reset.
  if (mPlaying) return false;
  // The old module goes before the new file is opened, so a failed load leaves no module at all.
  ReleaseModule();
  const s32 size = mResource.Open(path);
  if (size <= 0 || !mResource.mpData) {
    if (mResource.mpData) CloseResource();
    return false;
  }
  if (!AnimModule::Check(mResource.mpData, static_cast<u32>(size))) {
    DebugPrintf("AnimModulePlayer: %s refused\n", path);
    CloseResource();
    return false;
  }
  mpModule = static_cast<AnimModuleHeader*>(mResource.mpData);
  for (s32 i = 0; i < mTrackPlayerCount; ++i) mpTrackPlayers[i].mpModule = mpModule;
  mLoaded = 1;
  return true;
}

void AnimModulePlayer::Free() {
  // Must run before the arrays are freed, as it clears the module pointer in each track player.
  ReleaseModule();
  if (mpInstances) AnimationHeap.Free(mpInstances);
  if (mpTrackPlayers) AnimationHeap.Free(mpTrackPlayers);
  mpInstances = nullptr;
  mpTrackPlayers = nullptr;
  mInstanceCount = 0;
  mTrackPlayerCount = 0;
  mPlaying = 0;
}

// Stops everything but keeps the module and the arrays. No pool is passed in, so ids given out by
// StartScript remain taken there, unlike with StopInstance.
void AnimModulePlayer::Reset() {
  mPlaying = 0;
  for (s32 i = 0; i < mInstanceCount; ++i) mpInstances[i].Clear();
  for (s32 i = 0; i < mTrackPlayerCount; ++i) {
    mpTrackPlayers[i].mInUse = 0;
    mpTrackPlayers[i].Reset();
  }
}

AnimScriptInstance* AnimModulePlayer::GetInstance(s32 instance) const {
  if (instance < 0 || instance >= mInstanceCount) return nullptr;
  return &mpInstances[instance];
}

AnimTrackPlayer* AnimModulePlayer::GetTrackPlayer(s32 instance, s32 track) const {
  const AnimScriptInstance* in = GetInstance(instance);
  if (!in || !in->mpScript || track < 0 || static_cast<u32>(track) >= in->mStartedTracks) return nullptr;
  const s32 index = in->mTrackPlayers[track];
  return index < mTrackPlayerCount ? &mpTrackPlayers[index] : nullptr;
}

s32 AnimModulePlayer::GetAnimId(s32 instance, s32 track) const {
  const AnimScriptInstance* in = GetInstance(instance);
  if (!in || !in->mpScript || track < 0 || static_cast<u32>(track) >= in->mStartedTracks) return -1;
  return in->mAnimIds[track];
}

// Gives back the players and ids of the tracks started so far, which also makes it the way to undo
// a start that failed halfway.
void AnimModulePlayer::ReleaseTracks(AnimScriptInstance& instance, AnimIdPool* pool) {
  for (u32 t = 0; t < instance.mStartedTracks; ++t) {
    const s32 index = instance.mTrackPlayers[t];
    if (index < mTrackPlayerCount) {
      mpTrackPlayers[index].mInUse = 0;
      mpTrackPlayers[index].Reset();
    }
    if (pool) pool->Free(instance.mAnimIds[t]);
    instance.mAnimIds[t] = -1;
  }
  instance.mStartedTracks = 0;
}

// All or nothing: it succeeds only when every track of the script has found a player. On failure
// the instance number is -1 and whatever was taken is given back.
bool AnimModulePlayer::StartScript(const char* name, const AnimMatrix placement, s32* outInstance, u16 teamWord,
                                   u16 carWord, AnimIdPool* pool, f32 startOffset) {
  if (outInstance) *outInstance = -1;
  if (!mpModule) return false;
  const AnimScript* script = AnimModule::GetScript(mpModule, AnimModule::FindScript(mpModule, name));
  if (!script) return false;
  s32 slot = -1;
  for (s32 i = 0; i < mInstanceCount && slot < 0; ++i)
    if (!mpInstances[i].mpScript) slot = i;
  if (slot < 0) return false;
  AnimScriptInstance& in = mpInstances[slot];
  std::memset(in.mEventBits, 0, sizeof(in.mEventBits));
  in.mTime = -1000.0f;
  in.mpScript = script;
  in.mStartedTracks = 0;
  CopyMatrix(placement ? placement : kIdentity, in.mPlacement);
  in.mCarWord = carWord;
  in.mTeamWord = teamWord;
  for (s32 p = 0; p < mTrackPlayerCount; ++p) {
    AnimTrackPlayer& player = mpTrackPlayers[p];
    if (player.mInUse) continue;
    // Each free player takes the next track in order, and the players need not be adjacent. With
    // players 0 and 2 busy, a three-track script gets 1, 3 and 4, which mTrackPlayers records.
    const AnimScriptTrack* track = AnimModule::GetTrack(script, static_cast<s32>(in.mStartedTracks));
    if (!track) break;
    player.mInUse = 1;
    player.mpEventBits = in.mEventBits;
    player.mpTime = &in.mTime;
    player.mpInstance = &in;
    player.mpModule = mpModule;
    player.mpTrack = track;
    // Needs the fields set above: with the player in use, this loads the clip and placement of the
    // track's first key.
    player.Reset();
    in.mStartOffset = startOffset;
    in.mTrackPlayers[in.mStartedTracks] = static_cast<u8>(p);
    in.mAnimIds[in.mStartedTracks] = pool ? pool->Alloc() : -1;
    const f32 firstStart = track->mpKeys.Get()[0].mStartTime;
    if (firstStart < in.mTime) in.mTime = firstStart;
    if (++in.mStartedTracks == script->mTrackCount) {
      mPlaying = 1;
      if (outInstance) *outInstance = slot;
      return true;
    }
  }
  // Has to come before Clear, which wipes the track count and the ids needed for the release.
  ReleaseTracks(in, pool);
  in.Clear();
  return false;
}

// All clocks move before any track steps, so the tracks of an instance work with the same time.
void AnimModulePlayer::Advance(f32 dt) {
  if (!mPlaying) return;
  for (s32 i = 0; i < mInstanceCount; ++i) {
    AnimScriptInstance& in = mpInstances[i];
    if (!in.mpScript) continue;
    // A negative start offset holds the clock back. With -0.5 and ticks of 0.25, two ticks bring
    // the offset to 0 and the third is the first to move the clock.
    if (in.mStartOffset < 0.0f)
      in.mStartOffset += dt;
    else
      in.mTime += dt;
  }
  bool any = false;
  for (s32 p = 0; p < mTrackPlayerCount; ++p) {
    if (mpTrackPlayers[p].mInUse != 1) continue;
    any = true;
    mpTrackPlayers[p].Step(dt);
  }
  if (!any) mPlaying = 0;
}

// Moves the clock only; keys and event bits stay as they are. StartScript leaves the clock at
// -1000 or lower, so a key with start time 0 can begin promptly only after this or Rewind.
void AnimModulePlayer::SetInstanceTime(s32 instance, f32 time) {
  if (AnimScriptInstance* in = GetInstance(instance)) in->mTime = time;
}

void AnimModulePlayer::StopInstance(s32 instance, AnimIdPool* pool) {
  AnimScriptInstance* in = GetInstance(instance);
  if (!in) return;
  ReleaseTracks(*in, pool);
  in->Clear();
}

// Restarts the script with the same players and ids. Any remaining start delay is dropped, and
// clearing the bits makes keys wait for their signals again.
void AnimModulePlayer::Rewind(s32 instance) {
  AnimScriptInstance* in = GetInstance(instance);
  if (!in) return;
  for (u32 t = 0; t < in->mStartedTracks; ++t) {
    const s32 index = in->mTrackPlayers[t];
    if (index < mTrackPlayerCount) mpTrackPlayers[index].Reset();
  }
  in->mTime = 0.0f;
  in->mStartOffset = 0.0f;
  std::memset(in->mEventBits, 0, sizeof(in->mEventBits));
}

void AnimModulePlayer::SetEventBit(s32 instance, s32 bit, bool on) {
  AnimScriptInstance* in = GetInstance(instance);
  if (!in || bit < 0 || bit >= static_cast<s32>(kAnimEventBits)) return;
  // Bit 10, for example, is mask 0x04 in byte 1, the same layout as the keys' wait and signal
  // masks.
  const u8 mask = static_cast<u8>(1u << (bit % 8));
  if (on)
    in->mEventBits[bit / 8] |= mask;
  else
    in->mEventBits[bit / 8] &= static_cast<u8>(~mask);
}

// A bad instance or bit reads as 0, the same as a bit that is not set.
s32 AnimModulePlayer::TestEventBit(s32 instance, s32 bit) const {
  const AnimScriptInstance* in = GetInstance(instance);
  if (!in || bit < 0 || bit >= static_cast<s32>(kAnimEventBits)) return 0;
  return (in->mEventBits[bit / 8] >> (bit % 8)) & 1;
}

// For an unknown name outBit receives a negative number, which SetEventBit and TestEventBit
// ignore, so it can be stored as it is. Without a module outBit is left untouched.
bool AnimModulePlayer::FindLabel(const char* name, s32* outBit) const {
  if (!mpModule) return false;
  const s32 bit = AnimModule::FindLabel(mpModule, name);
  if (outBit) *outBit = bit;
  return bit >= 0;
}

// ---------------------------------------------------------------------------------------------
// Requests

void AnimBuildRequest(const AnimRequestFields& f, AnimationRequest* out) {
  // Anything in the request that has no counterpart in the fields goes out as zero.
  std::memset(out, 0, sizeof(*out));
  out->mpAnimation = f.mpClip;
  out->mTime = f.mTime;
  CopyMatrix(f.mpPlacement ? f.mpPlacement : kIdentity, out->mPlacement);
  out->mPassShorts[kAnimRequestModuleSlot] = static_cast<s16>(f.mModuleSlot);
  out->mPassShorts[kAnimRequestActor] = static_cast<s16>(f.mActor);
  out->mPassShorts[kAnimRequestLivery] = static_cast<s16>(f.mLivery);
  out->mPassWord = f.mMinimumLevel;
  out->mWide = f.mCellMask;
  out->mActor = f.mAnimId;
  out->mActive = f.mActive;
  out->mMore[0] = f.mDisplayWords[0];
  out->mMore[1] = f.mDisplayWords[1];
  out->mMore[2] = f.mCar;
}

void AnimSendRequest(const AnimRequestFields& fields) {
  // Tracks started without a pool, or when it was full, carry id -1 and are never sent.
  if (fields.mAnimId < 0 || fields.mAnimId >= AnimIdPool::kIds || !gpMessageChains) return;
  // The request lives on the stack, so a handler that needs it after the call must copy it.
  AnimationRequest request;
  AnimBuildRequest(fields, &request);
  gpMessageChains->ExecuteChain(ANIMATION_UPDATE, &request);
}
