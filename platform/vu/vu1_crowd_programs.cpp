// The crowd programs: the block set-up (0x1B0) keeps the people's GIF tag and the block's
// constants; each crowd batch then lays the people of one stand over its quad, one person a quad
// cut from a cell of the crowd page (0x1E0), or one band of people a row for a far stand (0x4D0).
// docs/formats/vu1.md gives the inputs and the output.
#include <cmath>

#include "platform/gif/gif.h"
#include "platform/vu/vu1_output.h"

namespace vu::vu1 {
namespace {

constexpr u32 kBlockSlot = 88;  // the people's GIF tag, then three quadwords of constants
constexpr u32 kColourSlot = 4, kCountsSlot = 5;
// The constants' places.
enum Constant : int {
  kCornerW = 0,      // w of the corner points (the header sends x, y, z only)
  kBackShade = 1,    // colour scale of the back row
  kLift = 2,         // metres the people stand above the stand's surface
  kJitter = 3,       // sideways jitter of a person, as a share of a column
  kFrontShade = 4,   // colour scale of the front row
  kHeight = 5,       // a person's height in row steps
  kCellWidth = 6,    // a page cell's width in u
  kCellHeight = 7,   // a page cell's height in v
  kCellStep = 8,     // cells chosen per person: a little above 1 so the pattern drifts
  kCellsPerRow = 9,  // cells across the page
};
constexpr u32 kPageCells = 16;
constexpr u32 kPersonQwords = 1 + 4 * 8;  // a tag and four vertices of at most eight registers
constexpr u32 kPeoplePerKick = 64;

// One stand's batch as the header gives it.
struct Stand {
  f32 phase, a, d;
  f32 corner[4][3];  // 0 front left, 1 front right, 2 back right, 3 back left (the stand's top)
  f32 colour[4];
  u32 columns, rows, start;
};

Stand ReadStand(VectorUnit& vu, u32 top) {
  Stand s{};
  s.phase = vu.Data(top + 0).f[0];
  s.a = vu.Data(top + 1).f[0];
  s.d = vu.Data(top + 3).f[0];
  // The header's rows hold corners 0, 1, 3 and 2 in their y, z and w words.
  const u32 rowOfCorner[4] = {0, 1, 3, 2};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 3; ++k) s.corner[c][k] = vu.Data(top + rowOfCorner[c]).f[1 + k];
  for (int k = 0; k < 4; ++k) s.colour[k] = static_cast<f32>(vu.Data(top + kColourSlot).u[k] & 0xFF);
  s.columns = vu.Data(top + kCountsSlot).u[0] & 0xFF;
  s.rows = vu.Data(top + kCountsSlot).u[1] & 0xFF;
  s.start = vu.Data(top + kCountsSlot).u[2] & 0xFF;
  return s;
}

// A point of the stand's quad at (s across, t up the stand).
void StandPoint(const Stand& st, f32 s, f32 t, f32 out[3]) {
  for (int k = 0; k < 3; ++k) {
    const f32 front = st.corner[0][k] + (st.corner[1][k] - st.corner[0][k]) * s;
    const f32 back = st.corner[3][k] + (st.corner[2][k] - st.corner[3][k]) * s;
    out[k] = front + (back - front) * t;
  }
}

f32 Fraction(f32 v) { return v - std::floor(v); }

class CrowdWriter {
 public:
  explicit CrowdWriter(VectorUnit& vu) : mVu(vu), mEmitter(mOut, kPeoplePerKick * kPersonQwords) {
    const VectorUnit::CrowdParams& p = vu.Crowd();
    mEmitter.UseTag(p.tagLo, p.tagHi);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) mMatrix[r][c] = vu.Data(kStateBlockAddress + r).f[c];
  }
  ~CrowdWriter() { Flush(); }

  // One quad: corners in the order top left, top right, bottom left, bottom right (a strip),
  // texture coordinates (u0, v0) at the top left to (u1, v1) at the bottom right. Dropped unless
  // every corner lies inside the clip planes.
  void Quad(const f32 corners[4][3], f32 w, f32 u0, f32 v0, f32 u1, f32 v1, const f32 colour[4]) {
    ClipVertex v[4];
    const f32 uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    for (int i = 0; i < 4; ++i) {
      const f32 in[4] = {corners[i][0], corners[i][1], corners[i][2], w};
      for (int c = 0; c < 4; ++c)
        v[i].p[c] = in[0] * mMatrix[0][c] + in[1] * mMatrix[1][c] + in[2] * mMatrix[2][c] + in[3] * mMatrix[3][c];
      for (int c = 0; c < 4; ++c) v[i].c[c] = colour[c];
      v[i].t[0] = uv[i][0];
      v[i].t[1] = uv[i][1];
      if (!Inside(mVu.Screen(), v[i])) return;
    }
    if (mEmitter.qwords + kPersonQwords > mEmitter.capacity) Flush();
    const VectorUnit::CrowdParams& p = mVu.Crowd();
    mEmitter.Put(p.tagLo, p.tagHi);
    for (const ClipVertex& vertex : v) EmitVertex(mEmitter, mVu.Screen(), vertex, false);
    ++mQuads;
  }

  void Flush() {
    mVu.Kick(mEmitter.q, mEmitter.qwords);
    mEmitter.qwords = 0;
  }

