// The stream's headers read through the IPU's bit reader: hand-made headers for the cases an
// encoder does not make, and a full-size stream from libavcodec.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "movie/mpeg2_headers.h"
#include "movie/mpeg2_picture.h"
#include "platform/dma/dmac.h"
#include "platform/ipu/ipu.h"
#include "tests/movie/movie_test_support.h"

namespace {

using namespace movietest;

class BitWriter {
 public:
  void Put(u32 value, u32 bits) {
    for (u32 i = bits; i-- > 0;) {
      mAccumulator = mAccumulator << 1 | ((value >> i) & 1);
      if (++mBits == 8) {
        mBytes.push_back(static_cast<u8>(mAccumulator));
        mAccumulator = 0;
        mBits = 0;
      }
    }
  }
  void Align() {
    while (mBits) Put(0, 1);
  }
  void StartCode(u32 code) {
    Align();
    Put(code, 32);
  }
  const Bytes& Done() {
    Align();
    return mBytes;
  }
  u32 Bits() const { return static_cast<u32>(mBytes.size() * 8) + mBits; }

 private:
  Bytes mBytes;
  u32 mAccumulator = 0, mBits = 0;
};

// A sequence header of the given size; each set load flag is followed by 64 matrix values.
void SequenceHeader(BitWriter& w, u32 width, u32 height, bool intraMatrix, bool nonIntraMatrix) {
  w.StartCode(mpeg2::kSequenceHeaderCode);
  w.Put(width & 0xFFF, 12);
  w.Put(height & 0xFFF, 12);
  w.Put(1, 4);       // aspect ratio
  w.Put(3, 4);       // 25 pictures a second
  w.Put(12345, 18);  // bit rate
  w.Put(1, 1);       // marker
  w.Put(112, 10);    // VBV buffer size
  w.Put(0, 1);       // constrained parameters
  w.Put(intraMatrix, 1);
  for (int i = 0; intraMatrix && i < 64; ++i) w.Put(0xB3, 8);  // start-code-like bytes must not confuse
  w.Put(nonIntraMatrix, 1);
  for (int i = 0; nonIntraMatrix && i < 64; ++i) w.Put(0x01, 8);
}

void SequenceExtension(BitWriter& w, u32 width, u32 height) {
  w.StartCode(mpeg2::kExtensionStartCode);
  w.Put(static_cast<u32>(mpeg2::ExtensionId::kSequence), 4);
  w.Put(0x48, 8);  // main profile, main level
  w.Put(1, 1);     // progressive sequence
  w.Put(1, 2);     // 4:2:0
  w.Put(width >> 12, 2);
  w.Put(height >> 12, 2);
  w.Put(2, 12);  // bit rate extension
  w.Put(1, 1);
  w.Put(3, 8);  // VBV extension
  w.Put(0, 1);
  w.Put(0, 2);
  w.Put(0, 5);
}

void UnknownExtension(BitWriter& w, u32 id) {
  w.StartCode(mpeg2::kExtensionStartCode);
  w.Put(id, 4);
  for (int i = 0; i < 9; ++i) w.Put(0xA5, 8);
}

void PictureHeader(BitWriter& w, u32 type) {
  w.StartCode(mpeg2::kPictureStartCode);
  w.Put(5, 10);  // temporal reference
  w.Put(type, 3);
  w.Put(0xFFFF, 16);
  if (type >= 2) w.Put(0x7 << 1 | 0, 4);  // full-pel 0, f code 7 (MPEG-2's fixed values)
  if (type == 3) w.Put(0x7 << 1 | 0, 4);
  w.Put(0, 1);  // no extra information
  w.StartCode(mpeg2::kSliceFirst);
}

mpeg2::HeaderState Read(const Bytes& stream, bool& gotPicture) {
  ArenaPicture picture(stream);
  mpeg2::BitReader reader;
  mpeg2::HeaderState h;
  mpeg2::ResetHeaders(h);
  reader.Start(picture.Data(), picture.Region());
  gotPicture = mpeg2::ReadHeaders(reader, h);
  reader.Stop();
  return h;
}

TEST(Mpeg2Headers, WithoutASequenceExtensionTheFlagStaysClearAndTheSizesKeepTwelveBits) {
  BitWriter w;
  SequenceHeader(w, 352, 288, false, false);
  PictureHeader(w, 1);
  bool picture = false;
  const mpeg2::HeaderState h = Read(w.Done(), picture);
  ASSERT_TRUE(picture);
  EXPECT_EQ(h.mMpeg2, 0u);
  EXPECT_EQ(h.mHorizontalSize, 352u);
  EXPECT_EQ(h.mVerticalSize, 288u);
  EXPECT_EQ(h.mBitRate, 12345u);
  EXPECT_EQ(h.mVbvBufferSize, 112u);
  EXPECT_EQ(h.mPictureCodingType, 1u);
  EXPECT_EQ(h.mTemporalReference, 5u);
  // The sequence defaults.
  EXPECT_EQ(h.mPictureStructure, static_cast<u32>(mpeg2::PictureStructure::kFrame));
  EXPECT_EQ(h.mProgressiveFrame, 1u);
  EXPECT_EQ(h.mFramePredFrameDct, 1u);
  EXPECT_EQ(h.mMatrixCoefficients, 5u);
}

TEST(Mpeg2Headers, BothMatricesAreSkippedAndTheExtensionsAfterThemRead) {
  BitWriter w;
  SequenceHeader(w, 720, 576, true, true);
  SequenceExtension(w, 720, 576);
  UnknownExtension(w, 6);
  PictureHeader(w, 3);
  bool picture = false;
  const mpeg2::HeaderState h = Read(w.Done(), picture);
  ASSERT_TRUE(picture);
  EXPECT_EQ(h.mLoadIntraMatrix, 1u);
  EXPECT_EQ(h.mLoadNonIntraMatrix, 1u);
  EXPECT_EQ(h.mMpeg2, 1u);
  EXPECT_EQ(h.mHorizontalSize, 720u);
  EXPECT_EQ(h.mVerticalSize, 576u);
  EXPECT_EQ(h.mBitRate, 12345u | 2u << 18);
  EXPECT_EQ(h.mVbvBufferSize, 112u | 3u << 10);
  EXPECT_EQ(h.mProfileLevel, 0x48u);
  EXPECT_EQ(h.mChromaFormat, mpeg2::kChroma420);
  EXPECT_EQ(h.mIgnoredExtensions, 1u);  // identifier 6
  EXPECT_EQ(h.mPictureCodingType, 3u);
}

TEST(Mpeg2Headers, UserDataAndAGroupAreReadOnTheWay) {
  BitWriter w;
  SequenceHeader(w, 64, 48, false, false);
  SequenceExtension(w, 64, 48);
  w.StartCode(mpeg2::kUserDataStartCode);
  for (int i = 0; i < 5; ++i) w.Put('u', 8);
  w.StartCode(mpeg2::kGroupStartCode);
  w.Put(0, 1);  // drop frame
  w.Put(1, 5);  // hours
  w.Put(2, 6);  // minutes
  w.Put(1, 1);  // marker
  w.Put(3, 6);  // seconds
  w.Put(4, 6);  // pictures
  w.Put(1, 1);  // closed
  w.Put(0, 1);  // broken link
  PictureHeader(w, 2);
  bool picture = false;
  const mpeg2::HeaderState h = Read(w.Done(), picture);
  ASSERT_TRUE(picture);
  EXPECT_EQ(h.mUserData, 1u);
  EXPECT_EQ(h.mHours, 1u);
  EXPECT_EQ(h.mMinutes, 2u);
  EXPECT_EQ(h.mSeconds, 3u);
  EXPECT_EQ(h.mPictures, 4u);
  EXPECT_EQ(h.mClosedGop, 1u);
  EXPECT_EQ(h.mPictureCodingType, 2u);
}

// A full-size stream: the size the player writes into its config; later pictures keep the stores
// the first one allocated, though each group's sequence header repeats the size.
TEST(Mpeg2Headers, ASevenTwentyByFiveSeventySixStreamGivesItsSize) {
  mkdisc::movie::EncodeOptions o;
  o.gop = 3;
  o.bFrames = 0;
  o.qscale = 8;
  const auto coded = mkdisc::movie::EncodePictures(720, 576, 4, MovingScene, o);
  ArenaDecoder decoder;
  {
    ArenaPicture first(coded[0]);
    ASSERT_TRUE(decoder.ReadFirstHeaders(first.Data(), first.Region()));
  }
  EXPECT_EQ(decoder.Headers().mHorizontalSize, 720u);
  EXPECT_EQ(decoder.Headers().mVerticalSize, 576u);
  EXPECT_FALSE(decoder.HasStores());
  static int allocations = 0;
  allocations = 0;
  const mpeg2::AllocFn counting = [](u32 size) {
    ++allocations;
    return ArenaAllocHook(size);
  };
  for (const Bytes& b : coded) {
    ArenaPicture picture(b);
    ASSERT_TRUE(decoder.DecodePicture(picture.Data(), picture.Region(), counting));
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(decoder.StoreWidth(), 720u);
    EXPECT_EQ(decoder.StoreHeight(), 576u);
  }
  EXPECT_EQ(decoder.Stats().mErrors, 0u);
  decoder.FreeStores(ArenaFreeHook);
  EXPECT_FALSE(decoder.HasStores());
}

// The decoder holds the unit for a slice: the bit reader reads the same bits under the hold, and
// another thread's register access waits until the hold ends.
TEST(Mpeg2BitReader, UnderAHoldTheReaderReadsTheSameAndAnotherThreadWaits) {
  BitWriter w;
  const u32 fields[][2] = {{5, 3}, {0x1ABC, 13}, {1, 1}, {0xDEADBEEF, 32}, {0, 7}, {0x55, 8}, {0x3FF, 10}};
  for (const auto& f : fields) w.Put(f[0], f[1]);
  for (int i = 0; i < 40; ++i) w.Put(0xC3, 8);
  ArenaPicture picture(w.Done());
  const auto readAll = [&](bool held, std::atomic<bool>* otherDone) {
    std::vector<u32> values;
    mpeg2::BitReader reader;
    reader.Start(picture.Data(), picture.Region());
    {
      std::optional<ipu::UnitHold> hold;
      if (held) hold.emplace();
      std::thread other;
      for (const auto& f : fields) {
        values.push_back(reader.Get(f[1]));
        if (otherDone && !other.joinable()) {
          other = std::thread([otherDone] {
            ipu::ReadRegister(ipu::addr::kBp);
            otherDone->store(true);
          });
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          EXPECT_FALSE(otherDone->load()) << "a register read went past the hold";
        }
      }
      hold.reset();
      if (other.joinable()) other.join();
    }
    reader.Stop();
    return values;
  };
  std::atomic<bool> otherDone{false};
  const std::vector<u32> plain = readAll(false, nullptr);
  const std::vector<u32> held = readAll(true, &otherDone);
  EXPECT_TRUE(otherDone.load());
  for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(plain[i], fields[i][0]) << i;
  EXPECT_EQ(held, plain);
}

// A field of a batched-reads stream: a fixed-length field, an address increment (VDEC), or a motion
// code with the residual of `bits` that follows a code other than 0 (VDEC then FDEC).
struct Field {
  enum Kind { kGet, kAddress, kMotion } kind;
  s64 value;
  u32 bits;
};

// The unit and reader as a run of reads leaves them.
struct Seen {
  std::vector<s64> values;
  std::vector<u32> pointers;  // IPU_BP's bit position after each read
  bool exhausted = false;
  u32 position = 0, bp = 0, control = 0, command = 0, madr = 0;
  u64 commands = 0;
  bool operator==(const Seen&) const = default;
};

Seen ReadFields(const ArenaPicture& picture, const std::vector<Field>& fields, bool batched, u32 limitBytes) {
  Seen seen;
  mpeg2::BitReader reader;
  reader.SetBatching(batched);
  const u64 before = ipu::Unit().CommandsDone();
  reader.Start(picture.Data(), limitBytes);
  {
    const ipu::UnitHold hold;
    const mpeg2::BitReader::Batch batch(reader);
    for (const Field& f : fields) {
      s32 value = 0;
      u32 residual = 0;
      switch (f.kind) {
        case Field::kGet:
          seen.values.push_back(reader.Get(f.bits));
          break;
        case Field::kAddress:
          seen.values.push_back(reader.Vdec(ipu::VdecTable::kAddressIncrement, value) ? value : -1);
          break;
        case Field::kMotion:
          seen.values.push_back(reader.MotionCode(f.bits, value, residual) ? s64{value} * 256 + residual : -1000);
          break;
      }
      if (reader.Exhausted()) break;
      seen.pointers.push_back(reader.BitPointer());
    }
    seen.exhausted = reader.Exhausted();
    seen.position = reader.Position();
  }
  seen.bp = static_cast<u32>(ipu::ReadRegister(ipu::addr::kBp));
  seen.control = static_cast<u32>(ipu::ReadRegister(ipu::addr::kCtrl));
  seen.command = static_cast<u32>(ipu::ReadRegister(ipu::addr::kCmd));
  seen.madr = dma::Regs(dma::Channel::kToIpu).madr;
  seen.commands = ipu::Unit().CommandsDone() - before;
  reader.Stop();
  return seen;
}

// The fields read batched and one command at a time, whole and with the data cut at each limit.
void ExpectBatchedReadsAsSingleCommands(const Bytes& stream, const std::vector<Field>& fields,
                                        const std::vector<u32>& limits) {
  ArenaPicture picture(stream);
  std::vector<u32> all{picture.Region()};
  all.insert(all.end(), limits.begin(), limits.end());
  for (const u32 limit : all) {
    SCOPED_TRACE(limit);
    const Seen single = ReadFields(picture, fields, false, limit), batched = ReadFields(picture, fields, true, limit);
    EXPECT_EQ(batched.values, single.values);
    EXPECT_EQ(batched.pointers, single.pointers);
    EXPECT_EQ(batched.exhausted, single.exhausted);
    EXPECT_EQ(batched.position, single.position);
    EXPECT_EQ(batched.bp, single.bp);
    EXPECT_EQ(batched.control, single.control);
    EXPECT_EQ(batched.command, single.command);
    EXPECT_EQ(batched.madr, single.madr);
    EXPECT_EQ(batched.commands, single.commands);
    if (limit == picture.Region()) {
      ASSERT_EQ(single.values.size(), fields.size());
      for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(single.values[i], fields[i].value) << i;
    } else {
      EXPECT_TRUE(single.exhausted);
    }
  }
}

// Reads batched from the unit's held bits give the values the commands give, run past the FIFO
// (each batch consumed and the FIFO refilled on the way), end the data at the same read when the
// limit cuts it, and leave the unit, its input channel and the reader's position as the commands
// one at a time do; the bit pointer read inside a batch is the one the commands leave.
TEST(Mpeg2BitReader, BatchedReadsGiveTheValuesAndTheUnitStateOfSingleCommands) {
  std::vector<Field> fields;
  BitWriter w;
  u32 seed = 39;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (seed >> 31) {
      fields.push_back({Field::kAddress, 1, 1});  // address increment 1: the code '1'
      w.Put(1, 1);
    } else {
      const u32 bits = 1 + (seed >> 8) % 32;
      const u32 value = (seed >> 3) & (bits == 32 ? ~0u : (1u << bits) - 1);
      fields.push_back({Field::kGet, value, bits});
      w.Put(value, bits);
    }
  }
  ExpectBatchedReadsAsSingleCommands(w.Done(), fields, {200u, 37u});
}

