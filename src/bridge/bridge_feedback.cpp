/*
 * Turns force-feedback messages into one effect per player for each displayed frame. OnFeedback
 * stores each record with its stamp in the player's ring, Update blends the newest two samples at
 * the render time into mOutputs, and GetForceFeedback only reads those outputs. The pause handlers
 * just raise flags, which Update settles once per frame.
 */
#include "bridge/bridge_feedback.h"

#include <cstring>

#include "bridge/bridge_interp.h"

BRIDGE_HANDLER_BODY(ForceFeedbackBridgeHandler, OnFeedback)
BRIDGE_HANDLER_BODY(ForceFeedbackPauseHandler, OnPause)
BRIDGE_HANDLER_BODY(ForceFeedbackUnPauseHandler, OnUnPause)
BRIDGE_HANDLER_BODY(NoControllerBridgeHandler, OnNotice)
BRIDGE_HANDLER_BODY(UnsupportedControllerBridgeHandler, OnNotice)
BRIDGE_HANDLER_BODY(SplitBridgeHandler, OnSplit)

void BRIDGE_ForceFeedback::Init() {
  BridgeChain(FORCE_FEEDBACK_UPDATED, &mHandler);
  BridgeChain(GAME_PAUSED, &mPauseHandler);
  BridgeChain(GAME_UNPAUSED, &mUnPauseHandler);
  Reset();
}

void BRIDGE_ForceFeedback::Reset() {
  // Zeroed stamps mark every slot as empty, which Update tests before it blends.
  std::memset(mSamples, 0, sizeof(mSamples));
  std::memset(mIndex, 0, sizeof(mIndex));
  std::memset(mOutputs, 0, sizeof(mOutputs));
  mPauseHandler.mFlag = 0;
  mUnPauseHandler.mFlag = 0;
  mPaused = 0;
}

void BRIDGE_ForceFeedback::Clean() {
  BridgeUnchain(FORCE_FEEDBACK_UPDATED, &mHandler);
  BridgeUnchain(GAME_PAUSED, &mPauseHandler);
  BridgeUnchain(GAME_UNPAUSED, &mUnPauseHandler);
  std::memset(mOutputs, 0, sizeof(mOutputs));
}

void BRIDGE_ForceFeedback::OnFeedback(void* record) {
  if (record == nullptr) return;
  const BridgeFeedbackPayload& r = *static_cast<const BridgeFeedbackPayload*>(record);
  // The remainder keeps the dividend's sign; a negative player folds into 0-3 so the write stays
  // inside the table.
  const s32 p = ((r.mPlayer % kPlayerCount) + kPlayerCount) % kPlayerCount;
  // Advancing before the write keeps mIndex on the newest sample, so the slot behind it is the
  // previous one.
  mIndex[p] = (mIndex[p] + 1) % kBridgeFeedbackRing;
  Sample& s = mSamples[p][mIndex[p]];
  s.mEffect = r.mEffect;
  s.mLevel = r.mLevel;
  s.mValue = r.mValue;
  s.mStamp = BridgeNow();
}

void BRIDGE_ForceFeedback::Update() {
  // An unpause that comes while nothing is paused is dropped here, or it would cancel a later
  // pause.
  if (mPauseHandler.mFlag == 0) {
    mUnPauseHandler.mFlag = 0;
  } else if (mUnPauseHandler.mFlag == 1) {
    mPauseHandler.mFlag = 0;
    mUnPauseHandler.mFlag = 0;
  }
  mPaused = mPauseHandler.mFlag != 0 ? 1 : 0;
  const f32 now = BridgeNow();
  for (s32 p = 0; p < kPlayerCount; ++p) {
    Output& o = mOutputs[p];
    o.mActive = 0;
    const Sample& n = mSamples[p][mIndex[p]];
    const Sample& pr = mSamples[p][(mIndex[p] + kBridgeFeedbackRing - 1) % kBridgeFeedbackRing];
    // With a single sample there is no interval to play: its values are shown but stay inactive.
    if (pr.mStamp == 0.0f) {
      o.mEffect = n.mEffect;
      o.mLevel = n.mLevel;
      o.mValue = n.mValue;
    } else if (pr.mStamp != n.mStamp) {
      const f32 a = BridgeFactor(now, pr.mStamp, n.mStamp);
      o.mEffect = pr.mEffect;
      // A level going from 10 to 100 reports 192; from 32 to 100 it reports 100, because the older
      // level must be below 32.
      o.mLevel = (pr.mLevel < kBridgeFeedbackKickEdge && n.mLevel > kBridgeFeedbackKickEdge) ? kBridgeFeedbackKickLevel
                                                                                             : n.mLevel;
      o.mValue = BridgeLerp(pr.mValue, n.mValue, a);
      // Once now passes the newest stamp, a exceeds 1 and the effect goes silent, so nothing keeps
      // running when the messages stop.
      o.mActive = (mPaused == 0 && a >= 0.0f && a <= 1.0f) ? 1 : 0;
    }
  }
}

s32 BRIDGE_ForceFeedback::GetForceFeedback(s32 player, s32* effect, u8* level, f32* value) {
  const Output& o = mOutputs[player];
  if (effect) *effect = o.mEffect;
  if (level) *level = o.mLevel;
  if (value) *value = o.mValue;
  return o.mActive;
}
