/*
 * Puts host files and disc files behind the same open, read, seek and close calls. The host device
 * hands each call to the file server, which keeps the position, while the disc device keeps its
 * own in mPosition, so one disc device object serves one open file at a time. The disc devices
 * share one table, built by the first open or folder check that finds it empty, so the prefix or
 * folder must be set before then.
 */
#include "core/file_device.h"

#include <sys/stat.h>

#include <cstring>

#include "core/disc_table.h"
#include "platform/hostfs/hostfs.h"

namespace {

char gDevicePrefix[256] = "cdrom0:\\Qz2002\\";
// Agrees with the default prefix: it is the text SetFileDevicePrefix would cut out of it.
char gDiscFolder[256] = "Qz2002";

DiscFileEntry gDiscTable[kDiscTableMaxEntries];

void NoCompletion(s32) {}

void CopyText(char* to, size_t room, const char* from) {
  if (from == nullptr) from = "";
  std::strncpy(to, from, room - 1);
  // strncpy writes no terminator when the text fills the room, so a longer text is cut here.
  to[room - 1] = 0;
}

}  // namespace

void InitFileDevices() {}

void SetFileDevicePrefix(const char* prefix) {
  CopyText(gDevicePrefix, sizeof gDevicePrefix, prefix);
  // A prefix for another device leaves the disc folder as it was.
  if (std::strncmp(gDevicePrefix, "cdrom0:", 7) != 0) return;
  // The folder is the text between the first and the last separator.
  const char* first = std::strpbrk(gDevicePrefix + 7, "\\/");
  const char* last = nullptr;
  for (const char* p = gDevicePrefix + 7; *p; ++p)
    if (*p == '\\' || *p == '/') last = p;
  // With one separator or none, as in "cdrom0:\", there is no folder name and the whole disc is
  // scanned.
  if (first == nullptr || last == first) {
    gDiscFolder[0] = 0;
    return;
  }
  // "cdrom0:\A\B\" has separators at 7 and 11, so n is 3 and the folder is "A\B". It fits because
  // the prefix itself is at most 255 characters.
  const size_t n = static_cast<size_t>(last - first - 1);
  std::memcpy(gDiscFolder, first + 1, n);
  gDiscFolder[n] = 0;
}

const char* GetFileDevicePrefix() { return gDevicePrefix; }

// A table already built is kept, so a new folder counts only once ForgetDiscTable has emptied it
// and it is scanned again.
void SetDiscDeviceFolder(const char* folder) { CopyText(gDiscFolder, sizeof gDiscFolder, folder); }

const char* GetDiscDeviceFolder() { return gDiscFolder; }

// ---------------------------------------------------------------------------------------------
// Host device

