/*
 * Turns the directory tree of an ISO 9660 disc into a table of path hashes and start sectors, then
 * reads files from it in the background. BuildDiscTableInFolder scans with Scanner, starts the
 * reader thread and installs the disc callback; FindDiscFile then gives a handle for ReadDiscFile.
 * A read is cut into chunks, either straight into the caller's buffer or through a one-sector
 * bounce buffer. The caller and the reader thread share gState, and gIdle says whose turn it is:
 * the caller sets a request up while idle, and the thread works on it until Complete.
 */
#include "core/disc_table.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "core/debug_output.h"
#include "core/iso9660_records.h"
#include "platform/cdvd/cdvd.h"
#include "platform/ee/fatal.h"
#include "platform/ee/thread.h"

namespace {

constexpr int kDiscChannel = 2;
constexpr int kPathRoom = 512;
// Set in ReaderState::flags while the current chunk goes through the bounce buffer instead of
// straight to the caller.
constexpr u32 kBounceFlag = 1;
// Sector reads one scan may make. A real disc needs a few per directory; a malformed one whose
// directory records point back at their own or an ancestor's extent (or at one directory from
// many records) would otherwise be walked for ever or exponentially often.
constexpr u32 kScanReadBudget = 65536;

// Put together byte by byte, because a record can start at any offset in the sector and its fields
// need not be aligned.
u32 ReadLe32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------------------------------------
// The scan

class Scanner {
 public:
  Scanner(DiscSectorReader reader, void* user, DiscFileEntry* table, s32 max, u32* folders, s32 maxFolders)
      : mReader(reader), mpUser(user), mpTable(table), mMax(max), mpFolders(folders), mMaxFolders(maxFolders) {}

  // Nothing is counted in the result until the walk is over, so the early returns leave the count
  // unset. The table is cleared first in full.
  DiscScanResult Run(const char* folder) {
    std::memset(mpTable, 0, sizeof(DiscFileEntry) * static_cast<size_t>(mMax));
    if (!Read(kIsoPrimaryDescriptorSector) || mSector[0] != kIsoPrimaryDescriptorType ||
        std::memcmp(mSector + offsetof(IsoPrimaryVolumeDescriptor, mStandardId), kIsoStandardId,
                    sizeof kIsoStandardId) != 0) {
      DebugChannelPrintf(kDiscChannel, "CDVD : no ISO 9660 volume on the disc\n");
      return mResult;
    }
    mResult.iso = true;
    const u8* root = mSector + offsetof(IsoPrimaryVolumeDescriptor, mRootRecord);
    const u32 rootExtent = ReadLe32(root + offsetof(IsoDirectoryRecord, mExtent));
    const u32 rootLength = ReadLe32(root + offsetof(IsoDirectoryRecord, mDataLength));
    mPath[0] = '/';
    mPath[1] = 0;
    mPathLength = 1;
    if (folder != nullptr && folder[0] != 0) {
      u32 extent = 0, length = 0;
      if (!FindFolder(rootExtent, SectorsOf(rootLength), folder, extent, length)) {
        DebugChannelPrintf(kDiscChannel, "CDVD : folder %s is not on the disc\n", folder);
        return mResult;
      }
      mResult.folderFound = true;
      // Stored paths include the folder: scanning QZ2002 gives names such as "/QZ2002/FILE.BIN",
      // and lookups must spell it too.
      if (!PushComponent(folder, std::strlen(folder), true)) return mResult;
      ScanDirectory(extent, SectorsOf(length), 0);
    } else {
      mResult.folderFound = true;
      ScanDirectory(rootExtent, SectorsOf(rootLength), 0);
    }
    mResult.count = mCount;
    mResult.folderCount = mFolderCount;
    // FindDiscFile searches by halves, so the table must be in hash order. Sorting also puts equal
    // hashes side by side, which lets the next loop find them by comparing neighbours.
    std::sort(mpTable, mpTable + mCount,
              [](const DiscFileEntry& a, const DiscFileEntry& b) { return a.hash < b.hash; });
    for (s32 i = 1; i < mCount; ++i)
      if (mpTable[i].hash == mpTable[i - 1].hash) mResult.duplicateHash = true;
    return mResult;
  }

