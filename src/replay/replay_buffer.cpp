/*
 * Keeps a recording as a chain of time-stamped frames in a ring of bytes, dropping the oldest
 * frames to make room. AppendRecord adds records to the open frame at mOpen, and CloseFrame seals
 * it with its size and opens the next. Each header holds its own data size and that of the frame
 * before, so the chain can be walked both ways. A size of zero marks the open frame, and one above
 * kReplayMaxFrameData marks the jump back to offset 0. Create or CreateOn comes first, and lookups
 * see closed frames only.
 */
#include "replay/replay_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/kernel.h"
#include "replay/replay_check.h"

cDebugHeap ReplayHeap;

namespace {

// No chain can hold more frames than this many headers fit in its area; a walk that counts more
// has met a loop in corrupt bytes.
uint32_t WalkLimit(uint32_t capacity) { return capacity / kReplayFrameHeaderSize + 2; }

// A frame whose data leaves room in the free room for the wrap marker that may follow it.
constexpr uint32_t kReplayFrameDataLimit = kReplayMaxFrameData - kReplayFrameHeaderSize;

}  // namespace

// Raises a small capacity to the minimum and takes the area from ReplayHeap. An area already held
// is not released here, so Free has to come before a second Create.
void ReplayBuffer::Create(uint32_t capacity) {
  capacity = std::max(capacity, kReplayMinCapacity);
  Setup(static_cast<uint8_t*>(ReplayHeap.Alloc(capacity)), capacity);
  mOwnsArea = 1;
}

// The area stays the caller's: mOwnsArea is 0, so Free only forgets it, and it must outlive its
// use here.
void ReplayBuffer::CreateOn(uint8_t* area, uint32_t capacity) {
  if (!ReplayAssert(area != nullptr && capacity >= kReplayMinCapacity, "Replay buffer area too small")) return;
  Setup(area, capacity);
  mOwnsArea = 0;
}

void ReplayBuffer::Setup(uint8_t* area, uint32_t capacity) {
  mpData = area;
  mCapacity = capacity;
  std::copy(std::begin(kReplayRecordSizes), std::end(kReplayRecordSizes), mRecordSizes);
  // The rate is read once. All stamps are counted in ticks of it, so a later change of the
  // kernel's rate does not reach the frames already stored.
  const float rate = Kernel::GetRate(kKernelTaskGame);
  mTickRate = rate > 0.0f ? rate : kReplayDefaultTickRate;
  mTickPeriod = 1.0f / mTickRate;
  Reset(0.0f);
}

void ReplayBuffer::Free() {
  if (mpData && mOwnsArea) ReplayHeap.Free(mpData);
  mpData = nullptr;
  mCapacity = 0;
  mOwnsArea = 0;
}

// Empties the chain without clearing the bytes: a header of size zero at offset 0 ends every
// forward walk before it reaches old data. mOldest equal to mOpen means that no closed frame is
// held.
void ReplayBuffer::Reset(float startTime) {
  mStartTime = startTime;
  mOldest = mOpen = 0;
  mCursor = kReplayFrameHeaderSize;
  if (mpData) WriteHeaderAt(0, ReplayFrameHeader{0, 0, 0});
}

// Whole ticks since mStartTime, rounded down: at 50 ticks a second, 0.51 s gives 25.
uint32_t ReplayBuffer::TicksOf(float time) const {
  const float ticks = (time - mStartTime) * mTickRate;
  // The negated test also catches NaN. Together with the upper cap it keeps the cast within
  // uint32_t, outside which a float conversion is undefined.
  if (!(ticks > 0.0f)) return 0;
  return ticks >= 4.0e9f ? 4000000000u : static_cast<uint32_t>(ticks);
}

uint16_t ReplayBuffer::FrameNumberOf(float time) const {
  ReplayAssert(time >= mStartTime, "Attempt to make timestamp with time prior to start time");
  return static_cast<uint16_t>(std::min<uint32_t>(TicksOf(time), kReplayRenumberAt));
}

