// CPagedPtrMem: byte-addressed access to a whole file through a 16 KB window.
//
// The window is the first 16 KB of the scratchpad, two 8 KB halves that slide as the reader's
// position moves, so a forward scan reads each byte of the file once: 16 KB at Open, then 8 KB
// pages. The reader also applies the two file-level rules of packs: the first byte reads as 0x15
// unless the file starts 0x16 0xFB, and a 0x16FB file carries 512 foreign bytes at file offsets
// 32768 to 33279 which the window skips (window offsets are stream offsets). After every page it
// reports loading progress through the progress hook.
//
// The scratchpad has no owner and no lock: one reader may be open at a time, on the main thread.
//
// The write modes write the window back to the file (up to the highest offset ever fetched);
// nothing in the program uses them. They open the file for reading and writing in place (made
// when missing, never truncated), write at the file offsets the stream offsets stand for (past
// the 512-byte gap of a 0x16FB file, which is left as it is), and while the window still holds
// the 0x15 that the first-byte rule put at offset 0, write the file's own first byte back there,
// so a read-and-write pass does not change bytes the caller never wrote. In write-only mode
// nothing is read: a page that moves into the window starts as zeros, so a caller that goes back
// writes that page again. Offsets below 0 are never written.
#pragma once

#include "core/file_io.h"
#include "platform/ee/types.h"

class CPagedPtrMem {
 public:
  static constexpr s32 kWindowSize = 16384;
  static constexpr s32 kHalfSize = 8192;
  static constexpr s32 kStreamBufferSize = 32768;
  static constexpr u32 kGap = 32768;  // 0x16FB files: 512 foreign bytes from this file offset
  static constexpr u32 kGapBytes = 512;

  enum Mode : s32 { kRead = 0, kWrite = 1, kReadWrite = 2 };

  CPagedPtrMem() = default;
  virtual ~CPagedPtrMem();
  CPagedPtrMem(const CPagedPtrMem&) = delete;
  CPagedPtrMem& operator=(const CPagedPtrMem&) = delete;

  // Opens the file streamed with a 32 KB buffer; in read modes loads the window from offset 0
  // and applies the first-byte rule. Returns 1, or 0 when the file does not open.
  int Open(const char* path, s32 mode);
  // The file size is -1 only while closed (the window start may go below 0 for a fetch there).
  int IsOpen() const { return mFileSize >= 0 ? 1 : 0; }
  s32 Size() const { return mFileSize; }
  // Makes sure the byte at the stream offset is in the window and returns its address there.
  // Offsets outside the stream return the window slot the byte would have (stale bytes); callers
  // check against StreamSize. A closed reader returns null.
  u8* GetByte(s32 offset);
  // Writes the window back in write modes, then closes. Returns 1, or 0 when not open.
  int Close();

  // Bytes of the stream: the file size less the 512-byte gap where the file has one.
  s32 StreamSize() const;
  s32 WindowStart() const { return mWindowStart; }
  int GapFlag() const { return mGapFlag; }
  // Pages loaded from the file since Open (the first 16 KB counts as one), and the stream offset
  // of the last one; for tests of the paging rule.
  s32 PageLoadCount() const { return mPageLoadCount; }
  s32 LastPageLoadOffset() const { return mLastPageLoadOffset; }

 private:
  void SlideForward();
  void SlideBack();
  void Reload(s32 offset);
  void LoadPage(u8* destination, s32 length, s32 offset);
  void WritePage(const u8* source, s32 length, s32 offset);
  void WriteWindowBack();

  s32 mMode = kRead;
  s32 mFileSize = -1;
  s32 mWindowStart = -1;
  cFILEIO mFile;
  s32 mHighWater = 0;
  s32 mGapFlag = 0;
  s32 mOriginalFirstByte = -1;  // the byte the first-byte rule replaced, while the window holds 0x15
  s32 mPageLoadCount = 0;
  s32 mLastPageLoadOffset = -1;
};

// The window's base address (the scratchpad start unless moved; tests may point it elsewhere).
u8* PagedWindowBase();
void SetPagedWindowBase(u8* base);

// Loading progress after every page: percent of the file, to the loading screen's
// SetLoadingProgress (which clamps to 0..100) unless a sink is set (tests). The gameplay-mode
// query tells when the challenge mode (11) is on, which counts progress against half the file;
// the game installs it (GetGameplayMode lives above this library). Both may be null.
using PagedProgressSink = void (*)(f32 percent);
using GameplayModeQuery = s32 (*)();
void SetPagedProgressSink(PagedProgressSink sink);
void SetPagedGameplayModeQuery(GameplayModeQuery query);
