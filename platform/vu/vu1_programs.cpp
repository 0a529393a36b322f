// The VU1 microprograms, as C++ routines entered by their micro-memory address.
// docs/formats/vu1.md is the contract: what each program reads and what it emits.
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vu/vu.h"
#include "platform/vu/vu1_output.h"

namespace vu {
namespace {

using namespace vu1;

// One output buffer, big enough for a batch whose every triangle is clipped into a nonagon.
constexpr size_t kOutQwords = 1 + 3 * (kMaxBatch + kMaxBatch * 9) * 2;
u64 gOut[kOutQwords * 2];

constexpr u32 kCountSlot = 0, kPosBase = 1, kColourBase = 73, kUvBase = 145;
constexpr u32 kUvMatrixAddress = 11, kColourAddress = 15;
// The model program's inputs: normals in the buffer, the light set of the per-draw block.
constexpr u32 kNormalBase = 250;
constexpr u32 kLightX = 4, kLightY = 5, kLightZ = 6, kLightColour = 7, kAmbient = 10;
constexpr f32 kNormalScale = 1.0f / 127.0f;
// The skinned program's inputs: the bone palette (absolute), the normals in the buffer, and the
// bits of a position's fourth word.
constexpr u32 kSkinPalette = 96, kSkinNormalBase = 73;
constexpr u32 kSkinBoneMask = 0x3F, kSkinOddWinding = 0x40, kSkinNoDraw = 0x80;
// The model program's ITOP bits.
constexpr u32 kModelClip = 0x01, kModelLit = 0x04, kModelColour15 = 0x08, kModelDoubleSided = 0x20;
// With the UV matrix (0x40): the texture coordinates come from the vertex position (x, y, z, 1)
// through the matrix, as a projected texture wants.
constexpr u32 kModelUvFromPosition = 0x80;

f32 UvValue(u32 word) {
  // A 16-bit coordinate arrives as a sign-extended integer, a float one as its bits: a useful
  // float never has the exponent field 0 (denormal) or 0xFF (NaN), so the field tells them apart.
  const u32 exponent = (word >> 23) & 0xFF;
  if (exponent == 0 || exponent == 0xFF) return static_cast<f32>(static_cast<s32>(word)) / 4096.0f;
  f32 f;
  std::memcpy(&f, &word, 4);
  return f;
}

// Twice the polygon's signed area on the screen, from its positions.
template <typename Vertex>
f32 ScreenArea(const VectorUnit::ScreenParams& s, const Vertex* v, u32 count) {
  f32 x[kMaxPolygon], y[kMaxPolygon], q;
  for (u32 i = 0; i < count; ++i) Project(s, v[i].p, x[i], y[i], q);
  f32 area = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 j = i + 1 == count ? 0 : i + 1;
    area += x[i] * y[j] - x[j] * y[i];
  }
  return area;
}

// Whether a triangle (or clipped polygon) of the strip faces the camera; odd strip vertices close
// triangles of the other winding.
template <typename Vertex>
bool FrontFacing(const VectorUnit::ScreenParams& s, const Vertex* v, u32 count, bool odd) {
  f32 area = ScreenArea(s, v, count);
  if (odd) area = -area;
  return area > 0;
}

// How a program reads its batch: the primitive batches (colour stream or not) or a model strip.
struct BatchMode {
  bool colourStream = false;
  bool model = false;
};

// The light of a model batch: the first light's direction and colour and the ambient, read once.
struct BatchLight {
  f32 direction[3], colour[3], ambient[3];
  explicit BatchLight(VectorUnit& vu) {
    for (int k = 0; k < 3; ++k) {
      direction[k] = vu.Data(kLightX + k).f[0];
      colour[k] = vu.Data(kLightColour).f[k];
      ambient[k] = vu.Data(kAmbient).f[k];
    }
  }
  // A vertex's lit colour: its own colour plus the ambient and the light by the normal.
  void Apply(const Qword& normal, f32 c[4]) const {
    f32 n[3];
    for (int k = 0; k < 3; ++k) n[k] = static_cast<f32>(static_cast<s32>(normal.u[k])) * kNormalScale;
    f32 ndl = n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2];
    if (!(ndl > 0.0f)) ndl = 0.0f;
    for (int k = 0; k < 3; ++k) c[k] += 128.0f * (ambient[k] + colour[k] * ndl);
  }
};
static_assert(kLightY == kLightX + 1 && kLightZ == kLightX + 2);

