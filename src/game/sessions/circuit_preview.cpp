/*
 * Steps a phase counter from the circuit's intro script through two menus to a timed fade and the
 * message that moves on to the chosen session. Init chains handlers that fill the input and clock
 * read by Update, and Clean unchains the same ones. Each Update first honours an advance request
 * left by the one before, then runs the menus and the fade, then sends the panels, and last lets a
 * select press raise the phase. PlaceCar runs when the intro finishes or is skipped, and its time
 * mark schedules START_OF_SESSION.
 */
#include "game/sessions/circuit_preview.h"

#include <cstring>

#include "ai/ai_queries.h"
#include "cameras/game_cameras.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"

CircuitPreview::CircuitPreview() {
  mInputHandler.mpInput = &mInput;
  mInputHandler.mFilter = SessionInputHandler::kBelowPlayerCount;
  gpDataLog->Register("TIME_CIRCUIT_PREVIEW", &mLength, DataLogType::Int32);
}

void CircuitPreview::Init() {
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  gpMessageChains->ChainHandler(CLOCK_SINCE_REINIT, &mClock);
  gpMessageChains->ChainHandler(READY_FOR_COMMENTARY, &mCommentaryReady);
  // The page is set before Reset, which resets this menu and switches the rows of the same page on
  // or off.
  mSessionMenu.SetPage(SessionChoicePage());
  Reset();
}

void CircuitPreview::Clean() {
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  gpMessageChains->UnchainHandler(CLOCK_SINCE_REINIT, &mClock);
  gpMessageChains->UnchainHandler(READY_FOR_COMMENTARY, &mCommentaryReady);
}

void CircuitPreview::Reset() {
  mAdvanceRequest = 0;
  mPhase = kPreviewReset;
  mChoiceTime = 0;
  mCommentaryReady.mValue = 0;
  mClock.mCurrent = 0;
  mClock.mPrevious = -1;
  // At INT32_MAX the mark keeps START_OF_SESSION from falling due until PlaceCar stores a real
  // time.
  mStartMark = INT32_MAX;
  mSessionMenu.Reset();
  mInput.Clear();
  InGameMenuPage* page = SessionChoicePage();
  // Every row is enabled first, so that one disabled by an earlier reset does not stay disabled.
  for (int32_t i = 0; i < page->mItemCount; ++i) SetMenuItemEnabled(page, i, true);
  if (SettingU8("2001Grid", 0) != 0) SetMenuItemEnabled(page, kEndMenuQualify, false);
  uint32_t stageOffset, gridOffset;
  auto* save = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  if (SettingExists("RoundNumber") && save) {
    const int32_t mode = GetGameplayMode();
    const bool weekend = WeekendSaveOffsets(mode, &stageOffset, &gridOffset);
    const int32_t stage = weekend ? save[stageOffset] : 0;
    if (mode == GAMEPLAYMODE_SINGLEGP) DebugPrintf("SESSION = %d\n", stage);
    // The saved stage disables that many rows from the top: stage 2 disables rows 0 and 1. The
    // item count bounds a larger value.
    for (int32_t i = 0; i < stage && i < page->mItemCount; ++i) SetMenuItemEnabled(page, i, false);
    if (weekend && stage >= 2) {
      QualifyGridRecord grid;
      // The grid is copied out of the save because a position in a byte buffer has no guaranteed
      // alignment for the record.
      std::memcpy(&grid, save + gridOffset, sizeof grid);
      SendRecord(QUALIFY_GRID, grid);
    }
  }
}

void CircuitPreview::PlaceCar() {
  mStartMark = mClock.mCurrent;
  gScriptPlayer.mIntroduction = 0;
  const int32_t car = SessionPlayerCar();
  SendCarPair(GAME_STATE_CAR_TYPE, car, 1);
  SendDefaultCarSetup(0);
  if (const GridPlacement* slot = GridSlot(kLastGridSlot)) SendCarPosition(car, *slot);
  SendCarPair(GAME_STATE_CAR_ACTIVE, car, 1);
  SendCarPair(GAME_STATE_CAR_VISIBLE, car, 1);
  CarTypeTransitionRecord transition{car, 1, -1, 2};
  SendRecord(CAR_TYPE_TRANSITION, transition);
  FlyingLapRecord flying{car, AIGetDistanceFromTime(0.0f, -16.0f), 0.0f};
  SendRecord(START_FLYING_LAP, flying);
  SendRecord(START_FLYING_LAP, flying);
  SendCarPair(GAME_STATE_PLAY_CAMERA_FOCUS, car, 0);
}

