/*
 * Finds a file in the mounted slots or on the device and holds its data until it is released. Open
 * notes in mSource where the data came from, and Close chooses how to release it by that code, so
 * the two must stay in step. Opening again without a Close loses the earlier data pointer, because
 * Open overwrites it at once.
 */
#include "core/resource.h"

#include <cstring>

#include "core/debug_output.h"
#include "core/file_io.h"
#include "core/file_system.h"
#include "core/heap.h"

namespace {
constexpr int kChannel = 2;
}  // namespace

s32 cRESOURCE::Open(const char* path, const char* owner, const char* tag, u32 flags) {
  mSize = -1;
  mpData = nullptr;
  mLoadedSize = 0;
  mEntryKind = kEntryKindNone;
  bool reopened = false;
  for (int i = 0; i < kFileSystemSlotCount && mpData == nullptr; ++i) {
    cFileSystem& slot = gFileSystemSlots[i];
    if (slot.mMode == cFileSystem::kUnset) continue;
    // Set before the lookup: the loop stops at the first hit, so the code left here names the slot
    // that had the file.
    mSource = kSlotResourceSource[i];
    s32 size = 0;
    mpData = slot.openFile(path, &size, &mEntryKind, &reopened);
    if (mpData != nullptr) mSize = size;
  }
  if (mpData == nullptr) {
    mSource = kResourceSourceDevice;
    mEntryKind = kEntryKindNone;
    cFILEIO file;
    if (file.Open(path)) {
      const s32 size = file.GetSize();
      // An empty file leaves mpData null, so it ends as not found, with a return of 0.
      if (size > 0) {
        mpData = FileSystemHeap.Alloc(static_cast<u32>(size), 0, 0);
        const s32 got = file.Read(mpData, size);
        if (got != size) {
          DebugChannelPrintf(kChannel, "Warning, filelength and file bytes read differ\n");
          // The short read is accepted; the bytes that never came read as zeros, not heap leftovers.
          if (got >= 0 && got < size) std::memset(static_cast<u8*>(mpData) + got, 0, static_cast<size_t>(size - got));
        }
        mSize = size;
      }
      file.Close();
    }
    if (mpData == nullptr) {
      mSource = kResourceSourceNone;
      mSize = -1;
      DebugChannelPrintf(kChannel, "FAILED TO LOAD %s\n", path);
      return 0;
    }
  }
  if (reopened && (flags & kAcceptReopen) == 0) {
    mpData = nullptr;
    mSize = -1;
  }
  mLoadedSize = mSize;
  return mSize;
}

void cRESOURCE::Close() {
  if (mSource == kResourceSourceDevice) {
    FileSystemHeap.Free(mpData);
  } else if (const int slot = SlotOfResourceSource(mSource); slot >= 0) {
    gFileSystemSlots[slot].closeFile(mpData, mEntryKind);
  } else {
    DebugChannelPrintf(kChannel, "close called on a file already closed\n");
  }
  mSource = kResourceSourceNone;
}
