// What the nine session kinds share: the handler family, the session input, the grid and pit
// placements, the car set-up broadcast, the fade and info-panel conventions, the card panels, the
// closing sequence after a session's driving ends (results, card panels, end menu, fade-out,
// leave) and the weekend save.
//
// The kinds have no common base class and no virtual operations: the mode manager holds each as a
// member and calls it directly by SessionType. Handlers only record; the kind acts in its next
// update. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/car_messages.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/session_messages.h"
#include "game/grid_and_pits_records.h"
#include "game/session_input.h"
#include "game/sessions/session_pages.h"
#include "gameaudio/audio_main.h"
#include "render/osd/in_game_menu.h"

// 1 while an end-of-session menu is on screen.
extern int32_t SessionMenuActive;

// A loaded grid file is padded to a grid slot and a pit box per car and a garage per team.
constexpr uint32_t kGridSlotCount = kCarCount, kGarageCount = kTeamCount, kPitBoxCount = kCarCount;
// The last grid slot: the player's car of practice, qualifying, warm-up, time trials and the
// circuit presentation starts there.
constexpr int32_t kLastGridSlot = static_cast<int32_t>(kGridSlotCount) - 1;

// A handler and the message it is chained to. A kind lists its handlers once, in chaining order,
// and chains the list in Init and unchains it in Clean.
struct ChainedHandler {
  int mId;
  MESSAGE_HANDLER* mpHandler;
};
template <std::size_t N>
void ChainHandlers(const std::array<ChainedHandler, N>& list) {
  for (const ChainedHandler& c : list) gpMessageChains->ChainHandler(c.mId, c.mpHandler);
}
template <std::size_t N>
void UnchainHandlers(const std::array<ChainedHandler, N>& list) {
  for (const ChainedHandler& c : list) gpMessageChains->UnchainHandler(c.mId, c.mpHandler);
}

// Whether a number names a car of the field.
inline bool ValidCarNumber(int32_t car) { return car >= 0 && car < kCarCount; }

// Published by the mode manager while a grid file is loaded, padded to the counts above.
extern GridAndPitsHeader* gpGridHeader;
extern GridPlacement* gpGridSlots;
extern GridPlacement* gpGarages;
extern GridPlacement* gpPitBoxes;
// A grid slot, garage or pit box, or null without a grid file (or for an index outside the table).
const GridPlacement* GridSlot(int32_t slot);
const GridPlacement* Garage(int32_t garage);
const GridPlacement* PitBox(int32_t box);

// The player's car number (PlayerDriverNums[0], car 0 when missing).
int32_t SessionPlayerCar();
// The line-up record of a car (the roster entry whose driver number it is), or null.
const LineupRecord* LineupRecordOf(int32_t car);

