#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>

#include "ipu_test_support.h"
#include "platform/ipu/mpeg_tables.h"

namespace {

using ipu::Command;
using ipu::IpuCore;
using ipu::MakeCommand;
using ipu_test::Bytes;
using ipu_test::Stream;

u32 Feed(IpuCore& core, const Bytes& bytes) {
  const auto q = ipu_test::Qwords(bytes);
  return static_cast<u32>(core.Feed(q.data(), q.size() / 2));
}

TEST(IpuCoreTest, ResetStateAndDefaultMatrices) {
  IpuCore core;
  EXPECT_FALSE(core.Busy());
  EXPECT_EQ(core.Control() & ~0u, 0u);
  EXPECT_EQ(core.InputQwords(), 0u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(core.IntraMatrix()[i], ipu::mpeg::kDefaultIntraMatrix[i]);
    EXPECT_EQ(core.NonIntraMatrix()[i], 16);
  }
  // RST through the control register does the same, and the writable fields stay as written.
  core.WriteControl(ipu::ctrl::kMp1 | ipu::ctrl::kAs | 0xF);  // IFC is not writable
  EXPECT_EQ(core.Control(), ipu::ctrl::kMp1 | ipu::ctrl::kAs);
}

TEST(IpuCoreTest, InputSideCountsAndBitPointer) {
  IpuCore core;
  core.Command(MakeCommand(Command::kBclr, 64));
  EXPECT_EQ(core.BitPointer() & 0x7F, 64u);
  EXPECT_TRUE(core.Top() >> 63);  // nothing held
  Bytes bytes(16 * 12);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i);
  // Ten quadwords fit: two in the bit buffer (FP), eight in the FIFO (IFC).
  EXPECT_EQ(Feed(core, bytes), ipu::kInputQwords);
  EXPECT_EQ(core.BitPointer(), 64u | 8u << 8 | 2u << 16);
  EXPECT_EQ(core.Control() & ipu::ctrl::kIfcMask, 8u);
  // The next 32 bits from bit 64: bytes 8..11, most significant first.
  EXPECT_EQ(core.Top(), 0x08090A0Bu);
  // FDEC skips FB bits and gives the 32 after them without taking them.
  ASSERT_TRUE(core.Command(MakeCommand(Command::kFdec, 8)));
  EXPECT_FALSE(core.Busy());
  EXPECT_EQ(core.CommandResult(), 0x090A0B0Cu);
  EXPECT_EQ(core.BitPointer() & 0x7F, 72u);
  // Skipping past the first quadword frees it.
  core.Command(MakeCommand(Command::kFdec, 56));
  EXPECT_EQ(core.BitPointer(), 0u | 7u << 8 | 2u << 16);
  EXPECT_EQ(core.InputQwords(), 9u);
  EXPECT_EQ(core.CommandResult(), 0x10111213u);
  // BCLR empties it.
  core.Command(MakeCommand(Command::kBclr, 0));
  EXPECT_EQ(core.InputQwords(), 0u);
}

TEST(IpuCoreTest, FdecWaitsForItsBitsAndCommandsWhileBusyAreIgnored) {
  IpuCore core;
  core.Command(MakeCommand(Command::kBclr, 0));
  ASSERT_TRUE(core.Command(MakeCommand(Command::kFdec, 40)));
  EXPECT_TRUE(core.Busy());
  EXPECT_TRUE(core.CommandResult() >> 63);
  EXPECT_FALSE(core.Command(MakeCommand(Command::kFdec, 0)));  // ignored while busy
  Bytes bytes(16, 0);
  bytes[5] = 0xAB;
  bytes[8] = 0xCD;
  Feed(core, bytes);  // 128 bits: 40 skipped, 32 read
  EXPECT_FALSE(core.Busy());
  EXPECT_EQ(core.CommandResult(), 0xAB0000CDu);
  EXPECT_TRUE(core.TakeInterrupt());
  EXPECT_FALSE(core.TakeInterrupt());
}

struct VdecCase {
  const char* name;
  u32 tbl;
  ipu::PictureType type;
  u32 bits, length;
  s16 value;
};

