/*
 * Turns the printed code lists of mpeg_tables.h into arrays indexed directly by bits of the
 * stream. ParseCode reads each string, VlcTable::Build lays out the two-part tables and
 * DctRunLevelTable::Build the one-lookup DCT tables with signs. BuiltTables runs every build in
 * its constructor, and BuildTables creates it once and publishes the pointer that Tables() reads
 * from then on. A faulty list stops the process during the build, so decoding has no such case to
 * handle.
 */
#include "platform/ipu/vlc.h"

#include "platform/ee/fatal.h"

namespace ipu {

bool ParseCode(const char* text, u32& bits, u32& length) {
  bits = 0;
  length = 0;
  if (!text) return false;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    if (*p != '0' && *p != '1') return false;
    // Counted before the shift, so a 25th digit is refused. On false, bits and length may hold a
    // partial code.
    if (++length > 24) return false;
    bits = bits << 1 | static_cast<u32>(*p - '0');
  }
  return length > 0;
}

void VlcTable::Build(const mpeg::VlcCode* codes, u32 count, u32 primaryBits) {
  *this = VlcTable{};
  mPrimaryBits = primaryBits;
  u32 used = 1u << primaryBits;
  if (used > kCapacity) ee::FatalStop("VLC table: primary part too large");
  u32 bits[160], lengths[160];
  if (count > 160) ee::FatalStop("VLC table: too many codes");
  for (u32 i = 0; i < count; ++i) {
    if (!ParseCode(codes[i].bits, bits[i], lengths[i])) ee::FatalStop("VLC table: a code is not a code");
    if (lengths[i] > mMaxLength) mMaxLength = lengths[i];
  }
  // A code must not be a prefix of another.
  for (u32 i = 0; i < count; ++i)
    for (u32 j = 0; j < count; ++j) {
      // Shorter or equal codes are compared with the top of longer ones: "01" against "011" gives
      // 011 >> 1 = 01, a clash. Equal codes clash too.
      if (i == j || lengths[i] > lengths[j]) continue;
      if ((bits[j] >> (lengths[j] - lengths[i])) == bits[i]) ee::FatalStop("VLC table: not a prefix code");
    }
  // Short codes fill the primary part.
  for (u32 i = 0; i < count; ++i) {
    if (lengths[i] > primaryBits) continue;
    // A short code owns every index that begins with it: "1" with 8 primary bits has spread 7 and
    // fills the 128 entries from 0x80 to 0xFF.
    const u32 spread = primaryBits - lengths[i];
    for (u32 k = 0; k < (1u << spread); ++k) {
      Entry& e = mEntries[(bits[i] << spread) | k];
      e.value = codes[i].value;
      e.length = static_cast<u8>(lengths[i]);
    }
  }
  // Longer codes: one second part per shared prefix, as wide as its longest code needs.
  for (u32 i = 0; i < count; ++i) {
    if (lengths[i] <= primaryBits) continue;
    // For "0000 0101 11" with 8 primary bits the prefix is 5, and the remaining "11" indexes the
    // second part.
    const u32 prefix = bits[i] >> (lengths[i] - primaryBits);
    Entry& link = mEntries[prefix];
    if (!link.subBits) {
      u32 widest = 0;
      for (u32 j = 0; j < count; ++j)
        if (lengths[j] > primaryBits && (bits[j] >> (lengths[j] - primaryBits)) == prefix &&
            lengths[j] - primaryBits > widest)
          widest = lengths[j] - primaryBits;
      if (used + (1u << widest) > kCapacity) ee::FatalStop("VLC table: second parts too large");
      // A non-zero subBits marks a link, both for Decode and for later codes with this prefix,
      // which then reuse the part.
      link.subBits = static_cast<u8>(widest);
      link.value = static_cast<s16>(used);
      link.length = 0;
      used += 1u << widest;
    }
    const u32 rest = lengths[i] - primaryBits;
    const u32 low = bits[i] & ((1u << rest) - 1);
    const u32 spread = link.subBits - rest;
    for (u32 k = 0; k < (1u << spread); ++k) {
      Entry& e = mEntries[link.value + ((low << spread) | k)];
      e.value = codes[i].value;
      e.length = static_cast<u8>(lengths[i]);
    }
  }
}

