// The records of the replay's messages, shared by their senders (the replay, its controls and the
// game breakers) and every reader. Handlers read them with ReadRecord (core/car_messages.h).
#pragma once

#include <cstddef>
#include <cstdint>

// REPLAY_STATE_CHANGE: 0 not recording, 1 recording, 2 a replay plays.
struct ReplayStateRecord {
  int32_t mState;
};
static_assert(sizeof(ReplayStateRecord) == 4);

// REPLAY_CONTROL_HIGHLIGHT_UPDATED (the highlighted control item, 0-6) and
// REPLAY_CONTROL_SELECT_UPDATED (the selected control, 0-6, 8 or 9).
struct ReplayControlRecord {
  int32_t mItem;
};
static_assert(sizeof(ReplayControlRecord) == 4);

// REPLAY_CURRENT_TIME, every tick a replay plays: the play time and the recording time, seconds.
struct ReplayCurrentTimeRecord {
  float mPlayTime;
  float mRecordingTime;
};
static_assert(sizeof(ReplayCurrentTimeRecord) == 8 && offsetof(ReplayCurrentTimeRecord, mRecordingTime) == 4);
