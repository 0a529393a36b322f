/*
 * Gives the engine one file handle over three kinds of source: the game's file callbacks, a block
 * of memory, and IOP memory fetched through two buffers. A QvFile holds a counted reference to an
 * access object, which does the reading, and keeps its own position, so several handles can share
 * one access. The open calls create an access, let Attach take a reference and then release the
 * one they were created with. The last Release tears the access down.
 */
#include "audio/engine/qv_file.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/mem_alloc.h"
#include "audio/spu2/output_spu2.h"

namespace {
constexpr char kQvSource[] = "shared/Engine/Dev/QvFile";
constexpr u32 kIopCapacity = 1024;
}  // namespace

QvFileCallbacks gQvFileCallbacks;

// ---------------------------------------------------------------------------------------------

QvFile::QvFile(const QvFile& other) { Assign(other); }

QvFile::~QvFile() { Close(); }

// A copy shares the access rather than opening the source again. It starts where the access stands
// at that moment, since Attach asks the access for its position.
void QvFile::Assign(const QvFile& other) {
  if (&other != this) Attach(other.mpAccess);
}

void QvFile::Attach(QvFileAccess* access) {
  // The new reference is taken before Close drops the old one. If both are the same access and
  // this handle holds its only reference, the other order would destroy it before it is attached
  // again.
  if (access) access->AddRef();
  Close();
  if (access) {
    mpAccess = access;
    mPosition = static_cast<u32>(access->Tell());
  }
}

// Returns the number of references left, 0 when this was the last or when nothing was open.
// Clearing the pointer makes a second call, such as the destructor's, harmless.
s32 QvFile::Close() {
  if (!mpAccess) return 0;
  const s32 result = mpAccess->Release();
  mpAccess = nullptr;
  mPosition = 0;
  return result;
}

s32 QvFile::Read(void* buffer, u32 bytes, s32 flag) {
  QV_ASSERT(mpAccess, "");
  if (!mpAccess) return 0;
  // Another handle may have moved the shared access. If this handle is at 0 and another has read
  // up to 100, the access is first sent back to 0.
  if (static_cast<u32>(mpAccess->Tell()) != mPosition) mpAccess->Seek(static_cast<s32>(mPosition), kSeekSet);
  const s32 n = mpAccess->Read(buffer, bytes, flag);
  if (n > 0) mPosition += static_cast<u32>(n);
  return n;
}

s32 QvFile::Seek(s32 offset, s32 whence) {
  QV_ASSERT(mpAccess, "");
  if (!mpAccess) return -1;
  const s32 position = mpAccess->Seek(offset, whence);
  mPosition = static_cast<u32>(position);
  return position;
}

s32 QvFile::Size() {
  QV_ASSERT(mpAccess, "");
  return mpAccess ? mpAccess->Size() : 0;
}

s32 QvFile::Tell() {
  QV_ASSERT(mpAccess, "");
  return static_cast<s32>(mPosition);
}

void* QvFile::Map() {
  QV_ASSERT(mpAccess, "");
  return mpAccess ? mpAccess->Map() : nullptr;
}

s32 QvFile::ResetStream() {
  QV_ASSERT(mpAccess, "");
  return mpAccess ? mpAccess->ResetStream() : 1;
}

QvFileHandle QvFile::OpenDisc(const char* name, s32 mode) {
  QV_ASSERT(!mpAccess, "");
  auto* access = AudioNew<QvDiscFileAccess>("QvDiscFileAccess");
  if (!access) return nullptr;
  QvFileHandle handle = access->Open(name, mode);
  // On success the file holds its own reference and the Release below drops the creation one. On
  // failure nothing is attached, so that same Release destroys the access and the file is left as
  // it was.
  if (handle) Attach(access);
  access->Release();
  return handle;
}

s32 QvFile::OpenMemory(const void* data, u32 size) {
  QV_ASSERT(!mpAccess, "");
  auto* access = AudioNew<QvMemoryFileAccess>("QvMemoryFileAccess", data, size);
  QV_ASSERT(access, "");
  if (!access) return 0;
  Attach(access);
  access->Release();
  return 1;
}

s32 QvFile::OpenIOP(u32 address, u32 size) {
  QV_ASSERT(!mpAccess, "");
  auto* access = AudioNew<QvIOPFileAccess>("QvIOPFileAccess", address, size);
  QV_ASSERT(access, "");
  if (!access) return 0;
  // An access that is not Valid is released before Attach, so the file never holds one without
  // usable buffers.
  if (!access->Valid()) {
    access->Release();
    return 0;
  }
  Attach(access);
  access->Release();
  return 1;
}

// ---------------------------------------------------------------------------------------------