TEST(IpuCoreTest, VdecDecodesEveryTableAndConsumesTheCode) {
  const VdecCase cases[] = {
      {"increment 1", 0, ipu::PictureType::kI, 0b1, 1, 1},
      {"increment 33", 0, ipu::PictureType::kI, 0b00000011000, 11, 33},
      {"stuffing", 0, ipu::PictureType::kI, 0b00000001111, 11, ipu::mpeg::kMbaStuffing},
      {"escape", 0, ipu::PictureType::kI, 0b00000001000, 11, ipu::mpeg::kMbaEscape},
      {"I quant", 1, ipu::PictureType::kI, 0b01, 2, ipu::mpeg::mb::kQuant | ipu::mpeg::mb::kIntra},
      {"P not coded", 1, ipu::PictureType::kP, 0b001, 3, ipu::mpeg::mb::kMotionForward},
      {"B backward", 1, ipu::PictureType::kB, 0b010, 3, ipu::mpeg::mb::kMotionBackward},
      {"D intra", 1, ipu::PictureType::kD, 0b1, 1, ipu::mpeg::mb::kIntra},
      {"motion -16", 2, ipu::PictureType::kP, 0b00000011001, 11, -16},
      {"motion 5", 2, ipu::PictureType::kP, 0b00001010, 8, 5},
      {"dmv -1", 3, ipu::PictureType::kP, 0b11, 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IpuCore core;
    core.WriteControl(static_cast<u32>(c.type) << ipu::ctrl::kPctShift | ipu::ctrl::kMp1);
    core.Command(MakeCommand(Command::kBclr, 0));
    // Three skipped bits, the code, then ones.
    Feed(core, Stream({{0b101, 3}, {c.bits, c.length}, {0xFFFF, 16}}));
    ASSERT_TRUE(core.Command(MakeCommand(Command::kVdec, 3 | c.tbl << 26)));
    EXPECT_FALSE(core.Busy());
    EXPECT_EQ(core.Control() & ipu::ctrl::kEcd, 0u);
    const u32 result = static_cast<u32>(core.CommandResult());
    EXPECT_EQ(static_cast<s16>(result & 0xFFFF), c.value);
    EXPECT_EQ(result >> 16, c.length);
    EXPECT_EQ(core.BitPointer() & 0x7F, 3 + c.length);
  }
}

// Fields read from the held bits (PeekAt, VdecAt) and consumed in one step leave the engine as
// the FDEC and VDEC commands that read them one at a time do, over random streams and reads that
// cross quadwords.
TEST(IpuCoreTest, FieldsReadFromTheHeldBitsMatchTheCommandsThatReadThem) {
  std::mt19937 random(1180);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Bytes bytes(ipu::kInputQwords * 16);
    for (u8& b : bytes) b = static_cast<u8>(random());
    const auto type = static_cast<ipu::PictureType>(1 + random() % 3);
    const u32 firstBit = random() % 8 == 0 ? 5 : 0;
    IpuCore commands, held;
    for (IpuCore* core : {&commands, &held}) {
      core->WriteControl(static_cast<u32>(type) << ipu::ctrl::kPctShift);
      core->Command(MakeCommand(Command::kBclr, firstBit));
      ASSERT_EQ(Feed(*core, bytes), ipu::kInputQwords);
    }
    commands.TakeInterrupt();
    u32 pending = 0, count = 0, last = 0;
    for (int op = 0; op < 40; ++op) {
      SCOPED_TRACE(op);
      const bool vdec = random() % 2;
      if (vdec) {
        const auto table = static_cast<ipu::VdecTable>(random() % 3);
        s16 value = 0;
        u32 length = 0;
        if (!held.VdecAt(table, pending, value, length)) break;
        ASSERT_TRUE(commands.Command(MakeCommand(Command::kVdec, static_cast<u32>(table) << 26)));
        ASSERT_FALSE(commands.Busy());
        EXPECT_EQ(static_cast<u32>(commands.CommandResult()), length << 16 | static_cast<u16>(value));
        pending += length;
        last = length << 16 | static_cast<u16>(value);
      } else {
        const u32 bits = 1 + random() % 32;
        if (pending + bits + 32 > held.HeldBits()) break;
        const u32 peeked = held.PeekAt(pending);
        EXPECT_EQ(static_cast<u32>(commands.Top()), peeked);
        ASSERT_TRUE(commands.Command(MakeCommand(Command::kFdec, bits)));
        ASSERT_FALSE(commands.Busy());
        pending += bits;
        last = held.PeekAt(pending);
        EXPECT_EQ(static_cast<u32>(commands.CommandResult()), last);
      }
      ++count;
      ASSERT_TRUE(commands.TakeInterrupt());
    }
    ASSERT_TRUE(held.ConsumeAsCommands(pending, count, last));
    EXPECT_EQ(held.BitPointer(), commands.BitPointer());
    EXPECT_EQ(held.Control(), commands.Control());
    EXPECT_EQ(held.CommandResult(), commands.CommandResult());
    EXPECT_EQ(held.Top(), commands.Top());
    EXPECT_EQ(held.InputQwords(), commands.InputQwords());
    EXPECT_EQ(held.CommandsDone(), commands.CommandsDone());
    EXPECT_EQ(held.TakeInterrupt(), count > 0);
  }
}

