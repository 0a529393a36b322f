// Localised string tables (".str", magic "BFTM"): numbered UTF-16 strings with parameter slots.
//
// The file is read whole and used in place: a header with the string count, one file-relative
// offset per id, and per id a record {length, parameter count, parameters, text}. A parameter
// names the slot the caller fills and the text unit it is inserted before. The same structs serve
// the program's reader and the sample-disc writer.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char kStringTableMagic[4] = {'B', 'F', 'T', 'M'};
constexpr int kTextParamSlots = 23;

struct StringTableHeader {
  char mMagic[4];
  uint32_t mCount;  // ids 0 to mCount - 1; the offset table follows
};
static_assert(sizeof(StringTableHeader) == 8);
static_assert(offsetof(StringTableHeader, mCount) == 4);

struct StringRecordHeader {
  uint16_t mLength;      // text units, no terminator
  uint16_t mParamCount;  // parameter entries before the text
};
static_assert(sizeof(StringRecordHeader) == 4);

struct StringParamEntry {
  uint16_t mSlot;      // 0-22
  uint16_t mPosition;  // inserted before this text unit (0 to length); never decreasing
};
static_assert(sizeof(StringParamEntry) == 4);

// Checks a whole table once, before it is used in place: the magic, the offset table, and each
// record (2-byte aligned, inside the file, slots below 23, positions ascending and within the
// text). False with the reason in `why` (a short text of the checker's own).
bool ValidateStringTable(const void* data, size_t size, const char** why);
