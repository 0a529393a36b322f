// The MPEG video tables the IPU decodes with: the variable-length code tables, the scan orders, the
// default quantiser matrices and the non-linear quantiser scale.
//
// The code tables are written as the standards print them (a string of '0' and '1', spaces for
// reading only, the sign bit of the DCT codes left out) so that they can be checked against the
// printed tables by eye. The IPU builds its lookup tables from them (vlc.h) and the project's
// encoders take their codes from the same lists, so a typing error cannot pass one side and break
// the other.
#pragma once

#include <array>

#include "platform/ee/types.h"

namespace ipu::mpeg {

// One printed code and the value it decodes to. The order of a list does not matter to the lookup
// tables: Build refuses a list in which one code begins another, so at most one can match a
// window.
struct VlcCode {
  // ParseCode skips the spaces and wants 1 to 24 digits; anything else makes the table build stop
  // the process. "0000 0101 11" becomes the number 23 with length 10, and the length is what keeps
  // the leading zeros.
  const char* bits;
  // Signed, since motion codes go down to -16 and the DCT lists mark end of block and escape with
  // -1 and -2.
  s16 value;
};

// macroblock_address_increment: 1..33, and the two codes that are not an increment.
constexpr s16 kMbaStuffing = 0x22;  // MPEG-1 only
// The lookup returns 35 itself, outside 1..33 so that it cannot pass for an increment; the caller
// does the adding. An increment of 40 is sent as "0000 0001 000" and then "0001 0" for 7, since 33
// + 7 = 40.
constexpr s16 kMbaEscape = 0x23;    // adds 33 to the increment that follows

// Built with 8 primary bits. The codes longer than that share four prefixes, 0x01, 0x03, 0x04 and
// 0x05, so the table takes 256 + 8 + 8 + 8 + 4 = 284 entries. No code starts with eight zeros:
// such a window decodes with length 0.
inline constexpr VlcCode kMacroblockAddressIncrement[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"0001 1", 6},
    {"0001 0", 7},
    {"0000 111", 8},
    {"0000 110", 9},
    {"0000 1011", 10},
    {"0000 1010", 11},
    {"0000 1001", 12},
    {"0000 1000", 13},
    {"0000 0111", 14},
    {"0000 0110", 15},
    {"0000 0101 11", 16},
    {"0000 0101 10", 17},
    {"0000 0101 01", 18},
    {"0000 0101 00", 19},
    {"0000 0100 11", 20},
    {"0000 0100 10", 21},
    {"0000 0100 011", 22},
    {"0000 0100 010", 23},
    {"0000 0100 001", 24},
    {"0000 0100 000", 25},
    {"0000 0011 111", 26},
    {"0000 0011 110", 27},
    {"0000 0011 101", 28},
    {"0000 0011 100", 29},
    {"0000 0011 011", 30},
    {"0000 0011 010", 31},
    {"0000 0011 001", 32},
    {"0000 0011 000", 33},
    {"0000 0001 111", kMbaStuffing},
    {"0000 0001 000", kMbaEscape},
};

// macroblock_type flags, as the IPU reports them.
namespace mb {
// One bit each, so a type is the OR of its parts and each can be tested alone. The P code "0001 0"
// gives 16 + 8 + 2 = 26: quantiser scale, forward motion and coded blocks.
constexpr s16 kIntra = 1, kPattern = 2, kMotionBackward = 4, kMotionForward = 8, kQuant = 16;
}

// The code says only whether a quantiser scale comes with the intra macroblock: "01" gives 16 + 1
// = 17. A window starting "00" matches nothing and decodes with length 0, so a reader that ignored
// this would not advance.
inline constexpr VlcCode kMacroblockTypeI[] = {
    {"1", mb::kIntra},
    {"01", mb::kQuant | mb::kIntra},
};

