/*
 * Brings the frontend up and down around an event, in a game half and a render half that share
 * gFEActive and the FE variable table. FEGameInit makes the table and settles region and language;
 * FERenderInit then opens pads, sound and movies, builds the screens with their shared furniture,
 * restores the kept state and picks the landing screen. FERenderUpdate feeds the polled pads to
 * the screens, while FEGameUpdate acts only when there is no menu to run. FERenderClean has to run
 * before FEGameClean, which frees the table and clears gFEActive.
 */
#include "frontend/fe_lifecycle.h"

#include <initializer_list>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "core/game_states.h"
#include "core/launcher_args.h"
#include "core/loading_screen.h"
#include "core/message_kernel.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_handover.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_model_scene.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/save/memory_card.h"
#include "frontend/screens/autosave_dialog.h"

const char* const kFESaveIcons[kFESaveIconCount] = {"SLIME1.ICO", "SLIME2.ICO", "SLIME3.ICO"};
int32_t gFEActive = 0;
int32_t gFEFirstStart = 1;
int32_t gFEFirstDemoRun = 1;
int32_t gFEConsoleRegion = 0;
int32_t gFESystemLanguage = 1;
// Optional. When it is null or returns false, the region and system language above keep their
// values.
bool (*gFEPlatformLanguageQuery)(int32_t* region, int32_t* systemLanguage) = nullptr;

namespace {

constexpr int32_t kTitleBarLayer = 54;
constexpr int32_t kBannerLayer = 4;
constexpr int32_t kTopBarDepth = 0x40010000;
constexpr int32_t kTitleSecondColour = 0x808080;
// Also the last row index of kBootLanguages, so FEBootLanguageFor uses it as its upper bound.
constexpr int32_t kRegionJapanese = 3;
constexpr uint16_t kFELaunchAttract = 1;
int32_t gUpdates = 0;
bool gLanguageAsked = false;
bool gEventStarted = false;

// mSystem is the key that is matched and mGame the result; -1 in mSystem marks an empty row.
struct BootLanguageRow {
  int32_t mSystem, mCode, mGame;
};
// Indexed by region. The first row of a region is also its fallback, so it must be a real row.
constexpr BootLanguageRow kBootLanguages[4][4] = {
    {{1, 16, 0}, {2, 18, 2}, {4, 19, 3}, {6, 26, 10}},
    {{1, 16, 0}, {5, 20, 4}, {-1, -1, -1}, {-1, -1, -1}},
    {{1, 16, 1}, {2, 18, 2}, {4, 19, 3}, {-1, -1, -1}},
    {{0, 4, 11}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}},
};

struct Bar {
  const char* mName;
  int32_t mX, mY, mW, mH;
  FEElement* FEFurniture::*mpSlot;
};
// Order matters: MakeFurniture hangs each bar under the one before it, and the title text under
// the vertical bar. Entries may share an image, but each needs its own slot.
constexpr Bar kTitleBars[] = {
    {"New/TOP", 0, 0, 512, 128, &FEFurniture::mpTop},
    {"New/WSTOP", 0, 0, 512, 128, &FEFurniture::mpWideTop},
    {"New/Filler", 0, 0, 512, 1, &FEFurniture::mpFillerTop},
    {"New/Horizont", 0, 65, 512, 16, &FEFurniture::mpHorizontTop},
    {"New/Bottom", 0, 440, 512, 32, &FEFurniture::mpBottom},
    {"New/Filler", 0, 471, 512, 40, &FEFurniture::mpFillerBottom},
    {"New/Horizont", 89, 419, 423, 16, &FEFurniture::mpHorizontRaised},
    {"New/Horizont", 0, 419, 512, 16, &FEFurniture::mpHorizontLow},
    {"New/Vertical", 80, 64, 16, 384, &FEFurniture::mpVertical},
};

// In chain order; team numbers run the other way (Ferrari is team 0).
constexpr const char* kBanners[kFETeamCount] = {
    "New/Team_Side_Banners/Toyota_Sidebanner",   "New/Team_Side_Banners/Minardi_Sidebanner",
    "New/Team_Side_Banners/Arrows_Sidebanner",   "New/Team_Side_Banners/Benetton_Sidebanner",
    "New/Team_Side_Banners/Jaguar_Sidebanner",   "New/Team_Side_Banners/Bar_Sidebanner",
    "New/Team_Side_Banners/Jordan_Sidebanner",   "New/Team_Side_Banners/Sauber_Sidebanner",
    "New/Team_Side_Banners/Williams_Sidebanner", "New/Team_Side_Banners/Mclaren_Sidebanner",
    "New/Team_Side_Banners/Ferrari_Sidebanner",
};