 private:
  // Rounds up: with 2,048-byte sectors, 2,049 bytes take 2 sectors and 0 bytes take none.
  static u32 SectorsOf(u32 bytes) { return (bytes + kDiscSectorSize - 1) / kDiscSectorSize; }

  // Replaces the one sector buffer, so pointers into the previous sector are stale afterwards. A
  // failed read leaves zeros, which Record takes as the end of a sector rather than old records.
  bool Read(u32 sector) {
    mCurrent = sector;
    if (mReads >= kScanReadBudget) {
      // The counter steps past the budget here, so the message is printed once although the
      // unwinding directories may still ask for sectors.
      if (mReads++ == kScanReadBudget)
        DebugChannelPrintf(kDiscChannel, "CDVD : the directory tree does not end; scan stopped\n");
      std::memset(mSector, 0, sizeof mSector);
      return false;
    }
    ++mReads;
    if (mReader(sector, mSector, mpUser)) return true;
    std::memset(mSector, 0, sizeof mSector);
    return false;
  }

  // The record at pos of the current sector, checked against the sector: its length, and its
  // name inside it. Returns the record length, 0 for the end of the sector, -1 for a bad record.
  int Record(u32 pos) {
    if (pos >= static_cast<u32>(kDiscSectorSize)) return 0;
    const u32 length = mSector[pos];  // unsigned: records of 128 bytes or more are valid
    if (length == 0) return 0;
    if (length < kIsoMinimumRecordLength || pos + length > static_cast<u32>(kDiscSectorSize) ||
        sizeof(IsoDirectoryRecord) + mSector[pos + offsetof(IsoDirectoryRecord, mNameLength)] > length) {
      DebugChannelPrintf(kDiscChannel, "CDVD : bad directory record in sector %u at %u\n", mCurrent, pos);
      ++mResult.refusedRecords;
      return -1;
    }
    return static_cast<int>(length);
  }

  static bool IsDirectory(const u8* record) {
    return (record[offsetof(IsoDirectoryRecord, mFlags)] & kIsoDirectoryFlag) != 0;
  }

  static bool NameIs(const u8* name, u32 length, const char* folder) {
    if (std::strlen(folder) != length) return false;
    for (u32 i = 0; i < length; ++i)
      if (Upper(static_cast<char>(name[i])) != Upper(folder[i])) return false;
    return true;
  }

  // The program's folder among the root's directory records, compared without regard to case.
  bool FindFolder(u32 extent, u32 sectors, const char* folder, u32& outExtent, u32& outLength) {
    // A bad record ends the search of its sector, and the next sector is still tried; a failed
    // read ends the whole search.
    for (u32 s = 0; s < sectors; ++s) {
      if (!Read(extent + s)) return false;
      u32 pos = 0;
      for (;;) {
        const int length = Record(pos);
        if (length <= 0) break;
        const u8* r = mSector + pos;
        if (IsDirectory(r) &&
            NameIs(r + sizeof(IsoDirectoryRecord), r[offsetof(IsoDirectoryRecord, mNameLength)], folder)) {
          outExtent = ReadLe32(r + offsetof(IsoDirectoryRecord, mExtent));
          outLength = ReadLe32(r + offsetof(IsoDirectoryRecord, mDataLength));
          return true;
        }
        pos += static_cast<u32>(length);
      }
    }
    return false;
  }

  // Appends a component (upper-cased, as lookups are) and, for a directory, "/".
  bool PushComponent(const char* text, size_t length, bool directory) {
    // The sum must stay below 512 to leave room for the terminator: at length 500 a directory name
    // of 10 gives 511 and fits, one of 11 gives 512 and is refused. The path is untouched on
    // refusal.
    if (mPathLength + length + (directory ? 1 : 0) >= static_cast<size_t>(kPathRoom)) {
      DebugChannelPrintf(kDiscChannel, "CDVD : path too long in sector %u\n", mCurrent);
      return false;
    }
    for (size_t i = 0; i < length; ++i) mPath[mPathLength++] = Upper(text[i]);
    if (directory) mPath[mPathLength++] = '/';
    mPath[mPathLength] = 0;
    return true;
  }