 private:
  VectorUnit& mVu;
  u64 mOut[kPeoplePerKick * kPersonQwords * 2];
  Emitter mEmitter;
  f32 mMatrix[4][4];
  u32 mQuads = 0;
};

// The colour of row r: the crowd colour scaled from the front row's share to the back row's.
void RowColour(const Stand& st, const f32* k, u32 r, f32 out[4]) {
  const f32 t = st.rows > 1 ? static_cast<f32>(r) / static_cast<f32>(st.rows - 1) : 0.0f;
  const f32 scale = k[kFrontShade] + (k[kBackShade] - k[kFrontShade]) * t;
  for (int c = 0; c < 3; ++c) out[c] = st.colour[c] * scale;
  out[3] = st.colour[3];
}

// The vertical of a person: `height` row steps of the stand's left edge.
f32 PersonHeight(const Stand& st, const f32* k) {
  f32 len = 0.0f;
  for (int c = 0; c < 3; ++c) len += (st.corner[3][c] - st.corner[0][c]) * (st.corner[3][c] - st.corner[0][c]);
  return k[kHeight] * std::sqrt(len) / static_cast<f32>(st.rows);
}

// The quad of people from s0 to s1 across the stand on row r: the bottom corners on the row's
// front line, lifted, the top corners the person's height above them.
void RowQuad(const Stand& st, const f32* k, f32 s0, f32 s1, u32 r, f32 q[4][3]) {
  const f32 t = static_cast<f32>(r) / static_cast<f32>(st.rows);
  const f32 height = PersonHeight(st, k);
  StandPoint(st, s0, t, q[2]);
  StandPoint(st, s1, t, q[3]);
  for (int i = 2; i < 4; ++i) {
    q[i][1] += k[kLift];
    for (int j = 0; j < 3; ++j) q[i - 2][j] = q[i][j];
    q[i - 2][1] += height;
  }
}

// The stand of a batch when there is something to draw.
bool BatchStand(VectorUnit& vu, u32 top, Stand& st) {
  SendStatePacket(vu, top);
  if (!vu.Crowd().set) return false;
  st = ReadStand(vu, top);
  return st.columns != 0 && st.rows != 0;
}

}  // namespace

void RunCrowdBlock(VectorUnit& vu, u32 top) {
  VectorUnit::CrowdParams& p = vu.Crowd();
  const Qword& tag = vu.Data(top + kBlockSlot);
  p.tagLo = u64(tag.u[0]) | u64(tag.u[1]) << 32;
  p.tagHi = u64(tag.u[2]) | u64(tag.u[3]) << 32;
  for (int i = 0; i < 12; ++i) p.constants[i] = vu.Data(top + kBlockSlot + 1 + i / 4).f[i % 4];
  p.set = true;
}

void RunCrowdGrid(VectorUnit& vu, u32 top) {
  Stand st;
  if (!BatchStand(vu, top, st)) return;
  const f32* k = vu.Crowd().constants;
  const f32 width = (1.0f - k[kJitter]) / static_cast<f32>(st.columns);
  const bool mirrored = st.a < 0.0f;
  const u32 perRow = k[kCellsPerRow] >= 1.0f ? static_cast<u32>(k[kCellsPerRow]) : 1;
  CrowdWriter out(vu);
  for (u32 r = 0; r < st.rows; ++r) {
    f32 colour[4];
    RowColour(st, k, r, colour);
    for (u32 c = 0; c < st.columns; ++c) {
      const u32 n = c + r * st.columns;
      const u32 cell =
          static_cast<u32>(std::floor((static_cast<f32>(n + st.start) + st.phase * kPageCells) * k[kCellStep])) %
          kPageCells;
      const f32 jitter = k[kJitter] * (Fraction(static_cast<f32>(n) * k[kCellStep] * 0.5f + st.phase) - 0.5f);
      const f32 s0 = (static_cast<f32>(c) + 0.5f + jitter) / static_cast<f32>(st.columns) - width / 2.0f;
      f32 q[4][3];
      RowQuad(st, k, s0, s0 + width, r, q);
      f32 u0 = static_cast<f32>(cell % perRow) * k[kCellWidth], u1 = u0 + k[kCellWidth];
      if (mirrored) std::swap(u0, u1);
      const f32 v0 = static_cast<f32>(cell / perRow) * k[kCellHeight];
      out.Quad(q, k[kCornerW], u0, v0, u1, v0 + k[kCellHeight], colour);
    }
  }
}

void RunCrowdBands(VectorUnit& vu, u32 top) {
  Stand st;
  if (!BatchStand(vu, top, st)) return;
  const f32* k = vu.Crowd().constants;
  f32 span = -k[kCellsPerRow] * st.a;
  if (!(span > 0.0f)) span = static_cast<f32>(st.columns) * k[kCellWidth];
  const f32 band = st.d > 0.0f ? st.d : k[kCellHeight];
  CrowdWriter out(vu);
  for (u32 r = 0; r < st.rows; ++r) {
    f32 colour[4];
    RowColour(st, k, r, colour);
    f32 q[4][3];
    RowQuad(st, k, 0.0f, 1.0f, r, q);
    const f32 v0 = static_cast<f32>(r % 2) * k[kCellHeight];
    out.Quad(q, k[kCornerW], 0.0f, v0, span, v0 + band, colour);
  }
}

}  // namespace vu::vu1
