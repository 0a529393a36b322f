/*
 * Serves a file as a run of byte addresses through a small memory window that follows the offset
 * asked for. GetByte is the way in: it slides the window by half, reloads it when the offset is
 * far off, and hands back a pointer into it. LoadPage and WritePage do the file traffic and map
 * stream offsets to file offsets, stepping over the gap in a 0x16FB file. In the writing modes,
 * changed bytes reach the file only when their part of the window is left or on Close. The window
 * buffer is one global shared by every reader, so two readers in use together would overwrite each
 * other's bytes.
 */
#include "core/paged_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/loading_screen.h"
#include "platform/ee/arena.h"

namespace {

u8* gWindowBase = nullptr;
PagedProgressSink gProgressSink = nullptr;
GameplayModeQuery gGameplayModeQuery = nullptr;

constexpr s32 kChallengeGameplayMode = 11;

bool Reads(s32 mode) { return mode == CPagedPtrMem::kRead || mode == CPagedPtrMem::kReadWrite; }
bool Writes(s32 mode) { return mode == CPagedPtrMem::kWrite || mode == CPagedPtrMem::kReadWrite; }

}  // namespace

u8* PagedWindowBase() {
  if (gWindowBase == nullptr) gWindowBase = ee::Scratchpad();
  return gWindowBase;
}

// Swapping the base while a reader is open strands its bytes in the old buffer. Null makes the
// next PagedWindowBase call fall back to the scratchpad.
void SetPagedWindowBase(u8* base) { gWindowBase = base; }
void SetPagedProgressSink(PagedProgressSink sink) { gProgressSink = sink; }
void SetPagedGameplayModeQuery(GameplayModeQuery query) { gGameplayModeQuery = query; }

// Closing here also writes the last window back in the writing modes.
CPagedPtrMem::~CPagedPtrMem() {
  if (IsOpen()) Close();
}

// Size as callers see it, without the gap: with the gap at 32768 and 512 bytes long, a 40000-byte
// file gives 39488, and one of 33000 ends inside the gap and gives 32768.
s32 CPagedPtrMem::StreamSize() const {
  if (mFileSize < 0) return 0;
  if (!mGapFlag || mFileSize <= static_cast<s32>(kGap)) return mFileSize;
  if (mFileSize <= static_cast<s32>(kGap + kGapBytes)) return kGap;
  return mFileSize - static_cast<s32>(kGapBytes);
}

int CPagedPtrMem::Open(const char* path, s32 mode) {
  // An open reader would otherwise keep serving its old file under the new name.
  if (IsOpen()) Close();
  mPageLoadCount = 0;
  mLastPageLoadOffset = -1;
  mHighWater = 0;
  mGapFlag = 0;
  mOriginalFirstByte = -1;
  const u32 flags = Writes(mode) ? cFILEIO::kStreamReadWrite : 0u;
  if (!mFile.OpenStream(path, kStreamBufferSize, flags, nullptr)) {
    mWindowStart = mFileSize = -1;
    return 0;
  }
  mMode = mode;
  mWindowStart = 0;
  // Must be known before the first LoadPage, which clips its read to StreamSize.
  mFileSize = mFile.GetSize();
  if (mFileSize < 0) mFileSize = 0;
  u8* window = PagedWindowBase();
  if (Reads(mMode)) {
    LoadPage(window, kWindowSize, 0);
    if (window[0] == 0x16 && window[1] == 0xFB) {
      mGapFlag = 1;
    } else {
      // Keeps the byte that 0x15 is about to hide, so that WritePage can put it back; -1 means
      // there is nothing to restore.
      if (mFileSize > 0 && window[0] != 0x15) mOriginalFirstByte = window[0];
      window[0] = 0x15;
      mGapFlag = 0;
    }
  } else {
    // Write only: bytes the caller never writes go to the file as zeros, not as stale scratchpad.
    std::memset(window, 0, kWindowSize);
  }
  return 1;
}

