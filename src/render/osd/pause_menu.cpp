/*
 * Runs the pause menu: message handlers collect input, car states and controller problems between
 * updates, and Update turns them into menu moves, settings and messages. The pages are static
 * tables, built once and then adjusted in place for the session, player count and driving model. A
 * chosen item is recorded as an action in the menu object and polled by Update, before the menu
 * itself is advanced, so a choice takes effect on the following update. The pause permission and
 * the input latches are used up by an update that runs to its end, so their senders have to repeat
 * them. Init hooks the handlers, which are members of the menu, into the global message chains,
 * and Clean has to unhook them.
 */
#include "render/osd/pause_menu.h"

#include <algorithm>
#include <cstring>

#include "bridge/bridge_records.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/launcher_args.h"
#include "core/session_messages.h"
#include "input/local_input_record.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"

// Callers test each entry before calling it, so an empty link simply drops that feature.
PauseMenuLinks gPauseMenuLinks;
int32_t PauseMenuPlayerCount = 0;
int32_t PauseMenuRetiring = 0;

namespace {

constexpr int32_t kSessionRace = 5, kSessionTimeTrial = 6, kSessionChallenge = 8;
constexpr int32_t kGameplayModeChallenge = 11;
constexpr int32_t kRetireFadeMs = 1000, kAdvanceHoldMs = 500;
constexpr int32_t kVolumeSteps = 9;
constexpr float kStepToVolume = 12.5f, kVolumeToStep = 0.08f;
constexpr int32_t kTitlePause = 157, kTitleOptions = 374, kTitleAids = 138, kTitleAudio = 146, kTitleDisplay = 154;
constexpr int32_t kTextOff = 132, kTextOn = 131;

// Item builders.
InGameMenuItem Action(int32_t label, int32_t code) {
  // The code stored here is the one that Update later asks for through mMenu.Action and drops with
  // ClearAction.
  InGameMenuItem i = {};
  i.mKind = kMenuItemAction;
  i.mAction = code;
  i.mLabel = label;
  return i;
}
InGameMenuItem Back(int32_t label) {
  InGameMenuItem i = {};
  i.mKind = kMenuItemBack;
  i.mLabel = label;
  return i;
}
InGameMenuItem Sub(int32_t label, InGameMenuPage* page) {
  InGameMenuItem i = {};
  i.mKind = kMenuItemSubPage;
  i.mLabel = label;
  i.mpSubPage = page;
  return i;
}
InGameMenuItem Slider(int32_t label, const char* key) {
  InGameMenuItem i = {};
  i.mKind = kMenuItemNumber;
  // The count covers steps 0 to 8, which is why VolumeStepsIn caps a step at 8.
  i.mCount = kVolumeSteps;
  i.mLabel = label;
  i.mpKey = key;
  return i;
}
InGameMenuItem Choice(int32_t label, const char* key, std::initializer_list<int32_t> values) {
  InGameMenuItem i = {};
  i.mKind = kMenuItemChoice;
  i.mLabel = label;
  i.mpKey = key;
  // mCount doubles as the write index and ends as the number of values, so the list must not be
  // longer than mDisplay.
  for (int32_t v : values) i.mDisplay[i.mCount++] = v;
  return i;
}
InGameMenuItem OnOff(int32_t label, const char* key) { return Choice(label, key, {kTextOff, kTextOn}); }

// Item storage: every page's items live here, in the order the pages are built.
struct ItemTables {
  InGameMenuItem root[4], rootGarage[5], raceRoot[4], raceRootRestart[5], challengeRoot[4], multiRoot[4],
      multiSeasonRoot[3];
  InGameMenuItem quit[2], retire[2], restart[2];
  InGameMenuItem options[3], multiOptions[3];
  InGameMenuItem arrowsOnly[1], assistsArrows[2], arrowsTractionAbs[3], multiAssistsArrows[2],
      multiArrowsTractionAbs[3];
  InGameMenuItem audio[5], display[5], multiDisplay[4];
};
// The pages hold raw pointers into these arrays, so the storage has to live as long as the pages
// do.
ItemTables gItems;

// Copies the built items into their permanent array and returns a page pointing at it. The list
// may be shorter than the array but must not be longer, as the copy does not check N.
template <size_t N>
InGameMenuPage Page(int32_t title, InGameMenuItem (&items)[N], std::initializer_list<InGameMenuItem> list) {
  std::copy(list.begin(), list.end(), items);
  return InGameMenuPage{0, static_cast<int32_t>(list.size()), 0, title, items};
}

PauseMenuPages gPages = {};
bool gPagesBuilt = false;

// The pages point at each other, so they are filled in place once.
void FillPages() {
  PauseMenuPages& p = gPages;
  ItemTables& t = gItems;
  p.quitConfirm = Page(133, t.quit, {Back(130), Action(129, kPauseActionQuit)});
  p.retireConfirm = Page(156, t.retire, {Back(130), Action(129, kPauseActionRetire)});
  p.restartConfirm = Page(317, t.restart, {Back(130), Action(129, kPauseActionRestart)});
  // Shares the two restart items and differs from restartConfirm only in its title. The count is
  // written by hand here and has to follow any change to that list.
  p.challengeRestartConfirm = InGameMenuPage{0, 2, 0, 301, t.restart};

  p.arrowsOnly = Page(kTitleAids, t.arrowsOnly, {OnOff(164, "Arrows")});
  p.assistsArrows = Page(kTitleAids, t.assistsArrows, {OnOff(373, "Assists"), OnOff(164, "Arrows")});
  p.arrowsTractionAbs =
      Page(kTitleAids, t.arrowsTractionAbs, {OnOff(164, "Arrows"), OnOff(314, "Traction"), OnOff(315, "ABS")});
  p.multiAssistsArrows = Page(kTitleAids, t.multiAssistsArrows, {OnOff(373, "Assists"), OnOff(164, "Arrows")});
  p.multiArrowsTractionAbs =
      Page(kTitleAids, t.multiArrowsTractionAbs, {OnOff(164, "Arrows"), OnOff(314, "Traction"), OnOff(315, "ABS")});

  // ResetState and ChooseRoot reach the last two items by index, 3 and 4, to shorten their value
  // lists, so the order here must hold.
  p.audio = Page(
      kTitleAudio, t.audio,
      {Slider(141, "CommentaryVolume8"), Slider(145, "EffectVolume8"), Slider(143, "MusicVolume8"),
       Choice(144, "CommentaryMusic", {kTextOff, 143, 141}), Choice(401, "MusicTrack", {402, 403, 404, 405, 406})});
  p.display = Page(kTitleDisplay, t.display,
                   {OnOff(147, "FIAPanels"), OnOff(148, "OSDLevel"), Choice(137, "MapDisplay", {kTextOff, 316, 150}),
                    Choice(149, "AspectRatio", {152, 153}), Choice(197, "SpeedDisplay", {198, 199})});
  // The split-screen choice stays last because ChooseRoot hides it by cutting the item count from
  // 4 to 3.
  p.multiDisplay = Page(kTitleDisplay, t.multiDisplay,
                        {OnOff(148, "OSDLevel"), Choice(149, "AspectRatio", {152, 153}),
                         Choice(197, "SpeedDisplay", {198, 199}), Choice(160, "SplitScreenConfig", {161, 162, 163})});

  // The driving aids entry must stay first in both option pages: ChooseDrivingAidPages rewrites
  // the sub-page of item 0.
  p.options = Page(kTitleOptions, t.options, {Sub(138, &p.assistsArrows), Sub(146, &p.audio), Sub(154, &p.display)});
  p.multiOptions = Page(kTitleOptions, t.multiOptions,
                        {Sub(138, &p.multiAssistsArrows), Sub(146, &p.audio), Sub(154, &p.multiDisplay)});

  const InGameMenuItem resume = Action(196, kPauseActionResume);
  p.root =
      Page(kTitlePause, t.root, {resume, Sub(156, &p.retireConfirm), Sub(374, &p.options), Sub(133, &p.quitConfirm)});
  p.rootGarage = Page(kTitlePause, t.rootGarage,
                      {resume, Sub(156, &p.retireConfirm), Sub(374, &p.options), Action(155, kPauseActionGarage),
                       Sub(133, &p.quitConfirm)});
  p.raceRoot = Page(kTitlePause, t.raceRoot,
                    {resume, Sub(156, &p.retireConfirm), Sub(374, &p.options), Sub(133, &p.quitConfirm)});
  // Retire at index 1 and restart at index 3 are changed by position in ResetState for demo mode.
  p.raceRootRestart = Page(kTitlePause, t.raceRootRestart,
                           {resume, Sub(156, &p.retireConfirm), Sub(374, &p.options), Sub(158, &p.restartConfirm),
                            Sub(133, &p.quitConfirm)});
  p.challengeRoot =
      Page(kTitlePause, t.challengeRoot,
           {resume, Sub(301, &p.challengeRestartConfirm), Sub(374, &p.options), Sub(133, &p.quitConfirm)});
  p.multiRoot = Page(kTitlePause, t.multiRoot,
                     {resume, Sub(374, &p.multiOptions), Sub(158, &p.restartConfirm), Sub(133, &p.quitConfirm)});
  p.multiSeasonRoot =
      Page(kTitlePause, t.multiSeasonRoot, {resume, Sub(374, &p.multiOptions), Sub(133, &p.quitConfirm)});
  // Publishes the address of the page, which is valid for the whole run because gPages is static.
  gpInGameMenuAudioPage = &p.audio;
}

// Keeps the lowest player index reported since the last update.
void HoldPlayer(InformPlayerRecord& notice, void* record, int32_t players) {
  if (!record) return;
  const int32_t player = ReadRecord<PlayerNumberRecord>(record).mPlayer;
  // A player outside the current count is dropped, so a notice can't give the menu an owner whose
  // input would be ignored.
  if (player < 0 || player >= players) return;
  // -1 means nobody yet. Reports for players 2, 0 and 1 leave 0.
  if (notice.mPlayer == -1 || player < notice.mPlayer) notice.mPlayer = player;
  notice.mPlayers = players;
}

bool DemoRace() { return gOSDQueries.mDemoRace && gOSDQueries.mDemoRace() != 0; }

}  // namespace

