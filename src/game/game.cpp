/*
 * Builds the game singleton with its managers and takes them through init, reinit, clean and
 * update. The first GetGame call constructs the objects, and the four lifecycle functions then
 * work on what already exists. Each of them reads a state setting and picks one of three branches:
 * start-up needs little more than TempFE, a race drives nearly the full set, and other states use
 * a small front-end group. During a race, messages set the pause and replay flags, which decide
 * what GameUpdate runs.
 */
#include "game/game.h"

#include <new>

#include "cameras/player_views.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/kernel.h"
#include "core/session_messages.h"
#include "core/settings.h"
#include "core/system_clock.h"
#include "game/commentary_links.h"
#include "game/game_trace.h"
#include "game/gameplay_modes.h"
#include "game/rules/slipstream.h"
#include "game/sessions/race.h"
#include "game/settings_access.h"
#include "gameaudio/audio_update.h"
#include "physics/car_setups.h"

// Optional observer of the call order: while set, it gets the name of each GAME_CALL step just
// before that step runs. Null turns tracing off.
void (*gpGameTraceSink)(const char* call) = nullptr;

namespace {

// Stays null until the first GetGame has finished constructing the game, so a manager's
// constructor sees null through PeekGame.
Game* gpGame = nullptr;

inline void Trace(const char* call) {
  if (gpGameTraceSink) gpGameTraceSink(call);
}

// The name is traced first, so a step that never returns is still the last one reported. The
// do/while wrapper makes both statements one, which keeps the macro usable in an unbraced if/else.
// The name is a separate string and must be kept in line with the call by hand.
#define GAME_CALL(name, expr) \
  do {                        \
    Trace(name);              \
    expr;                     \
  } while (0)

// Reads GameState (or PreviousGameState); prints the message and gives the fallback when missing.
GameState ReadState(const char* key, const char* message, GameState fallback) {
  // Callers choose different fallbacks for an absent key: GameReinit assumes a race, the other
  // three the front end.
  if (!SettingExists(key)) {
    DebugPrintf("%s", message);
    return fallback;
  }
  return FromStateWord<GameState>(SettingS32(key));
}

// The session clock counts milliseconds, so 12500 becomes 12.5 seconds.
float GameClockSeconds(Game* g) { return static_cast<float>(g->mpGameClock->mSession.mClockSinceReset) * 0.001f; }

// The game and its parts live as long as the process and are never destroyed: the parts chain
// message handlers into one another's lists, and destroying them at exit in the reverse order of
// their construction would have a part unchain a handler from one already gone. The programs end
// without static destruction; test processes reach it.
template <class T>
T& Lasting() {
  // Raw bytes with T's size and alignment, one block per type. A byte array has no destructor, so
  // nothing runs for T at exit.
  alignas(T) static unsigned char storage[sizeof(T)];
  // Initialised on the first call only, when placement new builds T in the storage. Later calls
  // for the same T return that object, so this can't supply two instances of one type.
  static T* const object = ::new (static_cast<void*>(storage)) T();
  return *object;
}

}  // namespace