TEST(IpuCoreTest, ConsumingHeldBitsIsRefusedWhileACommandRunsOrPastTheHeldBits) {
  IpuCore core;
  core.Command(MakeCommand(Command::kBclr, 0));
  EXPECT_EQ(core.PeekAt(0), 0u);
  s16 value = 0;
  u32 length = 0;
  EXPECT_FALSE(core.VdecAt(ipu::VdecTable::kAddressIncrement, 0, value, length));  // nothing held
  Feed(core, Stream({{0b1, 1}, {0x7FFF, 15}}, false));
  EXPECT_EQ(core.HeldBits(), 128u);
  EXPECT_EQ(core.PeekAt(0), 0xFFFF0000u);
  EXPECT_EQ(core.PeekAt(120), 0u);  // past the held bits: zeros
  EXPECT_TRUE(core.VdecAt(ipu::VdecTable::kAddressIncrement, 0, value, length));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(core.VdecAt(ipu::VdecTable::kAddressIncrement, 100, value, length));  // fewer than 32 after
  EXPECT_FALSE(core.ConsumeAsCommands(129, 1, 0));
  EXPECT_EQ(core.BitPointer() & 0x7F, 0u);
  EXPECT_EQ(core.CommandsDone(), 0u);
  ASSERT_TRUE(core.ConsumeAsCommands(100, 2, 0x1234));
  EXPECT_EQ(core.BitPointer() & 0x7F, 100u);
  EXPECT_EQ(core.CommandResult(), 0x1234u);
  EXPECT_EQ(core.CommandsDone(), 2u);
  core.Command(MakeCommand(Command::kFdec, 0));  // waits for 32 bits: 28 are held
  ASSERT_TRUE(core.Busy());
  EXPECT_FALSE(core.ConsumeAsCommands(1, 1, 0));
  EXPECT_FALSE(core.ConsumeAsCommands(0, 0, 0));
  EXPECT_EQ(core.CommandsDone(), 2u);
  EXPECT_EQ(core.BitPointer() & 0x7F, 100u);
}

TEST(IpuCoreTest, VdecAtAStartCodeSetsScdAndOnGarbageEcd) {
  IpuCore core;
  core.Command(MakeCommand(Command::kBclr, 0));
  Feed(core, Stream({}, true));  // 00 00 01 B7
  core.Command(MakeCommand(Command::kVdec, 0));
  EXPECT_TRUE(core.Control() & ipu::ctrl::kScd);
  EXPECT_FALSE(core.Control() & ipu::ctrl::kEcd);

  core.Command(MakeCommand(Command::kBclr, 0));
  Feed(core, Stream({{0b0000000111, 10}, {0xFFFFFF, 24}}, false));  // not a motion code
  core.Command(MakeCommand(Command::kVdec, 2u << 26));
  EXPECT_TRUE(core.Control() & ipu::ctrl::kEcd);
  EXPECT_FALSE(core.Busy());
}

TEST(IpuCoreTest, SetiqLoadsZigzagOrderSetvqTheColourTableSetthTheThresholds) {
  IpuCore core;
  core.Command(MakeCommand(Command::kBclr, 0));
  Bytes matrix(64);
  for (int i = 0; i < 64; ++i) matrix[i] = static_cast<u8>(100 + i);
  Feed(core, matrix);
  core.Command(MakeCommand(Command::kSetiq, 1u << 27));  // non-intra
  for (int i = 0; i < 64; ++i) EXPECT_EQ(core.NonIntraMatrix()[ipu::mpeg::kZigzagScan[i]], 100 + i);
  EXPECT_EQ(core.IntraMatrix()[1], ipu::mpeg::kDefaultIntraMatrix[1]);

  Bytes clut(32);
  for (int i = 0; i < 16; ++i) {
    clut[i * 2] = static_cast<u8>(i);
    clut[i * 2 + 1] = 0x80;
  }
  core.Command(MakeCommand(Command::kBclr, 0));
  Feed(core, clut);
  core.Command(MakeCommand(Command::kSetvq));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(core.ColourTable()[i], 0x8000 | i);

  core.Command(MakeCommand(Command::kSetth, 0x100 << 16 | 0x20));
  EXPECT_EQ(core.GetThresholds().th0, 0x20u);
  EXPECT_EQ(core.GetThresholds().th1, 0x100u);
}

