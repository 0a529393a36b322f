#include "core/file_io.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "core/debug_output.h"
#include "platform/ee/arena.h"
#include "platform/ee/fatal.h"

namespace {

constexpr int kPathRoom = 512;

// The device part of a name: "xxx:" before the first separator. Returns its length (with the
// colon) or 0 when the name has none.
size_t DevicePartLength(const char* name) {
  for (const char* p = name; *p; ++p) {
    if (*p == ':') return static_cast<size_t>(p - name) + 1;
    if (*p == '\\' || *p == '/') return 0;
  }
  return 0;
}

// The full name of a path (the device prefix before a name without a device) in name
// (kPathRoom), and the part its device is given; null when no device serves it.
const char* DeviceName(const char* path, char* name, bool* disc) {
  std::strncpy(name, path, kPathRoom - 1);
  name[kPathRoom - 1] = 0;
  *disc = false;
  // The device prefix is applied once: a prefix naming no device fails rather than loops.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const char* at = std::strstr(name, "cdrom0:")) {
      *disc = true;
      return at + 7;
    }
    if (std::strstr(name, "host0:") || std::strstr(name, "snfile:")) return name;
    if (attempt != 0 || DevicePartLength(name) != 0) break;
    char joined[kPathRoom];
    std::snprintf(joined, sizeof joined, "%s%s", GetFileDevicePrefix(), name);
    std::memcpy(name, joined, kPathRoom);
  }
  return nullptr;
}

// A read the device could not serve: the file's bytes are not there, and no caller can go on
// with them, so the program stops naming the file.
[[noreturn]] void ReadError(const char* path) {
  char line[kPathRoom + 32];
  std::snprintf(line, sizeof line, "read error in %s", path ? path : "(no name)");
  ee::FatalStop(line);
}

}  // namespace

int FolderOnDevice(const char* path) {
  if (path == nullptr) return 0;
  // Separators only: the device's own folder, where every name is looked up in the end.
  if (path[std::strspn(path, "/\\")] == 0) return 1;
  char name[kPathRoom];
  bool disc = false;
  const char* deviceName = DeviceName(path, name, &disc);
  if (deviceName == nullptr) return 0;
  if (!disc) return FileFolderExists(deviceName);
  char full[kPathRoom + 8];
  std::snprintf(full, sizeof full, "cdrom0:%s", deviceName);
  return FileFolderExists(full);
}

cFILEIO::~cFILEIO() {
  Close();
  // A stream whose device never opened still holds its buffer.
  DropStreamBuffer();
}

void cFILEIO::DropStreamBuffer() {
  if (mpRawBuffer != nullptr && (mStreamFlags & kStreamCallerBuffer) == 0) delete[] mpRawBuffer;
  mpRawBuffer = nullptr;
  mpStreamBuffer = nullptr;
  mBufferSize = 0;
}

int cFILEIO::Open(const char* path) {
  // A stream buffer of our own is dropped; a caller's is only forgotten. The file then reads
  // unbuffered, also after a stream open that failed.
  if (!mOpen) {
    DropStreamBuffer();
    mStreaming = 0;
  }
  // The cached size belongs to the file opened before, which may be another one.
  if (!mOpen) mSizeKnown = 0;
  mpPath = path;
  mMode = 0;
  return OpenDevice();
}

int cFILEIO::OpenStream(const char* path, s32 bufferSize, u32 flags, void* callerBuffer) {
  mStreaming = 1;
  mStreamFlags = flags;
  if (flags & kStreamNonBlocking) mBufferValid = 0;
  if (mpStreamBuffer == nullptr) {
    if (flags & kStreamCallerBuffer) {
      mpRawBuffer = static_cast<u8*>(callerBuffer);
    } else {
      mpRawBuffer = new (std::nothrow) u8[static_cast<size_t>(bufferSize) + 63];
      if (mpRawBuffer == nullptr) DebugPrintf("FILEIO: WARNING WARNING! Allocation of stream Buffer failed!\n");
    }
    if (mpRawBuffer == nullptr) {
      // Without a buffer there is nothing to stream into: the open fails.
      mStreaming = 0;
      return 0;
    }
    const auto raw = reinterpret_cast<std::uintptr_t>(mpRawBuffer);
    mpStreamBuffer = reinterpret_cast<u8*>((raw + 63) & ~std::uintptr_t{63});
    mBufferSize = bufferSize;
  }
  if (!mOpen) mSizeKnown = 0;
  mpPath = path;
  mMode = (flags & kStreamReadWrite) ? 2 : 0;
  ResetStreamHalves();
  if (!OpenDevice()) {
    // A device that never opened leaves nothing to stream (a failed device open has already
    // closed and dropped the buffer).
    if (!mOpen) {
      mStreaming = 0;
      DropStreamBuffer();
    }
    return 0;
  }
  FillBuffer();
  return 1;
}