// Every motion code, with residuals of 0 to 8 bits after it, between fixed-length fields and
// address increments of every code: read together batched, they give the values, the commands
// and the unit state of the VDEC and FDEC commands one at a time, also where the limit cuts the
// data between a code and its residual.
TEST(Mpeg2BitReader, MotionCodesWithTheirResidualsReadBatchedAsTheirCommands) {
  std::vector<Field> fields;
  BitWriter w;
  u32 seed = 7;
  std::vector<u32> cuts{23u, 100u};
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const u32 residualBits : {0u, 1u, 3u, 8u}) {
    for (const ipu::mpeg::VlcCode& motion : ipu::mpeg::kMotionCode) {
      u32 bits = 0, length = 0;
      ASSERT_TRUE(ipu::ParseCode(motion.bits, bits, length));
      w.Put(bits, length);
      u32 residual = 0;
      // The limit's first bytes that end between the code and its residual.
      if (motion.value && residualBits == 8 && cuts.size() < 4) cuts.push_back((w.Bits() + 7) / 8);
      if (motion.value && residualBits) {
        residual = next() & ((1u << residualBits) - 1);
        w.Put(residual, residualBits);
      }
      fields.push_back({Field::kMotion, s64{motion.value} * 256 + residual, residualBits});
      const ipu::mpeg::VlcCode& address =
          ipu::mpeg::kMacroblockAddressIncrement[next() % std::size(ipu::mpeg::kMacroblockAddressIncrement)];
      ASSERT_TRUE(ipu::ParseCode(address.bits, bits, length));
      w.Put(bits, length);
      fields.push_back({Field::kAddress, address.value, 0});
      const u32 fixed = 1 + next() % 20, value = next() & ((1u << fixed) - 1);
      w.Put(value, fixed);
      fields.push_back({Field::kGet, value, fixed});
    }
  }
  ExpectBatchedReadsAsSingleCommands(w.Done(), fields, cuts);
}