Game::Game() {
  // Filled only when the slot is empty, so an answer installed before the game was built is kept.
  if (!gGameClockQueries.mRaceFinished) gGameClockQueries.mRaceFinished = [] { return RaceFinishedFlag; };
  GameExampleHandler& exampleHandler = Lasting<GameExampleHandler>();
  mpExampleHandler = &exampleHandler;
  // The members other subsystems own are built by their owners' entry points, in this order (their
  // constructors register settings keys), and take the program's answers to their queries.
  PhysicsGameConstruct();
  // The construct call has to come first, as gpPhysicsGame is used right after it. The car control
  // below follows the same steps: construct, give the queries, keep the pointer.
  gpPhysicsGame->mQueries = gProgramPhysicsQueries;
  mpPhysicsGame = gpPhysicsGame;
  GameCam& gameCam = Lasting<GameCam>();
  mpGameCam = &gameCam;
  GameClock& gameClock = Lasting<GameClock>();
  mpGameClock = &gameClock;
  GamePlayerCam& playerCam = Lasting<GamePlayerCam>();
  mpGamePlayerCam = &playerCam;
  SplitManager& splitManager = Lasting<SplitManager>();
  mpSplitManager = &splitManager;
  gpSplitLineOwner = &splitManager;
  TempFE& tempFE = Lasting<TempFE>();
  mpTempFE = &tempFE;
  InGameFrontend& inGameFrontend = Lasting<InGameFrontend>();
  mpInGameFrontend = &inGameFrontend;
  CarPositionConstruct();
  gpCarPosition->mQueries = gProgramCarControlQueries;
  mpCarPosition = gpCarPosition;
  CameraManager& cameraManager = Lasting<CameraManager>();
  mpCameraManager = &cameraManager;
  ModeManager& modeManager = Lasting<ModeManager>();
  mpModeManager = &modeManager;
  ReplayManager& replayManager = Lasting<ReplayManager>();
  mpReplayManager = &replayManager;
  mpGameCar2AIColHandler = &TheGameCar2AIColHandler();
  PitManager& pitManager = Lasting<PitManager>();
  mpPitManager = &pitManager;
  ForceFeedbackManagerConstruct();
  // Sets just this one query and leaves the rest of the table as it was, unlike the physics and
  // car control tables, which are assigned whole.
  gpForceFeedbackManager->mQueries.mpSlipstreamFeedbackSent = &SlipstreamFeedbackSent;
  mpForceFeedbackManager = gpForceFeedbackManager;
  GameAudioUpdate::CAudioUpdate& audioUpdate = Lasting<GameAudioUpdate::CAudioUpdate>();
  mpAudioUpdate = &audioUpdate;
  FIAManager& fiaManager = Lasting<FIAManager>();
  mpFIAManager = &fiaManager;
  AnimationManager& animationManager = Lasting<AnimationManager>();
  mpAnimationManager = &animationManager;
  DriverLineup& driverLineup = Lasting<DriverLineup>();
  mpDriverLineup = &driverLineup;
  CircuitInfo& circuitInfo = Lasting<CircuitInfo>();
  mpCircuitInfo = &circuitInfo;
  CPENALTY_MANAGER& penaltyManager = Lasting<CPENALTY_MANAGER>();
  mpPenaltyManager = &penaltyManager;
  CFLAG_MANAGER& flagManager = Lasting<CFLAG_MANAGER>();
  mpFlagManager = &flagManager;
  CWEATHER_MANAGER& weatherManager = Lasting<CWEATHER_MANAGER>();
  mpWeatherManager = &weatherManager;
  CINTERACTIVEPITS_MANAGER& interactivePits = Lasting<CINTERACTIVEPITS_MANAGER>();
  mpInteractivePitsManager = &interactivePits;
  PauseMenu& pauseMenu = Lasting<PauseMenu>();
  mpPauseMenu = &pauseMenu;
  OSDManager& osdManager = Lasting<OSDManager>();
  mpOSDManager = &osdManager;
  ArrowManager& arrowManager = Lasting<ArrowManager>();
  mpArrowManager = &arrowManager;
  OSDDirection& osdDirection = Lasting<OSDDirection>();
  mpOSDDirection = &osdDirection;
  SplitScreenConfig& splitScreen = Lasting<SplitScreenConfig>();
  mpSplitScreenConfig = &splitScreen;
  GameUpdateCommentary::CCommentaryUpdate& commentary = Lasting<GameUpdateCommentary::CCommentaryUpdate>();
  mpCommentary = &commentary;
  // The director, split manager and weather manager that the callbacks reach through this object
  // are already set. The slipstream manager isn't built yet, but only its global query table is
  // written.
  InstallCommentaryQueries(this);
  PitInteraction& pitInteraction = Lasting<PitInteraction>();
  mpPitInteraction = &pitInteraction;
  CarSetupStoreConstruct();  // the pit-lane interaction's setup store
  FailureManager& failureManager = Lasting<FailureManager>();
  mpFailureManager = &failureManager;
  ParticleManager& particleManager = Lasting<ParticleManager>();
  mpParticleManager = &particleManager;
  cDriverPuppetMaster& puppetMaster = Lasting<cDriverPuppetMaster>();
  mpDriverPuppetMaster = &puppetMaster;
  GameUpdatePauseHandler& pauseHandler = Lasting<GameUpdatePauseHandler>();
  mpPauseHandler = &pauseHandler;
  GameUpdateUnPauseHandler& unPauseHandler = Lasting<GameUpdateUnPauseHandler>();
  mpUnPauseHandler = &unPauseHandler;
  GameUpdateReplayHandler& replayHandler = Lasting<GameUpdateReplayHandler>();
  mpReplayHandler = &replayHandler;
  CReplayVideoControlManager& replayControls = Lasting<CReplayVideoControlManager>();
  mpReplayVideoControlManager = &replayControls;
  Kavro_Manager& kavroManager = Lasting<Kavro_Manager>();
  mpKavroManager = &kavroManager;
  CSLIPSTREAM_MANAGER& slipstream = Lasting<CSLIPSTREAM_MANAGER>();
  mpSlipstreamManager = &slipstream;
  CBREAKAWAY_MANAGER& breakaway = Lasting<CBREAKAWAY_MANAGER>();
  mpBreakawayManager = &breakaway;
  GameBreakerManager& gameBreaker = Lasting<GameBreakerManager>();
  mpGameBreakerManager = &gameBreaker;
  // Not built here: the AI world is a global object, and only its address is kept.
  mpAIWorld = &gAIWorld;
}

