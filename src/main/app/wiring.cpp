#include "main/app/wiring.h"
#include "input/controller_assignment.h"

#include <algorithm>
#include <cstring>

#include "ai/ai_links.h"
#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "anim/anim_player.h"
#include "anim/anim_render_modules.h"
#include "anim/animation_manager.h"
#include "anim/driver_puppet.h"
#include "bridge/bridge_car.h"
#include "bridge/bridge_main.h"
#include "cameras/camera_queries.h"
#include "cameras/camera_words.h"
#include "cameras/game_cameras.h"
#include "cameras/pit_cameras.h"
#include "cameras/player_views.h"
#include "cameras/script_player.h"
#include "commentary/commentary_world.h"
#include "core/kernel.h"
#include "core/launcher_args.h"
#include "core/paged_window.h"
#include "core/platform_system.h"
#include "core/system_clock.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_variables.h"
#include "frontend/frontend_links.h"
#include "game/circuit_info.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/game_module.h"
#include "game/gameplay_modes.h"
#include "game/mode_manager.h"
#include "game/rules/game_breakers.h"
#include "game/rules/pit_interaction.h"
#include "game/rules/pit_manager.h"
#include "game/rules/race_rules.h"
#include "game/rules/slipstream.h"
#include "game/rules/split_lines.h"
#include "game/rules/weather.h"
#include "game/sessions/demo_loop.h"
#include "game/sessions/race.h"
#include "game/sessions/session_common.h"
#include "game/settings_access.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"
#include "gameaudio/commentary_playback.h"
#include "input/local_input_main.h"
#include "input/platform_input_services.h"
#include "main/app/anim_wiring.h"
#include "main/app/challenge_links.h"
#include "main/app/fe_links.h"
#include "main/app/link_check.h"
#include "main/app/osd_wiring.h"
#include "main/app/render_links.h"
#include "main/app/render_wiring.h"
#include "main/app/replay_wiring.h"
#include "main/app/rules_wiring.h"
#include "main/app/scenery_wiring.h"
#include "movie/in_game_movie.h"
#include "physics/ground_query.h"
#include "physics/physics_game.h"
#include "physics/physics_handlers.h"
#include "physics/player_control.h"
#include "platform/ee/clock.h"
#include "render/engine/loading_picture.h"
#include "render/engine/platform_render_services.h"
#include "render/engine/render_root.h"
#include "render/engine/texture.h"
#include "render/osd/in_game_menu.h"
#include "render/scene/glow_tag_render.h"
#include "render/scene/particle_manager.h"
#include "render/scene/scene_modules.h"
#include "render/scene/scenery_links.h"
#include "render/scene/small_modules.h"
#include "render/scene/tyre_marks.h"
#include "render/scene/wet_track_render.h"
#include "replay/replay_manager.h"

