/*
 * Passes command packets and memory copies between the two processors inside one process, and
 * hands out blocks of the I/O processor's memory. One State under one mutex holds the handler
 * table, the receivers, the id counters and the block list. In both directions a command looks up
 * its callback under the lock, lets the lock go, then calls with a private copy of the packet, so
 * a receiver can answer from inside its call. The table must be set before handlers are added.
 */
#include "platform/sif/sif_cmd.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ee/thread.h"

namespace {

constexpr int kMaxReceivers = 16;
constexpr int kMaxIopBlocks = 256;
constexpr u32 kIopAlignment = 64;
constexpr s32 kMaxPacket = 128;  // the command layer's packet size limit

struct IopBlock {
  u32 address = 0;
  u32 size = 0;
};

struct State {
  std::mutex lock;
  // Owned by the caller and kept only as a pointer, so it must stay alive while handlers are added
  // or called through it.
  SifCmdHandlerData* table = nullptr;
  s32 tableCount = 0;
  sif::CommandReceiver receivers[kMaxReceivers] = {};
  void* receiverContexts[kMaxReceivers] = {};
  u32 nextCommandId = 1;
  u32 nextDmaId = 1;
  IopBlock blocks[kMaxIopBlocks];  // sorted by address
  int blockCount = 0;
};

State& TheState() {
  static State state;
  return state;
}

// Platform memory: malloc, never the game's heaps.
u8* Memory() {
  static u8* memory = static_cast<u8*>(std::calloc(sif::kIopMemorySize, 1));
  return memory;
}

}  // namespace

s32 sceSifSetCmdBuffer(SifCmdHandlerData* table, s32 count) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  s.table = table;
  s.tableCount = table ? count : 0;
  return 0;
}

void sceSifAddCmdHandler(s32 cid, SifCmdHandler func, void* data) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.table || cid < 0 || cid >= s.tableCount) return;
  s.table[cid].func = func;
  s.table[cid].data = data;
}

u32 sceSifSendCmd(s32 cid, void* packet, s32 packetSize, void*, void*, s32) {
  if (!packet || packetSize < static_cast<s32>(sizeof(SifCmdHeader)) || packetSize > kMaxPacket) return 0;
  sif::CommandReceiver receiver = nullptr;
  void* context = nullptr;
  u32 id = 0;
  {
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    if (cid < 0 || cid >= kMaxReceivers || !s.receivers[cid]) return 0;
    receiver = s.receivers[cid];
    context = s.receiverContexts[cid];
    id = s.nextCommandId++;
  }
  auto* header = static_cast<SifCmdHeader*>(packet);
  header->size = static_cast<u32>(packetSize);
  header->cid = cid;
  // The receiver gets its own copy, as the packet crosses to the other processor's memory.
  u8 copy[kMaxPacket];
  std::memcpy(copy, packet, static_cast<size_t>(packetSize));
  // The lock is already released here; a receiver that calls SendCommandToEe takes the same
  // non-recursive mutex.
  receiver(context, copy, packetSize);
  return id;
}

u32 sceSifSetDma(SifDmaTransfer* list, s32 count) {
  if (!list || count <= 0) return 0;
  // The whole list is checked before a byte is copied, so one bad entry leaves the memory
  // unchanged.
  for (s32 i = 0; i < count; ++i) {
    if (!list[i].src || list[i].size < 0 || !sif::IopPointer(list[i].dest, static_cast<u32>(list[i].size))) return 0;
  }
  for (s32 i = 0; i < count; ++i)
    std::memcpy(sif::IopPointer(list[i].dest, static_cast<u32>(list[i].size)), list[i].src,
                static_cast<size_t>(list[i].size));
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.nextDmaId++;
}

s32 sceSifDmaStat(u32 id) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  // Ids below the counter have been given out: after two transfers it is 3, so 1 and 2 give -1 and
  // 3 gives 0.
  return id != 0 && id < s.nextDmaId ? -1 : 0;
}