// A batch's vertices as the programs test and send them. The positions (with the ADC and winding
// flags their fourth words hold, and the inside test) and the attributes (colour, texture
// coordinates) are filled by the program's source where the packet needs them.
struct Batch {
  u32 n = 0;
  bool adc[kMaxBatch], odd[kMaxBatch], inside[kMaxBatch];
  u8 outside[kMaxBatch];  // the clip planes each position lies outside of (ClassifyPlanes)
  ClipVertex v[kMaxBatch];
  // What the batch's source reads once: the state block's matrix, the colour modulation and the
  // UV matrix; and which vertices' attributes it has filled (those stamped with this batch's
  // serial, so nothing is cleared between batches).
  f32 m[4][4], modulate[4], uvm[4][4];
  u32 filled[kMaxBatch] = {};
  u32 serial = 0;
  bool InsideTriangle(u32 i) const { return inside[i - 2] && inside[i - 1] && inside[i]; }
  bool ClippedAway(u32 i) const { return ClipsAway(outside[i - 2], outside[i - 1], outside[i]); }
  void Begin() {
    if (++serial == 0) {
      std::memset(filled, 0, sizeof filled);
      serial = 1;
    }
  }
  // True the first time vertex i is asked for in this batch.
  bool FirstAsk(u32 i) {
    if (filled[i] == serial) return false;
    filled[i] = serial;
    return true;
  }
};
// The one batch VU1 works on, kept out of the stack like the output buffer: the programs fill the
// entries a packet reads before reading them, so clearing some 4 KB a batch buys nothing.
Batch gBatch;

// With a GS that draws nothing, only the registers and the vertex queue a packet leaves behind
// matter, and they depend on the stream's last vertices alone: ST, RGBAQ and the rest are those of
// the last vertex, and the queue holds the last one, two or three of them. A triangle strip's queue
// is its last two vertices once two have come, whatever it held before, so a strip needs only its
// last two (a line strip its last one); a list's queue is the part-built primitive, so a list of k
// vertices a primitive needs k plus the count mod k, which keeps the phase whatever the queue held.
// The GIF tag and the state packet go as ever. A fan keeps its first vertex for its whole length,
// so fans always get the whole stream.
struct TailRule {
  u32 last = 0;   // a strip: this many last vertices
  u32 cycle = 0;  // a list: the vertices of one primitive
};
TailRule TailRuleFor(VectorUnit& vu, u64 tagLo) {
  if (!vu.OnlyRegistersMatter()) return {};
  const gif::Tag tag = gif::DecodeTag(tagLo, 0);
  const u64 prim = tag.pre ? tag.prim : vu.Gif().Target().Register(gs::reg::kPrim);
  switch (static_cast<gs::PrimType>(prim & 7)) {
    case gs::PrimType::kTriangleFan:
      return {};
    case gs::PrimType::kTriangleStrip:
      return {2, 0};
    case gs::PrimType::kLineStrip:
      return {1, 0};
    case gs::PrimType::kPoint:
      return {0, 1};
    case gs::PrimType::kTriangle:
      return {0, 3};
    case gs::PrimType::kLine:
    case gs::PrimType::kSprite:
      return {0, 2};
    default:
      return {1, 0};  // no primitive: every vertex empties the queue
  }
}
// The first entry of a stream of `total` vertices that its packet sends.
u32 FirstSent(u32 total, TailRule rule) {
  u32 keep = total;
  if (rule.cycle)
    keep = total < rule.cycle ? total : rule.cycle + total % rule.cycle;
  else if (rule.last)
    keep = total < rule.last ? total : rule.last;
  return total - keep;
}

