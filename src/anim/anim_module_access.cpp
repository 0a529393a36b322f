/*
 * Gives the set pieces plain functions over a checked module and its player, so that a missing
 * record comes back as a neutral value (null, 0, -1 or the identity). Module reads go from a name
 * to an index and from the index to a record inside the module block, so the pointers handed out
 * last only as long as that block. Player reads look the instance or track up afresh on each call,
 * and a filled view describes the moment of the call.
 */
#include "anim/anim_module_access.h"

#include <cstring>

#include "anim/anim_requests.h"

AnimModuleHeader* CheckAnimModule(void* bytes, s32 size) {
  // The size is refused while still signed, because a negative one would turn into a huge u32 and
  // widen the bounds of the check.
  if (!bytes || size <= 0 || !AnimModule::Check(bytes, static_cast<u32>(size))) return nullptr;
  return static_cast<AnimModuleHeader*>(bytes);
}

const AnimClip* FindAnimClip(const AnimModuleHeader* module, const char* name) {
  if (!module || !name) return nullptr;
  // A name that is not found gives -1; GetAnimation takes it unsigned, so it is never below the
  // 16-bit clip count and the result is null.
  return AnimModule::GetAnimation(module, AnimModule::FindAnimation(module, name));
}

f32 AnimClipDuration(const AnimClip* clip) { return clip ? clip->mDuration : 0.0f; }
const char* AnimClipName(const AnimClip* clip) { return clip ? clip->mName : nullptr; }

s32 FindAnimActor(const AnimModuleHeader* module, const char* name) {
  return module && name ? AnimModule::FindActor(module, name) : -1;
}
s32 AnimActorCount(const AnimModuleHeader* module) { return module && module->mpActors ? module->mActorCount : 0; }
const char* AnimActorName(const AnimModuleHeader* module, s32 actor) {
  const AnimActor* a = module ? AnimModule::GetActor(module, actor) : nullptr;
  return a ? a->mName : nullptr;
}
s32 AnimActorKind(const AnimModuleHeader* module, s32 actor) {
  const AnimActor* a = module ? AnimModule::GetActor(module, actor) : nullptr;
  return a ? a->mKind : kAnimActorPlain;
}
void GetAnimActorDisplay(const AnimModuleHeader* module, s32 actor, s32 out[2]) {
  const AnimActor* a = module ? AnimModule::GetActor(module, actor) : nullptr;
  out[0] = a ? a->mDisplayWord[0] : 0;
  out[1] = a ? a->mDisplayWord[1] : 0;
}
void SetAnimActorDisplay(AnimModuleHeader* module, s32 actor, s32 first, s32 second) {
  AnimActor* a = module ? AnimModule::GetActor(module, actor) : nullptr;
  if (!a) return;
  // Only the low 16 bits are kept, so -1 would read back as 65535.
  a->mDisplayWord[0] = static_cast<u16>(first);
  a->mDisplayWord[1] = static_cast<u16>(second);
}

bool AnimInstancePlaying(const AnimModulePlayer& player, s32 instance) {
  const AnimScriptInstance* i = player.GetInstance(instance);
  return i && i->mpScript;
}
Mat4 AnimInstancePlacement(const AnimModulePlayer& player, s32 instance) {
  const AnimScriptInstance* i = player.GetInstance(instance);
  return i ? ToMat4(i->mPlacement) : Identity4();
}
u16 AnimInstanceTeam(const AnimModulePlayer& player, s32 instance) {
  const AnimScriptInstance* i = player.GetInstance(instance);
  return i ? i->mTeamWord : 0;
}
s32 AnimInstanceTrackCount(const AnimModulePlayer& player, s32 instance) {
  const AnimScriptInstance* i = player.GetInstance(instance);
  return i && i->mpScript ? static_cast<s32>(i->mStartedTracks) : 0;
}
bool AnimInstanceTrack(const AnimModulePlayer& player, s32 instance, s32 track, AnimTrackView* out) {
  const AnimTrackPlayer* t = player.GetTrackPlayer(instance, track);
  // On false the view is left untouched.
  if (!t || !t->mInUse) return false;
  out->mpClip = t->mpClip;
  out->mClipTime = t->mClipTime;
  out->mPose = ToMat4(t->mPosePlacement);
  // The mask turns a negative index such as -1 into 65535, which no 16-bit actor count exceeds.
  out->mActor = t->mpTrack ? (t->mpTrack->mActor & 0xFFFF) : 0;
  out->mId = player.GetAnimId(instance, track);
  out->mLastEvent = t->mLastEvent;
  out->mEventFrame = t->mEventFrame;
  out->mpTrack = t->mpTrack;
  return true;
}
const AnimModuleHeader* AnimPlayerModule(const AnimModulePlayer& player) { return player.mpModule; }