float ReplayBuffer::FrameTime(uint32_t frame) const {
  ReplayFrameHeader h;
  if (!ReplayAssert(ReadHeader(frame, &h), "Attempt to get timestamp from illegal index")) return mStartTime;
  return mStartTime + static_cast<float>(h.mFrameNumber) * mTickPeriod;
}

// A failed read still leaves a zeroed header, which walkers take for the end of the chain.
bool ReplayBuffer::ReadHeader(uint32_t frame, ReplayFrameHeader* out) const {
  *out = ReplayFrameHeader{0, 0, 0};
  // The frame is compared with mCapacity first, because the unsigned subtraction would wrap round
  // for an offset past the end.
  if (!mpData || frame >= mCapacity || mCapacity - frame < kReplayFrameHeaderSize) return false;
  // Copied rather than read through a pointer, since frames follow each other without padding and
  // may start at an unaligned offset.
  std::memcpy(out, mpData + frame, sizeof *out);
  return true;
}

bool ReplayBuffer::WriteHeaderAt(uint32_t frame, const ReplayFrameHeader& h) {
  if (!ReplayAssert(mpData && frame < mCapacity && mCapacity - frame >= kReplayFrameHeaderSize,
                    "Attempt to set timestamp at illegal index"))
    return false;
  std::memcpy(mpData + frame, &h, sizeof h);
  return true;
}

// Starts a frame at mOpen, which must already be set. Putting the cursor just behind the header is
// what makes the frame empty.
void ReplayBuffer::WriteFrameHeader(uint16_t previousSize, uint16_t thisSize, uint16_t frameNumber) {
  WriteHeaderAt(mOpen, ReplayFrameHeader{frameNumber, previousSize, thisSize});
  mCursor = mOpen + kReplayFrameHeaderSize;
}

// Adds one record to the open frame. The header's size stays zero until CloseFrame, so FindInFrame
// does not find the record before then. Nothing here looks at mOldest: CloseFrame has already
// cleared kReplayFreeRoom bytes ahead of the open frame.
bool ReplayBuffer::AppendRecord(ReplayRecordType type, uint8_t channel, const void* payload, uint32_t size) {
  const auto t = static_cast<uint8_t>(type);
  if (!ReplayAssert(t < kReplayRecordTypeCount && size == mRecordSizes[t],
                    "Invalid header type to GetBufferDataLength"))
    return false;
  const uint32_t end = mCursor + kReplayRecordHeaderSize + size;
  // Both parts or nothing: a header without its payload would break the frame's record walk.
  if (!ReplayAssert(mpData && end < mCapacity && end - mOpen - kReplayFrameHeaderSize <= kReplayFrameDataLimit,
                    "Replay buffer overrun on data write"))
    return false;
  const ReplayRecordHeader h{t, channel};
  std::memcpy(mpData + mCursor, &h, sizeof h);
  std::memcpy(mpData + mCursor + kReplayRecordHeaderSize, payload, size);
  mCursor = end;
  return true;
}