u32 sceSifAllocIopHeap(u32 size) {
  if (size == 0 || size > sif::kIopMemorySize) return 0;
  // Rounds up to 64 bytes, so 100 becomes (100 + 63) & ~63 = 128; the size check above keeps the
  // sum from overflowing.
  const u32 need = (size + kIopAlignment - 1) & ~(kIopAlignment - 1);
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.blockCount >= kMaxIopBlocks) return 0;
  u32 start = sif::kIopHeapStart;
  // First fit: pass i looks at the gap before block i, and the last pass at the gap from the final
  // block to the end of memory.
  for (int i = 0; i <= s.blockCount; ++i) {
    const u32 end = i < s.blockCount ? s.blocks[i].address : sif::kIopMemorySize;
    if (end >= start && end - start >= need) {
      // Keeps the list sorted, which the gap search relies on.
      for (int j = s.blockCount; j > i; --j) s.blocks[j] = s.blocks[j - 1];
      s.blocks[i] = {start, need};
      ++s.blockCount;
      return start;
    }
    if (i < s.blockCount) start = s.blocks[i].address + s.blocks[i].size;
  }
  return 0;
}

s32 sceSifFreeIopHeap(u32 address) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  for (int i = 0; i < s.blockCount; ++i) {
    if (s.blocks[i].address != address) continue;
    // Closing the hole in the list is enough to merge free space, since gaps are worked out from
    // the remaining blocks.
    for (int j = i; j + 1 < s.blockCount; ++j) s.blocks[j] = s.blocks[j + 1];
    --s.blockCount;
    return 0;
  }
  return -1;
}

namespace sif {

u8* IopPointer(u32 address, u32 length) {
  // Subtracting avoids overflow in address + length: 0x1FFFF0 leaves 0x10 bytes, so a length of
  // 0x20 gives null.
  if (address > kIopMemorySize || length > kIopMemorySize - address) return nullptr;
  u8* memory = Memory();
  return memory ? memory + address : nullptr;
}

u32 IopHeapFreeBytes() {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  u32 used = 0;
  for (int i = 0; i < s.blockCount; ++i) used += s.blocks[i].size;
  return kIopMemorySize - kIopHeapStart - used;
}

void SetIopCommandReceiver(s32 cid, CommandReceiver receiver, void* context) {
  if (cid < 0 || cid >= kMaxReceivers) return;
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  s.receivers[cid] = receiver;
  s.receiverContexts[cid] = context;
}

void ClearIopCommandReceivers() {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  for (int i = 0; i < kMaxReceivers; ++i) {
    s.receivers[i] = nullptr;
    s.receiverContexts[i] = nullptr;
  }
}

bool SendCommandToEe(s32 cid, const void* packet, s32 size) {
  if (!packet || size < static_cast<s32>(sizeof(SifCmdHeader)) || size > kMaxPacket) return false;
  SifCmdHandler func = nullptr;
  void* data = nullptr;
  {
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.table || cid < 0 || cid >= s.tableCount || !s.table[cid].func) return false;
    func = s.table[cid].func;
    data = s.table[cid].data;
  }
  u8 copy[kMaxPacket];
  std::memcpy(copy, packet, static_cast<size_t>(size));
  auto* header = reinterpret_cast<SifCmdHeader*>(copy);
  header->size = static_cast<u32>(size);
  header->cid = cid;
  // Lives until the return, so the handler runs inside the interrupt scope.
  ee::InterruptScope interrupt;
  func(copy, data);
  return true;
}

void ResetIopMemory() {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  // Dropping the count frees every block; the memory's bytes, the handler table and the id
  // counters stay as they are.
  s.blockCount = 0;
  for (int i = 0; i < kMaxReceivers; ++i) {
    s.receivers[i] = nullptr;
    s.receiverContexts[i] = nullptr;
  }
}

}  // namespace sif
