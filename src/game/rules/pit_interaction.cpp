/*
 * Runs the pit-box menu of the player slots and sends the pit crew its requests for their cars.
 * Message handlers latch presses, pit events, damage and pauses; Update reads them and clears the
 * presses, so a press acts for one update. Outside races and challenges each slot has a state:
 * idle until its car stands in the box, then stopped, open or simulation. While open, MenuStep
 * runs the option list, turns the chosen action into messages and sends the current page. The
 * pages are built in the constructor and point into the object itself, so it must not be copied or
 * moved afterwards.
 */
#include "game/rules/pit_interaction.h"

#include <initializer_list>

#include "bridge/bridge_records.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/game_states.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"
#include "physics/car_setups.h"

// Used as three 0/1 flags per car: entered the lane, stopped in the box, told to leave. The menu
// is offered only with the first two set and the third clear.
int32_t PitInteractionCounters[kCarCount][3] = {};
PitInteractionQueries gPitInteractionQueries;

namespace {

constexpr float kRepairDamage = 0.5f;
constexpr int32_t kQualifyingFlyingLapLaps = 9;  // fewer completed laps allow a flying lap
constexpr int32_t kQualifyingLeaveLaps = 11;     // fewer completed laps allow leaving the pits
constexpr int32_t kQualifyingMenuLaps = 10;      // fewer laps let the menu open in qualifying
constexpr int32_t kFlyingLapTimeLeft = 120000;   // ms
constexpr int32_t kLanguageEastern = 11;
constexpr float kFlyingLapDistance = -150.0f, kFlyingLapSpeed = 1.25f;

// Text ids of the in-game string table.
constexpr int32_t kTextPitBoxTitle = 167, kTextFlyingLap = 166, kTextLeavePits = 165;
constexpr int32_t kTextSimulation = 159, kTextSimulationSpeed[2] = {337, 338};
// The simulation speed choice's label is this build's own id: its values name only the speeds.
constexpr int32_t kTextSimulationSpeedLabel = 454;
constexpr int32_t kTextSetup = 392, kTextSetupChoice = 348;
constexpr int32_t kTextEndSession = 156, kTextEndBack = 130, kTextEndConfirm = 129;
constexpr int32_t kTextPracticeChoices[3] = {350, 349, 352};
constexpr int32_t kTextOtherChoices[2] = {395, 352};
// Titles of the seven pages of the full set-up tree (the project's order of the set-up titles).
constexpr int32_t kTextSetupTree[7] = {339, 340, 341, 342, 343, 344, 368};

InGameMenuItem ActionItem(int32_t action, int32_t text) {
  InGameMenuItem i{};
  i.mKind = kMenuItemAction;
  i.mAction = action;
  i.mLabel = text;
  return i;
}
InGameMenuItem BackItem(int32_t text) {
  InGameMenuItem i{};
  i.mKind = kMenuItemBack;
  i.mLabel = text;
  return i;
}
InGameMenuItem SubPageItem(InGameMenuPage* page, int32_t text) {
  InGameMenuItem i{};
  i.mKind = kMenuItemSubPage;
  i.mpSubPage = page;
  i.mLabel = text;
  return i;
}
// A choice among value texts; `key` binds it to a settings word (null: unbound).
InGameMenuItem ChoiceItem(int32_t text, const int32_t* texts, int32_t count, const char* key) {
  InGameMenuItem i{};
  i.mKind = kMenuItemChoice;
  i.mLabel = text;
  i.mCount = count;
  for (int k = 0; k < count && k < 5; ++k) i.mDisplay[k] = texts[k];
  i.mpKey = key;
  return i;
}
// Items are copied into the caller's row, which the page then points to. Items past
// kPitMenuItemsPerPage are dropped without notice.
void Page(InGameMenuPage& page, InGameMenuItem* store, int32_t title, std::initializer_list<InGameMenuItem> items) {
  page = InGameMenuPage{};
  page.mTitle = title;
  page.mpItems = store;
  for (const InGameMenuItem& item : items)
    if (page.mItemCount < kPitMenuItemsPerPage) store[page.mItemCount++] = item;
}
// A disabled item is skipped by the highlight and raises nothing.
void Enable(InGameMenuItem& item, bool on) { item.mCount = on ? 0 : -1; }

bool IsSession(int32_t word, SessionType s) { return FromStateWord<SessionType>(word) == s; }

}  // namespace

