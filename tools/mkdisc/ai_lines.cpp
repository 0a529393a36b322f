#include "tools/mkdisc/ai_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace mkdisc {
namespace {

constexpr int kBuckets = 500;

void Put32(Bytes& b, size_t at, u32 v) { std::memcpy(b.data() + at, &v, 4); }
void PutF(Bytes& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(Bytes& b, size_t at, u16 v) { std::memcpy(b.data() + at, &v, 2); }

struct LinePoint {
  float x, y, z, dirX, dirZ, distance;
};

// Sections of about `step` metres; each a cubic whose handles follow the line's direction.
struct LineDescription {
  std::vector<LinePoint> points;  // per metre; for a closed line the end wraps to points[0]
  float length;
  bool closed;
  float lowerEdge, upperEdge, lowerLimit, upperLimit;  // in the game's lateral terms
};

size_t WriteLine(Bytes& out, size_t headerAt, const LineDescription& line, float step) {
  const int n = static_cast<int>(line.points.size());
  const float spanEnd = line.closed ? line.length : line.points.back().distance;
  int sections = static_cast<int>(std::ceil(spanEnd / step));
  if (sections > 190) sections = 190;
  const float cut = spanEnd / static_cast<float>(sections);
  const u32 sampleCount = static_cast<u32>(std::ceil(line.length)) + 1;

  const size_t sectionAt = out.size();
  out.resize(sectionAt + 80u * static_cast<size_t>(sections));
  auto pointAt = [&](float d) {
    if (line.closed && d >= line.length - 0.001f) return line.points[0];
    int i = static_cast<int>(std::lround(d));
    i = std::clamp(i, 0, n - 1);
    return line.points[static_cast<size_t>(i)];
  };
  for (int s = 0; s < sections; ++s) {
    const float d0 = std::round(cut * static_cast<float>(s));
    const float d1 = s + 1 == sections ? spanEnd : std::round(cut * static_cast<float>(s + 1));
    const LinePoint a = pointAt(d0);
    const LinePoint b = pointAt(d1);
    const float len = d1 - d0;
    const float h = len / 3.0f;
    const float p[4][3] = {{a.x, a.y, a.z},
                           {a.x + a.dirX * h, a.y, a.z + a.dirZ * h},
                           {b.x - b.dirX * h, b.y, b.z - b.dirZ * h},
                           {b.x, b.y, b.z}};
    const size_t at = sectionAt + 80u * static_cast<size_t>(s);
    for (int k = 0; k < 4; ++k) {
      PutF(out, at + 16u * k + 0, p[k][0]);
      PutF(out, at + 16u * k + 4, p[k][1]);
      PutF(out, at + 16u * k + 8, p[k][2]);
      PutF(out, at + 16u * k + 12, 1.0f);
    }
    PutF(out, at + 64, len);
    PutF(out, at + 68, d0);
    Put32(out, at + 72, 0);
    PutF(out, at + 76, d0 + len);
  }
  // Six per-metre arrays. 0: heading, 1: unused zeros (our choice; the game reads neither).
  // 2..5 hold the limits and edges mirrored, as the game converts them back at load.
  u32 arrayAt[6];
  for (int k = 0; k < 6; ++k) {
    arrayAt[k] = static_cast<u32>(out.size());
    out.resize(out.size() + 4u * sampleCount);
  }
  for (u32 m = 0; m < sampleCount; ++m) {
    const LinePoint pt = pointAt(static_cast<float>(m));
    PutF(out, arrayAt[0] + 4 * m, std::atan2(pt.dirX, pt.dirZ));
    PutF(out, arrayAt[1] + 4 * m, 0.0f);
    PutF(out, arrayAt[2] + 4 * m, -line.upperLimit - 1.0f);
    PutF(out, arrayAt[3] + 4 * m, 1.0f - line.lowerLimit);
    PutF(out, arrayAt[4] + 4 * m, -line.upperEdge);
    PutF(out, arrayAt[5] + 4 * m, -line.lowerEdge);
  }
  Put32(out, headerAt + 0, static_cast<u32>(sections));
  Put32(out, headerAt + 4, static_cast<u32>(sectionAt));
  PutF(out, headerAt + 8, line.length);
  Put32(out, headerAt + 12, sampleCount);
  for (int k = 0; k < 6; ++k) Put32(out, headerAt + 16 + 4u * k, arrayAt[k]);
  return out.size();
}

LinePoint FromSample(const CircuitSample& s) { return {s.mX, s.mY, s.mZ, s.DirX(), s.DirZ(), s.mDistance}; }

float PitLaneLength(const CircuitGeometry& c) { return c.mPitLane.empty() ? 0.0f : c.mPitLane.back().mDistance; }

}  // namespace

Bytes WriteCentreLineFile(const CircuitGeometry& circuit) {
  Bytes out(96, 0);
  LineDescription track;
  for (const CircuitSample& s : circuit.mCentre) track.points.push_back(FromSample(s));
  track.length = circuit.mLength;
  track.closed = true;
  track.lowerEdge = -kCircuitTrackHalfWidth;
  track.upperEdge = kCircuitTrackHalfWidth;
  track.lowerLimit = -kCircuitTrackHalfWidth + 1.0f;
  track.upperLimit = kCircuitTrackHalfWidth - 1.0f;
  WriteLine(out, 0, track, 20.0f);
  LineDescription pit;
  for (const CircuitSample& s : circuit.mPitLane) pit.points.push_back(FromSample(s));
  pit.length = PitLaneLength(circuit);
  pit.closed = false;
  pit.lowerEdge = -kPitLaneHalfWidth;
  pit.upperEdge = kPitLaneHalfWidth;
  pit.lowerLimit = -kPitLaneHalfWidth + 1.0f;
  pit.upperLimit = kPitLaneHalfWidth - 1.0f;
  if (pit.points.size() >= 2) WriteLine(out, 48, pit, 10.0f);
  return out;
}

std::vector<RacelineWriterSample> SampleBaseRaceline(const CircuitGeometry& circuit, float speedScale) {
  const size_t n = circuit.mCentre.size();
  std::vector<float> v(n);
  // The AI's yaw rate is grip limited to about 1.4 rad/s; keep a margin below it in corners.
  for (size_t i = 0; i < n; ++i) {
    float k = 0.0f;
    for (int j = -10; j <= 10; ++j) k = std::max(k, std::fabs(circuit.mCentre[(i + n + j) % n].mCurvature));
    v[i] = std::min(70.0f, k > 0.0f ? 1.1f / k : 70.0f) * speedScale;
  }
  // Braking at 12 m/s^2, accelerating at 6 m/s^2, both around the closed lap (two passes each).
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 2 * n; k-- > 0;) {
      const size_t i = k % n;
      const float next = v[(i + 1) % n];
      v[i] = std::min(v[i], std::sqrt(next * next + 2.0f * 12.0f));
    }
    for (size_t k = 1; k < 2 * n; ++k) {
      const size_t i = k % n;
      const float prev = v[(i + n - 1) % n];
      v[i] = std::min(v[i], std::sqrt(prev * prev + 2.0f * 6.0f));
    }
  }
  std::vector<RacelineWriterSample> out(n);
  float t = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    out[i].mDistance = circuit.mCentre[i].mDistance;
    out[i].mSpeed = v[i];
    out[i].mTime = t;
    t += 1.0f / v[i];
  }
  return out;
}

