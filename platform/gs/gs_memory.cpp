#include "platform/gs/gs_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "platform/ee/fatal.h"

namespace gs {

bool PsmIsValid(u32 psm) {
  switch (psm) {
    case psm::kCt32:
    case psm::kCt24:
    case psm::kCt16:
    case psm::kCt16S:
    case psm::kT8:
    case psm::kT4:
    case psm::kT8H:
    case psm::kT4HL:
    case psm::kT4HH:
    case psm::kZ32:
    case psm::kZ24:
    case psm::kZ16:
    case psm::kZ16S:
      return true;
    default:
      return false;
  }
}

u32 PsmTransferBits(u32 psm) {
  switch (psm) {
    case psm::kCt32:
    case psm::kZ32:
      return 32;
    case psm::kCt24:
    case psm::kZ24:
      return 24;
    case psm::kCt16:
    case psm::kCt16S:
    case psm::kZ16:
    case psm::kZ16S:
      return 16;
    case psm::kT8:
    case psm::kT8H:
      return 8;
    case psm::kT4:
    case psm::kT4HL:
    case psm::kT4HH:
      return 4;
    default:
      return 0;
  }
}

bool PsmIs16Bit(u32 psm) { return psm == psm::kCt16 || psm == psm::kCt16S || psm == psm::kZ16 || psm == psm::kZ16S; }
bool PsmIsIndexed(u32 psm) {
  return psm == psm::kT8 || psm == psm::kT4 || psm == psm::kT8H || psm == psm::kT4HL || psm == psm::kT4HH;
}
bool PsmIsDepth(u32 psm) { return psm == psm::kZ32 || psm == psm::kZ24 || psm == psm::kZ16 || psm == psm::kZ16S; }

u32 PsmPageWidth(u32 psm) { return (psm == psm::kT8 || psm == psm::kT4) ? 128 : 64; }
u32 PsmPageHeight(u32 psm) {
  if (psm == psm::kT4) return 128;
  if (psm == psm::kT8 || PsmIs16Bit(psm)) return 64;
  return 32;
}

namespace {

constexpr size_t kHugePage = 2u * 1024u * 1024u;

// Block arrangement inside a page, as the hardware manual draws it (the 32-bit one is
// detail::kBlock32). The depth formats use the colour arrangement with bits 3 and 4 of the block
// number inverted.
constexpr u8 kBlock16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                               {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr u8 kBlock16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26},  {9, 11, 25, 27},
                                {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};

// Word of a 32-bit block column pair: an 8x2 strip holds 16 words, pairs of pixels interleaved
// with the two rows.
constexpr u32 ColumnWord32(u32 x, u32 y) { return (x & 1) | ((y & 1) << 1) | (((x >> 1) & 3) << 2); }

struct Tables {
  u16 word32[8][8];     // word (0..63) of a pixel in an 8x8 block
  u16 half16[8][16];    // halfword (0..127) in a 16x8 block
  u16 byte8[16][16];    // byte (0..255) in a 16x16 block
  u16 nibble4[16][32];  // nibble (0..511) in a 32x16 block
};

constexpr Tables MakeTables() {
  Tables t{};
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) t.word32[y][x] = u16((y >> 1) * 16 + ColumnWord32(x, y));
  // 16-bit: the word of (x mod 8) as for 32-bit, the halfword chosen by x / 8.
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 16; ++x) t.half16[y][x] = u16(((y >> 1) * 16 + ColumnWord32(x & 7, y)) * 2 + (x >> 3));
  // 8-bit: a column is 16x4; rows 0-1 use bytes 0/2 and rows 2-3 bytes 1/3 of the words, and the
  // second pair of rows (of even columns; the first pair of odd columns) is shifted by 4 pixels.
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) {
      u32 column = y >> 2;
      u32 rotate = ((y >> 1) ^ column) & 1;
      u32 xs = (x + rotate * 4) & 7;
      u32 word = column * 16 + ColumnWord32(xs, y);
      u32 byte = ((y >> 1) & 1) | (((x >> 3) & 1) << 1);
      t.byte8[y][x] = u16(word * 4 + byte);
    }
  // 4-bit: a column is 32x4; nibbles 0/2/4/6 for rows 0-1 and 1/3/5/7 for rows 2-3, shifted as 8-bit.
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 32; ++x) {
      u32 column = y >> 2;
      u32 rotate = ((y >> 1) ^ column) & 1;
      u32 xs = (x + rotate * 4) & 7;
      u32 word = column * 16 + ColumnWord32(xs, y);
      u32 nibble = ((y >> 1) & 1) | (((x >> 3) & 3) << 1);
      t.nibble4[y][x] = u16(word * 8 + nibble);
    }
  return t;
}