// Repeated calls return the same game. A constructor run from Game::Game must not call this, as it
// would re-enter the initialisation of the same static; PeekGame asks without building.
Game* GetGame() {
  gpGame = &Lasting<Game>();
  return gpGame;
}

Game* PeekGame() { return gpGame; }

// Starts the managers for the state in the GameState setting. GameClean later undoes the matching
// branch, so a manager added to one generally needs its partner in the other.
void GameInit(Game* g) {
  gpDataLog->Lock();
  const GameState state = ReadState("GameState", "Can't find mode in GameInit\n", GameState::kFrontend);
  if (state == GameState::kStartUp) {
    GAME_CALL("TempFE::Init", g->mpTempFE->Init());
  } else if (state == GameState::kRace) {
    // The Japanese region forces language 11 and ignores the Language setting. The language is set
    // before the table is loaded, and the text is made current before the Init calls below, so
    // they can already use it.
    g->mLocaleText.mLanguage = IsJapaneseRegion() ? 11 : SettingU8("Language", 0);
    g->mLocaleText.LoadTable("INGAME");
    gpCurrentLocaleText = &g->mLocaleText;
    GAME_CALL("Kavro_Manager::Init", g->mpKavroManager->Init());
    GAME_CALL("TempFE::Init", g->mpTempFE->Init());
    GAME_CALL("DriverLineup::Init", g->mpDriverLineup->Init());
    GAME_CALL("GameExampleHandler::Init", g->mpExampleHandler->Init());
    GAME_CALL("cAI_World::Init", g->mpAIWorld->Init());
    // The director is passed before its own Init, which comes much later in this branch. The
    // pointer is valid because the constructor built the object, but the director isn't yet set up
    // for this race.
    GAME_CALL("CSLIPSTREAM_MANAGER::Init", g->mpSlipstreamManager->Init(g->mpCommentary));
    GAME_CALL("CBREAKAWAY_MANAGER::Init", g->mpBreakawayManager->Init());
    GAME_CALL("PhysicsGame::Init", g->mpPhysicsGame->Init());
    GAME_CALL("GameCam::Init", g->mpGameCam->Init());
    GAME_CALL("GameClock::Init", g->mpGameClock->Init());
    GAME_CALL("GamePlayerCam::Init", g->mpGamePlayerCam->Init());
    GAME_CALL("CarPosition::Init", g->mpCarPosition->Init());
    GAME_CALL("SplitManager::Init", g->mpSplitManager->Init());
    GAME_CALL("CameraManager::Init", g->mpCameraManager->Init());
    GAME_CALL("ModeManager::Init", g->mpModeManager->Init());
    GAME_CALL("CReplayVideoControlManager::Init", g->mpReplayVideoControlManager->Init());
    GAME_CALL("ReplayManager::Init", g->mpReplayManager->Init());
    GAME_CALL("GameCar2AIColHandler::Init", g->mpGameCar2AIColHandler->Init());
    GAME_CALL("PitManager::Init", g->mpPitManager->Init());
    GAME_CALL("ForceFeedbackManager::Init", g->mpForceFeedbackManager->Init());
    GAME_CALL("CAudioUpdate::Init", g->mpAudioUpdate->Init());
    GAME_CALL("FIAManager::Init", g->mpFIAManager->Init());
    GAME_CALL("AnimationManager::Init", g->mpAnimationManager->Init());
    GAME_CALL("CPENALTY_MANAGER::Init", g->mpPenaltyManager->Init());
    GAME_CALL("CFLAG_MANAGER::Init", g->mpFlagManager->Init());
    GAME_CALL("CWEATHER_MANAGER::Init", g->mpWeatherManager->Init());
    GAME_CALL("CINTERACTIVEPITS_MANAGER::Init", g->mpInteractivePitsManager->Init());
    GAME_CALL("PauseMenu::Init", g->mpPauseMenu->Init());
    GAME_CALL("OSDManager::Init", g->mpOSDManager->Init());
    GAME_CALL("ArrowManager::Init", g->mpArrowManager->Init());
    GAME_CALL("OSDDirection::Init", g->mpOSDDirection->Init());
    GAME_CALL("SplitScreenConfig::Init", g->mpSplitScreenConfig->Init());
    GAME_CALL("PitInteraction::Init", g->mpPitInteraction->Init());
    GAME_CALL("FailureManager::Init", g->mpFailureManager->Init());
    GAME_CALL("CCommentaryUpdate::Init", g->mpCommentary->Init());
    GAME_CALL("ParticleManager::Init", g->mpParticleManager->Init());
    GAME_CALL("cDriverPuppetMaster::Init", g->mpDriverPuppetMaster->Init());
    GAME_CALL("GameBreakerManager::Init", g->mpGameBreakerManager->Init());
    // Chained after the Init calls of this branch, so these handlers get no message while the
    // managers are still starting. This is done for a race only, and GameClean takes them off in
    // the opposite order.
    gpMessageChains->ChainHandler(GAME_PAUSED, g->mpPauseHandler);
    gpMessageChains->ChainHandler(GAME_UNPAUSED, g->mpUnPauseHandler);
    gpMessageChains->ChainHandler(REPLAY_STATE_CHANGE, g->mpReplayHandler);
  } else {
    GAME_CALL("TempFE::Init", g->mpTempFE->Init());
    GAME_CALL("InGameFrontend::Init", g->mpInGameFrontend->Init());
    GAME_CALL("CCommentaryUpdate::Init", g->mpCommentary->Init());
    GAME_CALL("Kavro_Manager::Init", g->mpKavroManager->Init());
  }
  ResetSampleProfiler();
  GAME_CALL("CircuitInfo::Init", g->mpCircuitInfo->Init());
  // The handler objects outlive a session, so flags left by the last one are cleared; otherwise a
  // new race could begin paused.
  g->mpPauseHandler->mValue = 0;
  g->mpUnPauseHandler->mValue = 0;
}

