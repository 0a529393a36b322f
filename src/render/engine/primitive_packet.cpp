/*
 * Batches vertices into display-list chunks that VU1 draws. Begin claims a staging area in the
 * scratchpad by nesting depth, the Add calls write vertices there through Stage, and Flush turns
 * the staged vertices into one list batch of VIF unpacks followed by a program start. Each new
 * batch patches the tag of the one before it, and End closes the last tag and gives back the
 * chain's address. Begin and End must pair up and close in reverse order, because gDepth is shared
 * by the open packets.
 */
#include "render/engine/primitive_packet.h"

#include <cstring>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/vif/vif.h"
#include "render/engine/scene.h"

u32 gVu1EntryTable[8];

namespace {

u32 gDepth = 0;

// The table is filled before main by a static initialiser.
struct Vu1EntryTableInit {
  Vu1EntryTableInit() { Scene::InitVu1EntryTable(); }
} gVu1EntryTableInit;

// Byte offsets of the four streams, sized for 72 vertices in the widest layout: 72 x 16 = 1152,
// plus 72 x 8 = 1728, plus 72 x 4 = 2016, and the last stream ends at 2304, which is
// kPrimStagingBytes.
constexpr u32 kPosOffset = 0, kUvOffset = 1152, kColourOffset = 1728, kColour2Offset = 2016;

u32 FloatBits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

void Stage(PrimitivePacket* p, const PrimVertex* v, u32 flags) {
  const u32 i = p->mStaged;
  u8* s = p->mpStaging;
  if (p->mFormat & kPrimPos16) {
    s16* d = reinterpret_cast<s16*>(s + kPosOffset + i * 8);
    d[0] = v->pos.s[0];
    d[1] = v->pos.s[1];
    d[2] = v->pos.s[2];
    d[3] = static_cast<s16>(flags);
  } else {
    u32* d = reinterpret_cast<u32*>(s + kPosOffset + i * 16);
    d[0] = FloatBits(v->pos.f[0]);
    d[1] = FloatBits(v->pos.f[1]);
    d[2] = FloatBits(v->pos.f[2]);
    // The two flag bits lie in the mantissa of w, so they are cleared first; otherwise the value
    // of w could suppress or flip a triangle.
    d[3] = (FloatBits(v->pos.f[3]) & ~(kPrimNoDraw | kPrimOddWinding)) | flags;
  }
  if (p->mFormat & kPrimUvFloat) {
    std::memcpy(s + kUvOffset + i * 8, v->uv.f, 8);
  } else if (p->mFormat & kPrimUv16) {
    std::memcpy(s + kUvOffset + i * 4, v->uv.s, 4);
  }
  if (p->mFormat & kPrimColourSecond) {
    std::memcpy(s + kColour2Offset + i * 4, &v->colour2, 4);
  } else if (p->mFormat & kPrimColour32) {
    std::memcpy(s + kColourOffset + i * 4, &v->colour, 4);
  } else if (p->mFormat & kPrimColour16) {
    const u16 c = static_cast<u16>(v->colour);
    std::memcpy(s + kColourOffset + i * 2, &c, 2);
  }
  ++p->mStaged;
}

// Copies a stream from the scratchpad into the list: by DMA when the batch is big and the
// destination a whole number of aligned quadwords, else with the processor.
void CopyStream(u32* dest, const u8* source, u32 bytes, u32 count) {
  const bool aligned = (reinterpret_cast<uintptr_t>(dest) & 15) == 0 && (bytes & 15) == 0;
  if (count >= 8 && aligned && ee::InScratchpad(source)) {
    const u32 sadr = static_cast<u32>(source - ee::Scratchpad());
    dma::WriteRegister(dma::addr::kChannelBase[8] + dma::addr::kSadr, sadr);
    dma::WriteRegister(dma::addr::kChannelBase[8] + dma::addr::kMadr, ee::ToPhysical(dest));
    dma::WriteRegister(dma::addr::kChannelBase[8] + dma::addr::kQwc, bytes / 16);
    dma::WriteRegister(dma::addr::kChannelBase[8] + dma::addr::kChcr, 0x100);
    // The caller reuses the staging area as soon as this returns, so the transfer must have
    // finished.
    dma::WaitChannel(dma::Channel::kFromSpr, 0);
    return;
  }
  std::memcpy(dest, source, bytes);
}

}  // namespace

void Scene::InitVu1EntryTable() {
  // The MSCAL immediate counts 8-byte instruction pairs: entry i starts at byte 0x10 x i.
  for (u32 i = 0; i < 8; ++i) gVu1EntryTable[i] = 0x14000000u + 2u * i;
}

