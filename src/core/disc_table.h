// The disc file table and the sector reader behind the disc device.
//
// On its first open the disc device scans the ISO 9660 directory tree of the program's folder
// once and keeps up to 2048 files as 12-byte entries sorted by the hash of their full upper-case
// path ("/QZ2002/TRACKS/COMMON.CCD"); a file is then found by one hash and a binary search, and
// read by sector number. Reads run on a thread of their own ("Cd callback thread", priority 12),
// woken by a semaphore that the disc library's completion callback signals, so a streamed file
// is refilled while the main thread goes on. Whole sectors go straight into a 64-byte-aligned
// destination; partial sectors and unaligned destinations pass through one 2048-byte bounce
// buffer, which also serves a repeated read of its sector without a disc command.
//
// The disc is outside input: a volume without an ISO 9660 descriptor, a directory record that
// runs past its sector or that is too short for its name is refused with a message, and the scan
// never reads outside its sector buffer. Folder names compare without regard to case, and lookups
// accept "\" and "/" alike, doubled or not. Two paths with the same hash stop the program.
//
// One request at a time: the main thread starts requests and polls IsDiscReaderIdle; the reader
// thread issues every sector read and every bounce copy.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

struct DiscFileEntry {
  u32 hash;         // DiscPathHash of the full path
  u32 startSector;  // logical sector number
  u32 size;         // bytes
};
static_assert(sizeof(DiscFileEntry) == 12);
static_assert(offsetof(DiscFileEntry, size) == 8);

// The sample disc keeps its textures, models and sounds as files of their own beside the packs,
// more than the 512 a disc of packs needed.
constexpr s32 kDiscTableMaxEntries = 2048;
constexpr s32 kDiscSectorSize = 2048;
constexpr s32 kDiscReaderPriority = 12;
// Folders the scan keeps beside the files, so a folder can be told from one that is not there.
constexpr s32 kDiscMaxFolders = 1024;

using DiscCompletionCallback = void (*)(s32 complete);

// The ELF symbol hash of the text, bytes taken as signed chars; always below 0x10000000.
u32 DiscPathHash(const char* text);

// Initialises the disc library, picks the media mode from the disc type and makes the library's
// callback thread (priority 12). Returns 1, or 0 when the library does not start. A table read
// before is forgotten (the next open reads it again), so a restart never leaves reads waiting for
// a callback the library no longer makes.
s32 StartDiscLibrary();

// Scans the folder (empty or null: the whole disc from the root) into the table (room for
// maxEntries entries), sorts it and starts the reader thread. Returns the entry count, or 0 when
// the disc is not ready, is not ISO 9660 or the thread cannot be made. A second call rebuilds
// the table and keeps the thread.
s32 BuildDiscTableInFolder(s32 maxEntries, const char* folder, DiscFileEntry* table, DiscCompletionCallback completion);
// 1-based handle, or -1 when the name is not in the table.
s32 FindDiscFile(const char* name);
s32 GetDiscFileSize(s32 handle);
// Starts reading length bytes at position of the file into buffer; returns the length being read
// (cut at the end of the file), or -1 when another read is still running or the handle is bad.
s32 ReadDiscFile(s32 handle, void* buffer, s32 position, s32 length);
s32 IsDiscReaderIdle();
// 1 when the reader is idle and the last read of the handle ended in a read error (sectors the
// disc could not serve); the bytes it was to bring are not there.
s32 DiscReadFailed(s32 handle);
// Forgets the handle's failed read (a new open of the file starts afresh).
void ClearDiscReadFailure(s32 handle);
// 1 when the folder (a name as FindDiscFile takes it) is on the disc under the scanned folder.
s32 DiscFolderExists(const char* name);
// Registered with sceCdCallback; signals the reader's semaphore.
void DiscReadCallback(s32 reason);

// The scan itself, over any sector source (the reader above uses the disc library; the fuzz
// target and tools read an image in memory). It never stops the program: a duplicate hash is
// reported in the result.
using DiscSectorReader = bool (*)(u32 sector, u8* out, void* user);  // out: 2048 bytes
struct DiscScanResult {
  s32 count = 0;
  bool iso = false;            // sector 16 holds an ISO 9660 primary volume descriptor
  bool folderFound = false;    // (true when no folder was asked for)
  bool duplicateHash = false;  // two paths share a hash (the table is sorted regardless)
  s32 refusedRecords = 0;      // directory records that did not fit their sector or their name
  s32 folderCount = 0;         // folders kept in `folders`
};
// With folders, the hashes of the folders' paths (ending in "/") go there, up to maxFolders.
DiscScanResult ScanDiscDirectory(DiscSectorReader reader, void* user, const char* folder, DiscFileEntry* table,
                                 s32 maxEntries, u32* folders = nullptr, s32 maxFolders = 0);

// Host extensions for tests and tools.
s32 DiscTableEntryCount();
const DiscFileEntry* DiscTableEntries();
// Waits until the reader is idle (the device's blocking read).
void WaitDiscReaderIdle();
// On: a read is done before ReadDiscFile returns. The program turns it on in virtual time, where a
// read takes no time, so whether a stream finds the reader busy never depends on how the host
// schedules the reader's thread. Off (the default): reads complete on the reader's thread.
void SetDiscReadsCompleteAtOnce(bool on);
// Forgets the table so the next disc-device open scans again (the thread is kept).
void ForgetDiscTable();