// The pointer holds only until a later call moves the window. Null when the reader is not open.
u8* CPagedPtrMem::GetByte(s32 offset) {
  if (!IsOpen()) return nullptr;
  // 64-bit: offsets far from the window must not overflow the distance.
  const s64 d = s64{offset} - mWindowStart;
  // A slide is chosen only when a single one brings the offset inside; anything further, in either
  // direction, goes to Reload.
  if (d >= 0 && d < kWindowSize) {
  } else if (d >= kWindowSize && d <= kWindowSize + kHalfSize - 2) {
    SlideForward();
  } else if (d >= -(kHalfSize - 1) && d <= -1) {
    SlideBack();
  } else {
    Reload(offset);
  }
  // One past the highest offset asked for, and the limit of every write-back. Bytes stored beyond
  // it through an earlier pointer are not written, so a writer has to request each offset it
  // fills.
  if (offset >= mHighWater) mHighWater = offset < INT32_MAX ? offset + 1 : INT32_MAX;
  return PagedWindowBase() + (s64{offset} - mWindowStart);
}

int CPagedPtrMem::Close() {
  if (!IsOpen()) return 0;
  // Has to come before mWindowStart is reset and the file closed, since the write-back needs both.
  if (mMode == kWrite || mMode == kReadWrite) WriteWindowBack();
  mWindowStart = mFileSize = -1;
  mFile.Close();
  return 1;
}

void CPagedPtrMem::WriteWindowBack() {
  // With the window at 0 and a high-water mark of 100, only 100 bytes are written, so the file
  // does not grow to a full window.
  const s64 length = std::min<s64>(kWindowSize, s64{mHighWater} - mWindowStart);
  if (length > 0) WritePage(PagedWindowBase(), static_cast<s32>(length), mWindowStart);
}

void CPagedPtrMem::SlideForward() {
  u8* window = PagedWindowBase();
  // The lower half is about to be overwritten by the copy, so it goes to the file first. The upper
  // half stays in memory and needs no write yet.
  if (Writes(mMode)) {
    const s64 length = std::min<s64>(kHalfSize, s64{mHighWater} - mWindowStart);
    if (length > 0) WritePage(window, static_cast<s32>(length), mWindowStart);
  }
  std::memcpy(window, window + kHalfSize, kHalfSize);
  mWindowStart += kHalfSize;
  mOriginalFirstByte = -1;  // offset 0 has left the window
  if (Reads(mMode))
    LoadPage(window + kHalfSize, kHalfSize, mWindowStart + kHalfSize);
  else
    std::memset(window + kHalfSize, 0, kHalfSize);
}

void CPagedPtrMem::SlideBack() {
  u8* window = PagedWindowBase();
  if (Writes(mMode)) {
    // Mirror of SlideForward: the upper half is the one dropped, and the length is zero or less
    // when nothing up there was ever requested.
    const s64 length = std::min<s64>(kHalfSize, s64{mHighWater} - (s64{mWindowStart} + kHalfSize));
    if (length > 0) WritePage(window + kHalfSize, static_cast<s32>(length), mWindowStart + kHalfSize);
  }
  std::memcpy(window + kHalfSize, window, kHalfSize);
  mWindowStart -= kHalfSize;
  mOriginalFirstByte = -1;  // a page loaded at 0 from here on holds the file's own first byte
  if (Reads(mMode))
    LoadPage(window, kHalfSize, mWindowStart);
  else
    std::memset(window, 0, kHalfSize);
}

void CPagedPtrMem::Reload(s32 offset) {
  if (Writes(mMode)) WriteWindowBack();
  // Rounded down, also below 0 (64-bit: -offset of the lowest s32 does not fit).
  const s64 o = offset;
  // The start stays a multiple of kHalfSize. Offset -1 gives -kHalfSize, where plain division
  // would give 0 and leave the offset outside the window.
  mWindowStart = static_cast<s32>((o >= 0 ? o / kHalfSize : -((-o + kHalfSize - 1) / kHalfSize)) * kHalfSize);
  mOriginalFirstByte = -1;
  if (Reads(mMode))
    LoadPage(PagedWindowBase(), kWindowSize, mWindowStart);
  else
    std::memset(PagedWindowBase(), 0, kWindowSize);
}