// The unit's DMA reads and writes the work area by its physical address: a block it cannot reach
// is refused, and a decoder without one decodes nothing.
TEST(Mpeg2Headers, AWorkAreaTheDmaCannotReachIsRefused) {
  auto* block = static_cast<u8*>(ee::ArenaAlloc(mpeg2::kMovieWorkBytes + 16, 16));
  ASSERT_NE(block, nullptr);
  alignas(16) static u8 outside[mpeg2::kMovieWorkBytes];
  mpeg2::PictureDecoder decoder;
  EXPECT_FALSE(decoder.SetWork(nullptr));
  EXPECT_FALSE(decoder.SetWork(block + 8));
  EXPECT_FALSE(decoder.SetWork(outside));
  const auto coded = mkdisc::movie::EncodePictures(32, 32, 1, MovingScene, {});
  ArenaPicture picture(coded[0]);
  EXPECT_FALSE(decoder.DecodePicture(picture.Data(), picture.Region(), ArenaAllocHook));
  EXPECT_FALSE(decoder.HasStores());
  EXPECT_TRUE(decoder.SetWork(block));
  EXPECT_TRUE(decoder.DecodePicture(picture.Data(), picture.Region(), ArenaAllocHook));
  decoder.FreeStores(ArenaFreeHook);
  ee::ArenaFree(block);
}

}  // namespace
