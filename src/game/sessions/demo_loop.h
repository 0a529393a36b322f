// The demo loop (SessionType 7): the attract-mode race that the computer drives while the
// presentation cameras film it, with the demo caption, the in-game movie list, the scripted shot
// of the leader taking the chequered flag and an exit on select. The race itself is the race
// session's: the mode manager runs this kind's start and update before the race's.
#pragma once

#include <array>
#include <cstdint>

#include "core/game_limits.h"
#include "game/sessions/session_common.h"

// 1 while the chequered-flag camera override runs; set the first time the play camera is
// refocused on the leader after a TV camera transition (both read by the cameras).
extern int32_t FinishShotActive;
extern int32_t LeaderRefocused;
// 1 from the start of the chequered-flag shot until the next reset: the television cameras frame
// the subject close (read by the cameras).
extern int32_t CloseFramingRequest;

// OVERIDE_PRES_CAMERAS payload.
struct PresentationCameraOverride {
  char mScript[32];
  char mSecondScript[32];
  float mScriptTime;
  float mSecondValue;
  int32_t mThirdValue;
};
static_assert(sizeof(PresentationCameraOverride) == 76);

class DemoLoop {
 public:
  // Registers "TIME_DEMOLOOP" (60).
  DemoLoop();
  void Init();
  void Reset();
  void Start() { mInput.Clear(); }
  void Update();
  void Clean();

  class DEMOLOOP_TRACKPOSHANDLER : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    DemoLoop* mpOwner = nullptr;
  };
  class DEMOLOOP_PLAYERCAMHANDLER : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mWords[3] = {};
  };
  class DEMOLOOP_TVCAMHANDLER : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mValue = -1;
    int32_t mFlag = 0;
  };
  class DemoLoopInputHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    SessionInput* mpInput = nullptr;
  };

  DEMOLOOP_TRACKPOSHANDLER mTrackPos;
  int32_t mDistance[kCarCount] = {};
  int32_t mLaps[kCarCount] = {};
  int32_t mTrackLength = -1;
  DEMOLOOP_PLAYERCAMHANDLER mPlayerCam;
  DEMOLOOP_TVCAMHANDLER mTvCam;
  SessionInput mInput;
  DemoLoopInputHandler mInputHandler;
  SessionClockHandler mClock;
  InGameMenu mMenu;
  SessionCommentaryReadyHandler mCommentaryReady;
  int32_t mApproach = 0;
  int32_t mLength = 60;

 private:
  // The handlers with their messages, in chaining order.
  std::array<ChainedHandler, 6> Handlers();
  void SendOverride(float scriptTime);
};