  // Walks depth first. All levels share mSector, mPath and mCurrent, so each level puts the path
  // back after a child and restores mCurrent on its way out.
  void ScanDirectory(u32 extent, u32 sectors, int depth) {
    const u32 remembered = mCurrent;
    if (sectors == 0 || !Read(extent)) {
      mCurrent = remembered;
      return;
    }
    u32 used = 1;
    u32 pos = 0;
    int skip = 2;  // the directory itself and its parent
    // A full table ends the loop at every depth, since mCount is shared by the whole scan.
    while (mCount < mMax) {
      const int length = Record(pos);
      // Without a usable length the next record cannot be located, so the rest of this directory
      // is given up; the parent carries on with its own records.
      if (length < 0) break;
      if (length == 0) {
        // Records do not cross sectors, so a zero length means padding. The walk goes on at the
        // start of the next sector until the directory's sector count is used up.
        if (used >= sectors || !Read(mCurrent + 1)) break;
        ++used;
        pos = 0;
        continue;
      }
      const u8* r = mSector + pos;
      if (skip > 0) {
        --skip;
        pos += static_cast<u32>(length);
        continue;
      }
      const u32 nameLength = r[offsetof(IsoDirectoryRecord, mNameLength)];
      const char* name = reinterpret_cast<const char*>(r + sizeof(IsoDirectoryRecord));
      // Extent and length are copied out now, because scanning a child overwrites the sector they
      // are read from.
      const u32 childExtent = ReadLe32(r + offsetof(IsoDirectoryRecord, mExtent));
      const u32 dataLength = ReadLe32(r + offsetof(IsoDirectoryRecord, mDataLength));
      if (IsDirectory(r)) {
        const size_t saved = mPathLength;
        if (PushComponent(name, nameLength, true)) {
          // Hashed with its closing "/", the form DiscFolderExists looks for. Folders beyond the
          // list's room are left out of it but still scanned.
          if (mpFolders && mFolderCount < mMaxFolders) mpFolders[mFolderCount++] = DiscPathHash(mPath);
          const u32 here = mCurrent;
          ScanDirectory(childExtent, SectorsOf(dataLength), depth + 1);
          mPathLength = saved;
          mPath[mPathLength] = 0;
          // The child left its own sectors in mSector; this directory's sector is read back before
          // stepping to the next record.
          if (!Read(here)) break;
        }
      } else {
        // The name without its version suffix (";1") and without the dot of an empty extension.
        size_t n = nameLength;
        for (size_t i = 0; i < nameLength; ++i)
          if (name[i] == ';') {
            n = i;
            break;
          }
        // "DATA.;1" is cut to "DATA." at the semicolon and then to "DATA", while "READ.ME;1"
        // becomes "READ.ME".
        if (n > 0 && name[n - 1] == '.') --n;
        const size_t saved = mPathLength;
        if (n > 0 && PushComponent(name, n, false)) {
          mpTable[mCount++] = {DiscPathHash(mPath), childExtent, dataLength};
          mPathLength = saved;
          mPath[mPathLength] = 0;
        }
      }
      pos += static_cast<u32>(length);
    }
    mCurrent = remembered;
  }