QvFileHandle QvDiscFileAccess::Open(const char* name, s32 mode) {
  // A second call returns the handle already open and ignores the new name and mode.
  if (mHandle) return mHandle;
  if (!gQvFileCallbacks.mOpen) return nullptr;
  mHandle = gQvFileCallbacks.mOpen(name, mode);
  if (mHandle && gQvFileCallbacks.mTell) mPosition = static_cast<u32>(gQvFileCallbacks.mTell(mHandle));
  return mHandle;
}

s32 QvDiscFileAccess::Read(void* buffer, u32 bytes, s32 flag) {
  if (!gQvFileCallbacks.mRead || !mHandle) return 0;
  const s32 n = gQvFileCallbacks.mRead(mHandle, buffer, static_cast<s32>(bytes), flag);
  if (n > 0) mPosition += static_cast<u32>(n);
  return n;
}

s32 QvDiscFileAccess::Seek(s32 offset, s32 whence) {
  if (!gQvFileCallbacks.mSeek || !mHandle) return -1;
  // Relative and end-based seeks become absolute positions, so the game only ever sees whence 0.
  s64 target = offset;
  if (whence == kSeekCur) target = static_cast<s64>(mPosition) + offset;
  if (whence == kSeekEnd) target = static_cast<s64>(Size()) + offset;
  // The target is 64-bit so that the sum cannot wrap before this test. From position 100, an
  // offset of -150 gives -50, which is refused, and the position stays 100.
  if (whence < kSeekSet || whence > kSeekEnd || target < 0) return static_cast<s32>(mPosition);
  if (static_cast<u64>(target) == mPosition) return static_cast<s32>(mPosition);
  const s32 position = gQvFileCallbacks.mSeek(mHandle, static_cast<s32>(target), kSeekSet);
  if (position >= 0) mPosition = static_cast<u32>(position);
  return position;
}

s32 QvDiscFileAccess::Size() { return gQvFileCallbacks.mSize && mHandle ? gQvFileCallbacks.mSize(mHandle) : 0; }

void* QvDiscFileAccess::Map() {
  if (!gQvFileCallbacks.mSize || !gQvFileCallbacks.mRead || !mHandle) return nullptr;
  // The file is loaded once and later calls share the buffer. The access owns it until its last
  // Release, so callers must not free it or use it after that.
  if (mpMapped) return mpMapped;
  const s32 n = Size();
  if (n <= 0) return nullptr;
  mpMapped = AudioAlloc(static_cast<u32>(n), "QvFile::mpMappedFile");
  if (mpMapped) Read(mpMapped, static_cast<u32>(n), 1);
  return mpMapped;
}

s32 QvDiscFileAccess::ResetStream() {
  return gQvFileCallbacks.mReset && mHandle ? gQvFileCallbacks.mReset(mHandle) : 1;
}

s32 QvDiscFileAccess::Release() {
  if (const s32 left = DropReference()) return left;
  if (gQvFileCallbacks.mClose && mHandle) gQvFileCallbacks.mClose(mHandle);
  mHandle = nullptr;
  AudioFree(mpMapped);
  AudioDestroy(this);
  return 0;
}

// ---------------------------------------------------------------------------------------------

s32 QvMemoryFileAccess::Read(void* buffer, u32 bytes, s32) {
  // The inner min keeps the subtraction from wrapping below zero. With size 100 and position 90, a
  // request for 32 bytes gives 10; at the end it gives 0.
  const u32 n = std::min(bytes, mSize - std::min(mPosition, mSize));
  if (n && buffer && mpData) std::memcpy(buffer, mpData + mPosition, n);
  mPosition += n;
  return static_cast<s32>(n);
}

s32 QvMemoryFileAccess::Seek(s32 offset, s32 whence) {
  switch (whence) {
    case kSeekSet:
      mPosition = static_cast<u32>(offset);
      break;
    case kSeekCur:
      // Negative offsets work through unsigned wrap-around: from 50, -10 gives 40.
      mPosition += static_cast<u32>(offset);
      break;
    case kSeekEnd:
      mPosition = mSize + static_cast<u32>(offset);
      break;
    default:
      break;
  }
  if (mPosition > mSize) mPosition = mSize;
  return static_cast<s32>(mPosition);
}

s32 QvMemoryFileAccess::Release() {
  if (const s32 left = DropReference()) return left;
  AudioDestroy(this);
  return 0;
}

// ---------------------------------------------------------------------------------------------

