/*
 * Loads sample banks and answers lookups of their samples. CreateBankHandle constructs the class
 * that matches the description's type, runs RegisterBank and wraps the result in a counted handle.
 * QvPSX2Bank uploads the sample data through the SPU2 output and then closes its file, while
 * QvMMFileBank keeps the file open and holds just offsets and headers. Sample numbers start at 1,
 * and mCount is 0 until registration sets it, so lookups before that fail. Destroying a bank frees
 * its tables, closes its file and releases its reference to the sound manager.
 */
#include "audio/engine/bank.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/ddlayer/sound_manager.h"
#include "audio/engine/mem_alloc.h"
#include "audio/engine/text.h"
#include "audio/mixer/sound_object.h"
#include "audio/spu2/output_spu2.h"

namespace {

constexpr char kQvSource[] = "shared/Engine/Dev/QvPSX2Bank";
constexpr u32 kTransferBytes = 65536;
constexpr u32 kHeaderPieceBytes = 8192;

// The first byte is the most significant: 12 34 56 78 in hex gives 0x12345678.
u32 ReadBigEndian(const u8* p) {
  return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// A short read and an error result both count as failure, since just the exact byte count passes.
bool ReadExact(QvFile& file, void* buffer, u32 bytes) { return file.Read(buffer, bytes, 0) == static_cast<s32>(bytes); }

// With withParam2 false, mParam2 is set to 0 so that a static bank can fill it from the sample
// data. mLocation is left untouched.
void HeaderFromFile(SampleHeader& h, const SampleFileHeader& f, bool withParam2) {
  h.mSize = f.mSize;
  h.mParam1 = f.mParam1;
  h.mParam2 = withParam2 ? f.mParam2 : 0;
  h.mFlags = SampleFlagsOf(f);
}

// Where a static bank puts a sample: bit 7 sound memory, none of bits 5-7 main memory, else the
// I/O processor while it fits (kind 0).
u32 UploadKind(u8 flags) {
  // Bit 7 is tested first, so 0xA0 goes to sound memory although bit 5 is set too. 0x20 gives kind
  // 0, and 0x01 has no target bit and goes to main memory.
  if (flags & SampleFileFlag::kAdpcm) return kMemoryKindSound;
  if (!(flags & SampleFileFlag::kTargetBits)) return kMemoryKindMain;
  return 0;
}

// With a path the line goes to DebugPrinter(3) and the format must begin its arguments with a
// string; with a null path it goes to gQvPrint and the format must take the six numbers alone.
void PrintUsage(const char* format, const char* path, COutput_SPU2* driver) {
  u32 main = 0, iopUsed = 0, soundUsed = 0, option = 0, iopTotal = 0, soundTotal = 0;
  driver->GetMemoryUsage(&main, &iopUsed, &soundUsed, &option, &iopTotal, &soundTotal);
  // A total of 0 gives 0 percent instead of a division by zero. The product is 64-bit because used
  // * 100 overflows 32 bits from about 43 million bytes.
  auto percent = [](u32 used, u32 total) { return total ? static_cast<s32>(static_cast<u64>(used) * 100 / total) : 0; };
  if (path) {
    DebugPrinter(3)(format, path, soundUsed / 1024, percent(soundUsed, soundTotal), iopUsed / 1024,
                    percent(iopUsed, iopTotal), main / 1024, percent(main, option));
  } else {
    gQvPrint(format, soundUsed / 1024, percent(soundUsed, soundTotal), iopUsed / 1024, percent(iopUsed, iopTotal),
             main / 1024, percent(main, option));
  }
}

}  // namespace

// Rates must match exactly; any rate other than 22050 or 44100 sets no rate bit, and
// SampleDurationMs then uses 11025. A 16-bit stereo sample at 44100 gets 0x01 + 0x08 + 0x10 =
// 0x19, before any format bits.
u16 SampleFlagsOf(const SampleFileHeader& f) {
  u16 flags = 0;
  if (f.mBits == 16) flags |= SampleFlag::kSixteenBit;
  if (f.mRate == 22050) flags |= SampleFlag::k22050;
  if (f.mRate == 44100) flags |= SampleFlag::k44100;
  if (f.mFlags & SampleFileFlag::kStereo) flags |= SampleFlag::kStereo;
  if (f.mFlags & SampleFileFlag::kAdpcm) flags |= SampleFlag::kSoundMemory;
  if (f.mFlags & SampleFileFlag::kMpeg) flags |= SampleFlag::kMpeg;
  if (f.mFlags & SampleFileFlag::kDecodedLength) flags |= SampleFlag::kDecodedLength;
  return flags;
}

u32 SampleDurationMs(const SampleHeader& h) {
  // Bytes are halved for stereo and again for 16-bit data: 88200 bytes of 16-bit stereo are 22050
  // frames, which at 22050 Hz give 1000 ms. The 64-bit type keeps frames * 1000 from overflowing.
  u64 frames = h.mSize;
  if (h.mFlags & SampleFlag::kStereo) frames /= 2;
  if (h.mFlags & SampleFlag::kSixteenBit) frames /= 2;
  const u32 rate = (h.mFlags & SampleFlag::k22050) ? 22050 : (h.mFlags & SampleFlag::k44100) ? 44100 : 11025;
  return static_cast<u32>(frames * 1000 / rate);
}

// ---------------------------------------------------------------------------------------------

QvBank::QvBank(QvSoundManager* owner, const QvFile& file) : mpOwner(owner), mFile(file) {
  // The reference keeps the manager alive as long as the bank exists; the destructor gives it
  // back.
  if (mpOwner) mpOwner->AddRef();
}

QvBank::~QvBank() {
  mFile.Close();
  if (mpOwner) mpOwner->Release();
}

u32 QvBank::GetSampleDuration(u32 index) {
  // The local buffer serves both kinds of bank: one fills it, the other redirects the pointer to
  // its own table. Reading through the pointer afterwards works either way.
  SampleHeader buffer{};
  SampleHeader* header = &buffer;
  if (!RetrieveSample(header, index)) return 0;
  return SampleDurationMs(*header);
}

// ---------------------------------------------------------------------------------------------

QvPSX2Bank::~QvPSX2Bank() { Deregister(); }

// Reads the file front to back, uploading each sample as it is met, and returns 1 with the file
// closed. A header marked as converted is refused, because that layout has no data directly behind
// each header.
s32 QvPSX2Bank::RegisterBank(const char* path, u32) {
  gQvPrint("QvPSX2Bank::RegisterBank : %s\n", path);
  if (!gpSoundI) {
    gQvPrint("QvPSX2Bank::RegisterBank : Error! Sound module has not been initialized!\n");
    return 0;
  }
  if (!gpSoundI->GetOutput()) {
    gQvPrint("QvPSX2Bank::RegisterBank : Error! Output module has not been initialized!\n");
    return 0;
  }
  COutput_SPU2* driver = gpSoundI->GetOutput()->GetDriver();
  // Reports a short file and closes it. Once the work blocks exist, finish must run first, as this
  // does not free them.
  auto cutShort = [&] {
    gQvPrint("QvPSX2Bank::RegisterBank %s : Error - the bank file is cut short\n", path);
    mFile.Close();
    return 0;
  };
  BankFileHeader head{};
  mFile.Seek(0, kSeekSet);
  if (!ReadExact(mFile, &head, sizeof head)) return cutShort();
  if (head.mMarker == kConvertedBankMarker) {
    gQvPrint(
        "QvPSX2Bank::RegisterBank %s : Error - Tried to statically load an SDT file converted to streaming format\n",
        path);
    mFile.Close();
    return 0;
  }
  const u32 n = head.mCount;
  DebugPrinter(3)("QvPSX2Bank::RegisterBank %s : Number of samples = %d\n", path, n);
  // A negative size is treated as 0, so that it cannot turn into a huge unsigned limit in the
  // checks below.
  const u32 fileSize = static_cast<u32>(std::max(mFile.Size(), 0));
  struct Need {
    u32 bytes;
    const char* tag;
    const char* message;
  };
  const Need needs[4] = {
      {n * static_cast<u32>(sizeof(SampleHeader)), "QvPSX2Bank::mpHeaders",
       "QvPSX2Bank::RegisterBank : new 1 FAILED - out of memory (%d bytes)\n"},
      {n * 4, "QvPSX2Bank::mData", "QvPSX2Bank::RegisterBank : new 2 FAILED - out of memory  (%d bytes)\n"},
      {n * 4, "QvPSX2Bank::offsettable", "QvPSX2Bank::RegisterBank : new 3 FAILED  - out of memory (%d bytes)\n"},
      {kTransferBytes, "QvPSX2Bank::data", "QvPSX2Bank::RegisterBank : new 4 FAILED - out of memory (%d bytes)\n"},
  };
  void* blocks[4] = {};
  for (int i = 0; i < 4; ++i) {
    // At least one byte is requested, so a bank with no samples does not depend on how a zero-size
    // allocation behaves.
    blocks[i] = AudioAlloc(std::max(needs[i].bytes, 1u), needs[i].tag);
    if (!blocks[i]) {
      // Blocks obtained earlier are freed here while the members are still unset, so Deregister
      // later finds null tables.
      for (int j = 0; j < i; ++j) AudioFree(blocks[j]);
      mFile.Close();
      gQvPrint(needs[i].message, needs[i].bytes);
      return 0;
    }
  }
  mpHeaders = static_cast<SampleHeader*>(blocks[0]);
  mpLocations = static_cast<u32*>(blocks[1]);
  mpOffsets = static_cast<u32*>(blocks[2]);
  u8* transfer = static_cast<u8*>(blocks[3]);
  // Zeroed tables let Deregister run after a load that stopped partway: it skips entries whose
  // location is 0.
  std::memset(mpHeaders, 0, needs[0].bytes);
  std::memset(mpLocations, 0, needs[1].bytes);
  mCount = n;
  // Releases what just the load needed. The offset table goes even on success, since samples are
  // read in file order, while headers and locations stay with the bank.
  auto finish = [&](s32 result) {
    AudioFree(transfer);
    AudioFree(mpOffsets);
    mpOffsets = nullptr;
    mFile.Close();
    return result;
  };
  if (!ReadExact(mFile, mpOffsets, n * 4)) {
    finish(0);
    return cutShort();
  }
  // Tracks the file position for the size check: with 3 samples the first file header starts at 4
  // + 12 = 16, and its data at 56.
  u32 position = 4 + n * 4;
  for (u32 i = 0; i < n; ++i) {
    SampleFileHeader file{};
    if (!ReadExact(mFile, &file, sizeof file)) {
      finish(0);
      return cutShort();
    }
    position += kSampleFileHeaderSize;
    SampleHeader& h = mpHeaders[i];
    HeaderFromFile(h, file, false);
    // Compares with the bytes left in the file; adding size to position could wrap around. With a
    // 1000-byte file and position 900, a size of 200 exceeds the remaining 100 and the load is
    // refused.
    if (h.mSize > fileSize - std::min(position, fileSize)) {
      h.mSize = 0;
      finish(0);
      return cutShort();
    }
    // An empty sample keeps its slot with location 0, so the numbers of later samples do not
    // shift.
    if (h.mSize == 0) {
      mpLocations[i] = h.mLocation = 0;
      continue;
    }
    u32 location = 0;
    for (u32 done = 0; done < h.mSize;) {
      // Data passes through the 65536-byte buffer: a sample of 150000 bytes takes pieces of 65536,
      // 65536 and 18928.
      const u32 piece = std::min(h.mSize - done, kTransferBytes);
      if (!ReadExact(mFile, transfer, piece)) {
        if (location == 0) h.mSize = 0;
        finish(0);
        return cutShort();
      }
      if (done == 0) {
        // Upload gets the full sample size along with the first piece and returns the location;
        // later pieces are written at their byte offset from it.
        location = driver->Upload(transfer, h.mSize, piece, UploadKind(file.mFlags));
        // For MPEG data, mParam2 takes the first four data bytes, which must be picked up while
        // the first piece is in the buffer.
        if ((file.mFlags & SampleFileFlag::kMpeg) && piece >= 4) h.mParam2 = ReadBigEndian(transfer);
      } else if (location) {
        driver->WriteSample(transfer, location, done, piece);
      }
      done += piece;
    }
    position += h.mSize;
    mpLocations[i] = h.mLocation = location;
    // A failed upload turns the sample into an empty one without failing the bank. Its data has
    // still been read, so the file stands at the next sample.
    if (!location) h.mSize = 0;
  }
  PrintUsage(
      "QvPSX2Bank::RegisterBank %12s\t Mem Usage so far SRAM (%dkb %d%%), IOPRAM (%dkb %d%%), *EE-RAM (%dkb %d%%)*\n",
      path, driver);
  return finish(1);
}

// Frees each uploaded sample and then the tables. The locations must go first because freeing a
// sample also needs its size from mpHeaders. Pointers are nulled, so a second call frees nothing.
void QvPSX2Bank::Deregister() {
  if (!gpSoundI) {
    gQvPrint("QvPSX2Bank :: Deregister : Error! Sound module has not been initialized!\n");
    return;
  }
  if (!gpSoundI->GetOutput()) {
    gQvPrint("QvPSX2Bank :: Deregister : Error! Output module has not been initialized!\n");
    return;
  }
  COutput_SPU2* driver = gpSoundI->GetOutput()->GetDriver();
  if (!driver) {
    gQvPrint("QvPSX2Bank :: Deregister : Error! SPU module has not been initialized!\n");
    return;
  }
  if (mpLocations) {
    for (u32 i = 0; i < mCount; ++i)
      if (mpLocations[i]) driver->FreeSample(mpLocations[i], mpHeaders ? mpHeaders[i].mSize : 0);
  }
  AudioFree(mpLocations);
  mpLocations = nullptr;
  AudioFree(mpHeaders);
  mpHeaders = nullptr;
  PrintUsage("QvPSX2Bank::Deregister. Usage SRAM (%dkb %d%%), IOPRAM (%dkb %d%%), *EE-RAM (%dkb %d%%)*\n", nullptr,
             driver);
}

// Redirects out to the bank's own header instead of copying, so the pointer is valid until
// Deregister frees the table.
s32 QvPSX2Bank::RetrieveSample(SampleHeader*& out, u32 index) {
  if (index == 0 || index > mCount || !mpHeaders) return 0;
  out = &mpHeaders[index - 1];
  return 1;
}

// ---------------------------------------------------------------------------------------------

QvMMFileBank::~QvMMFileBank() {
  AudioFree(mpOffsets);
  mpOffsets = nullptr;
  AudioFree(mpHeaders);
  mpHeaders = nullptr;
  mFile.Close();
}

// Loads offsets and headers and leaves the sample data in the open file. If the bank header cannot
// be read, the name is kept and 1 is returned with mCount still 0, so the bank holds no samples.
s32 QvMMFileBank::RegisterBank(const char* path, u32) {
  auto keepName = [&] { CopyText(mName, sizeof mName, path); };
  BankFileHeader head{};
  if (mFile.Seek(0, kSeekSet) < 0 || !ReadExact(mFile, &head, sizeof head)) {
    keepName();
    return 1;
  }
  const u32 n = head.mCount;
  const u32 fileSize = static_cast<u32>(std::max(mFile.Size(), 0));
  mpOffsets = static_cast<u32*>(AudioAlloc(std::max(n * 4, 1u), "QvMMFileBank::mpAllocatedData"));
  if (!mpOffsets) return 0;
  // Puts the bank back to its empty state. The file stays open until the destructor closes it.
  auto fail = [&] {
    AudioFree(mpOffsets);
    mpOffsets = nullptr;
    AudioFree(mpHeaders);
    mpHeaders = nullptr;
    mCount = 0;
    return 0;
  };
  if (!ReadExact(mFile, mpOffsets, n * 4)) {
    gQvPrint("QvMMFileBank::RegisterBank : %s is cut short\n", path);
    return fail();
  }
  if (head.mMarker != kConvertedBankMarker) {
    QV_ASSERT(false, "QvMMFileBank::RegisterBank : ERROR! Streaming bank has not been converted with tool yet!!!\n");
    return fail();
  }
  mCount = n;
  mpHeaders = static_cast<SampleHeader*>(
      AudioAlloc(std::max(n, 1u) * static_cast<u32>(sizeof(SampleHeader)), "QvMMFileBank::mpSampleHeaders"));
  // Holds the raw 40-byte headers, which are converted to the smaller in-memory form below and
  // then freed.
  u8* temp = static_cast<u8*>(AudioAlloc(std::max(n, 1u) * kSampleFileHeaderSize, "QvMMFileBank::TempReadBuffer"));
  if (!mpHeaders || !temp) {
    AudioFree(temp);
    return fail();
  }
  std::memset(mpHeaders, 0, n * sizeof(SampleHeader));
  const u32 total = n * kSampleFileHeaderSize;
  for (u32 done = 0; done < total;) {
    // Headers are read in pieces of at most 8192 bytes: 300 samples make 12000 bytes, read as 8192
    // and 3808.
    const u32 piece = std::min(total - done, kHeaderPieceBytes);
    if (!ReadExact(mFile, temp + done, piece)) {
      AudioFree(temp);
      gQvPrint("QvMMFileBank::RegisterBank : %s is cut short\n", path);
      return fail();
    }
    done += piece;
  }
  for (u32 i = 0; i < n; ++i) {
    SampleFileHeader file;
    std::memcpy(&file, temp + i * kSampleFileHeaderSize, sizeof file);
    // A sample's data must lie inside the file.
    if (mpOffsets[i] > fileSize || file.mSize > fileSize - mpOffsets[i]) {
      AudioFree(temp);
      gQvPrint("QvMMFileBank::RegisterBank : %s: sample %d lies outside the file\n", path, static_cast<s32>(i + 1));
      return fail();
    }
    HeaderFromFile(mpHeaders[i], file, true);
  }
  AudioFree(temp);
  keepName();
  return 1;
}

// Copies the header into the caller's buffer, so out must point at a real SampleHeader on entry.
// An out-of-range number raises an assert here, where QvPSX2Bank just returns 0.
s32 QvMMFileBank::RetrieveSample(SampleHeader*& out, u32 index) {
  if (index == 0 || index > mCount) {
    gQvPrint("QvMMFileBank::RetrieveSample() : Sample number out of range. (%d in %s)", index, mName);
    QV_ASSERT(false, "");
    return 0;
  }
  if (mpHeaders) {
    *out = mpHeaders[index - 1];
    return 1;
  }
  SampleFileHeader file{};
  if (!mpOffsets || mFile.Seek(static_cast<s32>(mpOffsets[index - 1]), kSeekSet) < 0 ||
      !ReadExact(mFile, &file, sizeof file))
    return 0;
  *out = SampleHeader{};
  HeaderFromFile(*out, file, true);
  return 1;
}

s32 QvMMFileBank::GetSampleName(u32 index, char* out, u32 size) {
  if (index == 0 || index > mCount || !mpOffsets || !out || size == 0) return 0;
  // The file header lies just before the sample's data.
  SampleFileHeader file{};
  const u32 at = mpOffsets[index - 1] >= kSampleFileHeaderSize ? mpOffsets[index - 1] - kSampleFileHeaderSize : 0;
  if (mFile.Seek(static_cast<s32>(at), kSeekSet) < 0 || !ReadExact(mFile, &file, sizeof file)) return 0;
  // One byte is kept for the terminator, as the 16-byte name field need not contain one: a size of
  // 8 copies 7 characters.
  const u32 n = std::min<u32>(size - 1, sizeof file.mName);
  std::memcpy(out, file.mName, n);
  out[n] = 0;
  return 1;
}

// With the headers loaded, the result is the stored data offset less the 40-byte file header. An
// invalid number gives 0.
u32 QvMMFileBank::GetSampleOffset(u32 index) {
  if (index == 0 || index > mCount || !mpOffsets) return 0;
  const u32 offset = mpOffsets[index - 1];
  return mpHeaders ? offset - kSampleFileHeaderSize : offset;
}

// ---------------------------------------------------------------------------------------------

namespace Bank {

CBank::~CBank() {
  if (mpBank) mpBank->Release();
}

QvFile CBank::GetFile() { return mpBank ? mpBank->GetFile() : QvFile(); }

}  // namespace Bank

namespace CBankFactory {

// Only constructs the bank; the caller must still run RegisterBank. A null mpFile is replaced by
// an empty QvFile, and an unknown type leaves *out null and takes the failure path.
s32 ConstructBank(QvBank** out, const BankDescription& description, QvSoundManager* manager) {
  *out = nullptr;
  QvFile empty;
  const QvFile& file = description.mpFile ? *description.mpFile : empty;
  if (description.mType == kBankTypeFile) {
    *out = AudioNew<QvMMFileBank>("QvMMFileBank", manager, file);
  } else if (description.mType == kBankTypeStatic) {
    *out = AudioNew<QvPSX2Bank>("QvPSX2Bank", manager, file);
  }
  if (!*out) {
    gQvPrint("CBankFactory::ConstructBank failed\n");
    return 0;
  }
  return 1;
}

}  // namespace CBankFactory

// The handle takes over the bank's reference: CBank does not add one but releases it in its
// destructor. Until the handle exists, each failure has to release the bank here.
Bank::CBank* CreateBankHandle(const BankDescription& description, QvSoundManager* manager) {
  QvBank* bank = nullptr;
  if (!CBankFactory::ConstructBank(&bank, description, manager)) return nullptr;
  if (!bank->RegisterBank(description.mpPath, description.mUnused)) {
    bank->Release();
    return nullptr;
  }
  Bank::CBank* handle = AudioNew<Bank::CBank>("Bank::CBank", bank);
  if (!handle) bank->Release();
  return handle;
}