PauseMenuPages& ThePauseMenuPages() {
  // Builds on first use, and the flag keeps later calls from overwriting the changes made to
  // counts and sub-pages since.
  if (!gPagesBuilt) {
    FillPages();
    gPagesBuilt = true;
  }
  return gPages;
}

// The permission is cleared by Update, so this message has to arrive again before each update that
// may open the menu.
void PauseMenuEnabledHandler::Handle(void*) { mMenu.mPausePermitted = 1; }

void PauseMenuInputHandler::Handle(void* record) {
  if (!record) return;
  const LocalInputRecord in = ReadRecord<LocalInputRecord>(record);
  if (in.mPlayer < 0 || in.mPlayer >= mMenu.mInputPlayers) return;
  // Once a player owns the menu the others are ignored. With no owner, input from each valid
  // player is accepted.
  if (mMenu.mOwner != -1 && in.mPlayer != mMenu.mOwner) return;
  PauseMenu::Latches& l = mMenu.mIn;
  // START arrives as two actions; the wheel's latch vetoes a pause that is still held.
  if ((in.mPress15 || in.mMenuPress30) && !in.mLatch) {
    // The first player to press pause becomes the owner, which shuts out the rest from the next
    // record on.
    l.mPause = 1;
    mMenu.mOwner = in.mPlayer;
  }
  // Latches are set here and cleared by Update, so a press survives later records without it that
  // arrive before the update.
  if (in.mMenuPress24) l.mUp = 1;
  if (in.mMenuPress25) l.mDown = 1;
  if (in.mMenuPress26) l.mLeft = 1;
  if (in.mMenuPress27) l.mRight = 1;
  if (in.mMenuPress28) l.mConfirm = 1;
  if (in.mMenuPress29) l.mBack = 1;
}

