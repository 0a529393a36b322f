// Primitive packets: the immediate-mode batcher through which most drawing reaches VU1.
//
// A caller opens a packet with a vertex format and primitive flags, adds triangles, quads or strips
// of PrimVertex records, closes it and hands the returned address to Scene::Submit with a material.
// Vertices are staged in the scratchpad (0x900 bytes per nesting level, so a font can draw inside a
// module's open packet), moved into the display list in batches of at most 72 vertices (one VU1
// input buffer), and each batch ends with the MSCAL of the VU1 program that suits the format. The
// packet is a subroutine: its batches are linked by NEXT tags and the last one returns (RET).
//
// A packet lives between Begin and End in one function; only its chain in the display list survives.
// Main thread only. Nesting beyond the scratchpad's room (7 levels) is refused: such a packet
// stages nothing and End returns 0.
#pragma once

#include "platform/ee/types.h"

// Format flags.
constexpr u32 kPrimPos16 = 0x02, kPrimPosFloat = 0x04, kPrimColour16 = 0x08, kPrimColour32 = 0x10, kPrimTextured = 0x20,
              kPrimUv16 = 0x40, kPrimUvFloat = 0x80, kPrimColourSecond = 0x100, kPrimAltProgram = 0x200;
// Primitive flags.
constexpr u32 kPrimLineStrip = 0x400, kPrimAntialias = 0x200;

constexpr u32 kPrimBatchVertices = 72;
constexpr u32 kPrimStagingBytes = 0x900;
constexpr u32 kPrimMaxDepth = 7;
constexpr u32 kPrimNoDraw = 0x8000, kPrimOddWinding = 0x20;

// 32 bytes; which fields are read depends on the packet's format flags.
struct PrimVertex {
  union {
    f32 f[4];  // x, y, z, w (kPrimPosFloat)
    s16 s[4];  // x, y, z, flags (kPrimPos16)
  } pos;
  union {
    f32 f[2];  // u, v (kPrimUvFloat)
    s16 s[2];  // u, v (kPrimUv16)
  } uv;
  u32 colour;   // R, G, B, A bytes, 0x80 full (kPrimColour32); 16-bit colour in the low half (kPrimColour16)
  u32 colour2;  // used in place of `colour` under kPrimColourSecond
};
static_assert(sizeof(PrimVertex) == 32);

// The VU1 program table: MSCAL codes of the eight batch programs (entry i at byte 0x10 x i).
extern u32 gVu1EntryTable[8];
u32 PrimProgramIndex(u32 format);

struct PrimitivePacket {
  u8* mpStaging = nullptr;
  u32 mFormat = 0;
  u32 mProgram = 0;  // MSCAL code
  u32 mGifNreg = 3;  // GIF template: register count, PRIM, register list
  u32 mPrim = 0;
  u32 mGifRegs = 0x512;
  u16 mStaged = 0;
  u16 mFlushed = 0;
  u32 mStart = 0;            // physical address of the first batch
  u64* mpLastTag = nullptr;  // the last batch's tag slot
  u32 mLastLength = 0;       // length of the last batch in quadwords
  bool mRefused = false;

  static void Begin(PrimitivePacket* packet, u32 format, u32 primitiveFlags);
  static void AddTriangle(PrimitivePacket* packet, const PrimVertex* a, const PrimVertex* b, const PrimVertex* c);
  static void AddQuad(PrimitivePacket* packet, const PrimVertex* a, const PrimVertex* b, const PrimVertex* c,
                      const PrimVertex* d);
  static void AddQuadArray(PrimitivePacket* packet, const PrimVertex* vertices);
  // count <= 72; a longer strip is refused (AddLongStrip takes those).
  static void AddStrip(PrimitivePacket* packet, u32 count, const PrimVertex* vertices);
  static void AddLongStrip(PrimitivePacket* packet, u32 count, const PrimVertex* vertices);
  static void Flush(PrimitivePacket* packet);
  // Physical address of the packet for Scene::Submit, or 0 when no vertex was added.
  static u32 End(PrimitivePacket* packet);
};

// Nesting depth of open packets.
u32 PrimPacketDepth();

// Sends the VU1 and VU0 microcode images (start-up).
void UploadVuMicrocode();
// The images (for tests): VU1 one CNT with MPG blocks then END; VU0 a CNT of VIF0 set-up, a CNT of
// MPG blocks, END.
const u64* Vu1MicrocodeImage(u32* qwords);
const u64* Vu0MicrocodeImage(u32* qwords);

// Walks a finished chain (CNT, NEXT, REF, REFE, CALL two levels deep, RET, END) handing each tag's
// payload to VifColourWalk.
void DmaChainColourWalk(u64* chain);
// Walks VIF codes: every word of a V4-8 unpack is replaced by the colour callback's result, every
// element of a V3-8 unpack passed as three bytes to the vector callback (to the colour callback
// when no vector callback is set).
void VifColourWalk(u32* words, u32 count);
using ColourCallback = u32 (*)(u32 colour);
extern ColourCallback gColourCallback;
extern ColourCallback gVectorCallback;
