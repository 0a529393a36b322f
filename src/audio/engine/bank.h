// Sample banks ("HD.sdt" files) and the bank handle.
//
// QvPSX2Bank (a static bank) reads every sample at once and uploads it through the SPU2 output:
// SPU2 ADPCM into sound memory, MPEG audio Layer II into I/O-processor memory while it fits,
// everything else into main memory. QvMMFileBank (a bank converted for streaming, marker 12345)
// keeps only the sample headers and leaves the data in its file, a memory image or a disc
// stream, to be read while playing. Bank::CBank is the counted handle the map streamer's bank
// container keeps.
//
// File layout (little-endian): u16 sample count N, u16 marker, N u32 offsets; a static bank then
// holds each sample as its 40-byte file header followed by its data; a converted bank holds the N
// headers and each offset points at a sample's data (its header position + 40 in the static
// layout). Loaders check every read and refuse a file that is cut short.
#pragma once

#include <cstddef>

#include "audio/engine/qv_file.h"
#include "audio/engine/ref_count.h"
#include "platform/ee/types.h"

namespace SampleFlag {
constexpr u16 kSixteenBit = 0x01;
constexpr u16 k22050 = 0x04;
constexpr u16 k44100 = 0x08;
constexpr u16 kStereo = 0x10;
constexpr u16 kSoundMemory = 0x20;
constexpr u16 kMpeg = 0x40;
constexpr u16 kDecodedLength = 0x80;
}  // namespace SampleFlag

// File-header flag bits (byte 27 of a sample file header).
namespace SampleFileFlag {
constexpr u8 kStereo = 0x01;
constexpr u8 kDecodedLength = 0x04;
constexpr u8 kMpeg = 0x20;
constexpr u8 kAdpcm = 0x80;
constexpr u8 kTargetBits = 0xE0;  // bits 5-7 choose where a static bank uploads the sample
}  // namespace SampleFileFlag

constexpr u16 kConvertedBankMarker = 12345;
constexpr u32 kSampleFileHeaderSize = 40;

struct SampleFileHeader {
  u32 mUnused0;
  u32 mSize;
  char mName[16];
  u16 mRate;
  u8 mBits;
  u8 mFlags;
  u32 mUnused28;
  u32 mParam1;
  u32 mParam2;
};
static_assert(sizeof(SampleFileHeader) == kSampleFileHeaderSize);
static_assert(offsetof(SampleFileHeader, mRate) == 24 && offsetof(SampleFileHeader, mFlags) == 27);
static_assert(offsetof(SampleFileHeader, mParam1) == 32 && offsetof(SampleFileHeader, mParam2) == 36);

struct BankFileHeader {
  u16 mCount;
  u16 mMarker;
};
static_assert(sizeof(BankFileHeader) == 4);

// The in-memory header of a sample; copied whole into the core's channel.
struct SampleHeader {
  u32 mLocation;  // tagged address of the uploaded data (0: empty), 0 in a converted bank
  u32 mSize;
  u32 mParam1;
  u32 mParam2;
  u16 mFlags;
  u16 mPad;
};
static_assert(sizeof(SampleHeader) == 20 && offsetof(SampleHeader, mFlags) == 16);

// The format flags of a file header.
u16 SampleFlagsOf(const SampleFileHeader& file);
// Duration in milliseconds (truncated) of a header's data.
u32 SampleDurationMs(const SampleHeader& header);

class QvSoundManager;

class QvBank : public CRefCount {
 public:
  QvBank(QvSoundManager* owner, const QvFile& file);
  ~QvBank() override;
  virtual s32 RegisterBank(const char* path, u32 spare) = 0;
  virtual u32 GetSampleCount() { return mCount; }
  // `out` points at a caller buffer; the bank fills it or points it at a header of its own.
  virtual s32 RetrieveSample(SampleHeader*& out, u32 index) = 0;
  virtual u32 GetSampleDuration(u32 index);
  virtual s32 GetSampleName(u32 index, char* out, u32 size) = 0;
  virtual u32 GetSampleOffset(u32 index) { return 0; }
  virtual s32 IsOfType(u32 type) { return 0; }
  virtual s32 IsStreamed() { return 0; }
  virtual s32 GetBankObject(QvBank** out) {
    *out = this;
    return 1;
  }
  virtual QvFile GetFile() { return mFile; }

  u32* mpOffsets = nullptr;
  u32 mCount = 0;
  QvSoundManager* mpOwner;
  QvFile mFile;
};

class QvPSX2Bank : public QvBank {
 public:
  using QvBank::QvBank;
  ~QvPSX2Bank() override;
  s32 RegisterBank(const char* path, u32 spare) override;
  s32 RetrieveSample(SampleHeader*& out, u32 index) override;
  s32 GetSampleName(u32, char*, u32) override { return 0; }
  void Deregister();

  SampleHeader* mpHeaders = nullptr;
  u32* mpLocations = nullptr;
};

class QvMMFileBank : public QvBank {
 public:
  using QvBank::QvBank;
  ~QvMMFileBank() override;
  s32 RegisterBank(const char* path, u32 spare) override;
  s32 RetrieveSample(SampleHeader*& out, u32 index) override;
  s32 GetSampleName(u32 index, char* out, u32 size) override;
  u32 GetSampleOffset(u32 index) override;
  s32 IsOfType(u32 type) override { return type == 1 ? 1 : 0; }
  s32 IsStreamed() override { return 1; }

  char mName[64] = {};
  SampleHeader* mpHeaders = nullptr;
};

namespace Bank {

class CBank : public CRefCount {
 public:
  explicit CBank(QvBank* bank) : mpBank(bank) {}
  ~CBank() override;
  QvFile GetFile();
  QvBank* GetBank() { return mpBank; }
  s32 IsFileBank() { return mpBank ? mpBank->IsStreamed() : 0; }
  u32 GetSampleOffset(u32 index) { return mpBank ? mpBank->GetSampleOffset(index) : 0; }
  s32 RetrieveSample(SampleHeader*& out, u32 index) { return mpBank ? mpBank->RetrieveSample(out, index) : 0; }
  QvBank* mpBank;
};

}  // namespace Bank

constexpr u32 kBankTypeFile = 1;    // QvMMFileBank
constexpr u32 kBankTypeStatic = 3;  // QvPSX2Bank

struct BankDescription {
  u32 mType = 0;
  u32 mUnused = 0;
  const char* mpPath = nullptr;
  QvFile* mpFile = nullptr;
};

namespace CBankFactory {
s32 ConstructBank(QvBank** out, const BankDescription& description, QvSoundManager* manager);
}
// Constructs and registers a bank and wraps it in a handle; null when any step fails.
Bank::CBank* CreateBankHandle(const BankDescription& description, QvSoundManager* manager);