void PauseMenuClockHandler::Handle(void* record) {
  if (record) mMenu.mClock = ReadRecord<ClockSinceResetRecord>(record).mClock;
}
void PauseMenuTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, type}
  // Update looks for types of 1 and above to find the player's car, and Retire skips cars of type
  // -1.
  if (r.mCar >= 0 && r.mCar < kCarCount) mMenu.mCarTypes[r.mCar] = r.mValue;
}
void PauseMenuFocusCarHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, view}
  // The value is the view and indexes the table. The whole table goes out with TELEPORT_TO_GARAGE.
  if (r.mValue >= 0 && r.mValue < kPlayerCount) mMenu.mFollowed[r.mValue] = r.mCar;
}
void PauseMenuPittedCarsHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  // Only sets the flag. Update clears all flags while the menu is closed, so a car has to be
  // reported again to stay marked.
  if (car >= 0 && car < kCarCount) mMenu.mInPitLane[car] = 1;
}
void PauseMenuNoControllerHandler::Handle(void* record) {
  HoldPlayer(mMenu.mNoController, record, mMenu.mInputPlayers);
}
void PauseMenuUnsupportedControllerHandler::Handle(void* record) {
  HoldPlayer(mMenu.mUnsupported, record, mMenu.mInputPlayers);
}
void PauseMenuFadeHandler::Handle(void* record) {
  // Assigns rather than accumulates: the last fade record before an update decides, and a level of
  // 0 clears the busy mark.
  mMenu.mScreenBusy = ReadRecord<FadeRecord>(record).mLevel != 0.0f ? 1 : 0;
}

