// The three pools of animation ids and the animation manager's mode.
//
// Every animated actor is sent to the bridge under an id 0-255 taken from one of three pools
// (0 grid crews; 1 pit board, chequered flag and marshals; 2 pit crews); the bridge keeps one
// animation per id. The pools live here, so each set piece takes its ids by pool number.
#pragma once

#include "anim/anim_player.h"
#include "platform/ee/types.h"

constexpr const char* kAnimationHeapName = "AnimationHeap";
constexpr s32 kAnimIdCount = AnimIdPool::kIds;
constexpr s32 kAnimIdPoolCount = 3;
enum AnimIdPoolNumber : s32 { kAnimPoolGrid = 0, kAnimPoolProps = 1, kAnimPoolPitCrew = 2 };

// The bridge keeps one animation per id 0-255 for all three pools, so two actors of different
// pools under one id would overwrite each other there. Each pool therefore hands out its own range
// of the 256 ids (lowest free first): pool 1 from 0 (so the pit board's two ids after a clear are
// 0 and 1), pool 2 (the pit crews' 100 track players) after it, pool 0 (the grid crews) last.
constexpr s32 kAnimPropIdCount = 48;
constexpr s32 kAnimPitCrewIdCount = 104;
struct AnimIdRange {
  s32 mFirst;
  s32 mCount;
};
AnimIdRange AnimIdPoolRange(s32 pool);

// The pool of a number, or null when it is not 0-2.
AnimIdPool* GetAnimIdPool(s32 pool);
// The lowest free id of the pool, or -1 when it is full (or the pool number is not 0-2).
s32 AllocAnimId(s32 pool);
// Ignored unless pool < 3 and the id lies in the pool's range.
void FreeAnimId(s32 id, s32 pool);
void ClearAnimIdPools();
// Whether the id is taken in the pool (false for ids and pools out of range).
bool AnimIdTaken(s32 id, s32 pool);

// The animation manager's mode: which crews run. Every change clears all animations at the bridge.
enum AnimationMode : s32 { kAnimModeGridCrews = 0, kAnimModeIdle = 1, kAnimModePitCrews = 2 };

// Whether a session kind ("SessionType") runs the race session: the race (5), and the attract
// demo loop (7), which runs the race session with its start and chequered flag too (the flag
// waver counts both).
constexpr s32 kSessionTypeRace = 5;
constexpr s32 kSessionTypeDemoLoop = 7;
constexpr bool IsRaceSessionType(s32 sessionType) {
  return sessionType == kSessionTypeRace || sessionType == kSessionTypeDemoLoop;
}