// One intra macroblock by hand: every block's DC only (size 0: the predictor stays 128, so every
// sample is 128), then each block's end of block.
void FlatMacroblock(mkdisc::BitWriter& w, bool quant) {
  w.PutCode("1");                 // address increment 1
  w.PutCode(quant ? "01" : "1");  // intra (with quantiser)
  if (quant) w.Put(5, 5);
  for (int b = 0; b < 6; ++b) {
    w.PutCode(b < 4 ? "100" : "00");  // DC size 0
    w.PutCode("10");                  // end of block
  }
}

TEST(IpuCoreTest, IdecOfFlatMacroblocksGivesTheConvertedColour) {
  IpuCore core;
  ipu_test::StartMpeg1(core);
  mkdisc::BitWriter w;
  for (int i = 0; i < 3; ++i) FlatMacroblock(w, i == 1);
  w.PutStartCode(0xB7);
  Bytes stream = w.Take();
  ASSERT_TRUE(core.Command(MakeCommand(Command::kIdec, 2u << 16)));
  const Bytes out = ipu_test::RunEngine(core, stream);
  ASSERT_EQ(out.size(), 3u * 1024);
  EXPECT_FALSE(core.Busy());
  EXPECT_TRUE(core.Control() & ipu::ctrl::kScd);
  EXPECT_EQ(core.MacroblocksOut(), 3u);
  const u32 expected = ipu::YcbcrToRgb(128, 128, 128) | 0x80000000u;
  const u32* px = reinterpret_cast<const u32*>(out.data());
  for (int i = 0; i < 3 * 256; ++i) ASSERT_EQ(px[i], expected) << i;
}

TEST(IpuCoreTest, IdecWithThresholdsSignAndSixteenBitOutput) {
  struct Case {
    u32 th0, th1;
    u32 options;
    bool rgb16;
    u32 expected;
  };
  const u32 grey = ipu::YcbcrToRgb(128, 128, 128);  // about 130 in each component
  const u32 g5 = (grey & 0xFF) >> 3;
  const Case cases[] = {
      {0, 0, 0, false, grey | 0x80000000u},
      {0, 200, 0, false, grey | 0x40000000u},  // translucent
      {200, 0, 0, false, 0},                   // transparent
      {0, 0, 1u << 25, false, (grey ^ 0x808080u) | 0x80000000u},
      {0, 0, 1u << 27, true, g5 | g5 << 5 | g5 << 10},
      {0, 256, 1u << 27, true, g5 | g5 << 5 | g5 << 10 | 0x8000u},
  };
  for (const auto& c : cases) {
    IpuCore core;
    ipu_test::StartMpeg1(core);
    core.Command(MakeCommand(Command::kSetth, c.th1 << 16 | c.th0));
    mkdisc::BitWriter w;
    FlatMacroblock(w, false);
    w.PutStartCode(0xB7);
    core.Command(MakeCommand(Command::kIdec, 2u << 16 | c.options));
    const Bytes out = ipu_test::RunEngine(core, w.Take());
    if (c.rgb16) {
      ASSERT_EQ(out.size(), 512u);
      EXPECT_EQ(out[0] | out[1] << 8, c.expected);
    } else {
      ASSERT_EQ(out.size(), 1024u);
      u32 first;
      std::memcpy(&first, out.data(), 4);
      EXPECT_EQ(first, c.expected);
    }
  }
}

TEST(IpuCoreTest, DitherSpreadsAFlatColourOverNeighbouringLevels) {
  // A grey between two 5-bit levels: with dither the pixels of a 4 x 4 tile take both levels and
  // average near the true value; without it they all truncate to the lower one.
  ipu::YcbcrMacroblock mb;
  std::memset(mb.y, 126, sizeof mb.y);
  std::memset(mb.cb, 128, sizeof mb.cb);
  std::memset(mb.cr, 128, sizeof mb.cr);
  u16 plain[256], dithered[256];
  ipu::ConvertToRgb16(mb, {}, false, false, plain);
  ipu::ConvertToRgb16(mb, {}, false, true, dithered);
  const u32 red = ipu::YcbcrToRgb(126, 128, 128) & 0xFF;
  double sum = 0;
  std::set<int> levels;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(plain[i] & 31, static_cast<int>(red >> 3));
    levels.insert(dithered[i] & 31);
    sum += (dithered[i] & 31) * 8;
  }
  EXPECT_EQ(levels.size(), 2u);
  EXPECT_NEAR(sum / 256, red - 4.0, 3.0);  // the dither's mean -0.5, truncation's -3.5
}