// Registers the addresses of the step members, so gpDataLog must exist by now and the object must
// not move while the log uses them.
PauseMenu::PauseMenu() {
  ThePauseMenuPages();
  gpDataLog->Register("PitVolume8", &mPitVolume8, DataLogType::UInt8);
  gpDataLog->Register("MusicVolume8", &mMusicVolume8, DataLogType::UInt8);
  gpDataLog->Register("EffectVolume8", &mEffectVolume8, DataLogType::UInt8);
  gpDataLog->Register("CommentaryVolume8", &mCommentaryVolume8, DataLogType::UInt8);
}

void PauseMenu::Init() {
  MESSAGE_CHAINS& c = *gpMessageChains;
  c.ChainHandler(GAME_PAUSE_ENABLE, &mEnabled);
  c.ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
  c.ChainHandler(CLOCK_SINCE_REINIT, &mClockHandler);
  c.ChainHandler(GAME_STATE_CAR_TYPE, &mType);
  c.ChainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus);
  c.ChainHandler(CAR_IN_THE_PIT_LANE, &mPitted);
  c.ChainHandler(LOCAL_INPUT_NO_CONTROLLER, &mNoControllerHandler);
  c.ChainHandler(LOCAL_INPUT_UNSUPPORTED_CONTROLLER, &mUnsupportedHandler);
  c.ChainHandler(FADE_GENERATED, &mFade);
  // A time trial counts as one player whatever PlayerCount says. The handlers use the result as
  // the upper bound for player indices.
  int32_t players = OSDSettingU8("PlayerCount", 0);
  if (OSDSettingS32("SessionType", -1) == kSessionTimeTrial) players = 1;
  mInputPlayers = players;
  PauseMenuPlayerCount = players;
  ResetState();
}

void PauseMenu::Reset() { ResetState(); }

// Mirrors Init handler by handler. One left in a chain would be called through a pointer to a
// member of this object after its use has ended.
void PauseMenu::Clean() {
  MESSAGE_CHAINS& c = *gpMessageChains;
  c.UnchainHandler(GAME_PAUSE_ENABLE, &mEnabled);
  c.UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
  c.UnchainHandler(CLOCK_SINCE_REINIT, &mClockHandler);
  c.UnchainHandler(GAME_STATE_CAR_TYPE, &mType);
  c.UnchainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus);
  c.UnchainHandler(CAR_IN_THE_PIT_LANE, &mPitted);
  c.UnchainHandler(LOCAL_INPUT_NO_CONTROLLER, &mNoControllerHandler);
  c.UnchainHandler(LOCAL_INPUT_UNSUPPORTED_CONTROLLER, &mUnsupportedHandler);
  c.UnchainHandler(FADE_GENERATED, &mFade);
}