int FileFolderExists(const char* name) {
  if (name == nullptr) return 0;
  if (!std::strncmp(name, "cdrom0:", 7)) {
    if (DiscTableEntryCount() == 0) BuildDiscTableInFolder(kDiscTableMaxEntries, gDiscFolder, gDiscTable, NoCompletion);
    return DiscFolderExists(name + 7);
  }
  // A name with no known device prefix gives null here and the answer 0 below.
  const char* rest = !std::strncmp(name, "host0:", 6)    ? name + 6
                     : !std::strncmp(name, "snfile:", 7) ? name + 7
                                                         : nullptr;
  ee::HostString path;
  struct stat st;
  return rest && hostfs::ResolveHostPath(rest, false, false, path) && ::stat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

s32 cFILEDEVICE_HOST_IO::OpenRead(const char* name) { return sceOpen(name, SCE_RDONLY); }

// A file written through the device replaces what was there.
s32 cFILEDEVICE_HOST_IO::OpenWrite(const char* name) { return sceOpen(name, SCE_WRONLY | SCE_CREAT | SCE_TRUNC); }

s32 cFILEDEVICE_HOST_IO::OpenReadWrite(const char* name) { return sceOpen(name, SCE_RDWR | SCE_CREAT); }

s32 cFILEDEVICE_HOST_IO::Read(s32 handle, void* buffer, s32 length) { return sceRead(handle, buffer, length); }

s32 cFILEDEVICE_HOST_IO::Write(s32 handle, const void* buffer, s32 length) { return sceWrite(handle, buffer, length); }

s32 cFILEDEVICE_HOST_IO::Seek(s32 handle, s32 offset, s32 whence) { return sceLseek(handle, offset, whence); }

// Finds the size by moving to the end and back, so the file's position is the same afterwards.
s32 cFILEDEVICE_HOST_IO::Size(s32 handle) {
  const s32 current = sceLseek(handle, 0, SCE_SEEK_CUR);
  const s32 size = sceLseek(handle, 0, SCE_SEEK_END);
  sceLseek(handle, current, SCE_SEEK_SET);
  return size;
}

s32 cFILEDEVICE_HOST_IO::Tell(s32 handle) { return sceLseek(handle, 0, SCE_SEEK_CUR); }

s32 cFILEDEVICE_HOST_IO::Close(s32 handle) { return sceClose(handle); }

s32 cFILEDEVICE_HOST_IO::IsReady(s32 handle) { return sceFsStatus(handle) == 0 ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// Disc device

s32 cFILEDEVICE_CDVD_IO::OpenRead(const char* name) {
  // The table is built on first use; a disc that had no table yet (no disc, no folder) is tried
  // again on the next open.
  if (DiscTableEntryCount() == 0) BuildDiscTableInFolder(kDiscTableMaxEntries, gDiscFolder, gDiscTable, NoCompletion);
  mPosition = 0;
  const s32 handle = FindDiscFile(name);
  // Handles start at 1. Without this, a failure left from an earlier open would make the first
  // Read answer -1.
  if (handle > 0) ClearDiscReadFailure(handle);
  return handle;
}

s32 cFILEDEVICE_CDVD_IO::OpenWrite(const char*) { return -1; }

// A read the disc could not serve answers -1, the device's read error; an asynchronous read's
// failure is told by the next read of the file.
s32 cFILEDEVICE_CDVD_IO::Read(s32 handle, void* buffer, s32 length) {
  // The wait comes first because ReadDiscFile refuses while a read is running and DiscReadFailed
  // reports only once the reader is idle.
  WaitDiscReaderIdle();
  if (DiscReadFailed(handle)) return -1;
  const s32 n = ReadDiscFile(handle, buffer, mPosition, length);
  if (n < 0) return n;
  if (!mAsynchronous) {
    WaitDiscReaderIdle();
    if (DiscReadFailed(handle)) return -1;
  }
  // Moves by the length cut at the end of the file: 2048 bytes asked at 4096 of a 5000-byte file
  // give 904. An asynchronous read moves it before the bytes arrive, so the buffer must be left
  // alone until IsReady answers 1.
  mPosition += n;
  return n;
}

s32 cFILEDEVICE_CDVD_IO::Write(s32, const void*, s32) { return -1; }

s32 cFILEDEVICE_CDVD_IO::Seek(s32 handle, s32 offset, s32 whence) {
  if (whence == 0)
    mPosition = offset;
  else if (whence == 1)
    mPosition += offset;
  else
    mPosition = GetDiscFileSize(handle) - offset;
  return mPosition;
}

s32 cFILEDEVICE_CDVD_IO::Size(s32 handle) { return GetDiscFileSize(handle); }

s32 cFILEDEVICE_CDVD_IO::Tell(s32) { return mPosition; }

// An open holds nothing to release, and a read still running goes on into its buffer.
s32 cFILEDEVICE_CDVD_IO::Close(s32) { return 0; }

// Tells about the one shared reader, so another file's read also makes this 0.
s32 cFILEDEVICE_CDVD_IO::IsReady(s32) { return IsDiscReaderIdle(); }