  DiscSectorReader mReader;
  void* mpUser;
  DiscFileEntry* mpTable;
  s32 mMax;
  u32* mpFolders;
  s32 mMaxFolders;
  s32 mFolderCount = 0;
  s32 mCount = 0;
  u32 mCurrent = 0;
  // Counts over the whole scan, the volume descriptor included, not per directory.
  u32 mReads = 0;
  u8 mSector[kDiscSectorSize];
  char mPath[kPathRoom];
  size_t mPathLength = 0;
  DiscScanResult mResult;
};

// ---------------------------------------------------------------------------------------------
// The reader

struct StartRequest {
  u32 sector;
  u32 sectorCount;
  u8* target;
};

// State of the read in progress. ReadDiscFile fills it before signalling the thread, which then
// advances it chunk by chunk until gIdle is set again.
struct ReaderState {
  u32 flags = 0;
  s32 entryCount = 0;
  s32 thread = -1;
  s32 bounceSector = -1;  // -1: the bounce buffer holds no sector yet
  DiscCompletionCallback completion = nullptr;
  sceCdRMode readMode{};
  // Bytes the current chunk delivers; remainingBytes counts what comes after it, so 0 there means
  // this chunk is the last.
  s32 chunkBytes = 0;
  s32 remainingBytes = 0;
  // First wanted byte inside the bounced sector. Only the first chunk of a read can have one other
  // than 0; later chunks start on a sector boundary.
  s32 sectorOffset = 0;
  s32 sector = 0;
  s32 sectorCount = 0;
  u8* destination = nullptr;
  DiscFileEntry* table = nullptr;
  u8* bounce = nullptr;
};

ReaderState gState;
// The folders under the scanned one, by the hash of their path ("/QZ2002/MONZA/").
u32 gFolders[kDiscMaxFolders];
s32 gFolderCount = 0;
// The handle whose last read the disc could not serve (0: none).
std::atomic<s32> gFailedHandle{0};
// Written before the thread is signalled, so a failure can be booked to the right handle.
s32 gReadingHandle = 0;
// One sector, aligned to 64 bytes like the caller's buffers that are read into directly.
alignas(64) u8 gBounceBuffer[kDiscSectorSize];
StartRequest gStartRequest{};
// Tells the thread why it woke: non-null for a new request in gStartRequest, null for a disc read
// that has ended.
std::atomic<u8*> gPendingTarget{nullptr};
s32 gSemaphore = -1;
// 1 when no read is under way. The release stores and acquire loads also hand over gState between
// the threads.
std::atomic<s32> gIdle{1};
std::atomic<bool> gReadsCompleteAtOnce{false};
std::atomic<s32> gAwake{0};

// Reads one sector and blocks until it has arrived. It is meant for the scan, when the reader
// thread is idle and no callback is installed.
bool LibrarySectorReader(u32 sector, u8* out, void*) {
  for (;;) {
    if (sceCdDiskReady(0) != SCECdComplete) return false;
    if (sceCdRead(sector, 1, out, &gState.readMode)) break;
    std::this_thread::yield();
  }
  sceCdSync(0);
  return sceCdGetError() == SCECdErNO;
}

// Issues a read, repeating it until the library takes it; false when there is no disc to read.
bool IssueRead(u32 sector, u32 count, u8* target) {
  while (!sceCdRead(sector, count, target, &gState.readMode)) {
    if (sceCdDiskReady(1) != SCECdComplete) return false;
    std::this_thread::yield();
  }
  return true;
}

// Runs for failed reads too, with the same argument, so success has to be checked with
// DiscReadFailed. The callback comes before gIdle is set: inside it the reader still counts as
// busy, and waiting there for idle would never end.
void Complete() {
  if (gState.completion) gState.completion(1);
  gIdle.store(1, std::memory_order_release);
}

// Chooses the next chunk after one has ended (or was served from the bounce buffer).
void ChooseNextChunk(s32 sectorStep) {
  // Example with 2,048-byte sectors, an aligned buffer, position 100 and length 5,000: the first
  // chunk brings 1,948 bytes, which leaves the destination off a 64-byte boundary. The next is a
  // bounced sector of 2,048, and the last bounces the remaining 1,004.
  ReaderState& s = gState;
  s.sectorOffset = 0;
  s.destination += s.chunkBytes;
  s.sector += sectorStep;
  if (s.remainingBytes < kDiscSectorSize) {
    s.flags |= kBounceFlag;
    s.chunkBytes = s.remainingBytes;
    s.sectorCount = 1;
  } else if ((reinterpret_cast<std::uintptr_t>(s.destination) & 63u) != 0) {
    s.flags |= kBounceFlag;
    s.chunkBytes = kDiscSectorSize;
    s.sectorCount = 1;
  } else {
    s.flags &= ~kBounceFlag;
    // Whole sectors go straight to the caller in one command: 5,000 bytes left give 4,096 here and
    // 904 for a bounced last chunk.
    s.chunkBytes = s.remainingBytes & ~(kDiscSectorSize - 1);
    s.sectorCount = s.chunkBytes / kDiscSectorSize;
  }
  s.remainingBytes -= s.chunkBytes;
}

u8* ChunkTarget() { return (gState.flags & kBounceFlag) ? gState.bounce : gState.destination; }

// Sleeps until signalled, then either issues a new request or deals with a finished disc read.
// Each command issued leads back to the wait, where the disc callback wakes it for the next step.
void DiscReaderThread(void*) {
  ReaderState& s = gState;
  for (;;) {
    gAwake.store(0);
    ee::WaitSema(gSemaphore);
    gAwake.store(1);
    if (u8* target = gPendingTarget.load(std::memory_order_acquire)) {
      const StartRequest request = gStartRequest;
      const bool issued = IssueRead(request.sector, request.sectorCount, target);
      // Cleared before the next wait, so the wake-up for this read's end is not taken for another
      // request. If the read ends sooner, the semaphore keeps the signal.
      gPendingTarget.store(nullptr, std::memory_order_release);
      if (!issued) {
        DebugChannelPrintf(kDiscChannel, "CDVD : read abandoned, no disc\n");
        gFailedHandle.store(gReadingHandle, std::memory_order_release);
        Complete();
      }
      continue;
    }
    if (gIdle.load(std::memory_order_acquire)) continue;  // a completion nobody waits for
    // A failed read may have changed part of the bounce buffer, so the sector number kept for it
    // is dropped as well.
    if (sceCdGetError() != SCECdErNO) {
      // The sectors did not come: the request ends as a read error, not with the buffer's bytes.
      if (s.flags & kBounceFlag) s.bounceSector = -1;
      s.flags &= ~kBounceFlag;
      DebugChannelPrintf(kDiscChannel, "CDVD : read error at sector %d\n", s.sector);
      gFailedHandle.store(gReadingHandle, std::memory_order_release);
      Complete();
      continue;
    }
    if (s.flags & kBounceFlag) {
      s.flags &= ~kBounceFlag;
      // Remembered so that a later request starting in this sector can be served from memory.
      s.bounceSector = s.sector;
      std::memcpy(s.destination, s.bounce + s.sectorOffset, static_cast<size_t>(s.chunkBytes));
    }
    if (s.remainingBytes == 0) {
      Complete();
      continue;
    }
    // Moves on by the sectors just read; the chunk's old size is still needed there to advance the
    // destination.
    ChooseNextChunk(s.sectorCount);
    if (!IssueRead(static_cast<u32>(s.sector), static_cast<u32>(s.sectorCount), ChunkTarget())) {
      DebugChannelPrintf(kDiscChannel, "CDVD : read abandoned, no disc\n");
      gFailedHandle.store(gReadingHandle, std::memory_order_release);
      Complete();
    }
  }
}

// The thread is created once and kept for later tables, which is why rebuilding the table carries
// its id over.
bool StartReaderThread() {
  if (gState.thread >= 0) return true;
  ee::SemaParam sema;
  // Starts at 0, so the new thread sleeps until the first signal.
  sema.initCount = 0;
  sema.maxCount = 1;
  gSemaphore = ee::CreateSema(&sema);
  ee::ThreadParam param;
  param.func = DiscReaderThread;
  param.stackSize = 16 * 1024;
  param.initPriority = kDiscReaderPriority;
  param.name = "Cd callback thread";
  const s32 id = gSemaphore >= 0 ? ee::CreateThread(&param) : -1;
  if (id < 0 || ee::StartThread(id, nullptr) < 0) return false;
  gState.thread = id;
  return true;
}

// Turns "\data//car.bin" into "/DATA/CAR.BIN", the form the scan hashes. The output needs
// kPathRoom bytes; longer names are cut to fit.
void NormaliseName(const char* name, char* out) {
  // One leading "/", "\" read as "/", doubled separators collapsed, letters upper-cased.
  size_t n = 0;
  out[n++] = '/';
  for (const char* p = name; *p && n < static_cast<size_t>(kPathRoom) - 1; ++p) {
    const char c = *p == '\\' ? '/' : Upper(*p);
    if (c == '/' && out[n - 1] == '/') continue;
    out[n++] = c;
  }
  out[n] = 0;
}

}  // namespace