void PauseMenu::ResetState() {
  mPausePermitted = 0;
  mOpen = 0;
  mFadeLevel = 0.0f;
  mIn = {};
  std::fill(std::begin(mCarTypes), std::end(mCarTypes), 0);
  mMenu.Reset();
  std::fill(std::begin(mInPitLane), std::end(mInPitLane), 0);
  mOwner = -1;
  mNoController.mPlayer = -1;
  mUnsupported.mPlayer = -1;
  // Starts as busy so that the menu can't open in the first update, unless a fade record of level
  // 0 clears the mark before it.
  mScreenBusy = 1;
  if (DemoMode) {
    PauseMenuPages& p = ThePauseMenuPages();
    // Demo mode marks retire and restart with a count of -1 and leaves the two music choices one
    // value each. The edits go into the shared static pages.
    p.raceRootRestart.mpItems[1].mCount = -1;
    p.raceRootRestart.mpItems[3].mCount = -1;
    p.audio.mpItems[3].mCount = 1;
    p.audio.mpItems[4].mCount = 1;
  }
}

void PauseMenu::Send(int32_t message, void* record) { gpMessageChains->ExecuteChain(message, record); }

void PauseMenu::Close() { mOpen = 0; }

void PauseMenu::ChooseDrivingAidPages() {
  PauseMenuPages& p = ThePauseMenuPages();
  const int32_t model = OSDSettingS32("DrivingModel", 0);
  InGameMenuItem& single = p.options.mpItems[0];
  InGameMenuItem& multi = p.multiOptions.mpItems[0];
  // Model 1 gets separate traction and ABS switches. Other models get the single assists switch,
  // except that a single-player challenge offers the arrows alone.
  if (model == 1) {
    single.mpSubPage = &p.arrowsTractionAbs;
    multi.mpSubPage = &p.multiArrowsTractionAbs;
  } else {
    const int32_t mode = gOSDQueries.mGameplayMode ? gOSDQueries.mGameplayMode() : 0;
    single.mpSubPage = mode == kGameplayModeChallenge ? &p.arrowsOnly : &p.assistsArrows;
    multi.mpSubPage = &p.multiAssistsArrows;
  }
  // Runs only when the model differs from the last one seen, so the aids the player sets under one
  // model are not restored over on each update.
  if (model != mLastDrivingModel && gPauseMenuLinks.mRestoreDrivingAids) gPauseMenuLinks.mRestoreDrivingAids();
  mLastDrivingModel = model;
}

// Opens the menu for a player whose controller is missing or unsupported, provided that pausing is
// permitted and the screen is not busy. If it is open already, only the owner may change.
void PauseMenu::ControllerNotices() {
  if (mPausePermitted || mOpen) {
    for (const InformPlayerRecord* notice : {&mNoController, &mUnsupported}) {
      if (notice->mPlayer == -1 || mScreenBusy) continue;
      if (!mOpen) {
        mMenu.Reset();
        // A resume still recorded from an earlier use would make Update close the menu again in
        // this same update.
        mMenu.ClearAction(kPauseActionResume);
        if (!DemoRace()) {
          mOpen = 1;
          Send(GAME_PAUSED);
        }
      }
      // The lowest affected player takes over: with owner 2 and a notice for player 1, player 1
      // becomes the owner.
      if (mOwner == -1 || notice->mPlayer < mOwner) mOwner = notice->mPlayer;
    }
  }
  if (!DemoRace()) {
    // Sent even when the menu may not open, so the notice does not depend on the pause permission.
    if (mNoController.mPlayer != -1) SendRecord(INFORM_PLAYER_NO_CONTROL, mNoController);
    if (mUnsupported.mPlayer != -1) SendRecord(INFORM_PLAYER_UNSUPPORTED_CONTROL, mUnsupported);
  }
  mNoController.mPlayer = -1;
  mUnsupported.mPlayer = -1;
}

namespace {
struct VolumePair {
  const char* mStep;
  const char* mVolume;
  int32_t mMessage;
};
// Each row pairs the step the slider edits with the volume it stands for and the message that
// announces a new volume.
constexpr VolumePair kVolumes[] = {{"MusicVolume8", "MusicVolume", START_AUDIO_DEGUG9},
                                   {"EffectVolume8", "EffectVolume", START_AUDIO_DEGUG5},
                                   {"CommentaryVolume8", "CommentaryVolume", START_AUDIO_DEGUG6}};
void HoldPitStep() {
  // Called at the end of both volume passes, so the pit step stays at 0 whatever is stored in
  // between.
  if (OSDSettingExists("PitVolume8") && OSDSettingExists("PitVolume")) SetSettingAsWord("PitVolume8", 0);
}
}  // namespace