// Restarts the current state without a clean and init, so the handlers stay chained and the locale
// table stays loaded.
void GameReinit(Game* g) {
  const GameState state = ReadState("GameState", "Can't find mode in GameReinit\n", GameState::kRace);
  if (state == GameState::kStartUp) {
    GAME_CALL("TempFE::Reinit", g->mpTempFE->Reinit());
  } else if (state == GameState::kRace) {
    // The order differs from GameInit: the slipstream and breakaway managers start before physics
    // there, but are reset after the replay manager here. Don't copy one list onto the other.
    GAME_CALL("Kavro_Manager::Reset", g->mpKavroManager->Reset());
    GAME_CALL("DriverLineup::Reinit", g->mpDriverLineup->Reinit());
    GAME_CALL("GameExampleHandler::Reinit", g->mpExampleHandler->Reinit());
    GAME_CALL("cAI_World::Reinit", g->mpAIWorld->Reinit());
    GAME_CALL("PhysicsGame::Reinit", g->mpPhysicsGame->Reinit());
    GAME_CALL("GameCam::Reinit", g->mpGameCam->Reinit());
    GAME_CALL("GameClock::Reset", g->mpGameClock->Reset());
    GAME_CALL("GamePlayerCam::Reinit", g->mpGamePlayerCam->Reinit());
    GAME_CALL("CarPosition::Reinit", g->mpCarPosition->Reinit());
    GAME_CALL("TempFE::Reinit", g->mpTempFE->Reinit());
    GAME_CALL("SplitManager::Reset", g->mpSplitManager->Reset());
    GAME_CALL("CameraManager::Reinit", g->mpCameraManager->Reinit());
    GAME_CALL("ModeManager::Reset", g->mpModeManager->Reset());
    GAME_CALL("CReplayVideoControlManager::Reset", g->mpReplayVideoControlManager->Reset());
    GAME_CALL("ReplayManager::Reset", g->mpReplayManager->Reset());
    GAME_CALL("CSLIPSTREAM_MANAGER::Reset", g->mpSlipstreamManager->Reset());
    GAME_CALL("CBREAKAWAY_MANAGER::Reset", g->mpBreakawayManager->Reset());
    GAME_CALL("GameBreakerManager::Reset", g->mpGameBreakerManager->Reset());
    GAME_CALL("CWEATHER_MANAGER::Reset", g->mpWeatherManager->Reset());
    GAME_CALL("GameCar2AIColHandler::Reinit", g->mpGameCar2AIColHandler->Reinit());
    GAME_CALL("PitManager::Reset", g->mpPitManager->Reset());
    GAME_CALL("ForceFeedbackManager::Reset", g->mpForceFeedbackManager->Reset());
    GAME_CALL("CAudioUpdate::Reinit", g->mpAudioUpdate->Reinit());
    GAME_CALL("FIAManager::Reset", g->mpFIAManager->Reset());
    GAME_CALL("AnimationManager::Reset", g->mpAnimationManager->Reset());
    GAME_CALL("CPENALTY_MANAGER::Reset", g->mpPenaltyManager->Reset());
    GAME_CALL("CFLAG_MANAGER::Reset", g->mpFlagManager->Reset());
    GAME_CALL("CINTERACTIVEPITS_MANAGER::Reset", g->mpInteractivePitsManager->Reset());
    GAME_CALL("PauseMenu::Reset", g->mpPauseMenu->Reset());
    GAME_CALL("OSDManager::Reset", g->mpOSDManager->Reset());
    GAME_CALL("ArrowManager::Reset", g->mpArrowManager->Reset());
    GAME_CALL("OSDDirection::Reset", g->mpOSDDirection->Reset());
    GAME_CALL("SplitScreenConfig::Reinit", g->mpSplitScreenConfig->Reinit());
    GAME_CALL("PitInteraction::Reset", g->mpPitInteraction->Reset());
    GAME_CALL("CCommentaryUpdate::ReInit", g->mpCommentary->ReInit());
    GAME_CALL("FailureManager::Reset", g->mpFailureManager->Reset());
    GAME_CALL("ParticleManager::Reset", g->mpParticleManager->Reset());
    GAME_CALL("cDriverPuppetMaster::Reinit", g->mpDriverPuppetMaster->Reinit());
  } else {
    GAME_CALL("TempFE::Reinit", g->mpTempFE->Reinit());
    GAME_CALL("InGameFrontend::Reinit", g->mpInGameFrontend->Reinit());
    GAME_CALL("CCommentaryUpdate::ReInit", g->mpCommentary->ReInit());
    GAME_CALL("Kavro_Manager::Reset", g->mpKavroManager->Reset());
  }
  // 1 means recording, so Replaying() is false and the next race update takes the live branch,
  // even if the restart came during playback.
  g->mpReplayHandler->mValue = 1;
}