int cFILEIO::OpenDevice() {
  mBufferPosition = 0;
  mLogicalPosition = 0;
  mNextHalf = 0;
  ResetStreamHalves();
  if (mOpen) return 1;
  if (mpPath == nullptr) return 0;

  char name[kPathRoom];
  bool disc = false;
  const char* deviceName = DeviceName(mpPath, name, &disc);
  if (deviceName == nullptr) {
    DebugPrintf("cFILEIO: no file device for %s\n", name);
    return 0;
  }
  if (disc)
    mpDevice = new cFILEDEVICE_CDVD_IO(mStreaming, mBufferSize);
  else
    mpDevice = new cFILEDEVICE_HOST_IO(mStreaming, mBufferSize);
  ++mDeviceOpens;
  if (mMode == 0)
    mHandle = mpDevice->OpenRead(deviceName);
  else if (mMode == 1)
    mHandle = mpDevice->OpenWrite(deviceName);
  else
    mHandle = mpDevice->OpenReadWrite(deviceName);
  mOpen = 1;
  if (mHandle < 0) {
    Close();
    return 0;
  }
  return 1;
}

int cFILEIO::Close() {
  if (!mOpen) return 1;
  if (mStreaming) {
    // A refill may still be writing into the buffer on the disc reader's thread.
    while (mpDevice != nullptr && mHandle >= 0 && !mpDevice->IsReady(mHandle)) std::this_thread::yield();
    mStreaming = 0;
    DropStreamBuffer();
    ResetStreamHalves();
  }
  mOpen = 0;
  s32 result = 0;
  if (mpDevice != nullptr) {
    if (mHandle >= 0) result = mpDevice->Close(mHandle);
    delete mpDevice;
    mpDevice = nullptr;
  }
  mHandle = -1;
  return result == 0 ? 1 : 0;
}

s32 cFILEIO::Read(void* buffer, s32 length) {
  if (!mOpen) {
    mMode = 0;
    if (!OpenDevice()) return 0;
  }
  if (mStreaming) return ReadStream(buffer, length);
  ++mDeviceReads;
  // The bytes really read: a short file gives fewer than asked for.
  const s32 n = mpDevice->Read(mHandle, buffer, length);
  if (n < 0) ReadError(mpPath);
  return n;
}

s32 cFILEIO::ReadBlock(void* buffer, s32 length) { return Read(buffer, length); }

s32 cFILEIO::Write(const void* buffer, s32 length) {
  if (!mOpen || mMode != 2) mMode = 1;
  if (!mOpen && !OpenDevice()) return 0;
  if (!mStreaming) {
    const s32 n = mpDevice->Write(mHandle, buffer, length);
    // A short or failed write is a failure, not a success.
    return n == length ? 1 : 0;
  }
  // A stream's device position is wherever the refills left it: write at the logical position,
  // then refill from after the write so the halves never hold bytes the write replaced.
  while (!mpDevice->IsReady(mHandle)) std::this_thread::yield();
  mpDevice->Seek(mHandle, mLogicalPosition, 0);
  const s32 n = mpDevice->Write(mHandle, buffer, length);
  StreamRestart(mLogicalPosition + (n > 0 ? n : 0));
  mLogicalPosition += n > 0 ? n : 0;
  return n == length ? 1 : 0;
}

s32 cFILEIO::SeekSet(s32 offset) {
  if (!mOpen) return -1;
  if (mStreaming) return StreamSeek(offset);
  return mpDevice->Seek(mHandle, offset, 0);
}

s32 cFILEIO::SeekCur(s32 offset) {
  if (!mOpen) return -1;
  if (mStreaming) return StreamSeek(mLogicalPosition + offset);
  return mpDevice->Seek(mHandle, offset, 1);
}

s32 cFILEIO::SeekEnd(s32 offset) {
  if (!mOpen) return -1;
  if (mStreaming) return StreamSeek(GetSize() + offset);
  return mpDevice->Seek(mHandle, offset, 2);
}

s32 cFILEIO::GetSize() {
  if (mSizeKnown) return mSize;
  if (mOpen) {
    mSize = mpDevice->Size(mHandle);
  } else {
    if (!OpenDevice()) return 0;
    mSize = SeekEnd(0);
    Close();
  }
  mSizeKnown = mSize >= 0 ? 1 : 0;
  return mSize;
}

