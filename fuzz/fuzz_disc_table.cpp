// Fuzz target: the disc table scan over an arbitrary disc image (sectors read from the input).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/debug_output.h"
#include "core/disc_table.h"

namespace {

// Serves the input as a disc image: ScanDiscDirectory asks ReadSector for sectors, with the Disc
// passed through its user pointer, and fills gTable. Two folder names are scanned over the same
// bytes, and a count outside 0 to the table's capacity traps.
void Quiet(int, const char*, size_t, void*) {}

struct Disc {
  const uint8_t* data;
  size_t size;
};

bool ReadSector(u32 sector, u8* out, void* user) {
  const Disc* disc = static_cast<const Disc*>(user);
  const size_t at = static_cast<size_t>(sector) * kDiscSectorSize;
  if (at >= disc->size) return false;
  const size_t n = disc->size - at < static_cast<size_t>(kDiscSectorSize) ? disc->size - at : kDiscSectorSize;
  std::memcpy(out, disc->data + at, n);
  // A short last sector is padded with zeros, so no stale bytes remain in out. With 10 bytes left,
  // 10 are copied and the rest cleared.
  if (n < static_cast<size_t>(kDiscSectorSize)) std::memset(out + n, 0, kDiscSectorSize - n);
  return true;
}

DiscFileEntry gTable[kDiscTableMaxEntries];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  Disc disc{data, size};
  for (const char* folder : {"QZ2002", ""}) {
    const DiscScanResult r = ScanDiscDirectory(ReadSector, &disc, folder, gTable, kDiscTableMaxEntries);
    if (r.count < 0 || r.count > kDiscTableMaxEntries) __builtin_trap();
  }
  return 0;
}
