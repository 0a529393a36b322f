// The replay controls: the first local player's controller input turned into replay control
// selections while a replay plays.
//
// CReplayVideoControlManager keeps the highlighted item of a seven-item control bar (0 step back,
// 1 reverse at double speed, 2 reverse, 3 pause / leave, 4 play, 5 play at double speed, 6 step
// forward), publishes the highlight and the selection as REPLAY_CONTROL_HIGHLIGHT_UPDATED and
// REPLAY_CONTROL_SELECT_UPDATED, which the replay manager and the info panel act on, and asks the
// info panel for the replay control page (type 18) every tick. With the default controls only the
// exit action (or confirm on a wheel of the fixed button layout) does anything: it leaves the
// replay. With the "old_replay_controls" option, left and right move the highlight and confirm
// selects; holding confirm on an end item plays quarter-tick steps (slow motion).
//
// Owned by the game singleton: Init at race start, Reset at every session re-init, Clean at race
// end, Update once per game tick while a replay plays, before the replay manager's Update. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/message_kernel.h"

constexpr int32_t kReplayControlItems = 7;
constexpr int32_t kReplayControlPageType = 18;  // the info panel's replay control page
// Input ticks in a row with confirm held before an end item plays slow motion.
constexpr int32_t kReplayControlHoldTicks = 11;
constexpr int32_t kReplayControlHoldCap = 1073741823;

class CReplayControlInputHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  // Zeroes the words (not the hold counter, which counts input ticks).
  virtual void Clear();
  int32_t mLeft = 0, mRight = 0, mConfirm = 0, mExit = 0, mReceived = 0;
  int32_t mHeld = 0;       // confirm held on the last input tick (old controls)
  int32_t mHoldCount = 0;  // input ticks in a row with confirm held
};

class CReplayControlMessage : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  virtual void Clear() { mReceived = 0; }
  int32_t mValue = 0, mReceived = 0;
};

class CReplayVideoControlManager {
 public:
  virtual ~CReplayVideoControlManager() = default;
  void Init();
  void Reset();
  void Clean();
  void Update();

  CReplayControlInputHandler mInput;
  CReplayControlMessage mSelect;
  CReplayControlMessage mHighlight;
  int32_t mItem = 4;
};

// Set by the challenge session while its demonstration plays: the controls do nothing and no page
// is asked for. Cleared by the controls' Reset.
extern int32_t ReplayControlsDisabled;
// The challenge session's name for the same word.
extern int32_t& ReplayControlHold;
