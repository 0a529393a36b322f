// File devices: the small classes behind cFILEIO's one abstract interface.
//
// cFILEDEVICE_HOST_IO serves "host0:" and "snfile:" names through the host file server's calls
// (platform/hostfs). cFILEDEVICE_CDVD_IO serves "cdrom0:" names from the program's own disc file
// table and sector reader (core/disc_table.h): it builds the table on its first open, and a read
// there runs on the disc reader's thread; without the asynchronous word the device waits for it.
//
// The device prefix is the text every relative file name is opened under ("cdrom0:\Qz2002\",
// "host0:", ...); the platform start-up sets it once. Setting a "cdrom0:" prefix also sets the
// folder the disc table is built from (the text between its first and last separators).
#pragma once

#include "platform/ee/types.h"

class cFILEDEVICE_IO_BASE {
 public:
  cFILEDEVICE_IO_BASE(s32 asynchronous, s32 bufferSize) : mAsynchronous(asynchronous), mBufferSize(bufferSize) {}
  virtual ~cFILEDEVICE_IO_BASE() = default;
  virtual s32 OpenRead(const char* name) = 0;   // handle, negative on failure
  virtual s32 OpenWrite(const char* name) = 0;  // handle, negative on failure
  virtual s32 Read(s32 handle, void* buffer, s32 length) = 0;
  virtual s32 Write(s32 handle, const void* buffer, s32 length) = 0;
  virtual s32 Seek(s32 handle, s32 offset, s32 whence) = 0;  // whence 0 start, 1 current, 2 end
  virtual s32 Size(s32 handle) = 0;
  virtual s32 Tell(s32 handle) = 0;
  virtual s32 Close(s32 handle) = 0;    // 0 on success
  virtual s32 IsReady(s32 handle) = 0;  // 1 when no operation is pending
  // Reading and writing one file in place (the paged window's write modes); the file is made when
  // missing and never truncated. A device that cannot write refuses.
  virtual s32 OpenReadWrite(const char*) { return -1; }

  s32 mAsynchronous;  // the disc device returns from Read without waiting when set
  s32 mBufferSize;    // recorded, not used
};

class cFILEDEVICE_HOST_IO : public virtual cFILEDEVICE_IO_BASE {
 public:
  cFILEDEVICE_HOST_IO(s32 asynchronous, s32 bufferSize) : cFILEDEVICE_IO_BASE(asynchronous, bufferSize) {}
  s32 OpenRead(const char* name) override;
  s32 OpenWrite(const char* name) override;
  s32 Read(s32 handle, void* buffer, s32 length) override;
  s32 Write(s32 handle, const void* buffer, s32 length) override;
  s32 Seek(s32 handle, s32 offset, s32 whence) override;
  s32 Size(s32 handle) override;
  s32 Tell(s32 handle) override;
  s32 Close(s32 handle) override;
  s32 IsReady(s32 handle) override;
  s32 OpenReadWrite(const char* name) override;
};

class cFILEDEVICE_CDVD_IO : public virtual cFILEDEVICE_IO_BASE {
 public:
  cFILEDEVICE_CDVD_IO(s32 asynchronous, s32 bufferSize) : cFILEDEVICE_IO_BASE(asynchronous, bufferSize) {}
  s32 OpenRead(const char* name) override;
  s32 OpenWrite(const char* name) override;  // -1: the disc is read-only
  s32 Read(s32 handle, void* buffer, s32 length) override;
  s32 Write(s32 handle, const void* buffer, s32 length) override;  // -1
  s32 Seek(s32 handle, s32 offset, s32 whence) override;
  s32 Size(s32 handle) override;
  s32 Tell(s32 handle) override;
  s32 Close(s32 handle) override;
  s32 IsReady(s32 handle) override;

  s32 mPosition = 0;
};

// The platform start-up calls this; nothing to do.
void InitFileDevices();

// The prefix of every relative file name (copied; at most 255 characters).
void SetFileDevicePrefix(const char* prefix);
const char* GetFileDevicePrefix();
// 1 when a folder is there on its device: a full name ("cdrom0:\Qz2002\Monza/", "host0:cars").
int FileFolderExists(const char* name);
// The disc folder the table is built from ("" scans the whole disc from the root).
void SetDiscDeviceFolder(const char* folder);
const char* GetDiscDeviceFolder();
