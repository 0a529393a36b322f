/*
 * Turns latched controller input into highlight and selection messages for the replay control bar.
 * Input records and control messages arrive through handlers that Init chains and Clean unchains,
 * and wait there until Update takes them. Messages are handled first: they move mItem and discard
 * the waiting input. Input that remains may then send messages of its own.
 */
#include "replay/replay_video_controls.h"

#include <cstring>
#include <initializer_list>

#include "bridge/bridge_records.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/replay_messages.h"
#include "input/controller_assignment.h"
#include "input/local_input_record.h"
#include "replay/replay_manager.h"

int32_t ReplayControlsDisabled = 0;
int32_t& ReplayControlHold = ReplayControlsDisabled;

namespace {

constexpr int32_t kItemStepBack = 0, kItemPause = 3, kItemPlay = 4, kItemStepForward = 6;
constexpr int32_t kSelectSlowBack = 8, kSelectSlowForward = 9;
// Wheels of the fixed button layout, whose confirm leaves the replay.
constexpr int32_t kWheelFixedA = 7, kWheelFixedB = 9;
constexpr int kWheelSource = 2;

void Send(int32_t message, int32_t item) {
  ReplayControlRecord r{item};
  SendRecord(message, r);
}

}  // namespace

void CReplayControlInputHandler::Handle(void* record) {
  if (!record) return;
  const auto& in = *static_cast<const LocalInputRecord*>(record);
  if (in.mPlayer != 0) return;
  if (gReplayShared.mOldControls) {
    // Presses are ORed in so that one from an earlier record survives later records until it is
    // cleared, while the held state follows the latest record.
    mLeft |= in.mMenuPress26 != 0;
    mRight |= in.mMenuPress27 != 0;
    mHeld = in.mMenuHold28 != 0;
    mHoldCount = mHeld ? (mHoldCount < kReplayControlHoldCap ? mHoldCount + 1 : mHoldCount) : 0;
  }
  mConfirm |= in.mMenuPress28 != 0;
  mExit |= in.mMenuPress30 != 0;
  mReceived = 1;
}

void CReplayControlInputHandler::Clear() { mLeft = mRight = mConfirm = mExit = mReceived = mHeld = 0; }

void CReplayControlMessage::Handle(void* record) {
  if (!record) return;
  mValue = ReadRecord<ReplayControlRecord>(record).mItem;
  mReceived = 1;
}

void CReplayVideoControlManager::Init() {
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
  gpMessageChains->ChainHandler(REPLAY_CONTROL_SELECT_UPDATED, &mSelect);
  gpMessageChains->ChainHandler(REPLAY_CONTROL_HIGHLIGHT_UPDATED, &mHighlight);
  Reset();
}

void CReplayVideoControlManager::Reset() {
  mItem = kItemPlay;
  mHighlight.Clear();
  mSelect.Clear();
  mInput.Clear();
  // mInput.Clear leaves the hold counter alone, so without this line a hold from before the reset
  // would still count towards slow motion.
  mInput.mHoldCount = 0;
  ReplayControlsDisabled = 0;
}

void CReplayVideoControlManager::Clean() {
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
  gpMessageChains->UnchainHandler(REPLAY_CONTROL_SELECT_UPDATED, &mSelect);
  gpMessageChains->UnchainHandler(REPLAY_CONTROL_HIGHLIGHT_UPDATED, &mHighlight);
}

void CReplayVideoControlManager::Update() {
  // mHighlight comes second, so its value wins when both messages arrived since the last tick.
  for (CReplayControlMessage* m : {&mSelect, &mHighlight}) {
    if (!m->mReceived) continue;
    mItem = m->mValue;
    m->Clear();
    mInput.Clear();
  }
  const auto* players = static_cast<const uint8_t*>(gpDataLog->Get("PlayerCount"));
  if ((players ? *players : 1) > 1 || ReplayControlsDisabled) return;
  static InfoPanelData page;
  std::memset(&page, 0, sizeof page);
  page.mType = kReplayControlPageType;
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &page);
  if (mInput.mReceived) {
    if (gReplayShared.mOldControls) {
      mInput.mReceived = 0;
      const bool endItem = mItem == kItemStepBack || mItem == kItemStepForward;
      if (mInput.mConfirm) {
        Send(REPLAY_CONTROL_SELECT_UPDATED, mItem);
        // The message just sent also reaches mSelect through its chain; left set, it would count
        // as an outside selection next tick and discard that tick's input.
        mSelect.Clear();
      } else if (endItem && mInput.mHoldCount >= kReplayControlHoldTicks) {
        // From a count of 11 this repeats on each tick with new input while the hold lasts. Codes
        // 8 and 9 lie outside the bar's 0 to 6, and the Clear below keeps them out of mItem.
        Send(REPLAY_CONTROL_SELECT_UPDATED, mItem == kItemStepBack ? kSelectSlowBack : kSelectSlowForward);
        mSelect.Clear();
      } else if (mInput.mLeft || mInput.mRight) {
        // Left wins over right and the ends do not wrap: left on item 0 keeps 0 but still sends
        // the highlight.
        if (mInput.mLeft && mItem > 0) --mItem;
        if (!mInput.mLeft && mInput.mRight && mItem < kReplayControlItems - 1) ++mItem;
        Send(REPLAY_CONTROL_HIGHLIGHT_UPDATED, mItem);
        mHighlight.Clear();
      }
    } else {
      // Without an assignment the wheel is -1, which matches neither fixed layout, so confirm does
      // nothing.
      const int32_t wheel = gpControllerAssignment ? gpControllerAssignment->GetControllerType(0, kWheelSource) : -1;
      const bool wheelConfirm = mInput.mConfirm && (wheel == kWheelFixedA || wheel == kWheelFixedB);
      if (mInput.mExit || wheelConfirm) {
        if (gReplayLinks.mpSessionReplayRequest && *gReplayLinks.mpSessionReplayRequest &&
            gReplayLinks.mpSessionReplayLeave)
          *gReplayLinks.mpSessionReplayLeave = 1;
        mItem = kItemPause;
        Send(REPLAY_CONTROL_SELECT_UPDATED, kItemPause);
        gReplayShared.mExitRequested = 1;
        mSelect.Clear();
      }
    }
  }
  mInput.Clear();
}