constexpr Tables kTables = MakeTables();

inline u32 PagesPerRowWide(u32 bw) { return (bw + 1) >> 1; }

}  // namespace

namespace detail {
// Block of an 8x8 (32-bit) or 16x16 (8-bit) cell in a page of 8 x 4 cells.
const u8 kBlock32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                           {2, 3, 6, 7, 18, 19, 22, 23},
                           {8, 9, 12, 13, 24, 25, 28, 29},
                           {10, 11, 14, 15, 26, 27, 30, 31}};
// Word of a pixel in an 8x8 block of the 32-bit layout (the same as kTables.word32).
const u8 kWord32[8][8] = {{0, 1, 4, 5, 8, 9, 12, 13},       {2, 3, 6, 7, 10, 11, 14, 15},
                          {16, 17, 20, 21, 24, 25, 28, 29}, {18, 19, 22, 23, 26, 27, 30, 31},
                          {32, 33, 36, 37, 40, 41, 44, 45}, {34, 35, 38, 39, 42, 43, 46, 47},
                          {48, 49, 52, 53, 56, 57, 60, 61}, {50, 51, 54, 55, 58, 59, 62, 63}};
const u16 (&kByteT8)[16][16] = kTables.byte8;
const u16 (&kNibbleT4)[16][32] = kTables.nibble4;
}  // namespace detail

u32 BlockAddress(u32 psm, u32 bp, u32 bw, u32 x, u32 y) {
  u32 block = 0;
  switch (psm) {
    case psm::kCt32:
    case psm::kCt24:
    case psm::kT8H:
    case psm::kT4HL:
    case psm::kT4HH:
      block = (y / 32) * bw * 32 + (x / 64) * 32 + detail::kBlock32[(y >> 3) & 3][(x >> 3) & 7];
      break;
    case psm::kZ32:
    case psm::kZ24:
      block = (y / 32) * bw * 32 + (x / 64) * 32 + (detail::kBlock32[(y >> 3) & 3][(x >> 3) & 7] ^ 0x18);
      break;
    case psm::kCt16:
      block = (y / 64) * bw * 32 + (x / 64) * 32 + kBlock16[(y >> 3) & 7][(x >> 4) & 3];
      break;
    case psm::kCt16S:
      block = (y / 64) * bw * 32 + (x / 64) * 32 + kBlock16S[(y >> 3) & 7][(x >> 4) & 3];
      break;
    case psm::kZ16:
      block = (y / 64) * bw * 32 + (x / 64) * 32 + (kBlock16[(y >> 3) & 7][(x >> 4) & 3] ^ 0x18);
      break;
    case psm::kZ16S:
      block = (y / 64) * bw * 32 + (x / 64) * 32 + (kBlock16S[(y >> 3) & 7][(x >> 4) & 3] ^ 0x18);
      break;
    case psm::kT8:
      block = (y / 64) * PagesPerRowWide(bw) * 32 + (x / 128) * 32 + detail::kBlock32[(y >> 4) & 3][(x >> 4) & 7];
      break;
    case psm::kT4:
      block = (y / 128) * PagesPerRowWide(bw) * 32 + (x / 128) * 32 + kBlock16[(y >> 4) & 7][(x >> 5) & 3];
      break;
    default:
      return bp & (kBlockCount - 1);
  }
  return (bp + block) & (kBlockCount - 1);
}

PixelPlace PixelAddress(u32 psm, u32 bp, u32 bw, u32 x, u32 y) {
  PixelPlace p;
  u32 base = BlockAddress(psm, bp, bw, x, y) * kBlockBytes;
  switch (psm) {
    case psm::kCt32:
    case psm::kCt24:
    case psm::kZ32:
    case psm::kZ24:
    case psm::kT8H:
    case psm::kT4HL:
    case psm::kT4HH:
      p.byte = base + kTables.word32[y & 7][x & 7] * 4u;
      break;
    case psm::kCt16:
    case psm::kCt16S:
    case psm::kZ16:
    case psm::kZ16S:
      p.byte = base + kTables.half16[y & 7][x & 15] * 2u;
      break;
    case psm::kT8:
      p.byte = base + kTables.byte8[y & 15][x & 15];
      break;
    case psm::kT4: {
      u32 n = kTables.nibble4[y & 15][x & 31];
      p.byte = base + n / 2;
      p.nibble = n & 1;
      break;
    }
    default:
      p.byte = base;
      break;
  }
  return p;
}

namespace {
std::atomic<u64> gNextMemoryId{1};
}  // namespace