// The conversion taking sixteen pixels a step (where the processor has AVX2) or eight, while it
// lives.
struct WideColour {
  explicit WideColour(bool on) : was(ipu::SetWideColourConversion(on)) {}
  ~WideColour() { ipu::SetWideColourConversion(was); }
  WideColour(const WideColour&) = delete;
  WideColour& operator=(const WideColour&) = delete;
  bool was;
};

// A macroblock's samples widened to 16 bits, as IDEC's inverse DCT gives them to the conversion.
struct WideSamples {
  explicit WideSamples(const ipu::YcbcrMacroblock& mb) {
    std::copy(std::begin(mb.y), std::end(mb.y), y);
    std::copy(std::begin(mb.cb), std::end(mb.cb), cb);
    std::copy(std::begin(mb.cr), std::end(mb.cr), cr);
  }
  ipu::YcbcrSamples View() const { return {y, cb, cr}; }
  s16 y[256], cb[64], cr[64];
};

ipu::YcbcrMacroblock RandomMacroblock(std::mt19937& random) {
  ipu::YcbcrMacroblock mb;
  for (auto& v : mb.y) v = static_cast<u8>(random());
  for (auto& v : mb.cb) v = static_cast<u8>(random());
  for (auto& v : mb.cr) v = static_cast<u8>(random());
  return mb;
}

// Sixteen-bit output pixel by pixel from the one-pixel conversion and the documented rules, over
// random macroblocks and every combination of thresholds, sign and dither.
TEST(IpuCoreTest, SixteenBitConversionFollowsTheOnePixelRulesEverywhere) {
  // Both ways of the conversion: sixteen pixels a step (where the processor has AVX2) and eight.
  for (const bool wide : {true, false}) {
    const WideColour conversion(wide);
    std::mt19937 random(7);
    const ipu::Thresholds kThresholds[] = {{0, 0}, {40, 120}, {0, 511}, {256, 300}, {511, 511}};
    for (int round = 0; round < 40; ++round) {
      const ipu::YcbcrMacroblock mb = RandomMacroblock(random);
      for (const auto& th : kThresholds)
        for (const bool sign : {false, true})
          for (const bool dither : {false, true}) {
            u16 out[256], fromSamples[256];
            ipu::ConvertToRgb16(mb, th, sign, dither, out);
            ipu::ConvertToRgb16(WideSamples(mb).View(), th, sign, dither, fromSamples);
            ASSERT_TRUE(std::equal(std::begin(out), std::end(out), fromSamples)) << "from 16-bit samples";
            for (u32 i = 0; i < 256; ++i) {
              const u32 x = i & 15, y = i >> 4, c = (y >> 1) * 8 + (x >> 1);
              const u32 rgb = ipu::YcbcrToRgb(mb.y[i], mb.cb[c], mb.cr[c]);
              const u32 r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb >> 16;
              u16 expected = 0;
              if (!(r < th.th0 && g < th.th0 && b < th.th0)) {
                const int d = dither ? ipu::DitherOffset(x, y) : 0;
                const auto five = [&](u32 v) {
                  return static_cast<u16>(std::clamp(static_cast<int>(sign ? v ^ 0x80 : v) + d, 0, 255) >> 3);
                };
                const bool translucent = r < th.th1 && g < th.th1 && b < th.th1;
                expected = static_cast<u16>(five(r) | five(g) << 5 | five(b) << 10 | (translucent ? 0x8000 : 0));
              }
              ASSERT_EQ(out[i], expected) << "pixel " << i << " sign " << sign << " dither " << dither;
            }
          }
    }
  }
}