namespace {

LOCALINPUTMAIN_CLASS* Input() { return ConstructLocalInputMain(); }

// The game audio's data-source switches.
void SetAudioSources(s32 first, s32 second, s32 third) {
  AudioSourceSwitches[0] = first;
  AudioSourceSwitches[1] = second;
  AudioSourceSwitches[2] = third;
}

void ChallengeSetUp() {
  LoadChallengeFiles();
  SetChallengeRoundAndDriver();
  ForceChallengeSettings();
}

void GetRaceInfo(KernelRaceInfo* info) {
  info->mPlayerViews = GetPlayerViewCount();
  info->mpTrackFolder = GetCircuitTrackDir();
  info->mpCircuitName = GetCircuitName();
  info->mpTeamName = GetPlayerTeam(0);
  info->mPitLaneLeft = GetCircuitPitsOnLeft();
  // Guess: the challenge's switch that keeps the side animations is its interactive pit-stop
  // word (the side packs hold the pit crew).
  info->mChallengeAnimSwitch = gChallengeSetup.mFlags.mInteractivePits != 0 ? 1 : 0;
}

bool AIGridAndPitsTables(AIGridAndPits* out) {
  static_assert(sizeof(AIPlacement) == sizeof(GridPlacement));
  if (!gpGridHeader) return false;
  out->mpGrid = reinterpret_cast<const AIPlacement*>(gpGridSlots);
  out->mpGarages = reinterpret_cast<const AIPlacement*>(gpGarages);
  out->mpPitBoxes = reinterpret_cast<const AIPlacement*>(gpPitBoxes);
  out->mGridCount = static_cast<int32_t>(gpGridHeader->mGridCount);
  out->mGarageCount = static_cast<int32_t>(gpGridHeader->mGarageCount);
  out->mPitBoxCount = static_cast<int32_t>(gpGridHeader->mPitBoxCount);
  return true;
}

int32_t AISplitLines(AISplitLine* out, int32_t max) {
  const SplitManager* splits = GetGame()->mpSplitManager;
  if (!splits || !splits->mpSplits) return 0;
  int32_t n = 0;
  for (; n < splits->mSplitCount && n < max; ++n) {
    const SplitRecord& r = splits->mpSplits[n];
    out[n] = AISplitLine{r.mKind, r.mAX, r.mAZ, r.mBX, r.mBZ};
  }
  return n;
}

// The weather module's forecast with its spread parameter set for the one call.
float AIForecastWetness(float minutes, float spread) {
  CWEATHER_MANAGER* weather = GetGame()->mpWeatherManager;
  if (!weather) return 0.0f;
  const float kept = weather->mCertainty;
  weather->mCertainty = spread;
  const WeatherRecord* r = weather->Forecast(minutes);
  weather->mCertainty = kept;
  float values[19] = {};
  if (r) std::memcpy(values, r, std::min(sizeof values, sizeof *r));
  return 1.0f - values[18];
}

bool AIChallenge(AIChallengeTask* out) {
  if (GetGameplayMode() != GAMEPLAYMODE_CHALLENGE) return false;
  out->mIndex = gChallengeSetup.mDiscipline;
  out->mLevel = gChallengeSetup.mLevel;
  out->mCarCount = gChallengeSetup.mpAICars ? gChallengeSetup.mAICount : 0;
  out->mpCars = reinterpret_cast<const AIChallengeCar*>(gChallengeSetup.mpAICars);
  return true;
}

void InstallAIWorldLinks() {
  gAIWorldLinks.mGameplayMode = [] { return static_cast<int32_t>(GetGameplayMode()); };
  gAIWorldLinks.mRoundNumber = GetRoundNumber;
  gAIWorldLinks.mCarContact = [] { return static_cast<int32_t>(CarContactSwitch); };
  gAIWorldLinks.mGridAndPits = AIGridAndPitsTables;
  gAIWorldLinks.mSplitLines = AISplitLines;
  gAIWorldLinks.mForecastWetness = AIForecastWetness;
  gAIWorldLinks.mTeamMateCarNumber = GetTeamMateCarNumber;
  gAIWorldLinks.mChallengeTask = AIChallenge;
  // The chequered-flag waver's placement (the animation's placement file of the circuit).
  gAIWorldLinks.mFlagMarshalPosition = [](Vec4* out) {
    Game* g = PeekGame();
    const AnimPlacementRecord* r =
        g && g->mpAnimationManager ? g->mpAnimationManager->mCheqFlag.GetPlacement() : nullptr;
    if (!r) return false;
    *out = V4(r->mPosition[0], r->mPosition[1], r->mPosition[2], 1.0f);
    return true;
  };
}

const char* CircuitNameOfRound(s32 round) {
  return round >= 0 && round < kCircuitCount ? kCircuitTable[round].mName : nullptr;
}

// The cameras' reads of the game side, and the game breakers' switch of the television director.
void InstallCameraQueries() {
  gCameraQueries.mGameplayMode = [] { return static_cast<s32>(GetGameplayMode()); };
  gCameraQueries.mSlipstreamView = [](s32 view, f32* kick, f32* shake) {
    const CSLIPSTREAM_MANAGER& slipstream = *GetGame()->mpSlipstreamManager;
    *kick = slipstream.mKick[view];
    *shake = slipstream.mShake[view];
  };
  gCameraQueries.mCircuitShortName = [] { return GetCircuitShortName(); };
  gCameraQueries.mPitsOnLeft = [] { return static_cast<s32>(GetCircuitPitsOnLeft()); };
  gCameraQueries.mAIWorldActive = [] { return static_cast<s32>(gAIWorld.IsActive()); };
  gCameraQueries.mCentreLineProject = [](s32 n, const f32* p, f32* distance, f32* lateral) {
    const cAI_CentreLine& line = gAIWorld.GetCentreLine(n);
    if (line.IsEmpty()) return false;
    cAI_TrackPosEntry entry;
    line.Project(V4(p[0], p[1], p[2], 1.0f), nullptr, entry, true, 0);
    *distance = entry.mDistance;
    *lateral = entry.mLateral;
    return entry.mValid != 0;
  };
  gCameraQueries.mCentreLinePoint = [](s32 n, f32 distance, f32 lateral, f32* out) {
    const cAI_CentreLine& line = gAIWorld.GetCentreLine(n);
    if (line.IsEmpty()) return false;
    const Vec4 p = line.GetPosition(distance, lateral);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    return true;
  };
  gCameraQueries.mTrackLength = [] { return gAIWorld.GetCentreLine(0).mLength; };
  gGameBreakerQueries.mForceTVDirector = [](int on) { ForceTVDirector = on; };
  gScriptPlayerQueries.mPlayerCar = [] { return static_cast<s32>(PlayerDriverNum(0, 0)); };
  gScriptPlayerQueries.mRoundNumber = [] { return static_cast<s32>(GetRoundNumber()); };
  // The quick race's introduction picks its wet shots from the session's weather.
  gScriptPlayerQueries.mQuickRaceWet = [] { return static_cast<s32>(SettingU8("WeatherState", 0) != 0); };
  gScriptPlayerQueries.mQuickRaceMode = [] {
    const int32_t m = GetGameplayMode();
    return static_cast<s32>(m == GAMEPLAYMODE_QUICKRACE || m == GAMEPLAYMODE_OVERTAKINGONSLAUGHT ||
                            m == GAMEPLAYMODE_QUICKRACESEASON);
  };

  // The pit cameras' garages, and the close framing the demo loop asks for after its chequered flag.
  gCameraQueries.mGarage = [](s32 garage, f32* position, f32* direction) {
    const GridPlacement* g = Garage(garage);
    if (!g) return false;
    std::memcpy(position, g->mPosition, sizeof g->mPosition);
    std::memcpy(direction, g->mDirection, sizeof g->mDirection);
    return true;
  };
  gCameraQueries.mCloseFraming = [] { return static_cast<s32>(CloseFramingRequest); };
  // The demo loop's camera re-selection pair: the chequered-flag shot and the refocus on the
  // leader after a television transition.
  gCameraQueries.mDemoCameraRequest = [] { return static_cast<s32>(FinishShotActive != 0 || LeaderRefocused != 0); };
  // The mode manager's script-running word: its circuit introduction plays from the session's
  // start until the circuit presentation places the car.
  gCameraQueries.mScriptRunning = [] {
    return static_cast<s32>(gScriptPlayer.mIntroduction != 0 && gScriptPlayer.Loaded() != 0);
  };
}

// What game audio reads of the sessions, the AI and the frontend.
void InstallGameAudioQueries() {
  GameAudio::GameAudioQueries& q = GameAudio::gGameAudioQueries;
  q.mGameplayMode = [] { return static_cast<s32>(GetGameplayMode()); };
  q.mSinglePlayerMode = [] { return IsSinglePlayerMode(); };
  q.mHumanPlayerCount = [] { return static_cast<s32>(GetPlayerCount()); };
  q.mPlayerTeam = [](s32 player) {
    int32_t team = -1;
    GetPlayerTeam(player, &team);
    return static_cast<s32>(team);
  };
  q.mPlayerCar = [](s32 player) {
    return player < static_cast<s32>(GetPlayerCount()) ? static_cast<s32>(PlayerDriverNum(player, -1)) : -1;
  };
  q.mDemoRace = [] { return DemoRaceFlag != 0; };
  q.mPlayerWonRace = [] { return PlayerWonRaceFlag != 0; };
  q.mCarPlayerControlled = [](s32 car) { return AIIsCarPlayerControlled(car); };
  q.mPlayerCarOverBridge = [] { return AIIsPlayerCarOverBridge(); };
  q.mFrontendVariable = [](s32 number) { return static_cast<s32>(GetFEVariable(number)); };
  q.mLastPlayerStanding = [] { return IsLastPlayerStanding(); };
  // A player is out of a last-man-standing race once the lap of elimination is kept for it.
  q.mPlayerEliminated = [](s32 player) {
    return player >= 0 && player < kPlayerCount && gEliminationState.mFinalLaps[player] != 0 ? 1 : 0;
  };
  q.mPitFlag = [](s32 car, GameAudio::PitFlag flag) {
    static constexpr int kCounter[] = {kPitEntered, kPitStoppedInBox, kPitToldToLeave};
    const int which = static_cast<int>(flag);
    if (car < 0 || car >= kCarCount || which < 0 || which > 2) return 0;
    return static_cast<s32>(PitInteractionCounters[car][kCounter[which]]);
  };
  // The marker board a car knocked over is heard from where it stood.
  q.mPlacedObjectPosition = [](s32 index, f32* position) {
    Vec4 p;
    if (!PlacedObjectCentre(index, &p)) return false;
    position[0] = p.x, position[1] = p.y, position[2] = p.z, position[3] = 1.0f;
    return true;
  };
}

// The "metrics" launcher word's frame metrics: each displayed frame's length in scan lines (the
// console's horizontal-blank timer) since the previous one, under the round number + 1 in the race
// and 0 in the frontend; nothing in the start-up state, where no frame is drawn.
void AddRenderFrameMetric() {
  static u64 previous = 0;
  const u64 now = ee::ClockCycles();
  const u64 since = previous ? now - previous : 0;
  previous = now;
  const s32 state = SettingS32("GameState", StateWord(GameState::kFrontend));
  if (!gpPlatformSystem || !gpPlatformSystem->mMetrics || since == 0 || state == StateWord(GameState::kStartUp)) return;
  const double rate = ee::ClockFieldRate();
  const double linesPerField = rate < 55.0 ? 312.5 : 262.5;
  const double lines = static_cast<double>(since) * rate * linesPerField / static_cast<double>(ee::kCpuClockHz);
  AddFrameMetric(state == StateWord(GameState::kRace) ? GetRoundNumber() + 1 : 0, static_cast<s32>(lines));
}

KernelModules MakeModules() {
  KernelModules m;
  m.mInputInit = [] { Input()->Init(); };
  m.mInputReinit = [] { Input()->Reinit(); };
  m.mInputClean = [] { Input()->Clean(); };
  m.mInputUpdate = [] { Input()->Update(); };
  m.mInputShutdown = [] { Input()->Shutdown(); };
  m.mAudioInit = [] { gpAudioMain->Init(); };
  m.mAudioSetOutputMode = [](s32 mode) { gpAudioMain->SetAssertHalt(mode); };
  m.mAudioReInit = [] { gpAudioMain->ReInit(); };
  m.mAudioClean = [] { gpAudioMain->Clean(); };
  m.mAudioUpdate = [] { gpAudioMain->Update(); };
  m.mSetAudioSources = SetAudioSources;
  m.mEnsureGame = [] {
    // The poll never ends the loop while the game-state keeper has not run its first init.
    gPlatformLinks.mpStartupWord = &GetGame()->mpTempFE->mFirstInit;
    CheckModuleWiringAtStartUp();
  };
  m.mGameInit = [] { GameInit(GetGame()); };
  m.mGameReinit = [] { GameReinit(GetGame()); };
  m.mGameClean = [] { GameClean(GetGame()); };
  m.mGameUpdate = [] { GameUpdate(GetGame()); };
  m.mRenderInit = [] { RenderInit(GetRenderWorld()); };
  m.mRenderReinit = [] { RenderReinit(GetRenderWorld()); };
  m.mRenderClean = [] { RenderClean(GetRenderWorld()); };
  m.mRenderUpdate = [] {
    AddRenderFrameMetric();
    RenderUpdate(GetRenderWorld());
  };
  // The particle tables come from RenderHeap, which the render Init just opened.
  m.mBridgeInit = [] {
    BridgeSetParticleHeap(EngineTextureManager::Heap());
    gpBridgeMain->Init();
  };
  m.mBridgeReInit = [] { gpBridgeMain->ReInit(); };
  m.mBridgeClean = [] { gpBridgeMain->Clean(); };
  m.mBridgeUpdate = [] { gpBridgeMain->Update(); };
  m.mDemoRaceSetUp = DemoModeSetUp;
  m.mGetTime = [] { return gpPlatformSystem ? gpPlatformSystem->GetTime() : 0.0f; };
  m.mGetFieldRate = [] { return gpPlatformSystem ? gpPlatformSystem->GetFieldRate() : 50.0f; };
  m.mBootDevice = [] { return BootDevice; };
  m.mNtscDisplay = [] { return NtscDisplay; };
  m.mRegionTextWord = [] { return RegionTextWord; };
  m.mLanguage = [] { return gpPlatformSystem ? gpPlatformSystem->mLanguage : 1; };
  m.mForceNtsc = [] { return gpPlatformSystem ? gpPlatformSystem->mForceNtsc : 0; };
  m.mDevicePrefix = []() -> const char* { return DevicePrefix; };
  m.mBootPictureFlag = []() -> s32* { return &BootPictureShown; };
  m.mGameplayMode = [] { return static_cast<s32>(GetGameplayMode()); };
  m.mChallengeDiscipline = [] { return static_cast<s32>(gChallengeSetup.mDiscipline); };
  m.mChallengeLevel = [] { return static_cast<s32>(gChallengeSetup.mLevel); };
  m.mChallengeSetUp = ChallengeSetUp;
  m.mGetRaceInfo = GetRaceInfo;
  m.mProgressBlock = []() -> const u8* {
    const GameDataRecord* data = GetGameData();
    return data ? data->mpProgressBlock.Get() : nullptr;
  };
  return m;
}

const KernelModules kRealModules = MakeModules();

// The answers the game singleton's members take as it builds them.
void InstallGameMembers() {
  PhysicsGameQueries& pq = gProgramPhysicsQueries;
  pq.mGetGameplayMode = [] { return static_cast<s32>(GetGameplayMode()); };
  pq.mAISetCarPosition = AISetCarPosition;
  pq.mAIGetCarPosition = AIGetCarPosition;
  pq.mAIIsCarOverlapping = AIIsCarOverlapping;
  pq.mAIAutoRecoverCar = AIAutoRecoverCar;
  pq.mPlayerTeamTier = GetPlayerTeamTier;
  InstallSceneryPhysicsQueries(pq);
  pq.mSlipstream = [](s32 car) { return SlipstreamPhysicsInputs(*GetGame()->mpSlipstreamManager, car); };
  PlayerControlQueries& cq = gProgramCarControlQueries;
  cq.mPlayerTeamTier = GetPlayerTeamTier;
  cq.mHasWheel = [](s32 player) {
    ControllerAssignment* ca = GetControllerAssignment();
    return ca && ca->GetControllerType(player, kSourceWheel) != kControllerNone;
  };
  cq.mSlipstreamState = [](s32 car) {
    return static_cast<s32>(SlipstreamPhysicsState(*GetGame()->mpSlipstreamManager, car));
  };
  gGameClockQueries.mBaseLineLapTime = AIGetBaseLineLapTime;
  gGameClockQueries.mFirstPlayerLapFraction = AIGetFirstPlayerLapFraction;
  gGameClockQueries.mCarRacePosition = AIGetCarRacePosition;
  gGameClockQueries.mRaceFinished = [] { return RaceFinishedFlag; };
  gGameClockQueries.mHumanCarWithoutPlayer = [](s32 car) {
    // The car's state record as the bridge holds it: a human-driven car that no player controls.
    CarUpdateData* record = nullptr;
    BRIDGE_Car* cars = gpBridgeMain ? gpBridgeMain->GetCar() : nullptr;
    if (!cars || !cars->GetCarRecord(car, &record) || !record) return false;
    return record->mPlayerControlled == 1 && record->mPlayerNumber == -1;
  };
  // The tow test reads the slipstream manager's own tuning (its difficulty follows the mode).
  gRaceControlSlipstreamTuning = [](int difficulty) {
    const Game* g = PeekGame();
    return g && g->mpSlipstreamManager ? SlipstreamRaceControlTuning(*g->mpSlipstreamManager)
                                       : SlipstreamRaceControlTuning(difficulty);
  };
  // A car parked at the end of a session has every part fitted again on its physics car.
  gpMarkCarPartsFitted = [](int32_t car) {
    PhysicsGame* physics = gpPhysicsGame;
    const s32 slot = physics ? physics->SlotOfCar(car) : -1;
    if (slot < 0 || physics->mSlotToCar[slot] != car) return;
    if (physics->SlotType(slot) > 0 && slot < kPlayerCount) {
      for (u32& attached : physics->mPlayers[slot].mCar.mPartAttached) attached = 1;
    } else if (physics->SlotType(slot) == -1) {
      for (u32& attached : physics->mAICars[slot].mPartAttached) attached = 1;
    }
  };
  // The single-player time grows while the AI world's record of the first human car says a
  // player drives it.
  gpFirstHumanCarPlayerControlled = [] {
    const cAI_Car* car = gAIWorld.GetCar(gGameplayModeState.mHumanCars[0]);
    return car != nullptr && car->mType == 1;
  };
  InstallAIWorldLinks();
  InstallCameraQueries();
  InstallGameAudioQueries();
}

// The in-game movies' sound plays through the audio engine the game audio module runs.
void InstallMovieLinks() {
  gInGameMovieLinks.mAudioBody = [] { return gpAudioMain ? gpAudioMain->GetAudioBody() : nullptr; };
  // The first in-game movie starts the mixer unless the audio module has already started it.
  gInGameMovieLinks.mActivateMixer = [] {
    auto* audio = static_cast<CAudioMain*>(gpAudioMain);
    if (audio && !(audio->mFlags & CAudioMain::kFlagMixerActive)) audio->ActivateMixer();
  };
}

}  // namespace

