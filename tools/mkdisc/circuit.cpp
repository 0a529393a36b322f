#include "tools/mkdisc/circuit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mkdisc {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A piece of the centre line: a straight (radius 0) or an arc of a signed angle (positive bends
// right). Two straights are left free and sized so that the chain closes exactly.
struct Segment {
  double mLength;
  double mRadius;
  double mAngle;
  int mFree;  // 0 fixed, 1 sized to close z, 2 sized to close x
};

struct State {
  double x, z, h;
};

State Advance(const State& s, const Segment& seg, double along) {
  if (seg.mRadius == 0.0) return {s.x + std::sin(s.h) * along, s.z + std::cos(s.h) * along, s.h};
  const double k = (seg.mAngle > 0 ? 1.0 : -1.0) / seg.mRadius;
  const double h = s.h + k * along;
  return {s.x + (std::cos(s.h) - std::cos(h)) / k, s.z + (std::sin(h) - std::sin(s.h)) / k, h};
}

double SegLength(const Segment& seg) { return seg.mRadius == 0.0 ? seg.mLength : seg.mRadius * std::fabs(seg.mAngle); }

// The lap from the start line: the second half of the main straight, turn 1, a short straight, a
// right-hander, the 20 m hairpin, the long second straight, the fast 250 m sweeper, a chicane,
// the back straight and the last corner onto the main straight (600 m in all). The grand prix lap
// lengthens the straights after turn 1 and before the hairpin (and so the two free straights).
std::vector<Segment> Layout(SampleCircuitLength length) {
  const bool gp = length == SampleCircuitLength::kGrandPrix;
  return {
      {300, 0, 0, 0},
      {0, 80, -kPi / 2, 0},
      {gp ? 750.0 : 250.0, 0, 0, 0},
      {0, 40, kPi / 2, 0},
      {gp ? 1400.0 : 100.0, 0, 0, 0},
      {0, 20, -kPi, 0},
      {0, 0, 0, 1},
      {0, 160, -kPi / 2, 0},
      {60, 0, 0, 0},
      {0, 40, -kPi / 6, 0},
      {0, 40, kPi / 3, 0},
      {0, 40, -kPi / 6, 0},
      {0, 0, 0, 2},
      {0, 50, -kPi / 2, 0},
      {300, 0, 0, 0},
  };
}

// Sizes the two free straights so the chain ends where it began, with the same heading.
std::vector<Segment> ClosedLayout(SampleCircuitLength length) {
  std::vector<Segment> segs = Layout(length);
  State s{0, 0, 0};
  double freeDir[3][2] = {};
  for (const Segment& seg : segs) {
    if (seg.mFree) {
      freeDir[seg.mFree][0] = std::sin(s.h);
      freeDir[seg.mFree][1] = std::cos(s.h);
    }
    s = Advance(s, seg, SegLength(seg));
  }
  // Solve a * d1 + b * d2 = -end for the two free lengths.
  const double ax = freeDir[1][0], az = freeDir[1][1], bx = freeDir[2][0], bz = freeDir[2][1];
  const double det = ax * bz - az * bx;
  const double a = (-s.x * bz + s.z * bx) / det;
  const double b = (-s.z * ax + s.x * az) / det;
  if (!(a > 50.0 && b > 50.0)) {
    std::fprintf(stderr, "mkdisc: the sample circuit does not close (%f, %f)\n", a, b);
    std::abort();
  }
  for (Segment& seg : segs) {
    if (seg.mFree == 1) seg.mLength = a;
    if (seg.mFree == 2) seg.mLength = b;
  }
  return segs;
}

float Wrap(float d, float length) {
  float w = std::fmod(d, length);
  if (w < 0.0f) w += length;
  return w;
}

CircuitSample Lerp(const CircuitSample& a, const CircuitSample& b, float t, float distance) {
  CircuitSample s = a;
  s.mDistance = distance;
  s.mX = a.mX + (b.mX - a.mX) * t;
  s.mY = a.mY + (b.mY - a.mY) * t;
  s.mZ = a.mZ + (b.mZ - a.mZ) * t;
  float dh = b.mHeading - a.mHeading;
  while (dh > kPi) dh -= 2 * kPi;
  while (dh < -kPi) dh += 2 * kPi;
  s.mHeading = a.mHeading + dh * t;
  s.mCurvature = a.mCurvature + (b.mCurvature - a.mCurvature) * t;
  return s;
}

