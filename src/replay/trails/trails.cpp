/*
 * Feeds a car's four trails and its puffs from the car record. Update builds a car-to-world matrix
 * and passes two world-space edges per anchor to AddSegment, which stores points through AddPoint
 * in a ring linked from newest to oldest. CurrentPoint gives the head of that chain, which
 * AddPoint ages before each store. Speed scales the trail width, the intensity and the puff size.
 */
#include "replay/trails/trails.h"

#include <cmath>
#include <cstdlib>

#include "physics/rigid_body.h"

Trails gTrails[kCarCount];
int32_t TrailStop = 0;
TrailsLinks gTrailsLinks;

namespace {

// The anchors of the four trails in car axes (x across, y up, z forward).
constexpr float kAnchors[kTrailsPerCar][3] = {
    {-0.501f, 0.765f, -1.95f}, {0.501f, 0.765f, -1.95f}, {-0.78f, 0.501f, -1.95f}, {0.78f, 0.501f, -1.95f}};
// Puff origins: four on each side of the car (indices 0-3 left, 4-7 right).
constexpr float kPuffX[8] = {-0.679f, -0.691f, -0.739f, -0.801f, 0.679f, 0.691f, 0.739f, 0.801f};
constexpr float kPuffY[8] = {0.5278f, 0.5223f, 0.5227f, 0.52f, 0.5278f, 0.5223f, 0.5227f, 0.52f};
constexpr float kTrailScale = 0.018f * 1.5f;
constexpr float kTrailHalfWidth = 0.02f;
constexpr float kIntensityScale = 43.52f;

// u in [0, 1) from the shared generator.
float Unit() { return static_cast<float>(std::rand()) / 2147483648.0f; }

// c and s are the cosine and sine of the angle, worked out once for both edges of a point.
[[gnu::always_inline]] inline Vec4 RotateAboutZ(const Vec4& v, const Vec4& centre, float c, float s) {
  const Vec4 d = v - centre;
  return V4(centre.x + d.x * c - d.y * s, centre.y + d.x * s + d.y * c, v.z, v.w);
}

// Widens, twists and fades one stored point.
[[gnu::always_inline]] inline void Age(TrailPoint& p, int trail) {
  // Scaling and turning about the midpoint leave the trail's path in place and move only its
  // edges. With Unit at 0.5 the factor is 1.15 for trails 0 and 1 but 0.95 for the other two,
  // which can therefore also narrow.
  const Vec4 mid = (p.mEdge1 + p.mEdge2) * 0.5f;
  const float k = (trail < 2 ? 1.0f : 0.8f) + 0.3f * Unit();
  p.mEdge1 = mid + (p.mEdge1 - mid) * k;
  p.mEdge2 = mid + (p.mEdge2 - mid) * k;
  const float angle = 0.7f * Unit();
  const float c = std::cos(angle), s = std::sin(angle);
  p.mEdge1 = RotateAboutZ(p.mEdge1, mid, c, s);
  p.mEdge2 = RotateAboutZ(p.mEdge2, mid, c, s);
  // Takes off at least 6 a call and stops at 0 instead of wrapping the byte.
  const int drop = 6 + static_cast<int>(2.0f * Unit());
  p.mIntensity = static_cast<uint8_t>(p.mIntensity > drop ? p.mIntensity - drop : 0);
}

}  // namespace

void TrailsReplayState::Handle(void*) { mOwner.Reset(); }

void Trails::Init(Trails* t) {
  gpMessageChains->ChainHandler(REPLAY_STATE_CHANGE, &t->mReplayHandler);
  t->Reset();
}

void Trails::Clean(Trails* t) { gpMessageChains->UnchainHandler(REPLAY_STATE_CHANGE, &t->mReplayHandler); }

void Trails::Reset() {
  for (int i = 0; i < kTrailsPerCar; ++i) {
    // This value alone marks a trail as empty; old edges stay in the slots, so readers must go
    // through CurrentPoint.
    mPrevious[i] = kTrailEmpty;
    mNewest[i] = 0;
    mCount[i] = 0;
    for (TrailPoint& p : mPoints[i]) p.mpPrevious = nullptr;
  }
  for (TrailPuff& p : mPuffs) p.mFree = 1;
  mPuffToggle = 0;
}