GsMemory::GsMemory() : mId(gNextMemoryId.fetch_add(1, std::memory_order_relaxed)) {
  // Local memory is the platform's own, never from the game's heaps. Aligned to 2 MB and offered
  // as huge pages: the swizzled layouts touch many 4 KB pages per row of pixels, and the TLB misses
  // would cost the rasterizer more than the arithmetic.
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, kMemoryBytes + kMemoryTail) != 0 || !p)
    ee::FatalStop("GS local memory: out of host memory");
#if defined(MADV_HUGEPAGE)
  madvise(p, kMemoryBytes, MADV_HUGEPAGE);  // advice only: without it the memory works the same
#endif
  mData = static_cast<u8*>(p);
  std::memset(mData, 0, kMemoryBytes + kMemoryTail);
}

GsMemory::~GsMemory() { std::free(mData); }

void GsMemory::Clear() {
  std::memset(mData, 0, kMemoryBytes);
  mAllStamp = NewStamp();
}

u64 GsMemory::StampOf(u64 begin, u64 end) const {
  mStampAsked = true;
  u64 newest = mAllStamp;
  if (begin >= end) return newest;
  for (u64 p = begin / kPageBytes; p <= (end - 1) / kPageBytes && p < kPages; ++p)
    newest = mPageStamp[p] > newest ? mPageStamp[p] : newest;
  return newest;
}

void GsMemory::MarkWritten(u64 begin, u64 end) {
  if (mStampAsked) {
    mRecentCount = 0;
    mStampAsked = false;
  }
  for (u32 i = 0; i < mRecentCount; ++i)
    if (mRecent[i][0] == begin && mRecent[i][1] == end) return;
  const u64 stamp = NewStamp();
  if (end > kMemoryBytes) {
    mAllStamp = stamp;
  } else if (begin < end) {
    for (u64 p = begin / kPageBytes; p <= (end - 1) / kPageBytes; ++p) mPageStamp[p] = stamp;
  }
  if (mRecentCount < kRecentMarks) {
    mRecent[mRecentCount][0] = begin;
    mRecent[mRecentCount][1] = end;
    ++mRecentCount;
  }
}

u32 GsMemory::ReadWord(u32 byte) const {
  u32 v;
  std::memcpy(&v, mData + (byte & (kMemoryBytes - 4)), 4);
  return v;
}

void GsMemory::WriteWord(u32 byte, u32 value) {
  MarkByte(byte, NewStamp());
  std::memcpy(mData + (byte & (kMemoryBytes - 4)), &value, 4);
}

void GsMemory::ReadPixelRow(u32 psm, u32 bp, u32 bw, u32 x0, u32 y, u32 count, u32* out) const {
  // The 32-bit colour layouts are separable: one row address, a column table look-up per pixel.
  if (psm == psm::kCt32 || psm == psm::kCt24) {
    const u32 row = Address32Row(bp, bw, y & 2047);
    const u32 mask = psm == psm::kCt32 ? 0xFFFFFFFFu : 0xFFFFFFu;
    u32 i = 0;
    // From an even x, pixels x and x + 1 are adjacent words of one column: one 8-byte load.
    if (!(x0 & 1))
      for (; i + 2 <= count; i += 2) {
        u64 pair;
        std::memcpy(&pair, mData + ((row + Address32Column((x0 + i) & 2047)) & kAddressMask), 8);
        out[i] = u32(pair) & mask;
        out[i + 1] = u32(pair >> 32) & mask;
      }
    for (; i < count; ++i) out[i] = LoadWord(mData, (row + Address32Column((x0 + i) & 2047)) & kAddressMask) & mask;
    return;
  }
  for (u32 i = 0; i < count; ++i) out[i] = ReadPixel(psm, bp, bw, (x0 + i) & 2047, y);
}