std::vector<RacelineWriterSample> SamplePitRaceline(const CircuitGeometry& circuit) {
  std::vector<RacelineWriterSample> out;
  float t = 0.0f;
  const float speed = std::floor(kPitSpeedLimit);
  for (const CircuitSample& s : circuit.mPitLane) {
    RacelineWriterSample w;
    w.mDistance = s.mDistance;
    w.mSpeed = speed;
    w.mTime = t;
    out.push_back(w);
    t += 1.0f / speed;
  }
  return out;
}

Bytes WritePackedRaceline(const std::vector<RacelineWriterSample>& samples, float centreLength, int version) {
  struct Stored {
    int d, l, s, t, h;
  };
  std::vector<Stored> chosen;
  std::vector<u16> steps;  // steps[k] leads from chosen[k] to chosen[k + 1]
  auto at = [&](int d) -> const RacelineWriterSample& {
    return samples[static_cast<size_t>(std::clamp(d, 0, static_cast<int>(samples.size()) - 1))];
  };
  auto ticks = [](float seconds) { return static_cast<int>(std::lround(seconds * 24.0f)); };
  if (!samples.empty()) {
    const RacelineWriterSample& first = samples.front();
    Stored cur{static_cast<int>(first.mDistance), static_cast<int>(std::lround(first.mLateral * 100.0f)),
               static_cast<int>(std::lround(first.mSpeed)), ticks(first.mTime),
               static_cast<int>(std::lround(first.mHeading * 1000.0f))};
    chosen.push_back(cur);
    const int last = static_cast<int>(samples.back().mDistance);
    while (cur.d < last && chosen.size() < 4000) {
      // The longest step (at most 7 m) whose time change still fits in two ticks.
      int dd = 1;
      for (int c = 7; c >= 1; --c)
        if (cur.d + c <= last && ticks(at(cur.d + c).mTime) - cur.t <= 2) {
          dd = c;
          break;
        }
      const RacelineWriterSample& w = at(cur.d + dd);
      const int dl = std::clamp(static_cast<int>(std::lround(w.mLateral * 100.0f)) - cur.l, -128, 127);
      const int ds = std::clamp(static_cast<int>(std::lround(w.mSpeed)) - cur.s, -8, 7);
      const int dt = std::clamp(ticks(w.mTime) - cur.t, 1, 2);
      steps.push_back(static_cast<u16>((dl + 128) | (dd << 8) | ((ds + 8) << 11) | ((dt - 1) << 15)));
      cur = {cur.d + dd, cur.l + dl, cur.s + ds, cur.t + dt, static_cast<int>(std::lround(w.mHeading * 1000.0f))};
      chosen.push_back(cur);
    }
  }
  const u32 count = static_cast<u32>((chosen.size() + 7) / 8);
  Bytes out(12 + 32u * count + 2u * kBuckets, 0);
  char magic[9];
  std::snprintf(magic, sizeof magic, "AIv1.%03d", version);
  std::memcpy(out.data(), magic, 8);
  Put32(out, 8, count);
  std::vector<int> base(count);
  for (u32 r = 0; r < count; ++r) {
    const size_t rec = 12 + 32u * r;
    for (int k = 0; k < 8; ++k) {
      const size_t idx = 8u * r + k;
      Put16(out, rec + 2u * k, idx < steps.size() ? steps[idx] : u16{0x4180});
    }
    const Stored& s0 = chosen[8u * r];
    base[r] = s0.d;
    Put16(out, rec + 16, static_cast<u16>(s0.d));
    Put16(out, rec + 18, static_cast<u16>(s0.l));
    Put16(out, rec + 20, static_cast<u16>(s0.s));
    Put16(out, rec + 22, static_cast<u16>(s0.t));
    for (int k = 0; k < 4; ++k) {
      const size_t idx = 8u * r + 2u * k;
      Put16(out, rec + 24 + 2u * k, static_cast<u16>(idx < chosen.size() ? chosen[idx].h : 0));
    }
  }
  // Entry i: the lowest record a lookup in the band 16 i .. 16 i + 15 may return.
  const size_t bucketAt = 12 + 32u * count;
  const int c = static_cast<int>(count);
  int j = 1;
  for (int i = 0; i < kBuckets; ++i) {
    int entry;
    if (16.0f * static_cast<float>(i) > centreLength + 32.0f || c == 0) {
      entry = c > 0 ? c - 1 : 0;
    } else {
      ++j;
      while (j < c && base[static_cast<size_t>(j)] < 16 * i) ++j;
      if (j >= c) j = c - 1;
      entry = std::max(0, j - 1);
      j = entry;
    }
    Put16(out, bucketAt + 2u * i, static_cast<u16>(entry));
  }
  return out;
}