// The batch's GIF packet: the strip with its triangles tested against the clip planes and the
// back-face rule, then the clipped triangles as strips of their own. `Source` fills the batch:
// Positions(from, to) the positions and flags of vertices from..to-1, Attributes(i) the colour
// and texture coordinates of vertex i (asked again for a vertex already filled), NoneClipped()
// whether no triangle is known to need clipping before any position is transformed. A packet that
// sends only the end of its stream asks for no more than that end needs: without clipping only
// the last positions; with it, for a strip the positions back to its last clipped polygon, for a
// list every position (the clipped triangles' corner counts give the phase).
template <typename Source>
void EmitBatch(VectorUnit& vu, u32 top, u32 countWord, Batch& b, Source& src, bool clip, bool cull) {
  const VectorUnit::ScreenParams& s = vu.Screen();
  Emitter e(gOut, kOutQwords);
  u64 tagLo, tagHi;
  LoadTag(vu, top, e, tagLo, tagHi);
  e.Put(0, 0);  // the tag, filled in when the vertex count is known
  const TailRule tail = TailRuleFor(vu, tagLo);
  const u32 n = b.n;
  // A shortened stream of a batch wholly inside the planes, or wholly outside one of them, has no
  // clipped triangle to look for, so it needs only its last positions.
  if (clip && (tail.last != 0 || tail.cycle != 0) && src.NoneClipped()) clip = false;

  // The triangles that need clipping and keep something that faces the camera: the strip index
  // of their last vertex and their corner count. Where the corners fall depends on the positions
  // alone, so the whole vertices go through the planes only when they are sent.
  u8 clippedAt[kMaxBatch], clippedCount[kMaxBatch];
  u32 clippedPolys = 0, total = n;
  const auto clippedCorners = [&](u32 i) -> u32 {
    if (b.adc[i] || b.InsideTriangle(i) || b.ClippedAway(i)) return 0;
    Corner poly[kMaxPolygon];
    for (u32 k = 0; k < 3; ++k) std::memcpy(poly[k].p, b.v[i - 2 + k].p, sizeof poly[k].p);
    const u32 count = ClipPolygon(s, poly, 3);
    return count == 0 || (cull && !FrontFacing(s, poly, count, b.odd[i])) ? 0 : count;
  };
  if (clip && tail.last != 0) {
    // A strip's end is the last clipped polygon's last corners (it has at least three), or the
    // last strip vertices when nothing clipped is left: search from the end, transforming as it
    // goes back.
    constexpr u32 kStep = 8;
    u32 known = n;
    for (u32 i = n; i-- > 2;) {
      if (i - 2 < known) {
        const u32 from = i - 2 >= kStep ? i - 2 - (kStep - 1) : 0;
        src.Positions(from, known);
        known = from;
      }
      if (const u32 count = clippedCorners(i)) {
        clippedAt[0] = static_cast<u8>(i);
        clippedCount[0] = static_cast<u8>(count);
        clippedPolys = 1;
        total += count;  // earlier polygons come before it in the stream, which sends less than it
        break;
      }
    }
    if (clippedPolys == 0 && known > 0) src.Positions(0, known);
  } else if (clip) {
    src.Positions(0, n);
    for (u32 i = 2; i < n; ++i)
      if (const u32 count = clippedCorners(i)) {
        clippedAt[clippedPolys] = static_cast<u8>(i);
        clippedCount[clippedPolys++] = static_cast<u8>(count);
        total += count;
      }
  }
  const u32 first = FirstSent(total, tail);
  if (!clip) src.Positions(first >= 2 ? first - 2 : 0, n);

  for (u32 i = first < n ? first : n; i < n; ++i) {
    bool skip = b.adc[i];
    if (!skip && i >= 2) skip = !b.InsideTriangle(i) || (cull && !FrontFacing(s, &b.v[i - 2], 3, b.odd[i]));
    src.Attributes(i);
    EmitVertex(e, s, b.v[i], skip);
  }
  u32 at = n;  // the stream index of the next clipped corner
  for (u32 k = 0; k < clippedPolys; ++k) {
    const u32 count = clippedCount[k];
    if (at + count <= first) {
      at += count;
      continue;
    }
    const u32 last = clippedAt[k];
    ClipVertex poly[kMaxPolygon];
    for (u32 j = 0; j < 3; ++j) {
      src.Attributes(last - 2 + j);
      poly[j] = b.v[last - 2 + j];
    }
    ClipPolygon(s, poly, 3);
    // A convex polygon as a strip: 0, 1, n-1, 2, n-2, ...
    u32 lo = 1, hi = count - 1;
    for (u32 j = 0; j < count; ++j, ++at) {
      const u32 corner = j == 0 ? 0 : j % 2 == 1 ? lo++ : hi--;
      if (at >= first) EmitVertex(e, s, poly[corner], j < 2);
    }
  }
  // NLOOP is the output vertex count; EOP as the count word gave it.
  tagLo = (tagLo & ~u64(0x7FFF)) | (e.vertices & 0x7FFF);
  tagLo = (tagLo & ~u64(0x8000)) | (countWord & 0x8000);
  e.q[0] = tagLo;
  e.q[1] = tagHi;
  vu.Kick(e.q, e.qwords);
}