void LoadingBar(float percent) { SetLoadingProgress(percent); }

// The first call of the program ignores the stored key and derives the language from region and
// system language. Later calls return the "Language" setting, which the hand-over wrote from the
// player's choice, so a return from an event keeps that choice.
int32_t BootLanguage() {
  if (gLanguageAsked && gpDataLog)
    if (const uint8_t* key = gpDataLog->GetAs<uint8_t>("Language")) return *key;
  gLanguageAsked = true;
  return FEBootLanguageFor(gFEConsoleRegion, gFESystemLanguage);
}

struct HintSpec {
  int32_t mX, mLabel;
  const char* mIcon;
  const char* mJapaneseIcon;
};
constexpr HintSpec kHints[kFEButtonHintCount] = {
    {434, 295, "New/Buttons/x", "New/Buttons/Circle"},      {55, 5, "New/Buttons/Triangle", "New/Buttons/x"},
    {315, 573, "New/Buttons/Square", "New/Buttons/Square"}, {173, 295, "New/Buttons/UD", "New/Buttons/UD"},
    {315, 5, "New/Buttons/LR", "New/Buttons/LR"},
};
constexpr int32_t kHintY = 426, kHintFrames = 10, kHintW = 24, kHintH = 32;

// Reads gFEFonts, so the fonts must be in place first. A failed widget does not stop the rest; the
// result only says whether all were made.
bool MakeWidgets() {
  FESharedWidgets& w = gFEWidgets;
  FEFont* font = gFEFonts[kFEFontHintSlot];
  w.mpTicker = CreateHelpTicker(406, 88, 426, 58, font);
  w.mpLogo = CreateLogoAnimation(43, 2, 90, 90);
  w.mpSplash = CreateSplashStills();
  bool ok = w.mpTicker && w.mpLogo && w.mpSplash;
  // The call stands left of ok so that an earlier failure cannot short-circuit it away.
  ok = CreateMessageDialog(&gFEMessageDialog, font) && ok;
  for (int i = 0; i < kFEButtonHintCount; ++i) {
    const HintSpec& h = kHints[i];
    w.mpHints[i] = CreateButtonHint(h.mX, kHintY, gFEJapaneseRegion ? h.mJapaneseIcon : h.mIcon, kHintFrames, h.mLabel,
                                    font, kHintW, kHintH);
    ok = ok && w.mpHints[i];
  }
  return ok;
}

bool MakeFurniture() {
  FEFurniture& f = gFEFurniture;
  bool ok = MakeWidgets();
  FEElement* parent = nullptr;
  for (const Bar& b : kTitleBars) {
    FEElement* e = CreateImageElement(parent, b.mName, b.mX, b.mY, b.mW, b.mH, 0, kTitleBarLayer);
    f.*b.mpSlot = e;
    ok = ok && e;
    // After a failure the next bar hangs under the last one that was made, so the chain stays in
    // one piece.
    if (e) parent = e;
  }
  f.mpTitle = CreateTextElement(f.mpVertical, 400, 38, kFEBlankText, gFEFonts[kFEFontTitleSlot], 0, -1);
  ok = ok && f.mpTitle;
  SendElementMessage(f.mpTitle, FEMSG_SETCOLOUR, 0, kTitleSecondColour);
  for (FEElement* e : {f.mpTop, f.mpWideTop, f.mpFillerTop, f.mpFillerBottom, f.mpBottom})
    SendElementMessage(e, FEMSG_SETDEPTH, kTopBarDepth);
  parent = nullptr;
  for (int i = 0; i < kFETeamCount; ++i) {
    // Only the head of the chain names a layer; the banners below it pass -1.
    FEElement* e = CreateImageElement(parent, kBanners[i], 0, 0, 88, 504, 0, parent ? -1 : kBannerLayer);
    ok = ok && e;
    if (!parent) f.mpBannerChain = e;
    if (e) parent = e;
    // Turns chain order into team order: with 11 teams, i = 0 fills slot 10 and i = 10 fills slot
    // 0.
    f.mpBanners[kFETeamCount - 1 - i] = e;
  }
  // Banners start invisible, and the fade values are set to 0 with them so that both agree.
  for (int t = 0; t < kFETeamCount; ++t) {
    SendElementMessage(f.mpBanners[t], FEMSG_SETALPHA, 0);
    gFENav.mBannerFade[t] = 0;
  }
  return ok;
}

