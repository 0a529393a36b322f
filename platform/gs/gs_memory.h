// The GS local memory: 4 MB in 512 pages of 8 KB, each page 32 blocks of 256 bytes, each block
// 4 columns of 64 bytes.
//
// A pixel (x, y) of a buffer with base block `bp` and width `bw` (64-pixel units) lies in
//   page   (y / pageHeight) * pagesPerRow + x / pageWidth,
//   block  bp + 32 * page + the format's block arrangement of the pixel's place in its page,
//   column and word or byte by the format's column arrangement,
// with block numbers wrapping at the end of memory. The memory is taken with malloc (2 MB aligned,
// huge pages where the host grants them), never from the game's heaps, and starts zeroed.
#pragma once

#include <cstring>

#include "platform/ee/types.h"
#include "platform/gs/gs_psm.h"

namespace gs {

constexpr u32 kMemoryBytes = 4u * 1024u * 1024u;
constexpr u32 kBlockBytes = 256;
constexpr u32 kPageBytes = 8192;
constexpr u32 kBlockCount = kMemoryBytes / kBlockBytes;  // 16384
// Zero bytes kept after the memory: a 32-bit read at any byte address stays inside the allocation.
constexpr u32 kMemoryTail = 64;

// Where a pixel lives: its byte address, and for 4-bit formats which nibble (0 low, 1 high).
struct PixelPlace {
  u32 byte = 0;
  u32 nibble = 0;
};

// Addressing alone, without storage (tests and the rearrangement tools use it).
// For 8- and 4-bit formats a page is 128 pixels wide, so a row of pages holds (bw + 1) / 2 pages;
// the console documents only even widths there, and rounding up keeps an odd width's pixels apart.
PixelPlace PixelAddress(u32 psm, u32 bp, u32 bw, u32 x, u32 y);
// Block number (0..16383) of the pixel.
u32 BlockAddress(u32 psm, u32 bp, u32 bw, u32 x, u32 y);

namespace detail {
extern const u8 kBlock32[4][8];
extern const u8 kWord32[8][8];
}  // namespace detail

// Fast paths of PixelAddress for the 32-bit colour and depth layouts (the rasterizer's inner loop).
inline u32 Address32(u32 bp, u32 bw, u32 x, u32 y) {
  const u32 block = (bp + (y >> 5) * bw * 32 + (x >> 6) * 32 + detail::kBlock32[(y >> 3) & 3][(x >> 3) & 7]) & 16383;
  return block * 256 + detail::kWord32[y & 7][x & 7] * 4u;
}
inline u32 AddressZ32(u32 bp, u32 bw, u32 x, u32 y) {
  const u32 block =
      (bp + (y >> 5) * bw * 32 + (x >> 6) * 32 + (detail::kBlock32[(y >> 3) & 3][(x >> 3) & 7] ^ 0x18u)) & 16383;
  return block * 256 + detail::kWord32[y & 7][x & 7] * 4u;
}
// The 32-bit layouts are separable: a pixel's byte address is (row part + column part) modulo the
// memory size, the row part depending on the buffer and y only, the column part on x only. The
// rasterizer computes the row part once per row and looks the column part up per pixel.
namespace detail {
struct Separable32 {
  u32 row[32], column[64];    // PSMCT32
  u32 rowZ[32], columnZ[64];  // PSMZ32: block bits 3 and 4 inverted, bit 3 lies in the row part, bit 4 in the column
};
constexpr Separable32 MakeSeparable32() {
  // kBlock32[y][x] = blockY[y] + blockX[x] and kWord32[y][x] = wordY[y] + wordX[x], on disjoint bits.
  constexpr u32 blockX[8] = {0, 1, 4, 5, 16, 17, 20, 21}, blockY[4] = {0, 2, 8, 10};
  constexpr u32 wordX[8] = {0, 1, 4, 5, 8, 9, 12, 13}, wordY[8] = {0, 2, 16, 18, 32, 34, 48, 50};
  Separable32 t{};
  for (u32 y = 0; y < 32; ++y) {
    t.row[y] = blockY[y >> 3] * 256 + wordY[y & 7] * 4;
    t.rowZ[y] = (blockY[y >> 3] ^ 8u) * 256 + wordY[y & 7] * 4;
  }
  for (u32 x = 0; x < 64; ++x) {
    t.column[x] = blockX[x >> 3] * 256 + wordX[x & 7] * 4;
    t.columnZ[x] = (blockX[x >> 3] ^ 16u) * 256 + wordX[x & 7] * 4;
  }
  return t;
}
inline constexpr Separable32 kSeparable32 = MakeSeparable32();

// The column part for every x below 2048, so the inner loops look it up in one load.
struct Columns32 {
  u32 column[2048], columnZ[2048];
};
constexpr Columns32 MakeColumns32() {
  Columns32 t{};
  for (u32 x = 0; x < 2048; ++x) {
    t.column[x] = (x >> 6) * 8192 + kSeparable32.column[x & 63];
    t.columnZ[x] = (x >> 6) * 8192 + kSeparable32.columnZ[x & 63];
  }
  return t;
}
inline constexpr Columns32 kColumns32 = MakeColumns32();
}  // namespace detail

// Address32(bp, bw, x, y) == (Address32Row(bp, bw, y) + Address32Column(x)) & kAddressMask, and the
// same for the Z forms (x, y below 2048, bp below 16384, bw below 64).
constexpr u32 kAddressMask = kMemoryBytes - 1;
inline u32 Address32Row(u32 bp, u32 bw, u32 y) {
  return bp * 256 + (y >> 5) * bw * 8192 + detail::kSeparable32.row[y & 31];
}
inline u32 Address32Column(u32 x) { return detail::kColumns32.column[x & 2047]; }
inline u32 AddressZ32Row(u32 bp, u32 bw, u32 y) {
  return bp * 256 + (y >> 5) * bw * 8192 + detail::kSeparable32.rowZ[y & 31];
}
inline u32 AddressZ32Column(u32 x) { return detail::kColumns32.columnZ[x & 2047]; }

// The 8- and 4-bit layouts split the same way for their block part; the byte (nibble) inside the
// block comes from a 16 x 16 (16 x 32) table that is not separable:
//   PSMT8 byte  = (AddressT8Row(bp, bw, y) + AddressT8Column(x) + kByteT8[y & 15][x & 15]) & kAddressMask
//   PSMT4 nibble n = kNibbleT4[y & 15][x & 31]: byte (AddressT4Row + AddressT4Column + n / 2) & kAddressMask,
//   high nibble when n is odd.
namespace detail {
extern const u16 (&kByteT8)[16][16];
extern const u16 (&kNibbleT4)[16][32];
}  // namespace detail
inline u32 AddressT8Row(u32 bp, u32 bw, u32 y) {
  constexpr u32 blockY[4] = {0, 2, 8, 10};
  return (bp + (y >> 6) * ((bw + 1) >> 1) * 32 + blockY[(y >> 4) & 3]) * 256;
}
inline u32 AddressT8Column(u32 x) {
  constexpr u32 blockX[8] = {0, 1, 4, 5, 16, 17, 20, 21};
  return ((x >> 7) * 32 + blockX[(x >> 4) & 7]) * 256;
}
inline u32 AddressT4Row(u32 bp, u32 bw, u32 y) {
  constexpr u32 blockY[8] = {0, 1, 4, 5, 16, 17, 20, 21};
  return (bp + (y >> 7) * ((bw + 1) >> 1) * 32 + blockY[(y >> 4) & 7]) * 256;
}
inline u32 AddressT4Column(u32 x) {
  constexpr u32 blockX[4] = {0, 2, 8, 10};
  return ((x >> 7) * 32 + blockX[(x >> 5) & 3]) * 256;
}

inline u32 LoadWord(const u8* data, u32 byte) {
  u32 v;
  std::memcpy(&v, data + byte, 4);
  return v;
}
inline void StoreWord(u8* data, u32 byte, u32 v) { std::memcpy(data + byte, &v, 4); }

class GsMemory {
 public:
  GsMemory();
  ~GsMemory();
  GsMemory(const GsMemory&) = delete;
  GsMemory& operator=(const GsMemory&) = delete;

