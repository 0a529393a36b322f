/*
 * Turns the stored points of a car's trail, and its puffs, into coloured and textured vertices.
 * TrailStripVertices walks the links from the newest point back and gives each point an alpha from
 * its intensity, its place in the walk and the caller's fade. The functions keep no state of their
 * own; only the show test reads the shared link table.
 */
#include "render/scene/trail_render.h"

#include <cmath>

#include "render/scene/scene_draw.h"

CarTrailLinks gCarTrailLinks;

bool CarTrailsShown() {
  const CarTrailLinks& l = gCarTrailLinks;
  if (!l.SessionType || !l.SlipstreamEnabled || !l.SessionModeState || !l.ReplayState) return false;
  return l.SessionType() != kTrailSessionHidden && l.SlipstreamEnabled() &&
         l.SessionModeState() == kTrailSessionModeShown && l.ReplayState() < kTrailReplayStateLimit;
}

f32 TrailFade(f32 speed) {
  const f32 f = speed / 65.0f;
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

f32 TrailAge(s32 place) { return 2.0f * static_cast<f32>(place) / static_cast<f32>(kTrailPoints - 1); }

f32 TrailAgeFactor(f32 age) { return age > 2.0f ? 0.0f : 1.0f - 0.5f * age; }

u8 TrailVertexAlpha(u8 intensity, f32 factor, f32 fade) {
  // Full cover is 128 here, not 255: intensity 255 at age 1 has factor 0.5 and, with fade 1, gives
  // 64.
  const f32 a = std::round(static_cast<f32>(intensity) / 255.0f * factor * fade * 128.0f);
  return static_cast<u8>(a < 0.0f ? 0.0f : (a > 128.0f ? 128.0f : a));
}

s32 TrailStripVertices(const Trails& trails, s32 trail, f32 fade, u32 scroll, PrimVertex out[kTrailMaxVertices]) {
  if (trail < 0 || trail >= kTrailsPerCar) return 0;
  // A full wrap equals one unit of u, so a repeating texture does not jump when the offset returns
  // to 0. An offset of 0x400 shifts by 0.25.
  const f32 shift = static_cast<f32>(scroll % kTrailScrollWrap) / static_cast<f32>(kTrailScrollWrap);
  s32 place = 0;
  // The walk ends at the last link or at the trail's count, whichever comes first; the count must
  // not exceed kTrailPoints or `out` overflows.
  for (const TrailPoint* p = Trails::CurrentPoint(&trails, trail); p && place < trails.mCount[trail];
       p = p->mpPrevious, ++place) {
    const u32 colour =
        kTrailColour | static_cast<u32>(TrailVertexAlpha(p->mIntensity, TrailAgeFactor(TrailAge(place)), fade)) << 24;
    const f32 u = shift + static_cast<f32>(place) / static_cast<f32>(kTrailPoints - 1);
    const f32 a[3] = {p->mEdge1.x, p->mEdge1.y, p->mEdge1.z}, b[3] = {p->mEdge2.x, p->mEdge2.y, p->mEdge2.z};
    out[2 * place] = SceneWorldVertex(a, u, 0.0f, colour);
    out[2 * place + 1] = SceneWorldVertex(b, u, 1.0f, colour);
  }
  return place >= 2 ? 2 * place : 0;
}

void TrailPuffVertices(const TrailPuff& puff, f32 fade, PrimVertex out[4]) {
  const f32 life = static_cast<f32>(puff.mLife) / static_cast<f32>(kTrailPuffLife);
  const f32 a = std::round((life > 1.0f ? 1.0f : life) * fade * 128.0f);
  const u32 colour = kTrailColour | static_cast<u32>(a) << 24;
  constexpr s32 kOrder[4] = {1, 0, 3, 2};
  constexpr f32 kUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (s32 i = 0; i < 4; ++i) {
    const Vec4& c = puff.mCorners[kOrder[i]];
    const f32 at[3] = {c.x, c.y, c.z};
    out[i] = SceneWorldVertex(at, kUv[i][0], kUv[i][1], colour);
  }
}

void AgeTrailPuff(TrailPuff& puff) {
  if (puff.mFree) return;
  if (puff.mLife > 0) --puff.mLife;
  // A puff with one frame left reaches 0 and is freed in the same call.
  if (puff.mLife == 0) puff.mFree = 1;
}
