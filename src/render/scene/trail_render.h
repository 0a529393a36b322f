// The car trails as the car renderer draws them: the show conditions, the per-point alpha and the
// vertex pairs of one trail, and the quads of the puffs.
//
// A trail is walked from its newest point back along the links, one strip vertex pair (edge 1,
// edge 2) a point. Its age value is the point's place in that walk spread over 0..2 (0 the newest,
// 2 the oldest place the ring can hold), so the alpha factor 1 - 0.5 x age falls from 1 to 0 along
// a full trail. The point alpha is the intensity byte over 255; a vertex alpha byte is that alpha x
// factor x fade on the 0x80 scale of full cover. Main thread only.
#pragma once

#include "core/link_table.h"
#include "platform/ee/types.h"
#include "render/engine/primitive_packet.h"
#include "replay/trails/trails.h"

constexpr s32 kTrailCarSlots = 4;

// What the trail draw reads of the game, filled by the program's wiring; an empty entry reads as
// "trails not shown" (and as "not paused" for Paused, as no car for TrailCars).
struct CarTrailLinks {
  s32 (*SessionType)() = nullptr;         // the SessionType setting
  bool (*SlipstreamEnabled)() = nullptr;  // the slipstream manager is enabled
  s32 (*SessionModeState)() = nullptr;    // the session mode manager's state word
  s32 (*ReplayState)() = nullptr;         // the replay state (0 off, 1 recording, 2 playing)
  bool (*Paused)() = nullptr;             // the game is paused: the texture does not scroll
  // The trail car list of the frame: car indices, -1 an empty entry (the car renderer's Update).
  void (*TrailCars)(s32 cars[kTrailCarSlots]) = nullptr;
  QZ_LINK_ENTRIES(SessionType, SlipstreamEnabled, SessionModeState, ReplayState, Paused, TrailCars)
};
extern CarTrailLinks gCarTrailLinks;

constexpr s32 kTrailSessionHidden = 7, kTrailSessionModeShown = 4, kTrailReplayStateLimit = 2;
constexpr u32 kTrailScrollStep = 0x40, kTrailScrollWrap = 0x1000;
constexpr u32 kTrailColour = 0x808080;
constexpr u32 kTrailVertexFormat = kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat;
constexpr s32 kTrailMaxVertices = 2 * kTrailPoints;

// The session, slipstream, session mode and replay conditions all hold.
bool CarTrailsShown();
// The scroll offset after one more frame.
inline u32 NextTrailScroll(u32 scroll) { return (scroll + kTrailScrollStep) % kTrailScrollWrap; }
// min(speed / 65, 1), 0 for a negative speed.
f32 TrailFade(f32 speed);
// The age value of the point at `place` from the newest (0) back.
f32 TrailAge(s32 place);
// 1 - 0.5 x age, 0 beyond 2.0.
f32 TrailAgeFactor(f32 age);
u8 TrailVertexAlpha(u8 intensity, f32 factor, f32 fade);
// The vertex pairs of one trail, newest first, u along the trail shifted by the scroll offset
// (one wrap of the offset is one repeat of the texture), v 0 at edge 1 and 1 at edge 2. Returns the
// vertex count: 0 for a trail of fewer than two points.
s32 TrailStripVertices(const Trails& trails, s32 trail, f32 fade, u32 scroll, PrimVertex out[kTrailMaxVertices]);
// A puff's four corners as a quad (corners 1, 0, 3, 2: the strip order of its diamond), its alpha
// from the life left of the spawn life.
void TrailPuffVertices(const TrailPuff& puff, f32 fade, PrimVertex out[4]);
// One frame of a puff in use: its life drops by one and at 0 the slot is free again.
void AgeTrailPuff(TrailPuff& puff);