// Shifts in each character by 4 bits and folds the top 4 bits back, so results stay below
// 0x10000000. "/A" gives 0x2F, then 0x2F0 + 0x41 = 0x331. Scan and lookup must both use it on
// upper-cased paths.
u32 DiscPathHash(const char* text) {
  u32 h = 0;
  for (const char* p = text; *p; ++p) {
    // Characters count as signed: a byte of 0xE9 adds -23, not 233.
    h = (h << 4) + static_cast<u32>(static_cast<s32>(static_cast<signed char>(*p)));
    const u32 g = h & 0xF0000000u;
    if (g != 0) h = h ^ (g >> 24) ^ g;
  }
  return h;
}

s32 StartDiscLibrary() {
  // A restarted library may hold another disc, and it drops the reader's callback: the table is
  // read again (and the callback set again) on the next open.
  ForgetDiscTable();
  if (!sceCdInit(SCECdINIT)) return 0;
  sceCdMmode(sceCdGetDiskType() == SCECdPS2DVD ? SCECdDVD : SCECdCD);
  static u8 callbackStack[8 * 1024];
  std::memset(callbackStack, 0xCD, sizeof callbackStack);
  sceCdInitEeCB(kDiscReaderPriority, callbackStack, sizeof callbackStack);
  // No function is installed yet; BuildDiscTableInFolder does that once the table and the thread
  // exist.
  sceCdCallback(nullptr);
  return 1;
}

