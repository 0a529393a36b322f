// The CSV dump of every registered heap's blocks, written through the host file device.
#include <cstdio>

#include "core/heap.h"
#include "platform/hostfs/hostfs.h"

namespace {

bool HasCarvedFromBlock(const CHeap* heap) {
  const auto* debugHeap = dynamic_cast<const cDebugHeap*>(heap);
  return debugHeap && debugHeap->mpCarvedFrom;
}

// One row at a time straight to the file: the dump allocates nothing, so it can run while the
// game's heaps are nearly full (which is when it is most wanted).
template <typename... Args>
void WriteRow(s32 fd, const char* format, Args... args) {
  char line[512];
  int n = std::snprintf(line, sizeof line, format, args...);
  if (n <= 0) return;
  if (n >= static_cast<int>(sizeof line)) n = static_cast<int>(sizeof line) - 1;
  sceWrite(fd, line, n);
}

// One row per real block of a list, from its head sentinel up to (not including) its tail.
// Returns the sum of the sizes written.
u64 WriteList(s32 fd, const CHeap& heap, const CHeapBlock* head, const CHeapBlock* tail, bool freeList) {
  u64 total = 0;
  const u32 limit = heap.mSize / kHeapHeaderSize + 4;
  u32 steps = 0;
  for (const CHeapBlock* b = head; b && b != tail && ++steps <= limit; b = b->mpNext) {
    if (b->mSize == 0) continue;  // the head sentinel
    const CHeapBlock* next = b->mpNext;
    const u32 here = ee::PointerToAddr32(b);
    const s32 span =
        (next == tail || !next) ? static_cast<s32>(b->mSize) : static_cast<s32>(ee::PointerToAddr32(next) - here);
    WriteRow(fd, "%s%s,0x%x,%d,%d,%x,%x,%s,%d\n", freeList ? "SPACE:" : "", heap.HeapName(), here,
             static_cast<int>(b->mSize), span, 0, 0, "", static_cast<int>(heap.mSize));
    total += b->mSize;
  }
  return total;
}

}  // namespace

void DumpHeapsCSV(const char* stem, int, int number, const char* title) {
  char name[512];
  std::snprintf(name, sizeof name, "host0:%s%d.csv", stem ? stem : "", number);
  const s32 fd = sceOpen(name, SCE_RDWR | SCE_CREAT | SCE_TRUNC);
  if (fd < 0) return;
  WriteRow(fd, "%s,\n", title ? title : "");
  u64 totalFree = 0;
  for (const auto& slot : HeapRegistry) {
    if (!slot.mInUse || !slot.mpHeap || !slot.mpHeap->IsOpen() || HasCarvedFromBlock(slot.mpHeap)) continue;
    totalFree += WriteList(fd, *slot.mpHeap, slot.mpHeap->mpFreeHead, slot.mpHeap->mpFreeTail, true);
  }
  for (const auto& slot : HeapRegistry) {
    if (!slot.mInUse || !slot.mpHeap || !slot.mpHeap->IsOpen() || HasCarvedFromBlock(slot.mpHeap)) continue;
    WriteList(fd, *slot.mpHeap, slot.mpHeap->mpUsedHead, slot.mpHeap->mpUsedTail, false);
  }
  const u32 total = static_cast<u32>(totalFree);
  WriteRow(fd, "TOTAL FREE MEMORY:,%d,($%x)\n", static_cast<int>(total), total);
  sceClose(fd);
}