// No code here sets kMotionBackward, as P pictures predict forward only. The longest code has 6
// bits, the primary width the list is built with, so one lookup always does. Only a window
// starting with six zeros has no code.
inline constexpr VlcCode kMacroblockTypeP[] = {
    {"1", mb::kMotionForward | mb::kPattern},
    {"01", mb::kPattern},
    {"001", mb::kMotionForward},
    {"0001 1", mb::kIntra},
    {"0001 0", mb::kQuant | mb::kMotionForward | mb::kPattern},
    {"0000 1", mb::kQuant | mb::kPattern},
    {"0000 01", mb::kQuant | mb::kIntra},
};

// In the first six codes the last bit is the pattern flag: "0010" is forward motion alone (8),
// "0011" the same with coded blocks (10). The longer codes do not keep to this, so the flags must
// come from the table. "0001 0" gives 16 + 8 + 4 + 2 = 30.
inline constexpr VlcCode kMacroblockTypeB[] = {
    {"10", mb::kMotionForward | mb::kMotionBackward},
    {"11", mb::kMotionForward | mb::kMotionBackward | mb::kPattern},
    {"010", mb::kMotionBackward},
    {"011", mb::kMotionBackward | mb::kPattern},
    {"0010", mb::kMotionForward},
    {"0011", mb::kMotionForward | mb::kPattern},
    {"0001 1", mb::kIntra},
    {"0001 0", mb::kQuant | mb::kMotionForward | mb::kMotionBackward | mb::kPattern},
    {"0000 11", mb::kQuant | mb::kMotionForward | mb::kPattern},
    {"0000 10", mb::kQuant | mb::kMotionBackward | mb::kPattern},
    {"0000 01", mb::kQuant | mb::kIntra},
};

// MPEG-1 D-pictures hold DC coefficients only.
inline constexpr VlcCode kMacroblockTypeD[] = {
    {"1", mb::kIntra},
};

// coded_block_pattern for 4:2:0 (bit 5 block 0 .. bit 0 block 5); 0 is MPEG-2 only.
inline constexpr VlcCode kCodedBlockPattern[] = {
    {"111", 60},         {"1101", 4},         {"1100", 8},         {"1011", 16},        {"1010", 32},
    {"1001 1", 12},      {"1001 0", 48},      {"1000 1", 20},      {"1000 0", 40},      {"0111 1", 28},
    {"0111 0", 44},      {"0110 1", 52},      {"0110 0", 56},      {"0101 1", 1},       {"0101 0", 61},
    {"0100 1", 2},       {"0100 0", 62},      {"0011 11", 24},     {"0011 10", 36},     {"0011 01", 3},
    {"0011 00", 63},     {"0010 111", 5},     {"0010 110", 9},     {"0010 101", 17},    {"0010 100", 33},
    {"0010 011", 6},     {"0010 010", 10},    {"0010 001", 18},    {"0010 000", 34},    {"0001 1111", 7},
    {"0001 1110", 11},   {"0001 1101", 19},   {"0001 1100", 35},   {"0001 1011", 13},   {"0001 1010", 49},
    {"0001 1001", 21},   {"0001 1000", 41},   {"0001 0111", 14},   {"0001 0110", 50},   {"0001 0101", 22},
    {"0001 0100", 42},   {"0001 0011", 15},   {"0001 0010", 51},   {"0001 0001", 23},   {"0001 0000", 43},
    {"0000 1111", 25},   {"0000 1110", 37},   {"0000 1101", 26},   {"0000 1100", 38},   {"0000 1011", 29},
    {"0000 1010", 45},   {"0000 1001", 53},   {"0000 1000", 57},   {"0000 0111", 30},   {"0000 0110", 46},
    {"0000 0101", 54},   {"0000 0100", 58},   {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0},
};