u32 PrimPacketDepth() { return gDepth; }

// The second colour does not count as colour here: 0x100 alone gives entry 4, 0x110 gives entry 6,
// and 0x10 alone gives entry 2.
u32 PrimProgramIndex(u32 format) {
  const bool colour = format & (kPrimColour16 | kPrimColour32);
  const bool second = format & (kPrimColourSecond | kPrimAltProgram);
  if (!second) return colour ? 2 : 1;
  return colour ? 6 : 4;
}

// A refused packet still raises the depth, so its End must be called as well to bring the count
// back.
void PrimitivePacket::Begin(PrimitivePacket* p, u32 format, u32 primitiveFlags) {
  p->mRefused = gDepth >= kPrimMaxDepth;
  if (p->mRefused) {
    DebugPrintf("PrimitivePacket::Begin - nested %u deep, refused\n", gDepth + 1);
    p->mpStaging = nullptr;
  } else {
    p->mpStaging = ee::Scratchpad() + kPrimStagingBytes * gDepth;
  }
  p->mFormat = format;
  p->mStaged = 0;
  p->mFlushed = 0;
  p->mStart = 0;
  p->mpLastTag = nullptr;
  p->mLastLength = 0;
  p->mGifNreg = 3;
  p->mGifRegs = 0x512;
  u32 prim = (primitiveFlags & kPrimLineStrip) ? 0x4A : 0x4C;
  if (format & 0xE0) prim |= 0x10;
  if (primitiveFlags & kPrimAntialias) prim |= 0x80;
  p->mPrim = prim;
  p->mProgram = gVu1EntryTable[PrimProgramIndex(format)];
  ++gDepth;
}

void PrimitivePacket::AddTriangle(PrimitivePacket* p, const PrimVertex* a, const PrimVertex* b, const PrimVertex* c) {
  if (p->mRefused) return;
  // 69 staged vertices plus 3 fill the batch of 72 exactly; at 70 the triangle would not fit.
  if (p->mStaged > 69) Flush(p);
  Stage(p, a, kPrimNoDraw);
  Stage(p, b, kPrimNoDraw);
  Stage(p, c, 0);
}

void PrimitivePacket::AddQuad(PrimitivePacket* p, const PrimVertex* a, const PrimVertex* b, const PrimVertex* c,
                              const PrimVertex* d) {
  if (p->mRefused) return;
  if (p->mStaged >= 69) Flush(p);
  Stage(p, a, kPrimNoDraw);
  Stage(p, b, kPrimNoDraw);
  Stage(p, d, 0);
  // The corners go in as a, b, d, c, so the strip draws a-b-d and then b-d-c; the second triangle
  // runs the other way round and is marked for it.
  Stage(p, c, kPrimOddWinding);
}

void PrimitivePacket::AddQuadArray(PrimitivePacket* p, const PrimVertex* v) {
  if (p->mRefused) return;
  if (p->mStaged > 68) Flush(p);
  Stage(p, &v[0], kPrimNoDraw);
  Stage(p, &v[1], kPrimNoDraw);
  Stage(p, &v[3], 0);
  Stage(p, &v[2], kPrimOddWinding);
}

void PrimitivePacket::AddStrip(PrimitivePacket* p, u32 count, const PrimVertex* v) {
  if (p->mRefused || count == 0) return;
  if (count > kPrimBatchVertices) {
    DebugPrintf("PrimitivePacket::AddStrip - %u vertices refused (at most 72)\n", count);
    return;
  }
  if (p->mStaged + count > kPrimBatchVertices) Flush(p);
  // Two undrawn vertices start the strip afresh, so it does not join onto what is already staged.
  for (u32 j = 0; j < count; ++j) Stage(p, &v[j], j < 2 ? kPrimNoDraw : ((j & 1) ? kPrimOddWinding : 0));
}

// Later pieces repeat the two vertices before them, to keep the strip unbroken. For 150 vertices
// the pieces cover 0 to 71, 70 to 141 and 140 to 149; starting at even indices keeps the winding
// flags right.
void PrimitivePacket::AddLongStrip(PrimitivePacket* p, u32 count, const PrimVertex* v) {
  if (count <= kPrimBatchVertices) {
    AddStrip(p, count, v);
    return;
  }
  AddStrip(p, kPrimBatchVertices, v);
  u32 next = kPrimBatchVertices;
  while (next < count) {
    const u32 remaining = count - next;
    const u32 take = (remaining < 70 ? remaining : 70) + 2;
    AddStrip(p, take, v + next - 2);
    next += take - 2;
  }
}