// Seals the open frame if it has records and stamps the new open frame with this time. The order
// matters: the old frame's size, then a wrap marker if needed, then the dropping of old frames,
// and last the new header, which may overwrite them.
void ReplayBuffer::CloseFrame(float time) {
  if (!mpData) return;
  ReplayCheckContext context("SNF");
  // Must come before the number is taken, since Rebase moves mStartTime, and before the open
  // header is read, since Rebase renumbers it too.
  if (TicksOf(time) >= kReplayRenumberAt) Rebase(time);
  const uint16_t number = FrameNumberOf(time);
  ReplayFrameHeader open;
  ReadHeader(mOpen, &open);
  // A frame without records is not closed, as its size of zero would read as the end of the chain.
  // It stays open and only takes the new stamp.
  if (mCursor != mOpen + kReplayFrameHeaderSize) {
    // The closed frame keeps the stamp of the close that opened it: its records are the keys of
    // that tick (a keyframer writes the sample before the one that failed its test).
    const auto size = static_cast<uint16_t>(mCursor - mOpen - kReplayFrameHeaderSize);
    open.mThisSize = size;
    WriteHeaderAt(mOpen, open);
    uint32_t next = mCursor;
    uint16_t previous = size;
    // Too near the end for another frame, so a marker goes here and the next frame starts at 0.
    // That frame's previous size holds the marker's distance from the end instead of a data size:
    // with a capacity of 100000 and a marker at 99990 it is 10, from which PreviousFrame finds the
    // marker again.
    if (mCapacity - next < kReplayWrapRoom) {
      WriteHeaderAt(next, ReplayFrameHeader{number, previous, kReplayWrapMarker});
      previous = static_cast<uint16_t>(mCapacity - next);
      next = 0;
    }
    for (uint32_t guard = WalkLimit(mCapacity); guard > 0; --guard) {
      // Free bytes from the new frame forward to the oldest one, round the end if need be: next
      // 99000, oldest 500 and capacity 100000 give 1500. Equal offsets give 0, so the oldest frame
      // is dropped rather than the ring taken as empty.
      const uint32_t ahead = mOldest >= next ? mOldest - next : mOldest + mCapacity - next;
      if (ahead >= kReplayFreeRoom) break;
      uint32_t after;
      if (!NextFrame(mOldest, &after)) {
        // No closed frame follows, so nothing older is kept and the chain begins at the new open
        // frame.
        mOldest = next;
        break;
      }
      mOldest = after;
      ReplayFrameHeader h;
      if (ReadHeader(mOldest, &h)) {
        // Cuts the link to the dropped frame, so that PreviousFrame stops here instead of walking
        // into bytes about to be overwritten.
        h.mPreviousSize = 0;
        WriteHeaderAt(mOldest, h);
      }
    }
    mOpen = next;
    WriteFrameHeader(previous, 0, number);
    return;
  }
  open.mFrameNumber = number;
  WriteHeaderAt(mOpen, open);
}

// Moves the start time forward and lowers the held frame numbers by as many ticks, so their times
// stay the same. With the oldest frame at 1000, a frame at 1600 becomes 600 and mStartTime
// advances by 1000 ticks.
void ReplayBuffer::Rebase(float time) {
  const uint32_t ticks = TicksOf(time);
  ReplayFrameHeader h;
  ReadHeader(mOldest, &h);
  // Stamps from FrameNumberOf stop at kReplayRenumberAt and CloseFrame calls this only from that
  // tick on, so for them ticks - base cannot fall below zero.
  uint32_t base = h.mFrameNumber;
  // The oldest frames go while the newest number would still not fit (a stamp that skipped past
  // the limit, or a recording that never dropped a frame).
  for (uint32_t guard = WalkLimit(mCapacity); guard > 0 && mOldest != mOpen && ticks - base >= kReplayRenumberAt;
       --guard) {
    uint32_t after;
    if (!NextFrame(mOldest, &after)) break;
    mOldest = after;
    ReadHeader(mOldest, &h);
    h.mPreviousSize = 0;
    WriteHeaderAt(mOldest, h);
    base = h.mFrameNumber;
  }
  if (mOldest == mOpen || ticks - base >= kReplayRenumberAt) {
    // Nothing held can keep its number: the open frame becomes frame 0.
    mOldest = mOpen;
    base = ticks;
  }
  // Every held frame moves with the start time, the open one too: it is about to be closed with
  // the stamp it carries.
  uint32_t frame = mOldest;
  for (uint32_t guard = WalkLimit(mCapacity); guard > 0 && ReadHeader(frame, &h); --guard) {
    // The wrap marker is renumbered as well, because Validate compares its number with its
    // neighbours'. The clamp stops at 0 when base is the current tick and so larger than the
    // stamps.
    h.mFrameNumber = static_cast<uint16_t>(h.mFrameNumber - std::min<uint32_t>(h.mFrameNumber, base));
    WriteHeaderAt(frame, h);
    if (frame == mOpen || h.mThisSize == 0) break;
    frame = h.mThisSize > kReplayMaxFrameData ? 0 : frame + kReplayFrameHeaderSize + h.mThisSize;
  }
  mStartTime += static_cast<float>(base) * mTickPeriod;
}