// The branch follows PreviousGameState, not GameState, because what needs cleaning is what
// GameInit started for the state being left. If the keys are absent, both functions fall back to
// the same front-end branch.
void GameClean(Game* g) {
  const GameState state = ReadState("PreviousGameState", "Can't find mode in GameClean\n", GameState::kFrontend);
  GAME_CALL("SetCurrentCircuitFolder", SetCurrentCircuitFolder());
  if (state == GameState::kStartUp) {
    GAME_CALL("TempFE::Clean", g->mpTempFE->Clean());
  } else if (state == GameState::kRace) {
    // Unchained first, so a pause or replay message sent while the managers shut down no longer
    // changes these flags.
    gpMessageChains->UnchainHandler(REPLAY_STATE_CHANGE, g->mpReplayHandler);
    gpMessageChains->UnchainHandler(GAME_UNPAUSED, g->mpUnPauseHandler);
    gpMessageChains->UnchainHandler(GAME_PAUSED, g->mpPauseHandler);
    // Much of this list runs in reverse of GameInit, so physics and the AI world, started early,
    // go near the end. It isn't an exact mirror: the slipstream and breakaway managers also start
    // early but are cleaned first.
    GAME_CALL("CSLIPSTREAM_MANAGER::Clean", g->mpSlipstreamManager->Clean());
    GAME_CALL("CBREAKAWAY_MANAGER::Clean", g->mpBreakawayManager->Clean());
    GAME_CALL("GameBreakerManager::Clean", g->mpGameBreakerManager->Clean());
    GAME_CALL("ParticleManager::Clean", g->mpParticleManager->Clean());
    GAME_CALL("PitInteraction::Clean", g->mpPitInteraction->Clean());
    GAME_CALL("CCommentaryUpdate::Clean", g->mpCommentary->Clean());
    GAME_CALL("FailureManager::Clean", g->mpFailureManager->Clean());
    GAME_CALL("SplitScreenConfig::Clean", g->mpSplitScreenConfig->Clean());
    GAME_CALL("OSDManager::Clean", g->mpOSDManager->Clean());
    GAME_CALL("ArrowManager::Clean", g->mpArrowManager->Clean());
    GAME_CALL("OSDDirection::Clean", g->mpOSDDirection->Clean());
    GAME_CALL("PauseMenu::Clean", g->mpPauseMenu->Clean());
    GAME_CALL("CFLAG_MANAGER::Clean", g->mpFlagManager->Clean());
    GAME_CALL("CWEATHER_MANAGER::Clean", g->mpWeatherManager->Clean());
    GAME_CALL("CINTERACTIVEPITS_MANAGER::Clean", g->mpInteractivePitsManager->Clean());
    GAME_CALL("CPENALTY_MANAGER::Clean", g->mpPenaltyManager->Clean());
    GAME_CALL("FIAManager::Clean", g->mpFIAManager->Clean());
    GAME_CALL("AnimationManager::Clean", g->mpAnimationManager->Clean());
    GAME_CALL("CAudioUpdate::Clean", g->mpAudioUpdate->Clean());
    GAME_CALL("ForceFeedbackManager::Clean", g->mpForceFeedbackManager->Clean());
    GAME_CALL("PitManager::Clean", g->mpPitManager->Clean());
    GAME_CALL("GameCar2AIColHandler::Clean", g->mpGameCar2AIColHandler->Clean());
    GAME_CALL("TempFE::Clean", g->mpTempFE->Clean());
    GAME_CALL("CReplayVideoControlManager::Clean", g->mpReplayVideoControlManager->Clean());
    GAME_CALL("ReplayManager::Clean", g->mpReplayManager->Clean());
    GAME_CALL("ModeManager::Clean", g->mpModeManager->Clean());
    GAME_CALL("CameraManager::Clean", g->mpCameraManager->Clean());
    GAME_CALL("SplitManager::Clean", g->mpSplitManager->Clean());
    GAME_CALL("CarPosition::Clean", g->mpCarPosition->Clean());
    GAME_CALL("GamePlayerCam::Clean", g->mpGamePlayerCam->Clean());
    GAME_CALL("GameClock::Clean", g->mpGameClock->Clean());
    GAME_CALL("GameCam::Clean", g->mpGameCam->Clean());
    GAME_CALL("PhysicsGame::Clean", g->mpPhysicsGame->Clean());
    GAME_CALL("cAI_World::Clean", g->mpAIWorld->Clean());
    GAME_CALL("GameExampleHandler::Clean", g->mpExampleHandler->Clean());
    GAME_CALL("DriverLineup::Clean", g->mpDriverLineup->Clean());
    GAME_CALL("cDriverPuppetMaster::Clean", g->mpDriverPuppetMaster->Clean());
    GAME_CALL("Kavro_Manager::Clean", g->mpKavroManager->Clean());
    gScriptPlayer.Unload();
    // The text goes last, so the Clean calls above can still read it. The global is nulled until
    // GameInit sets it for the next race, so code that also runs outside a race has to expect
    // null.
    g->mLocaleText.UnloadTable();
    gpCurrentLocaleText = nullptr;
  } else {
    GAME_CALL("TempFE::Clean", g->mpTempFE->Clean());
    GAME_CALL("InGameFrontend::Clean", g->mpInGameFrontend->Clean());
    GAME_CALL("CCommentaryUpdate::Clean", g->mpCommentary->Clean());
    GAME_CALL("Kavro_Manager::Clean", g->mpKavroManager->Clean());
  }
}