void PrimitivePacket::Flush(PrimitivePacket* p) {
  if (p->mRefused || p->mStaged == 0) return;
  SceneState& s = Scene::State();
  const u32 n = p->mStaged;
  // Room for the largest layout; the pointer is set back to the batch's real end below.
  const u32 upper = 16 * (8 + n * 2);
  u64* batch = Scene::Reserve(upper);
  if (!batch) {
    p->mStaged = 0;  // the list is full: the vertices are dropped with the message Reserve gave
    return;
  }
  u32* w = reinterpret_cast<u32*>(batch);
  u32 k = 0;
  // These two words are the slot of the batch's DMA tag, which stays zero until the next Flush or
  // End knows what follows.
  w[k++] = 0;
  w[k++] = 0;
  w[k++] = vif::MakeUnpack(vif::UnpackFormat::kS32, 1, 0, true);
  w[k++] = n | 0x8000;
  const u8* st = p->mpStaging;
  if (p->mFormat & kPrimPos16) {
    while ((k & 3) != 2) w[k++] = 0;
    // The padding puts STMOD in word 6 and the unpack in word 7, so the positions start on a
    // quadword, as the DMA copy needs.
    w[k++] = vif::MakeCode(vif::cmd::kStmod, 0, 1);
    w[k++] = vif::MakeUnpack(vif::UnpackFormat::kV4_16, n, 1, true, true);
    CopyStream(w + k, st + kPosOffset, n * 8, n);
    k += n * 2;
    w[k++] = vif::MakeCode(vif::cmd::kStmod, 0, 0);
  } else {
    while ((k & 3) != 3) w[k++] = 0;
    w[k++] = vif::MakeUnpack(vif::UnpackFormat::kV4_32, n, 1, true);
    CopyStream(w + k, st + kPosOffset, n * 16, n);
    k += n * 4;
  }
  if (p->mFormat & kPrimColourSecond) {
    w[k++] = vif::MakeUnpack(vif::UnpackFormat::kV4_8, n, 73, true, true);
    std::memcpy(w + k, st + kColour2Offset, n * 4);
    k += n;
  } else if (p->mFormat & kPrimColour32) {
    w[k++] = vif::MakeUnpack(vif::UnpackFormat::kV4_8, n, 73, true, true);
    std::memcpy(w + k, st + kColourOffset, n * 4);
    k += n;
  } else if (p->mFormat & kPrimColour16) {
    w[k++] = vif::MakeUnpack(vif::UnpackFormat::kV4_5, n, 73, true, true);
    const u32 words = (n * 2 + 3) / 4;
    // An odd count leaves half a word over: 3 vertices take 6 bytes of 2 words, and clearing first
    // keeps stale list data out of the rest.
    std::memset(w + k, 0, words * 4);
    std::memcpy(w + k, st + kColourOffset, n * 2);
    k += words;
  }
  if (p->mFormat & kPrimUvFloat) {
    w[k++] = vif::MakeUnpack(vif::UnpackFormat::kV2_32, n, 145, true, true);
    std::memcpy(w + k, st + kUvOffset, n * 8);
    k += n * 2;
  } else if (p->mFormat & kPrimUv16) {
    w[k++] = vif::MakeUnpack(vif::UnpackFormat::kV2_16, n, 145, true);
    std::memcpy(w + k, st + kUvOffset, n * 4);
    k += n;
  }
  w[k++] = p->mProgram;
  while (k & 3) w[k++] = 0;
  const u32 length = k / 4;
  s.mpPacket = batch + length * 2;
  const u32 here = Scene::Physical(batch);
  if (!p->mpLastTag) {
    p->mStart = here;
  } else {
    // The tag's length leaves out the tag's own quadword. NEXT is a jump, so other list data may
    // lie between two batches.
    p->mpLastTag[0] = dma::MakeTag(p->mLastLength - 1, dma::tag::kNext, here);
  }
  p->mpLastTag = batch;
  p->mLastLength = length;
  p->mFlushed = static_cast<u16>(p->mFlushed + n);
  p->mStaged = 0;
}

u32 PrimitivePacket::End(PrimitivePacket* p) {
  if (gDepth) --gDepth;
  if (p->mRefused) return 0;
  // No batch written and nothing staged: no vertex was added (the 16-bit flushed count could wrap).
  if (!p->mpLastTag && p->mStaged == 0) return 0;
  Flush(p);
  if (!p->mpLastTag) return 0;
  p->mpLastTag[0] = dma::MakeTag(p->mLastLength - 1, dma::tag::kRet);
  return p->mStart;
}