// Steps to the next closed frame, passing over a wrap marker to offset 0. It returns false and
// leaves *next at the given frame when only the open frame follows.
bool ReplayBuffer::NextFrame(uint32_t frame, uint32_t* next) const {
  *next = frame;
  ReplayFrameHeader h;
  if (!ReplayAssert(ReadHeader(frame, &h), "Attempt to read next data size from illegal index")) return false;
  // The open frame ends the chain: nothing after it has been written yet.
  if (h.mThisSize == 0 || h.mThisSize > kReplayMaxFrameData) return false;
  const uint32_t candidate = frame + kReplayFrameHeaderSize + h.mThisSize;
  ReplayFrameHeader n;
  if (!ReplayAssert(ReadHeader(candidate, &n), "Attempt to get replay frame from illegal index")) return false;
  if (n.mThisSize == 0) return false;
  if (n.mThisSize <= kReplayMaxFrameData) {
    *next = candidate;
    return true;
  }
  ReplayFrameHeader first;
  if (!ReadHeader(0, &first) || first.mThisSize == 0) return false;
  *next = 0;
  return true;
}

// The way back over NextFrame's links. A previous size of zero marks the start of the chain.
bool ReplayBuffer::PreviousFrame(uint32_t frame, uint32_t* previous) const {
  *previous = frame;
  ReplayFrameHeader h;
  if (!ReplayAssert(ReadHeader(frame, &h), "Attempt to read prev data size from illegal index")) return false;
  const uint32_t d = h.mPreviousSize;
  if (d == 0) return false;
  if (frame > 0) {
    if (!ReplayAssert(frame >= d + kReplayFrameHeaderSize, "Attempt to get replay frame from illegal index"))
      return false;
    *previous = frame - d - kReplayFrameHeaderSize;
    return true;
  }
  // At offset 0 the previous size leads to the wrap marker, and the marker's own previous size
  // leads to the last frame before it.
  if (!ReplayAssert(d <= mCapacity, "Attempt to get replay frame from illegal index")) return false;
  const uint32_t marker = mCapacity - d;
  ReplayFrameHeader m;
  if (!ReplayAssert(ReadHeader(marker, &m), "Attempt to read prev data size from illegal index")) return false;
  if (m.mPreviousSize == 0 || marker < m.mPreviousSize + kReplayFrameHeaderSize) return false;
  *previous = marker - m.mPreviousSize - kReplayFrameHeaderSize;
  return true;
}

// Finds the first record of this type and channel in one frame. Records carry no length, so the
// walk steps by the size table and has to give up at an unknown type.
bool ReplayBuffer::FindInFrame(uint8_t type, uint8_t channel, uint32_t frame, uint32_t* recordOut) const {
  ReplayFrameHeader h;
  if (!ReplayAssert(ReadHeader(frame, &h), "Attempt to read data header from illegal index")) return false;
  if (h.mThisSize > kReplayMaxFrameData) return false;
  const uint32_t end = std::min(frame + kReplayFrameHeaderSize + h.mThisSize, mCapacity);
  for (uint32_t p = frame + kReplayFrameHeaderSize; p + kReplayRecordHeaderSize <= end;) {
    ReplayRecordHeader r;
    std::memcpy(&r, mpData + p, sizeof r);
    if (!ReplayAssert(r.mType < kReplayRecordTypeCount, "Invalid header type to GetBufferDataLength")) return false;
    if (r.mType == type && r.mChannel == channel) {
      *recordOut = p;
      return true;
    }
    p += kReplayRecordHeaderSize + mRecordSizes[r.mType];
  }
  return false;
}

// The search begins in the given frame itself, so a caller wanting a strictly later or earlier
// record must step first. When nothing is found, the outputs are not written.
bool ReplayBuffer::FindRecord(uint8_t type, uint8_t channel, uint32_t frame, bool forward, uint32_t* frameOut,
                              uint32_t* recordOut) const {
  if (!mpData) return false;
  ReplayCheckContext context(forward ? "Nex" : "Pre");
  for (uint32_t guard = WalkLimit(mCapacity); guard > 0; --guard) {
    if (FindInFrame(type, channel, frame, recordOut)) {
      *frameOut = frame;
      return true;
    }
    uint32_t step;
    if (!(forward ? NextFrame(frame, &step) : PreviousFrame(frame, &step))) return false;
    frame = step;
  }
  return false;
}

