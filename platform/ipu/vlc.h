// Lookup tables for the MPEG variable-length codes (mpeg_tables.h).
//
// A table decodes the code at the top of a 32-bit window of the bit stream in at most two
// lookups: the first `primaryBits` bits index the main part; a prefix shared by longer codes
// leads on to a small second part indexed by the bits after it. Tables are built once, on first
// use, into static storage (the platform takes no memory from the game's heaps).
#pragma once

#include <atomic>

#include "platform/ee/types.h"
#include "platform/ipu/mpeg_tables.h"

namespace ipu {

struct VlcResult {
  s16 value = 0;
  u8 length = 0;  // bits of the code; 0 when the window starts with no code of the table
};

class VlcTable {
 public:
  static constexpr u32 kCapacity = 2048;

  // Builds from a code list; stops the process if the list is not a prefix code or does not fit
  // (a fault in the typed tables, caught by the tests).
  void Build(const mpeg::VlcCode* codes, u32 count, u32 primaryBits);
  VlcResult Decode(u32 window) const {
    const Entry* e = &mEntries[window >> (32 - mPrimaryBits)];
    if (e->subBits) e = &mEntries[e->value + ((window << mPrimaryBits) >> (32 - e->subBits))];
    return {e->value, e->length};
  }
  // The longest code's length.
  u32 MaxLength() const { return mMaxLength; }

 private:
  struct Entry {
    s16 value = 0;
    u8 length = 0;
    u8 subBits = 0;  // non-zero: value is the offset of a second part indexed by this many bits
  };
  Entry mEntries[kCapacity];
  u32 mPrimaryBits = 1;
  u32 mMaxLength = 0;
};

// A DCT coefficient table read with the sign bit that follows each run/level code: one lookup of
// the window's top kBits gives the run, the signed level and the bits of code and sign together.
// The end of block is there too (run kEndOfBlock, no sign). Length 0 where the window starts with
// the escape or a code too long for the lookup: the VLC table then decodes it.
class DctRunLevelTable {
 public:
  static constexpr u32 kBits = 11;
  static constexpr u8 kEndOfBlock = 0xFF;
  struct Entry {
    s16 level = 0;
    u8 run = 0;
    u8 length = 0;
  };
  void Build(const mpeg::VlcCode* codes, u32 count);
  Entry Decode(u32 window) const { return mEntries[window >> (32 - kBits)]; }

 private:
  Entry mEntries[1u << kBits];
};

// The standard's tables, built on first use.
struct VlcTables {
  VlcTable addressIncrement, typeI, typeP, typeB, typeD, codedBlockPattern, motionCode, dmVector, dcLuminance,
      dcChrominance, dctZero, dctOne;
  DctRunLevelTable dctZeroSigned, dctOneSigned;
};
namespace detail {
extern std::atomic<const VlcTables*> gBuiltTables;  // set once the tables are built
const VlcTables& BuildTables();
}  // namespace detail
// Inline: the decoders look the tables up at every block and field.
inline const VlcTables& Tables() {
  const VlcTables* built = detail::gBuiltTables.load(std::memory_order_acquire);
  return built ? *built : detail::BuildTables();
}

// Parses a printed code ("0000 0101 11") into its bits (right-aligned) and length; false for a
// character other than '0', '1' or a space, or a code longer than 24 bits.
bool ParseCode(const char* text, u32& bits, u32& length);

}  // namespace ipu