// Thirty-two-bit output pixel by pixel from the one-pixel conversion and the documented rules.
TEST(IpuCoreTest, ThirtyTwoBitConversionFollowsTheOnePixelRulesEverywhere) {
  // Both ways of the conversion: sixteen pixels a step (where the processor has AVX2) and eight.
  for (const bool wide : {true, false}) {
    const WideColour conversion(wide);
    std::mt19937 random(11);
    const ipu::Thresholds kThresholds[] = {{0, 0}, {40, 120}, {0, 511}, {256, 300}, {511, 511}, {90, 60}};
    for (int round = 0; round < 40; ++round) {
      const ipu::YcbcrMacroblock mb = RandomMacroblock(random);
      for (const auto& th : kThresholds)
        for (const bool sign : {false, true}) {
          u32 out[256], fromSamples[256];
          ipu::ConvertToRgb32(mb, th, sign, out);
          ipu::ConvertToRgb32(WideSamples(mb).View(), th, sign, fromSamples);
          ASSERT_TRUE(std::equal(std::begin(out), std::end(out), fromSamples)) << "from 16-bit samples";
          for (u32 i = 0; i < 256; ++i) {
            const u32 x = i & 15, y = i >> 4, c = (y >> 1) * 8 + (x >> 1);
            const u32 rgb = ipu::YcbcrToRgb(mb.y[i], mb.cb[c], mb.cr[c]);
            const u32 r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb >> 16;
            u32 expected = 0;
            if (!(r < th.th0 && g < th.th0 && b < th.th0)) {
              const bool translucent = r < th.th1 && g < th.th1 && b < th.th1;
              expected = (sign ? rgb ^ 0x808080u : rgb) | (translucent ? 0x40000000u : 0x80000000u);
            }
            ASSERT_EQ(out[i], expected) << "pixel " << i << " sign " << sign;
          }
        }
    }
  }
}

// Every luma, Cb and Cr value together through the eight-lane conversion: the colours of the
// one-pixel rule, in 65536 macroblocks (each chroma pair of a macroblock covers four lumas, and 64
// macroblocks take a set of 64 chroma pairs through all 256 lumas).
TEST(IpuCoreTest, EveryColourConvertsAsTheOnePixelRuleSays) {
  // Both ways of the conversion: sixteen pixels a step (where the processor has AVX2) and eight.
  for (const bool wide : {true, false}) {
    const WideColour conversion(wide);
    ipu::YcbcrMacroblock mb;
    u32 out[256];
    for (u32 m = 0; m < 65536; ++m) {
      const u32 group = m / 64, lumaBase = (m % 64) * 4;
      for (u32 c = 0; c < 64; ++c) {
        const u32 pair = group * 64 + c;
        mb.cb[c] = static_cast<u8>(pair & 0xFF);
        mb.cr[c] = static_cast<u8>(pair >> 8);
      }
      for (u32 i = 0; i < 256; ++i) {
        const u32 x = i & 15, y = i >> 4;
        mb.y[i] = static_cast<u8>(lumaBase + (y & 1) * 2 + (x & 1));
      }
      ipu::ConvertToRgb32(mb, {}, false, out);
      u32 fromSamples[256];
      ipu::ConvertToRgb32(WideSamples(mb).View(), {}, false, fromSamples);
      for (u32 i = 0; i < 256; ++i) {
        const u32 x = i & 15, y = i >> 4, c = (y >> 1) * 8 + (x >> 1);
        ASSERT_EQ(out[i] & 0xFFFFFFu, ipu::YcbcrToRgb(mb.y[i], mb.cb[c], mb.cr[c]))
            << "y " << int(mb.y[i]) << " cb " << int(mb.cb[c]) << " cr " << int(mb.cr[c]);
        ASSERT_EQ(fromSamples[i], out[i]) << "from 16-bit samples, pixel " << i;
      }
    }
  }
}

TEST(IpuCoreTest, ErrorsEndTheCommandWithEcd) {
  // A DCT code past the 64th coefficient, and a code that is in no table.
  const Bytes runPast = [] {
    mkdisc::BitWriter w;
    w.PutCode("1");
    w.PutCode("1");
    w.PutCode("100");
    for (int i = 0; i < 3; ++i) {
      w.PutCode("0000 01");  // escape, run 31, level 1: three of them pass coefficient 63
      w.Put(31, 6);
      w.Put(1, 8);
    }
    w.Put(0xFFFFFFFF, 32);
    return w.Take();
  }();
  const Bytes noCode = Stream({{1, 1}, {0, 8}, {0xFFFFFF, 24}}, false);  // type "0000 0000": no code
  for (const Bytes* stream : {&runPast, &noCode}) {
    IpuCore core;
    ipu_test::StartMpeg1(core);
    core.Command(MakeCommand(Command::kIdec, 2u << 16));
    const Bytes out = ipu_test::RunEngine(core, *stream);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(core.Busy());
    EXPECT_TRUE(core.Control() & ipu::ctrl::kEcd);
  }
}

