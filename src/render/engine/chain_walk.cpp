// Walkers that rewrite finished DMA chains in place.
#include <cstring>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/vif/vif.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"

ColourCallback gColourCallback = nullptr;
ColourCallback gVectorCallback = nullptr;

namespace {

constexpr int kMaxCallDepth = 2;
// A chain longer than this is taken as looped and the walk stops.
constexpr u32 kMaxTags = 1u << 20;

u64* TagAt(u32 physical) {
  void* p = ee::PhysicalToHost(physical & ~0xFu, 16);
  return static_cast<u64*>(p);
}

u32* DataAt(u32 physical, u32 qwords) {
  return static_cast<u32*>(ee::PhysicalToHost(physical, qwords ? qwords * 16 : 1));
}

}  // namespace

namespace {

// The VIF code stream of a chain runs on across tags: a code in a tag's two VIF words may take its
// data from the tag's payload. The walker keeps the code whose data it is inside.
struct ColourWalker {
  u32 command = 0;       // command of the code whose data follows (0: expecting a code)
  u32 wordsLeft = 0;     // its data words still to come
  u32 elementsLeft = 0;  // V3-8: elements still to come
  u8 pending[3] = {};    // V3-8: bytes of an element split across two segments
  u8* slots[3] = {};
  u32 pendingCount = 0;

  void V3Byte(u8* at) {
    slots[pendingCount] = at;
    pending[pendingCount++] = *at;
    if (pendingCount < 3) return;
    pendingCount = 0;
    if (elementsLeft == 0) return;
    --elementsLeft;
    const u32 in = u32(pending[0]) | u32(pending[1]) << 8 | u32(pending[2]) << 16;
    const ColourCallback callback = gVectorCallback ? gVectorCallback : gColourCallback;
    const u32 out = callback ? callback(in) : in;
    for (int b = 0; b < 3; ++b) *slots[b] = static_cast<u8>(out >> (8 * b));
  }

  void Walk(u32* words, u32 count) {
    u32 i = 0;
    while (i < count) {
      if (wordsLeft == 0) {
        const u32 code = words[i++];
        const s64 size = vif::CodeDataWords(code);
        if (size < 0) {
          // An unknown code: the rest of the chain cannot be parsed.
          command = 0xFF;
          wordsLeft = 0xFFFFFFFFu;
          continue;
        }
        command = (code >> 24) & 0x7F;
        wordsLeft = static_cast<u32>(size);
        elementsLeft = (code >> 16) & 0xFF;
        if (!elementsLeft) elementsLeft = 256;
        pendingCount = 0;
        continue;
      }
      const u32 n = wordsLeft < count - i ? wordsLeft : count - i;
      if ((command & 0x60) == 0x60 && command != 0xFF && (gColourCallback || gVectorCallback)) {
        const u32 format = command & 0xF;
        if (format == static_cast<u32>(vif::UnpackFormat::kV4_8) && gColourCallback) {
          for (u32 k = 0; k < n; ++k) words[i + k] = gColourCallback(words[i + k]);
        } else if (format == static_cast<u32>(vif::UnpackFormat::kV3_8)) {
          u8* bytes = reinterpret_cast<u8*>(words + i);
          for (u32 b = 0; b < n * 4; ++b) V3Byte(bytes + b);
        }
      }
      if (wordsLeft != 0xFFFFFFFFu) wordsLeft -= n;
      i += n;
    }
  }
};

}  // namespace

void VifColourWalk(u32* words, u32 count) {
  ColourWalker walker;
  walker.Walk(words, count);
}

void DmaChainColourWalk(u64* chain) {
  if (!chain) return;
  u32 at = ee::ToPhysical(chain);
  u32 stack[kMaxCallDepth];
  int depth = 0;
  ColourWalker walker;
  for (u32 guard = 0; guard < kMaxTags; ++guard) {
    u64* t = TagAt(at);
    if (!t) return;
    const u32 id = dma::TagId(t[0]), qwc = dma::TagQwc(t[0]);
    u32* tagWords = reinterpret_cast<u32*>(t) + 2;
    walker.Walk(tagWords, 2);
    const u32 after = at + 16;
    u32 next = after + qwc * 16;
    u32* data = nullptr;
    bool end = false;
    switch (id) {
      case dma::tag::kCnt:
        data = DataAt(after, qwc);
        break;
      case dma::tag::kNext:
        data = DataAt(after, qwc);
        next = dma::TagPhysical(t[0]);
        break;
      case dma::tag::kRef:
      case dma::tag::kRefs:
        data = DataAt(dma::TagPhysical(t[0]), qwc);
        next = after;
        break;
      case dma::tag::kRefe:
        data = DataAt(dma::TagPhysical(t[0]), qwc);
        end = true;
        break;
      case dma::tag::kCall:
        data = DataAt(after, qwc);
        if (depth >= kMaxCallDepth) return;  // a third level: stop
        stack[depth++] = after + qwc * 16;
        next = dma::TagPhysical(t[0]);
        break;
      case dma::tag::kRet:
        data = DataAt(after, qwc);
        if (depth == 0)
          end = true;
        else
          next = stack[--depth];
        break;
      case dma::tag::kEnd:
        data = DataAt(after, qwc);
        end = true;
        break;
      default:
        return;
    }
    if (data && qwc) walker.Walk(data, qwc * 4);
    if (end) return;
    at = next;
  }
}

void Scene::RelocateChain(u64* chain, s32 offset) {
  if (!chain) return;
  u32 at = ee::ToPhysical(chain);
  u32 stack[kMaxCallDepth];
  int depth = 0;
  for (u32 guard = 0; guard < kMaxTags; ++guard) {
    u64* t = TagAt(at);
    if (!t) return;
    const u32 id = dma::TagId(t[0]), qwc = dma::TagQwc(t[0]);
    const u32 after = at + 16;
    auto relocate = [&]() {
      const u32 address = dma::TagPhysical(t[0]) + static_cast<u32>(offset);
      t[0] = (t[0] & ~(u64{0xFFFFFFFFu} << 32)) | u64(address & 0x7FFFFFF0u) << 32 | u64(address >> 31) << 63;
    };
    switch (id) {
      case dma::tag::kRef:
      case dma::tag::kRefs:
        relocate();
        at = after;
        break;
      case dma::tag::kRefe:
        relocate();
        return;
      case dma::tag::kCnt:
        at = after + qwc * 16;
        break;
      case dma::tag::kNext:
        at = dma::TagPhysical(t[0]);
        break;
      case dma::tag::kCall:
        if (depth >= kMaxCallDepth) return;
        stack[depth++] = after + qwc * 16;
        DebugPrintf("Stack Depth = %d\n", depth);
        // The walk goes on 16 bytes into the called chain, so a chain laid out for relocation keeps
        // no reference in the first quadword of a chain it calls.
        at = dma::TagPhysical(t[0]) + 16;
        break;
      case dma::tag::kRet:
        if (depth == 0) return;
        at = stack[--depth];
        break;
      default:
        return;  // END, or an unknown ID
    }
  }
}