// The run-off on one side: the nominal width (gravel and 25 m outside a corner, grass and 15 m
// elsewhere), cut back where another part of the circuit comes close, so that a barrier never
// lies nearer to another part of the track than to its own (the barrier sits on the middle line).
void SetRunOff(std::vector<CircuitSample>& centre) {
  const size_t n = centre.size();
  for (size_t i = 0; i < n; ++i) {
    CircuitSample& s = centre[i];
    for (int side = 0; side < 2; ++side) {  // 0 left, 1 right
      const float sign = side == 0 ? -1.0f : 1.0f;
      const bool outside = (s.mCurvature * sign) < -1e-4f;  // the side away from the bend's centre
      float nominal = outside ? 25.0f : 15.0f;
      CircuitSurface surface = outside ? CircuitSurface::kGravel : CircuitSurface::kGrass;
      const float edge = kCircuitTrackHalfWidth + kCircuitKerbWidth;
      float r = nominal;
      for (; r > 1.0f; r -= 1.0f) {
        const float px = s.mX + sign * s.RightX() * (edge + r);
        const float pz = s.mZ + sign * s.RightZ() * (edge + r);
        const float own = (edge + r) * (edge + r);
        bool clear = true;
        for (size_t j = 0; j < n && clear; j += 1) {
          const float dx = centre[j].mX - px, dz = centre[j].mZ - pz;
          if (dx * dx + dz * dz < own - 1.0f) clear = false;
        }
        if (clear) break;
      }
      (side == 0 ? s.mRunOffLeft : s.mRunOffRight) = r;
      (side == 0 ? s.mRunOffSurfaceLeft : s.mRunOffSurfaceRight) = surface;
    }
  }
}

CircuitPlacement Place(float x, float z, float dx, float dz) {
  CircuitPlacement p;
  p.mPosition[0] = x;
  p.mPosition[1] = 0.0f;
  p.mPosition[2] = z;
  p.mPosition[3] = 1.0f;
  p.mDirection[0] = dx;
  p.mDirection[1] = 0.0f;
  p.mDirection[2] = dz;
  p.mDirection[3] = 0.0f;
  return p;
}

// Pit lane along the main straight (x := offset, z := position): it leaves the centre line at
// z = -290, reaches its offset by z = -200 (a smooth S), runs straight to z = 200 and returns to the
// centre line by z = 290.
constexpr float kPitEntryZ = -290.0f;
constexpr float kPitParallelFromZ = -200.0f;
constexpr float kPitParallelToZ = 200.0f;
constexpr float kPitExitZ = 290.0f;
constexpr float kPitLimitFromZ = -180.0f;
constexpr float kPitLimitToZ = 180.0f;

float PitOffsetAt(float z) {
  if (z <= kPitEntryZ || z >= kPitExitZ) return 0.0f;
  if (z >= kPitParallelFromZ && z <= kPitParallelToZ) return kPitLaneOffset;
  const float t = z < kPitParallelFromZ ? (z - kPitEntryZ) / (kPitParallelFromZ - kPitEntryZ)
                                        : (kPitExitZ - z) / (kPitExitZ - kPitParallelToZ);
  return kPitLaneOffset * 0.5f * (1.0f - std::cos(static_cast<float>(kPi) * t));
}

}  // namespace

float CircuitSample::DirX() const { return std::sin(mHeading); }
float CircuitSample::DirZ() const { return std::cos(mHeading); }
float CircuitSample::RightX() const { return std::cos(mHeading); }
float CircuitSample::RightZ() const { return -std::sin(mHeading); }

CircuitSample CircuitGeometry::At(float distance) const {
  const float d = Wrap(distance, mLength);
  const size_t i = std::min(static_cast<size_t>(d / kCircuitSampleStep), mCentre.size() - 1);
  const size_t j = (i + 1) % mCentre.size();
  const float span = (j == 0 ? mLength : mCentre[j].mDistance) - mCentre[i].mDistance;
  return Lerp(mCentre[i], mCentre[j], (d - mCentre[i].mDistance) / span, d);
}