void Trails::AddPoint(Trails* t, const Vec4& edge1, const Vec4& edge2, int trail, uint8_t intensity) {
  if (trail < 0 || trail >= kTrailsPerCar) return;
  const TrailPoint* newest = CurrentPoint(t, trail);
  int aged = 0;
  for (auto* p = const_cast<TrailPoint*>(newest); p && aged < kTrailPoints; p = p->mpPrevious, ++aged) Age(*p, trail);
  // mNewest is the slot to write next, and mPrevious the one written last.
  TrailPoint& slot = t->mPoints[trail][t->mNewest[trail]];
  slot.mIntensity = static_cast<uint8_t>(intensity + static_cast<int>(2.0f * Unit()));
  slot.mEdge1 = edge1;
  slot.mEdge2 = edge2;
  slot.mpPrevious = const_cast<TrailPoint*>(newest);
  t->mPrevious[trail] = t->mNewest[trail];
  if (t->mCount[trail] < kTrailPoints) ++t->mCount[trail];
  // The 15th point goes into slot 0 and links to slot 13. Slot 1, now the oldest, still points at
  // slot 0 and would close a loop without the null below.
  t->mNewest[trail] = static_cast<uint8_t>((t->mNewest[trail] + 1) % kTrailPoints);
  // The slot that receives the next point holds the oldest point: it ends the chain, so the
  // ring never links back into itself.
  t->mPoints[trail][t->mNewest[trail]].mpPrevious = nullptr;
}

void Trails::AddSegment(Trails* t, const Vec4& edge1, const Vec4& edge2, int trail, uint8_t intensity) {
  // The midpoint is worked out before AddPoint ages the newest point, so it uses the edges as
  // stored. A trail in progress takes two points per call, so its 14 slots cover about seven
  // calls.
  if (const TrailPoint* newest = CurrentPoint(t, trail))
    AddPoint(t, (newest->mEdge1 + edge1) * 0.5f, (newest->mEdge2 + edge2) * 0.5f, trail, intensity);
  AddPoint(t, edge1, edge2, trail, intensity);
}

const TrailPoint* Trails::CurrentPoint(const Trails* t, int trail) {
  if (trail < 0 || trail >= kTrailsPerCar || t->mPrevious[trail] == kTrailEmpty) return nullptr;
  return &t->mPoints[trail][t->mPrevious[trail]];
}

void Trails::Update(Trails* t, const CarUpdateData& r) {
  // While stopped, points are neither added nor aged, so the trails stay as they were. An unset
  // link counts as no page shown.
  if (TrailStop || (gTrailsLinks.mpMenuPageShown && *gTrailsLinks.mpMenuPageShown)) return;
  const cQuat q{r.mOrientation[0], r.mOrientation[1], r.mOrientation[2], r.mOrientation[3]};
  Mat4 m = q.ToMatrix();
  m.r[3] = V4(r.mPosition[0], r.mPosition[1], r.mPosition[2], 1.0f);
  // At a speed of 100, s is 2.7, the intensity 117 and each edge 0.054 above or below its anchor;
  // at rest both edges coincide.
  const float s = Length(V4(r.mVelocity[0], r.mVelocity[1], r.mVelocity[2])) * kTrailScale;
  const auto intensity = static_cast<uint8_t>(static_cast<int>(s * kIntensityScale) & 0xFF);
  for (int i = 0; i < kTrailsPerCar; ++i) {
    const Vec4 anchor = V4(kAnchors[i][0], kAnchors[i][1], kAnchors[i][2]);
    const Vec4 lift = V4(0.0f, kTrailHalfWidth * s, 0.0f);
    AddSegment(t, TransformPoint(anchor - lift, m), TransformPoint(anchor + lift, m), i, intensity);
  }
  TrailPuff* puff = nullptr;
  for (TrailPuff& p : t->mPuffs) {
    if (p.mFree == 1) {
      puff = &p;
      break;
    }
  }
  if (!puff) return;
  const int r4 = static_cast<int>(4.0f * Unit());
  int v;
  if (t->mPuffToggle == 0) {
    t->mPuffToggle = 1;
    v = 4 + r4;
  } else {
    t->mPuffToggle = 0;
    v = r4;
  }
  const Vec4 origin = V4(kPuffX[v], kPuffY[v], 0.0f);
  // A flat diamond in car axes that lengthens backwards with speed: for s of 2.7 it runs from z
  // -1.4 to -4.91 and is widest at -3.29, while for s of 0 it shrinks to a point.
  const Vec4 corners[4] = {V4(-0.012f * s, 0.0f, -1.4f - 0.7f * s), V4(0.0f, 0.0f, -1.4f),
                           V4(0.0f, 0.0f, -1.4f - 1.3f * s), V4(0.012f * s, 0.0f, -1.4f - 0.7f * s)};
  for (int c = 0; c < 4; ++c) puff->mCorners[c] = TransformPoint(origin + corners[c], m);
  puff->mLife = kTrailPuffLife;
  puff->mFree = 0;
}

void TrailsBridgeUpdate(int32_t car, const CarUpdateData& record) {
  if (car >= 0 && car < kCarCount) Trails::Update(&gTrails[car], record);
}
