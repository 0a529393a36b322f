/*
 * Allocates each unit's memories, sends a program start to the VU1 or VU0 routines by unit index,
 * and forwards GIF output to PATH1. The routine answers through `known`, which decides whether a
 * start counts as run or unknown.
 */
#include "platform/vu/vu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"

namespace vu {

void RunVu1Program(VectorUnit& vu, u32 byteAddress, u32 top, u32 itop, bool& known);
void RunVu0Program(VectorUnit& vu, u32 byteAddress, bool& known);

VectorUnit::VectorUnit(int index, u32 dataQwords, u32 microBytes)
    : mIndex(index), mDataQwords(dataQwords), mMicroBytes(microBytes) {
  // Data() wraps addresses with a mask.
  if (dataQwords == 0 || (dataQwords & (dataQwords - 1)) != 0) std::abort();
  // The platform keeps out of the game's heaps: malloc, never operator new.
  mData = static_cast<Qword*>(std::calloc(dataQwords, sizeof(Qword)));
  mMicro = static_cast<u8*>(std::calloc(microBytes, 1));
  if (!mData || !mMicro) std::abort();
}

VectorUnit::~VectorUnit() {
  std::free(mData);
  std::free(mMicro);
}

// Looked up on each call, so SetGif(nullptr) goes back to the shared GIF.
gif::Gif& VectorUnit::Gif() { return mGif ? *mGif : gif::GifInstance(); }

// The GIF and observer pointers survive a reset.
void VectorUnit::Reset() {
  std::memset(mData, 0, mDataQwords * sizeof(Qword));
  std::memset(mMicro, 0, mMicroBytes);
  mScreen = {};
  mCrowd = {};
  mProgramsRun = mUnknownStarts = mQwordsKicked = 0;
  // Zero would not do as "no start yet", because 0x00 is a real entry point.
  mLastStart = 0xFFFFFFFFu;
  mReportedUnknown = false;
}

// An observer must see the whole stream, so its presence rules out the shortcut.
bool VectorUnit::OnlyRegistersMatter() { return mObserver == nullptr && !Gif().Target().DrawingEnabled(); }

void VectorUnit::Kick(const u64* qwords, size_t count) {
  if (count == 0) return;
  if (mObserver) mObserver(qwords, count, mObserverUser);
  Gif().Write(gif::Path::kPath1, qwords, count);
  mQwordsKicked += count;
}

void VectorUnit::Start(u32 byteAddress, u32 top, u32 itop) {
  mLastStart = byteAddress;
  bool known = false;
  // VU0 routines receive neither TOP nor ITOP.
  if (mIndex == 1)
    RunVu1Program(*this, byteAddress, top, itop, known);
  else
    RunVu0Program(*this, byteAddress, known);
  if (known) {
    ++mProgramsRun;
    return;
  }
  // An address without a routine does nothing.
  ++mUnknownStarts;
  // One flag per unit, not per address: after 0x40 is reported, 0x50 is only counted until Reset.
  if (!mReportedUnknown) {
    mReportedUnknown = true;
    std::fprintf(stderr, "VU%d: no program at 0x%X (ignored)\n", mIndex, byteAddress);
  }
}

VectorUnit& Vu1Instance() {
  static VectorUnit unit(1, kVu1DataQwords, kVu1MicroBytes);
  return unit;
}

VectorUnit& Vu0Instance() {
  static VectorUnit unit(0, kVu0DataQwords, kVu0MicroBytes);
  return unit;
}

}  // namespace vu
