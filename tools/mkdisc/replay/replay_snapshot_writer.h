// Replay snapshots (a challenge's demonstration replay): the header the replay manager reads
// (ReplaySnapshotHeader) followed by a frame chain of the session buffer's format, its oldest frame
// at offset 0.
#pragma once

#include <cstdint>
#include <vector>

#include "core/game_limits.h"
#include "replay/replay_buffer.h"

// The snapshot of a frame chain of `length` bytes.
std::vector<uint8_t> ReplaySnapshotBytes(float recordingTime, const int32_t (&carTypes)[kCarCount],
                                         const uint8_t* chain, uint32_t length);
// The snapshot of what a buffer holds, from its oldest frame through its open one. Empty when the
// chain does not run straight from offset 0 (a buffer that has dropped frames or wrapped): a
// snapshot's chain starts at 0 and the buffer it is loaded into keeps start time 0.
std::vector<uint8_t> ReplaySnapshotOf(const ReplayBuffer& buffer, float recordingTime,
                                      const int32_t (&carTypes)[kCarCount]);