  // The bytes. Through the writable form anything may change: every page counts as written.
  u8* Data() {
    mAllStamp = ++mStamp;
    return mData;
  }
  const u8* Data() const { return mData; }
  // The bytes for a writer that marks what it writes itself (the rasterizer, whose pages the GS
  // marks when it takes a primitive's state).
  u8* Unmarked() { return mData; }
  void Clear();

  // Write stamps, so that a copy of what some pages held can be known to be current: every write
  // through this class gives the pages it writes a stamp newer than any before. A memory's stamps
  // are its own (Id tells memories apart) and are given on one thread, the one that writes
  // through this class.
  u64 Id() const { return mId; }
  // The newest stamp given: it changes with every write.
  u64 Stamp() const { return mStamp; }
  // The newest stamp of the pages of [begin, end) (end at most kMemoryBytes).
  u64 StampOf(u64 begin, u64 end) const;
  // Gives the pages of [begin, end) a new stamp (all of memory where end passes its end).
  void MarkWritten(u64 begin, u64 end);

  // Reads the raw stored value of a pixel (the bits the format owns, right-aligned: 24 bits for
  // CT24/Z24, 16 for the 16-bit formats, 8 for T8/T8H, 4 for the 4-bit formats).
  u32 ReadPixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y) const;
  // ReadPixel of `count` pixels of row y from x0 on (x wrapping at 2048), into out[0..count).
  void ReadPixelRow(u32 psm, u32 bp, u32 bw, u32 x0, u32 y, u32 count, u32* out) const;
  // Writes those bits and leaves every other bit of the stored word as it was.
  void WritePixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y, u32 value);
  // WritePixel of values[0..count) to row y from x0 on (x wrapping at 2048): the row's part of the
  // address is found once, each pixel adds its column's part.
  void WritePixelRow(u32 psm, u32 bp, u32 bw, u32 x0, u32 y, u32 count, const u32* values);

  u32 ReadWord(u32 byte) const;  // 32-bit word at a byte address (wrapped, 4-aligned)
  void WriteWord(u32 byte, u32 value);

 private:
  static constexpr u32 kPages = kMemoryBytes / kPageBytes;
  u64 NewStamp() { return ++mStamp; }
  void MarkByte(u32 byte, u64 stamp) { mPageStamp[(byte & (kMemoryBytes - 1)) / kPageBytes] = stamp; }

  u8* mData = nullptr;
  u64 mId;
  u64 mStamp = 1;
  u64 mAllStamp = 1;  // a write that may have touched any page
  u64 mPageStamp[kPages] = {};
  // Ranges marked since a stamp was last asked for: marking one again then tells nobody anything.
  static constexpr u32 kRecentMarks = 4;
  u64 mRecent[kRecentMarks][2] = {};
  u32 mRecentCount = 0;
  mutable bool mStampAsked = false;
};

}  // namespace gs
