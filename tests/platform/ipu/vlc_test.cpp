#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "platform/ipu/mpeg_tables.h"
#include "platform/ipu/vlc.h"

namespace {

namespace mpeg = ipu::mpeg;

struct TableCase {
  const char* name;
  const mpeg::VlcCode* codes;
  unsigned count;
  const ipu::VlcTable& (*built)();
};

#define TABLE(list, member)                                           \
  TableCase {                                                         \
#list, std::data(mpeg::list), mpeg::CountOf(mpeg::list),          \
        []() -> const ipu::VlcTable& { return ipu::Tables().member; } \
  }

const TableCase kTables[] = {
    TABLE(kMacroblockAddressIncrement, addressIncrement),
    TABLE(kMacroblockTypeI, typeI),
    TABLE(kMacroblockTypeP, typeP),
    TABLE(kMacroblockTypeB, typeB),
    TABLE(kMacroblockTypeD, typeD),
    TABLE(kCodedBlockPattern, codedBlockPattern),
    TABLE(kMotionCode, motionCode),
    TABLE(kDmVector, dmVector),
    TABLE(kDcSizeLuminance, dcLuminance),
    TABLE(kDcSizeChrominance, dcChrominance),
    TABLE(kDctTableZero, dctZero),
    TABLE(kDctTableOne, dctOne),
};

// Sum of 2^-length over a table: the share of all bit strings that start with one of its codes
// (a sign bit after a code splits its share, it does not change it).
double KraftSum(const mpeg::VlcCode* codes, unsigned count) {
  double sum = 0;
  for (unsigned i = 0; i < count; ++i) {
    u32 bits = 0, length = 0;
    EXPECT_TRUE(ipu::ParseCode(codes[i].bits, bits, length));
    sum += std::ldexp(1.0, -static_cast<int>(length));
  }
  return sum;
}

TEST(VlcTablesTest, EveryCodeDecodesToItsValueWhateverFollows) {
  for (const auto& t : kTables) {
    SCOPED_TRACE(t.name);
    const ipu::VlcTable& table = t.built();
    for (unsigned i = 0; i < t.count; ++i) {
      u32 bits = 0, length = 0;
      ASSERT_TRUE(ipu::ParseCode(t.codes[i].bits, bits, length));
      for (u32 tail : {0u, 0xFFFFFFFFu, 0x5A5A5A5Au}) {
        const u32 window = bits << (32 - length) | (length < 32 ? tail >> length : 0);
        const ipu::VlcResult r = table.Decode(window);
        EXPECT_EQ(r.length, length) << t.codes[i].bits;
        EXPECT_EQ(r.value, t.codes[i].value) << t.codes[i].bits;
      }
    }
  }
}

// The one-lookup coefficient tables agree with the code tables and the sign bit after each code
// for every window: the code's run, its level negated by a 1 sign bit and the length with the sign
// where code and sign fit in the lookup; the end of block as itself; the escape and every longer
// code left to the code table.
TEST(VlcTablesTest, SignedCoefficientLookupsAgreeWithTheCodeTablesForEveryWindow) {
  using Table = ipu::DctRunLevelTable;
  const std::pair<const ipu::VlcTable*, const Table*> pairs[] = {
      {&ipu::Tables().dctZero, &ipu::Tables().dctZeroSigned},
      {&ipu::Tables().dctOne, &ipu::Tables().dctOneSigned},
  };
  for (const auto& [codes, lookup] : pairs) {
    u32 shortCodes = 0;
    for (u32 top = 0; top < (1u << Table::kBits); ++top) {
      for (u32 tail : {0u, 0xFFFFFFFFu}) {
        const u32 window = top << (32 - Table::kBits) | (tail >> Table::kBits);
        const ipu::VlcResult r = codes->Decode(window);
        const Table::Entry e = lookup->Decode(window);
        SCOPED_TRACE(window);
        if (r.value == mpeg::kDctEndOfBlock) {
          EXPECT_EQ(e.run, Table::kEndOfBlock);
          EXPECT_EQ(e.length, r.length);
        } else if (r.value == mpeg::kDctEscape || r.length == 0 || r.length + 1u > Table::kBits) {
          EXPECT_EQ(e.length, 0);
        } else {
          const bool negative = (window << r.length) >> 31;
          EXPECT_EQ(e.run, mpeg::RunOf(r.value));
          EXPECT_EQ(e.level, negative ? -mpeg::LevelOf(r.value) : mpeg::LevelOf(r.value));
          EXPECT_EQ(e.length, r.length + 1u);
          ++shortCodes;
        }
      }
    }
    EXPECT_GT(shortCodes, 0u);
  }
}

TEST(VlcTablesTest, CompleteCodesLeaveOnlyTheStandardsGaps) {
  // Complete prefix codes sum to exactly 1; the gaps are the codes the standards keep out
  // (start-code emulation and reserved values).
  EXPECT_DOUBLE_EQ(KraftSum(mpeg::kMacroblockTypeI, 2), 0.75);
  EXPECT_DOUBLE_EQ(KraftSum(mpeg::kDmVector, 3), 1.0);
  EXPECT_DOUBLE_EQ(KraftSum(mpeg::kDcSizeLuminance, 12), 1.0);
  EXPECT_DOUBLE_EQ(KraftSum(mpeg::kDcSizeChrominance, 12), 1.0);
  EXPECT_DOUBLE_EQ(KraftSum(mpeg::kCodedBlockPattern, 64), 1.0 - 1.0 / 512);  // only "0000 0000 0"
  // Table zero uses every code but those starting with twelve zeros.
  EXPECT_DOUBLE_EQ(KraftSum(mpeg::kDctTableZero.data(), mpeg::CountOf(mpeg::kDctTableZero)), 1.0 - 1.0 / 4096);
  EXPECT_LE(KraftSum(mpeg::kDctTableOne.data(), mpeg::CountOf(mpeg::kDctTableOne)), 1.0);
  EXPECT_LE(KraftSum(mpeg::kMacroblockAddressIncrement, 35), 1.0);
  EXPECT_LE(KraftSum(mpeg::kMotionCode, 33), 1.0);
}

TEST(VlcTablesTest, ValueSetsAreTheStandards) {
  std::set<int> cbp;
  for (const auto& c : mpeg::kCodedBlockPattern) cbp.insert(c.value);
  EXPECT_EQ(cbp.size(), 64u);
  EXPECT_EQ(*cbp.begin(), 0);
  EXPECT_EQ(*cbp.rbegin(), 63);

  std::set<int> increments;
  for (const auto& c : mpeg::kMacroblockAddressIncrement) increments.insert(c.value);
  for (int i = 1; i <= 33; ++i) EXPECT_TRUE(increments.count(i)) << i;

  // Motion codes -16..16, each non-zero one ending in its sign bit (1 negative), the pair sharing
  // every other bit.
  std::map<int, std::string> motion;
  for (const auto& c : mpeg::kMotionCode) {
    std::string s;
    for (const char* p = c.bits; *p; ++p)
      if (*p != ' ') s += *p;
    motion[c.value] = s;
  }
  EXPECT_EQ(motion.size(), 33u);
  for (int v = 1; v <= 16; ++v) {
    const std::string& plus = motion[v];
    const std::string& minus = motion[-v];
    ASSERT_EQ(plus.size(), minus.size()) << v;
    EXPECT_EQ(plus.substr(0, plus.size() - 1), minus.substr(0, minus.size() - 1)) << v;
    EXPECT_EQ(plus.back(), '0');
    EXPECT_EQ(minus.back(), '1');
  }
}

TEST(VlcTablesTest, BothCoefficientTablesCodeTheSameRunLevelPairs) {
  // The standard's run/level ranges: run 0 to level 40, run 1 to 18, then shorter.
  const int maxLevel[32] = {40, 18, 5, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                            2,  1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (const auto* table : {mpeg::kDctTableZero.data(), mpeg::kDctTableOne.data()}) {
    std::set<std::pair<int, int>> pairs;
    int eob = 0, escape = 0;
    for (unsigned i = 0; i < mpeg::CountOf(mpeg::kDctTableZero); ++i) {
      const s16 v = table[i].value;
      if (v == mpeg::kDctEndOfBlock) ++eob;
      if (v == mpeg::kDctEscape) ++escape;
      if (v >= 0) EXPECT_TRUE(pairs.insert({mpeg::RunOf(v), mpeg::LevelOf(v)}).second);
    }
    EXPECT_EQ(eob, 1);
    EXPECT_EQ(escape, 1);
    size_t expected = 0;
    for (int run = 0; run < 32; ++run)
      for (int level = 1; level <= maxLevel[run]; ++level) {
        EXPECT_TRUE(pairs.count({run, level})) << run << "," << level;
        ++expected;
      }
    EXPECT_EQ(pairs.size(), expected);
  }
  EXPECT_EQ(mpeg::CountOf(mpeg::kDctTableZero), mpeg::CountOf(mpeg::kDctTableOne));
}

TEST(VlcTablesTest, KnownCodesFromThePrintedTables) {
  const ipu::VlcTables& t = ipu::Tables();
  struct Known {
    const ipu::VlcTable* table;
    u32 bits, length;
    s16 value;
  };
  const Known known[] = {
      {&t.addressIncrement, 0b00000011000, 11, 33},
      {&t.addressIncrement, 0b00000001000, 11, mpeg::kMbaEscape},
      {&t.typeP, 0b000001, 6, mpeg::mb::kQuant | mpeg::mb::kIntra},
      {&t.typeB, 0b11, 2, mpeg::mb::kMotionForward | mpeg::mb::kMotionBackward | mpeg::mb::kPattern},
      {&t.codedBlockPattern, 0b111, 3, 60},
      {&t.motionCode, 0b00000011001, 11, -16},
      {&t.dcLuminance, 0b100, 3, 0},
      {&t.dcChrominance, 0b00, 2, 0},
      {&t.dctZero, 0b000001, 6, mpeg::kDctEscape},
      {&t.dctZero, 0b000000000010000, 15, mpeg::RunLevel(0, 40)},
      {&t.dctZero, 0b0000000000011011, 16, mpeg::RunLevel(31, 1)},
      {&t.dctOne, 0b0110, 4, mpeg::kDctEndOfBlock},
      {&t.dctOne, 0b11111111, 8, mpeg::RunLevel(0, 15)},
  };
  for (const auto& k : known) {
    const ipu::VlcResult r = k.table->Decode(k.bits << (32 - k.length));
    EXPECT_EQ(r.length, k.length) << k.value;
    EXPECT_EQ(r.value, k.value);
  }
  // No code: a start code prefix in a DCT table.
  EXPECT_EQ(t.dctZero.Decode(0x00000100).length, 0);
  EXPECT_EQ(t.addressIncrement.Decode(0x00000100).length, 0);
}

TEST(VlcTablesTest, ParseCodeRefusesWhatIsNotACode) {
  u32 bits = 0, length = 0;
  EXPECT_TRUE(ipu::ParseCode("0000 0101 11", bits, length));
  EXPECT_EQ(bits, 0b0000010111u);
  EXPECT_EQ(length, 10u);
  EXPECT_FALSE(ipu::ParseCode("01x", bits, length));
  EXPECT_FALSE(ipu::ParseCode("", bits, length));
  EXPECT_FALSE(ipu::ParseCode(nullptr, bits, length));
  EXPECT_FALSE(ipu::ParseCode("1111111111111111111111111", bits, length));  // 25 bits
}

TEST(VlcTablesTest, ScansArePermutationsAndMatricesTheDefaults) {
  for (const u8* scan : {mpeg::kZigzagScan, mpeg::kAlternateScan}) {
    std::set<int> seen(scan, scan + 64);
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(scan[0], 0);
    EXPECT_EQ(scan[63], 63);
  }
  // The zigzag walks the anti-diagonals, each in turn the other way.
  for (int i = 1; i < 64; ++i) {
    const int a = mpeg::kZigzagScan[i - 1], b = mpeg::kZigzagScan[i];
    const int da = a / 8 + a % 8, db = b / 8 + b % 8;
    EXPECT_TRUE(db == da || db == da + 1) << i;
  }
  EXPECT_EQ(mpeg::kDefaultIntraMatrix[0], 8);
  EXPECT_EQ(mpeg::kDefaultIntraMatrix[63], 83);
  EXPECT_EQ(mpeg::kNonLinearQuantiserScale[31], 112);
}

}  // namespace
