// What the nine session kinds share: the handler family, the session input, the grid and pit
// placements, the car set-up broadcast, the fade and info-panel conventions, the closing
// sequence after a session's driving ends (results, card panels, end menu, fade-out, leave) and
// the weekend save.
//
// The kinds have no common base class and no virtual operations: the mode manager holds each as a
// member and calls it directly by SessionType. Handlers only record; the kind acts in its next
// update. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "game/grid_and_pits_records.h"
#include "game/session_input.h"
#include "gameaudio/audio_main.h"
#include "render/osd/in_game_menu.h"

// 1 while an end-of-session menu is on screen.
extern int32_t SessionMenuActive;

// A loaded grid file is padded to a grid slot and a pit box per car and a garage per team.
constexpr uint32_t kGridSlotCount = kCarCount, kGarageCount = kTeamCount, kPitBoxCount = kCarCount;

// Published by the mode manager while a grid file is loaded, padded to the counts above.
extern GridAndPitsHeader* gpGridHeader;
extern GridPlacement* gpGridSlots;
extern GridPlacement* gpGarages;
extern GridPlacement* gpPitBoxes;

// The player's car number (PlayerDriverNums[0], car 0 when missing).
int32_t SessionPlayerCar();

// Handler family.
class SessionInputHandler : public MESSAGE_HANDLER {
 public:
  enum Filter : int32_t { kEveryRecord = 0, kBelowPlayerCount = 1 };
  void Handle(void* record) override;
  SessionInput* mpInput = nullptr;
  int32_t mFilter = kBelowPlayerCount;
};
class SessionClockHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mPrevious = 0;
  int32_t mCurrent = 0;
};
class SessionReadyHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mReady = 1; }
  int32_t mReady = 0;
};
class SessionCommentaryReadyHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mValue = 0;
};
class SessionPittedCarsHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  uint32_t mMask = 0;
};

// Sends FADE_GENERATED with the level (0 picture, 1 fully faded out).
void SendFade(float level);
// Sends INFO_PANEL_GENERATED with a panel whose head is {type, a, b, mode}.
void SendInfoPanelHead(int32_t type, int32_t textA, int32_t textB, int32_t mode);

// Placement of one car in the set-up broadcast.
struct CarPlacement {
  int32_t mCar;
  const GridPlacement* mpPlacement;  // null: no GAME_STATE_CAR_POSITION for this car
};

// The car set-up broadcast: each message kind for every listed car before the next kind
// (type, position, the default set-up once, active, visible), then the camera focus on the
// player's car and, when asked, its teleport to the garage.
void BroadcastCarSetup(const CarPlacement* cars, int count, int32_t playerCar, bool teleportPlayer);
// The 80-byte GAME_STATE_CAR_POSITION record of a placement.
void BuildCarPositionRecord(int32_t car, const GridPlacement& placement, float out[20]);

// The shared end menu: title 187; items 188 practice, 189 qualifying, 190 warm-up, 191 race,
// 410 save the weekend and quit.
void BuildEndMenuPage(InGameMenuPage* page);

// Weekend stage and grid offsets in ZethSaveGame by GameplayMode (stage, grid); false for the
// modes that have none.
bool WeekendSaveOffsets(int32_t gameplayMode, uint32_t* stage, uint32_t* grid);

// The closing sequence of practice, qualifying, warm-up and time trials.
class SessionClosing {
 public:
  enum State : int32_t { kResults = 0, kCardAwards, kCardCollection, kEndMenu, kFadeOut, kLeave, kIdle };

  // Sends the kind's results panel (every update of the Results state).
  using ResultsSender = void (*)(void* kind);
  // Writes the weekend stage (and grid) for save-and-quit.
  using WeekendSaver = void (*)(void* kind);

  void Configure(void* kind, ResultsSender results, WeekendSaver saver, InGameMenuPage* page, bool timeTrials,
                 int32_t* quitPending) {
    mpKind = kind;
    mResults = results;
    mSaver = saver;
    mpPage = page;
    mTimeTrials = timeTrials;
    mpQuitPending = quitPending;
  }
  void Reset() { mState = kIdle, mFadeStart = -1; }
  // Enters the Results state.
  void Begin() { mState = kResults, mFadeStart = -1; }
  // Quit request while a card award is pending: straight to the card panels.
  void QuitToCards(SessionInput& input);
  // One update; input presses are consumed here.
  void Update(SessionInput& input, int32_t now, InGameMenu* menu);
  bool Active() const { return mState != kIdle; }

  int32_t mState = kIdle;
  int32_t mFadeStart = -1;
  float mCardClock = 0.0f;

 private:
  void Leave();
  void* mpKind = nullptr;
  ResultsSender mResults = nullptr;
  WeekendSaver mSaver = nullptr;
  InGameMenuPage* mpPage = nullptr;
  bool mTimeTrials = false;
  int32_t* mpQuitPending = nullptr;
};

// The kind-9 record of the end menus: {9, second word not set, current page}.
struct PitLaneMenuRecord {
  int32_t mKind;
  int32_t mUnset;
  InGameMenuPage* mpPage;
};

// Opening fade: FADE_GENERATED (1000 - now) x 0.001 while now is below 1000 ms.
void OpeningFade(int32_t now);

// The session start message: START_OF_SESSION once, when now passes mark + delay while the
// previous time had not.
void MaybeSendSessionStart(int32_t previous, int32_t now, int32_t mark, int32_t delay);
