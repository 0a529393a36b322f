#include "tools/mkdisc/anim/anim_placements.h"

#include <cmath>
#include <cstring>

#include "anim/anim_cheq_flag.h"
#include "anim/anim_marshal.h"
#include "tools/mkdisc/circuit.h"

namespace mkdisc {

namespace {

constexpr int kRounds = 18;
constexpr float kMarshalSpacing = 250.0f;
// Beyond the track edge and the kerb, in the run-off.
constexpr float kMarshalLateral = kCircuitTrackHalfWidth + kCircuitKerbWidth + 3.0f;
// The waver and the pit boards stand one metre inside the pit wall, on the track's side.
constexpr float kPitWallStand = kPitWallOffset - 1.0f;

// A record at (x, y, z) facing the heading h (forward (sin h, 0, cos h)).
AnimPlacementRecord Standing(float x, float y, float z, float heading) {
  AnimPlacementRecord r{};
  r.mPosition[0] = x;
  r.mPosition[1] = y;
  r.mPosition[2] = z;
  r.mQuat[1] = std::sin(0.5f * heading);
  r.mQuat[3] = std::cos(0.5f * heading);
  return r;
}

// The heading of the direction (x, z).
float HeadingOf(float x, float z) { return std::atan2(x, z); }

}  // namespace

Bytes WritePlacementFile(const std::vector<AnimPlacementRecord>& records) {
  Bytes out;
  AnimPlacementHeader h{};
  std::memcpy(h.mMagic, kAnimPlacementMagic, sizeof h.mMagic);
  h.mVersion = kAnimPlacementVersion;
  h.mCount = static_cast<u32>(records.size());
  h.mRecordOffset = sizeof h;
  PutRecord(out, h);
  PutRecords(out, records.data(), records.size());
  return out;
}

Bytes WritePitBoards(const PitBoardPlacements& boards) {
  Bytes out;
  PutRecord(out, boards);
  return out;
}

std::vector<AnimPlacementRecord> SampleCheqFlagPlacements(bool pitsOnLeft) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  const CircuitSample s = c.At(0.0f);
  const float side = pitsOnLeft ? -1.0f : 1.0f;  // the pit wall is on the pit lane's side
  float x = 0.0f, z = 0.0f;
  c.ToWorld(0.0f, side * kPitWallStand, &x, &z);
  // Facing across the track, away from the pit lane.
  const float heading = HeadingOf(-side * s.RightX(), -side * s.RightZ());
  std::vector<AnimPlacementRecord> records(kRounds, Standing(x, s.mY, z, heading));
  for (AnimPlacementRecord& r : records) r.mMirrored = pitsOnLeft ? 1 : 0;
  return records;
}

std::vector<AnimPlacementRecord> SampleMarshalPlacements(bool pitsOnLeft) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  std::vector<AnimPlacementRecord> records;
  int n = 0;
  for (float d = kMarshalSpacing; d < c.mLength - 0.5f * kMarshalSpacing; d += kMarshalSpacing, ++n) {
    const CircuitSample s = c.At(d);
    // The mirrored circuit's right is the plain one's left: the posts mirror with it.
    const float side = ((n % 2 == 0) ? -1.0f : 1.0f) * (pitsOnLeft ? -1.0f : 1.0f);
    float x = 0.0f, z = 0.0f;
    c.ToWorld(d, side * kMarshalLateral, &x, &z);
    records.push_back(Standing(x, s.mY, z, HeadingOf(-side * s.RightX(), -side * s.RightZ())));
  }
  return records;
}

PitBoardPlacements SamplePitBoards(bool pitsOnLeft) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  const float side = pitsOnLeft ? -1.0f : 1.0f;
  PitBoardPlacements boards{};
  for (int t = 0; t < kTeamCount; ++t) {
    const CircuitPlacement& g = c.mGarages[static_cast<size_t>(t)];
    float lateral = 0.0f;
    const float d = c.Nearest(g.mPosition[0], g.mPosition[2], &lateral);
    const CircuitSample s = c.At(d);
    float x = 0.0f, z = 0.0f;
    c.ToWorld(d, side * kPitWallStand, &x, &z);
    const AnimPlacementRecord r = Standing(x, s.mY, z, HeadingOf(-side * s.RightX(), -side * s.RightZ()));
    const Mat4 m = PlacementFromQuat(r.mQuat, r.mPosition);
    FromMat4(m, boards.mTeams[t]);
  }
  return boards;
}

void AddAnimPlacementsToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  pack.AddFile(kCheqFlagPlacementPath, WritePlacementFile(SampleCheqFlagPlacements(pitsOnLeft)));
  pack.AddFile(kMarshalPlacementPath, WritePlacementFile(SampleMarshalPlacements(pitsOnLeft)));
  pack.AddFile(kPitBoardPlacementPath, WritePitBoards(SamplePitBoards(pitsOnLeft)));
}

}  // namespace mkdisc