// motion_code -16..16; the last bit of every code but 0's is the sign (1 negative).
inline constexpr VlcCode kMotionCode[] = {
    {"0000 0011 001", -16},
    {"0000 0011 011", -15},
    {"0000 0011 101", -14},
    {"0000 0011 111", -13},
    {"0000 0100 001", -12},
    {"0000 0100 011", -11},
    {"0000 0100 11", -10},
    {"0000 0101 01", -9},
    {"0000 0101 11", -8},
    {"0000 0111", -7},
    {"0000 1001", -6},
    {"0000 1011", -5},
    {"0000 111", -4},
    {"0001 1", -3},
    {"0011", -2},
    {"011", -1},
    {"1", 0},
    {"010", 1},
    {"0010", 2},
    {"0001 0", 3},
    {"0000 110", 4},
    {"0000 1010", 5},
    {"0000 1000", 6},
    {"0000 0110", 7},
    {"0000 0101 10", 8},
    {"0000 0101 00", 9},
    {"0000 0100 10", 10},
    {"0000 0100 010", 11},
    {"0000 0100 000", 12},
    {"0000 0011 110", 13},
    {"0000 0011 100", 14},
    {"0000 0011 010", 15},
    {"0000 0011 000", 16},
};

// Zero takes one bit; otherwise the second bit is the sign, 1 for negative. The three codes cover
// every window, so a lookup here never returns length 0 and cannot reveal damaged data.
inline constexpr VlcCode kDmVector[] = {
    {"0", 0},
    {"10", 1},
    {"11", -1},
};

// dct_dc_size_luminance and dct_dc_size_chrominance.
inline constexpr VlcCode kDcSizeLuminance[] = {
    {"100", 0},    {"00", 1},      {"01", 2},       {"101", 3},       {"110", 4},          {"1110", 5},
    {"1111 0", 6}, {"1111 10", 7}, {"1111 110", 8}, {"1111 1110", 9}, {"1111 1111 0", 10}, {"1111 1111 1", 11},
};
// The value is the number of bits of the DC difference that follows the code. The longest code has
// 10 bits against 9 for luminance, hence the wider primary part in vlc.cpp, which keeps sizes 10
// and 11 to a single lookup.
inline constexpr VlcCode kDcSizeChrominance[] = {
    {"00", 0},      {"01", 1},       {"10", 2},        {"110", 3},         {"1110", 4},          {"1111 0", 5},
    {"1111 10", 6}, {"1111 110", 7}, {"1111 1110", 8}, {"1111 1111 0", 9}, {"1111 1111 10", 10}, {"1111 1111 11", 11},
};

// DCT coefficient codes: (run, level) without the sign bit that follows each, plus the end of
// block and the escape. Value of a run/level code: run << 8 | level.
constexpr s16 kDctEndOfBlock = -1;
// Both marks are negative, where no run/level value falls: the largest of those is 31 << 8 | 1 =
// 7937. Test for them before RunOf and LevelOf, which would turn -2 into run -1 and level 254.
constexpr s16 kDctEscape = -2;
// RunLevel(2, 3) is 0x0203, or 515. The level must stay within 0 to 255 or it spills into the run,
// and the run within 0 to 127 to keep the result positive. The lists reach run 31 and level 40.
constexpr s16 RunLevel(int run, int level) { return static_cast<s16>(run << 8 | level); }
// 515 >> 8 gives back run 2, the count of zero coefficients before the level.
constexpr int RunOf(s16 value) { return value >> 8; }
// Gives the magnitude only: 515 & 0xFF is 3. With a VlcTable the decoder still has to read the
// sign bit after the code; DctRunLevelTable has it folded into its entries.
constexpr int LevelOf(s16 value) { return value & 0xFF; }

