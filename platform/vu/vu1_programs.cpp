// The VU1 microprograms, as C++ routines entered by their micro-memory address.
// docs/formats/vu1.md is the contract: what each program reads and what it emits.
#include <cmath>
#include <cstring>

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
constexpr u32 kMaxPolygon = 12;  // a triangle clipped by six planes has at most nine corners

f32 UvValue(u32 word) {
  // A 16-bit coordinate arrives as a sign-extended integer, a float one as its bits: a useful
  // float never has the exponent field 0 (denormal) or 0xFF (NaN), so the field tells them apart.
  const u32 exponent = (word >> 23) & 0xFF;
  if (exponent == 0 || exponent == 0xFF) return static_cast<f32>(static_cast<s32>(word)) / 4096.0f;
  f32 f;
  std::memcpy(&f, &word, 4);
  return f;
}

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, f32 t) {
  ClipVertex r;
  for (int i = 0; i < 4; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  for (int i = 0; i < 4; ++i) r.c[i] = a.c[i] + (b.c[i] - a.c[i]) * t;
  for (int i = 0; i < 2; ++i) r.t[i] = a.t[i] + (b.t[i] - a.t[i]) * t;
  return r;
}

// A vertex's position alone: what ClipCount carries through the planes.
struct Corner {
  f32 p[4];
};
Corner Lerp(const Corner& a, const Corner& b, f32 t) {
  Corner r;
  for (int i = 0; i < 4; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  return r;
}

template <typename Vertex>
u32 ClipPolygon(const VectorUnit::ScreenParams& s, Vertex* poly, u32 count) {
  Vertex tmp[kMaxPolygon];
  for (int plane = 0; plane < kPlaneCount && count > 0; ++plane) {
    u32 out = 0;
    for (u32 i = 0; i < count; ++i) {
      const Vertex& a = poly[i];
      const Vertex& b = poly[(i + 1) % count];
      const f32 da = PlaneDistance(s, plane, a.p), db = PlaneDistance(s, plane, b.p);
      if (da >= 0 && out < kMaxPolygon) tmp[out++] = a;
      if ((da >= 0) != (db >= 0) && out < kMaxPolygon) tmp[out++] = Lerp(a, b, da / (da - db));
    }
    std::memcpy(poly, tmp, sizeof(Vertex) * out);
    count = out;
  }
  return count < 3 ? 0 : count;
}

// How many corners ClipPolygon leaves of a triangle, from the positions alone (the same
// operations on them): most clipped triangles lie wholly outside, and this finds it without
// carrying their colours and coordinates through the planes.
u32 ClipCount(const VectorUnit::ScreenParams& s, const ClipVertex* tri) {
  Corner poly[kMaxPolygon];
  for (int k = 0; k < 3; ++k) std::memcpy(poly[k].p, tri[k].p, sizeof poly[k].p);
  return ClipPolygon(s, poly, 3);
}

f32 ScreenArea(const VectorUnit::ScreenParams& s, const ClipVertex* v, u32 count) {
  f32 area = 0;
  for (u32 i = 0; i < count; ++i) {
    f32 ax, ay, aq, bx, by, bq;
    Project(s, v[i], ax, ay, aq);
    Project(s, v[(i + 1) % count], bx, by, bq);
    area += ax * by - bx * ay;
  }
  return area;
}

// How a program reads its batch: the primitive batches (colour stream or not) or a model strip.
struct BatchMode {
  bool colourStream = false;
  bool model = false;
};

// A model vertex's lit colour: its own colour plus the ambient and the first light by the normal.
void LightVertex(VectorUnit& vu, const Qword& normal, f32 c[4]) {
  f32 n[3];
  for (int k = 0; k < 3; ++k) n[k] = static_cast<f32>(static_cast<s32>(normal.u[k])) * kNormalScale;
  const f32 l[3] = {vu.Data(kLightX).f[0], vu.Data(kLightY).f[0], vu.Data(kLightZ).f[0]};
  f32 ndl = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
  if (!(ndl > 0.0f)) ndl = 0.0f;
  const f32* light = vu.Data(kLightColour).f;
  const f32* ambient = vu.Data(kAmbient).f;
  for (int k = 0; k < 3; ++k) c[k] += 128.0f * (ambient[k] + light[k] * ndl);
}

// With a GS that draws nothing, only the registers and the vertex queue a packet leaves behind
// matter, and they depend on the stream's last vertices alone: ST, RGBAQ and the rest are those of
// the last vertex, and the queue holds the last one, two or three of them, in the phase the whole
// count gives. So the packet may carry just the stream's last vertices, as many as keep that phase
// for lists of one, two and three vertices (a multiple of 6 plus the rest), with the GIF tag and
// the state packet as ever. A fan keeps its first vertex for its whole length, so fans always get
// the whole stream.
constexpr u32 kTailCycle = 6;
bool TailOnly(VectorUnit& vu, u64 tagLo) {
  if (!vu.OnlyRegistersMatter()) return false;
  const gif::Tag tag = gif::DecodeTag(tagLo, 0);
  const u64 prim = tag.pre ? tag.prim : vu.Gif().Target().Register(gs::reg::kPrim);
  return static_cast<gs::PrimType>(prim & 7) != gs::PrimType::kTriangleFan;
}

// The batch's GIF packet: the strip with its triangles tested against the clip planes and the
// back-face rule, then the clipped triangles as strips of their own.
// Colours and texture coordinates of vertex i of a batch, filled in when a stream that sends only
// its end needs them (the vertices it sends and those of the triangles it clips); null when every
// vertex has them already.
struct LazyAttributes {
  void (*fill)(void* context, u32 vertex) = nullptr;
  void* context = nullptr;
  void Need(u32 vertex) const {
    if (fill) fill(context, vertex);
  }
};

void EmitBatch(VectorUnit& vu, u32 top, u32 countWord, const ClipVertex* v, const bool* adc, const bool* odd,
               const bool* inside, u32 n, bool clip, bool cull, bool tailOnly, LazyAttributes lazy = {}) {
  const VectorUnit::ScreenParams& s = vu.Screen();
  Emitter e(gOut, kOutQwords);
  u64 tagLo, tagHi;
  LoadTag(vu, top, e, tagLo, tagHi);
  e.Put(0, 0);  // the tag, filled in when the vertex count is known
  // Triangles that need clipping are drawn after the strip, each as its own short strip.
  static ClipVertex clipped[kMaxBatch][kMaxPolygon];
  static u32 clippedCount[kMaxBatch];
  u32 clippedPolys = 0;
  // The whole stream in order, when only its end is sent: the vertex, its ADC bit, and for a strip
  // vertex whose triangle lies inside every plane its index (the back-face test waits until the
  // vertex is known to be sent).
  struct Pending {
    const ClipVertex* vertex;
    bool adc;
    s32 culledIfBack;
  };
  static Pending stream[kMaxBatch * (1 + kMaxPolygon)];
  u32 streamCount = 0;
  // A stream that goes whole has every vertex's attributes: only a shortened one fills them lazily.
  if (!tailOnly) lazy = LazyAttributes{};
  const auto backFacing = [&](u32 i) {
    f32 area = ScreenArea(s, &v[i - 2], 3);  // the strip's last three vertices
    if (odd[i]) area = -area;
    return cull && !(area > 0);
  };
  const auto emit = [&](const ClipVertex& vertex, bool skip, s32 culledIfBack) {
    if (tailOnly)
      stream[streamCount++] = Pending{&vertex, skip, culledIfBack};
    else
      EmitVertex(e, s, vertex, skip);
  };

  for (u32 i = 0; i < n; ++i) {
    bool skip = adc[i];
    s32 culledIfBack = -1;
    if (!adc[i] && i >= 2) {
      const ClipVertex* tri = &v[i - 2];
      if (inside[i - 2] && inside[i - 1] && inside[i]) {
        if (tailOnly)
          culledIfBack = s32(i);
        else
          skip = backFacing(i);
      } else {
        skip = true;
        if (clip) {
          // Where the clipped corners fall depends on the positions alone: the whole vertices
          // (with a shortened stream's attributes filled first) go through the planes only when
          // something is left.
          ClipVertex* poly = clipped[clippedPolys];
          u32 count = ClipCount(s, tri);
          if (count) {
            for (u32 k = i - 2; k <= i; ++k) lazy.Need(k);
            poly[0] = tri[0];
            poly[1] = tri[1];
            poly[2] = tri[2];
            count = ClipPolygon(s, poly, 3);
          }
          if (count) {
            f32 area = ScreenArea(s, poly, count);
            if (odd[i]) area = -area;
            if (!cull || area > 0) clippedCount[clippedPolys++] = count;
          }
        }
      }
    }
    emit(v[i], skip, culledIfBack);
  }
  for (u32 k = 0; k < clippedPolys; ++k) {
    // A convex polygon as a strip: 0, 1, n-1, 2, n-2, ...
    const ClipVertex* poly = clipped[k];
    const u32 count = clippedCount[k];
    u32 lo = 1, hi = count - 1;
    emit(poly[0], true, -1);
    emit(poly[lo++], true, -1);
    for (u32 j = 2; j < count; ++j) {
      if (j % 2 == 0)
        emit(poly[hi--], false, -1);
      else
        emit(poly[lo++], false, -1);
    }
  }
  if (tailOnly) {
    const u32 keep = streamCount < kTailCycle ? streamCount : kTailCycle + streamCount % kTailCycle;
    for (u32 k = streamCount - keep; k < streamCount; ++k) {
      const Pending& p = stream[k];
      if (p.vertex >= v && p.vertex < v + n) lazy.Need(u32(p.vertex - v));
      EmitVertex(e, s, *p.vertex, p.culledIfBack >= 0 ? backFacing(u32(p.culledIfBack)) : p.adc);
    }
  }
  // NLOOP is the output vertex count; EOP as the count word gave it.
  tagLo = (tagLo & ~u64(0x7FFF)) | (e.vertices & 0x7FFF);
  tagLo = (tagLo & ~u64(0x8000)) | (countWord & 0x8000);
  e.q[0] = tagLo;
  e.q[1] = tagHi;
  vu.Kick(e.q, e.qwords);
}

// What a batch's vertex colours and texture coordinates are made from.
struct BatchAttributes {
  VectorUnit* vu;
  u32 top, itop;
  bool model, colourStream, colour15, lit, uvMatrix;
  f32 modulate[4];
  f32 uvm[4][4];
  const f32 (*in)[4];  // positions (x, y, z, 1)
  ClipVertex* v;
  bool* done;

  void Fill(u32 i) {
    if (done[i]) return;
    done[i] = true;
    const Qword& col = vu->Data(top + kColourBase + i);
    for (int c = 0; c < 4; ++c) {
      const f32 base = colourStream ? static_cast<f32>(col.u[c] & 0xFF) : 128.0f;
      v[i].c[c] = colour15 ? base * modulate[c] / 128.0f : base;
    }
    if (lit) LightVertex(*vu, vu->Data(top + kNormalBase + i), v[i].c);
    const Qword& uv = vu->Data(top + kUvBase + i);
    f32 tu = UvValue(uv.u[0]), tv = UvValue(uv.u[1]);
    const f32* p = in[i];
    if (uvMatrix && model && (itop & kModelUvFromPosition)) {
      tu = p[0] * uvm[0][0] + p[1] * uvm[1][0] + p[2] * uvm[2][0] + uvm[3][0];
      tv = p[0] * uvm[0][1] + p[1] * uvm[1][1] + p[2] * uvm[2][1] + uvm[3][1];
    } else if (uvMatrix) {
      const f32 su = tu * uvm[0][0] + tv * uvm[1][0] + uvm[3][0];
      const f32 sv = tu * uvm[0][1] + tv * uvm[1][1] + uvm[3][1];
      tu = su;
      tv = sv;
    }
    v[i].t[0] = tu;
    v[i].t[1] = tv;
  }
  static void FillOne(void* self, u32 i) { static_cast<BatchAttributes*>(self)->Fill(i); }
};

void RunBatch(VectorUnit& vu, u32 top, u32 itop, BatchMode mode) {
  SendStatePacket(vu, top);
  const VectorUnit::ScreenParams& s = vu.Screen();
  const u32 countWord = vu.Data(top + kCountSlot).u[0];
  u32 n = countWord & 0x7FFF;
  if (n > kMaxBatch) n = kMaxBatch;
  if (n == 0) return;

  f32 m[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = vu.Data(kStateBlockAddress + r).f[c];
  ClipVertex v[kMaxBatch] = {};  // a shortened stream fills the attributes only where needed
  f32 in[kMaxBatch][4];
  bool done[kMaxBatch] = {};
  BatchAttributes a{&vu,   top,   itop,  mode.model,           mode.colourStream || mode.model,
                    false, false, false, {128, 128, 128, 128}, {},
                    in,    v,     done};
  a.uvMatrix = itop & option::kUvMatrix;
  if (a.uvMatrix)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) a.uvm[r][c] = vu.Data(kUvMatrixAddress + r).f[c];
  a.colour15 = itop & (mode.model ? kModelColour15 : option::kColour15);
  a.lit = mode.model && (itop & kModelLit);
  if (a.colour15)
    for (int i = 0; i < 4; ++i) a.modulate[i] = static_cast<f32>(vu.Data(kColourAddress).u[i] & 0xFF);

  bool adc[kMaxBatch], odd[kMaxBatch], inside[kMaxBatch];
  for (u32 i = 0; i < n; ++i) {
    const Qword& pos = vu.Data(top + kPosBase + i);
    in[i][0] = pos.f[0];
    in[i][1] = pos.f[1];
    in[i][2] = pos.f[2];
    in[i][3] = 1.0f;
    const f32* p = in[i];
    for (int c = 0; c < 4; ++c) v[i].p[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + p[3] * m[3][c];
    adc[i] = pos.u[3] & 0x8000;
    odd[i] = pos.u[3] & 0x20;
    inside[i] = Inside(s, v[i]);  // each vertex is in three triangles of the strip
  }
  u64 tagLo, tagHi;
  Emitter probe(nullptr, 0);
  LoadTag(vu, top, probe, tagLo, tagHi);
  const bool tailOnly = TailOnly(vu, tagLo);
  if (!tailOnly)
    for (u32 i = 0; i < n; ++i) a.Fill(i);

  const bool clip = mode.model ? (itop & kModelClip) != 0 : (itop & option::kClip) != 0;
  const bool cull = mode.model ? !(itop & kModelDoubleSided) : (itop & option::kCullBack) != 0;
  EmitBatch(vu, top, countWord, v, adc, odd, inside, n, clip, cull, tailOnly,
            LazyAttributes{&BatchAttributes::FillOne, &a});
}

// One batch of a skinned mesh: every vertex through the palette matrix of its bone (into the
// world), then through the state block; normals through the same matrix, renormalised, for the
// light.
void RunSkinnedBatch(VectorUnit& vu, u32 top, u32 itop) {
  SendStatePacket(vu, top);
  const VectorUnit::ScreenParams& s = vu.Screen();
  const u32 countWord = vu.Data(top + kCountSlot).u[0];
  u32 n = countWord & 0x7FFF;
  if (n > kMaxBatch) n = kMaxBatch;
  if (n == 0) return;
  f32 m[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = vu.Data(kStateBlockAddress + r).f[c];
  const bool colour15 = itop & kModelColour15;
  const bool lit = itop & kModelLit;
  f32 modulate[4] = {128, 128, 128, 128};
  if (colour15)
    for (int i = 0; i < 4; ++i) modulate[i] = static_cast<f32>(vu.Data(kColourAddress).u[i] & 0xFF);

  ClipVertex v[kMaxBatch];
  bool adc[kMaxBatch], odd[kMaxBatch], inside[kMaxBatch];
  for (u32 i = 0; i < n; ++i) {
    const Qword& pos = vu.Data(top + kPosBase + i);
    const u32 word = pos.u[3];
    const u32 bone = word & kSkinBoneMask;
    f32 b[4][4];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) b[r][c] = vu.Data(kSkinPalette + 4 * bone + r).f[c];
    const f32 in[3] = {static_cast<f32>(static_cast<s32>(pos.u[0])), static_cast<f32>(static_cast<s32>(pos.u[1])),
                       static_cast<f32>(static_cast<s32>(pos.u[2]))};
    f32 world[4];
    for (int c = 0; c < 4; ++c) world[c] = in[0] * b[0][c] + in[1] * b[1][c] + in[2] * b[2][c] + b[3][c];
    for (int c = 0; c < 4; ++c)
      v[i].p[c] = world[0] * m[0][c] + world[1] * m[1][c] + world[2] * m[2][c] + world[3] * m[3][c];
    adc[i] = word & kSkinNoDraw;
    odd[i] = word & kSkinOddWinding;
    for (int c = 0; c < 4; ++c) v[i].c[c] = lit ? 0.0f : 128.0f;
    v[i].c[3] = 128.0f;
    if (lit) {
      const Qword& nq = vu.Data(top + kSkinNormalBase + i);
      f32 nin[3], nw[3];
      for (int k = 0; k < 3; ++k) nin[k] = static_cast<f32>(static_cast<s32>(nq.u[k]));
      for (int k = 0; k < 3; ++k) nw[k] = nin[0] * b[0][k] + nin[1] * b[1][k] + nin[2] * b[2][k];
      const f32 len = std::sqrt(nw[0] * nw[0] + nw[1] * nw[1] + nw[2] * nw[2]);
      Qword unit{};
      // Back to the byte scale LightVertex reads; a zero normal stays zero (ambient only).
      for (int k = 0; k < 3; ++k) {
        const f32 scaled = len > 0.0f ? nw[k] / len * 127.0f : 0.0f;
        unit.u[k] = static_cast<u32>(static_cast<s32>(scaled));
      }
      LightVertex(vu, unit, v[i].c);
    }
    if (colour15)
      for (int c = 0; c < 4; ++c) v[i].c[c] = v[i].c[c] * modulate[c] / 128.0f;
    const Qword& uv = vu.Data(top + kUvBase + i);
    v[i].t[0] = UvValue(uv.u[0]);
    v[i].t[1] = UvValue(uv.u[1]);
    inside[i] = Inside(s, v[i]);
  }
  u64 tagLo, tagHi;
  Emitter probe(nullptr, 0);
  LoadTag(vu, top, probe, tagLo, tagHi);
  EmitBatch(vu, top, countWord, v, adc, odd, inside, n, (itop & kModelClip) != 0, !(itop & kModelDoubleSided),
            TailOnly(vu, tagLo));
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
