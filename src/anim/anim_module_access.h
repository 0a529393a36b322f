// The few reads the set pieces make of a checked animation module and of a module player, in one
// place: clips by name and their durations, actors by name with their kinds and display words,
// and a playing instance's track players.
#pragma once

#include "anim/anim_player.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

class AnimModulePlayer;

// The module in the checked bytes of a loaded file, or null when there are none or they fail the
// check.
AnimModuleHeader* CheckAnimModule(void* bytes, s32 size);
// Clip by name (null when the module or the name is missing), and a clip's duration (0 for none).
const AnimClip* FindAnimClip(const AnimModuleHeader* module, const char* name);
f32 AnimClipDuration(const AnimClip* clip);
const char* AnimClipName(const AnimClip* clip);
// Actor index by name, or -1.
s32 FindAnimActor(const AnimModuleHeader* module, const char* name);
s32 AnimActorCount(const AnimModuleHeader* module);
const char* AnimActorName(const AnimModuleHeader* module, s32 actor);
s32 AnimActorKind(const AnimModuleHeader* module, s32 actor);
// The two display words the requests carry (read and overwritten).
void GetAnimActorDisplay(const AnimModuleHeader* module, s32 actor, s32 out[2]);
void SetAnimActorDisplay(AnimModuleHeader* module, s32 actor, s32 first, s32 second);

// One started track of a playing instance as a set piece sends it.
struct AnimTrackView {
  const AnimClip* mpClip;
  f32 mClipTime;
  Mat4 mPose;  // relative to the instance placement
  s32 mActor;
  s32 mId;
  s32 mLastEvent;  // -1: none fired in the latest step
  s32 mEventFrame;
  const void* mpTrack;
};
// Instance data: whether it plays a script, its placement, team and car words, started tracks.
bool AnimInstancePlaying(const AnimModulePlayer& player, s32 instance);
Mat4 AnimInstancePlacement(const AnimModulePlayer& player, s32 instance);
u16 AnimInstanceTeam(const AnimModulePlayer& player, s32 instance);
s32 AnimInstanceTrackCount(const AnimModulePlayer& player, s32 instance);
bool AnimInstanceTrack(const AnimModulePlayer& player, s32 instance, s32 track, AnimTrackView* out);
const AnimModuleHeader* AnimPlayerModule(const AnimModulePlayer& player);
