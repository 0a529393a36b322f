// cRESOURCE: one loaded file.
//
// Open looks the path up in the eight file-system slots in their fixed order (core/file_system.h)
// and, when no slot has it, reads the file whole from the device into a block of FileSystemHeap.
// Loading is synchronous: IsLoaded answers 1 right after Open, and Sync does nothing. The data
// pointer is read directly by callers; Close releases it by where it came from (pack memory is
// never freed per entry). The destructor does not close: callers close first.
//
// A second open of a pack entry is refused unless flags bit 0 is set: the resource then has no
// data, size -1 and loaded size -1 (so IsLoaded answers 1); callers test the data pointer.
#pragma once

#include "platform/ee/types.h"

class cRESOURCE {
 public:
  static constexpr u32 kAcceptReopen = 1;  // flags bit 0

  cRESOURCE() = default;
  // Returns the size: the file size, 0 when nothing was found, -1 for a refused second open.
  // Owner and tag name the caller for a resource log that records nothing in this build.
  s32 Open(const char* path, const char* owner = nullptr, const char* tag = nullptr, u32 flags = 0);
  s32 IsLoaded() const { return mLoadedSize != 0 ? 1 : 0; }
  s32 Sync() { return 1; }
  s32 GetSize() const { return mLoadedSize; }
  // Something an Open found is held (Close would release it).
  bool IsOpen() const { return mSource != 0; }
  void Close();

  s32 mSource = 0;  // ResourceSource code
  void* mpData = nullptr;
  s32 mLoadedSize = 0;
  s32 mSize = -1;
  u16 mEntryKind = 0;
};
