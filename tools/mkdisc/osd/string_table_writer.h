// Writer of the localised string tables (".str", "BFTM"), on the reader's own records
// (render/osd/text/string_table.h).
//
// A string is given as UTF-8 wording in which "{N}" marks parameter slot N (0-22) at that point,
// so "LAP {0} OF {1}" becomes the text "LAP  OF " with slot 0 before unit 4 and slot 1 before
// unit 8. "{{" writes a brace.
#pragma once

#include <string>
#include <vector>

#include "render/osd/text/string_table.h"
#include "tools/mkdisc/bytes.h"

namespace mkdisc {

struct StringTableEntry {
  std::u16string mText;
  std::vector<StringParamEntry> mParams;
};

// Parses wording as above; false with a reason for bad UTF-8, a bad slot or an unclosed marker.
bool ParseWording(const std::string& wording, StringTableEntry* out, std::string* error);
// The table: header, offsets, then the records in id order (each 2-byte aligned).
Bytes WriteStringTable(const std::vector<StringTableEntry>& strings);

}  // namespace mkdisc
