#include "main/app/wiring.h"

#include <algorithm>
#include <cstring>

#include "ai/ai_links.h"
#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "anim/anim_player.h"
#include "anim/anim_render_modules.h"
#include "anim/driver_puppet.h"
#include "bridge/bridge_car.h"
#include "bridge/bridge_main.h"
#include "cameras/camera_queries.h"
#include "cameras/camera_words.h"
#include "cameras/game_cameras.h"
#include "cameras/pit_cameras.h"
#include "cameras/player_views.h"
#include "cameras/script_player.h"
#include "core/kernel.h"
#include "core/launcher_args.h"
#include "core/paged_window.h"
#include "core/platform_system.h"
#include "core/system_clock.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_variables.h"
#include "frontend/frontend_links.h"
#include "game/circuit_info.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/game_foreign.h"
#include "game/game_module.h"
#include "game/gameplay_modes.h"
#include "game/rules/game_breakers.h"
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
#include "input/force_feedback.h"
#include "input/local_input_main.h"
#include "input/platform_input_services.h"
#include "main/app/anim_wiring.h"
#include "main/app/fe_links.h"
#include "main/app/osd_wiring.h"
#include "main/app/replay_wiring.h"
#include "main/app/rules_wiring.h"
#include "main/app/scenery_wiring.h"
#include "movie/in_game_movie.h"
#include "physics/car2ai_collision.h"
#include "physics/car_setups.h"
#include "physics/ground_query.h"
#include "physics/physics_game.h"
#include "physics/player_control.h"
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
  // No marshal placement reaches the AI: every car may be put back anywhere across the track.
  gAIWorldLinks.mFlagMarshalPosition = [](Vec4*) { return false; };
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
  gScriptPlayerQueries.mQuickRaceMode = [] {
    const int32_t m = GetGameplayMode();
    return static_cast<s32>(m == GAMEPLAYMODE_QUICKRACE || m == GAMEPLAYMODE_OVERTAKINGONSLAUGHT ||
                            m == GAMEPLAYMODE_QUICKRACESEASON);
  };

  // The pit cameras' garages, and the close framing the demo loop asks for after its chequered flag.
  static_assert(offsetof(CarTrackDistancesRecord, mPitLaneDistance) == kCarTrackDistancesPitLaneOffset);
  static_assert(sizeof(RosterRecord) == kLineupRecordSize && offsetof(RosterRecord, mGarage) == kLineupGarageOffset);
  gCameraQueries.mGarage = [](s32 garage, f32* position, f32* direction) {
    const GridPlacement* g = Garage(garage);
    if (!g) return false;
    std::memcpy(position, g->mPosition, sizeof g->mPosition);
    std::memcpy(direction, g->mDirection, sizeof g->mDirection);
    return true;
  };
  gCameraQueries.mCloseFraming = [] { return static_cast<s32>(CloseFramingRequest); };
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
  };
  m.mGameInit = [] { GameInit(GetGame()); };
  m.mGameReinit = [] { GameReinit(GetGame()); };
  m.mGameClean = [] { GameClean(GetGame()); };
  m.mGameUpdate = [] { GameUpdate(GetGame()); };
  m.mRenderInit = [] { RenderInit(GetRenderWorld()); };
  m.mRenderReinit = [] { RenderReinit(GetRenderWorld()); };
  m.mRenderClean = [] { RenderClean(GetRenderWorld()); };
  m.mRenderUpdate = [] { RenderUpdate(GetRenderWorld()); };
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