void PauseMenu::VolumeStepsIn() {
  bool all = true;
  // All or nothing: if one of the six settings is missing, no step is derived from its volume.
  for (const VolumePair& v : kVolumes) all = all && OSDSettingExists(v.mStep) && OSDSettingExists(v.mVolume);
  if (all) {
    for (const VolumePair& v : kVolumes) {
      const int32_t volume = SettingAsWord(v.mVolume);
      // Adding 0.5 rounds to the nearest step: volume 60 gives 5.3, so step 5. Volume 120 would
      // give 10 and is capped at 8.
      const int32_t step = static_cast<int32_t>(static_cast<float>(volume) * kVolumeToStep + 0.5f);
      SetSettingAsWord(v.mStep, std::min(8, step));
    }
    const int32_t step = SettingAsWord("CommentaryVolume8");
    // Snaps the commentary volume to its step at once, 60 becoming 62, so VolumeStepsOut sees no
    // difference and sends no message unless the slider moves.
    SetSettingAsWord("CommentaryVolume", static_cast<int32_t>(static_cast<float>(step) * kStepToVolume));
  }
  HoldPitStep();
}

void PauseMenu::VolumeStepsOut() {
  for (const VolumePair& v : kVolumes) {
    if (!SettingExists(v.mStep) || !SettingExists(v.mVolume)) continue;
    const int32_t step = SettingAsWord(v.mStep), volume = SettingAsWord(v.mVolume);
    // Truncates, so step 5 gives 62. Reading 62 back gives step 5 again, so the two passes settle
    // instead of drifting.
    int32_t level = static_cast<int32_t>(static_cast<float>(step) * kStepToVolume);
    // Keeps an unchanged volume from being announced on every update. A music or effect volume
    // that lies between steps is moved to its step and announced once.
    if (volume == level) continue;
    SetSettingAsWord(v.mVolume, level);
    // The record is the address of a local, so a receiver must not keep the pointer.
    Send(v.mMessage, &level);
  }
  HoldPitStep();
}

// The retirement under way; true while it runs (the update ends there).
bool PauseMenu::Retire() {
  // The action's value is used as the clock time of the choice, and 0 means not chosen. It stays
  // set during the fade, so the messages below are sent on each update until the end.
  const int32_t r = mMenu.Action(kPauseActionRetire);
  if (r == 0) return false;
  mMenu.mDepth = 0;
  mMenu.mSelection = 0;
  Close();
  Send(GAME_UNPAUSED);
  Send(PAUSE_MENU_DETAILS);
  Send(END_OF_SESSION_FOR_PLAYER);
  PauseMenuRetiring = 1;
  if (OSDSettingS32("SessionType", -1) == kSessionRace && gPauseMenuLinks.mSetInteractivePitStop)
    gPauseMenuLinks.mSetInteractivePitStop(0);
  const int32_t t = mClock;
  // With a choice at 5000 ms, the level is 0.4 at 5400 and 1 from 6000 on. Update sends it out in
  // its next pass.
  mFadeLevel = t - r >= kRetireFadeMs ? 1.0f : static_cast<float>(t - r) * 0.001f;
  // Strictly more than a second must have passed: for a choice at 5000 this first holds at 6001.
  // Clearing the action makes the block run once.
  if (r < t - kRetireFadeMs) {
    mMenu.ClearAction(kPauseActionRetire);
    mFadeLevel = 1.0f;
    // Starts the hold during which Update keeps sending the full fade.
    mAdvanceTime = t;
    Send(READY_TO_ADVANCE_TO_NEXT_SESSION);
    PauseMenuRetiring = 0;
    for (int32_t car = 0; car < kCarCount; ++car) {
      // Type 0 counts as present here, which is also the value ResetState gives to cars not yet
      // reported.
      if (mCarTypes[car] == -1) continue;
      CarNumberRecord retired{car};
      SendRecord(CAR_RETIRED, retired);
    }
  }
  return true;
}

