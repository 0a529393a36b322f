// ReplayBuffer: one circular byte buffer that holds the recorded keys of every car as a chain of
// timestamped frames.
//
// The byte area is a file-like format (docs/formats/replay.md): a frame is a 6-byte header
// {frame number, previous size, this size} followed by its records back to back, each a 2-byte
// header {record type, channel} and the payload of the size its type gives. The chain runs from
// the oldest frame through closed frames, at most one wrap marker (this size above 7000: the
// chain goes on at offset 0), to the open frame (this size 0) that is being filled. A frame's
// number counts game ticks since the buffer's start time.
//
// The keyframers append records to the open frame and read keys back by position; the replay
// manager closes the open frame once per recorded game tick, which drops the oldest frames when
// the writer comes round to them, rebuilds the time index before a seek and validates a buffer
// before it is played. Every position is checked against the capacity through ReplayAssert; a
// read or write that would leave the area is skipped and a walk that meets one ends, so corrupt
// bytes never make the buffer touch memory outside its area.
//
// Create takes the area from ReplayHeap; CreateOn uses memory the caller owns (tests and tools).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/heap.h"

// The replay's heap: both buffers' areas. The replay manager opens it at Init and closes it at
// Clean.
extern cDebugHeap ReplayHeap;
constexpr uint32_t kReplayHeapSize = 610304;
// The game task's rate when the kernel gives none (tests and tools).
constexpr float kReplayDefaultTickRate = 24.0f;

enum class ReplayRecordType : uint8_t {
  kPosition = 0,     // compressed position and velocity key, channel = car
  kOrientation = 1,  // compressed quaternion, channel = car
  kSteering = 2,     // signed byte, channel = car
  kWheelSpin = 3,    // f32, channel = 4 x car + wheel
  kFloatA = 4,       // f32, channel = car
  kByte = 5,         // signed byte, channel = car
  kInputA = 6,       // f32, channel = car
  kInputB = 7,       // f32, channel = car
  kWheelFlagsA = 8,  // signed byte, channel = car
  kWheelFlagsB = 9,  // signed byte, channel = car
  kCarFlags = 10,    // signed byte, channel = car
  kUnused = 11,      // one byte; written by no recorder
};
constexpr int kReplayRecordTypeCount = 12;
constexpr int kReplayChannelCount = 88;  // wheel channels: four per car

struct ReplayFrameHeader {
  uint16_t mFrameNumber;
  uint16_t mPreviousSize;  // 0: the oldest frame; after a wrap: the marker's distance to the end
  uint16_t mThisSize;      // 0: the open frame; above kReplayMaxFrameData: a wrap marker
};
static_assert(sizeof(ReplayFrameHeader) == 6);
static_assert(offsetof(ReplayFrameHeader, mPreviousSize) == 2);
static_assert(offsetof(ReplayFrameHeader, mThisSize) == 4);

struct ReplayRecordHeader {
  uint8_t mType;
  uint8_t mChannel;
};
static_assert(sizeof(ReplayRecordHeader) == 2);

constexpr uint32_t kReplayFrameHeaderSize = sizeof(ReplayFrameHeader);
constexpr uint32_t kReplayRecordHeaderSize = sizeof(ReplayRecordHeader);
constexpr uint16_t kReplayMaxFrameData = 7000;
constexpr uint16_t kReplayWrapMarker = 7001;
// Room a new frame needs before the end of the area: a full frame and two headers.
constexpr uint32_t kReplayWrapRoom = 7012;
// Room kept between the open frame and the oldest frame: a full frame with its header.
constexpr uint32_t kReplayFreeRoom = 7006;
// The frame number at which the held frames are renumbered from the oldest.
constexpr uint16_t kReplayRenumberAt = 0xFFFF;
// The smallest area that can hold a frame and still wrap.
constexpr uint32_t kReplayMinCapacity = 2 * kReplayWrapRoom + kReplayFreeRoom;
// Payload bytes of each record type.
constexpr uint16_t kReplayRecordSizes[kReplayRecordTypeCount] = {12, 8, 1, 4, 4, 1, 4, 4, 1, 1, 1, 1};

// The time index: for one target time, per (record type, channel), the frame and record
// positions of the last record at or before the time and of the first one after it. A pair is
// present when its record position is non-zero (no record can lie at position 0).
struct ReplayIndexEntry {
  uint32_t mFrame;
  uint32_t mRecord;
};

