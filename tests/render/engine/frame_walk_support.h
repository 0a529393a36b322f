// Reads back what the frame builder linked: the VIF1 chain of the last list from its header, with
// the depth-bias blocks, the state blocks (their registers) and the material chains in link order.
#pragma once

#include <vector>

#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/vif/vif.h"
#include "render/engine/scene.h"

// Filled by WalkLastList, one for each state block met on the chain; registers keeps the order in
// which the block writes them.
struct LinkedStateBlock {
  std::vector<u32> registers;
  bool checkpoint = false;
};

struct LinkedList {
  u32 depthBiasBlocks = 0;
  std::vector<LinkedStateBlock> stateBlocks;
  std::vector<u32> chainHeads;  // NEXT targets that are material chains (in order)
  // Tags visited, counting the one that ends the walk.
  u32 tags = 0;
};

// Follows the chain as the DMA controller would, from mRunningList until an end tag, a null
// address or 100000 tags, so a looping chain cannot hang a test. The heads passed in must be
// physical and 16-byte aligned, because they are compared with masked tag addresses.
inline LinkedList WalkLastList(const std::vector<u32>& materialHeads) {
  LinkedList out;
  // The mask drops the unpack's count field, so a header of any length matches.
  const u32 headerCode = vif::MakeUnpack(vif::UnpackFormat::kV3_32, 1, 218, true) & 0xFF00FFFFu;
  const u32 biasCode = vif::MakeUnpack(vif::UnpackFormat::kV4_32, 1, 19, false);
  u32 address = Scene::State().mRunningList;
  u32 stack[2] = {};
  u32 depth = 0;
  for (int n = 0; n < 100000 && address; ++n) {
    const u64* t = static_cast<const u64*>(ee::PhysicalToHost(address & ~15u, 16));
    if (!t) break;
    ++out.tags;
    const u32 qwc = t[0] & 0xFFFF, id = (t[0] >> 28) & 7, addr = static_cast<u32>(t[0] >> 32) & 0x7FFFFFF0u;
    const u32 w0 = static_cast<u32>(t[1]), w1 = static_cast<u32>(t[1] >> 32);
    if (w1 == biasCode) ++out.depthBiasBlocks;
    if (id == dma::tag::kNext && (w0 & 0xFF00FFFFu) == headerCode && (w1 & 0x8000)) {
      LinkedStateBlock b;
      const u32 count = w1 & 0x7FFF;
      const u64* block = static_cast<const u64*>(ee::PhysicalToHost(addr, 16));
      const u32* words = reinterpret_cast<const u32*>(block + 2);
      // Each register write takes three words, value low, value high and register number, hence
      // the third word of each triple.
      for (u32 i = 0; i < count; ++i) b.registers.push_back(words[3 * i + 2]);
      const u32 dataQwords = block[0] & 0xFFFF;
      const u32* last = words + (dataQwords - 1) * 4;
      // Five registers fill 15 words, rounded up to 4 quadwords; only a fifth quadword can hold
      // the checkpoint code.
      b.checkpoint = dataQwords > (3 * count + 3) / 4 && last[0] == 0x13000000u;
      out.stateBlocks.push_back(b);
    }
    if (id == dma::tag::kNext)
      for (u32 h : materialHeads)
        if (h == addr) out.chainHeads.push_back(addr);
    switch (id) {
      case dma::tag::kCnt:
        address = (address & ~15u) + 16 + qwc * 16;
        break;
      case dma::tag::kNext:
        address = addr;
        break;
      case dma::tag::kRef:
      case dma::tag::kRefs:
        address = (address & ~15u) + 16;
        break;
      case dma::tag::kCall:
        // The return stack has two slots, so a third nested CALL ends the walk with what was
        // gathered so far.
        if (depth == 2) return out;
        stack[depth++] = (address & ~15u) + 16 + qwc * 16;
        address = addr;
        break;
      case dma::tag::kRet:
        if (!depth) return out;
        address = stack[--depth];
        break;
      default:
        return out;
    }
  }
  return out;
}

// Counts the level uploads (CALLs of stored packets) of the last list's upload records.
inline u32 CountUploadCalls(const void* packet) {
  // The table ends at the first record whose chain is zero. Called packets are compared but not
  // entered, so nested calls inside them are not counted.
  const SceneUploadRecord* table = Scene::State().mpUploadTable;
  u32 calls = 0;
  for (u32 r = 0; table && table[r].mGifChain && r < 64; ++r) {
    u32 address = table[r].mGifChain;
    for (int n = 0; n < 10000; ++n) {
      const u64* t = static_cast<const u64*>(ee::PhysicalToHost(address & ~15u, 16));
      if (!t) break;
      const u32 qwc = t[0] & 0xFFFF, id = (t[0] >> 28) & 7, addr = static_cast<u32>(t[0] >> 32) & 0x7FFFFFF0u;
      if (id == dma::tag::kCall) {
        if (addr == ee::ToPhysical(packet)) ++calls;
        address = (address & ~15u) + 16 + qwc * 16;  // past the inline data: the continuation slot
      } else if (id == dma::tag::kNext) {
        address = addr;
      } else if (id == dma::tag::kCnt) {
        address = (address & ~15u) + 16 + qwc * 16;
      } else if (id == dma::tag::kRef) {
        address = (address & ~15u) + 16;
      } else {
        break;
      }
    }
  }
  return calls;
}
