// The circuit presentation (SessionType 0) that opens a weekend: the circuit's intro script plays,
// the player's car is put on a flying lap behind the camera work, the player chooses the driving
// model and then the session to go to (practice, qualifying, warm-up or race, skipping what the
// saved weekend or the 2001 grid rule rules out), and the presentation fades into that session.
// Resuming a saved weekend re-sends the saved grid from here.
#pragma once

#include <cstdint>

#include "game/sessions/session_common.h"

enum CircuitPreviewPhase : int32_t {
  kPreviewReset = 0,
  kPreviewIntro = 1,
  kPreviewModelChoice = 2,
  kPreviewSessionChoice = 3,
  kPreviewLeaving = 4,
};

class CircuitPreview {
 public:
  // Registers "TIME_CIRCUIT_PREVIEW" (60).
  CircuitPreview();
  void Init();
  void Reset();
  void Update();
  void Clean();
  // Puts the player's car on its flying lap 16 s before the line.
  void PlaceCar();

  SessionInput mInput;
  SessionInputHandler mInputHandler;
  SessionClockHandler mClock;
  InGameMenu mSessionMenu;
  SessionCommentaryReadyHandler mCommentaryReady;
  int32_t mLength = 60;
  int32_t mStartMark = INT32_MAX;
  int32_t mChoiceTime = 0;
  int32_t mPhase = kPreviewReset;  // CircuitPreviewPhase
  int32_t mAdvanceRequest = 0;
};