// The batch's vertex count (at most a batch); false when it is empty.
bool ReadCount(VectorUnit& vu, u32 top, Batch& b, u32& countWord) {
  countWord = vu.Data(top + kCountSlot).u[0];
  b.n = countWord & 0x7FFF;
  if (b.n > kMaxBatch) b.n = kMaxBatch;
  return b.n != 0;
}

// A vertex's ADC bit and winding, from its position's fourth word.
void ReadFlags(Batch& b, u32 i, u32 word, u32 adcBit, u32 oddBit) {
  b.adc[i] = word & adcBit;
  b.odd[i] = word & oddBit;
}

void ReadMatrix(VectorUnit& vu, u32 address, f32 m[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = vu.Data(address + r).f[c];
}

// The colours under the colour at 15 (x / 128 per channel), when the batch asks for it.
void ReadModulate(VectorUnit& vu, bool colour15, f32 modulate[4]) {
  for (int i = 0; i < 4; ++i) modulate[i] = colour15 ? static_cast<f32>(vu.Data(kColourAddress).u[i] & 0xFF) : 128.0f;
}

// The box test of the last matrix asked for: a draw's batches share their state block.
struct BoxTestCache {
  f32 m[4][4];
  VectorUnit::ScreenParams screen;
  std::optional<BoxTest> test;
};
BoxTestCache gBoxTest;

const BoxTest& BoxTestFor(const VectorUnit::ScreenParams& s, const f32 m[4][4]) {
  BoxTestCache& c = gBoxTest;
  // Compared as bits: the test depends on nothing else.
  if (!c.test || std::memcmp(c.m, m, sizeof c.m) != 0 || std::memcmp(&c.screen, &s, sizeof s) != 0) {
    std::memcpy(c.m, m, sizeof c.m);
    c.screen = s;
    c.test.emplace(s, m);
  }
  return *c.test;
}

// A primitive batch or model strip: positions through the state block, colours from the stream
// (or 0x80), lit and modulated as the options say, texture coordinates through the UV matrix.
struct StripSource {
  VectorUnit& vu;
  Batch& b;
  u32 top, itop;
  bool model, colourStream, colour15, lit, uvMatrix;
  BatchLight light;

  StripSource(VectorUnit& unit, Batch& batch, u32 top, u32 itop, BatchMode mode)
      : vu(unit), b(batch), top(top), itop(itop), model(mode.model), light(unit) {
    b.Begin();
    colourStream = mode.colourStream || mode.model;
    colour15 = itop & (mode.model ? kModelColour15 : option::kColour15);
    lit = mode.model && (itop & kModelLit);
    uvMatrix = itop & option::kUvMatrix;
    ReadMatrix(vu, kStateBlockAddress, b.m);
    ReadModulate(vu, colour15, b.modulate);
    if (uvMatrix) ReadMatrix(vu, kUvMatrixAddress, b.uvm);
  }

  const BoxTest& Planes() const { return BoxTestFor(vu.Screen(), b.m); }
  // Whether the box around the batch's positions proves that no triangle needs clipping: every
  // position inside every plane, or every one outside the same plane (then every triangle the
  // clipper is given clips to nothing).
  bool NoneClipped() const {
    f32 lo[3], hi[3];
    if (!PositionBox(lo, hi)) return false;
    const BoxTest& planes = Planes();
    return planes.Inside(lo, hi) || planes.OutsidePlane(lo, hi) >= 0;
  }
  // The box around the batch's positions; false when a coordinate is not a number.
  bool PositionBox(f32 lo[3], f32 hi[3]) const {
#if defined(__SSE2__)
    // Two sets of bounds, so that each vertex waits for the one before the last.
    __m128 low = _mm_loadu_ps(vu.Data(top + kPosBase).f), high = low, unordered = _mm_cmpunord_ps(low, low);
    __m128 low2 = low, high2 = low, unordered2 = unordered;
    u32 i = 1;
    for (; i + 2 <= b.n; i += 2) {
      const __m128 p = _mm_loadu_ps(vu.Data(top + kPosBase + i).f);
      const __m128 q = _mm_loadu_ps(vu.Data(top + kPosBase + i + 1).f);
      low = _mm_min_ps(low, p);
      high = _mm_max_ps(high, p);
      unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(p, p));
      low2 = _mm_min_ps(low2, q);
      high2 = _mm_max_ps(high2, q);
      unordered2 = _mm_or_ps(unordered2, _mm_cmpunord_ps(q, q));
    }
    if (i < b.n) {
      const __m128 p = _mm_loadu_ps(vu.Data(top + kPosBase + i).f);
      low = _mm_min_ps(low, p);
      high = _mm_max_ps(high, p);
      unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(p, p));
    }
    low = _mm_min_ps(low, low2);
    high = _mm_max_ps(high, high2);
    unordered = _mm_or_ps(unordered, unordered2);
    if (_mm_movemask_ps(unordered) & 7) return false;  // the fourth word holds flags, not a coordinate
    f32 l[4], h[4];
    _mm_storeu_ps(l, low);
    _mm_storeu_ps(h, high);
    for (int k = 0; k < 3; ++k) {
      lo[k] = l[k];
      hi[k] = h[k];
    }
#else
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = vu.Data(top + kPosBase).f[k];
    for (u32 i = 0; i < b.n; ++i)
      for (int k = 0; k < 3; ++k) {
        const f32 v = vu.Data(top + kPosBase + i).f[k];
        if (std::isnan(v)) return false;
        lo[k] = v < lo[k] ? v : lo[k];
        hi[k] = v > hi[k] ? v : hi[k];
      }
#endif
    return true;
  }

  void Positions(u32 from, u32 to) {
    const VertexStep step(vu.Screen(), b.m);
    for (u32 i = from; i < to; ++i) {  // each vertex is in three triangles of the strip
      const Qword& pos = vu.Data(top + kPosBase + i);
      b.inside[i] = step.Run(pos.f, b.v[i].p, b.outside[i]);
      ReadFlags(b, i, pos.u[3], 0x8000, 0x20);
    }
  }

  void Attributes(u32 i) {
    if (!b.FirstAsk(i)) return;
    ClipVertex& v = b.v[i];
    const Qword& col = vu.Data(top + kColourBase + i);
    for (int c = 0; c < 4; ++c) {
      const f32 base = colourStream ? static_cast<f32>(col.u[c] & 0xFF) : 128.0f;
      v.c[c] = colour15 ? base * b.modulate[c] / 128.0f : base;
    }
    if (lit) light.Apply(vu.Data(top + kNormalBase + i), v.c);
    const Qword& uv = vu.Data(top + kUvBase + i);
    f32 tu = UvValue(uv.u[0]), tv = UvValue(uv.u[1]);
    if (uvMatrix && model && (itop & kModelUvFromPosition)) {
      const f32* p = vu.Data(top + kPosBase + i).f;
      tu = p[0] * b.uvm[0][0] + p[1] * b.uvm[1][0] + p[2] * b.uvm[2][0] + b.uvm[3][0];
      tv = p[0] * b.uvm[0][1] + p[1] * b.uvm[1][1] + p[2] * b.uvm[2][1] + b.uvm[3][1];
    } else if (uvMatrix) {
      const f32 su = tu * b.uvm[0][0] + tv * b.uvm[1][0] + b.uvm[3][0];
      const f32 sv = tu * b.uvm[0][1] + tv * b.uvm[1][1] + b.uvm[3][1];
      tu = su;
      tv = sv;
    }
    v.t[0] = tu;
    v.t[1] = tv;
  }
};