// Table zero. (0, 1) is "11" here; as the first coefficient of a non-intra block it is "1" (the
// end of block cannot come first there), which the decoders handle before the table.
inline constexpr VlcCode kDctTableZeroShort[] = {
    {"10", kDctEndOfBlock},
    {"11", RunLevel(0, 1)},
    {"011", RunLevel(1, 1)},
    {"0100", RunLevel(0, 2)},
    {"0101", RunLevel(2, 1)},
    {"0010 1", RunLevel(0, 3)},
    {"0011 1", RunLevel(3, 1)},
    {"0011 0", RunLevel(4, 1)},
    {"0001 10", RunLevel(1, 2)},
    {"0001 11", RunLevel(5, 1)},
    {"0001 01", RunLevel(6, 1)},
    {"0001 00", RunLevel(7, 1)},
    {"0000 110", RunLevel(0, 4)},
    {"0000 100", RunLevel(2, 2)},
    {"0000 111", RunLevel(8, 1)},
    {"0000 101", RunLevel(9, 1)},
    {"0000 01", kDctEscape},
    {"0010 0110", RunLevel(0, 5)},
    {"0010 0001", RunLevel(0, 6)},
    {"0010 0101", RunLevel(1, 3)},
    {"0010 0100", RunLevel(3, 2)},
    {"0010 0111", RunLevel(10, 1)},
    {"0010 0011", RunLevel(11, 1)},
    {"0010 0010", RunLevel(12, 1)},
    {"0010 0000", RunLevel(13, 1)},
    {"0000 0010 10", RunLevel(0, 7)},
    {"0000 0011 00", RunLevel(1, 4)},
    {"0000 0010 11", RunLevel(2, 3)},
    {"0000 0011 11", RunLevel(4, 2)},
    {"0000 0010 01", RunLevel(5, 2)},
    {"0000 0011 10", RunLevel(14, 1)},
    {"0000 0011 01", RunLevel(15, 1)},
    {"0000 0010 00", RunLevel(16, 1)},
    {"0000 0001 1101", RunLevel(0, 8)},
    {"0000 0001 1000", RunLevel(0, 9)},
    {"0000 0001 0011", RunLevel(0, 10)},
    {"0000 0001 0000", RunLevel(0, 11)},
    {"0000 0001 1011", RunLevel(1, 5)},
    {"0000 0001 0100", RunLevel(2, 4)},
    {"0000 0001 1100", RunLevel(3, 3)},
    {"0000 0001 0010", RunLevel(4, 3)},
    {"0000 0001 1110", RunLevel(6, 2)},
    {"0000 0001 0101", RunLevel(7, 2)},
    {"0000 0001 0001", RunLevel(8, 2)},
    {"0000 0001 1111", RunLevel(17, 1)},
    {"0000 0001 1010", RunLevel(18, 1)},
    {"0000 0001 1001", RunLevel(19, 1)},
    {"0000 0001 0111", RunLevel(20, 1)},
    {"0000 0001 0110", RunLevel(21, 1)},
    {"0000 0000 1101 0", RunLevel(0, 12)},
    {"0000 0000 1100 1", RunLevel(0, 13)},
    {"0000 0000 1100 0", RunLevel(0, 14)},
    {"0000 0000 1011 1", RunLevel(0, 15)},
};

// Table one (MPEG-2 intra blocks with intra_vlc_format 1).
inline constexpr VlcCode kDctTableOneShort[] = {
    {"0110", kDctEndOfBlock},
    {"10", RunLevel(0, 1)},
    {"010", RunLevel(1, 1)},
    {"110", RunLevel(0, 2)},
    {"0010 1", RunLevel(2, 1)},
    {"0111", RunLevel(0, 3)},
    {"0011 1", RunLevel(3, 1)},
    {"0001 10", RunLevel(4, 1)},
    {"0011 0", RunLevel(1, 2)},
    {"0001 11", RunLevel(5, 1)},
    {"0000 110", RunLevel(6, 1)},
    {"0000 100", RunLevel(7, 1)},
    {"1110 0", RunLevel(0, 4)},
    {"0000 111", RunLevel(2, 2)},
    {"0000 101", RunLevel(8, 1)},
    {"1111 000", RunLevel(9, 1)},
    {"0000 01", kDctEscape},
    {"1110 1", RunLevel(0, 5)},
    {"0001 01", RunLevel(0, 6)},
    {"1111 001", RunLevel(1, 3)},
    {"0010 0110", RunLevel(3, 2)},
    {"1111 010", RunLevel(10, 1)},
    {"0010 0001", RunLevel(11, 1)},
    {"0010 0101", RunLevel(12, 1)},
    {"0010 0100", RunLevel(13, 1)},
    {"0001 00", RunLevel(0, 7)},
    {"0010 0111", RunLevel(1, 4)},
    {"1111 1100", RunLevel(2, 3)},
    {"1111 1101", RunLevel(4, 2)},
    {"0000 0010 0", RunLevel(5, 2)},
    {"0000 0010 1", RunLevel(14, 1)},
    {"0000 0011 1", RunLevel(15, 1)},
    {"0000 0011 01", RunLevel(16, 1)},
    {"1111 011", RunLevel(0, 8)},
    {"1111 100", RunLevel(0, 9)},
    {"0010 0011", RunLevel(0, 10)},
    {"0010 0010", RunLevel(0, 11)},
    {"0010 0000", RunLevel(1, 5)},
    {"0000 0011 00", RunLevel(2, 4)},
    {"0000 0001 1100", RunLevel(3, 3)},
    {"0000 0001 0010", RunLevel(4, 3)},
    {"0000 0001 1110", RunLevel(6, 2)},
    {"0000 0001 0101", RunLevel(7, 2)},
    {"0000 0001 0001", RunLevel(8, 2)},
    {"0000 0001 1111", RunLevel(17, 1)},
    {"0000 0001 1010", RunLevel(18, 1)},
    {"0000 0001 1001", RunLevel(19, 1)},
    {"0000 0001 0111", RunLevel(20, 1)},
    {"0000 0001 0110", RunLevel(21, 1)},
    {"1111 1010", RunLevel(0, 12)},
    {"1111 1011", RunLevel(0, 13)},
    {"1111 1110", RunLevel(0, 14)},
    {"1111 1111", RunLevel(0, 15)},
};

