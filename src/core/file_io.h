// cFILEIO: the program's one file object.
//
// It opens a path on one of the file devices (chosen by the device name in the path: "cdrom0:",
// "host0:" or "snfile:"; a path without one is opened under the device prefix), reads, writes
// and seeks it, and can stream it through a double buffer whose halves are refilled alternately,
// without blocking when the caller asks for that (stream flag 2). The path is not copied: it must
// outlive the open file. A device name the program has no device for ("usb0:") fails the open.
//
// A read the device answers with an error (the disc could not serve the sectors, the host file
// failed) stops the program with one line naming the file: no caller can go on without the bytes.
//
// Main thread only; with the disc device a refill runs on the disc reader's thread while the
// caller goes on, and the device's IsReady is the only synchronisation.
#pragma once

#include "core/file_device.h"
#include "platform/ee/types.h"

class cFILEIO {
 public:
  // Stream flags.
  static constexpr u32 kStreamUncached = 1;      // copy out through the uncached address window
  static constexpr u32 kStreamNonBlocking = 2;   // refills never block
  static constexpr u32 kStreamCallerBuffer = 4;  // the stream buffer belongs to the caller
  // Our own: the file is opened for reading and writing in place (mode 2). A write on a stream
  // goes to the logical position and the buffered halves are refilled after it, so reads never
  // see bytes from before the write. Only the paged window's write modes use it.
  static constexpr u32 kStreamReadWrite = 8;

  cFILEIO() = default;
  ~cFILEIO();
  cFILEIO(const cFILEIO&) = delete;
  cFILEIO& operator=(const cFILEIO&) = delete;

  int Open(const char* path);  // 1 or 0
  // Opens for streaming with a double buffer of bufferSize bytes and issues the first refill.
  int OpenStream(const char* path, s32 bufferSize, u32 flags, void* callerBuffer);
  int OpenDevice();  // 1 or 0
  int Close();       // 1 when the device closed cleanly (or nothing was open)
  // The bytes really read (fewer at the end of the file, 0 when it does not open); a stream that
  // is still waiting for its data gives -1.
  s32 Read(void* buffer, s32 length);
  s32 ReadBlock(void* buffer, s32 length);
  // 1 when every byte was written, else 0 (a failed write is not reported as success).
  s32 Write(const void* buffer, s32 length);
  s32 SeekSet(s32 offset);
  s32 SeekCur(s32 offset);
  s32 SeekEnd(s32 offset);
  s32 GetSize();
  s32 Tell();
  void ResetStreamHalves();
  s32 GetHandle() const { return mHandle; }
  // The device's IsReady for the open handle (1 when no operation is pending; 1 when closed).
  s32 IsReady() const { return mpDevice && mOpen ? mpDevice->IsReady(mHandle) : 1; }

  s32 IsOpen() const { return mOpen; }
  s32 IsStreaming() const { return mStreaming; }
  // Device reads issued since construction (for tests: a seek inside a buffered half issues none).
  s32 DeviceReadCount() const { return mDeviceReads; }
  // Devices made since construction (each open makes one).
  s32 DeviceOpenCount() const { return mDeviceOpens; }

 private:
  s32 FillBuffer();
  s32 ReadStream(void* buffer, s32 length);
  s32 StreamSeek(s32 target);
  void StreamRestart(s32 target);
  void DropStreamBuffer();
  s32 HalfOf(s32 bufferPosition) const;

  s32 mOpen = 0;
  s32 mMode = 0;  // 0 read, 1 write, 2 read and write (kStreamReadWrite)
  s32 mSizeKnown = 0;
  s32 mSize = 0;
  s32 mHandle = -1;
  const char* mpPath = nullptr;
  cFILEDEVICE_IO_BASE* mpDevice = nullptr;
  s32 mStreaming = 0;
  u32 mStreamFlags = 0;
  u8* mpStreamBuffer = nullptr;
  u8* mpRawBuffer = nullptr;
  s32 mBufferSize = 0;
  s32 mBufferValid = 0;
  s32 mBufferPosition = 0;
  s32 mLogicalPosition = 0;
  s32 mNextHalf = 0;
  s32 mHalfStart[2] = {-1, -1};
  s32 mHalfLength[2] = {-1, -1};
  s32 mDeviceReads = 0;
  s32 mDeviceOpens = 0;
};

// 1 when the folder of a path (opened as cFILEIO would open it) is there on its device; a path of
// separators only names the device's own folder, which is.
int FolderOnDevice(const char* path);
