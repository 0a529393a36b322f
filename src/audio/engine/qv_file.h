// The engine's files: QvFile reads through a reference-counted access object and keeps its own
// position, so several files (a bank and the samples streamed from it) can share one open file.
//
// Access kinds: QvDiscFileAccess reads through the game's file callbacks (the only way the engine
// touches a device), QvMemoryFileAccess reads a memory image the caller keeps alive, and
// QvIOPFileAccess reads I/O-processor memory through two 1024-byte staging buffers filled in turn
// by the SPU2 output's CopyFromIOP.
//
// Files are used inside guarded entries or by the mixer thread under the engine lock.
#pragma once

#include "platform/ee/types.h"

using QvFileHandle = void*;

// The game's file functions (QvAudioBody::SetFileCallbacks).
struct QvFileCallbacks {
  QvFileHandle (*mOpen)(const char* name, s32 mode) = nullptr;
  void (*mClose)(QvFileHandle file) = nullptr;
  s32 (*mRead)(QvFileHandle file, void* buffer, s32 bytes, s32 flag) = nullptr;
  s32 (*mSeek)(QvFileHandle file, s32 offset, s32 whence) = nullptr;
  s32 (*mSize)(QvFileHandle file) = nullptr;
  s32 (*mTell)(QvFileHandle file) = nullptr;
  s32 mOption = 0;
  s32 (*mReset)(QvFileHandle file) = nullptr;
};
extern QvFileCallbacks gQvFileCallbacks;

constexpr s32 kSeekSet = 0;
constexpr s32 kSeekCur = 1;
constexpr s32 kSeekEnd = 2;
constexpr s32 kOpenStreamed = 1;  // mode bit: a streamed, double-buffered file

class QvFileAccess {
 public:
  virtual s32 Read(void* buffer, u32 bytes, s32 flag) = 0;
  virtual s32 Seek(s32 offset, s32 whence) = 0;
  virtual s32 Size() = 0;
  virtual s32 Tell() = 0;
  virtual void* Map() = 0;
  virtual s32 ResetStream() = 0;
  virtual void AddRef() = 0;
  // 0 once the object is gone.
  virtual s32 Release() = 0;

 protected:
  virtual ~QvFileAccess() = default;
};

class QvFile {
 public:
  QvFile() = default;
  QvFile(const QvFile& other);
  QvFile& operator=(const QvFile& other) {
    Assign(other);
    return *this;
  }
  virtual ~QvFile();
  virtual s32 Close();
  virtual s32 Read(void* buffer, u32 bytes, s32 flag = 0);
  virtual s32 Seek(s32 offset, s32 whence);
  virtual s32 Size();
  virtual s32 Tell();
  virtual void* Map();
  virtual s32 ResetStream();

  // The game's handle, or 0 when the open failed.
  QvFileHandle OpenDisc(const char* name, s32 mode);
  s32 OpenMemory(const void* data, u32 size);
  s32 OpenIOP(u32 address, u32 size);
  void Assign(const QvFile& other);
  void Attach(QvFileAccess* access);
  bool IsOpen() const { return mpAccess != nullptr; }

  QvFileAccess* mpAccess = nullptr;
  u32 mPosition = 0;
};

// What the access kinds share: the reference count and the read position.
class QvCountedFileAccess : public QvFileAccess {
 public:
  s32 Tell() override { return static_cast<s32>(mPosition); }
  void AddRef() override { ++mRefCount; }

  s32 mRefCount = 1;
  u32 mPosition = 0;

 protected:
  // The references left after dropping one (0: the caller destroys the object).
  s32 DropReference() { return --mRefCount > 0 ? mRefCount : 0; }
};

class QvDiscFileAccess : public QvCountedFileAccess {
 public:
  QvFileHandle Open(const char* name, s32 mode);
  s32 Read(void* buffer, u32 bytes, s32 flag) override;
  s32 Seek(s32 offset, s32 whence) override;
  s32 Size() override;
  void* Map() override;
  s32 ResetStream() override;
  s32 Release() override;

  QvFileHandle mHandle = nullptr;
  void* mpMapped = nullptr;
};

// Memory and I/O-processor files: a known size, nothing to map or reset.
class QvSizedFileAccess : public QvCountedFileAccess {
 public:
  explicit QvSizedFileAccess(u32 size) : mSize(size) {}
  s32 Size() override { return static_cast<s32>(mSize); }
  void* Map() override { return nullptr; }
  s32 ResetStream() override { return 1; }

  u32 mSize;
};

class QvMemoryFileAccess : public QvSizedFileAccess {
 public:
  QvMemoryFileAccess(const void* data, u32 size) : QvSizedFileAccess(size), mpData(static_cast<const u8*>(data)) {}
  s32 Read(void* buffer, u32 bytes, s32 flag) override;
  s32 Seek(s32 offset, s32 whence) override;
  s32 Release() override;

  const u8* mpData;
};

struct CIOPBufferMem {
  u32 mCursor = 0;
  u8* mpData = nullptr;
  u32 mCapacity = 1024;
  void* mpRaw = nullptr;
  u32 mTransferStart = 0;
  u32 mRequestedStart = 0xFFFFFFFFu;
  u32 mSkip = 0;
};

class QvIOPFileAccess : public QvSizedFileAccess {
 public:
  QvIOPFileAccess(u32 address, u32 size);
  bool Valid() const { return mBuffers[0].mpData && mBuffers[1].mpData; }
  s32 Read(void* buffer, u32 bytes, s32 flag) override;
  s32 Seek(s32 offset, s32 whence) override;
  s32 Release() override;

  u32 mBase;
  CIOPBufferMem mBuffers[2];
  u32 mCurrent = 0;

 private:
  void Fill(CIOPBufferMem& buffer, u32 start, s32 wait);
};

// The I/O-processor address part of a tagged address.
constexpr u32 kIopAddressMask = 0x8FFFFFFFu;