// The codes from "0000 0000 1011 0" on, the same in both tables.
inline constexpr VlcCode kDctSharedLongCodes[] = {
    {"0000 0000 1011 0", RunLevel(1, 6)},     {"0000 0000 1010 1", RunLevel(1, 7)},
    {"0000 0000 1010 0", RunLevel(2, 5)},     {"0000 0000 1001 1", RunLevel(3, 4)},
    {"0000 0000 1001 0", RunLevel(5, 3)},     {"0000 0000 1000 1", RunLevel(9, 2)},
    {"0000 0000 1000 0", RunLevel(10, 2)},    {"0000 0000 1111 1", RunLevel(22, 1)},
    {"0000 0000 1111 0", RunLevel(23, 1)},    {"0000 0000 1110 1", RunLevel(24, 1)},
    {"0000 0000 1110 0", RunLevel(25, 1)},    {"0000 0000 1101 1", RunLevel(26, 1)},
    {"0000 0000 0111 11", RunLevel(0, 16)},   {"0000 0000 0111 10", RunLevel(0, 17)},
    {"0000 0000 0111 01", RunLevel(0, 18)},   {"0000 0000 0111 00", RunLevel(0, 19)},
    {"0000 0000 0110 11", RunLevel(0, 20)},   {"0000 0000 0110 10", RunLevel(0, 21)},
    {"0000 0000 0110 01", RunLevel(0, 22)},   {"0000 0000 0110 00", RunLevel(0, 23)},
    {"0000 0000 0101 11", RunLevel(0, 24)},   {"0000 0000 0101 10", RunLevel(0, 25)},
    {"0000 0000 0101 01", RunLevel(0, 26)},   {"0000 0000 0101 00", RunLevel(0, 27)},
    {"0000 0000 0100 11", RunLevel(0, 28)},   {"0000 0000 0100 10", RunLevel(0, 29)},
    {"0000 0000 0100 01", RunLevel(0, 30)},   {"0000 0000 0100 00", RunLevel(0, 31)},
    {"0000 0000 0011 000", RunLevel(0, 32)},  {"0000 0000 0010 111", RunLevel(0, 33)},
    {"0000 0000 0010 110", RunLevel(0, 34)},  {"0000 0000 0010 101", RunLevel(0, 35)},
    {"0000 0000 0010 100", RunLevel(0, 36)},  {"0000 0000 0010 011", RunLevel(0, 37)},
    {"0000 0000 0010 010", RunLevel(0, 38)},  {"0000 0000 0010 001", RunLevel(0, 39)},
    {"0000 0000 0010 000", RunLevel(0, 40)},  {"0000 0000 0011 111", RunLevel(1, 8)},
    {"0000 0000 0011 110", RunLevel(1, 9)},   {"0000 0000 0011 101", RunLevel(1, 10)},
    {"0000 0000 0011 100", RunLevel(1, 11)},  {"0000 0000 0011 011", RunLevel(1, 12)},
    {"0000 0000 0011 010", RunLevel(1, 13)},  {"0000 0000 0011 001", RunLevel(1, 14)},
    {"0000 0000 0001 0011", RunLevel(1, 15)}, {"0000 0000 0001 0010", RunLevel(1, 16)},
    {"0000 0000 0001 0001", RunLevel(1, 17)}, {"0000 0000 0001 0000", RunLevel(1, 18)},
    {"0000 0000 0001 0100", RunLevel(6, 3)},  {"0000 0000 0001 1010", RunLevel(11, 2)},
    {"0000 0000 0001 1001", RunLevel(12, 2)}, {"0000 0000 0001 1000", RunLevel(13, 2)},
    {"0000 0000 0001 0111", RunLevel(14, 2)}, {"0000 0000 0001 0110", RunLevel(15, 2)},
    {"0000 0000 0001 0101", RunLevel(16, 2)}, {"0000 0000 0001 1111", RunLevel(27, 1)},
    {"0000 0000 0001 1110", RunLevel(28, 1)}, {"0000 0000 0001 1101", RunLevel(29, 1)},
    {"0000 0000 0001 1100", RunLevel(30, 1)}, {"0000 0000 0001 1011", RunLevel(31, 1)},
};