// The game singleton's members that other subsystems build are installed before it is built.
void InstallGameMembers() {
  GameForeignMember& carToAi = GameForeign(GameForeignId::GameCar2AIColHandler);
  carToAi.mInit = GameCar2AIColHandlerInit;
  carToAi.mReinit = GameCar2AIColHandlerReinit;
  carToAi.mUpdate = GameCar2AIColHandlerUpdate;
  carToAi.mClean = GameCar2AIColHandlerClean;
  GameForeignMember& setups = GameForeign(GameForeignId::CarSetupStore);
  setups.mConstruct = CarSetupStoreConstruct;
  setups.mInit = CarSetupStoreInit;
  setups.mReinit = CarSetupStoreInit;
  setups.mUpdate = CarSetupStoreUpdate;
  setups.mClean = CarSetupStoreClean;
  GameForeignMember& ffb = GameForeign(GameForeignId::ForceFeedbackManager);
  ffb.mConstruct = [] {
    ForceFeedbackManagerConstruct();
    gpForceFeedbackManager->mQueries.mpSlipstreamFeedbackSent = &SlipstreamFeedbackSent;
  };
  ffb.mInit = ForceFeedbackManagerInit;
  ffb.mReinit = ForceFeedbackManagerReset;
  ffb.mUpdate = ForceFeedbackManagerUpdate;
  ffb.mClean = ForceFeedbackManagerClean;
  GameForeignMember& physics = GameForeign(GameForeignId::PhysicsGame);
  physics.mConstruct = [] {
    PhysicsGameConstruct();
    gpPhysicsGame->mQueries.mGetGameplayMode = [] { return static_cast<s32>(GetGameplayMode()); };
    gpPhysicsGame->mQueries.mAISetCarPosition = AISetCarPosition;
    gpPhysicsGame->mQueries.mAIGetCarPosition = AIGetCarPosition;
    gpPhysicsGame->mQueries.mAIIsCarOverlapping = AIIsCarOverlapping;
    gpPhysicsGame->mQueries.mAIAutoRecoverCar = AIAutoRecoverCar;
    gpPhysicsGame->mQueries.mPlayerTeamTier = GetPlayerTeamTier;
    InstallSceneryPhysicsQueries(gpPhysicsGame->mQueries);
    gpPhysicsGame->mQueries.mSlipstream = [](s32 car) {
      return SlipstreamPhysicsInputs(*GetGame()->mpSlipstreamManager, car);
    };
  };
  physics.mInit = PhysicsGameInit;
  physics.mReinit = PhysicsGameReinit;
  physics.mUpdate = PhysicsGameUpdate;
  physics.mClean = PhysicsGameClean;
  GameForeignMember& control = GameForeign(GameForeignId::CarPosition);
  control.mConstruct = [] {
    CarPositionConstruct();
    gpCarPosition->mQueries.mPlayerTeamTier = GetPlayerTeamTier;
    gpCarPosition->mQueries.mSlipstreamState = [](s32 car) {
      return static_cast<s32>(SlipstreamPhysicsState(*GetGame()->mpSlipstreamManager, car));
    };
  };
  control.mInit = CarPositionInit;
  control.mReinit = CarPositionReinit;
  control.mUpdate = CarPositionUpdate;
  control.mClean = CarPositionClean;
  GameForeignMember& ai = GameForeign(GameForeignId::AIWorld);
  ai.mInit = AIWorldInit;
  ai.mReinit = AIWorldReinit;
  ai.mUpdate = AIWorldUpdate;
  ai.mClean = AIWorldClean;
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
  gRaceControlSlipstreamTuning = SlipstreamRaceControlTuning;
  InstallAIWorldLinks();
  InstallCameraQueries();
  InstallGameAudioQueries();
}

// The in-game movies' sound plays through the audio engine the game audio module runs.
void InstallMovieLinks() {
  gInGameMovieLinks.mAudioBody = [] { return gpAudioMain ? gpAudioMain->GetAudioBody() : nullptr; };
  // The audio module starts its mixer with the engine at Init, so the first movie finds it running.
  gInGameMovieLinks.mActivateMixer = [] {};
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
  InstallScriptEffectLinks();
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
  gSceneryLinks.PlayerIndexOfCar = [](s32 car) -> s32 { return GetPlayerIndexOfCar(car); };
  gSceneryLinks.DemoMode = [] { return DemoRaceFlag != 0; };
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
  gPitManagerQueries.mClearPuppetRequest = [](int32_t car) {
    if (GetGame()->mpDriverPuppetMaster) GetGame()->mpDriverPuppetMaster->ClearPending(car);
  };
  InstallAnimQueries();
}