void DestroyScreens() {
  // The head is read again on each pass, so the loop ends only because a deleted screen leaves the
  // list. The screens go before the furniture and widgets they share.
  while (FEScreen* s = FEScreenList()) {
    s->Shutdown();
    delete s;
  }
  FEFurniture& f = gFEFurniture;
  DestroyElement(f.mpRoot);
  DestroyElement(f.mpTop);
  DestroyElement(f.mpBannerChain);
  // Clears the pointers to the destroyed elements; the widgets get the same below.
  f = FEFurniture{};
  DestroyMessageDialog(&gFEMessageDialog);
  FESharedWidgets& w = gFEWidgets;
  DestroyHelpTicker(w.mpTicker);
  DestroyLogoAnimation(w.mpLogo);
  DestroySplashStills(w.mpSplash);
  for (FEButtonHint* h : w.mpHints) DestroyButtonHint(h);
  w = FESharedWidgets{};
  gFENav.mpActiveTop = nullptr;
}

// Empties the history, then pushes the first count slots, so the last one pushed is on top. With a
// count of 2, c is ignored.
void RebuildHistory(FEScreenSlot a, FEScreenSlot b, FEScreenSlot c, int count) {
  while (PopScreenHistory()) {
  }
  const FEScreenSlot slots[3] = {a, b, c};
  for (int i = 0; i < count; ++i) PushScreenHistory(gFEScreenSlots[slots[i]]);
}

// Set on the way back from an event: the pads are opened anew, so the first poll's controllers
// become the players' (the ones the menus took before the event are gone with the old reader).
bool gTakePlayersAtFirstPoll = false;

// Shapes the restored history for the mode just played, then goes back into it. Modes without a
// case use the history as it was kept.
void ReturnFromEvent() {
  gTakePlayersAtFirstPoll = true;
  const int32_t mode = GetFEVariable(kFEVarGameMode);
  switch (mode) {
    case kFEModeQuickRaceSeason:
      RebuildHistory(kFEScreenMain, kFEScreenQuickRace, kFEScreenRaceReview, 3);
      break;
    case kFEModeChallenge:
    case kFEModeSplitScreen:
      PopScreenHistory();
      break;
    case kFEModeSingleGP:
      if (GetFEVariable(kFEVarSingleGPInProgress) != 0) {
        // Only two screens are pushed here; the third argument is a filler.
        RebuildHistory(kFEScreenMain, kFEScreenSinglePlayer, kFEScreenMain, 2);
      } else if (PeekScreenHistory() && PeekScreenHistory() == gFEScreenSlots[kFEScreenChampionshipNewContinue]) {
        PopScreenHistory();
        PushScreenHistory(gFEScreenSlots[kFEScreenSinglePlayer]);
      }
      break;
    case kFEModeCustomGP:
    case kFEModeFullGP:
    case kFEModeTeamMateChallenge:
      RebuildHistory(kFEScreenMain, kFEScreenSinglePlayer, kFEScreenRaceReview, 3);
      break;
    case kFEModeDomination:
      // A domination season still in progress gets two entries and so leaves out the race review;
      // otherwise all three are pushed.
      RebuildHistory(kFEScreenMain, kFEScreenSinglePlayer, kFEScreenRaceReview,
                     GetFEVariable(kFEVarDominationInProgress) == 0 ? 3 : 2);
      break;
    case kFEModeMultiplayerSeason:
      RebuildHistory(kFEScreenMain, kFEScreenMultiplayer, kFEScreenRaceReview, 3);
      break;
    default:
      break;
  }
  GoBackScreen(false);
  FEScreen* shown = gFENav.mpNext;
  FEScreen* dialog = gFEScreenSlots[kFEScreenAutosaveAPleasewait];
  // Read after GoBackScreen, because the autosave dialog is attached to the root of the screen
  // that call chose.
  if (!gDemoBuild && mode >= 0 && mode <= kFEModeMultiplayerSeason && shown) BeginAutosave(dialog, shown->mpRoot);
}