void RunBatch(VectorUnit& vu, u32 top, u32 itop, BatchMode mode) {
  SendStatePacket(vu, top);
  Batch& b = gBatch;
  b.n = 0;
  u32 countWord = 0;
  if (!ReadCount(vu, top, b, countWord)) return;
  StripSource src(vu, b, top, itop, mode);
  const bool clip = mode.model ? (itop & kModelClip) != 0 : (itop & option::kClip) != 0;
  const bool cull = mode.model ? !(itop & kModelDoubleSided) : (itop & option::kCullBack) != 0;
  EmitBatch(vu, top, countWord, b, src, clip, cull);
}

// One batch of a skinned mesh: every vertex through the palette matrix of its bone (into the
// world), then through the state block; normals through the same matrix, renormalised, for the
// light.
struct SkinnedSource {
  VectorUnit& vu;
  Batch& b;
  u32 top;
  bool colour15, lit, projected;
  BatchLight light;

  SkinnedSource(VectorUnit& unit, Batch& batch, u32 top, u32 itop)
      : vu(unit),
        b(batch),
        top(top),
        colour15(itop & kModelColour15),
        lit(itop & kModelLit),
        projected((itop & option::kUvMatrix) && (itop & kModelUvFromPosition)),
        light(unit) {
    b.Begin();
    ReadMatrix(vu, kStateBlockAddress, b.m);
    ReadModulate(vu, colour15, b.modulate);
    if (projected) ReadMatrix(vu, kUvMatrixAddress, b.uvm);
  }
  // The vertex in the world: its raw position through its bone's palette matrix.
  void World(u32 i, f32 world[4]) {
    const Qword& pos = vu.Data(top + kPosBase + i);
    f32 bm[4][4];
    Bone(i, bm);
    const f32 in[3] = {static_cast<f32>(static_cast<s32>(pos.u[0])), static_cast<f32>(static_cast<s32>(pos.u[1])),
                       static_cast<f32>(static_cast<s32>(pos.u[2]))};
    for (int c = 0; c < 4; ++c) world[c] = in[0] * bm[0][c] + in[1] * bm[1][c] + in[2] * bm[2][c] + bm[3][c];
  }
  // Each vertex has its own bone: no box of the inputs bounds the positions.
  bool NoneClipped() const { return false; }
  void Bone(u32 i, f32 bone[4][4]) {
    ReadMatrix(vu, kSkinPalette + 4 * (vu.Data(top + kPosBase + i).u[3] & kSkinBoneMask), bone);
  }

