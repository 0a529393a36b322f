#include "tools/mkdisc/ai_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "ai/centre_line.h"
#include "ai/raceline.h"

namespace mkdisc {
namespace {

struct LinePoint {
  float x, y, z, dirX, dirZ, heading, curvature;
};

struct LineDescription {
  std::function<LinePoint(float)> at;  // the line at a distance
  float length;
  bool closed;
  float lowerEdge, upperEdge, lowerLimit, upperLimit;  // in the game's lateral terms
};

float AngleBetween(float a, float b) { return std::remainder(b - a, 6.2831853f); }

// Cuts the line into runs of one curvature, then each run into equal sections of at most
// maxLength metres and maxTurn radians. Each section is a cubic whose handles make it follow the
// circular arc between its ends. Sections should not be much shorter than the track is wide: the
// projection only tries a section within twice its length of one of its ends.
std::vector<std::pair<float, float>> CutSections(const LineDescription& line, float maxLength, float maxTurn,
                                                 float curvatureStep) {
  std::vector<std::pair<float, float>> runs;
  float runStart = 0.0f;
  float runCurvature = line.at(0.0f).curvature;
  for (float d = 1.0f; d < line.length; d += 1.0f) {
    const float c = line.at(d).curvature;
    // Runs shorter than 4 m join their neighbour rather than make a section the projection misses.
    if (std::fabs(c - runCurvature) > curvatureStep && d - runStart >= 4.0f && line.length - d >= 4.0f) {
      runs.emplace_back(runStart, d);
      runStart = d;
      runCurvature = c;
    }
  }
  runs.emplace_back(runStart, line.length);
  std::vector<std::pair<float, float>> cuts;
  for (const auto& [a, b] : runs) {
    const float turn = std::fabs(AngleBetween(line.at(a).heading, line.at(b).heading));
    const int n =
        std::max({1, static_cast<int>(std::ceil((b - a) / maxLength)), static_cast<int>(std::ceil(turn / maxTurn))});
    for (int i = 0; i < n; ++i)
      cuts.emplace_back(a + (b - a) * static_cast<float>(i) / static_cast<float>(n),
                        i + 1 == n ? b : a + (b - a) * static_cast<float>(i + 1) / static_cast<float>(n));
  }
  return cuts;
}

void WriteLine(Bytes& out, size_t headerAt, const LineDescription& line) {
  std::vector<std::pair<float, float>> cuts;
  for (float maxLength = 25.0f; maxLength < 1000.0f; maxLength *= 1.5f) {
    cuts = CutSections(line, maxLength, 0.6f, line.closed ? 0.002f : 0.01f);
    if (cuts.size() <= 195) break;
  }
  const u32 sampleCount = static_cast<u32>(std::ceil(line.length)) + 1;
  cAI_CentreLineFileHeader header{};
  header.mSectionCount = static_cast<u32>(cuts.size());
  header.mSectionOffset = static_cast<u32>(out.size());
  header.mLength = line.length;
  header.mSampleCount = sampleCount;
  for (size_t s = 0; s < cuts.size(); ++s) {
    const float d0 = cuts[s].first;
    const float d1 = cuts[s].second;
    const LinePoint a = line.at(d0);
    const LinePoint b = line.at(line.closed && d1 >= line.length ? 0.0f : d1);
    const float len = d1 - d0;
    const float turn = std::fabs(AngleBetween(a.heading, b.heading));
    const float h = turn > 1e-4f ? 4.0f / 3.0f * std::tan(turn / 4.0f) * (len / turn) : len / 3.0f;
    const float p[4][3] = {{a.x, a.y, a.z},
                           {a.x + a.dirX * h, a.y, a.z + a.dirZ * h},
                           {b.x - b.dirX * h, b.y, b.z - b.dirZ * h},
                           {b.x, b.y, b.z}};
    cAI_CentreLineSection section{};
    for (int k = 0; k < 4; ++k) {
      for (int c = 0; c < 3; ++c) section.mPoints[k][c] = p[k][c];
      section.mPoints[k][3] = 1.0f;
    }
    section.mLength = len;
    section.mStart = d0;
    section.mKind = turn / len > 0.01f ? 1 : 0;  // kind 1: a corner
    section.mEnd = d1;
    PutRecord(out, section);
  }
  // Six per-metre arrays. 0: heading, 1: curvature class zeros (our choice; the game reads
  // neither). 2..5 hold the limits and edges mirrored, as the game converts them back at load.
  std::vector<float> arrays[6];
  for (u32 m = 0; m < sampleCount; ++m) {
    const LinePoint pt = line.at(std::min(static_cast<float>(m), line.length));
    arrays[0].push_back(pt.heading);
    arrays[1].push_back(0.0f);
    arrays[2].push_back(-line.upperLimit - 1.0f);
    arrays[3].push_back(1.0f - line.lowerLimit);
    arrays[4].push_back(-line.upperEdge);
    arrays[5].push_back(-line.lowerEdge);
  }
  for (int k = 0; k < 6; ++k) {
    header.mArrayOffset[k] = static_cast<u32>(out.size());
    PutRecords(out, arrays[k].data(), arrays[k].size());
  }
  StoreAt(out, headerAt, header);
}

LinePoint FromSample(const CircuitSample& s) {
  return {s.mX, s.mY, s.mZ, s.DirX(), s.DirZ(), s.mHeading, s.mCurvature};
}

float PitLaneLength(const CircuitGeometry& c) { return c.mPitLane.empty() ? 0.0f : c.mPitLane.back().mDistance; }

}  // namespace

Bytes WriteCentreLineFile(const CircuitGeometry& circuit) {
  Bytes out(2 * sizeof(cAI_CentreLineFileHeader), 0);
  LineDescription track;
  track.at = [&circuit](float d) { return FromSample(circuit.At(d)); };
  track.length = circuit.mLength;
  track.closed = true;
  track.lowerEdge = -kCircuitTrackHalfWidth;
  track.upperEdge = kCircuitTrackHalfWidth;
  track.lowerLimit = -kCircuitTrackHalfWidth + 1.0f;
  track.upperLimit = kCircuitTrackHalfWidth - 1.0f;
  WriteLine(out, 0, track);
  LineDescription pit;
  pit.at = [&circuit](float d) { return FromSample(circuit.PitLaneAt(d)); };
  pit.length = PitLaneLength(circuit);
  pit.closed = false;
  pit.lowerEdge = -kPitLaneHalfWidth;
  pit.upperEdge = kPitLaneHalfWidth;
  pit.lowerLimit = -kPitLaneHalfWidth + 1.0f;
  pit.upperLimit = kPitLaneHalfWidth - 1.0f;
  if (circuit.mPitLane.size() >= 2) WriteLine(out, sizeof(cAI_CentreLineFileHeader), pit);
  return out;
}

std::vector<RacelineWriterSample> SampleBaseRaceline(const CircuitGeometry& circuit, float speedScale) {
  const float topSpeed = circuit.mLineTopSpeed;
  const size_t n = circuit.mCentre.size();
  std::vector<float> v(n);
  // The AI's yaw rate is grip limited to about 1.4 rad/s; keep a margin below it in corners.
  for (size_t i = 0; i < n; ++i) {
    float k = 0.0f;
    for (int j = -10; j <= 10; ++j) k = std::max(k, std::fabs(circuit.mCentre[(i + n + j) % n].mCurvature));
    v[i] = std::min(topSpeed, k > 0.0f ? 1.1f / k : topSpeed) * speedScale;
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
  const float speed = std::floor(kPitSpeedLimit);
  const int metres = static_cast<int>(PitLaneLength(circuit));
  for (int d = 0; d <= metres; ++d) {
    RacelineWriterSample w;
    w.mDistance = static_cast<float>(d);
    w.mSpeed = speed;
    w.mTime = static_cast<float>(d) / speed;
    out.push_back(w);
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
      steps.push_back(MakeRacelineStep(dd, dl, ds, dt));
      cur = {cur.d + dd, cur.l + dl, cur.s + ds, cur.t + dt, static_cast<int>(std::lround(w.mHeading * 1000.0f))};
      chosen.push_back(cur);
    }
  }
  const u32 count = static_cast<u32>((chosen.size() + 7) / 8);
  cAI_RacelineFileHeader header{};
  char magic[sizeof header.mMagic + 1];
  std::snprintf(magic, sizeof magic, "AIv1.%03d", version);
  std::memcpy(header.mMagic, magic, sizeof header.mMagic);
  header.mRecordCount = count;
  Bytes out;
  PutRecord(out, header);
  std::vector<int> base(count);
  for (u32 r = 0; r < count; ++r) {
    cAI_RacelineSample record{};
    for (int k = 0; k < 8; ++k) {
      const size_t idx = 8u * r + k;
      record.mSteps[k] = idx < steps.size() ? steps[idx] : kRacelineStepOneMetre;
    }
    const Stored& s0 = chosen[8u * r];
    base[r] = s0.d;
    record.mDistance = static_cast<s16>(s0.d);
    record.mLateral = static_cast<s16>(s0.l);
    record.mSpeed = static_cast<s16>(s0.s);
    record.mTime = static_cast<s16>(s0.t);
    for (int k = 0; k < 4; ++k) {
      const size_t idx = 8u * r + 2u * k;
      record.mHeadings[k] = static_cast<s16>(idx < chosen.size() ? chosen[idx].h : 0);
    }
    PutRecord(out, record);
  }
  // Entry i: the lowest record a lookup in the band 16 i .. 16 i + 15 may return.
  const int c = static_cast<int>(count);
  int j = 1;
  for (int i = 0; i < kRacelineBuckets; ++i) {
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
    PutU16(out, static_cast<u16>(entry));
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

std::vector<RacelineWriterSample> ThinRacelineSamples(const std::vector<RacelineWriterSample>& samples) {
  std::vector<RacelineWriterSample> out;
  if (samples.empty()) return out;
  auto ticks = [](float seconds) { return static_cast<int>(std::lround(seconds * 24.0f)); };
  out.push_back(samples.front());
  int tick = ticks(samples.front().mTime);
  for (size_t i = 1; i < samples.size(); ++i) {
    const bool last = i + 1 == samples.size();
    // At most 6 m: the reader truncates projected distances, so 7 m could measure 7.9 and clamp.
    const bool gap = samples[i].mDistance - out.back().mDistance >= 6.0f;
    if (last || gap || ticks(samples[i + 1].mTime) - tick > 2) {
      out.push_back(samples[i]);
      tick = ticks(samples[i].mTime);
    }
  }
  return out;
}

std::string WriteRacelineText(const CircuitGeometry& circuit, RacelineCentre centre,
                              const std::vector<RacelineWriterSample>& samples) {
  std::string text;
  char line[160];
  int index = 0;
  for (const RacelineWriterSample& s : samples) {
    // A point on the start line may project to either end of the lap; the reader then refuses it
    // (and, being its first, all that follow up to 100 m), so the text starts just after it.
    if (centre == RacelineCentre::kTrack && s.mDistance < 0.5f) continue;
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
  const Bytes dry = WritePackedRaceline(SampleBaseRaceline(circuit), circuit.mLength);
  const Bytes wet = WritePackedRaceline(SampleBaseRaceline(circuit, 0.85f), circuit.mLength);
  // The sample disc has one dry and one wet line: the early and late turn-in variants and the
  // lines no driver selects carry the same samples, so every line the AI world opens is there.
  for (const char* name : {"game/rl", "game/rl1", "game/rl2", "game/s_rl", "game/s_rl1", "game/s_rl2"})
    pack.AddFile(std::string(name) + ".dat", dry);
  for (const char* name : {"game/wl", "game/wl1", "game/wl2", "game/s_wl", "game/s_wl1", "game/s_wl2"})
    pack.AddFile(std::string(name) + ".dat", wet);
  pack.AddFile("game/pl.dat", WritePackedRaceline(SamplePitRaceline(circuit), PitLaneLength(circuit)));
}

}  // namespace mkdisc
