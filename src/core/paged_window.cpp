#include "core/paged_window.h"

#include <cstring>

#include "core/loading_screen.h"
#include "platform/ee/arena.h"

namespace {

u8* gWindowBase = nullptr;
PagedProgressSink gProgressSink = nullptr;
GameplayModeQuery gGameplayModeQuery = nullptr;

constexpr s32 kChallengeGameplayMode = 11;

}  // namespace

u8* PagedWindowBase() {
  if (gWindowBase == nullptr) gWindowBase = ee::Scratchpad();
  return gWindowBase;
}

void SetPagedWindowBase(u8* base) { gWindowBase = base; }
void SetPagedProgressSink(PagedProgressSink sink) { gProgressSink = sink; }
void SetPagedGameplayModeQuery(GameplayModeQuery query) { gGameplayModeQuery = query; }

CPagedPtrMem::~CPagedPtrMem() {
  if (IsOpen()) Close();
}

s32 CPagedPtrMem::StreamSize() const {
  if (mFileSize < 0) return 0;
  if (!mGapFlag || mFileSize <= static_cast<s32>(kGap)) return mFileSize;
  if (mFileSize <= static_cast<s32>(kGap + kGapBytes)) return kGap;
  return mFileSize - static_cast<s32>(kGapBytes);
}

int CPagedPtrMem::Open(const char* path, s32 mode) {
  mPageLoadCount = 0;
  mLastPageLoadOffset = -1;
  mHighWater = 0;
  mGapFlag = 0;
  if (!mFile.OpenStream(path, kStreamBufferSize, 0, nullptr)) {
    mWindowStart = mFileSize = -1;
    return 0;
  }
  mMode = mode;
  mWindowStart = 0;
  mFileSize = mFile.GetSize();
  if (mFileSize < 0) mFileSize = 0;
  if (mMode == kRead || mMode == kReadWrite) {
    u8* window = PagedWindowBase();
    LoadPage(window, kWindowSize, 0);
    if (window[0] == 0x16 && window[1] == 0xFB) {
      mGapFlag = 1;
    } else {
      window[0] = 0x15;
      mGapFlag = 0;
    }
  }
  return 1;
}

u8* CPagedPtrMem::GetByte(s32 offset) {
  if (!IsOpen()) return nullptr;
  const s32 d = offset - mWindowStart;
  if (d >= 0 && d < kWindowSize) {
  } else if (d >= kWindowSize && d <= kWindowSize + kHalfSize - 2) {
    SlideForward();
  } else if (d >= -(kHalfSize - 1) && d <= -1) {
    SlideBack();
  } else {
    Reload(offset);
  }
  if (offset + 1 > mHighWater) mHighWater = offset + 1;
  return PagedWindowBase() + (offset - mWindowStart);
}

int CPagedPtrMem::Close() {
  if (!IsOpen()) return 0;
  if (mMode == kWrite || mMode == kReadWrite) WriteWindowBack();
  mWindowStart = mFileSize = -1;
  mFile.Close();
  return 1;
}

void CPagedPtrMem::WriteWindowBack() {
  s32 length = mHighWater - mWindowStart;
  if (length > kWindowSize) length = kWindowSize;
  if (length > 0) WritePage(PagedWindowBase(), length, mWindowStart);
}

void CPagedPtrMem::SlideForward() {
  u8* window = PagedWindowBase();
  if (mMode == kWrite || mMode == kReadWrite) {
    s32 length = mHighWater - mWindowStart;
    if (length > kHalfSize) length = kHalfSize;
    if (length > 0) WritePage(window, length, mWindowStart);
  }
  std::memcpy(window, window + kHalfSize, kHalfSize);
  mWindowStart += kHalfSize;
  if (mMode == kRead || mMode == kReadWrite) LoadPage(window + kHalfSize, kHalfSize, mWindowStart + kHalfSize);
}

void CPagedPtrMem::SlideBack() {
  u8* window = PagedWindowBase();
  if (mMode == kWrite || mMode == kReadWrite) {
    s32 length = mHighWater - (mWindowStart + kHalfSize);
    if (length > kHalfSize) length = kHalfSize;
    if (length > 0) WritePage(window + kHalfSize, length, mWindowStart + kHalfSize);
  }
  std::memcpy(window + kHalfSize, window, kHalfSize);
  mWindowStart -= kHalfSize;
  if (mMode == kRead || mMode == kReadWrite) LoadPage(window, kHalfSize, mWindowStart);
}

void CPagedPtrMem::Reload(s32 offset) {
  if (mMode == kWrite || mMode == kReadWrite) WriteWindowBack();
  mWindowStart = offset < 0 ? -((-offset + kHalfSize - 1) / kHalfSize) * kHalfSize : (offset / kHalfSize) * kHalfSize;
  if (mMode == kRead || mMode == kReadWrite) LoadPage(PagedWindowBase(), kWindowSize, mWindowStart);
}

void CPagedPtrMem::LoadPage(u8* destination, s32 length, s32 offset) {
  ++mPageLoadCount;
  mLastPageLoadOffset = offset;
  s32 n = length;
  const s32 available = StreamSize() - offset;
  if (offset < 0 || available <= 0)
    n = 0;
  else if (n > available)
    n = available;
  s32 got = 0;
  if (n > 0) {
    if (!mGapFlag || offset + n <= static_cast<s32>(kGap)) {
      mFile.SeekSet(offset);
      got = mFile.Read(destination, n);
    } else if (offset >= static_cast<s32>(kGap)) {
      mFile.SeekSet(offset + static_cast<s32>(kGapBytes));
      got = mFile.Read(destination, n);
    } else {
      const s32 before = static_cast<s32>(kGap) - offset;
      mFile.SeekSet(offset);
      got = mFile.Read(destination, before);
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
    const f32 whole = challenge ? static_cast<f32>(mFileSize) * 0.5f : static_cast<f32>(mFileSize);
    const f32 percent = static_cast<f32>(offset) * 100.0f / whole;
    if (gProgressSink != nullptr)
      gProgressSink(percent);
    else
      SetLoadingProgress(percent);
  }
}

void CPagedPtrMem::WritePage(const u8* source, s32 length, s32 offset) {
  mFile.SeekSet(offset);
  mFile.Write(source, length);
}