void CPagedPtrMem::LoadPage(u8* destination, s32 length, s32 offset) {
  ++mPageLoadCount;
  mLastPageLoadOffset = offset;
  s32 n = length;
  const s64 available = s64{StreamSize()} - offset;
  if (offset < 0 || available <= 0)
    n = 0;
  else if (n > available)
    n = static_cast<s32>(available);
  s32 got = 0;
  if (n > 0) {
    if (!mGapFlag || offset + n <= static_cast<s32>(kGap)) {
      mFile.SeekSet(offset);
      got = mFile.Read(destination, n);
    } else if (offset >= static_cast<s32>(kGap)) {
      mFile.SeekSet(offset + static_cast<s32>(kGapBytes));
      got = mFile.Read(destination, n);
    } else {
      // A page across the gap takes two reads: 1024 bytes at 32000 are 768 from there and 256 from
      // file offset 33280.
      const s32 before = static_cast<s32>(kGap) - offset;
      mFile.SeekSet(offset);
      got = mFile.Read(destination, before);
      // After a short first read the second is skipped, as its bytes would follow a hole that got
      // does not count.
      if (got == before) {
        mFile.SeekSet(static_cast<s32>(kGap + kGapBytes));
        const s32 after = mFile.Read(destination + before, n - before);
        if (after > 0) got += after;
      }
    }
    if (got < 0) got = 0;
  }
  // Bytes past the end of the file (or a short read) read as zeros, never as stale window bytes.
  if (got < length) std::memset(destination + got, 0, static_cast<size_t>(length - got));

  if (mFileSize > 0) {
    const bool challenge = gGameplayModeQuery != nullptr && gGameplayModeQuery() == kChallengeGameplayMode;
    // Halving the total doubles the figure: offset 5000 of a 10000-byte file reports 50, or 100 in
    // challenge mode.
    const f32 whole = challenge ? static_cast<f32>(mFileSize) * 0.5f : static_cast<f32>(mFileSize);
    const f32 percent = static_cast<f32>(offset) * 100.0f / whole;
    if (gProgressSink != nullptr)
      gProgressSink(percent);
    else
      SetLoadingProgress(percent);
  }
}

void CPagedPtrMem::WritePage(const u8* source, s32 length, s32 offset) {
  s64 start = offset;
  const s64 end = s64{offset} + length;
  // Offsets below 0 have no place in the file: 300 bytes at -100 become 200 bytes at 0.
  if (start < 0) {
    source += -start;
    start = 0;
  }
  if (end <= start) return;
  if (start == 0 && mOriginalFirstByte >= 0 && source[0] == 0x15) {
    // The window still shows the first-byte rule's 0x15: the file keeps its own byte.
    const u8 original = static_cast<u8>(mOriginalFirstByte);
    mFile.SeekSet(0);
    mFile.Write(&original, 1);
    ++source;
    start = 1;
  }
  // Stream offsets from 32768 on lie 512 bytes further in a 0x16FB file.
  const s64 gap = mGapFlag ? s64{kGap} : end;
  // Without a gap the limit equals end, so this branch writes everything and the next one is
  // skipped.
  if (start < gap) {
    const s64 n = std::min(end, gap) - start;
    mFile.SeekSet(static_cast<s32>(start));
    mFile.Write(source, static_cast<s32>(n));
    source += n;
    start += n;
  }
  if (start < end) {
    mFile.SeekSet(static_cast<s32>(start + kGapBytes));
    mFile.Write(source, static_cast<s32>(end - start));
  }
}