void ChooseLandingScreen() {
  if (gFEFirstStart) {
    GotoScreen(gFEScreenSlots[kFEScreenLanguageSelect], false);
    PopScreenHistory();
    gFEFirstStart = 0;
    return;
  }
  ReturnFromEvent();
}

// Null for a port whose pad is not ready, so the array given to UpdateFrontend can hold null
// entries.
FEPadRecord* ReadyRecord(int port) {
  FEPadRecord* r = gFEPadReader.Record(port);
  return r && r->mState == kFEPadStateReady ? r : nullptr;
}

}  // namespace

int32_t FEBootLanguageFor(int32_t region, int32_t systemLanguage) {
  if (region < 0 || region > kRegionJapanese) region = 0;
  // Empty rows are skipped explicitly, or a system language of -1 would match one and return -1.
  // Example: region 1 with language 5 gives 4; with language 2 nothing matches and the first row
  // gives 0.
  for (const BootLanguageRow& row : kBootLanguages[region])
    if (row.mSystem != -1 && row.mSystem == systemLanguage) return row.mGame;
  return kBootLanguages[region][0].mGame;
}

int32_t FEGameInit() {
  DebugPrintf("Setting up Frontend...\n");
  gpFEVariables = &gFEVariableTable;
  const int32_t created = CreateFEVariableTable(gpFEVariables, kFEVariableCount);
  LoadingBar(45.0f);
  if (gDemoBuild && gFEFirstDemoRun) {
    if (gpDataLog)
      if (uint8_t* key = gpDataLog->GetAs<uint8_t>("AspectRatio"))
        *key = static_cast<uint8_t>(LauncherArguments.LaunchAspect);
    gFEFirstDemoRun = 0;
  }
  int32_t region = 0, language = 0;
  // Must come before SetMemoryCardRegion, which takes the region settled here.
  if (gFEPlatformLanguageQuery && gFEPlatformLanguageQuery(&region, &language)) {
    gFEConsoleRegion = region;
    gFESystemLanguage = language;
  }
  SetMemoryCardRegion(gFEConsoleRegion);
  LoadSaveIcons(kFESaveIconCount, kFESaveIcons);
  LoadingBar(50.0f);
  DebugPrintf("Done!\n");
  gUpdates = 0;
  gEventStarted = false;
  // Reports only whether the variable table was created; the later steps do not affect it.
  return created;
}

int32_t FEGameReinit() { return 1; }

// Its choices are handed over only when the render side built the frontend and restored its table:
// a table nobody filled would replace the event's settings (the attract demo's race) with a quick
// race.
void FEStartEventNow(bool handOver) {
  if (gEventStarted) return;  // the kernel changes state at its next update
  // Stays set until the next FEGameInit, so repeated calls send one request.
  gEventStarted = true;
  if (handOver && gFEActive) TransferFrontendSettingsToRace();
  GameStateRequestRecord race{StateWord(GameState::kRace)};
  if (gpMessageChains) SendRecord(REINIT_GAMESTATE, race);
}

// With no landing screen in the program's screen set there is no menu to run, and the launcher's
// attract mode (play mode 1, whose race the kernel has already set up) shows none: the frontend
// starts the event the settings already hold on its first tick.
void FEGameUpdate() {
  const bool attract = DemoMode && LauncherArguments.LaunchPlayMode == kFELaunchAttract;
  // gUpdates is counted only when there is no menu, because the || stops earlier otherwise. The
  // first such tick sees 0 and starts the event; later ticks return.
  if ((CurrentFEScreenSet().mFactories[kFEScreenLanguageSelect] && !attract) || gUpdates++ != 0) return;
  // The attract race was set up by the kernel: the frontend's table holds no choice to hand over.
  FEStartEventNow(!attract);
}

void FEGameClean() {
  FreeFEVariableTable(&gFEVariableTable);
  gFEActive = 0;
  ReleaseSaveIcons(kFESaveIconCount);
}