s32 cFILEIO::Tell() {
  if (mStreaming) return mLogicalPosition;
  if (!mOpen) return 0;
  return mpDevice->Tell(mHandle);
}

void cFILEIO::ResetStreamHalves() {
  mHalfStart[0] = mHalfStart[1] = -1;
  mHalfLength[0] = mHalfLength[1] = -1;
}

s32 cFILEIO::HalfOf(s32 bufferPosition) const { return bufferPosition < mBufferSize / 2 ? 0 : 1; }

s32 cFILEIO::FillBuffer() {
  if (!mOpen || mpStreamBuffer == nullptr) return 0;
  const s32 half = mBufferSize / 2;
  const s32 h = mNextHalf;
  const s32 start = mpDevice->Tell(mHandle);
  if ((mStreamFlags & kStreamNonBlocking) && !mpDevice->IsReady(mHandle)) {
    DebugPrintf("cFILEIO::FillBuffer %x: early exit, didnt Fill!!\n",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
    return 0;
  }
  while (!mpDevice->IsReady(mHandle)) std::this_thread::yield();
  ++mDeviceReads;
  const s32 n = mpDevice->Read(mHandle, mpStreamBuffer + h * half, half);
  mBufferValid = 0;
  if (n < 0) {
    DebugPrintf("read failed??\n");
    ReadError(mpPath);
  }
  mHalfStart[h] = start;
  mHalfLength[h] = n;
  mBufferValid = 1;
  mNextHalf = 1 - h;
  return 1;
}

s32 cFILEIO::ReadStream(void* buffer, s32 length) {
  if (!mStreaming) return 0;
  if (!mBufferValid) {
    FillBuffer();
    return -1;
  }
  if ((mStreamFlags & kStreamNonBlocking) && !mpDevice->IsReady(mHandle) && HalfOf(mBufferPosition) != mNextHalf) {
    DebugPrintf("CD is blocked doing something else.. early exit!\n");
    return -1;
  }
  const s32 half = mBufferSize / 2;
  u8* out = static_cast<u8*>(buffer);
  if ((mStreamFlags & kStreamUncached) && ee::InArena(out)) out = static_cast<u8*>(ee::UncachedAlias(out));
  s32 copied = 0;
  bool waiting = false;
  while (length > 0) {
    const s32 h = HalfOf(mBufferPosition);
    if (h != mNextHalf) {
      // h is the half filled last. A non-blocking stream that runs into it while its refill is
      // still in flight stops here rather than copy bytes that have not arrived.
      if ((mStreamFlags & kStreamNonBlocking) && !mpDevice->IsReady(mHandle)) {
        waiting = true;
        break;
      }
      // Reading one half always runs while the other is being filled.
      FillBuffer();
    }
    const s32 available = mHalfLength[h] - (mBufferPosition - h * half);
    if (available <= 0) break;
    const s32 take = length < available ? length : available;
    std::memcpy(out + copied, mpStreamBuffer + mBufferPosition, static_cast<size_t>(take));
    copied += take;
    length -= take;
    mBufferPosition += take;
    if (mBufferPosition >= mBufferSize) mBufferPosition = 0;
  }
  if (waiting && copied == 0) {
    DebugPrintf("CD is blocked doing something else.. early exit!\n");
    return -1;
  }
  mLogicalPosition += copied;
  return copied;
}

s32 cFILEIO::StreamSeek(s32 target) {
  const s32 half = mBufferSize / 2;
  if (mHalfLength[0] > 0 && target >= mHalfStart[0] && target < mHalfStart[0] + mHalfLength[0]) {
    mBufferPosition = target - mHalfStart[0];
  } else if (mHalfLength[1] > 0 && target >= mHalfStart[1] && target < mHalfStart[1] + mHalfLength[1]) {
    mBufferPosition = target - mHalfStart[1] + half;
  } else {
    StreamRestart(target);
  }
  mLogicalPosition = target;
  return target;
}

void cFILEIO::StreamRestart(s32 target) {
  // A refill may still be writing into the buffer: let it end before the buffer is reset.
  while (!mpDevice->IsReady(mHandle)) std::this_thread::yield();
  mpDevice->Seek(mHandle, target, 0);
  if (mStreamFlags & kStreamNonBlocking) mBufferValid = 0;
  mBufferPosition = 0;
  mNextHalf = 0;
  ResetStreamHalves();
  std::memset(mpStreamBuffer, 0, static_cast<size_t>(mBufferSize));
  FillBuffer();
}