QvIOPFileAccess::QvIOPFileAccess(u32 address, u32 size) : QvSizedFileAccess(size), mBase(address & kIopAddressMask) {
  for (auto& b : mBuffers) {
    b.mCapacity = kIopCapacity;
    // The extra 64 bytes leave room to round the start up to a 64-byte boundary. A block at 0x1008
    // gives data at 0x1040, 56 bytes in, and the full 1024 still fit. mpRaw is kept because that
    // is the pointer to free.
    b.mpRaw = AudioAlloc(kIopCapacity + 64, "CIOPBufferMem");
    if (b.mpRaw) {
      b.mpData = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(b.mpRaw) + 63) & ~std::uintptr_t{63});
      std::memset(b.mpData, 0, kIopCapacity);
    }
  }
  mPosition = mBase;
  if (Valid()) Seek(static_cast<s32>(address), kSeekSet);
}

void QvIOPFileAccess::Fill(CIOPBufferMem& b, u32 start, s32 wait) {
  b.mRequestedStart = start;
  // Transfers start on a 16-byte boundary, and mSkip steps over the extra leading bytes: a start
  // of 0x1234 transfers from 0x1230 and skips 4. Without a driver the bookkeeping changes but no
  // data is copied.
  b.mTransferStart = start & ~15u;
  b.mSkip = b.mCursor = start - b.mTransferStart;
  if (COutput_SPU2* driver = CurrentSpu2Driver()) driver->CopyFromIOP(b.mpData, b.mTransferStart, b.mCapacity, wait);
}

s32 QvIOPFileAccess::Seek(s32 offset, s32 whence) {
  const u32 o = static_cast<u32>(offset) & kIopAddressMask;
  switch (whence) {
    case kSeekSet:
      mPosition = o;
      break;
    case kSeekCur:
      mPosition += o;
      break;
    case kSeekEnd:
      mPosition = mBase + mSize + o;
      break;
    default:
      break;
  }
  // Positions are absolute IOP addresses from mBase to mBase + mSize, not offsets from zero. Read
  // relies on this range when it subtracts the position from the end.
  mPosition = std::clamp(mPosition, mBase, mBase + mSize);
  // A buffer is reused only when it was requested for exactly this position. A target in the
  // middle of a buffer is fetched again into buffer 0, with the wait flag set because its bytes
  // are needed next.
  if (mBuffers[0].mRequestedStart == mPosition) {
    mCurrent = 0;
  } else if (mBuffers[1].mRequestedStart == mPosition) {
    mCurrent = 1;
  } else {
    mCurrent = 0;
    Fill(mBuffers[0], mPosition, 1);
  }
  CIOPBufferMem& current = mBuffers[mCurrent];
  CIOPBufferMem& other = mBuffers[mCurrent ^ 1];
  if (other.mRequestedStart == current.mTransferStart + current.mCapacity) {
    current.mCursor = current.mSkip;
  } else {
    // Fetches the following block ahead, without the wait flag.
    Fill(other, current.mTransferStart + current.mCapacity, 0);
  }
  return static_cast<s32>(mPosition);
}

s32 QvIOPFileAccess::Read(void* buffer, u32 bytes, s32) {
  auto* out = static_cast<u8*>(buffer);
  const u32 n = std::min(bytes, mBase + mSize - mPosition);
  CIOPBufferMem* current = &mBuffers[mCurrent];
  // One call uses up the current buffer and then at most the other one, so it can return fewer
  // bytes than asked even before the end. With the cursor at 1000, a request for 100 takes 24 here
  // and 76 from the other buffer; a request for 3000 gets at most 2048.
  const u32 k = std::min(n, current->mCapacity - std::min(current->mCursor, current->mCapacity));
  if (k) std::memcpy(out, current->mpData + current->mCursor, k);
  current->mCursor += k;
  u32 m = 0;
  if (k < n) {
    CIOPBufferMem* used = current;
    mCurrent ^= 1;
    current = &mBuffers[mCurrent];
    // The used buffer is refilled with the block after the new current one, but only if the file
    // reaches that far. With a size of 3000, crossing at offset 1024 refills (2048 is below 3000),
    // while crossing at 2048 does not (3072).
    if (mPosition + k + current->mCapacity - mBase < mSize)
      Fill(*used, current->mTransferStart + current->mCapacity, 0);
    m = std::min(n - k, current->mCapacity - std::min(current->mCursor, current->mCapacity));
    if (m) std::memcpy(out + k, current->mpData + current->mCursor, m);
    current->mCursor += m;
  }
  mPosition += k + m;
  return static_cast<s32>(k + m);
}

s32 QvIOPFileAccess::Release() {
  if (const s32 left = DropReference()) return left;
  for (auto& b : mBuffers) AudioFree(b.mpRaw);
  AudioDestroy(this);
  return 0;
}
