// The CSV dump of every registered heap's blocks, written to the host folder.
#include <cstdio>
#include <string>

#include "core/heap.h"
#include "platform/host/host.h"

namespace {

// "host0:" names the host file server's folder: the --host folder, else the current directory.
std::string HostPath(const char* stem, int number) {
  char name[512];
  std::snprintf(name, sizeof name, "%s%d.csv", stem ? stem : "", number);
  const std::string& dir = HostOptions().hostDir;
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool HasCarvedFromBlock(const CHeap* heap) {
  const auto* debugHeap = dynamic_cast<const cDebugHeap*>(heap);
  return debugHeap && debugHeap->mpCarvedFrom;
}

// One row per real block of a list, from its head sentinel up to (not including) its tail.
// Returns the sum of the sizes written.
u64 WriteList(std::FILE* file, const CHeap& heap, const CHeapBlock* head, const CHeapBlock* tail, bool freeList) {
  u64 total = 0;
  const u32 limit = heap.mSize / kHeapHeaderSize + 4;
  u32 steps = 0;
  for (const CHeapBlock* b = head; b && b != tail && ++steps <= limit; b = b->mpNext) {
    if (b->mSize == 0) continue;  // the head sentinel
    const CHeapBlock* next = b->mpNext;
    const u32 here = ee::PointerToAddr32(b);
    const s32 span =
        (next == tail || !next) ? static_cast<s32>(b->mSize) : static_cast<s32>(ee::PointerToAddr32(next) - here);
    std::fprintf(file, "%s%s,0x%x,%d,%d,%x,%x,%s,%d\n", freeList ? "SPACE:" : "", heap.HeapName(), here,
                 static_cast<int>(b->mSize), span, 0, 0, "", static_cast<int>(heap.mSize));
    total += b->mSize;
  }
  return total;
}

}  // namespace

void DumpHeapsCSV(const char* stem, int, int number, const char* title) {
  const std::string path = HostPath(stem, number);
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  if (!file) return;
  std::fprintf(file, "%s,\n", title ? title : "");
  u64 totalFree = 0;
  for (const auto& slot : HeapRegistry) {
    if (!slot.mInUse || !slot.mpHeap || !slot.mpHeap->IsOpen() || HasCarvedFromBlock(slot.mpHeap)) continue;
    totalFree += WriteList(file, *slot.mpHeap, slot.mpHeap->mpFreeHead, slot.mpHeap->mpFreeTail, true);
  }
  for (const auto& slot : HeapRegistry) {
    if (!slot.mInUse || !slot.mpHeap || !slot.mpHeap->IsOpen() || HasCarvedFromBlock(slot.mpHeap)) continue;
    WriteList(file, *slot.mpHeap, slot.mpHeap->mpUsedHead, slot.mpHeap->mpUsedTail, false);
  }
  const u32 total = static_cast<u32>(totalFree);
  std::fprintf(file, "TOTAL FREE MEMORY:,%d,($%x)\n", static_cast<int>(total), total);
  std::fclose(file);
}