DiscScanResult ScanDiscDirectory(DiscSectorReader reader, void* user, const char* folder, DiscFileEntry* table,
                                 s32 maxEntries, u32* folders, s32 maxFolders) {
  // A null folder list is allowed and merely leaves folders unrecorded. This function touches no
  // reader state, so it can scan any source of sectors.
  if (reader == nullptr || table == nullptr || maxEntries <= 0) return {};
  Scanner scanner(reader, user, table, maxEntries, folders, maxFolders);
  return scanner.Run(folder);
}

// Returns the number of files, or 0 on failure. The table stays the caller's memory and is used in
// place by later lookups and reads, so it must outlive them.
s32 BuildDiscTableInFolder(s32 maxEntries, const char* folder, DiscFileEntry* table,
                           DiscCompletionCallback completion) {
  WaitDiscReaderIdle();
  // The scan's own reads must not wake the reader thread.
  sceCdCallback(nullptr);
  // The reset below would lose the id, and StartReaderThread would then create a second thread.
  const s32 thread = gState.thread;
  gState = ReaderState{};
  gState.thread = thread;
  gState.table = table;
  gState.bounce = gBounceBuffer;
  gState.completion = completion;
  static u8 readerStack[16 * 1024];
  std::memset(readerStack, 0xCD, sizeof readerStack);
  if (sceCdDiskReady(0) != SCECdComplete) {
    DebugChannelPrintf(kDiscChannel, "CDVD : the disc is not ready\n");
    return 0;
  }
  u8 toc[1024];
  sceCdGetToc(toc);
  const DiscScanResult result =
      ScanDiscDirectory(LibrarySectorReader, nullptr, folder, table, maxEntries, gFolders, kDiscMaxFolders);
  gFolderCount = result.folderCount;
  // Lookups compare hashes alone, so two files sharing one could not be told apart.
  if (result.duplicateHash) {
    DebugChannelPrintf(kDiscChannel, "********* FATAL Hash conflict in CDVD........\n");
    ee::FatalStop("********* FATAL Hash conflict in CDVD........");
  }
  if (result.count >= maxEntries)
    DebugChannelPrintf(kDiscChannel, "CDVD : the file table is full at %d files; later files are not found\n",
                       static_cast<int>(maxEntries));
  if (!StartReaderThread()) {
    DebugChannelPrintf(kDiscChannel, "Cd callback thread could not be created.\n");
    sceCdBreak();
    return 0;
  }
  // Set after the thread has started: until then the count is 0 and lookups and reads are refused.
  // The callback follows last, when there is a thread to wake.
  gState.entryCount = result.count;
  sceCdCallback(DiscReadCallback);
  return result.count;
}

