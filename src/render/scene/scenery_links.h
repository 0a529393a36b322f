// What the modules around the circuit (sky, crowds, decals, glow tags, the helicopter and the
// small modules) ask of others: the track index's cell masks and the circuit model's projected
// draw, and a few words of the game side that this library cannot reach directly.
//
// The program fills the entries where it wires its modules (InstallSceneRenderModules and
// main/app); an empty entry reads as nothing: no cells (a drawable with mask 0 is never drawn), no
// projected draw, no player for a car, not the demo, the replay idle, an animation module refused,
// no gameplay mode.
// Main thread only.
#pragma once

#include "core/link_table.h"
#include "platform/ee/types.h"

struct ScreenPass;

struct SceneryLinks {
  // TRACKINDEX::GetBoxMask: the cells a box (minimum, maximum corner) touches on the ground plane.
  u64 (*GetBoxMask)(const f32 min[4], const f32 max[4]) = nullptr;
  // TRACKINDEX::GetTransformedBoxMask: the same for the box under a matrix (rows x, y, z,
  // translation).
  u64 (*GetTransformedBoxMask)(const f32 min[4], const f32 max[4], const f32 matrix[4][4]) = nullptr;
  // SHADOWRENDER::MakeProjector: the world-to-texture projection of a projector frame (rows x, y,
  // z, translation) with a centre offset and a direction (the decals pass their box's half
  // extents and straight down).
  void (*MakeProjector)(const f32 frame[4][4], const f32 offset[4], const f32 direction[4], f32 out[4][4]) = nullptr;
  // TRACKRENDER::DrawProjected: the circuit parts in `mask` drawn again in `material`, with
  // texture coordinates from the world position through `projector`.
  void (*DrawProjected)(ScreenPass* pass, u64 mask, s16 material, const f32 projector[4][4]) = nullptr;

  // The gameplay mode's player number (0-3) of a car, or -1.
  s32 (*PlayerIndexOfCar)(s32 car) = nullptr;
  // The demo-race flag (set while the attract demo race runs).
  bool (*DemoMode)() = nullptr;
  // The replay manager's mode word (0 idle, 6 the playback the crowds show in).
  s32 (*ReplayMode)() = nullptr;
  // The animation-module check: true when the module data passes it (relocated in place).
  bool (*CheckAnimationModule)(void* data) = nullptr;
  // The current gameplay mode (0-17; the cars and wheels are drawn for the advantage mode, 3).
  s32 (*GameplayMode)() = nullptr;
  QZ_LINK_ENTRIES(GetBoxMask, GetTransformedBoxMask, MakeProjector, DrawProjected, PlayerIndexOfCar, DemoMode,
                  ReplayMode, CheckAnimationModule, GameplayMode)
};
extern SceneryLinks gSceneryLinks;

// The entries' answers with their defaults.
u64 SceneryBoxMask(const f32 min[4], const f32 max[4]);
u64 SceneryTransformedBoxMask(const f32 min[4], const f32 max[4], const f32 matrix[4][4]);
s32 SceneryPlayerIndexOfCar(s32 car);
bool SceneryDemoMode();
s32 SceneryReplayMode();
// The gameplay mode, 0 (none) when the entry is empty; true in the advantage mode.
s32 SceneryGameplayMode();
constexpr s32 kSceneryAdvantageMode = 3;
bool SceneryAdvantageMode();
