#include "tools/mkdisc/splits_writer.h"

#include "tools/mkdisc/circuit.h"

namespace mkdisc {

namespace {

// A line across a centre line from lateral `from` to lateral `to` (metres to the driver's right).
SplitRecord Across(const CircuitSample& s, float from, float to, int32_t kind) {
  SplitRecord l{};
  l.mAX = s.mX + s.RightX() * from;
  l.mAZ = s.mZ + s.RightZ() * from;
  l.mBX = s.mX + s.RightX() * to;
  l.mBZ = s.mZ + s.RightZ() * to;
  // Against the lap: a car driving the right way ends on the negative side (direction 0).
  l.mNX = -s.DirX();
  l.mNZ = -s.DirZ();
  l.mKind = kind;
  return l;
}

}  // namespace

std::vector<SplitRecord> SampleSplits(bool pitsOnLeft) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  // The split lines span the track and both kerbs. The start/finish line reaches across the pit
  // lane beside it as well, to the lane's outer barrier (as far on the other side, so its middle
  // stays on the centre line): a car that goes through the pits completes its lap there. The pit lines lie where the
  // lane runs between the pit wall and its outer barrier, and reach from one to the other (the garage apron included):
  // a car cannot come into the lane or leave it without crossing them.
  const float mainHalf = kCircuitTrackHalfWidth + kCircuitKerbWidth;
  const float startHalf = kPitLaneOffset + kPitOuterBarrier;
  const float away = c.mPitsOnLeft ? -1.0f : 1.0f;  // to the driver's right, away from the track
  const float wallSide = -kPitLaneHalfWidth * away, outerSide = kPitOuterBarrier * away;
  return {
      Across(c.At(0.0f), -startHalf, startHalf, 0),
      Across(c.At(c.mSplitDistance[0]), -mainHalf, mainHalf, 1),
      Across(c.At(c.mSplitDistance[1]), -mainHalf, mainHalf, 2),
      Across(c.PitLaneAt(c.mPitLimitStart), wallSide, outerSide, kSplitKindPitEntry),
      Across(c.PitLaneAt(c.mPitLimitEnd), wallSide, outerSide, kSplitKindPitExit),
  };
}

Bytes WriteSplits(const std::vector<SplitRecord>& lines) {
  Bytes out;
  const SplitFileHeader header{static_cast<int32_t>(lines.size()), {}};
  PutRecord(out, header);
  PutRecords(out, lines.data(), lines.size());
  return out;
}

bool ReadSplits(const Bytes& bytes, std::vector<SplitRecord>* lines) {
  lines->clear();
  SplitFileHeader header;
  if (!LoadAt(bytes, 0, &header) || header.mCount < 0) return false;
  for (int32_t i = 0; i < header.mCount; ++i) {
    SplitRecord l;
    if (!LoadAt(bytes, sizeof header + sizeof l * static_cast<size_t>(i), &l)) return false;
    lines->push_back(l);
  }
  return true;
}

void AddSplitsToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  pack.AddFile(kSplitsFile, WriteSplits(SampleSplits(pitsOnLeft)));
}

}  // namespace mkdisc