class ReplayBuffer {
 public:
  // Takes the area from ReplayHeap (a capacity below kReplayMinCapacity is raised to it), reads
  // the game task's rate, then Reset(0).
  void Create(uint32_t capacity);
  // The same over memory the caller owns, which must outlive the buffer's use.
  void CreateOn(uint8_t* area, uint32_t capacity);
  // Returns a ReplayHeap area; the buffer then has no area.
  void Free();
  bool HasArea() const { return mpData != nullptr; }

  // Start time := startTime; one open frame {0, 0, 0} at offset 0; write cursor 6.
  void Reset(float startTime);
  // The frame number of a time: ticks since the start time, truncated.
  uint16_t FrameNumberOf(float time) const;
  // start time + frame number x tick period.
  float FrameTime(uint32_t frame) const;

  // Appends one record to the open frame; false (and the check "Replay buffer overrun on data
  // write") when it would reach the end of the area or make the frame's data exceed 7000 bytes.
  bool AppendRecord(ReplayRecordType type, uint8_t channel, const void* payload, uint32_t size);
  // Closes the open frame when it holds records and opens the next one (wrapping and dropping the
  // oldest frames as needed), then stamps the open frame with the time.
  void CloseFrame(float time);

  bool NextFrame(uint32_t frame, uint32_t* next) const;
  bool PreviousFrame(uint32_t frame, uint32_t* previous) const;
  // The nearest record of the type and channel at or after (before) the given frame.
  bool FindRecordForward(uint8_t type, uint8_t channel, uint32_t frame, uint32_t* frameOut, uint32_t* recordOut) const;
  bool FindRecordBackward(uint8_t type, uint8_t channel, uint32_t frame, uint32_t* frameOut, uint32_t* recordOut) const;
  // Copies the payload of the record at the position; false when its header is not {type,
  // channel} (the check "Ack!") or it does not fit in the area.
  bool ReadPayload(uint32_t record, uint8_t type, uint8_t channel, void* out, uint32_t size) const;

  // Rebuilds the time index for one target time.
  void BuildIndex(float time);
  const ReplayIndexEntry& IndexAtOrBefore(uint8_t type, uint8_t channel) const { return mIndex[0][type][channel]; }
  const ReplayIndexEntry& IndexAfter(uint8_t type, uint8_t channel) const { return mIndex[1][type][channel]; }
  // 1 when the chain from the oldest frame to the open frame is well formed, else 0.
  int Validate() const;

  // Header of the frame at a position; false (header zeroed) when it does not fit in the area.
  bool ReadHeader(uint32_t frame, ReplayFrameHeader* out) const;

  // Replaces the area's bytes with a frame chain whose oldest frame is at offset 0 (a loaded
  // snapshot): start time 0, oldest frame 0, write cursor = its length, the open frame where the
  // chain ends. False when the chain does not fit in the area.
  bool LoadChain(const uint8_t* bytes, uint32_t length);

  uint32_t Capacity() const { return mCapacity; }
  uint32_t Oldest() const { return mOldest; }
  uint32_t OpenFrame() const { return mOpen; }
  uint32_t Cursor() const { return mCursor; }
  float StartTime() const { return mStartTime; }
  float TickPeriod() const { return mTickPeriod; }
  const uint8_t* Data() const { return mpData; }

 private:
  void Setup(uint8_t* area, uint32_t capacity);
  bool WriteHeaderAt(uint32_t frame, const ReplayFrameHeader& h);
  void WriteFrameHeader(uint16_t previousSize, uint16_t thisSize, uint16_t frameNumber);
  // Number of whole ticks from the start time to the time (0 before it).
  uint32_t TicksOf(float time) const;
  // Makes a frame number for the time fit in 16 bits: the held frames are renumbered from the
  // oldest (dropping the oldest while that is not enough) and the start time moves with them.
  void Rebase(float time);
  bool FindRecord(uint8_t type, uint8_t channel, uint32_t frame, bool forward, uint32_t* frameOut,
                  uint32_t* recordOut) const;
  bool FindInFrame(uint8_t type, uint8_t channel, uint32_t frame, uint32_t* recordOut) const;
  // The frame chain of closed frames, from the oldest, following a wrap marker to offset 0.
  template <typename Visit>
  void WalkClosedFrames(Visit visit) const;

  ReplayIndexEntry mIndex[2][kReplayRecordTypeCount][kReplayChannelCount] = {};
  uint8_t* mpData = nullptr;
  uint32_t mCapacity = 0;
  float mStartTime = 0.0f;
  uint32_t mOldest = 0;
  uint32_t mOpen = 0;
  uint32_t mCursor = 0;
  float mTickPeriod = 1.0f / 24.0f;
  float mTickRate = 24.0f;
  uint16_t mRecordSizes[kReplayRecordTypeCount] = {};
  uint32_t mOwnsArea = 0;
};