void InstallModuleWiring() {
  gPlatformLinks.mpDemoExitRequested = &DemoExitRequested;
  gPlatformLinks.mpLaunchLanguage = &LauncherArguments.LaunchLanguage;
  gPlatformLinks.mpTrackFolder = TrackFolder;
  gPlatformLinks.mpInGameMenuShown = &InGameMenuShown;
  InstallRenderPlatformServices();
  InstallInputPlatformServices();
  InstallGameMembers();
  InstallRuleQueries();
  InstallReplayWiring();
  InstallFrontendLinks();
  InstallFrontendRenderLinks();
  InstallMovieLinks();
  InstallFrontendShowLinks();
  Kernel::SetModules(&kRealModules);
  SetFrameMetricsCircuitNames(CircuitNameOfRound);
  SetPagedGameplayModeQuery([] { return static_cast<s32>(GetGameplayMode()); });
  SetLoadingScreenGraphics(&kRenderLoadingScreenGraphics);
  InstallSceneRenderModules(GetRenderWorld());
  InstallOSDWiring();
  InstallSceneryRenderQueries();
  InstallRenderWiring();
  InstallScriptEffectLinks();
  InstallRenderLinks();
  // A custom championship's rounds: the round count its season record in the save took from the
  // calendar when it started; the full season while no record holds one.
  GameUpdateCommentary::gCommentaryQueries.mCustomChampionshipRounds = [] {
    constexpr int32_t kFullSeason = 17;
    const uint8_t* save = FEZethSaveGame();
    const int32_t rounds = save ? save[zeth::kSeasonCustomGP + kSeasonRoundCount] : 0;
    return rounds > 0 ? rounds : kFullSeason;
  };
  gParticleQueries.mFocusCar = [] { return static_cast<s32>(PlayFocusCar); };
  // The tyre marks' ground point: the physics' own ground, over every class. This physics' ground
  // classes are track and run-off rather than levels, so the car's shadow-state byte selects none.
  TYREMARK::gTyreMarkQueries.mGroundPoint = [](const f32 position[4], f32 point[4], f32 normal[4], u8* surface, u8) {
    const Vec4 at = V4(position[0], position[1], position[2], 1.0f);
    GroundHit hit;
    const GroundQuery* ground = gpPhysicsGame ? gpPhysicsGame->mpGround : nullptr;
    if (ground) {
      if (!ground->QueryGround(at, &hit)) return false;
    } else {
      hit.mPoint = V4(at.x, 0.0f, at.z, 1.0f);
      hit.mNormal = V4(0.0f, 1.0f, 0.0f);
    }
    const f32 p[4] = {hit.mPoint.x, hit.mPoint.y, hit.mPoint.z, 1.0f};
    const f32 n[4] = {hit.mNormal.x, hit.mNormal.y, hit.mNormal.z, 0.0f};
    std::memcpy(point, p, sizeof p);
    std::memcpy(normal, n, sizeof n);
    *surface = hit.mSurface;
    return true;
  };
  gRenderWorldQueries.mHandOverGlowTags = [] { SetGlowTagRenderer(&gGlowTagRender); };
  gRenderWorldQueries.mGameplayRenderHook = GameplayModesRenderInit;
  // A tyre set chosen while the race's tyre-choice menu runs is fitted at once.
  TyreChangeDelayHandler::sInTyreChoicePhase = [] {
    Game* g = PeekGame();
    return g && g->mpModeManager && g->mpModeManager->mSessionType == SessionType::RACE &&
           g->mpModeManager->mRace.mPhase == RACE_PHASE_TYRE_CHOICE;
  };
  gSceneryLinks.PlayerIndexOfCar = [](s32 car) -> s32 { return GetPlayerIndexOfCar(car); };
  gSceneryLinks.DemoMode = [] { return DemoRaceFlag != 0; };
  gSceneryLinks.ReplayMode = [] { return static_cast<s32>(gReplayShared.mMode); };
  gSceneryLinks.GameplayMode = [] { return static_cast<s32>(GetGameplayMode()); };
  // The commentary playback's exclusions: the language of the text table in use and the region.
  GameAudio::gCommentaryTextLanguage = [] {
    Game* g = PeekGame();
    return g ? static_cast<s32>(g->mLocaleText.mLanguage) : 0;
  };
  GameAudio::gCommentaryJapaneseRegion = [] { return IsJapaneseRegion(); };
  // The animation's pose evaluators behind the bridge's skeleton and root hand-overs, and its
  // module check behind the render side's module announcer (which knows the size it loaded).
  InstallAnimationBridgeHooks();
  gSceneryLinks.CheckAnimationModule = [](void* data) {
    const cRESOURCE& r = TheAnimModuleLoader().mResource;
    return data != nullptr && data == r.mpData && r.GetSize() > 0 &&
           AnimModule::Check(data, static_cast<u32>(r.GetSize()));
  };
  // The animated characters and the driver puppets: their render members, and the pit manager's
  // teleport dropping a driver's pending gesture.
  InstallAnimRenderModules(GetRenderWorld());
  // The pit lane's backfire: a sound category is asked for by the audio module's category slot.
  gPitManagerQueries.mHasSoundCategory = [](int32_t slot) {
    return gpAudioMain && gpAudioMain->GetCategory(slot) != 0;
  };
  gPitManagerQueries.mPlayEvent = [](int32_t event, int32_t slot, const float position[4]) {
    if (gpAudioMain)
      gpAudioMain->PlayAt(0, gpAudioMain->GetCategory(slot), static_cast<u32>(event), position[0], position[1],
                          position[2]);
  };
  gRainQueries.mEnclosed = [] { return gpAudioMain && gpAudioMain->IsUnderCover() != 0; };
  // Where a rain splash lands: the physics' ground on the vertical line through the point.
  gRainQueries.mGroundHeight = [](f32 x, f32 z, f32* y) {
    const GroundQuery* ground = gpPhysicsGame ? gpPhysicsGame->mpGround : nullptr;
    GroundHit hit;
    if (!ground || !ground->QueryGround(V4(x, 0.0f, z, 1.0f), &hit)) return false;
    *y = hit.mPoint.y;
    return true;
  };
  gPitManagerQueries.mClearPuppetRequest = [](int32_t car) {
    if (GetGame()->mpDriverPuppetMaster) GetGame()->mpDriverPuppetMaster->ClearPending(car);
  };
  InstallAnimQueries();
  InstallChallengeLinks();
}