s32 FindDiscFile(const char* name) {
  if (name == nullptr || gState.table == nullptr || gState.entryCount == 0) return -1;
  char path[kPathRoom];
  NormaliseName(name, path);
  const u32 hash = DiscPathHash(path);
  const DiscFileEntry* begin = gState.table;
  const DiscFileEntry* end = begin + gState.entryCount;
  const DiscFileEntry* it =
      std::lower_bound(begin, end, hash, [](const DiscFileEntry& e, u32 h) { return e.hash < h; });
  if (it == end || it->hash != hash) return -1;
  // Handles are the table index plus 1, which leaves 0 free to mean no handle. They depend on the
  // sorted order, so a rebuilt table makes old ones meaningless.
  return static_cast<s32>(it - begin) + 1;
}

s32 GetDiscFileSize(s32 handle) {
  if (handle < 1 || handle > gState.entryCount) return -1;
  return static_cast<s32>(gState.table[handle - 1].size);
}

// Starts a read and returns the byte count it will try to deliver, or -1 if refused. The buffer
// must stay valid until the reader is idle; a disc failure shows later through DiscReadFailed.
s32 ReadDiscFile(s32 handle, void* buffer, s32 position, s32 length) {
  if (!gIdle.load(std::memory_order_acquire)) {
    DebugChannelPrintf(kDiscChannel, "WARNING - CDVD::read was attempted while another read was uncompleted!\n");
    return -1;
  }
  if (handle < 1 || handle > gState.entryCount || buffer == nullptr || position < 0 || length < 0) return -1;
  ReaderState& s = gState;
  const DiscFileEntry& entry = s.table[handle - 1];
  // With a size of 5,000 and position 4,500, a length of 1,000 is cut to 500; a position at or
  // past the end gives 0. The 64-bit type keeps the subtraction from wrapping.
  const s64 left = static_cast<s64>(entry.size) - position;
  if (left < length) length = left > 0 ? static_cast<s32>(left) : 0;
  if (length == 0) {
    // Nothing to read, but the completion still runs, on the caller's own thread, and an earlier
    // failure mark stays.
    if (s.completion) s.completion(1);
    return 0;
  }
  gIdle.store(0, std::memory_order_release);
  gReadingHandle = handle;
  gFailedHandle.store(0, std::memory_order_release);
  s.sectorOffset = position % kDiscSectorSize;
  s.destination = static_cast<u8*>(buffer);
  // The choices match ChooseNextChunk, with the offset case in front: offset 100 in a 2,048-byte
  // sector takes at most 1,948 bytes.
  if (s.sectorOffset != 0) {
    s.flags |= kBounceFlag;
    s.chunkBytes = std::min(length, kDiscSectorSize - s.sectorOffset);
    s.sectorCount = 1;
  } else if (length < kDiscSectorSize) {
    s.flags |= kBounceFlag;
    s.chunkBytes = length;
    s.sectorCount = 1;
  } else if ((reinterpret_cast<std::uintptr_t>(s.destination) & 63u) != 0) {
    s.flags |= kBounceFlag;
    s.chunkBytes = kDiscSectorSize;
    s.sectorCount = 1;
  } else {
    s.flags &= ~kBounceFlag;
    s.chunkBytes = length & ~(kDiscSectorSize - 1);
    s.sectorCount = s.chunkBytes / kDiscSectorSize;
  }
  s.remainingBytes = length - s.chunkBytes;
  // Position 5,000 lies in the third sector: start sector + 2, at offset 904.
  s.sector = static_cast<s32>(entry.startSector) + position / kDiscSectorSize;

  const char* awakeMessage = "CDVD : already awake!!!\n";
  if (s.sectorCount == 1 && s.sector == s.bounceSector) {
    // The bounce buffer already holds this sector (also for a whole aligned one): no disc command.
    std::memcpy(s.destination, s.bounce + s.sectorOffset, static_cast<size_t>(s.chunkBytes));
    s.flags &= ~kBounceFlag;
    if (s.remainingBytes == 0) {
      Complete();
      return length;
    }
    // One sector was served from memory. What is left still needs the disc, so the request below
    // describes the next chunk.
    ChooseNextChunk(1);
    awakeMessage = "CDVD : already awake 2!!!\n";
  }
  gStartRequest = {static_cast<u32>(s.sector), static_cast<u32>(s.sectorCount), ChunkTarget()};
  // Stored after gStartRequest is filled; the thread's acquire load of this pointer makes the
  // request visible to it.
  gPendingTarget.store(ChunkTarget(), std::memory_order_release);
  if (gAwake.load()) DebugChannelPrintf(kDiscChannel, "%s", awakeMessage);
  ee::SignalSema(gSemaphore);
  if (gReadsCompleteAtOnce.load(std::memory_order_relaxed)) WaitDiscReaderIdle();
  return length;
}