void PauseMenu::ChooseRoot(int32_t session, int32_t playerCar) {
  PauseMenuPages& p = ThePauseMenuPages();
  int32_t n = OSDSettingU8("PlayerCount", 0);
  if (session == kSessionTimeTrial) n = 1;
  InGameMenuItem& commentaryMusic = p.audio.mpItems[3];
  // Starts from the current root, which is kept when a race has no GameType setting.
  InGameMenuPage* root = mMenu.mpStack[0];
  if (n >= 2) {
    // A count of 2 leaves off and text 143 and drops the last value, 141.
    commentaryMusic.mCount = 2;
    if (n == 2) {
      const bool season = gPauseMenuLinks.mMultiplayerSeason && gPauseMenuLinks.mMultiplayerSeason();
      root = season ? &p.multiSeasonRoot : &p.multiRoot;
      // The count is set in both branches because the page is shared, and three or more players
      // would otherwise leave it short for a later two-player session.
      p.multiDisplay.mItemCount = 4;
    } else {
      root = &p.multiRoot;
      p.multiDisplay.mItemCount = 3;
    }
  } else {
    commentaryMusic.mCount = session == kSessionTimeTrial ? 2 : DemoMode ? 1 : 3;
    if (session == kSessionRace) {
      if (SettingExists("GameType")) root = SettingAsWord("GameType") == 0 ? &p.raceRootRestart : &p.raceRoot;
    } else if (session == kSessionTimeTrial) {
      root = &p.root;
    } else if (session == kSessionChallenge) {
      root = &p.challengeRoot;
    } else {
      // The garage item is offered only while the car is not marked as being in the pit lane.
      root = mInPitLane[playerCar] ? &p.root : &p.rootGarage;
    }
  }
  mMenu.SetPage(root);
}

// The order matters: the volume steps are read in before the menu can change them and written out
// after it, and recorded actions are handled before new input. An action picked in step 14
// therefore waits for the next update.
void PauseMenu::Update() {
  const int32_t session = OSDSettingS32("SessionType", -1);
  // 1.
  const float bridgeFade = gPauseMenuLinks.mBridgeFade ? gPauseMenuLinks.mBridgeFade() : 0.0f;
  const float breakerFade = gPauseMenuLinks.mGameBreakerFade ? gPauseMenuLinks.mGameBreakerFade() : 0.0f;
  // Each of these sources blocks opening the menu for this update only, since the mark is cleared
  // at the end.
  if (bridgeFade != 0.0f || breakerFade != 0.0f ||
      (gPauseMenuLinks.mFadeResetRequest && gPauseMenuLinks.mFadeResetRequest()) || ScreenCovered)
    mScreenBusy = 1;
  // 2-4.
  ChooseDrivingAidPages();
  ControllerNotices();
  // 5.
  int32_t playerCar = 0;
  // Searches downwards, so the highest-numbered car of type 1 or more wins. If there is none, car
  // 0 is used.
  for (int32_t car = kCarCount - 1; car >= 0; --car)
    if (mCarTypes[car] >= 1) {
      playerCar = car;
      break;
    }
  // 6.
  VolumeStepsIn();
  // 7.
  if (mFadeLevel != 0.0f) {
    FadeRecord fade{mFadeLevel};
    SendRecord(FADE_GENERATED, fade);
    // Pausing stays forbidden while the fade is shown, even if a permission arrived before this
    // update.
    mPausePermitted = 0;
    // Drops the fade more than 500 ms after the advance message. During a retirement mAdvanceTime
    // may still be an old time, but Retire sets the level again further down.
    if (mClock - mAdvanceTime > kAdvanceHoldMs) mFadeLevel = 0.0f;
  }
  // 8-10.
  if (mMenu.Action(kPauseActionQuit)) QuitOrRestart(1);
  if (mMenu.Action(kPauseActionRestart)) {
    DebugPrintf("Sending STOP_SAMPLES from PAUSE_MENU...\n");
    int32_t sequence = -1;
    Send(GP_INTRO_PLAY_SEQUENCE, &sequence);
    QuitOrRestart(0);
  }
  if (mMenu.Action(kPauseActionGarage)) {
    // Cleared first so that one choice sends one teleport.
    mMenu.ClearAction(kPauseActionGarage);
    mMenu.mDepth = 0;
    mMenu.mSelection = 0;
    Close();
    Send(GAME_UNPAUSED);
    Send(PAUSE_MENU_DETAILS);
    Send(TELEPORT_TO_GARAGE, mFollowed);
  }
  // 11.
  if (Retire()) return;
  // 12.
  if (mOpen) {
    // Static, so the address that is sent stays valid after the call.
    static InfoPanelData none = {};
    Send(INFO_PANEL_GENERATED, &none);
  }
  // 13.
  if (mMenu.mDepth == 0) ChooseRoot(session, playerCar);
  // 14.
  if (mPausePermitted || mOpen) {
    // The same press opens and closes. One made while the screen is busy is lost, because the
    // latches are cleared below.
    if (mIn.mPause) {
      if (mOpen) {
        Close();
        mMenu.Reset();
        Send(GAME_UNPAUSED);
      } else if (!mScreenBusy) {
        mOpen = 1;
        mMenu.Reset();
        // Drops an old resume, which the check just below would take as a request to close.
        mMenu.ClearAction(kPauseActionResume);
        Send(GAME_PAUSED);
      }
    }
    if (mOpen && mMenu.Action(kPauseActionResume)) {
      Close();
      mMenu.Reset();
      mMenu.ClearAction(kPauseActionResume);
      Send(GAME_UNPAUSED);
    }
    if (mOpen) {
      const InGameMenuInput input = {mIn.mUp, mIn.mDown, mIn.mLeft, mIn.mRight, mIn.mConfirm, mIn.mBack};
      // Runs after the resume check, so a resume confirmed here closes the menu on the next
      // update.
      mMenu.Update(input, static_cast<float>(mClock));
    }
    // A camera override holds back only the page sent for display. The menu itself still takes
    // input.
    if (mOpen && !(gPauseMenuLinks.mCameraOverride && gPauseMenuLinks.mCameraOverride())) {
      mInteraction.mpPage = mMenu.GetCurrentPage();
      Send(PIT_LANE_INTERACTION, &mInteraction);
    }
  }
  // 15-18.
  mPausePermitted = 0;
  mIn = {};
  // Comes after the menu update, so a slider moved in this pass is heard without waiting for the
  // next.
  VolumeStepsOut();
  if (!mOpen) {
    // While the menu is open the pit flags and the owner are kept, so the choice of root and the
    // controlling player stay stable.
    std::fill(std::begin(mInPitLane), std::end(mInPitLane), 0);
    mOwner = -1;
  }
  // Whatever covers the screen has to report it again before the next update.
  mScreenBusy = 0;
  mNoController.mPlayer = -1;
  mUnsupported.mPlayer = -1;
}