// Runs one game step: it settles the pause flags, then picks start-up, front end, live race or
// replay. The state is read from the settings on each call, so a changed GameState switches the
// branch at the next step.
void GameUpdate(Game* g) {
  const GameState state = ReadState("GameState", "Can't find mode in GameUpdate\n", GameState::kFrontend);
  // Pause and release arrive as separate flags and are merged here. With both at 1, both become 0,
  // and the Paused() tests below already see a running game in this same step. When nothing is
  // paused, a leftover release is dropped; if kept, it would cancel the next pause at once.
  if (!g->Paused()) {
    g->mpUnPauseHandler->mValue = 0;
  } else if (g->mpUnPauseHandler->mValue) {
    g->mpPauseHandler->mValue = 0;
    g->mpUnPauseHandler->mValue = 0;
  }
  if (state == GameState::kStartUp) {
    GAME_CALL("TempFE::Update", g->mpTempFE->Update());
  } else if (state != GameState::kRace) {
    GAME_CALL("TempFE::Update", g->mpTempFE->Update());
    GAME_CALL("InGameFrontend::Update", g->mpInGameFrontend->Update());
    GAME_CALL("CCommentaryUpdate::Update", g->mpCommentary->Update());
    GAME_CALL("Kavro_Manager::Update", g->mpKavroManager->Update());
  } else if (!g->Replaying()) {
    GAME_CALL("Kavro_Manager::Update", g->mpKavroManager->Update());
    if (!g->Paused()) {
      // The order decides which step's values a manager sees. The AI runs before physics, and the
      // cameras, clock and car control after both, so a later manager reading an earlier one gets
      // this step's state, while the reverse gets the last step's. Moving a line can shift such
      // reads by one step.
      GAME_CALL("DriverLineup::Update", g->mpDriverLineup->Update());
      GAME_CALL("GameExampleHandler::Update", g->mpExampleHandler->Update());
      // The AI update runs on the normal stack: on the host the scratchpad would only limit its
      // depth.
      ProfileBegin("ai");
      GAME_CALL("cAI_World::Update", g->mpAIWorld->Update());
      ProfileEnd("ai");
      ProfileBegin("physics");
      GAME_CALL("PhysicsGame::Update", g->mpPhysicsGame->Update());
      ProfileEnd("physics");
      GAME_CALL("GameCam::Update", g->mpGameCam->Update());
      GAME_CALL("GameClock::Update", g->mpGameClock->Update());
      GAME_CALL("GamePlayerCam::Update", g->mpGamePlayerCam->Update());
      GAME_CALL("CarPosition::Update", g->mpCarPosition->Update());
      GAME_CALL("CSLIPSTREAM_MANAGER::Update", g->mpSlipstreamManager->Update());
      GAME_CALL("TempFE::Update", g->mpTempFE->Update());
      GAME_CALL("SplitManager::Update", g->mpSplitManager->Update());
      GAME_CALL("ModeManager::Update", g->mpModeManager->Update());
      GAME_CALL("cDriverPuppetMaster::Update", g->mpDriverPuppetMaster->Update());
      GAME_CALL("CameraManager::Update", g->mpCameraManager->Update());
      GAME_CALL("GameBreakerManager::Update", g->mpGameBreakerManager->Update());
      GAME_CALL("CBREAKAWAY_MANAGER::Update", g->mpBreakawayManager->Update());
      GAME_CALL("ReplayManager::Update", g->mpReplayManager->Update());
      GAME_CALL("GameCar2AIColHandler::Update", g->mpGameCar2AIColHandler->Update());
      GAME_CALL("PitManager::Update", g->mpPitManager->Update());
      GAME_CALL("ForceFeedbackManager::Update", g->mpForceFeedbackManager->Update());
      GAME_CALL("CAudioUpdate::Update", g->mpAudioUpdate->Update());
      GAME_CALL("FIAManager::Update", g->mpFIAManager->Update());
      GAME_CALL("AnimationManager::Update", g->mpAnimationManager->Update());
      GAME_CALL("CPENALTY_MANAGER::Update", g->mpPenaltyManager->Update());
      GAME_CALL("CFLAG_MANAGER::Update", g->mpFlagManager->Update());
      GAME_CALL("OSDManager::Update", g->mpOSDManager->Update());
      GAME_CALL("ArrowManager::Update", g->mpArrowManager->Update());
      GAME_CALL("OSDDirection::Update", g->mpOSDDirection->Update());
      // The weather manager is updated two calls later, so a forecast the director asks for during
      // this call comes from the previous step's weather state.
      GAME_CALL("CCommentaryUpdate::Update", g->mpCommentary->Update());
      GAME_CALL("FailureManager::Update", g->mpFailureManager->Update());
      GAME_CALL("CWEATHER_MANAGER::Update", g->mpWeatherManager->Update());
      GAME_CALL("CINTERACTIVEPITS_MANAGER::Update", g->mpInteractivePitsManager->Update());
      GAME_CALL("ParticleManager::Update", g->mpParticleManager->Update());
    } else if (g->mpCameraManager->FreeCameraActive()) {
      GAME_CALL("CameraManager::Update", g->mpCameraManager->Update());
    }
    // From here on the live branch runs whether paused or not. Inside the test above, the pause
    // menu would stop updating during the pause it serves.
    GAME_CALL("ModeManager::LateUpdate", g->mpModeManager->LateUpdate());
    GAME_CALL("PitInteraction::Update", g->mpPitInteraction->Update());
    GAME_CALL("PauseMenu::Update", g->mpPauseMenu->Update());
    GAME_CALL("SplitScreenConfig::Update", g->mpSplitScreenConfig->Update());
    // Sent on paused steps too, although GameClock::Update is skipped then. On running steps it
    // carries the clock as left by that update.
    RaceTimeRecord time{GameClockSeconds(g), Kernel::GetRate(kKernelTaskGame), Kernel::GetTimeStep(kKernelTaskGame)};
    SendRecord(RACE_TIME_UPDATED, time);
  } else {
    // Ahead of the pause test, so the replay controls are still updated while playback is paused.
    GAME_CALL("CReplayVideoControlManager::Update", g->mpReplayVideoControlManager->Update());
    if (!g->Paused()) {
      // Playback runs no AI, physics, game clock or commentary update. The replay manager comes
      // before the cameras, the opposite of the live order, so a camera that reads replayed state
      // sees this step's.
      GAME_CALL("GameBreakerManager::Update", g->mpGameBreakerManager->Update());
      GAME_CALL("ReplayManager::Update", g->mpReplayManager->Update());
      GAME_CALL("CameraManager::Update", g->mpCameraManager->Update());
      GAME_CALL("ParticleManager::Update", g->mpParticleManager->Update());
      GAME_CALL("CBREAKAWAY_MANAGER::Update", g->mpBreakawayManager->Update());
    }
    GAME_CALL("PauseMenu::Update", g->mpPauseMenu->Update());
    // Takes the place of both ModeManager calls in the live branch. The weather and animation
    // updates below also run while playback is paused, whereas a pause stops them in a live race.
    GAME_CALL("ModeManager::UpdateReplay", g->mpModeManager->UpdateReplay());
    GAME_CALL("CWEATHER_MANAGER::Update", g->mpWeatherManager->Update());
    GAME_CALL("AnimationManager::Update", g->mpAnimationManager->Update());
  }
  // Reached from each branch, so the profiler is flushed once per step even when nothing was
  // timed.
  FlushSampleProfiler();
}