void DctRunLevelTable::Build(const mpeg::VlcCode* codes, u32 count) {
  *this = DctRunLevelTable{};
  const auto fill = [this](u32 bits, u32 length, Entry entry) {
    const u32 spread = kBits - length;
    entry.length = static_cast<u8>(length);
    for (u32 k = 0; k < (1u << spread); ++k) mEntries[(bits << spread) | k] = entry;
  };
  for (u32 i = 0; i < count; ++i) {
    u32 bits = 0, length = 0;
    if (!ParseCode(codes[i].bits, bits, length)) ee::FatalStop("DCT table: a code is not a code");
    const s16 value = codes[i].value;
    // Its entries keep length 0, which sends the decoder to the VLC table.
    if (value == mpeg::kDctEscape) continue;
    if (value == mpeg::kDctEndOfBlock) {
      if (length <= kBits) fill(bits, length, {0, kEndOfBlock, 0});
      continue;
    }
    // Code and sign must fit in 11 bits together, so codes over 10 bits are left out.
    if (length + 1 > kBits) continue;
    const auto run = static_cast<u8>(mpeg::RunOf(value));
    const auto level = static_cast<s16>(mpeg::LevelOf(value));
    // Each code is entered twice, once per sign: "011" takes 4 bits with its sign and fills 128
    // entries for +1 and 128 for -1.
    fill(bits << 1, length + 1, {level, run, 0});
    fill(bits << 1 | 1, length + 1, {static_cast<s16>(-level), run, 0});
  }
}

namespace {

template <unsigned N>
void BuildFrom(VlcTable& table, const mpeg::VlcCode (&codes)[N], u32 primaryBits) {
  table.Build(codes, N, primaryBits);
}
template <size_t N>
void BuildFrom(VlcTable& table, const std::array<mpeg::VlcCode, N>& codes, u32 primaryBits) {
  table.Build(codes.data(), N, primaryBits);
}

struct BuiltTables {
  VlcTables tables;
  BuiltTables() {
    BuildFrom(tables.addressIncrement, mpeg::kMacroblockAddressIncrement, 8);
    BuildFrom(tables.typeI, mpeg::kMacroblockTypeI, 2);
    BuildFrom(tables.typeP, mpeg::kMacroblockTypeP, 6);
    BuildFrom(tables.typeB, mpeg::kMacroblockTypeB, 6);
    BuildFrom(tables.typeD, mpeg::kMacroblockTypeD, 1);
    BuildFrom(tables.codedBlockPattern, mpeg::kCodedBlockPattern, 9);
    BuildFrom(tables.motionCode, mpeg::kMotionCode, 8);
    BuildFrom(tables.dmVector, mpeg::kDmVector, 2);
    BuildFrom(tables.dcLuminance, mpeg::kDcSizeLuminance, 9);
    BuildFrom(tables.dcChrominance, mpeg::kDcSizeChrominance, 10);
    BuildFrom(tables.dctZero, mpeg::kDctTableZero, 10);
    BuildFrom(tables.dctOne, mpeg::kDctTableOne, 10);
    tables.dctZeroSigned.Build(mpeg::kDctTableZero.data(), mpeg::CountOf(mpeg::kDctTableZero));
    tables.dctOneSigned.Build(mpeg::kDctTableOne.data(), mpeg::CountOf(mpeg::kDctTableOne));
  }
};

}  // namespace

namespace detail {

std::atomic<const VlcTables*> gBuiltTables{nullptr};

// The local static is constructed once even if threads race here. The release store pairs with the
// acquire load in Tables(), so whoever sees the pointer sees finished tables.
const VlcTables& BuildTables() {
  static const BuiltTables built;
  gBuiltTables.store(&built.tables, std::memory_order_release);
  return built.tables;
}

}  // namespace detail

}  // namespace ipu