// Both lengths are deduced, so a code added to either list resizes the result with no other edit.
// Clashing codes are not looked for here; VlcTable::Build finds them when it builds from the
// joined list.
template <unsigned A, unsigned B>
constexpr std::array<VlcCode, A + B> Join(const VlcCode (&a)[A], const VlcCode (&b)[B]) {
  // The braces give each entry a value, since before C++20 a constexpr function may not hold an
  // uninitialised variable. The two loops then overwrite them all.
  std::array<VlcCode, A + B> out{};
  for (unsigned i = 0; i < A; ++i) out[i] = a[i];
  // Continues right after the first list: with 53 short codes b[0] lands in out[53], and the 60
  // shared codes end at out[112].
  for (unsigned i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// The whole tables.
inline constexpr auto kDctTableZero = Join(kDctTableZeroShort, kDctSharedLongCodes);
// 53 + 60 = 113 codes, as in table zero, within the 160 that VlcTable::Build has room for. Each
// short code of table one has a 1 among its first eight bits while the shared ones start with
// eight zeros, so neither part can hold a prefix of the other.
inline constexpr auto kDctTableOne = Join(kDctTableOneShort, kDctSharedLongCodes);

// Scan orders: entry i is the raster position (v * 8 + u) of the i-th coefficient.
inline constexpr u8 kZigzagScan[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
// Goes down the columns sooner than the zigzag: the first four entries are rows 0 to 3 of column
// 0, and entry 14 is 57, row 7 of column 1. Each position occurs once, as in the zigzag; a
// repeated one would leave another coefficient without a place.
inline constexpr u8 kAlternateScan[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

// Default intra quantiser matrix in raster order; the default non-intra matrix is 16 everywhere.
inline constexpr u8 kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};
// One number stands for all 64 entries, so code that needs a whole matrix has to fill it. As the
// entries are equal, raster or scan order makes no difference.
constexpr u8 kDefaultNonIntraWeight = 16;

// quantiser_scale for q_scale_type 1, by quantiser_scale_code (0 is forbidden).
inline constexpr u8 kNonLinearQuantiserScale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

// Takes the array by reference, which keeps its length in the type. A plain pointer does not
// compile, where dividing sizeof values would quietly give a wrong count.
template <typename T, unsigned N>
constexpr unsigned CountOf(const T (&)[N]) {
  return N;
}
// A separate overload with size_t, because the bound of a std::array must be deduced as exactly
// that type. For kDctTableZero it gives 113.
template <typename T, size_t N>
constexpr unsigned CountOf(const std::array<T, N>&) {
  return N;
}

}  // namespace ipu::mpeg
