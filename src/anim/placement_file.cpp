/*
 * Checks a placement file held in memory and gives access to its records in place, without copying
 * them.
 */
#include "anim/placement_file.h"

#include <cstring>

bool CheckPlacementFile(const void* data, size_t size, const char** why) {
  const char* reason = nullptr;
  PlacementFileHeader h{};
  if (!data || size < sizeof h) {
    reason = "shorter than its header";
  } else {
    std::memcpy(&h, data, sizeof h);
    // The offset is compared with the size before the subtraction, which therefore can't wrap, and
    // dividing avoids an overflowing product.
    if (std::memcmp(h.mMagic, kPlacementMagic, sizeof h.mMagic) != 0)
      reason = "not a placement file (magic)";
    else if (h.mVersion != kPlacementVersion)
      reason = "version is not 0";
    else if (h.mCount > kPlacementMaxRecords)
      reason = "too many records";
    else if (h.mRecordOffset % 8 != 0 || h.mRecordOffset < sizeof h || h.mRecordOffset > size ||
             (size - h.mRecordOffset) / sizeof(PlacementRecord) < h.mCount)
      reason = "records outside the file";
  }
  if (why) *why = reason;
  return reason == nullptr;
}

PlacementRecord* PlacementRecords(void* data, size_t size, u32* count) {
  if (count) *count = 0;
  if (!CheckPlacementFile(data, size)) return nullptr;
  PlacementFileHeader h;
  std::memcpy(&h, data, sizeof h);
  if (count) *count = h.mCount;
  // Points into the caller's buffer and lives no longer than it. A valid file without records
  // gives a non-null pointer and count 0.
  return reinterpret_cast<PlacementRecord*>(static_cast<u8*>(data) + h.mRecordOffset);
}