  void Positions(u32 from, u32 to) {
    const VectorUnit::ScreenParams& s = vu.Screen();
    for (u32 i = from; i < to; ++i) {
      const Qword& pos = vu.Data(top + kPosBase + i);
      ReadFlags(b, i, pos.u[3], kSkinNoDraw, kSkinOddWinding);
      f32 world[4];
      World(i, world);
      for (int c = 0; c < 4; ++c)
        b.v[i].p[c] = world[0] * b.m[0][c] + world[1] * b.m[1][c] + world[2] * b.m[2][c] + world[3] * b.m[3][c];
      b.inside[i] = ClassifyPlanes(s, b.v[i].p, b.outside[i]);
    }
  }

  void Attributes(u32 i) {
    if (!b.FirstAsk(i)) return;
    ClipVertex& v = b.v[i];
    for (int c = 0; c < 4; ++c) v.c[c] = lit ? 0.0f : 128.0f;
    v.c[3] = 128.0f;
    if (lit) {
      f32 bm[4][4];
      Bone(i, bm);
      const Qword& nq = vu.Data(top + kSkinNormalBase + i);
      f32 nin[3], nw[3];
      for (int k = 0; k < 3; ++k) nin[k] = static_cast<f32>(static_cast<s32>(nq.u[k]));
      for (int k = 0; k < 3; ++k) nw[k] = nin[0] * bm[0][k] + nin[1] * bm[1][k] + nin[2] * bm[2][k];
      const f32 len = std::sqrt(nw[0] * nw[0] + nw[1] * nw[1] + nw[2] * nw[2]);
      Qword unit{};
      // Back to the byte scale the light reads; a zero normal stays zero (ambient only).
      for (int k = 0; k < 3; ++k) {
        const f32 scaled = len > 0.0f ? nw[k] / len * 127.0f : 0.0f;
        unit.u[k] = static_cast<u32>(static_cast<s32>(scaled));
      }
      light.Apply(unit, v.c);
    }
    if (colour15)
      for (int c = 0; c < 4; ++c) v.c[c] = v.c[c] * b.modulate[c] / 128.0f;
    if (projected) {
      // A texture laid over the character from the world (a shadow's projection).
      f32 w[4];
      World(i, w);
      v.t[0] = w[0] * b.uvm[0][0] + w[1] * b.uvm[1][0] + w[2] * b.uvm[2][0] + w[3] * b.uvm[3][0];
      v.t[1] = w[0] * b.uvm[0][1] + w[1] * b.uvm[1][1] + w[2] * b.uvm[2][1] + w[3] * b.uvm[3][1];
      return;
    }
    const Qword& uv = vu.Data(top + kUvBase + i);
    v.t[0] = UvValue(uv.u[0]);
    v.t[1] = UvValue(uv.u[1]);
  }
};