s32 IsDiscReaderIdle() { return gIdle.load(std::memory_order_acquire); }

// Stays 0 while a read is running. One handle is remembered, and starting another read clears it,
// so ask before the next read.
s32 DiscReadFailed(s32 handle) {
  return handle > 0 && gIdle.load(std::memory_order_acquire) && gFailedHandle.load(std::memory_order_acquire) == handle;
}

void ClearDiscReadFailure(s32 handle) {
  WaitDiscReaderIdle();
  s32 failed = handle;
  // Clears the mark if it belongs to this handle; another handle's failure is left in place.
  gFailedHandle.compare_exchange_strong(failed, 0);
}

s32 DiscFolderExists(const char* name) {
  if (name == nullptr) return 0;
  char path[kPathRoom + 1];
  NormaliseName(name, path);
  const size_t n = std::strlen(path);
  // The scan hashed folders with a closing "/", so "qz2002/monza" must become "/QZ2002/MONZA/" to
  // match. The array has one byte more for this.
  if (n > 0 && path[n - 1] != '/') {
    path[n] = '/';
    path[n + 1] = 0;
  }
  const u32 hash = DiscPathHash(path);
  for (s32 i = 0; i < gFolderCount; ++i)
    if (gFolders[i] == hash) return 1;
  return 0;
}

void DiscReadCallback(s32 reason) {
  // Wakes the reader thread when a read ends; other reasons are ignored. The i form is the one for
  // interrupt context.
  if (reason == SCECdFuncRead && gSemaphore >= 0) ee::iSignalSema(gSemaphore);
}

s32 DiscTableEntryCount() { return gState.entryCount; }
const DiscFileEntry* DiscTableEntries() { return gState.table; }

void SetDiscReadsCompleteAtOnce(bool on) { gReadsCompleteAtOnce.store(on); }

void WaitDiscReaderIdle() {
  while (!gIdle.load(std::memory_order_acquire)) std::this_thread::yield();
}

void ForgetDiscTable() {
  WaitDiscReaderIdle();
  // A count of 0 is enough to make lookups fail and reads be refused. The bounced sector is
  // forgotten too, since the same number on another disc holds other data.
  gState.entryCount = 0;
  gState.bounceSector = -1;
}
