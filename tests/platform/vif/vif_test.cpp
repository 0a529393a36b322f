/*
 * Feeds hand-built packets to the VIF and checks what arrives in VU1 memory, micro memory, the VIF
 * registers and the GS behind the GIF. The first tests compare single codes with worked values.
 * The later ones decode one stream whole and again in small cuts, and demand the same result from
 * both paths. VIF1 and VU1 are shared instances, so the fixture resets both, and the comparing
 * tests call SetUp again before each run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif/vif.h"
#include "platform/vu/vu.h"

namespace {

using vif::MakeCode;
using vif::MakeUnpack;
using vif::UnpackFormat;
namespace cmd = vif::cmd;

// Copies the bit pattern, since a conversion would turn 1.0 into the integer 1.
u32 FloatBits(float f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

class VifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vu::Vu1Instance().Reset();
    vif::Vif1Instance().Reset();
  }
  vif::Vif& V() { return vif::Vif1Instance(); }
  vu::Qword& Mem(u32 a) { return vu::Vu1Instance().Data(a); }
  // Returns how many words the VIF took, which is fewer than offered when it stalls.
  size_t Feed(const std::vector<u32>& w) { return V().Feed(w.data(), w.size()); }
};

// A count of 0 stands for the largest one: 256 instructions of two words for MPG, 65536 quadwords
// for DIRECT and 256 elements for UNPACK. Unpacked data is rounded up to whole words: three V4-5
// elements are 48 bits and take 2 words, three V3-8 elements are 9 bytes and take 3. Codes that do
// not exist give -1.
TEST(VifCodeSizes, DataWordsFollowEachCodesSizeRules) {
  struct Case {
    u32 code;
    s64 words;
  } cases[] = {
      {MakeCode(cmd::kNop), 0},
      {MakeCode(cmd::kMscal, 0, 0x10), 0},
      {MakeCode(cmd::kStmask), 1},
      {MakeCode(cmd::kStrow), 4},
      {MakeCode(cmd::kStcol), 4},
      {MakeCode(cmd::kMpg, 2, 0), 4},
      {MakeCode(cmd::kMpg, 0, 0), 512},
      {MakeCode(cmd::kDirect, 0, 6), 24},
      {MakeCode(cmd::kDirect, 0, 0), 65536 * 4},
      {MakeUnpack(UnpackFormat::kV4_32, 3, 0, false), 12},
      {MakeUnpack(UnpackFormat::kV4_8, 3, 0, false), 3},
      {MakeUnpack(UnpackFormat::kV3_8, 3, 0, false), 3},
      {MakeUnpack(UnpackFormat::kV4_5, 3, 0, false), 2},
      {MakeUnpack(UnpackFormat::kS16, 3, 0, false), 2},
      {MakeUnpack(UnpackFormat::kV2_16, 0, 0, false), 256},
      {0x12000000u, -1},
      {0x6B000000u, -1},  // V3 with vl 3 does not exist
  };
  for (const Case& c : cases) EXPECT_EQ(vif::CodeDataWords(c.code), c.words) << std::hex << c.code;
}

TEST_F(VifTest, UnpackFormatsWriteTheFieldsTheyCarry) {
  Mem(10).u[3] = 0xDEAD;  // V3 keeps w
  Mem(12).u[2] = 0xBEEF;  // V2 keeps z and w
  Mem(12).u[3] = 0xBEEF;
  Feed({MakeUnpack(UnpackFormat::kV4_32, 1, 5, false),
        1,
        2,
        3,
        4,
        MakeUnpack(UnpackFormat::kS32, 1, 6, false),
        77,
        MakeUnpack(UnpackFormat::kV4_8, 1, 7, false, true),
        0x80FF0102,
        MakeUnpack(UnpackFormat::kV4_8, 1, 8, false, false),
        0x80FF0102,
        MakeUnpack(UnpackFormat::kV4_5, 1, 9, false, true),
        0x0000FFFF,
        MakeUnpack(UnpackFormat::kV3_32, 1, 10, false),
        7,
        8,
        9,
        MakeUnpack(UnpackFormat::kV2_16, 1, 11, false, false),
        0x8001FFFF,
        MakeUnpack(UnpackFormat::kV2_16, 1, 12, false, true),
        0x8001FFFF});
  // Elements are read from the low end of a word, so 0x80FF0102 gives 0x02 first. A V4-5 word of
  // all ones becomes 0xF8 three times and 0x80, because the five colour bits move up by 3 and the
  // single alpha bit moves up by 7. The V2 element at address 11 shows zeros in z and w from the
  // reset; at address 12 the values put there beforehand remain.
  const u32 expect[][4] = {{1, 2, 3, 4},
                           {77, 77, 77, 77},
                           {0x02, 0x01, 0xFF, 0x80},
                           {0x02, 0x01, 0xFFFFFFFF, 0xFFFFFF80},
                           {0xF8, 0xF8, 0xF8, 0x80},
                           {7, 8, 9, 0xDEAD},
                           {0xFFFFFFFF, 0xFFFF8001, 0, 0},
                           {0xFFFF, 0x8001, 0xBEEF, 0xBEEF}};
  for (u32 i = 0; i < 8; ++i)
    for (u32 f = 0; f < 4; ++f) EXPECT_EQ(Mem(5 + i).u[f], expect[i][f]) << "address " << 5 + i << " field " << f;
  EXPECT_TRUE(V().Idle());
}

TEST_F(VifTest, PackedEightBitElementsStraddleWords) {
  // Three V3-8 elements take 9 bytes: three words with the padding dropped.
  Feed({MakeUnpack(UnpackFormat::kV3_8, 3, 20, false, true), 0x04030201, 0x08070605, 0x00000009,
        MakeCode(cmd::kMark, 0, 0x1234)});
  EXPECT_EQ(Mem(20).u[0], 1u);
  EXPECT_EQ(Mem(20).u[2], 3u);
  // The second element begins with the last byte of the first word and continues in the next: 4,
  // 5, 6.
  EXPECT_EQ(Mem(21).u[0], 4u);
  EXPECT_EQ(Mem(22).u[2], 9u);
  EXPECT_EQ(V().Regs().mark, 0x1234u);  // the code after the data was read as a code
}

TEST_F(VifTest, OffsetAndDifferenceModesUseTheRowRegisters) {
  Feed({MakeCode(cmd::kStrow),
        100,
        200,
        300,
        400,
        MakeCode(cmd::kStmod, 0, 1),
        MakeUnpack(UnpackFormat::kV4_32, 1, 30, false),
        1,
        2,
        3,
        4,
        MakeCode(cmd::kStmod, 0, 2),
        MakeUnpack(UnpackFormat::kV4_32, 2, 31, false),
        1,
        1,
        1,
        1,
        1,
        1,
        1,
        1});
  // Mode 1 adds the row to the data and leaves the row as it was: 1 + 100 = 101, 4 + 400 = 404.
  // That is why mode 2 below starts from 100 again and also gives 101 for its first element.
  EXPECT_EQ(Mem(30).u[0], 101u);
  EXPECT_EQ(Mem(30).u[3], 404u);
  EXPECT_EQ(Mem(31).u[0], 101u);
  EXPECT_EQ(Mem(32).u[0], 102u);  // difference mode accumulates into the row
  EXPECT_EQ(V().Regs().r[0], 102u);
}

TEST_F(VifTest, MaskSelectsDataRowColumnOrProtect) {
  Mem(40).u[3] = 0x5555;
  // Row 0 of the mask: x data, y row, z column, w protected.
  Feed({MakeCode(cmd::kStrow), 11, 12, 13, 14, MakeCode(cmd::kStcol), 21, 22, 23, 24, MakeCode(cmd::kStmask), 0xE4u,
        MakeUnpack(UnpackFormat::kV4_32, 1, 40, false, false, true), 1, 2, 3, 4});
  // 0xE4 is 11 10 01 00 in binary, two bits for each field with x lowest. Row registers are chosen
  // by field, so y takes 12. Column registers are chosen by write cycle, so z takes 21 from the
  // first cycle and not 23.
  EXPECT_EQ(Mem(40).u[0], 1u);
  EXPECT_EQ(Mem(40).u[1], 12u);
  EXPECT_EQ(Mem(40).u[2], 21u);
  EXPECT_EQ(Mem(40).u[3], 0x5555u);
}

TEST_F(VifTest, SkippingWriteCycleSpacesTheElements) {
  // CL 4, WL 2: two elements written, two quadwords skipped.
  Feed({MakeCode(cmd::kStcycl, 0, 0x0204), MakeUnpack(UnpackFormat::kS32, 4, 50, false), 1, 2, 3, 4});
  // The gap follows each pair: elements 0 and 1 go to 50 and 51, then the address moves on by CL,
  // so elements 2 and 3 go to 54 and 55.
  EXPECT_EQ(Mem(50).u[0], 1u);
  EXPECT_EQ(Mem(51).u[0], 2u);
  EXPECT_EQ(Mem(54).u[0], 3u);
  EXPECT_EQ(Mem(55).u[0], 4u);
  EXPECT_EQ(Mem(52).u[0], 0u);
}

TEST_F(VifTest, DoubleBufferingAlternatesTopsAtEveryProgramStart) {
  Feed({MakeCode(cmd::kBase, 0, 96), MakeCode(cmd::kOffset, 0, 464)});
  // Setting the offset makes the base the current buffer, so TOPS starts at 96.
  EXPECT_EQ(V().Regs().tops, 96u);
  Feed({MakeUnpack(UnpackFormat::kS32, 1, 2, true), 5, MakeCode(cmd::kItop, 0, 0x1C30),
        MakeCode(cmd::kMscal, 0, 0x1A0 / 8)});
  // The unpack's flag adds TOPS to its address: 96 + 2 = 98.
  EXPECT_EQ(Mem(98).u[0], 5u);
  // A program start hands the buffer just filled to the program as TOP and moves TOPS to the other
  // one: 96 + 464 = 560. The next start swaps them back.
  EXPECT_EQ(V().Regs().top, 96u);
  EXPECT_EQ(V().Regs().itop, 0x030u);  // ITOP keeps ten bits
  EXPECT_EQ(V().Regs().tops, 560u);
  // The immediate counts instructions of 8 bytes, while LastStart gives a byte address.
  EXPECT_EQ(vu::Vu1Instance().LastStart(), 0x1A0u);
  Feed({MakeCode(cmd::kMscal, 0, 0x1A0 / 8)});
  EXPECT_EQ(V().Regs().top, 560u);
  EXPECT_EQ(V().Regs().tops, 96u);
}

TEST_F(VifTest, InterruptBitStallsAfterTheCodeUntilCancelled) {
  static int resumed = 0;
  resumed = 0;
  V().SetResumeHook([](int) { ++resumed; });
  const std::vector<u32> words = {MakeCode(cmd::kMark, 0, 0xFFFD), MakeCode(cmd::kFlusha, 0, 0, true),
                                  MakeCode(cmd::kMark, 0, 0xFFFF)};
  // Two words are taken: MARK and the FLUSHA that carries the interrupt bit. The stall comes after
  // that code, so the second MARK stays with the caller, who has to offer it again.
  EXPECT_EQ(Feed(words), 2u);
  EXPECT_TRUE(V().Stalled());
  EXPECT_TRUE(V().Regs().stat & vif::stat::kInt);
  EXPECT_TRUE(V().TakeInterrupt());
  // Taking the interrupt clears it, so a second look finds none. The stall itself remains until
  // CancelStall.
  EXPECT_FALSE(V().TakeInterrupt());
  EXPECT_EQ(V().Feed(words.data() + 2, 1), 0u);  // nothing moves while stalled
  V().CancelStall();
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(V().Feed(words.data() + 2, 1), 1u);
  EXPECT_EQ(V().Regs().mark, 0xFFFFu);
  // VIF1 outlives the test, so the hook is removed.
  V().SetResumeHook(nullptr);
}

TEST_F(VifTest, MpgLoadsMicroMemoryAtTheGivenAddress) {
  Feed({MakeCode(cmd::kMpg, 1, 4), 0x11223344, 0x55667788});
  // The address counts doublewords, so 4 means byte 32. Words are stored little-endian: 0x44 is
  // the lowest byte of the first and 0x55, at byte 39, the highest of the second.
  const u8* m = vu::Vu1Instance().Micro();
  EXPECT_EQ(m[32], 0x44);
  EXPECT_EQ(m[39], 0x55);
}

TEST_F(VifTest, DirectSendsItsQuadwordsToTheGif) {
  gs::GsInstance().Reset();
  gif::GifReset();
  u64 tag[2];
  gif::EncodeTag(gif::MakeTag(1, true, gif::Format::kPacked, {gif::desc::kAd}), tag[0], tag[1]);
  const u64 value = gs::MakeFrame(5, 8, 0, 0);
  // Three NOPs put DIRECT in the fourth word, so its data starts on a quadword boundary of the
  // packet. The two quadwords are the tag and one pair of register value and register number.
  std::vector<u32> w = {MakeCode(cmd::kNop), MakeCode(cmd::kNop), MakeCode(cmd::kNop), MakeCode(cmd::kDirect, 0, 2)};
  for (u64 q : {tag[0], tag[1], value, u64{gs::reg::kFrame1}}) {
    w.push_back(static_cast<u32>(q));
    w.push_back(static_cast<u32>(q >> 32));
  }
  EXPECT_EQ(Feed(w), w.size());
  EXPECT_EQ(gs::GsInstance().Register(gs::reg::kFrame1), value);
  EXPECT_TRUE(gif::GifIdle());
}

TEST_F(VifTest, UnknownCodeIsCountedAndSkipped) {
  Feed({0x12000000u, MakeCode(cmd::kMark, 0, 7)});
  EXPECT_EQ(V().UnknownCodes(), 1u);
  // The MARK behind it took effect, so the unknown code was skipped as a single word without data.
  EXPECT_EQ(V().Regs().mark, 7u);
}

TEST_F(VifTest, FloatDataRoundTripsThroughUnpack) {
  Feed({MakeUnpack(UnpackFormat::kV4_32, 1, 18, false), FloatBits(512.0f), FloatBits(-512.0f), FloatBits(-1.0f),
        FloatBits(1.0f)});
  EXPECT_EQ(Mem(18).f[1], -512.0f);
}

}  // namespace

namespace {

// A 32-bit stream fed whole (its elements copied straight from the packet) and fed a word at a
// time (each element assembled from its words) leaves the same memory and the same state, also
// with a skipping cycle, an interrupt code after the data and an element cut across two feeds.
TEST_F(VifTest, WholeElementsAndWordByWordFeedsWriteTheSame) {
  // WL 1 and CL 3: one quadword is written and two are skipped.
  std::vector<u32> stream = {MakeCode(cmd::kStcycl, 0, 0x0103)};
  u32 next = 1;
  for (UnpackFormat f : {UnpackFormat::kV4_32, UnpackFormat::kV3_32, UnpackFormat::kV2_32}) {
    const u32 n = f == UnpackFormat::kV4_32 ? 4 : f == UnpackFormat::kV3_32 ? 3 : 2;
    // Five elements at a stride of three cover 13 quadwords. The runs start at 160, 120 and 80, so
    // they stay clear of each other.
    stream.push_back(MakeUnpack(f, 5, 40 * n, false));
    for (u32 i = 0; i < 5 * n; ++i) stream.push_back(next++ * 0x01010101u);
  }
  stream.push_back(MakeCode(cmd::kStcycl, 0, 0x0101));
  // Bit 31 of a code is its interrupt bit, so the VIF stalls once this unpack's data is in.
  stream.push_back(MakeUnpack(UnpackFormat::kV4_32, 2, 300, false) | 0x80000000u);
  for (u32 i = 0; i < 8; ++i) stream.push_back(0xA0000000u + i);
  stream.push_back(MakeCode(cmd::kMark, 0, 9));

  // Decodes the stream from a fresh state in cuts of at most `piece` words and returns the memory
  // it wrote. SetUp is called directly because several runs share one test.
  auto run = [&](size_t piece) {
    SetUp();
    std::vector<vu::Qword> memory;
    size_t at = 0;
    while (at < stream.size()) {
      const size_t n = std::min(piece, stream.size() - at);
      // Advances by what was taken and not by what was offered. Even the run with one large cut
      // needs a second round, because the interrupt stops it before the last MARK.
      at += V().Feed(stream.data() + at, n);
      if (V().TakeInterrupt()) V().CancelStall();
    }
    for (u32 a = 0; a < 320; ++a) memory.push_back(Mem(a));
    return memory;
  };
  const auto whole = run(stream.size()), words = run(1), cut = run(7);
  for (u32 a = 0; a < whole.size(); ++a) {
    EXPECT_EQ(std::memcmp(&whole[a], &words[a], sizeof(vu::Qword)), 0) << a;
    EXPECT_EQ(std::memcmp(&whole[a], &cut[a], sizeof(vu::Qword)), 0) << a;
  }
  EXPECT_EQ(whole[40 * 4].u[0], 0x01010101u);
  EXPECT_EQ(whole[40 * 4 + 1].u[0], 0u) << "the cycle writes one of every three quadwords";
  // The second V4-32 element consists of data words 4 to 7, so its w is 0xA0000007.
  EXPECT_EQ(whole[300 + 1].u[3], 0xA0000007u);
}

// Every format, signed and unsigned, with a zero mask now and then, and elements that end inside
// a word, also under a skipping write cycle: the packet-at-once decoding and the word-by-word path write the same
// quadwords, whether the stream comes whole, a word at a time or in cuts of 5 and 7 words.
TEST_F(VifTest, EveryFormatDecodesTheSameWholeOrWordByWord) {
  const UnpackFormat formats[] = {
      UnpackFormat::kS32,   UnpackFormat::kS16,   UnpackFormat::kS8,    UnpackFormat::kV2_32, UnpackFormat::kV2_16,
      UnpackFormat::kV2_8,  UnpackFormat::kV3_32, UnpackFormat::kV3_16, UnpackFormat::kV3_8,  UnpackFormat::kV4_32,
      UnpackFormat::kV4_16, UnpackFormat::kV4_8,  UnpackFormat::kV4_5};
  // A zero mask selects the data for every field, so masked unpacks go through the mask handling
  // and still write plain data.
  std::vector<u32> stream = {MakeCode(cmd::kStcycl, 0, 0x0101), MakeCode(cmd::kStmask, 0, 0), 0u};
  u32 seed = 99, address = 0;
  for (UnpackFormat f : formats)
    for (bool isUnsigned : {false, true})
      for (bool masked : {false, true}) {
        const u32 fmt = u32(f);
        const u32 vn = (fmt >> 2) & 3, vl = fmt & 3;
        // vn + 1 is the number of fields and 32 >> vl the bits of each. V4-5 is the exception,
        // with 16 bits for the whole element. Seven V3-16 elements of 48 bits make 336 bits, which
        // the loop below rounds up to 11 words.
        const u32 bits = vl == 3 ? 16 : (vn + 1) * (32u >> vl);
        const u32 num = 7;
        stream.push_back(MakeUnpack(f, num, address, false, isUnsigned, masked));
        for (u32 w = 0; w < (num * bits + 31) / 32; ++w) {
          // A fixed generator: unsigned arithmetic wraps by definition, so each run of the test
          // sees the same data and a failure can be repeated.
          seed = seed * 1664525u + 1013904223u;
          stream.push_back(seed);
        }
        address += num;
      }
  // Skipping writes (two of every five quadwords), elements ending inside words.
  stream.push_back(MakeCode(cmd::kStcycl, 0, 0x0205));
  for (UnpackFormat f : {UnpackFormat::kV3_16, UnpackFormat::kV3_8, UnpackFormat::kS16, UnpackFormat::kV4_5}) {
    const u32 fmt = u32(f);
    const u32 vn = (fmt >> 2) & 3, vl = fmt & 3;
    const u32 bits = vl == 3 ? 16 : (vn + 1) * (32u >> vl);
    stream.push_back(MakeUnpack(f, 7, address, false));
    for (u32 w = 0; w < (7 * bits + 31) / 32; ++w) stream.push_back(seed = seed * 1664525u + 1013904223u);
    // Seven elements in pairs need four groups, each five quadwords apart, so the next format
    // starts 20 further on.
    address += 4 * 5;
  }
  auto run = [&](size_t piece) {
    SetUp();
    std::vector<vu::Qword> memory;
    size_t at = 0;
    while (at < stream.size()) {
      const size_t n = std::min(piece, stream.size() - at);
      at += V().Feed(stream.data() + at, n);
    }
    for (u32 a = 0; a < address; ++a) memory.push_back(Mem(a));
    return memory;
  };
  const auto whole = run(stream.size());
  for (size_t piece : {size_t(1), size_t(5), size_t(7)}) {
    const auto other = run(piece);
    for (u32 a = 0; a < address; ++a)
      ASSERT_EQ(std::memcmp(&whole[a], &other[a], sizeof(vu::Qword)), 0) << "quadword " << a << ", cuts of " << piece;
  }
  // S-8 signed, the first element: every field the sign-extended low byte.
  const u32 s8 = 2 * 4 * 7;
  // S-32 and S-16 come first with four runs of seven quadwords each, so S-8 starts at 56. An S
  // format copies its one value to all the fields, so x and w must match.
  EXPECT_EQ(whole[s8].u[0], whole[s8].u[3]);
}

}  // namespace

namespace {

// Feeds `stream` in cuts of `piece` words (cancelling every stall) from a fresh VIF1 and VU1.
void FeedInPieces(vif::Vif& v, const std::vector<u32>& stream, size_t piece) {
  // The loop ends only if each round moves forward, so a stall has to be cancelled as soon as its
  // interrupt is seen; otherwise Feed would go on taking nothing.
  size_t at = 0;
  while (at < stream.size()) {
    const size_t n = std::min(piece, stream.size() - at);
    at += v.Feed(stream.data() + at, n);
    if (v.TakeInterrupt()) v.CancelStall();
  }
}

// Long runs of every format, signed and unsigned, that start near the end of VU1 memory and wrap
// to its start, under consecutive, equal-group and skipping write cycles: the runs cut into spans
// (with the vector forms and their scalar tails) write what the word-by-word path writes.
TEST_F(VifTest, LongRunsThatWrapTheMemoryDecodeTheSameWholeOrWordByWord) {
  const UnpackFormat formats[] = {
      UnpackFormat::kS32,   UnpackFormat::kS16,   UnpackFormat::kS8,    UnpackFormat::kV2_32, UnpackFormat::kV2_16,
      UnpackFormat::kV2_8,  UnpackFormat::kV3_32, UnpackFormat::kV3_16, UnpackFormat::kV3_8,  UnpackFormat::kV4_32,
      UnpackFormat::kV4_16, UnpackFormat::kV4_8,  UnpackFormat::kV4_5};
  struct Cycle {
    u32 stcycl;  // WL << 8 | CL
    const char* what;
  } cycles[] = {{0x0101, "consecutive"}, {0x0404, "groups of four"}, {0x0203, "two of every three"}};
  u32 seed = 7;
  for (const Cycle& c : cycles)
    for (UnpackFormat f : formats)
      for (bool isUnsigned : {false, true})
        for (u32 num : {1u, 3u, 4u, 5u, 37u, 256u}) {
          const u32 fmt = u32(f);
          const u32 vn = (fmt >> 2) & 3, vl = fmt & 3;
          const u32 bits = vl == 3 ? 16 : (vn + 1) * (32u >> vl);
          // Nine quadwords before the end, so the runs of 37 and 256 cross it while the short ones
          // stop in front of it. The count of 256 is encoded as 0 by the mask with 0xFF below.
          const u32 start = vu::kVu1DataQwords - 9;
          std::vector<u32> stream = {MakeCode(cmd::kStcycl, 0, c.stcycl),
                                     MakeUnpack(f, num & 0xFF, start, false, isUnsigned)};
          for (u32 w = 0; w < (num * bits + 31) / 32; ++w) {
            seed = seed * 1664525u + 1013904223u;
            stream.push_back(seed);
          }
          stream.push_back(MakeCode(cmd::kMark, 0, 0x55));
          auto run = [&](size_t piece) {
            SetUp();
            // Each quadword is filled with a value holding its own address. Quadwords skipped by
            // the cycle and fields left alone by V2 and V3 must keep it, so a stray write shows up
            // as a difference between the runs.
            for (u32 a = 0; a < vu::kVu1DataQwords; ++a)
              for (u32 i = 0; i < 4; ++i) Mem(a).u[i] = 0xC0DE0000u + a;
            FeedInPieces(V(), stream, piece);
            // The MARK is found only if the data before it was counted to the exact word.
            EXPECT_EQ(V().Regs().mark, 0x55u);
            std::vector<vu::Qword> memory(vu::kVu1DataQwords);
            for (u32 a = 0; a < vu::kVu1DataQwords; ++a) memory[a] = Mem(a);
            return memory;
          };
          const auto whole = run(stream.size()), words = run(1), cut = run(6);
          for (u32 a = 0; a < vu::kVu1DataQwords; ++a) {
            ASSERT_EQ(std::memcmp(&whole[a], &words[a], sizeof(vu::Qword)), 0)
                << c.what << " format " << fmt << (isUnsigned ? " unsigned" : " signed") << " num " << num
                << " quadword " << a;
            ASSERT_EQ(std::memcmp(&whole[a], &cut[a], sizeof(vu::Qword)), 0) << c.what << " cuts of 6, quadword " << a;
          }
          // Consecutive writes put element 9 on quadword 0. With two of every three written it is
          // element 6, since three groups of three quadwords fill the nine before the end.
          if (num >= 9) {
            EXPECT_NE(whole[0].u[0], 0xC0DE0000u) << "the run wraps to the start of memory";
          }
        }
}

// Sign extension of the 8- and 16-bit vector formats at the edges of their ranges.
TEST_F(VifTest, NarrowVectorFormatsExtendTheirSign) {
  Feed({MakeUnpack(UnpackFormat::kV4_8, 4, 0, false), 0x7F80FF00u, 0x01FE817Eu, 0x00000000u, 0xFFFFFFFFu,
        MakeUnpack(UnpackFormat::kV4_16, 1, 4, false), 0x80007FFFu, 0x0001FFFFu,
        MakeUnpack(UnpackFormat::kV4_16, 1, 5, false, true), 0x80007FFFu, 0x0001FFFFu});
  // The bytes of 0x7F80FF00 from the low end are 00, FF, 80 and 7F, or 0, -1, -128 and 127. The
  // last two rows decode the same 16-bit data signed and unsigned: 0x8000 becomes 0xFFFF8000 or
  // stays 0x8000.
  const u32 expect[][4] = {{0, 0xFFFFFFFFu, 0xFFFFFF80u, 0x7F},
                           {0x7E, 0xFFFFFF81u, 0xFFFFFFFEu, 1},
                           {0, 0, 0, 0},
                           {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                           {0x7FFF, 0xFFFF8000u, 0xFFFFFFFFu, 1},
                           {0x7FFF, 0x8000, 0xFFFF, 1}};
  for (u32 a = 0; a < 6; ++a)
    for (u32 f = 0; f < 4; ++f) EXPECT_EQ(Mem(a).u[f], expect[a][f]) << "quadword " << a << " field " << f;
}

// DIRECT data reaches the GIF whole, from any word alignment and cut anywhere, with the same
// register writes as quadword by quadword; MPG words wrap at the end of micro memory.
TEST_F(VifTest, DirectAndMpgDataFedWholeOrCutWriteTheSame) {
  const u32 regs[] = {gs::reg::kFrame1, gs::reg::kZbuf1, gs::reg::kScissor1, gs::reg::kTest1, gs::reg::kAlpha1};
  u64 tag[2];
  gif::EncodeTag(gif::MakeTag(5, true, gif::Format::kPacked, {gif::desc::kAd}), tag[0], tag[1]);
  const u32 mpgAddress = vu::kVu1MicroBytes / 8 - 1;  // the last doubleword: the rest wraps to 0
  // Leading NOPs move the DIRECT data through all four word positions in a quadword; with three of
  // them it starts on a boundary.
  for (u32 lead : {0u, 1u, 2u, 3u}) {
    std::vector<u32> w(lead, MakeCode(cmd::kNop));
    // Six quadwords: the tag and its five pairs of register value and register number.
    w.push_back(MakeCode(cmd::kDirect, 0, 6));
    std::vector<u64> q = {tag[0], tag[1]};
    for (u32 i = 0; i < 5; ++i) {
      // The values differ for each register and each lead, so a register written with another's
      // value is noticed.
      q.push_back(0x0123456789ABCDEFull * (i + 1) + lead);
      q.push_back(regs[i]);
    }
    for (u64 v : q) {
      w.push_back(static_cast<u32>(v));
      w.push_back(static_cast<u32>(v >> 32));
    }
    w.push_back(MakeCode(cmd::kMpg, 3, mpgAddress));
    for (u32 i = 0; i < 6; ++i) w.push_back(0x11111111u * (i + 1) + lead);
    w.push_back(MakeCode(cmd::kMark, 0, lead));
    for (u32 shift : {0u, 1u})
      for (size_t piece : {w.size(), size_t(1), size_t(3), size_t(5)}) {
        gs::GsInstance().Reset();
        gif::GifReset();
        SetUp();
        // Behind `shift` words of padding, so both alignments of the quadwords to 8 bytes are fed.
        std::vector<u32> buffer(shift, 0u);
        buffer.insert(buffer.end(), w.begin(), w.end());
        const u32* base = buffer.data() + shift;
        // No code here carries the interrupt bit, so the loop can run without cancelling stalls.
        size_t at = 0;
        while (at < w.size()) at += V().Feed(base + at, std::min(piece, w.size() - at));
        for (u32 i = 0; i < 5; ++i) {
          EXPECT_EQ(gs::GsInstance().Register(regs[i]), q[2 + 2 * i])
              << "lead " << lead << " shift " << shift << " cuts of " << piece;
        }
        // An idle GIF shows that the tag's five loops were all filled, with no quadword lost or
        // left over at a cut.
        EXPECT_TRUE(gif::GifIdle());
        EXPECT_EQ(V().Regs().mark, lead);
        const u8* m = vu::Vu1Instance().Micro();
        for (u32 i = 0; i < 6; ++i) {
          u32 word;
          // The first two words land in the last doubleword. From the third on, the byte offset
          // reaches the size of micro memory and the remainder brings it back to 0.
          std::memcpy(&word, m + (mpgAddress * 8 + 4 * i) % vu::kVu1MicroBytes, 4);
          EXPECT_EQ(word, 0x11111111u * (i + 1) + lead) << "MPG word " << i;
        }
      }
  }
}

}  // namespace
