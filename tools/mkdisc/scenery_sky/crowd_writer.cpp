#include "tools/mkdisc/scenery_sky/crowd_writer.h"

#include <cmath>
#include <cstring>

#include "render/scene/crowd_file.h"
#include "render/scene/crowd_render.h"

namespace mkdisc {
namespace {

constexpr f32 kEdge = kCircuitTrackHalfWidth + kCircuitKerbWidth;
constexpr f32 kGapBehindBarrier = 4.0f;  // from the barrier to the stand's front
constexpr f32 kStandDepth = 12.0f, kFrontHeight = 0.5f, kBackHeight = 8.0f;
constexpr f32 kSeatWidth = 0.8f;  // metres of a column
constexpr u32 kStandRows = 12;
// The main straight's stands: from 150 m before the start line to 110 m after, four blocks.
constexpr f32 kStraightFrom = -150.0f, kStraightTo = 110.0f;
constexpr int kStraightBlocks = 4;
// Turn 1 begins 300 m after the start line; two stands follow its outside.
constexpr f32 kCornerFrom = 318.0f, kCornerTo = 372.0f;
constexpr int kCornerBlocks = 2;

// A stand between two distances along the main line, `front` metres to the side (signed, right
// positive) and kStandDepth further out.
CrowdStand Stand(const CircuitGeometry& c, f32 d0, f32 d1, f32 front) {
  const f32 back = front + (front < 0.0f ? -kStandDepth : kStandDepth);
  CrowdStand s;
  const f32 along[4] = {d0, d1, d1, d0}, side[4] = {front, front, back, back};
  for (int i = 0; i < 4; ++i) {
    c.ToWorld(along[i], side[i], &s.corners[i][0], &s.corners[i][2]);
    s.corners[i][1] = i < 2 ? kFrontHeight : kBackHeight;
  }
  const f32 dx = s.corners[1][0] - s.corners[0][0], dz = s.corners[1][2] - s.corners[0][2];
  s.columns = static_cast<u32>(std::sqrt(dx * dx + dz * dz) / kSeatWidth);
  s.rows = kStandRows;
  return s;
}

// The lateral offset of a stand's front on one side of the line at a distance: beyond the run-off
// and the barrier.
f32 FrontOffset(const CircuitGeometry& c, f32 d, f32 sign) {
  const CircuitSample s = c.At(d);
  const f32 runOff = sign < 0.0f ? s.mRunOffLeft : s.mRunOffRight;
  return sign * (kEdge + runOff + kGapBehindBarrier);
}

}  // namespace

std::vector<CrowdStand> SampleCrowdStands(const CircuitGeometry& circuit) {
  std::vector<CrowdStand> stands;
  const f32 length = circuit.mLength;
  // The straight: the side away from the pit lane.
  const f32 away = circuit.mPitsOnLeft ? 1.0f : -1.0f;
  for (int i = 0; i < kStraightBlocks; ++i) {
    const f32 d0 = kStraightFrom + (kStraightTo - kStraightFrom) * static_cast<f32>(i) / kStraightBlocks;
    const f32 d1 = kStraightFrom + (kStraightTo - kStraightFrom) * static_cast<f32>(i + 1) / kStraightBlocks;
    const f32 front = FrontOffset(circuit, d0 < 0.0f ? d0 + length : d0, away);
    stands.push_back(Stand(circuit, d0 < 0.0f ? d0 + length : d0, d1 < 0.0f ? d1 + length : d1, front));
  }
  // Turn 1: the outside of the bend (a bend to the right has its outside on the left).
  const f32 middle = (kCornerFrom + kCornerTo) / 2.0f;
  const f32 outside = circuit.At(middle).mCurvature > 0.0f ? -1.0f : 1.0f;
  for (int i = 0; i < kCornerBlocks; ++i) {
    const f32 d0 = kCornerFrom + (kCornerTo - kCornerFrom) * static_cast<f32>(i) / kCornerBlocks;
    const f32 d1 = kCornerFrom + (kCornerTo - kCornerFrom) * static_cast<f32>(i + 1) / kCornerBlocks;
    stands.push_back(Stand(circuit, d0, d1, FrontOffset(circuit, middle, outside)));
  }
  return stands;
}

Bytes WriteCrowdFile(const std::vector<CrowdStand>& stands) {
  Bytes out;
  CrowdFileHeader header = {};
  std::memcpy(header.mUnread, "CROWDS\0\0", 8);
  header.mBlockCount = static_cast<u32>(stands.size());
  header.mBlockOffset = sizeof(CrowdFileHeader);
  PutRecord(out, header);
  for (const CrowdStand& s : stands) {
    CrowdBlock b = {};
    // The file lists the corners the other way round from the plan.
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) b.mCorners[i][k] = s.corners[3 - i][k];
      b.mCorners[i][1] -= kCrowdLift;
      b.mCorners[i][3] = 1.0f;
    }
    b.mColumns = s.columns;
    b.mRows = s.rows;
    PutRecord(out, b);
  }
  return out;
}

void AddCrowdsToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  pack.AddFile("gfx/objects/crowds.crd", WriteCrowdFile(SampleCrowdStands(SampleCircuit(pitsOnLeft))));
}

}  // namespace mkdisc
