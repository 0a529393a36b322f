// What the cameras read of the modules above them (the game module's sessions and rules), and
// which controls of the local input record are the cameras' own.
//
// The program's wiring fills the query table; an empty entry answers as noted, so the cameras and
// their tests run without the game.
#pragma once

#include "core/link_table.h"
#include "input/local_input_record.h"
#include "platform/ee/types.h"

struct CameraQueries {
  s32 (*mGameplayMode)() = nullptr;       // the current gameplay mode 0-17; empty: 0
  s32 (*mScriptRunning)() = nullptr;      // the mode manager's script-running word; empty: 0
  s32 (*mDemoCameraRequest)() = nullptr;  // non-zero while the demo loop asks for a new shot; empty: 0
  // 1 once the demo loop's chequered-flag phase has begun: the static cameras frame the subject
  // close. Empty: 0.
  s32 (*mCloseFraming)() = nullptr;
  // The slipstream's view kick K and view shake S of a player view; empty: no effect.
  void (*mSlipstreamView)(s32 view, f32* kick, f32* shake) = nullptr;
  // The circuit's short name (names its television camera file); empty: none.
  const char* (*mCircuitShortName)() = nullptr;
  s32 (*mPitsOnLeft)() = nullptr;  // empty: 0
  // The AI's pit-lane test of a position (game axes); empty: not in the pit lane.
  s32 (*mInPitLane)(const f32 position[4]) = nullptr;
  s32 (*mAIWorldActive)() = nullptr;  // empty: 0
  // Centre line n (0 the track, 1 the pit lane), game axes: the distance and lateral offset of a
  // position, and the position at a distance and lateral offset; false when the line is empty.
  bool (*mCentreLineProject)(s32 line, const f32* position, f32* distance, f32* lateral) = nullptr;
  bool (*mCentreLinePoint)(s32 line, f32 distance, f32 lateral, f32* position) = nullptr;
  f32 (*mTrackLength)() = nullptr;  // empty: 0
  // A garage of the grid and pits data: its position and facing direction, game axes; false
  // without one (empty: false).
  bool (*mGarage)(s32 garage, f32* position, f32* direction) = nullptr;
  // The game-breaker replay's camera choice: the camera or script name (room bytes) and the
  // working frame its player-car cameras stand in (row vectors, game axes); returns
  // kGameBreakerReplaying and kGameBreakerScriptMode bits. Empty: 0 (no replay).
  s32 (*mGameBreakerCamera)(char* name, s32 room, f32 frame[16]) = nullptr;
  // Clears the render system's picture-captured word each tick, so the focus blur comes back once
  // no picture-in-picture window is captured. Empty: nothing cleared.
  void (*mClearPipCaptured)() = nullptr;
  QZ_LINK_ENTRIES(mGameplayMode, mScriptRunning, mDemoCameraRequest, mCloseFraming, mSlipstreamView, mCircuitShortName,
                  mPitsOnLeft, mInPitLane, mAIWorldActive, mCentreLineProject, mCentreLinePoint, mTrackLength, mGarage,
                  mGameBreakerCamera, mClearPipCaptured)
};
constexpr s32 kGameBreakerReplaying = 1, kGameBreakerScriptMode = 2;
extern CameraQueries gCameraQueries;

// The settings the cameras read, with the defaults of a missing key.
s32 CameraSessionType();  // SessionType (int32); 0
s32 CameraPlayerCount();  // PlayerCount (u8); 1

// The input module fixes only where each record value comes from; these are the cameras' controls
// (the driving words have their accessors beside the record). Back-to-game-view shares the
// gear-down key: it only ever returns a television or development view to the game view.
inline bool ChangeCameraPressed(const LocalInputRecord& r) { return r.mPress23 != 0; }
inline bool LookBackHeld(const LocalInputRecord& r) { return r.mHold22 != 0; }
inline bool BackToGameViewPressed(const LocalInputRecord& r) { return GearDownPressed(r); }
// Development controls, read from the second controller only.
inline bool PreviousCarPressed(const LocalInputRecord& r) { return r.mMenuPress26 != 0; }
inline bool NextCarPressed(const LocalInputRecord& r) { return r.mMenuPress27 != 0; }
inline bool PanelsTogglePressed(const LocalInputRecord& r) { return r.mMenuPress31 != 0; }
// GameCam's pair of integer look actions (held up and down).
inline s32 GameCamLook(const LocalInputRecord& r) { return r.mMenuHold24 - r.mMenuHold25; }