bool ReplayBuffer::FindRecordForward(uint8_t type, uint8_t channel, uint32_t frame, uint32_t* frameOut,
                                     uint32_t* recordOut) const {
  return FindRecord(type, channel, frame, true, frameOut, recordOut);
}

bool ReplayBuffer::FindRecordBackward(uint8_t type, uint8_t channel, uint32_t frame, uint32_t* frameOut,
                                      uint32_t* recordOut) const {
  return FindRecord(type, channel, frame, false, frameOut, recordOut);
}

// Copies a record's data out by its offset. Offsets go stale once their frame is dropped and
// overwritten, so the header there must still show the expected type and channel.
bool ReplayBuffer::ReadPayload(uint32_t record, uint8_t type, uint8_t channel, void* out, uint32_t size) const {
  if (!ReplayAssert(mpData && type < kReplayRecordTypeCount && size == mRecordSizes[type] && record < mCapacity &&
                        mCapacity - record >= kReplayRecordHeaderSize + size,
                    "Replay frame overrun"))
    return false;
  ReplayRecordHeader h;
  std::memcpy(&h, mpData + record, sizeof h);
  if (!ReplayAssert(h.mType == type && h.mChannel == channel, "Ack!")) return false;
  std::memcpy(out, mpData + record + kReplayRecordHeaderSize, size);
  return true;
}

// Calls visit on the closed frames from oldest to newest, leaving out the open frame and the wrap
// marker, until visit returns false. The ring wraps at most once between mOldest and mOpen, so a
// second marker ends the walk.
template <typename Visit>
void ReplayBuffer::WalkClosedFrames(Visit visit) const {
  if (!mpData) return;
  uint32_t frame = mOldest;
  bool wrapped = false;
  for (uint32_t guard = WalkLimit(mCapacity); guard > 0 && frame != mOpen; --guard) {
    ReplayFrameHeader h;
    if (!ReplayAssert(ReadHeader(frame, &h), "Attempt to read frame number from illegal index") || h.mThisSize == 0)
      return;
    if (h.mThisSize > kReplayMaxFrameData) {
      if (wrapped) return;
      wrapped = true;
      frame = 0;
      continue;
    }
    if (!visit(frame, h)) return;
    frame += kReplayFrameHeaderSize + h.mThisSize;
  }
}

// Notes for each type and channel the last record at or before the time in mIndex[0] and the first
// one after it in mIndex[1]. With keys at 1, 2 and 3 s and a time of 2 s, these are the keys at 2
// and 3. An mRecord of 0 can mean none, as a frame header always precedes a record.
void ReplayBuffer::BuildIndex(float time) {
  std::memset(mIndex, 0, sizeof mIndex);
  WalkClosedFrames([&](uint32_t frame, const ReplayFrameHeader& h) {
    const float t = mStartTime + static_cast<float>(h.mFrameNumber) * mTickPeriod;
    const uint32_t end = std::min(frame + kReplayFrameHeaderSize + h.mThisSize, mCapacity);
    for (uint32_t p = frame + kReplayFrameHeaderSize; p + kReplayRecordHeaderSize <= end;) {
      ReplayRecordHeader r;
      std::memcpy(&r, mpData + p, sizeof r);
      // An unreadable record costs only the rest of its frame: the frame's size still leads to the
      // next one.
      if (!ReplayAssert(r.mType < kReplayRecordTypeCount && r.mChannel < kReplayChannelCount, "Ack!")) return true;
      ReplayIndexEntry& before = mIndex[0][r.mType][r.mChannel];
      ReplayIndexEntry& after = mIndex[1][r.mType][r.mChannel];
      // Frames come in time order, so overwriting keeps the latest earlier key, while the test for
      // 0 below keeps the earliest later one.
      if (time >= t)
        before = ReplayIndexEntry{frame, p};
      else if (after.mRecord == 0)
        after = ReplayIndexEntry{frame, p};
      p += kReplayRecordHeaderSize + mRecordSizes[r.mType];
    }
    return true;
  });
  for (int type = 0; type < kReplayRecordTypeCount; ++type) {
    for (int channel = 0; channel < kReplayChannelCount; ++channel) {
      ReplayIndexEntry& before = mIndex[0][type][channel];
      ReplayIndexEntry& after = mIndex[1][type][channel];
      // Outside the recorded span both sides take the one key found: with the last key at 3 s, a
      // time of 5 s gives that key twice.
      if (before.mRecord != 0 && after.mRecord == 0) after = before;
      if (before.mRecord == 0 && after.mRecord != 0) before = after;
    }
  }
}