// Handler family.
class SessionInputHandler : public MESSAGE_HANDLER {
 public:
  enum Filter : int32_t { kEveryRecord = 0, kBelowPlayerCount = 1 };
  void Handle(void* record) override;
  SessionInput* mpInput = nullptr;
  int32_t mFilter = kBelowPlayerCount;
};
// CLOCK_SINCE_REINIT: the clock's time and the one before it.
class SessionClockHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mCurrent = 0;
  int32_t mPrevious = 0;

 protected:
  void Take(int32_t now) {
    mPrevious = mCurrent;
    mCurrent = now;
  }
};
// SESSION_TIME_ELAPSED, kept as the clock's time is.
class SessionElapsedHandler : public SessionClockHandler {
 public:
  void Handle(void* record) override;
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

// Sends a message whose record is one word.
void SendWord(int id, int32_t value);
// ADVANCE_TO_NEXT_SESSION to the SessionType word (0: the next in the weekend's order).
void SendAdvanceToSession(int32_t sessionType);
// TELEPORT_TO_GARAGE for the car.
void SendTeleportToGarage(int32_t car);
// Sends FADE_GENERATED with the level (0 picture, 1 fully faded out).
void SendFade(float level);
// Sends INFO_PANEL_GENERATED with a panel whose head is {type, a, b, mode}.
void SendInfoPanelHead(int32_t type, int32_t textA, int32_t textB, int32_t mode);
// FREEZE_TIME with the value 1 in the pointer itself.
void SendFreezeTime();
// Game task rate (24 ticks a second when the kernel has none yet).
float GameRate();
// Truncation toward zero that stays defined outside the int32 range (NaN gives 0).
int32_t TruncateToInt(double v);

// Placement of one car in the set-up broadcast.
struct CarPlacement {
  int32_t mCar;
  const GridPlacement* mpPlacement;  // null: no GAME_STATE_CAR_POSITION for this car
};

// The car set-up broadcast: each message kind for every listed car before the next kind
// (type, position, the default set-up once, active, visible), then the camera focus on the
// player's car and, when asked, its teleport to the garage.
void BroadcastCarSetup(const CarPlacement* cars, int count, int32_t playerCar, bool teleportPlayer);
// The GAME_STATE_CAR_POSITION record of a placement.
CarPlacementRecord BuildCarPositionRecord(int32_t car, const GridPlacement& placement);
void SendCarPosition(int32_t car, const GridPlacement& placement);
// GAME_STATE_CAR_SETUP with a copy of DEFAULT_CAR_SETUP whose first word is playerSlot and, when
// wetWord is 0 or more, whose second word is wetWord; "No Default Car Setup" without the key.
void SendDefaultCarSetup(int32_t playerSlot, int32_t wetWord = -1);
// {car, value} records of GAME_STATE_CAR_TYPE, _ACTIVE, _VISIBLE, _PLAY_CAMERA_FOCUS.
void SendCarPair(int id, int32_t car, int32_t value);

// Weekend stage and grid offsets in ZethSaveGame by GameplayMode (stage, grid); false for the
// modes that have none.
bool WeekendSaveOffsets(int32_t gameplayMode, uint32_t* stage, uint32_t* grid);
// Writes the weekend stage (and the 136-byte grid when given) of the current GameplayMode; needs
// RoundNumber and ZethSaveGame.
void SaveWeekendStage(uint8_t stage, const void* grid);
// Writes only the weekend's 136-byte grid copy (same conditions).
void SaveWeekendGrid(const void* grid);

// Card panels (the race's helpers, used by every kind): type 32 with the pending awards, type 33
// with the awarded cards. The fade is written at byte 1116 and then raised by 0.6 a second.
bool IsCardAwardPending();
uint16_t AwardedCardCount();
void SendCardAwardPanel(InfoPanelData* panel, float* fade);
void SendCardCollectionPanel(InfoPanelData* panel, float* fade);

// The kind-N records of PIT_LANE_INTERACTION that name a menu page: {kind, second word not set, page}.
// The on-screen display copies the first kPitLaneRecordBytes of every such record, so the record
// is padded to that size.
struct PitLaneMenuRecord {
  int32_t mKind;
  int32_t mUnset;
  InGameMenuPage* mpPage;
  uint8_t mPadding[kPitLaneRecordBytes - 2 * sizeof(int32_t) - sizeof(InGameMenuPage*)];
};
static_assert(sizeof(PitLaneMenuRecord) >= kPitLaneRecordBytes);
// PIT_LANE_INTERACTION kinds of the menu records.
enum PitLaneMenuKind : int32_t {
  kPitLanePreSession = 5,
  kPitLaneEndMenu = 8,
  kPitLaneSessionEnd = 9,
  kPitLaneChallengeModel = 10,
  kPitLaneDrivingModel = 11,
  kPitLaneTyres = 12,
};
// Sends the record (held in static storage per kind) with the page.
void SendPitLaneMenu(int32_t kind, InGameMenuPage* page);

// Opening fade: FADE_GENERATED (1000 - now) x 0.001 while now is below 1000 ms.
void OpeningFade(int32_t now);
// The session start message: START_OF_SESSION once, when now passes mark + delay while the
// previous time had not.
void MaybeSendSessionStart(int32_t previous, int32_t now, int32_t mark, int32_t delay);

// The closing sequence of practice, qualifying, warm-up and time trials, run on the kind's own
// state word: the table names which of the kind's states are the closing states (the end menu -1
// for time trials, which fade out instead and leave with the normal next session).
struct ClosingStates {
  int32_t mResults, mCardAwards, mCardCollection, mEndMenu, mFadeOut, mLeave;
};
class SessionClosing {
 public:
  // Sends the kind's results panel (every update of the Results state).
  using ResultsSender = void (*)(void* kind);
  // Writes the weekend stage (and grid) for save-and-quit.
  using WeekendSaver = void (*)(void* kind);

  void Configure(void* kind, const ClosingStates& states, ResultsSender results, WeekendSaver saver,
                 InGameMenu* endMenu, int32_t* quitPending, float* cardClock);
  // Fade start forgotten (Start and Reset).
  void Reset() { mFadeStarted = 0, mFadeStart = 0; }
  bool Owns(int32_t state) const;
  // The quit request while a card award is pending: straight to the card panels.
  void QuitToCards(int32_t* state, SessionInput& input);
  // The state step of a closing state (presses consumed here).
  void Step(int32_t* state, SessionInput& input, int32_t now);
  // The displays of a closing state.
  void Display(int32_t state, int32_t now);
  bool TimeTrials() const { return mStates.mEndMenu < 0; }

  int32_t mFadeStart = 0;
  int32_t mFadeStarted = 0;

 private:
  void Leave();
  void QuitIfPending();
  void* mpKind = nullptr;
  ClosingStates mStates{};
  ResultsSender mResults = nullptr;
  WeekendSaver mSaver = nullptr;
  InGameMenu* mpEndMenu = nullptr;
  int32_t* mpQuitPending = nullptr;
  float* mpCardClock = nullptr;
};