void RunSkinnedBatch(VectorUnit& vu, u32 top, u32 itop) {
  SendStatePacket(vu, top);
  Batch& b = gBatch;
  b.n = 0;
  u32 countWord = 0;
  if (!ReadCount(vu, top, b, countWord)) return;
  SkinnedSource src(vu, b, top, itop);
  EmitBatch(vu, top, countWord, b, src, (itop & kModelClip) != 0, !(itop & kModelDoubleSided));
}

// Sends the GIF packet that starts at address 0 of the current buffer (tags up to EOP), after a
// pending state packet, which must reach the GS ahead of the draw like a batch's.
void SendGifPacket(VectorUnit& vu, u32 top) {
  SendStatePacket(vu, top);
  Emitter e(gOut, kOutQwords);
  u32 addr = top;
  const u32 limit = vu.DataQwords();
  for (u32 guard = 0; guard < limit; ++guard) {
    const Qword& t = vu.Data(addr);
    const u64 lo = u64(t.u[0]) | u64(t.u[1]) << 32, hi = u64(t.u[2]) | u64(t.u[3]) << 32;
    const gif::Tag tag = gif::DecodeTag(lo, hi);
    u32 data = 0;
    if (tag.flg == gif::Format::kPacked)
      data = tag.nloop * tag.nreg;
    else if (tag.flg == gif::Format::kReglist)
      data = (tag.nloop * tag.nreg + 1) / 2;
    else
      data = tag.nloop;
    if (e.qwords + 1 + data > limit) break;  // a packet longer than the memory is cut off
    for (u32 i = 0; i <= data; ++i) {
      const Qword& q = vu.Data(addr + i);
      e.Put(u64(q.u[0]) | u64(q.u[1]) << 32, u64(q.u[2]) | u64(q.u[3]) << 32);
    }
    addr += 1 + data;
    if (tag.eop) break;
  }
  vu.Kick(e.q, e.qwords);
}

}  // namespace

struct Vu1Programs {
  static void Init(VectorUnit& vu) {
    VectorUnit::ScreenParams& s = vu.mScreen;
    s.scaleX = vu.Data(18).f[0];
    s.scaleY = vu.Data(18).f[1];
    s.biasX = vu.Data(19).f[0];
    s.biasY = vu.Data(19).f[1];
    s.depthBase = vu.Data(19).f[2];
  }
};

void RunVu1Program(VectorUnit& vu, u32 byteAddress, u32 top, u32 itop, bool& known) {
  known = true;
  switch (byteAddress) {
    case 0x00:
    case 0x10:
      RunBatch(vu, top, itop, BatchMode{});
      return;
    case 0x20:
    case 0x30:
    case 0x40:
    case 0x50:
    case 0x60:
    case 0x70:
      RunBatch(vu, top, itop, BatchMode{true, false});
      return;
    case entry::kModelStrip:
      RunBatch(vu, top, itop, BatchMode{true, true});
      return;
    case entry::kSkinnedMesh:
      RunSkinnedBatch(vu, top, itop);
      return;
    case entry::kAltLayout:
      // Before the skinned characters' layout replaces the buffers, a state packet still pending
      // in the current buffer goes out, so no register change queued for it is lost.
      SendStatePacket(vu, top);
      return;
    case entry::kCrowdBlock:
      RunCrowdBlock(vu, top);
      return;
    case entry::kCrowdBatch:
      RunCrowdGrid(vu, top);
      return;
    case entry::kCrowdBatchAlt:
      RunCrowdBands(vu, top);
      return;
    case entry::kSendGifPacket:
      SendGifPacket(vu, top);
      return;
    case entry::kInit:
      Vu1Programs::Init(vu);
      return;
    case entry::kBufferSetUp:
      vu.Data(top + kStateSlot).u[0] = 0;
      return;
    default:
      known = false;
      return;
  }
}

}  // namespace vu
