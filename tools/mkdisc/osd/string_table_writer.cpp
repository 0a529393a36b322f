/*
 * Turns UTF-8 wording into UTF-16 text with parameter positions, and packs such entries into a
 * binary string table. ParseWording handles one string and reports what is wrong with it;
 * WriteStringTable takes the finished entries, whose index is the text id, and does no checking of
 * its own.
 */
#include "tools/mkdisc/osd/string_table_writer.h"

#include <cstring>

namespace mkdisc {

namespace {

// Writes the low byte first, whatever the byte order of the machine running the tool.
void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<u8>(v));
  out.push_back(static_cast<u8>(v >> 8));
}

// One code point from UTF-8 at i (advanced); false for a malformed sequence.
bool NextCodePoint(const std::string& s, size_t& i, uint32_t* cp) {
  // The caller must keep i below the size. On failure i stays where it was.
  const auto b = static_cast<uint8_t>(s[i]);
  // The lead byte tells how many bytes follow. Stray continuation bytes and four-byte leads give
  // -1, so a decoded code point fits one UTF-16 unit.
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return false;
  uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : (b & 0x0Fu);
  for (int k = 1; k <= extra; ++k) {
    const auto t = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((t >> 6) != 2) return false;
    // Each further byte adds six bits: for É, C3 89, the lead leaves 3, and 3 << 6 | 9 is 0xC9.
    c = (c << 6) | (t & 0x3Fu);
  }
  i += static_cast<size_t>(extra) + 1;
  *cp = c;
  return true;
}

}  // namespace

bool ParseWording(const std::string& wording, StringTableEntry* out, std::string* error) {
  *out = {};
  for (size_t i = 0; i < wording.size();) {
    // Must come before the marker test, which would otherwise take the first brace of "{{" as the
    // start of a slot.
    if (wording[i] == '{' && i + 1 < wording.size() && wording[i + 1] == '{') {
      out->mText.push_back(u'{');
      i += 2;
      continue;
    }
    if (wording[i] == '{') {
      const size_t close = wording.find('}', i);
      // Allows one or two digits: in "{10}" the closing brace is at i + 3, while "{100}" has it at
      // i + 4 and is refused.
      if (close == std::string::npos || close == i + 1 || close > i + 3) {
        *error = "unclosed or empty parameter marker in \"" + wording + "\"";
        return false;
      }
      int slot = 0;
      for (size_t k = i + 1; k < close; ++k) {
        if (wording[k] < '0' || wording[k] > '9') {
          *error = "bad parameter slot in \"" + wording + "\"";
          return false;
        }
        slot = slot * 10 + (wording[k] - '0');
      }
      if (slot >= kTextParamSlots) {
        *error = "parameter slot above 22 in \"" + wording + "\"";
        return false;
      }
      // The position is the number of UTF-16 units so far, not a byte offset into the wording, so
      // accented letters before the marker count once.
      out->mParams.push_back({static_cast<uint16_t>(slot), static_cast<uint16_t>(out->mText.size())});
      i = close + 1;
      continue;
    }
    uint32_t cp = 0;
    if (!NextCodePoint(wording, i, &cp) || cp > 0xFFFF) {
      *error = "bad UTF-8 in \"" + wording + "\"";
      return false;
    }
    out->mText.push_back(static_cast<char16_t>(cp));
  }
  return true;
}

Bytes WriteStringTable(const std::vector<StringTableEntry>& strings) {
  // Reserves the header and one 4-byte offset per string; the offsets are filled in as the records
  // are appended.
  Bytes out(sizeof(StringTableHeader) + 4 * strings.size(), 0);
  StringTableHeader header{};
  std::memcpy(header.mMagic, kStringTableMagic, 4);
  header.mCount = static_cast<uint32_t>(strings.size());
  std::memcpy(out.data(), &header, sizeof header);
  for (size_t id = 0; id < strings.size(); ++id) {
    if (out.size() & 1u) out.push_back(0);
    // Offsets count from the start of the file, not from the end of the offset table.
    const auto offset = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + sizeof header + 4 * id, &offset, 4);
    const StringTableEntry& e = strings[id];
    // Lengths are in UTF-16 units and 16 bits wide. "{0} VARV KÖRDA" has 11 units and one
    // parameter, so its record takes 4 + 4 + 22 = 30 bytes.
    StringRecordHeader record{static_cast<uint16_t>(e.mText.size()), static_cast<uint16_t>(e.mParams.size())};
    Put16(out, record.mLength);
    Put16(out, record.mParamCount);
    for (const StringParamEntry& p : e.mParams) {
      Put16(out, p.mSlot);
      Put16(out, p.mPosition);
    }
    for (char16_t c : e.mText) Put16(out, static_cast<uint16_t>(c));
  }
  return out;
}

}  // namespace mkdisc