void PauseMenu::QuitOrRestart(int32_t quit) {
  const int32_t awards = gPauseMenuLinks.mPendingAwards ? gPauseMenuLinks.mPendingAwards() : 0;
  // Pending awards replace the plain quit or restart message with one that names the awards, after
  // each player car has been sent a finished transition.
  if (awards != 0) {
    for (int32_t car = 0; car < kCarCount; ++car) {
      if (!gPauseMenuLinks.mIsPlayerCar || !gPauseMenuLinks.mIsPlayerCar(car)) continue;
      CarTypeTransitionRecord transition{car, 1, -1, kTransitionFinished};
      SendRecord(CAR_TYPE_TRANSITION, transition);
    }
    Send(quit ? QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED : RESTART_GAME_TO_ZETH_SPORTS_CARD_AWARDED);
  } else if (quit) {
    if (DemoMode) DemoExitRequested = 1;
    Send(QUIT_GAME);
    // Sends a full fade straight away instead of going through mFadeLevel, so there is no ramp as
    // in Retire.
    FadeRecord fade{1.0f};
    SendRecord(FADE_GENERATED, fade);
  } else {
    Send(RESTART_CURRENT_SESSION);
  }
  mMenu.mSelection = 0;
  // Without clearing, Update would find the action again and repeat the whole sequence.
  mMenu.ClearAction(kPauseActionRestart);
  mMenu.ClearAction(kPauseActionQuit);
  mMenu.mDepth = 0;
  Close();
  Send(END_OF_SESSION_FOR_PLAYER);
  Send(GAME_UNPAUSED);
  Send(PAUSE_MENU_DETAILS);
}
