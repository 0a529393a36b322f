/*
 * Validates a placement file in memory and hands out its records in place; AnimPlacementRecords
 * runs the full check itself, and its result points into the caller's buffer, so it lives only as
 * long as that buffer.
 */
#include "anim/anim_placement_file.h"

#include <cstring>

bool CheckAnimPlacementFile(const void* data, size_t size, const char** why) {
  const char* reason = nullptr;
  AnimPlacementHeader h{};
  if (!data || size < sizeof h) {
    reason = "shorter than its header";
  } else {
    std::memcpy(&h, data, sizeof h);
    // Order matters: the subtraction cannot wrap once the offset is known to lie inside the file.
    // With 112 bytes and offset 16, 96 bytes remain, enough for two records.
    if (std::memcmp(h.mMagic, kAnimPlacementMagic, sizeof h.mMagic) != 0)
      reason = "not a placement file (magic)";
    else if (h.mVersion != kAnimPlacementVersion)
      reason = "version is not 0";
    else if (h.mCount > kAnimPlacementMaxRecords)
      reason = "too many records";
    else if (h.mRecordOffset % 8 != 0 || h.mRecordOffset < sizeof h || h.mRecordOffset > size ||
             (size - h.mRecordOffset) / sizeof(AnimPlacementRecord) < h.mCount)
      reason = "records outside the file";
  }
  if (why) *why = reason;
  return reason == nullptr;
}

AnimPlacementRecord* AnimPlacementRecords(void* data, size_t size, u32* count) {
  if (count) *count = 0;
  if (!CheckAnimPlacementFile(data, size)) return nullptr;
  AnimPlacementHeader h;
  std::memcpy(&h, data, sizeof h);
  if (count) *count = h.mCount;
  return reinterpret_cast<AnimPlacementRecord*>(static_cast<u8*>(data) + h.mRecordOffset);
}
