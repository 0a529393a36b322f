/*
 * Packs a header and a frame chain into one block of bytes. ReplaySnapshotOf first walks the
 * buffer's frames to check that they run forward from offset 0, then passes everything up to the
 * cursor to ReplaySnapshotBytes.
 */
#include "tools/mkdisc/replay/replay_snapshot_writer.h"

#include <cstring>

#include "replay/replay_manager.h"

std::vector<uint8_t> ReplaySnapshotBytes(float recordingTime, const int32_t (&carTypes)[kCarCount],
                                         const uint8_t* chain, uint32_t length) {
  ReplaySnapshotHeader h{};
  std::memcpy(h.mTag, kReplaySnapshotTag, sizeof h.mTag);
  h.mRecordingTime = recordingTime;
  std::memcpy(h.mCarTypes, carTypes, sizeof h.mCarTypes);
  h.mLength = length;
  std::vector<uint8_t> out(sizeof h + length);
  std::memcpy(out.data(), &h, sizeof h);
  // With length 0 the chain pointer is never touched.
  if (length) std::memcpy(out.data() + sizeof h, chain, length);
  return out;
}

std::vector<uint8_t> ReplaySnapshotOf(const ReplayBuffer& buffer, float recordingTime,
                                      const int32_t (&carTypes)[kCarCount]) {
  if (!buffer.HasArea() || buffer.Oldest() != 0 || buffer.StartTime() != 0.0f) return {};
  uint32_t frame = 0, next;
  while (buffer.NextFrame(frame, &next)) {
    // A step that doesn't advance means the chain wrapped, and following it could loop forever.
    if (next <= frame) return {};
    frame = next;
  }
  // The walk ends at the last closed frame; the open one follows it.
  if (buffer.OpenFrame() < frame || buffer.Cursor() < buffer.OpenFrame()) return {};
  return ReplaySnapshotBytes(recordingTime, carTypes, buffer.Data(), buffer.Cursor());
}
