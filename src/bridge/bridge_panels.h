// The panel and screen-state components: the timing and penalty panel with its show-and-fade
// envelope (BRIDGE_Panel), the per-view race panel (BRIDGE_OSDPanel), the information pages
// (BRIDGE_InfoPanel), the pit-lane menus (BRIDGE_PitInteraction), the pause menu notice
// (BRIDGE_PauseMenu), waved marshal flags (BRIDGE_FlagOSD) and the screen fade (BRIDGE_Fade).
//
// Latched states are shown while their sender keeps sending them and dropped one game tick after
// the last send. Static storage, main thread only.
#pragma once

#include "bridge/bridge_component.h"
#include "bridge/bridge_records.h"
#include "core/game_limits.h"

constexpr s32 kPanelTypeNone = 6;
constexpr s32 kPanelTypeHeld = 18;  // fades in and stays
constexpr f32 kPanelFadeRate = 2.5f;
constexpr f32 kPanelCycle = 2.0f;

BRIDGE_HANDLER(PanelBridgeHandler, BRIDGE_Panel, OnPanel);
BRIDGE_HANDLER(OSDPanelBridgeHandler, BRIDGE_OSDPanel, OnPanel);
BRIDGE_HANDLER(OSDPitLaneBridgeHandler, BRIDGE_OSDPanel, OnPitLane);
BRIDGE_HANDLER(InfoPanelBridgeHandler, BRIDGE_InfoPanel, OnPanel);
BRIDGE_HANDLER(PitInteractionBridgeHandler, BRIDGE_PitInteraction, OnPitLane);
BRIDGE_HANDLER(PitInteractionBridgeFadeHandler, BRIDGE_PitInteraction, OnFade);
BRIDGE_HANDLER(PauseMenuBridgeHandler, BRIDGE_PauseMenu, OnPauseMenu);
BRIDGE_HANDLER(FlagOSDBridgeHandler, BRIDGE_FlagOSD, OnFlag);
BRIDGE_HANDLER(FadeBridgeHandler, BRIDGE_Fade, OnFade);

class BRIDGE_Panel {
 public:
  struct Sample {
    FIAPanelData mRecord;
    f32 mStamp;
  };
  BRIDGE_Panel() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void OnPanel(void* record);
  // Fills *out at the render time; fields not written this frame keep the caller's values.
  void GetPanel(FIAPanelData* out);

  PanelBridgeHandler mHandler{this};
  Sample mSamples[4];
  s32 mIndex;
  s32 mEnvelopeState;  // 0 idle, 2 first cycle, 1 second cycle
  s32 mEnvelopeCounter;
  f32 mEnvelopeStart;
  f32 mEnvelopeAlpha;
};

class BRIDGE_OSDPanel {
 public:
  struct View {
    OSDPanelData mNewest;
    f32 mNewestStamp;
    OSDPanelData mPrevious;
    f32 mPreviousStamp;
  };
  BRIDGE_OSDPanel() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void OnPanel(void* record);
  void Update() {}
  void OnPitLane(void* record);
  // A player view: fills *out; kPlayerCount or more writes nothing.
  void GetPanel(OSDPanelData* out, s32 view);

  OSDPanelBridgeHandler mHandler{this};
  s32 mTick;
  View mViews[kPlayerCount];
  OSDPitLaneBridgeHandler mPitLaneHandler{this};
  s32 mPitLaneTick;
  u8 mPitLaneNewest[kPitLaneRecordBytes];
  f32 mPitLaneNewestStamp;
  u8 mPitLanePrevious[kPitLaneRecordBytes];
  f32 mPitLanePreviousStamp;
};

class BRIDGE_InfoPanel {
 public:
  BRIDGE_InfoPanel() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnPanel(void* record);
  void GetPanel(InfoPanelData* out) const;

  InfoPanelBridgeHandler mHandler{this};
  s32 mTick;
  InfoPanelData mPanel;
};

class BRIDGE_PitInteraction {
 public:
  BRIDGE_PitInteraction() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update() {}
  void OnPitLane(void* record);
  void OnFade(void* record);
  // The sender's record, null when none arrived within the last game tick. *fade receives the
  // fade flag, or -1 (also stored) when no fade arrived within the last game tick.
  PitLaneInteractionData* GetState(s32* fade);

  PitInteractionBridgeHandler mHandler{this};
  s32 mTick;
  PitLaneInteractionData* mpRecord;
  PitInteractionBridgeFadeHandler mFadeHandler{this};
  s32 mFadeFlag = -1;
  s32 mFadeTick = -2;  // no fade yet
};

class BRIDGE_PauseMenu {
 public:
  BRIDGE_PauseMenu() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update() {}
  void OnPauseMenu(void* record);

  PauseMenuBridgeHandler mHandler{this};
  s32 mTick;
  void* mpRecord;
};

class BRIDGE_FlagOSD {
 public:
  struct Slot {
    s32 mTick;
    u8 mCopy[20];
    const u8* mpRecord;  // null or mCopy
  };
  BRIDGE_FlagOSD() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update() {}
  void OnFlag(void* record);

  FlagOSDBridgeHandler mHandler{this};
  Slot mSlots[4];
};

class BRIDGE_Fade {
 public:
  static constexpr s32 kStopped = -1;    // no fade for more than two ticks
  static constexpr s32 kAnnounced = -2;  // level 0.0 sent
  BRIDGE_Fade() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnFade(void* record);
  void GetFade(f32* level) const { *level = mOutput; }

  FadeBridgeHandler mHandler{this};
  f32 mPreviousStamp;
  f32 mPreviousLevel;
  f32 mNewestStamp;
  f32 mNewestLevel;
  s32 mTick;
  f32 mOutput;
};