void RacelineWorldPoint(const CircuitGeometry& circuit, RacelineCentre centre, float distance, float lateral,
                        float out[3]) {
  const CircuitSample s = centre == RacelineCentre::kTrack ? circuit.At(distance) : circuit.PitLaneAt(distance);
  out[0] = s.mX + s.RightX() * lateral;
  out[1] = s.mY;
  out[2] = s.mZ + s.RightZ() * lateral;
}

std::string WriteRacelineText(const CircuitGeometry& circuit, RacelineCentre centre,
                              const std::vector<RacelineWriterSample>& samples) {
  std::string text;
  char line[160];
  int index = 0;
  for (const RacelineWriterSample& s : samples) {
    float p[3];
    RacelineWorldPoint(circuit, centre, s.mDistance, s.mLateral, p);
    std::snprintf(line, sizeof line, "%i %f %f %f %f %f\n", index++, static_cast<double>(p[0]),
                  static_cast<double>(p[1]), static_cast<double>(p[2]), static_cast<double>(s.mSpeed),
                  static_cast<double>(s.mTime));
    text += line;
  }
  return text;
}

void AddAiLinesToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  const CircuitGeometry& circuit = SampleCircuit(pitsOnLeft);
  pack.AddFile(kCentreLineFile, WriteCentreLineFile(circuit));
  pack.AddFile("game/rl.dat", WritePackedRaceline(SampleBaseRaceline(circuit), circuit.mLength));
  pack.AddFile("game/wl.dat", WritePackedRaceline(SampleBaseRaceline(circuit, 0.85f), circuit.mLength));
  pack.AddFile("game/pl.dat", WritePackedRaceline(SamplePitRaceline(circuit), PitLaneLength(circuit)));
}

}  // namespace mkdisc