void CircuitGeometry::ToWorld(float distance, float lateral, float* x, float* z) const {
  const CircuitSample s = At(distance);
  *x = s.mX + s.RightX() * lateral;
  *z = s.mZ + s.RightZ() * lateral;
}

float CircuitGeometry::Nearest(float x, float z, float* lateral) const {
  size_t best = 0;
  float bestD = 1e30f;
  for (size_t i = 0; i < mCentre.size(); ++i) {
    const float dx = mCentre[i].mX - x, dz = mCentre[i].mZ - z;
    const float d = dx * dx + dz * dz;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  // Refine along the local tangent.
  const CircuitSample& s = mCentre[best];
  const float along = (x - s.mX) * s.DirX() + (z - s.mZ) * s.DirZ();
  const float distance = Wrap(s.mDistance + std::clamp(along, -kCircuitSampleStep, kCircuitSampleStep), mLength);
  if (lateral) {
    const CircuitSample f = At(distance);
    *lateral = (x - f.mX) * f.RightX() + (z - f.mZ) * f.RightZ();
  }
  return distance;
}

CircuitSample CircuitGeometry::PitLaneAt(float distance) const {
  const float last = mPitLane.back().mDistance;
  const float d = std::clamp(distance, 0.0f, last);
  const size_t i = std::min(static_cast<size_t>(d / kCircuitSampleStep), mPitLane.size() - 2);
  const CircuitSample& a = mPitLane[i];
  const CircuitSample& b = mPitLane[i + 1];
  return Lerp(a, b, (d - a.mDistance) / (b.mDistance - a.mDistance), d);
}

CircuitGeometry BuildSampleCircuit(bool pitsOnLeft, SampleCircuitLength length) {
  CircuitGeometry g;
  // On the grand prix lap the racing line runs at about the sample car's top speed.
  if (length == SampleCircuitLength::kGrandPrix) g.mLineTopSpeed = 85.0f;
  const std::vector<Segment> segs = ClosedLayout(length);
  double total = 0.0;
  for (const Segment& seg : segs) total += SegLength(seg);
  g.mLength = static_cast<float>(total);

  // Sample every metre, each from the exact segment that holds it.
  State start{0, 0, 0};
  size_t segIndex = 0;
  double segStart = 0.0;
  for (int i = 0; static_cast<double>(i) * kCircuitSampleStep < total; ++i) {
    const double d = static_cast<double>(i) * kCircuitSampleStep;
    while (segIndex + 1 < segs.size() && d >= segStart + SegLength(segs[segIndex])) {
      start = Advance(start, segs[segIndex], SegLength(segs[segIndex]));
      segStart += SegLength(segs[segIndex]);
      ++segIndex;
    }
    const Segment& seg = segs[segIndex];
    const State p = Advance(start, seg, d - segStart);
    CircuitSample s;
    s.mDistance = static_cast<float>(d);
    s.mX = static_cast<float>(p.x);
    s.mZ = static_cast<float>(p.z);
    s.mHeading = static_cast<float>(std::remainder(p.h, 2 * kPi));
    s.mCurvature = seg.mRadius == 0.0 ? 0.0f : static_cast<float>((seg.mAngle > 0 ? 1.0 : -1.0) / seg.mRadius);
    g.mCentre.push_back(s);
  }

  g.mSplitDistance[0] = std::round(g.mLength / 3.0f);
  g.mSplitDistance[1] = std::round(2.0f * g.mLength / 3.0f);

  // The main straight holds the start line at distance 0 and runs along x = 0 from z = -300
  // (distance mLength - 300) to z = 300, so its distances follow from z directly.
  auto straightDistance = [&](float z) { return z >= 0.0f ? z : g.mLength + z; };
  g.mPitEntryDistance = straightDistance(kPitEntryZ);
  g.mPitExitDistance = straightDistance(kPitExitZ);

  // Pit lane samples: a metre apart along its own length.
  {
    float prevX = 0.0f, prevZ = kPitEntryZ, along = 0.0f;
    for (float z = kPitEntryZ; z <= kPitExitZ + 1e-3f; z += 0.25f) {
      const float x = PitOffsetAt(z);
      along += std::sqrt((x - prevX) * (x - prevX) + (z - prevZ) * (z - prevZ));
      prevX = x;
      prevZ = z;
      if (g.mPitLane.empty() || along >= g.mPitLane.back().mDistance + kCircuitSampleStep || z >= kPitExitZ) {
        CircuitSample s;
        s.mDistance = g.mPitLane.empty() ? 0.0f : along;
        s.mX = x;
        s.mZ = z;
        const float slope = (PitOffsetAt(z + 0.05f) - PitOffsetAt(z - 0.05f)) / 0.1f;
        s.mHeading = std::atan2(slope, 1.0f);
        g.mPitLane.push_back(s);
      }
    }
    for (size_t i = 0; i < g.mPitLane.size(); ++i) {
      const size_t a = i == 0 ? 0 : i - 1, b = std::min(i + 1, g.mPitLane.size() - 1);
      const float dd = g.mPitLane[b].mDistance - g.mPitLane[a].mDistance;
      g.mPitLane[i].mCurvature = dd > 0 ? (g.mPitLane[b].mHeading - g.mPitLane[a].mHeading) / dd : 0.0f;
    }
    for (const CircuitSample& s : g.mPitLane) {
      if (s.mZ <= kPitLimitFromZ) g.mPitLimitStart = s.mDistance;
      if (s.mZ <= kPitLimitToZ) g.mPitLimitEnd = s.mDistance;
    }
  }

  SetRunOff(g.mCentre);
  // The pit wall runs over the whole parallel part (it wraps through the start line).
  for (CircuitSample& s : g.mCentre) {
    const bool onStraight = std::fabs(s.mX) < 1e-3f && std::fabs(s.mHeading) < 1e-4f;
    if (onStraight && s.mZ >= kPitParallelFromZ && s.mZ <= kPitParallelToZ)
      s.mRunOffRight = kPitWallOffset - kCircuitTrackHalfWidth - kCircuitKerbWidth;
  }

  // Garages, pit boxes and grid: the same numbers as the grid-and-pits file.
  for (int garage = 0; garage < 11; ++garage) {
    const float z = -100.0f + 20.0f * static_cast<float>(garage);
    // The boxes are numbered in the lane's direction, each garage's pair too: the computer
    // driver reads the box order from boxes 0 and 1, and picks the player's box by it.
    g.mGarages.push_back(Place(34.0f, z, -1.0f, 0.0f));
    g.mPitBoxes.push_back(Place(26.0f, z - 4.0f, 0.0f, 1.0f));
    g.mPitBoxes.push_back(Place(26.0f, z + 4.0f, 0.0f, 1.0f));
  }
  for (int slot = 0; slot < 22; ++slot)
    g.mGrid.push_back(Place(slot % 2 == 0 ? -3.0f : 3.0f, -(10.0f + 8.0f * static_cast<float>(slot)), 0.0f, 1.0f));

  if (pitsOnLeft) {
    g.mPitsOnLeft = true;
    for (auto* line : {&g.mCentre, &g.mPitLane})
      for (CircuitSample& s : *line) {
        s.mX = -s.mX;
        s.mHeading = -s.mHeading;
        s.mCurvature = -s.mCurvature;
        std::swap(s.mRunOffLeft, s.mRunOffRight);
        std::swap(s.mRunOffSurfaceLeft, s.mRunOffSurfaceRight);
      }
    for (auto* table : {&g.mGarages, &g.mPitBoxes, &g.mGrid})
      for (CircuitPlacement& p : *table) {
        p.mPosition[0] = -p.mPosition[0];
        p.mDirection[0] = -p.mDirection[0];
      }
  }
  return g;
}

namespace {
SampleCircuitLength gSampleCircuitLength = SampleCircuitLength::kShort;
}  // namespace

void ChooseSampleCircuit(SampleCircuitLength length) { gSampleCircuitLength = length; }

const CircuitGeometry& SampleCircuit(bool pitsOnLeft) {
  static const CircuitGeometry kRight = BuildSampleCircuit(false, gSampleCircuitLength);
  static const CircuitGeometry kLeft = BuildSampleCircuit(true, gSampleCircuitLength);
  return pitsOnLeft ? kLeft : kRight;
}

}  // namespace mkdisc