PitInteraction::PitInteraction() { BuildPages(); }

// Each Page call takes the next row of the item store: four for the single pages, seven for the
// set-up tree and four for the root pages, so the store needs 15 rows.
void PitInteraction::BuildPages() {
  PitMenuPages& p = mPages;
  InGameMenuItem(*store)[kPitMenuItemsPerPage] = p.mItemStore;
  int next = 0;
  Page(p.mSimulation, store[next++], kTextSimulation,
       {ActionItem(kPitActionSimulation, kTextSimulation),
        ChoiceItem(kTextSimulationSpeedLabel, kTextSimulationSpeed, 2, "ClassSpeed")});
  Page(p.mEndSession, store[next++], kTextEndSession,
       {BackItem(kTextEndBack), ActionItem(kPitActionEndSession, kTextEndConfirm)});
  Page(p.mSetupSimple, store[next++], kTextSetup, {ChoiceItem(kTextSetupChoice, kTextOtherChoices, 2, nullptr)});
  Page(p.mSetupFull, store[next++], kTextSetup, {});
  for (int i = 0; i < 7; ++i) {
    Page(p.mSetupTree[i], store[next++], kTextSetupTree[i],
         {ChoiceItem(kTextSetupChoice, kTextOtherChoices, 2, nullptr)});
    // Page started mSetupFull empty; the links are added here as each tree page is made. This
    // append has no limit check, so a row must hold at least seven items.
    p.mSetupFull.mpItems[p.mSetupFull.mItemCount++] = SubPageItem(&p.mSetupTree[i], kTextSetupTree[i]);
  }
  // Pass 0 builds the root pages with the simple set-up and pass 1 those with the full tree. The
  // simulation link goes on the qualifying pages alone.
  for (int full = 0; full < 2; ++full) {
    InGameMenuPage* setup = full ? &p.mSetupFull : &p.mSetupSimple;
    Page(full ? p.mQualifyingFull : p.mQualifyingSimple, store[next++], kTextPitBoxTitle,
         {ActionItem(kPitActionFlyingLap, kTextFlyingLap), SubPageItem(&p.mSimulation, kTextSimulation),
          SubPageItem(setup, kTextSetup), ActionItem(kPitActionLeavePits, kTextLeavePits),
          SubPageItem(&p.mEndSession, kTextEndSession)});
    Page(full ? p.mOtherFull : p.mOtherSimple, store[next++], kTextPitBoxTitle,
         {ActionItem(kPitActionFlyingLap, kTextFlyingLap), SubPageItem(setup, kTextSetup),
          ActionItem(kPitActionLeavePits, kTextLeavePits), SubPageItem(&p.mEndSession, kTextEndSession)});
  }
}

// Picks one of four roots: a non-zero driving model gives the full set-up tree, zero the simple
// page. MenuStep compares the returned address with the open root, so the same inputs must give
// the same page.
InGameMenuPage* PitInteraction::RootPage(int32_t sessionType, int32_t drivingModel) {
  const bool full = drivingModel != 0;
  if (IsSession(sessionType, SessionType::QUALIFY)) return full ? &mPages.mQualifyingFull : &mPages.mQualifyingSimple;
  return full ? &mPages.mOtherFull : &mPages.mOtherSimple;
}

// The practice set-up choice has three options, the others two (a current option above 1 comes
// back to 1).
void PitInteraction::SetChoiceItem(int32_t sessionType) {
  const bool practice = IsSession(sessionType, SessionType::FREE_PRACTISE);
  auto rewrite = [&](InGameMenuItem& item) {
    const int32_t* texts = practice ? kTextPracticeChoices : kTextOtherChoices;
    const int32_t count = practice ? 3 : 2;
    // All three slots are written, so the third practice text does not stay behind when the choice
    // goes down to two.
    for (int k = 0; k < 3; ++k) item.mDisplay[k] = k < count ? texts[k] : 0;
    item.mCount = count;
    if (!practice && item.mValue > 1) item.mValue = 1;
  };
  rewrite(mPages.mSetupSimple.mpItems[0]);
  for (InGameMenuPage& page : mPages.mSetupTree) rewrite(page.mpItems[0]);
}