void CircuitPreview::Update() {
  const int32_t now = mClock.mCurrent, previous = mClock.mPrevious;
  if (now < 2000) SendFade(static_cast<float>(now / 2000 < 1 ? now / 2000 : 1));
  if (mPhase == kPreviewReset) mPhase = kPreviewIntro;
  // The advance is taken one update after it was requested. Dropping select and start here keeps a
  // press from that moment from also confirming the menu that is about to open.
  if (mAdvanceRequest) {
    mAdvanceRequest = 0;
    mInput.mSelect = mInput.mStart = 0;
    ++mPhase;
  }
  const bool select = mInput.mSelect || mInput.mStart;
  // The sum is done in double because INT32_MAX + 100 would overflow an int32_t. Comparing both
  // clock values makes the message fire once, on the update that crosses the mark: with a mark of
  // 5000 it goes out when previous is 5090 and now is 5110.
  const double startAt = static_cast<double>(mStartMark) + 100.0;
  if (static_cast<double>(now) > startAt && !(static_cast<double>(previous) > startAt))
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  InGameMenu& models = DrivingModelMenu();
  if (mPhase == kPreviewModelChoice) {
    models.Update(MenuInputOf(mInput), static_cast<float>(now));
    mChoiceTime = now;
  } else if (mPhase == kPreviewSessionChoice) {
    mSessionMenu.Update(MenuInputOf(mInput), static_cast<float>(now));
  }
  // Further select presses keep raising the phase past kPreviewLeaving, hence the >= here and
  // below. Only a zero time is stamped, so the fade keeps its starting point.
  if (mPhase >= kPreviewLeaving && mChoiceTime == 0) mChoiceTime = now;
  if (mChoiceTime != 0) {
    if (mPhase == kPreviewModelChoice) {
      const InGameMenuPage* page = models.GetCurrentPage();
      const int32_t selection = page ? page->mSelection : -1;
      if (selection == 0 || selection == 1) {
        // Back to zero, so that the leaving phase stamps its own start instead of inheriting the
        // time of the model menu.
        mChoiceTime = 0;
        if (models.Action(kSessionActionChoose)) {
          models.ClearAction(kSessionActionChoose);
          SetSettingS32("DrivingModel", selection);
          DrivingModelSettled = 1;
          RestoreDrivingAids();
        }
      }
    } else if (mPhase >= kPreviewLeaving) {
      float level;
      const int32_t at = mChoiceTime + 1000;
      if (now > at && !(previous > at)) {
        // Rows 0 to 3 send 2 to 5, so selection 2 sends 4. No current page, or a selection outside
        // the rows, sends 0.
        static constexpr int32_t kNext[4] = {2, 3, 4, 5};
        const int32_t selection = mSessionMenu.GetCurrentPage() ? mSessionMenu.GetCurrentPage()->mSelection : -1;
        int32_t next = selection >= 0 && selection < 4 ? kNext[selection] : 0;
        // This mode goes from the model menu straight to leaving, so the session menu's selection
        // does not count.
        if (GetGameplayMode() == GAMEPLAYMODE_TEAMDUAL) next = StateWord(SessionType::RACE);
        DebugPrintf("Stopping Samples..........\n");
        SendWord(GP_INTRO_PLAY_SEQUENCE, -1);
        SendAdvanceToSession(next);
        level = 1.0f;
      } else {
        level = static_cast<float>(now - mChoiceTime) * 0.001f;
        // A press during the fade moves its start to 900 ms ago, which leaves about 100 ms before
        // the advance.
        if (select) mChoiceTime = now - 900;
      }
      SendFade(level);
    }
  }
  switch (mPhase) {
    case kPreviewIntro:
      SendInfoPanelHead(4, 200, 201, 4);
      if (gScriptPlayer.mIntroFinished) {
        PlaceCar();
        mAdvanceRequest = 1;
      }
      break;
    case kPreviewModelChoice:
      SendPitLaneMenu(kPitLaneDrivingModel, models.GetCurrentPage());
      SendInfoPanelHead(11, 0, 0, 4);
      break;
    case kPreviewSessionChoice:
      SendPitLaneMenu(kPitLaneSessionEnd, mSessionMenu.GetCurrentPage());
      SendInfoPanelHead(11, 0, 0, 4);
      break;
    default:
      if (mPhase >= kPreviewLeaving) SendInfoPanelHead(11, 0, 0, 4);
      break;
  }
  if (select) {
    ++mPhase;
    // The phase has already been raised, so this replaces the session menu before it is ever
    // shown.
    if (GetGameplayMode() == GAMEPLAYMODE_TEAMDUAL && mPhase == kPreviewSessionChoice) mPhase = kPreviewLeaving;
    if (mPhase == kPreviewModelChoice) {
      // The intro was skipped: the car is placed now and the next update moves on.
      gScriptPlayer.ResetEffects(1);
      PlaceCar();
      mAdvanceRequest = 1;
      mPhase = kPreviewIntro;
    }
  }
  mInput.Clear();
}