TEST(IpuCoreTest, BdecIntraAndNonIntraMacroblocks) {
  // Non-intra: coded block pattern 60 ("111": blocks 0-3), each block one coefficient "1s" as the
  // first (run 0, level +1) then end of block. MPEG-1, quantiser code 4.
  IpuCore core;
  ipu_test::StartMpeg1(core);
  mkdisc::BitWriter w;
  w.PutCode("111");
  for (int b = 0; b < 4; ++b) {
    w.Put(0b10, 2);  // "1s", s = 0
    w.PutCode("10");
  }
  w.PutStartCode(0x01);
  core.Command(MakeCommand(Command::kBdec, 4u << 16));
  Bytes out = ipu_test::RunEngine(core, w.Take());
  ASSERT_EQ(out.size(), 768u);
  EXPECT_EQ((core.Control() >> ipu::ctrl::kCbpShift) & 0x3F, 60u);
  EXPECT_TRUE(core.Control() & ipu::ctrl::kScd);  // the slice start code follows
  // DC of ((2 x 1 + 1) x 4 x 16) / 16 = 12, made odd: 11; a flat 11 / 8 rounds to 1.
  const s16* v = reinterpret_cast<const s16*>(out.data());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(v[i], 1) << i;
  for (int i = 256; i < 384; ++i) EXPECT_EQ(v[i], 0) << i;  // chroma not coded

  // Intra with DC reset: flat 128 samples, the predictor's start value.
  ipu_test::StartMpeg1(core);
  mkdisc::BitWriter intra;
  for (int b = 0; b < 6; ++b) {
    intra.PutCode(b < 4 ? "100" : "00");
    intra.PutCode("10");
  }
  intra.PutStartCode(0xB7);
  core.Command(MakeCommand(Command::kBdec, 2u << 16 | 1u << 26 | 1u << 27));
  out = ipu_test::RunEngine(core, intra.Take());
  ASSERT_EQ(out.size(), 768u);
  v = reinterpret_cast<const s16*>(out.data());
  for (int i = 0; i < 384; ++i) EXPECT_EQ(v[i], 128) << i;
  EXPECT_EQ((core.Control() >> ipu::ctrl::kCbpShift) & 0x3F, 0x3Fu);
}

// A block decode that ends with an error leaves coefficients written; the next block decode (no
// reset between) must start from cleared blocks all the same.
TEST(IpuCoreTest, BdecAfterOneEndedMidBlockStartsFromClearedCoefficients) {
  const auto nonIntra = [](bool fail) {
    mkdisc::BitWriter w;
    w.PutCode("111");  // blocks 0-3
    for (int b = 0; b < 4; ++b) {
      w.Put(0b10, 2);  // "1s": run 0, level +1
      if (fail) {
        for (const u32 run : {10u, 31u, 31u}) {  // levels at 11 and 43, then a run past 63
          w.PutCode("0000 01");
          w.Put(run, 6);
          w.Put(100, 8);
        }
        break;
      }
      w.PutCode("10");
    }
    w.PutStartCode(0x01);
    return w.Take();
  };
  IpuCore core;
  ipu_test::StartMpeg1(core);
  core.Command(MakeCommand(Command::kBdec, 4u << 16));
  EXPECT_TRUE(ipu_test::RunEngine(core, nonIntra(true)).empty());
  EXPECT_TRUE(core.Control() & ipu::ctrl::kEcd);
  core.Command(MakeCommand(Command::kBclr, 0));
  core.Command(MakeCommand(Command::kBdec, 4u << 16));
  const Bytes out = ipu_test::RunEngine(core, nonIntra(false));
  ASSERT_EQ(out.size(), 768u);
  const s16* v = reinterpret_cast<const s16*>(out.data());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(v[i], 1) << i;  // as BdecIntraAndNonIntraMacroblocks
  for (int i = 256; i < 384; ++i) EXPECT_EQ(v[i], 0) << i;
}