// Presses are only set here, not cleared, so one that comes between two updates is not lost. Input
// from players other than 0 is ignored.
void PitInteractionInputHandler::Handle(void* record) {
  if (!record) return;
  LocalInputRecord in;
  std::memcpy(&in, record, sizeof in);
  if (in.mPlayer != 0) return;
  PitInteraction::Latches& l = mOwner.mIn;
  if (in.mMenuPress24) l.mUp = 1;
  if (in.mMenuPress25) l.mDown = 1;
  if (in.mMenuPress26) l.mLeft = 1;
  if (in.mMenuPress27) l.mRight = 1;
  // One press sets both latches: mConfirm alone pauses the game in OpenMenuStep, while either one
  // selects in the menu.
  if (in.mMenuPress28) l.mSelect = l.mConfirm = 1;
  if (in.mMenuPress29) l.mBack = 1;
  const int eastern = SettingU8("Language", 0) == kLanguageEastern;
  if (in.mHeld[eastern ? 16 : 17]) l.mLanguage = 1;  // the language-dependent input (words 87 and 88)
}
void PitInteractionFocusHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // the value is the player slot
  if (r.mValue >= 0 && r.mValue < kPlayerCount) mOwner.mFocusedCar[r.mValue] = r.mCar;
}
void PitInteractionPitInHandler::Handle(void* record) {
  const int32_t car = record ? ReadRecord<CarNumberRecord>(record).mCar : -1;
  if (IsCarIndex(car)) PitInteractionCounters[car][kPitEntered] = 1;
}
// Also reached by the menu's own leave action, which sends this message; a later Update then takes
// the slot back to idle.
void PitInteractionPitOutHandler::Handle(void* record) {
  const int32_t car = record ? ReadRecord<CarNumberRecord>(record).mCar : -1;
  if (IsCarIndex(car)) PitInteractionCounters[car][kPitToldToLeave] = 1;
}
void PitInteractionInPitsHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarStoppedInPitRecord>(record).mCar;
  if (IsCarIndex(car)) PitInteractionCounters[car][kPitStoppedInBox] = 1;
}
// One value above 0.5 is enough; exactly 0.5 is not. The mark stays until CrewRequests has passed
// it on.
void PitInteractionDamageHandler::Handle(void* record) {
  if (!record) return;
  const CarDamageUpdateRecord d = ReadRecord<CarDamageUpdateRecord>(record);
  if (!IsCarIndex(d.mCar)) return;
  for (int i = 0; i < kDamageRepairValues; ++i)
    if (d.mValues[i] > kRepairDamage) mOwner.mDamaged[d.mCar] = 1;
}
// A repair report takes the mark back, so a fault mended before the next CrewRequests asks nothing
// of the crew.
void PitInteractionFailureHandler::Handle(void* record) {
  if (!record) return;
  const CarFailureRecord r = ReadCarFailure(record);
  if (IsCarIndex(r.mCar)) mOwner.mFailed[r.mCar] = r.mRepaired == 0 ? 1 : 0;
}
// The pause this menu sends arrives here as well; mMenuActive is what tells it from a pause by
// something else.
void PitInteractionPauseHandler::Handle(void*) { mOwner.mGamePaused = 1; }
void PitInteractionUnPauseHandler::Handle(void*) { mOwner.mGameUnpaused = 1; }
void PitInteractionEndHandler::Handle(void*) { mOwner.mReadyToAdvance = 1; }
void PitInteractionEnabledHandler::Handle(void*) { mOwner.mPauseEnabled = 1; }
void PitInteractionQualifyHandler::Handle(void* record) {
  if (!record) return;
  std::memcpy(&mOwner.mGrid, record, sizeof mOwner.mGrid);
  mOwner.mGridReceived = 1;
}
void PitInteractionLapHandler::Handle(void* record) {
  if (!record) return;
  const CarLapRecord lap = ReadRecord<CarLapRecord>(record);
  if (IsCarIndex(lap.mCar)) mOwner.mLaps[lap.mCar] = lap.mLapNumber;
}
// One bit per car, which needs kCarCount to be at most 32.
void PitInteractionInPitLaneHandler::Handle(void* record) {
  const int32_t car = record ? ReadRecord<CarNumberRecord>(record).mCar : -1;
  if (IsCarIndex(car)) mOwner.mInPitLane |= 1u << car;
}
void PitInteractionTimeRemainingHandler::Handle(void* record) {
  if (record) mOwner.mTimeRemaining = ReadRecord<SessionTimeRemainingRecord>(record).mRemaining;
}
void PitInteractionTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (IsCarIndex(r.mCar)) mOwner.mCarType[r.mCar] = r.mValue;
}