// Returns 1 only if the walk from mOldest ends exactly at mOpen, with a size of zero there. On the
// way, sizes must match the links back, frame numbers must not fall and records must fill their
// frames exactly.
int ReplayBuffer::Validate() const {
  if (!mpData) return 0;
  uint32_t frame = mOldest;
  bool wrapped = false;
  for (uint32_t guard = WalkLimit(mCapacity); guard > 0; --guard) {
    ReplayFrameHeader h;
    if (!ReadHeader(frame, &h)) return 0;
    if (frame == mOpen || h.mThisSize == 0) return frame == mOpen && h.mThisSize == 0 ? 1 : 0;
    uint32_t next;
    if (h.mThisSize > kReplayMaxFrameData) {
      if (wrapped) return 0;
      wrapped = true;
      next = 0;
      ReplayFrameHeader first;
      // Frame 0 must point back to this very marker by its distance from the end, as CloseFrame
      // wrote it.
      if (!ReadHeader(0, &first) || first.mPreviousSize != mCapacity - frame || first.mFrameNumber < h.mFrameNumber)
        return 0;
      frame = next;
      continue;
    }
    const uint32_t end = frame + kReplayFrameHeaderSize + h.mThisSize;
    if (end > mCapacity) return 0;
    for (uint32_t p = frame + kReplayFrameHeaderSize; p < end;) {
      if (end - p < kReplayRecordHeaderSize) return 0;
      ReplayRecordHeader r;
      std::memcpy(&r, mpData + p, sizeof r);
      if (r.mType >= kReplayRecordTypeCount || r.mChannel >= kReplayChannelCount) return 0;
      p += kReplayRecordHeaderSize + mRecordSizes[r.mType];
      if (p > end) return 0;
    }
    next = end;
    ReplayFrameHeader n;
    if (!ReadHeader(next, &n)) return 0;
    if (n.mPreviousSize != h.mThisSize || n.mFrameNumber < h.mFrameNumber) return 0;
    frame = next;
  }
  return 0;
}

// Replaces the contents with a chain that runs straight from offset 0, without a wrap marker. The
// length limit leaves room behind it to go on recording. The bytes are not checked here beyond
// finding the chain's end, so Validate should follow.
bool ReplayBuffer::LoadChain(const uint8_t* bytes, uint32_t length) {
  if (!mpData || length < kReplayFrameHeaderSize || length > mCapacity - kReplayWrapRoom - kReplayFreeRoom)
    return false;
  std::memcpy(mpData, bytes, length);
  mStartTime = 0.0f;
  mOldest = 0;
  // The open frame is where the chain ends; a chain that does not end inside the bytes keeps its
  // last frame reached, and fails Validate.
  uint32_t frame = 0;
  for (uint32_t guard = WalkLimit(length); guard > 0; --guard) {
    ReplayFrameHeader h;
    if (!ReadHeader(frame, &h) || h.mThisSize == 0 || h.mThisSize > kReplayMaxFrameData) break;
    const uint32_t next = frame + kReplayFrameHeaderSize + h.mThisSize;
    // The next header must lie wholly inside the loaded bytes, or the walk would go on into what
    // the area held before.
    if (next > length - kReplayFrameHeaderSize) break;
    frame = next;
  }
  mOpen = frame;
  mCursor = std::max(length, mOpen + kReplayFrameHeaderSize);
  ReplayFrameHeader open;
  ReadHeader(mOpen, &open);
  // A proper chain ends in an empty open frame, so the next record goes right behind its header,
  // over any bytes loaded after it.
  if (open.mThisSize == 0) mCursor = mOpen + kReplayFrameHeaderSize;
  return true;
}
