/*
 * Walks a string table in memory in the order header, offset table, records, and stops at the
 * first rule broken, so each read rests on a bound tested just before it.
 */
#include "render/osd/text/string_table.h"

#include <cstring>

bool ValidateStringTable(const void* data, size_t size, const char** why) {
  const char* reason = nullptr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  StringTableHeader header{};
  if (!data || size < sizeof header) {
    reason = "shorter than its header";
  } else {
    std::memcpy(&header, bytes, sizeof header);
    if (std::memcmp(header.mMagic, kStringTableMagic, 4) != 0) reason = "not a BFTM table";
  }
  // Dividing the room left keeps a huge count from overflowing a product: 24 bytes leave 16 after
  // the 8-byte header, so at most 4 ids.
  if (!reason && header.mCount > (size - sizeof header) / 4) reason = "offset table runs past the end";
  for (uint32_t id = 0; !reason && id < header.mCount; ++id) {
    uint32_t offset = 0;
    std::memcpy(&offset, bytes + sizeof header + 4u * id, 4);
    StringRecordHeader record{};
    // The test offset > size comes before size - offset, which is unsigned and would wrap.
    if ((offset & 1u) || offset > size || size - offset < sizeof record) {
      reason = "a record lies outside the file";
      break;
    }
    std::memcpy(&record, bytes + offset, sizeof record);
    const size_t need = sizeof record + 4u * record.mParamCount + 2u * record.mLength;
    if (size - offset < need) {
      reason = "a record runs past the end";
      break;
    }
    uint16_t last = 0;
    for (uint32_t p = 0; p < record.mParamCount; ++p) {
      StringParamEntry e{};
      std::memcpy(&e, bytes + offset + sizeof record + 4u * p, sizeof e);
      if (e.mSlot >= kTextParamSlots || e.mPosition > record.mLength || e.mPosition < last) {
        reason = "a parameter entry is out of range";
        break;
      }
      last = e.mPosition;
    }
  }
  if (why) *why = reason;
  return reason == nullptr;
}