void PitInteraction::Chains(bool chain) {
  const RuleChain rows[] = {{LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
                            {GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler},
                            {PLAYER_CAR_ENTERED_PITLANE, &mPitInHandler},
                            {DRIVER_TO_LEAVE_PITS, &mPitOutHandler},
                            {CAR_STOPPED_IN_PIT, &mInPitsHandler},
                            {CAR_DAMAGE_UPDATED, &mDamageHandler},
                            {CAR_FAILURE, &mFailureHandler},
                            {GAME_PAUSED, &mPauseHandler},
                            {GAME_UNPAUSED, &mUnPauseHandler},
                            {READY_TO_ADVANCE_TO_NEXT_SESSION, &mEndHandler},
                            {GAME_PAUSE_ENABLE, &mEnabledHandler},
                            {QUALIFY_GRID, &mQualifyHandler},
                            {LAP_COMPLETED, &mLapHandler},
                            {CAR_IN_THE_PIT_LANE, &mInPitLaneHandler},
                            {GAME_STATE_CAR_TYPE, &mTypeHandler},
                            {SESSION_TIME_REMAINING, &mTimeRemainingHandler}};
  SetRuleChains(rows, &mChained, chain);
}

// The set-up store is initialised before Reset, because Reset applies the session value to it.
void PitInteraction::Init() {
  Chains(true);
  CarSetupStoreInit();
  Reset();
}

void PitInteraction::Clean() {
  CarSetupStoreClean();
  Chains(false);
}

void PitInteraction::Reset() {
  mTimer = 0.0f;
  for (int car = 0; car < kCarCount; ++car) {
    for (int32_t& c : PitInteractionCounters[car]) c = 0;
    mDamaged[car] = mFailed[car] = mLaps[car] = 0;
  }
  for (int slot = 0; slot < kPlayerCount; ++slot) {
    mFocusedCar[slot] = -1;
    mMenuState[slot] = kPitMenuIdle;
  }
  mMenu.Reset();
  for (int32_t& a : mActions) a = 0;
  SetChoiceItem(SettingS32("SessionType", StateWord(SessionType::FREE_PRACTISE)));
  if (CarSetupStore* store = TheCarSetupStore()) store->ApplySessionValue();
  mInPitLane = 0;
  mMenuActive = mGamePaused = mGameUnpaused = mReadyToAdvance = mPauseEnabled = mGridReceived = 0;
  ClearLatches();
}

void PitInteraction::CarLeftPits(int32_t car) {
  if (!IsCarIndex(car)) return;
  for (int32_t& c : PitInteractionCounters[car]) c = 0;
  for (int slot = 0; slot < kPlayerCount; ++slot)
    if (mFocusedCar[slot] == car) mMenuState[slot] = kPitMenuIdle;
}

// Only cars that a player slot follows are asked for. Damage and failure share one repair request,
// sent once and then cleared; the lane request repeats in each update whose lane bit is set.
void PitInteraction::CrewRequests() {
  for (int slot = 0; slot < kPlayerCount; ++slot) {
    const int32_t car = mFocusedCar[slot];
    if (!IsCarIndex(car)) continue;
    if (mDamaged[car] || mFailed[car]) {
      int32_t request[2] = {car, kPitCrewRepair};
      SendRule(PIT_CREW_PIT_REQUEST, request);
      mDamaged[car] = mFailed[car] = 0;
    }
    if (mInPitLane & (1u << car)) {
      int32_t request[2] = {car, kPitCrewCarInLane};
      SendRule(PIT_CREW_PIT_REQUEST, request);
    }
  }
  mInPitLane = 0;
}

// One step of the option-list driver on the pit-box pages (it enters the sub-pages, goes back and
// steps the choices itself); the actions it raised become the pit-box actions.
void PitInteraction::RunMenu(const InGameMenuInput& input) {
  mMenu.Update(input, 1.0f);
  // Code 0 is left out: it is what the zero-filled items that are not actions carry.
  for (int32_t code = 1; code < kPitActionSlots; ++code) {
    if (!mMenu.Action(code)) continue;
    mMenu.ClearAction(code);
    mActions[code] = 1;
  }
}

void PitInteraction::MenuStep(int slot, int32_t car) {
  InfoPanelData none{};
  none.mType = kInfoPanelNone;
  SendRule(INFO_PANEL_GENERATED, none);
  const int32_t model = SettingS32("DrivingModel", 0);
  const int32_t session = SettingS32("SessionType", StateWord(SessionType::FREE_PRACTISE));
  const bool qualifying = IsSession(session, SessionType::QUALIFY);
  const bool practiceOrWarmup =
      IsSession(session, SessionType::FREE_PRACTISE) || IsSession(session, SessionType::WARMUP);
  const int32_t laps = mLaps[car];
  bool flying = true, leave = true;
  if (qualifying) {
    // With 8 laps done and exactly 120000 ms left a flying lap is still allowed; at 9 laps only
    // leaving is, and at 11 neither. Practice and warm-up go by time alone, and there exactly
    // 120000 ms is too little.
    flying = laps < kQualifyingFlyingLapLaps && mTimeRemaining >= kFlyingLapTimeLeft;
    leave = laps < kQualifyingLeaveLaps;
  } else if (practiceOrWarmup) {
    flying = mTimeRemaining > kFlyingLapTimeLeft;
    leave = mTimeRemaining >= 1;
  }
  InGameMenuPage* root = RootPage(session, model);
  // Repeated in each step, because laps and time move on and the slots share these pages; an old
  // state would otherwise stay on the item.
  for (InGameMenuItem* item = root->mpItems; item < root->mpItems + root->mItemCount; ++item) {
    if (item->mKind != kMenuItemAction) continue;
    if (item->mAction == kPitActionFlyingLap) Enable(*item, flying);
    if (item->mAction == kPitActionLeavePits) Enable(*item, leave);
  }
  // The root is set once per opening: setting it again would close any sub-page that is open.
  if (mMenu.mpStack[0] != root) mMenu.SetPage(root);
  const InGameMenuInput input{mIn.mUp, mIn.mDown, mIn.mLeft, mIn.mRight, mIn.mSelect || mIn.mConfirm, mIn.mBack};
  if (CarSetupStore* store = TheCarSetupStore()) store->ApplySaveGameSetups(session, DefaultSetupMenuMaxima());
  RunMenu(input);
  // The ready message comes back to this object's own handler and sets mReadyToAdvance, which
  // makes Update return early until Reset.
  if (mActions[kPitActionEndSession]) {
    mActions[kPitActionEndSession] = 0;
    mMenu.Reset();
    SendRule(GAME_UNPAUSED);
    SendRule(PAUSE_MENU_DETAILS);
    SendRule(END_OF_SESSION_FOR_PLAYER);
    SendRule(READY_TO_ADVANCE_TO_NEXT_SESSION);
    // Only the human cars retire: a car whose type never arrived (0) is not a driver's car.
    for (int c = 0; c < kCarCount; ++c) {
      if (mCarType[c] <= 0) continue;
      CarNumberRecord retired{c};
      SendRule(CAR_RETIRED, retired);
    }
  }
  if (mActions[kPitActionSimulation]) {
    mActions[kPitActionSimulation] = 0;
    mMenu.Reset();
    SendRule(GAME_UNPAUSED);
    SendRule(PAUSE_MENU_DETAILS);
    // mMenuActive stays set, so Update keeps running this slot though the game is no longer
    // paused.
    mMenuState[slot] = kPitMenuSimulation;
  }
  if (mActions[kPitActionLeavePits]) {
    mActions[kPitActionLeavePits] = 0;
    mMenuState[slot] = kPitMenuStopped;
    mMenuActive = 0;
    SendRule(GAME_UNPAUSED);
    CarNumberRecord leaving{car};
    SendRule(DRIVER_TO_LEAVE_PITS, leaving);
  }
  if (mActions[kPitActionFlyingLap]) {
    mActions[kPitActionFlyingLap] = 0;
    mMenuState[slot] = kPitMenuStopped;
    mMenuActive = 0;
    SendRule(GAME_UNPAUSED);
    struct {
      int32_t mCar;
      float mDistance, mSpeed;
    } flyingLap{car, kFlyingLapDistance, kFlyingLapSpeed};
    SendRule(START_FLYING_LAP, flyingLap);
    // No DRIVER_TO_LEAVE_PITS goes out for a flying lap, so the flag its handler would set is set
    // here. Without it the car would still count as in the box and the menu would come up again.
    PitInteractionCounters[car][kPitToldToLeave] = 1;
  }
  mRecord.mKind = kPitLaneKindPitBox;
  mRecord.mpPage = mMenu.GetCurrentPage();
  SendRule(PIT_LANE_INTERACTION, mRecord);
}

// Shows the timing panel while the qualifying simulation runs. Dividing by the task rate makes the
// panel clock advance by kQualifyingSimulationRate per second at different tick rates; 24 stands
// in when the kernel gives no positive rate.
void PitInteraction::SimulationStep(int slot) {
  float rate = Kernel::GetRate(kKernelTaskGame);
  if (rate <= 0.0f) rate = 24.0f;
  const float shown = mTimer;
  mTimer += kQualifyingSimulationRate / rate;
  InfoPanelData panel{};
  panel.mType = kInfoPanelQualifyingSimulation;
  bool listed[kCarCount] = {};
  int rows = 0;
  if (mGridReceived) {
    // A time of 0 ends the list of timed cars; a repeated or invalid car number is passed over.
    for (int i = 0; i < kCarCount && mGrid.mTimes[i] != 0; ++i) {
      const int32_t car = mGrid.mCars[i];
      if (!IsCarIndex(car) || listed[car]) continue;
      listed[car] = true;
      panel.mGrid[rows++] = {car, mGrid.mTimes[i], 0};
    }
  }
  // Cars without a time follow in index order. Each car is listed exactly once, so the panel gets
  // kCarCount rows: with three cars timed, rows 0 to 2 are theirs and the rest start at row 3.
  for (int car = 0; car < kCarCount; ++car)
    if (!listed[car]) panel.mGrid[rows++] = {car, 0, 0};
  const int32_t player = PlayerDriverNum(0, 0);
  int32_t playerRow = 0;
  for (int i = 0; i < kCarCount; ++i)
    if (panel.mGrid[i].mCar == player) playerRow = i;
  panel.mWord1108 = 0;
  panel.mPlayerSlot = playerRow;
  panel.mClock = shown;
  SendRule(PAUSE_MENU_DETAILS);
  SendRule(INFO_PANEL_GENERATED, panel);
  // Any non-zero speed choice sends an extra clock step with each update, until a select press
  // below puts the choice back to 0.
  if (SettingS32("ClassSpeed", 0) != 0) {
    ClockExtensionRecord skip{kQualifyingSimulationStep};
    SendRule(NON_STANDARD_SESSION_CLOCK_UPDATE_TIME, skip);
  }
  if (mIn.mSelect || mIn.mConfirm) {
    SetSettingS32("ClassSpeed", 0);
    mMenuState[slot] = kPitMenuStopped;
  }
}

void PitInteraction::OpenMenuStep(int slot, int32_t car) {
  const int32_t session = SettingS32("SessionType", StateWord(SessionType::FREE_PRACTISE));
  const bool pausedByOther = mGamePaused && !mMenuActive;
  switch (mMenuState[slot]) {
    case kPitMenuStopped:
      // A confirm press pauses the game, unless something else already has or a qualifying driver
      // has 10 laps. The close request is cleared so that an old one does not shut the page at
      // once.
      if ((mLaps[car] < kQualifyingMenuLaps || !IsSession(session, SessionType::QUALIFY)) && mIn.mConfirm &&
          !pausedByOther) {
        SendRule(GAME_PAUSED);
        mActions[kPitActionCloseMenu] = 0;
        mMenuActive = 1;
      }
      // The page opens with or without that pause; MenuStep first runs in the next update.
      mMenuState[slot] = kPitMenuOpen;
      break;
    case kPitMenuOpen:
      MenuStep(slot, car);
      break;
    case kPitMenuSimulation:
      SimulationStep(slot);
      break;
    default:
      break;
  }
}

void PitInteraction::Update() {
  CarSetupStoreUpdate();
  // An unpause cancels the pause seen so far, and both flags start afresh.
  if (mGameUnpaused) mGamePaused = mGameUnpaused = 0;
  const bool pausedByOther = mGamePaused && !mMenuActive;
  const bool leaving = gPitInteractionQueries.mPauseMenuLeaving && gPitInteractionQueries.mPauseMenuLeaving();
  if (!mMenuActive && mGamePaused) ClearLatches();
  // The rest runs only while the menu is active or a pause-enable message has come since the last
  // update. mPauseEnabled is cleared in each pass, so that message has to keep coming. A pause by
  // something else, a pause menu that is leaving or the coming end of the session also stops it,
  // and the presses are dropped.
  if (!(mMenuActive || mPauseEnabled) || pausedByOther || leaving || mReadyToAdvance) {
    ClearLatches();
    mInPitLane = 0;
    mPauseEnabled = 0;
    return;
  }
  CrewRequests();
  const SessionType session = CurrentSessionType(SessionType::FREE_PRACTISE);
  if (session != SessionType::RACE && session != SessionType::CHALLENGE) {
    bool inBox[kPlayerCount] = {};
    for (int slot = 0; slot < kPlayerCount; ++slot) {
      const int32_t car = mFocusedCar[slot];
      if (!IsCarIndex(car) || !PitInteractionCounters[car][kPitEntered]) continue;
      int32_t* counters = PitInteractionCounters[car];
      // Only an idle slot is moved to stopped, so an open page is not restarted. A car told to
      // leave has its three flags cleared together, which readies it for the next visit.
      if (!counters[kPitToldToLeave] && counters[kPitStoppedInBox]) {
        inBox[slot] = true;
        if (mMenuState[slot] == kPitMenuIdle) mMenuState[slot] = kPitMenuStopped;
      } else if (counters[kPitToldToLeave]) {
        counters[kPitEntered] = counters[kPitStoppedInBox] = counters[kPitToldToLeave] = 0;
        mMenuState[slot] = kPitMenuIdle;
      }
    }
    for (int slot = 0; slot < kPlayerCount; ++slot) {
      if (!inBox[slot]) continue;
      // A close request unpauses the game and goes back to stopped; the next update can open the
      // page again from there.
      if (mMenuState[slot] != kPitMenuStopped && mActions[kPitActionCloseMenu]) {
        mActions[kPitActionCloseMenu] = 0;
        mMenuState[slot] = kPitMenuStopped;
        SendRule(GAME_UNPAUSED);
        mMenuActive = 0;
      } else {
        OpenMenuStep(slot, mFocusedCar[slot]);
      }
    }
  }
  // Kept longer, one press would act again in the next update.
  ClearLatches();
  mInPitLane = 0;
  mPauseEnabled = 0;
}
