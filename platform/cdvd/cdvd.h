// The disc library: 2048-byte sector reads from a disc image, completed on the library's own
// callback thread.
//
// The disc is an ISO 9660 image file (the host option --disc FILE, read at sceCdInit unless a
// disc was inserted before) or an image held in memory (tests). A read command is accepted when
// no other is running; a worker thread copies the sectors into the destination, marks the
// library idle and then calls the registered callback with SCECdFuncRead, as the console's
// library calls it from its callback thread when the command ends. Sectors beyond the image read
// as zeros and set the error code, and so does a read the image file cannot serve whole (a file
// cut short since it was opened, a failing host disk). Without a disc, sceCdDiskReady reports not ready and reads are
// refused, so callers that wait for the disc must give up rather than loop.
//
// The last kReadLogSize accepted commands are kept (sector, count, destination) so tests can tell
// how a request was split; the log never grows. The unit's memory is host memory.
#pragma once

#include <memory>
#include <vector>

#include "platform/ee/host_memory.h"
#include "platform/ee/types.h"

constexpr s32 kCdSectorSize = 2048;

// sceCdInit modes
constexpr s32 SCECdINIT = 0;
constexpr s32 SCECdEXIT = 5;
// sceCdMmode media
constexpr s32 SCECdCD = 1;
constexpr s32 SCECdDVD = 2;
// sceCdGetDiskType results
constexpr s32 SCECdNODISC = 0x00;
constexpr s32 SCECdPS2CD = 0x12;
constexpr s32 SCECdPS2DVD = 0x14;
// sceCdDiskReady results
constexpr s32 SCECdComplete = 0x02;
constexpr s32 SCECdNotReady = 0x06;
// callback reasons
constexpr s32 SCECdFuncRead = 1;
// sceCdGetError results
constexpr s32 SCECdErNO = 0x00;
constexpr s32 SCECdErREAD = 0x30;

struct sceCdRMode {
  u8 trycount;
  u8 spindlctrl;
  u8 datapattern;
  u8 pad;
};
static_assert(sizeof(sceCdRMode) == 4);

using sceCdCBFunc = void (*)(s32 reason);

// 1 on success; SCECdEXIT stops the library.
s32 sceCdInit(s32 mode);
s32 sceCdMmode(s32 media);
s32 sceCdGetDiskType();
// mode 0 waits for the drive (here: answers at once), 1 asks; SCECdComplete or SCECdNotReady.
s32 sceCdDiskReady(s32 mode);
// Starts reading `sectors` sectors from logical sector `lsn`; 1 when accepted, 0 when a command
// is running, the library is not initialised or there is no disc.
s32 sceCdRead(u32 lsn, u32 sectors, void* buffer, const sceCdRMode* mode);
// mode 0 waits for the running command to end and returns 0; mode 1 returns 1 while it runs.
s32 sceCdSync(s32 mode);
// Registers the completion callback (null: none); returns the previous one.
sceCdCBFunc sceCdCallback(sceCdCBFunc function);
// Makes the callback thread at the given priority on the caller's stack (recorded only).
s32 sceCdInitEeCB(s32 priority, void* stack, s32 stackSize);
// Table of contents (1024 bytes, written as zeros with the sector count at the start); 1.
s32 sceCdGetToc(u8* toc);
// Abandons the running command (its callback still comes); 1.
s32 sceCdBreak();
s32 sceCdGetError();

namespace cdvd {

// Where a disc's sectors come from.
class DiscImage : public ee::HostAllocated {
 public:
  virtual ~DiscImage() = default;
  virtual u32 SectorCount() const = 0;
  // The image's length in bytes (the last sector may be partial).
  virtual u64 ByteCount() const { return u64{SectorCount()} * kCdSectorSize; }
  // Reads whole sectors; false when any lies beyond the image (its bytes are then zero).
  virtual bool ReadSectors(u32 lsn, u32 count, u8* out) = 0;
};

// Null when the path cannot be opened or is not a regular file.
std::unique_ptr<DiscImage> OpenImageFile(const char* path);
std::unique_ptr<DiscImage> MemoryImage(const std::vector<u8>& bytes);

// Puts a disc in the drive (replacing any) or takes it out. Waits for a running command first.
void InsertDisc(std::unique_ptr<DiscImage> image);
bool InsertImageFile(const char* path);
void EjectDisc();
bool HasDisc();
// True when the disc in the drive holds a root folder of that name (without regard to case);
// false without a disc or for one that is not ISO 9660. Waits for a running command first.
bool DriveDiscHasRootFolder(const char* name);
// What is in the drive, for messages: the image file's path, "a disc image in memory", or
// "no disc".
ee::HostString DiscName();

struct ReadCommand {
  u32 lsn;
  u32 sectors;
  const void* destination;
};
constexpr int kReadLogSize = 256;
// The kept commands, oldest first (tests).
std::vector<ReadCommand> ReadLog();
void ClearReadLog();

// Priority given to sceCdInitEeCB (0 before the call).
s32 CallbackThreadPriority();
s32 MediaMode();

}  // namespace cdvd
