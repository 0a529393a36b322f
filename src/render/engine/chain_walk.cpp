// Walkers that rewrite finished DMA chains in place.
#include <cstring>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/vif/vif.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"

ColourCallback gColourCallback = nullptr;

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

void VifColourWalk(u32* words, u32 count) {
  u32 i = 0;
  while (i < count) {
    const u32 code = words[i++];
    const s64 size = vif::CodeDataWords(code);
    if (size < 0) return;  // an unknown code: the rest cannot be parsed
    const u32 command = (code >> 24) & 0x7F;
    const u32 available = count - i;
    const u32 n = static_cast<u32>(size) < available ? static_cast<u32>(size) : available;
    if ((command & 0x60) == 0x60 && gColourCallback) {
      const u32 format = command & 0xF;
      if (format == static_cast<u32>(vif::UnpackFormat::kV4_8)) {
        for (u32 k = 0; k < n; ++k) words[i + k] = gColourCallback(words[i + k]);
      } else if (format == static_cast<u32>(vif::UnpackFormat::kV3_8)) {
        u32 elements = (code >> 16) & 0xFF;
        if (!elements) elements = 256;
        u8* bytes = reinterpret_cast<u8*>(words + i);
        for (u32 e = 0; e < elements && (e + 1) * 3 <= n * 4; ++e) {
          const u32 in = u32(bytes[e * 3]) | u32(bytes[e * 3 + 1]) << 8 | u32(bytes[e * 3 + 2]) << 16;
          const u32 out = gColourCallback(in);
          bytes[e * 3] = static_cast<u8>(out);
          bytes[e * 3 + 1] = static_cast<u8>(out >> 8);
          bytes[e * 3 + 2] = static_cast<u8>(out >> 16);
        }
      }
    }
    i += n;
  }
}

void DmaChainColourWalk(u64* chain) {
  if (!chain) return;
  u32 at = ee::ToPhysical(chain);
  u32 stack[kMaxCallDepth];
  int depth = 0;
  for (u32 guard = 0; guard < kMaxTags; ++guard) {
    u64* t = TagAt(at);
    if (!t) return;
    const u32 id = dma::TagId(t[0]), qwc = dma::TagQwc(t[0]);
    u32* tagWords = reinterpret_cast<u32*>(t) + 2;
    VifColourWalk(tagWords, 2);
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
    if (data && qwc) VifColourWalk(data, qwc * 4);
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
        // The called chain is walked from its first tag.
        at = dma::TagPhysical(t[0]);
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