// Block decodes one after another with changing coded blocks and DCT types, and an IDEC between:
// every block not coded is zeros in each output, whatever the outputs before held there.
TEST(IpuCoreTest, BdecBlocksNotCodedAreZeroAfterEveryEarlierOutput) {
  const auto codeOf = [](u32 cbp) {
    for (const ipu::mpeg::VlcCode& c : ipu::mpeg::kCodedBlockPattern)
      if (static_cast<u32>(c.value) == cbp) return c.bits;
    return "";
  };
  struct Step {
    u32 cbp;
    bool field;
    bool idecBefore;
    bool outside = false;  // made in a reader's memory (SetOutputTarget), which it then reuses
  };
  const Step steps[] = {
      {63, false, false},      {33, false, false},     {33, true, false},  {3, false, false},       {60, true, false},
      {1, false, false},       {62, true, false},      {2, true, false},   {32, false, true},       {63, true, false},
      {12, true, false},       {48, false, false},     {63, false, false}, {0, false, false, true}, {0, false, false},
      {63, true, false, true}, {1, true, false, true}, {33, true, false},  {0, true, false, true},  {2, true, false}};
  IpuCore core;
  ipu_test::StartMpeg1(core);
  alignas(16) u8 outside[768];
  for (const Step& step : steps) {
    if (step.outside) {
      // Whatever the reader left in its memory since the unit last wrote there.
      std::memset(outside, 0x5A, sizeof outside);
      core.SetOutputTarget(outside);
    }
    if (step.idecBefore) {
      // A flat intra macroblock through IDEC fills the output side with RGBA.
      core.Command(MakeCommand(Command::kBclr, 0));
      core.Command(MakeCommand(Command::kIdec, 2u << 16));
      const Bytes idec = Stream({{1, 1},
                                 {1, 1},
                                 {0b100, 3},
                                 {0b10, 2},
                                 {0b100, 3},
                                 {0b10, 2},
                                 {0b100, 3},
                                 {0b10, 2},
                                 {0b100, 3},
                                 {0b10, 2},
                                 {0b00, 2},
                                 {0b10, 2},
                                 {0b00, 2},
                                 {0b10, 2}});
      ASSERT_EQ(ipu_test::RunEngine(core, idec).size(), 1024u);
    }
    mkdisc::BitWriter w;
    w.PutCode(codeOf(step.cbp));
    for (u32 b = 0; b < 6; ++b) {
      if (!(step.cbp & (0x20u >> b))) continue;
      w.Put(0b10, 2);  // "1s": run 0, level +1, a flat 1 (as BdecIntraAndNonIntraMacroblocks)
      w.PutCode("10");
    }
    w.PutStartCode(0x01);
    core.Command(MakeCommand(Command::kBclr, 0));
    core.Command(MakeCommand(Command::kBdec, 4u << 16 | (step.field ? 1u << 25 : 0)));
    const Bytes out = ipu_test::RunEngine(core, w.Take());
    ASSERT_EQ(out.size(), 768u) << "cbp " << step.cbp;
    const s16* v = reinterpret_cast<const s16*>(out.data());
    for (u32 i = 0; i < 384; ++i) {
      const u32 x = i % 16, y = i / 16;
      const u32 block = i >= 256 ? 4 + (i - 256) / 64 : (step.field ? y % 2 : y / 8) * 2 + x / 8;
      ASSERT_EQ(v[i], (step.cbp & (0x20u >> block)) ? 1 : 0)
          << "cbp " << step.cbp << " field " << step.field << " sample " << i;
    }
  }
}

TEST(IpuCoreTest, BdecFieldDctInterleavesTheLumaLines) {
  // Intra blocks 0 and 1 at 200, blocks 2 and 3 at 50 (DC differentials +72 and -150 from the
  // predictor's 128), chroma 128. Frame DCT puts the blocks above one another; field DCT gives
  // blocks 0 and 1 the even lines and blocks 2 and 3 the odd ones.
  auto stream = [] {
    mkdisc::BitWriter w;
    w.PutCode("1111 10");  // luma size 7
    w.Put(72, 7);
    w.PutCode("10");
    w.PutCode("100");  // size 0: 200 again
    w.PutCode("10");
    w.PutCode("1111 110");  // size 8
    w.Put(static_cast<u32>(-150 + 255), 8);
    w.PutCode("10");
    w.PutCode("100");
    w.PutCode("10");
    for (int c = 0; c < 2; ++c) {
      w.PutCode("00");
      w.PutCode("10");
    }
    w.PutStartCode(0xB7);
    return w.Take();
  };
  for (bool field : {false, true}) {
    IpuCore core;
    ipu_test::StartMpeg1(core);
    core.Command(MakeCommand(Command::kBdec, 2u << 16 | 1u << 26 | 1u << 27 | (field ? 1u << 25 : 0)));
    const Bytes out = ipu_test::RunEngine(core, stream());
    ASSERT_EQ(out.size(), 768u);
    const s16* v = reinterpret_cast<const s16*>(out.data());
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool upper = field ? (y % 2 == 0) : y < 8;
        EXPECT_EQ(v[y * 16 + x], upper ? 200 : 50) << field << " " << x << "," << y;
      }
    for (int i = 256; i < 384; ++i) EXPECT_EQ(v[i], 128);
  }
}

}  // namespace
