/*
 * Owns the bridge's components as static objects and drives them through one BRIDGE_Main, which
 * holds a pointer to each. Init chains the components' message handlers when a race starts, ReInit
 * empties their stored samples, Update does the per-frame work, and Clean unchains the handlers.
 * Each step first reads a game state from the settings store and leaves the components alone
 * outside the race.
 */
#include "bridge/bridge_main.h"

#include "core/settings.h"

namespace {
// The components, built once at program start.
BRIDGE_Anim gAnim;
BRIDGE_PlayerCamera gPlayerCamera;
BRIDGE_Car gCar;
BRIDGE_Camera gCamera;
BRIDGE_Fade gFade;
BRIDGE_FlagOSD gFlagOSD;
BRIDGE_ForceFeedback gForceFeedback;
BRIDGE_InfoPanel gInfoPanel;
BRIDGE_OSDPanel gOSDPanel;
BRIDGE_Panel gPanel;
BRIDGE_ParticleX gParticleX;
BRIDGE_PauseMenu gPauseMenu;
BRIDGE_PitInteraction gPitInteraction;
BRIDGE_Prop gProp;
BRIDGE_RaceTime gRaceTime;
BRIDGE_Split gSplit;
BRIDGE_Chopper gChopper;
BRIDGE_NoController gNoController;
BRIDGE_UnsupportedController gUnsupportedController;
BRIDGE_Marker gMarker;
BRIDGE_Weather gWeather;
// Defined after the components, so within this file they are constructed before it and destroyed
// after it.
BRIDGE_Main gBridgeMain;
}  // namespace

// The address is a constant, so this pointer is already set while other static objects are being
// constructed.
BRIDGE_Main* gpBridgeMain = &gBridgeMain;
s32 PlayerSpeedMph = 0;
u8 PlayerGear = 0;

GameState BridgeReadState(const char* key) {
  return FromStateWord<GameState>(SettingS32(key, StateWord(GameState::kFrontend)));
}

BRIDGE_Main::BRIDGE_Main()
    : mpAnim(&gAnim),
      mpPlayerCamera(&gPlayerCamera),
      mpCar(&gCar),
      mpCamera(&gCamera),
      mpFade(&gFade),
      mpFlagOSD(&gFlagOSD),
      mpForceFeedback(&gForceFeedback),
      mpInfoPanel(&gInfoPanel),
      mpOSDPanel(&gOSDPanel),
      mpPanel(&gPanel),
      mpParticleX(&gParticleX),
      mpPauseMenu(&gPauseMenu),
      mpPitInteraction(&gPitInteraction),
      mpProp(&gProp),
      mpRaceTime(&gRaceTime),
      mpSplit(&gSplit),
      mpChopper(&gChopper),
      mpNoController(&gNoController),
      mpUnsupportedController(&gUnsupportedController),
      mpMarker(&gMarker),
      mpWeather(&gWeather) {}

// Components are chained only in the race, while mInitCount counts every call.
void BRIDGE_Main::Init() {
  ++mInitCount;
  if (BridgeReadState("GameState") == GameState::kRace) {
    mpAnim->Init();
    mpPlayerCamera->Init();
    mpCar->Init();
    mpCamera->Init();
    mpFade->Init();
    mpFlagOSD->Init();
    mpForceFeedback->Init();
    mpInfoPanel->Init();
    mpOSDPanel->Init();
    mpPanel->Init();
    mpParticleX->Init();
    mpPauseMenu->Init();
    mpPitInteraction->Init();
    mpProp->Init();
    mpRaceTime->Init();
    mpChopper->Init();
    mpNoController->Init();
    mpUnsupportedController->Init();
    mpMarker->Init();
    mpWeather->Init();
  }
  // ReInit tests the state itself, so this call does nothing outside the race. In the race it
  // resets components whose own Init may already have done so, which does no harm.
  ReInit();
}

void BRIDGE_Main::ReInit() {
  // Only stored data is reset here; the handlers stay chained, so a restart within the race needs
  // no new Init.
  if (BridgeReadState("GameState") != GameState::kRace) return;
  mpAnim->Reset();
  mpPlayerCamera->Reset();
  mpCar->Reset();
  mpCamera->Reset();
  mpFade->Reset();
  mpFlagOSD->Reset();
  mpForceFeedback->Reset();
  mpInfoPanel->Reset();
  mpOSDPanel->Reset();
  mpPanel->Reset();
  mpParticleX->Reset();
  mpPauseMenu->Reset();
  mpPitInteraction->Reset();
  mpProp->Reset();
  mpRaceTime->Reset();
  mpChopper->Reset();
  mpNoController->Reset();
  mpUnsupportedController->Reset();
  mpMarker->Reset();
  mpWeather->Reset();
}

void BRIDGE_Main::Clean() {
  // This test must match the one in Init: handlers are unchained only when the state being left is
  // the one that chained them.
  if (BridgeReadState("PreviousGameState") != GameState::kRace) return;
  mpUnsupportedController->Clean();
  mpNoController->Clean();
  mpAnim->Clean();
  mpPlayerCamera->Clean();
  mpCamera->Clean();
  mpCar->Clean();
  mpFade->Clean();
  mpFlagOSD->Clean();
  mpForceFeedback->Clean();
  mpInfoPanel->Clean();
  mpOSDPanel->Clean();
  mpPanel->Clean();
  mpParticleX->Clean();
  mpPauseMenu->Clean();
  mpPitInteraction->Clean();
  mpProp->Clean();
  mpRaceTime->Clean();
  mpChopper->Clean();
  mpMarker->Clean();
  mpWeather->Clean();
}

void BRIDGE_Main::Update() {
  // BRIDGE_Panel and the two controller notices are not called below, because they work out their
  // results in their getters. mUpdateCount therefore counts race frames only.
  if (BridgeReadState("GameState") != GameState::kRace) return;
  ++mUpdateCount;
  mpAnim->Update();
  mpPlayerCamera->Update();
  mpCar->Update();
  mpCamera->Update();
  mpFade->Update();
  mpFlagOSD->Update();
  mpForceFeedback->Update();
  mpInfoPanel->Update();
  mpOSDPanel->Update();
  mpPauseMenu->Update();
  mpPitInteraction->Update();
  mpProp->Update();
  mpRaceTime->Update();
  mpChopper->Update();
  mpMarker->Update();
  mpWeather->Update();
}