void GsMemory::WritePixelRow(u32 psm, u32 bp, u32 bw, u32 x0, u32 y, u32 count, const u32* values) {
  y &= 2047;
  const u64 stamp = NewStamp();
  // The formats stored in 32-bit words keep the bits they do not own: `keep` is that mask.
  auto words = [&](u32 row, const u32* column, u32 keep, u32 shift) {
    for (u32 i = 0; i < count; ++i) {
      const u32 byte = (row + column[(x0 + i) & 2047]) & kAddressMask;
      MarkByte(byte, stamp);
      const u32 v = values[i] << shift;
      StoreWord(mData, byte, keep ? (LoadWord(mData, byte) & keep) | (v & ~keep) : v);
    }
  };
  const u32* column = detail::kColumns32.column;
  const u32* columnZ = detail::kColumns32.columnZ;
  switch (psm) {
    case psm::kCt32:
      return words(Address32Row(bp, bw, y), column, 0, 0);
    case psm::kZ32:
      return words(AddressZ32Row(bp, bw, y), columnZ, 0, 0);
    case psm::kCt24:
      return words(Address32Row(bp, bw, y), column, 0xFF000000u, 0);
    case psm::kZ24:
      return words(AddressZ32Row(bp, bw, y), columnZ, 0xFF000000u, 0);
    case psm::kT8H:
      return words(Address32Row(bp, bw, y), column, 0x00FFFFFFu, 24);
    case psm::kT4HL:
      return words(Address32Row(bp, bw, y), column, 0xF0FFFFFFu, 24);
    case psm::kT4HH:
      return words(Address32Row(bp, bw, y), column, 0x0FFFFFFFu, 28);
    case psm::kT8: {
      const u32 row = AddressT8Row(bp, bw, y);
      const u16* bytes = detail::kByteT8[y & 15];
      for (u32 i = 0; i < count; ++i) {
        const u32 x = (x0 + i) & 2047;
        const u32 byte = (row + AddressT8Column(x) + bytes[x & 15]) & kAddressMask;
        MarkByte(byte, stamp);
        mData[byte] = u8(values[i]);
      }
      return;
    }
    case psm::kT4: {
      const u32 row = AddressT4Row(bp, bw, y);
      const u16* nibbles = detail::kNibbleT4[y & 15];
      for (u32 i = 0; i < count; ++i) {
        const u32 x = (x0 + i) & 2047;
        const u32 n = nibbles[x & 31];
        const u32 byte = (row + AddressT4Column(x) + n / 2) & kAddressMask;
        MarkByte(byte, stamp);
        u8& b = mData[byte];
        const u32 v = values[i] & 0xF;
        b = (n & 1) ? u8((b & 0x0F) | (v << 4)) : u8((b & 0xF0) | v);
      }
      return;
    }
    default:
      for (u32 i = 0; i < count; ++i) WritePixel(psm, bp, bw, (x0 + i) & 2047, y, values[i]);
      return;
  }
}

u32 GsMemory::ReadPixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y) const {
  PixelPlace p = PixelAddress(psm, bp, bw, x, y);
  switch (psm) {
    case psm::kCt32:
    case psm::kZ32:
      return ReadWord(p.byte);
    case psm::kCt24:
    case psm::kZ24:
      return ReadWord(p.byte) & 0xFFFFFF;
    case psm::kT8H:
      return ReadWord(p.byte) >> 24;
    case psm::kT4HL:
      return (ReadWord(p.byte) >> 24) & 0xF;
    case psm::kT4HH:
      return ReadWord(p.byte) >> 28;
    case psm::kCt16:
    case psm::kCt16S:
    case psm::kZ16:
    case psm::kZ16S: {
      u16 v;
      std::memcpy(&v, mData + (p.byte & (kMemoryBytes - 2)), 2);
      return v;
    }
    case psm::kT8:
      return mData[p.byte & (kMemoryBytes - 1)];
    case psm::kT4: {
      u8 b = mData[p.byte & (kMemoryBytes - 1)];
      return p.nibble ? (b >> 4) : (b & 0xF);
    }
    default:
      return 0;
  }
}

void GsMemory::WritePixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y, u32 value) {
  PixelPlace p = PixelAddress(psm, bp, bw, x, y);
  MarkByte(p.byte, NewStamp());
  switch (psm) {
    case psm::kCt32:
    case psm::kZ32:
      WriteWord(p.byte, value);
      break;
    case psm::kCt24:
    case psm::kZ24:
      WriteWord(p.byte, (ReadWord(p.byte) & 0xFF000000u) | (value & 0xFFFFFF));
      break;
    case psm::kT8H:
      WriteWord(p.byte, (ReadWord(p.byte) & 0x00FFFFFFu) | (value << 24));
      break;
    case psm::kT4HL:
      WriteWord(p.byte, (ReadWord(p.byte) & 0xF0FFFFFFu) | ((value & 0xF) << 24));
      break;
    case psm::kT4HH:
      WriteWord(p.byte, (ReadWord(p.byte) & 0x0FFFFFFFu) | ((value & 0xF) << 28));
      break;
    case psm::kCt16:
    case psm::kCt16S:
    case psm::kZ16:
    case psm::kZ16S: {
      u16 v = u16(value);
      std::memcpy(mData + (p.byte & (kMemoryBytes - 2)), &v, 2);
      break;
    }
    case psm::kT8:
      mData[p.byte & (kMemoryBytes - 1)] = u8(value);
      break;
    case psm::kT4: {
      u8& b = mData[p.byte & (kMemoryBytes - 1)];
      b = p.nibble ? u8((b & 0x0F) | ((value & 0xF) << 4)) : u8((b & 0xF0) | (value & 0xF));
      break;
    }
    default:
      break;
  }
}

}  // namespace gs
