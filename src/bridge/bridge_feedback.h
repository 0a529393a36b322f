// BRIDGE_ForceFeedback: each player's force-feedback effect at the render time, silent while the
// game is paused. BRIDGE_NoController and BRIDGE_UnsupportedController: the port whose controller
// notice arrived within the last 6 render frames. BRIDGE_Split: an empty component.
// Static storage, main thread only.
#pragma once

#include "bridge/bridge_component.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/game_limits.h"

constexpr s32 kBridgeFeedbackRing = 4;
constexpr u8 kBridgeFeedbackKickLevel = 192;  // a level that jumps across 32 reports this
constexpr u8 kBridgeFeedbackKickEdge = 32;
constexpr s32 kBridgeNoticeFrames = 6;

BRIDGE_HANDLER(ForceFeedbackBridgeHandler, BRIDGE_ForceFeedback, OnFeedback);
BRIDGE_HANDLER(ForceFeedbackPauseHandler, BRIDGE_ForceFeedback, OnPause);
BRIDGE_HANDLER(ForceFeedbackUnPauseHandler, BRIDGE_ForceFeedback, OnUnPause);
BRIDGE_HANDLER(NoControllerBridgeHandler, BRIDGE_NoController, OnNotice);
BRIDGE_HANDLER(UnsupportedControllerBridgeHandler, BRIDGE_UnsupportedController, OnNotice);
BRIDGE_HANDLER(SplitBridgeHandler, BRIDGE_Split, OnSplit);

// FORCE_FEEDBACK_UPDATED payload (the same layout as the input's ForceFeedbackRecord).
struct BridgeFeedbackPayload {
  s32 mPlayer;
  s32 mEffect;
  u8 mLevel;
  u8 mUnused[3];
  f32 mValue;
};
static_assert(sizeof(BridgeFeedbackPayload) == 16);

class BRIDGE_ForceFeedback {
 public:
  struct Sample {
    s32 mEffect;
    u8 mLevel;
    f32 mValue;
    f32 mStamp;
  };
  struct Output {
    s32 mEffect;
    u8 mLevel;
    f32 mValue;
    s32 mActive;
  };

  BRIDGE_ForceFeedback() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnFeedback(void* record);
  void OnPause(void*) { mPauseHandler.mFlag = 1; }
  void OnUnPause(void*) { mUnPauseHandler.mFlag = 1; }

  // Copies the player's effect and level (and value when given); returns the active word (0 while
  // paused). The player is not checked: callers pass 0-3.
  s32 GetForceFeedback(s32 player, s32* effect, u8* level, f32* value);

  struct PauseHandler : ForceFeedbackPauseHandler {
    using ForceFeedbackPauseHandler::ForceFeedbackPauseHandler;
    s32 mFlag = 0;
  };
  struct UnPauseHandler : ForceFeedbackUnPauseHandler {
    using ForceFeedbackUnPauseHandler::ForceFeedbackUnPauseHandler;
    s32 mFlag = 0;
  };

  ForceFeedbackBridgeHandler mHandler{this};
  Sample mSamples[kPlayerCount][kBridgeFeedbackRing];
  s32 mIndex[kPlayerCount];
  PauseHandler mPauseHandler{this};
  UnPauseHandler mUnPauseHandler{this};
  Output mOutputs[kPlayerCount];
  s32 mPaused;
};

// The two controller notices share this shape.
class BridgeControllerNotice {
 public:
  struct Port {
    f32 mPreviousStamp;
    f32 mNewestStamp;
    s32 mFrame;  // render frame count at receipt, -1 never
  };
  void Reset() {
    for (Port& p : mPorts) {
      p.mPreviousStamp = 0.0f;
      p.mNewestStamp = 0.0f;
      p.mFrame = -1;
    }
  }
  void OnNotice(void* record) {
    if (record == nullptr) return;
    const u32 port = static_cast<u32>(ReadRecord<InformPlayerRecord>(record).mPlayer);
    if (port > 3u) return;
    mPorts[port].mPreviousStamp = mPorts[port].mNewestStamp;
    mPorts[port].mNewestStamp = BridgeNow();
    mPorts[port].mFrame = BridgeRenderFrame();
  }
  // *port := 0, or 1 + the lowest port with a notice in the last 6 render frames.
  void GetRecentPlayer(s32* port) {
    *port = 0;
    const s32 frame = BridgeRenderFrame();
    for (s32 i = 0; i < 4; ++i) {
      if (mPorts[i].mFrame >= 0 && mPorts[i].mFrame + kBridgeNoticeFrames >= frame) {
        *port = i + 1;
        return;
      }
    }
  }
  Port mPorts[4] = {};
};

class BRIDGE_NoController : public BridgeControllerNotice {
 public:
  BRIDGE_NoController() { Reset(); }
  void Init() {
    BridgeChain(INFORM_PLAYER_NO_CONTROL, &mHandler);
    Reset();
  }
  void Clean() { BridgeUnchain(INFORM_PLAYER_NO_CONTROL, &mHandler); }
  NoControllerBridgeHandler mHandler{this};
};

class BRIDGE_UnsupportedController : public BridgeControllerNotice {
 public:
  BRIDGE_UnsupportedController() { Reset(); }
  void Init() {
    BridgeChain(INFORM_PLAYER_UNSUPPORTED_CONTROL, &mHandler);
    Reset();
  }
  void Clean() { BridgeUnchain(INFORM_PLAYER_UNSUPPORTED_CONTROL, &mHandler); }
  UnsupportedControllerBridgeHandler mHandler{this};
};

// Built but never chained; its operations do nothing.
class BRIDGE_Split {
 public:
  void OnSplit(void*) {}
  SplitBridgeHandler mHandler{this};
};