// Works in two passes: all screens and the furniture are created before the first Init, so an Init
// can rely on the slots and shared widgets. Any creation failure skips the Init pass, but the
// remaining creations still run.
int32_t SetupScreens() {
  int32_t ok = 1;
  const int32_t language = BootLanguage();
  SetLanguage(language);
  SetFEVariable(kFEVarLanguage, gFELanguage);
  gFEFurniture.mpRoot = CreateContainerElement(nullptr, nullptr, 0, 0, 0, 0, 0, -1);
  if (!gFEFurniture.mpRoot) ok = 0;
  const FEScreenSet& set = CurrentFEScreenSet();
  for (int slot = 0; slot < kFEScreenSlotCount; ++slot) {
    if (!set.mFactories[slot]) continue;  // not part of this build
    FEScreen* s = set.mFactories[slot]();
    gFEScreenSlots[slot] = s;
    if (!s) {
      ok = 0;
      continue;
    }
    // Tells the screen which slot entry points at it.
    s->mpSlot = &gFEScreenSlots[slot];
  }
  if (!MakeFurniture()) ok = 0;
  gFENav.mTheme = kFENoTheme;
  if (ok)
    for (FEScreen* s = FEScreenList(); s; s = s->mpNextScreen)
      if (!s->Init()) {
        ok = 0;
        break;
      }
  ApplyFEWideScreen(true);
  for (FEButtonHint* h : gFEWidgets.mpHints) ShowButtonHint(h, false, true);
  return ok;
}

void FERenderInit() {
  gFEPadReader.Open(kFEPadPorts, CurrentFEPadSource());
  LoadingBar(55.0f);
  gFESound.Start();
  LoadingBar(60.0f);
  gFEMovieController.Init(kFEMovieList);
  LoadingBar(65.0f);
  // A nonzero result means failure here, unlike SetupScreens. Both failures are only printed, and
  // start-up goes on.
  if (RegisterFEElementClasses()) DebugPrintf("Can't Init Frontend!\n");
  LoadingBar(70.0f);
  DebugPrintf("Setting up Screens...\n");
  if (!SetupScreens()) DebugPrintf("SetupScreens: Failed!\n");
  LoadingBar(80.0f);
  // Needs the screens from SetupScreens, since the history is kept by slot while they do not
  // exist.
  RestoreScreenHistoryFromSlots();
  SetUpFEModelScene(kFEModelList, kFEModelSceneWidth, kFEModelLayer);
  LoadingBar(90.0f);
  // Comes before the landing choice, which reads the game mode and progress variables.
  RestoreFrontendState();
  ChooseLandingScreen();
  SelectFEModel(kFEModelFirstCircuit);
  gFEModelScene.mEnabled = 1;
  gFEMovieController.Play(kFEMovieMain, 0);
  LoadingBar(95.0f);
  LoadingBar(100.0f);
  // Set last: FEStartEventNow and FERenderClean take it as the sign that the frontend is fully
  // built.
  gFEActive = 1;
}

void FERenderReinit() {}

void FERenderUpdate() {
  gFEPadReader.Poll();
  if (gTakePlayersAtFirstPoll) {
    // Has to follow the poll, which supplies the controllers, and precede UpdateFrontend.
    SnapshotControllers(gFEPadReader, &gFEMessageDialog.mSnapshot);
    gTakePlayersAtFirstPoll = false;
  }
  gFEMovieController.Update();
  FEPadRecord* pads[kFEPadPorts];
  for (int p = 0; p < kFEPadPorts; ++p) pads[p] = ReadyRecord(p);
  UpdateFrontend(pads, kFEPadPorts);
}

void FERenderClean() {
  // Makes a second call, or one without a completed FERenderInit, do nothing.
  if (!gFEActive) return;
  ShutDownFEModelScene();
  TransferFrontendSettingsToRace();
  // Must precede DestroyScreens, which deletes the screens the history refers to.
  KeepScreenHistoryBySlot();
  gFEMovieController.Quit();
  gFESound.Stop();
  gFEPadReader.Close();
  DestroyScreens();
  // After DestroyScreens, because the title, ticker, hints and dialog were created with these
  // fonts.
  ReleaseFEFonts();
  gFELocaleText.UnloadTable();  // its block is in FileSystemHeap, which the next state resets
  gFEActive = 0;
}
