// The game module's entry points: the call orders of each game state, the hand-over from the
// start-up state, the first session of an event, pause bookkeeping and replay playback.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "commentary/commentary_world.h"
#include "core/kernel.h"
#include "core/loading_screen.h"
#include "game/commentary_links.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/rules/slipstream.h"
#include "game/temp_fe.h"
#include "gameaudio/audio_update.h"
#include "input/local_input_record.h"
#include "movie/in_game_movie.h"
#include "physics/car_setups.h"
#include "tests/game/game_test_support.h"
#include "tests/support/movie_fixture.h"

namespace {

using gametest::CallTrace;
using gametest::Key;
using gametest::MessageRecorder;

// The order in which the race state brings its members up. The names are matched exactly and in
// sequence, so adding, moving or renaming a step means changing this list too. CircuitInfo comes
// last here and has no matching step in the clean, re-init or update lists.
const std::vector<std::string> kRaceInitOrder = {"Kavro_Manager::Init",
                                                 "TempFE::Init",
                                                 "DriverLineup::Init",
                                                 "GameExampleHandler::Init",
                                                 "cAI_World::Init",
                                                 "CSLIPSTREAM_MANAGER::Init",
                                                 "CBREAKAWAY_MANAGER::Init",
                                                 "PhysicsGame::Init",
                                                 "GameCam::Init",
                                                 "GameClock::Init",
                                                 "GamePlayerCam::Init",
                                                 "CarPosition::Init",
                                                 "SplitManager::Init",
                                                 "CameraManager::Init",
                                                 "ModeManager::Init",
                                                 "CReplayVideoControlManager::Init",
                                                 "ReplayManager::Init",
                                                 "GameCar2AIColHandler::Init",
                                                 "PitManager::Init",
                                                 "ForceFeedbackManager::Init",
                                                 "CAudioUpdate::Init",
                                                 "FIAManager::Init",
                                                 "AnimationManager::Init",
                                                 "CPENALTY_MANAGER::Init",
                                                 "CFLAG_MANAGER::Init",
                                                 "CWEATHER_MANAGER::Init",
                                                 "CINTERACTIVEPITS_MANAGER::Init",
                                                 "PauseMenu::Init",
                                                 "OSDManager::Init",
                                                 "ArrowManager::Init",
                                                 "OSDDirection::Init",
                                                 "SplitScreenConfig::Init",
                                                 "PitInteraction::Init",
                                                 "FailureManager::Init",
                                                 "CCommentaryUpdate::Init",
                                                 "ParticleManager::Init",
                                                 "cDriverPuppetMaster::Init",
                                                 "GameBreakerManager::Init",
                                                 "CircuitInfo::Init"};

// Largely the init order backwards, with Kavro_Manager first in and last out, but not a strict
// mirror: the slipstream and breakaway managers are cleaned before the rest although they come up
// early, and TempFE goes in the middle. The first entry is a plain function call, which is why 38
// names end in Clean while the list has 39.
const std::vector<std::string> kRaceCleanOrder = {"SetCurrentCircuitFolder",
                                                  "CSLIPSTREAM_MANAGER::Clean",
                                                  "CBREAKAWAY_MANAGER::Clean",
                                                  "GameBreakerManager::Clean",
                                                  "ParticleManager::Clean",
                                                  "PitInteraction::Clean",
                                                  "CCommentaryUpdate::Clean",
                                                  "FailureManager::Clean",
                                                  "SplitScreenConfig::Clean",
                                                  "OSDManager::Clean",
                                                  "ArrowManager::Clean",
                                                  "OSDDirection::Clean",
                                                  "PauseMenu::Clean",
                                                  "CFLAG_MANAGER::Clean",
                                                  "CWEATHER_MANAGER::Clean",
                                                  "CINTERACTIVEPITS_MANAGER::Clean",
                                                  "CPENALTY_MANAGER::Clean",
                                                  "FIAManager::Clean",
                                                  "AnimationManager::Clean",
                                                  "CAudioUpdate::Clean",
                                                  "ForceFeedbackManager::Clean",
                                                  "PitManager::Clean",
                                                  "GameCar2AIColHandler::Clean",
                                                  "TempFE::Clean",
                                                  "CReplayVideoControlManager::Clean",
                                                  "ReplayManager::Clean",
                                                  "ModeManager::Clean",
                                                  "CameraManager::Clean",
                                                  "SplitManager::Clean",
                                                  "CarPosition::Clean",
                                                  "GamePlayerCam::Clean",
                                                  "GameClock::Clean",
                                                  "GameCam::Clean",
                                                  "PhysicsGame::Clean",
                                                  "cAI_World::Clean",
                                                  "GameExampleHandler::Clean",
                                                  "DriverLineup::Clean",
                                                  "cDriverPuppetMaster::Clean",
                                                  "Kavro_Manager::Clean"};

// Read across the rows, left then right. Members name this step differently, Reset, Reinit or
// ReInit, and the text must match the traced name to the letter. TempFE is restarted after
// CarPosition here, while in the init order it is the second step.
const std::vector<std::string> kRaceReinitOrder = {"Kavro_Manager::Reset",       "DriverLineup::Reinit",
                                                   "GameExampleHandler::Reinit", "cAI_World::Reinit",
                                                   "PhysicsGame::Reinit",        "GameCam::Reinit",
                                                   "GameClock::Reset",           "GamePlayerCam::Reinit",
                                                   "CarPosition::Reinit",        "TempFE::Reinit",
                                                   "SplitManager::Reset",        "CameraManager::Reinit",
                                                   "ModeManager::Reset",         "CReplayVideoControlManager::Reset",
                                                   "ReplayManager::Reset",       "CSLIPSTREAM_MANAGER::Reset",
                                                   "CBREAKAWAY_MANAGER::Reset",  "GameBreakerManager::Reset",
                                                   "CWEATHER_MANAGER::Reset",    "GameCar2AIColHandler::Reinit",
                                                   "PitManager::Reset",          "ForceFeedbackManager::Reset",
                                                   "CAudioUpdate::Reinit",       "FIAManager::Reset",
                                                   "AnimationManager::Reset",    "CPENALTY_MANAGER::Reset",
                                                   "CFLAG_MANAGER::Reset",       "CINTERACTIVEPITS_MANAGER::Reset",
                                                   "PauseMenu::Reset",           "OSDManager::Reset",
                                                   "ArrowManager::Reset",        "OSDDirection::Reset",
                                                   "SplitScreenConfig::Reinit",  "PitInteraction::Reset",
                                                   "CCommentaryUpdate::ReInit",  "FailureManager::Reset",
                                                   "ParticleManager::Reset",     "cDriverPuppetMaster::Reinit"};

// A normal, unpaused tick. The order decides which members see this tick's values and which the
// last one's: physics runs before the clock, and the clock before the car positions.
// CReplayVideoControlManager has no step here, since it is updated during playback. ModeManager
// appears twice, with its late step near the end.
const std::vector<std::string> kRaceUpdateOrder = {"Kavro_Manager::Update",
                                                   "DriverLineup::Update",
                                                   "GameExampleHandler::Update",
                                                   "cAI_World::Update",
                                                   "PhysicsGame::Update",
                                                   "GameCam::Update",
                                                   "GameClock::Update",
                                                   "GamePlayerCam::Update",
                                                   "CarPosition::Update",
                                                   "CSLIPSTREAM_MANAGER::Update",
                                                   "TempFE::Update",
                                                   "SplitManager::Update",
                                                   "ModeManager::Update",
                                                   "cDriverPuppetMaster::Update",
                                                   "CameraManager::Update",
                                                   "GameBreakerManager::Update",
                                                   "CBREAKAWAY_MANAGER::Update",
                                                   "ReplayManager::Update",
                                                   "GameCar2AIColHandler::Update",
                                                   "PitManager::Update",
                                                   "ForceFeedbackManager::Update",
                                                   "CAudioUpdate::Update",
                                                   "FIAManager::Update",
                                                   "AnimationManager::Update",
                                                   "CPENALTY_MANAGER::Update",
                                                   "CFLAG_MANAGER::Update",
                                                   "OSDManager::Update",
                                                   "ArrowManager::Update",
                                                   "OSDDirection::Update",
                                                   "CCommentaryUpdate::Update",
                                                   "FailureManager::Update",
                                                   "CWEATHER_MANAGER::Update",
                                                   "CINTERACTIVEPITS_MANAGER::Update",
                                                   "ParticleManager::Update",
                                                   "ModeManager::LateUpdate",
                                                   "PitInteraction::Update",
                                                   "PauseMenu::Update",
                                                   "SplitScreenConfig::Update"};

// The last four steps of the normal tick. They also run while the game is paused, when
// Kavro_Manager is the only other step, so the pause test builds its expected list from this one.
const std::vector<std::string> kLateList = {"ModeManager::LateUpdate", "PitInteraction::Update", "PauseMenu::Update",
                                            "SplitScreenConfig::Update"};

// The race state initialised on the sample grid file for the length of a test.
class RaceStateTest : public ::testing::Test {
 protected:
  // The keys must be written before GameInit, which picks the set of members to bring up from
  // GameState and the first session from GameType.
  void SetUp() override {
    g = GetGame();
    Key<int32_t>("GameState") = 0;
    Key<uint8_t>("GameType") = 0;
    GameInit(g);
  }
  // GameClean goes by PreviousGameState, because in the running game the state words have already
  // been switched when it is called. It is set to the race here so that the members brought up in
  // SetUp are the ones taken down. GameState and SessionType then go back to 2 for the tests that
  // follow.
  void TearDown() override {
    Key<int32_t>("PreviousGameState") = 0;
    GameClean(g);
    Key<int32_t>("GameState") = 2;
    Key<int32_t>("SessionType") = 2;
  }
  // A member, so it is constructed before SetUp calls GameInit and destroyed only after TearDown
  // has called GameClean.
  gametest::GridFileOnHost mGrid;
  Game* g = nullptr;
};

// Walks one race state through its whole life. Each step has its own scope and its own trace, so a
// list holds the calls of that step alone. The order of the four blocks matters: the update, the
// re-init and the clean work on what the init has set up.
TEST(GameModuleOrders, RaceStateInitReinitUpdateClean) {
  gametest::GridFileOnHost grid;
  Game* g = GetGame();
  Key<int32_t>("GameState") = 0;
  {
    CallTrace trace;
    GameInit(g);
    EXPECT_EQ(trace.mCalls, kRaceInitOrder);
  }
  {
    CallTrace trace;
    GameUpdate(g);
    EXPECT_EQ(trace.mCalls, kRaceUpdateOrder);
  }
  {
    CallTrace trace;
    GameReinit(g);
    EXPECT_EQ(trace.mCalls, kRaceReinitOrder);
  }
  {
    CallTrace trace;
    // Tells GameClean which state is being left; GameState alone does not choose the members to
    // clean.
    Key<int32_t>("PreviousGameState") = 0;
    GameClean(g);
    EXPECT_EQ(trace.mCalls, kRaceCleanOrder);
    // The list comparison already fixes the order. This count states the rule behind it
    // separately: 38 different members are cleaned, each exactly once, so none is taken down
    // twice.
    std::map<std::string, int> cleans;
    for (const auto& c : trace.Ending("::Clean")) ++cleans[c];
    EXPECT_EQ(cleans.size(), 38u);
    for (const auto& [name, count] : cleans) EXPECT_EQ(count, 1) << name;
  }
  Key<int32_t>("GameState") = 2;
}

// The members other subsystems own are the real ones, built with the game and driven by its
// steps: the race Init chains the player-car/AI collision handler and builds the physics' heap, the
// race Clean undoes both.
TEST(GameModuleOrders, TheRaceStateDrivesTheRealMembersOfOtherSubsystems) {
  gametest::GridFileOnHost grid;
  Game* g = GetGame();
  // These compare addresses, not contents: the Game object has to hold the same objects that the
  // globals name, or code using the global would work on a second copy.
  EXPECT_EQ(g->mpPhysicsGame, gpPhysicsGame);
  EXPECT_EQ(g->mpCarPosition, gpCarPosition);
  EXPECT_EQ(g->mpForceFeedbackManager, gpForceFeedbackManager);
  EXPECT_EQ(g->mpGameCar2AIColHandler, &TheGameCar2AIColHandler());
  EXPECT_EQ(g->mpAIWorld, &gAIWorld);
  ASSERT_NE(TheCarSetupStore(), nullptr);
  // This link is in place before GameInit: it belongs to the building of the game, not to the race
  // state.
  EXPECT_EQ(gpForceFeedbackManager->mQueries.mpSlipstreamFeedbackSent, &SlipstreamFeedbackSent);
  Key<int32_t>("GameState") = 0;
  GameInit(g);
  // The flags are read from the members themselves, so the test shows that the real Init has run
  // and not merely that a call was traced.
  EXPECT_TRUE(g->mpGameCar2AIColHandler->mChained);
  EXPECT_TRUE(PhysicsHeap.IsOpen());
  EXPECT_TRUE(g->mpForceFeedbackManager->mChained);
  Key<int32_t>("PreviousGameState") = 0;
  GameClean(g);
  EXPECT_FALSE(g->mpGameCar2AIColHandler->mChained);
  EXPECT_FALSE(PhysicsHeap.IsOpen());
  EXPECT_FALSE(g->mpForceFeedbackManager->mChained);
  Key<int32_t>("GameState") = 2;
}

// Two smaller states. State 1 brings up five members and state 2 only two. As in the race,
// CircuitInfo is initialised without being updated or cleaned, and the clean starts with
// SetCurrentCircuitFolder.
TEST(GameModuleOrders, FrontendAndStartUpStates) {
  Game* g = GetGame();
  const struct {
    int32_t mState;
    std::vector<std::string> mInit, mUpdate, mClean;
  } kCases[] = {
      {1,
       {"TempFE::Init", "InGameFrontend::Init", "CCommentaryUpdate::Init", "Kavro_Manager::Init", "CircuitInfo::Init"},
       {"TempFE::Update", "InGameFrontend::Update", "CCommentaryUpdate::Update", "Kavro_Manager::Update"},
       {"SetCurrentCircuitFolder", "TempFE::Clean", "InGameFrontend::Clean", "CCommentaryUpdate::Clean",
        "Kavro_Manager::Clean"}},
      {2, {"TempFE::Init", "CircuitInfo::Init"}, {"TempFE::Update"}, {"SetCurrentCircuitFolder", "TempFE::Clean"}},
  };
  for (const auto& c : kCases) {
    Key<int32_t>("GameState") = c.mState;
    // Both words name the same state, as GameInit goes by the first and GameClean by the second.
    Key<int32_t>("PreviousGameState") = c.mState;
    CallTrace trace;
    GameInit(g);
    EXPECT_EQ(trace.mCalls, c.mInit) << c.mState;
    // One trace serves the whole row and is emptied between the steps, so each comparison sees
    // only its own calls.
    trace.mCalls.clear();
    if (c.mState == 2) SetInGameMoviePlaylist(2, nullptr, 0);  // no movie: nothing to hand over yet
    GameUpdate(g);
    EXPECT_EQ(trace.mCalls, c.mUpdate) << c.mState;
    trace.mCalls.clear();
    GameClean(g);
    EXPECT_EQ(trace.mCalls, c.mClean) << c.mState;
  }
  Key<int32_t>("GameState") = 2;
  Key<int32_t>("PreviousGameState") = 2;
}

// The hand-over takes several steps: the end of the movie asks for the frontend, a later update
// asks the kernel for a clean and init, and STATUS_READY_TO_CLEAN switches the state words. The
// track argument is looked at only in that last step, which is why the request reads 1 in both
// rounds while the new state is 1 without a track and 0 with one.
TEST(GameStateKeeper, StartUpHandsOverToTheFrontendOrWithATrackToTheRace) {
  Game* g = GetGame();
  for (int track : {0, 1}) {
    Key<int32_t>("GameState") = 2;
    Key<int32_t>("PreviousGameState") = 2;
    GameInit(g);
    static const char* const kMovie[1] = {"movies\\Vyr_eng.mpc"};
    SetInGameMoviePlaylist(2, kMovie, 1);
    TrackArgumentGiven = track;
    MessageRecorder r({{REINIT_GAMESTATE, 1}, {STATUS_CLEAN_AND_INIT, 0}});
    GameUpdate(g);  // the movie starts
    GameUpdate(g);  // and ends: REINIT_GAMESTATE {1}
    ASSERT_EQ(r.Count(REINIT_GAMESTATE), 1);
    EXPECT_EQ(r.Of(REINIT_GAMESTATE)[0].mWords[0], 1);
    EXPECT_EQ(r.Count(STATUS_CLEAN_AND_INIT), 0);
    // The request and the call to the kernel are never in the same update here: the one that saw
    // the movie end only left the request, and this one acts on it.
    GameUpdate(g);
    EXPECT_EQ(r.Count(STATUS_CLEAN_AND_INIT), 1);
    // The kernel's clean: the keeper switches the state words.
    const uint8_t raceLength = Key<uint8_t>("RaceLength");
    gpMessageChains->ExecuteChain(STATUS_READY_TO_CLEAN, nullptr);
    EXPECT_EQ(Key<int32_t>("PreviousGameState"), 2);
    EXPECT_EQ(Key<int32_t>("GameState"), track ? 0 : 1);
    EXPECT_EQ(TrackArgumentGiven, 0);
    // With the track the race length becomes the laps the race runs (one, with no gameplay mode
    // handed over), which the lap display reads.
    EXPECT_EQ(Key<uint8_t>("RaceLength"), track ? 1 : raceLength);
    Key<uint8_t>("RaceLength") = raceLength;
    // A later hand-over goes where it is sent: the track argument was used up.
    int32_t frontend = 1;
    gpMessageChains->ExecuteChain(REINIT_GAMESTATE, &frontend);
    // Calling the keeper alone is enough to turn the request into a clean and init; the rest of
    // the tick is not needed.
    g->mpTempFE->Update();
    gpMessageChains->ExecuteChain(STATUS_READY_TO_CLEAN, nullptr);
    EXPECT_EQ(Key<int32_t>("GameState"), 1);
    // The second switch has overwritten this word with the state it left. What GameInit really set
    // up was the start-up state, so the word is set back to 2 for GameClean to take down the right
    // members.
    Key<int32_t>("PreviousGameState") = 2;
    GameClean(g);
  }
  Key<int32_t>("GameState") = 2;
  Key<int32_t>("PreviousGameState") = 2;
}

// A request is only stored until the keeper's next update, so a second one simply replaces it. The
// frontend was asked for first and the race second: one clean and init goes out, the second update
// adds none, and the switch ends in state 0.
TEST(GameStateKeeper, TheLaterOfTwoRequestsWinsWithOneCleanAndInit) {
  Game* g = GetGame();
  Key<int32_t>("GameState") = 1;
  GameInit(g);
  MessageRecorder r({{STATUS_CLEAN_AND_INIT, 0}});
  int32_t race = 0, frontend = 1;
  gpMessageChains->ExecuteChain(REINIT_GAMESTATE, &frontend);
  gpMessageChains->ExecuteChain(REINIT_GAMESTATE, &race);
  g->mpTempFE->Update();
  g->mpTempFE->Update();
  EXPECT_EQ(r.Count(STATUS_CLEAN_AND_INIT), 1);
  gpMessageChains->ExecuteChain(STATUS_READY_TO_CLEAN, nullptr);
  EXPECT_EQ(Key<int32_t>("GameState"), 0);
  EXPECT_EQ(Key<int32_t>("PreviousGameState"), 1);
  Key<int32_t>("PreviousGameState") = 1;
  GameClean(g);
  Key<int32_t>("GameState") = 2;
}

// The maker's start-up movie is never skipped; any other movie of the playlist is, once the
// lockout has run out. A skip stops the movie and fades the loading picture out.
TEST(GameStateKeeper, OnlyALaterMovieIsSkippedAndOnlyAfterTheLockout) {
  testsupport::InGameMovieFixture movies;
  ASSERT_TRUE(movies.HasBody());
  Game* g = GetGame();
  Key<int32_t>("GameState") = 2;
  Key<int32_t>("PreviousGameState") = 2;
  GameInit(g);
  const int32_t savedPicture = LoadingPictureOn;
  // The picture has to be on for the test, since the fades of the loading picture are what it
  // counts; the old value is restored at the end.
  LoadingPictureOn = 1;
  static const char* const kMovies[2] = {"movies\\Vyr_eng.mpc", "movies\\INTRO.mpc"};
  // 0 means the lockout has run out, 1 is the smallest value that must still block the skip, and
  // 25 is well inside it.
  for (int32_t lockout : {0, 1, 25}) {
    SCOPED_TRACE(lockout);
    SetInGameMoviePlaylist(2, kMovies, 2);
    g->mpTempFE->mReInit.mRequest = 0;  // the previous round's end of the playlist asked for the frontend
    LocalInputRecord start{};
    start.mMenuPress30 = 1;
    // Plays one tick with the start button pressed and returns how many fades it caused. The
    // counter only grows, so the difference has to be taken. The lockout is written each time, so
    // the result does not depend on what earlier ticks left in it.
    const auto fadesOfTick = [&](int32_t lockoutBefore) {
      MovieSkipLockout = lockoutBefore;
      gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &start);
      const int32_t before = gLoadingScreen.mFadeOuts;
      g->mpTempFE->Update();
      return gLoadingScreen.mFadeOuts - before;
    };
    EXPECT_EQ(fadesOfTick(lockout), 1);  // nothing plays yet: the picture fades, the first movie starts
    ASSERT_TRUE(IsInGameMoviePlaying());
    ASSERT_STREQ(CurrentInGameMovie(), kMovies[0]);
    // The button is pressed here too, with the lockout at 0 in the first round, and still nothing
    // is skipped: for the first movie it is the movie that decides, not the lockout.
    EXPECT_EQ(fadesOfTick(lockout), 0);  // the start-up movie plays on
    ASSERT_STREQ(CurrentInGameMovie(), kMovies[0]);
    // It plays to its end (its sound paces it by the fields); the next update starts the intro.
    for (int field = 0; field < 1000 && IsInGameMoviePlaying(); ++field) ee::ClockWaitVBlank();
    ASSERT_FALSE(IsInGameMoviePlaying());
    g->mpTempFE->mReInit.mRequest = 0;
    // Starts the intro directly, without the keeper, so that the next keeper tick is the first to
    // see it with the button pressed.
    ASSERT_TRUE(UpdateInGameMovie());
    ASSERT_STREQ(CurrentInGameMovie(), kMovies[1]);
    // Only with the lockout at 0 does the press end the intro and fade the picture; with 1 or 25
    // the intro is still playing afterwards.
    EXPECT_EQ(fadesOfTick(lockout), lockout == 0 ? 1 : 0);
    EXPECT_EQ(IsInGameMoviePlaying(), lockout != 0);
    // In the rounds where the skip was refused the intro still runs, and the next round expects to
    // begin with nothing playing.
    StopInGameMovie();
  }
  LoadingPictureOn = savedPicture;
  GameClean(g);
}

// For game type 0 the gameplay mode matters: modes 0 and 8 give session 5, mode 11 gives 8. Type 5
// with mode 11 still gives 0, so the mode has no say there. Types 4 and 6 lead to sessions 6 and
// 7.
TEST(GameStateKeeper, GameTypePicksTheFirstSession) {
  const struct {
    uint8_t mGameType;
    int32_t mGameplayMode;
    int32_t mSession;
  } kCases[] = {{0, 0, 5}, {0, 8, 5}, {0, 11, 8}, {2, 0, 0}, {3, 0, 0}, {4, 0, 6}, {6, 0, 7}, {1, 0, 0}, {5, 11, 0}};
  TempFE* keeper = GetGame()->mpTempFE;
  for (const auto& c : kCases) {
    Key<uint8_t>("GameType") = c.mGameType;
    SetGameplayMode(c.mGameplayMode);
    // A value no row expects, so a row passes only if Init has really written the key; a leftover
    // from the row before cannot hide a missing write.
    Key<int32_t>("SessionType") = 99;
    keeper->Init();
    EXPECT_EQ(Key<int32_t>("SessionType"), c.mSession) << int(c.mGameType) << " mode " << c.mGameplayMode;
    // Each Init is paired with a Clean, so the keeper is not set up twice over when the next row
    // begins.
    keeper->Clean();
  }
  SetGameplayMode(0);
  Key<uint8_t>("GameType") = 0;
  Key<int32_t>("SessionType") = 2;
}

// Languages 2 and 6 have their own movie. Language 0 gives the English one just like 1, so the
// default language needs no special treatment by the caller.
TEST(GameStateKeeper, StartUpMovieByLanguage) {
  EXPECT_STREQ(StartupMovieForLanguage(2), "movies\\Vyr_fre.mpc");
  EXPECT_STREQ(StartupMovieForLanguage(6), "movies\\Vyr_dut.mpc");
  EXPECT_STREQ(StartupMovieForLanguage(1), "movies\\Vyr_eng.mpc");
  EXPECT_STREQ(StartupMovieForLanguage(0), "movies\\Vyr_eng.mpc");
}

// Looks for the exact name and ignores its position, for tests that care whether a step ran and
// not when.
bool Ran(const CallTrace& t, const char* call) {
  return std::find(t.mCalls.begin(), t.mCalls.end(), call) != t.mCalls.end();
}

// The unpause at the start finds nothing to undo and must not be stored: if it were, it would
// cancel the pause that follows. DriverLineup::Update serves as the marker, because it belongs to
// the normal tick and not to the paused one.
TEST_F(RaceStateTest, AnUnpauseWithoutAPauseIsDroppedAndDoesNotCancelALaterPause) {
  gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
  {
    CallTrace t;
    GameUpdate(g);
    EXPECT_TRUE(Ran(t, "DriverLineup::Update"));
  }
  gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
  // Two ticks, to show that the pause lasts and is not used up by the first. Only five of the 38
  // steps of a normal tick are left.
  for (int i = 0; i < 2; ++i) {
    CallTrace t;
    GameUpdate(g);
    EXPECT_FALSE(Ran(t, "DriverLineup::Update")) << "tick " << i;
    std::vector<std::string> paused = {"Kavro_Manager::Update"};
    paused.insert(paused.end(), kLateList.begin(), kLateList.end());
    EXPECT_EQ(t.mCalls, paused);
  }
}

// Both messages arrive before the game has ticked. The pair must cancel out, so the very next
// update is a full one, clock included, and no pause is left over.
TEST_F(RaceStateTest, PauseAndUnpauseInOneTickResumesAtTheNextTick) {
  gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
  gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
  CallTrace t;
  GameUpdate(g);
  EXPECT_TRUE(Ran(t, "GameClock::Update"));
  EXPECT_FALSE(g->Paused());
}

// The race time goes on being sent in a pause, so listeners keep getting a value, but it stands at
// the one tick played before: 41 ms, or 0.041 s.
TEST_F(RaceStateTest, WhilePausedRaceTimeGoesOutUnchanged) {
  GameUpdate(g);
  gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
  MessageRecorder r({{RACE_TIME_UPDATED, 3}});
  GameUpdate(g);
  GameUpdate(g);
  ASSERT_EQ(r.Count(RACE_TIME_UPDATED), 2);
  // Compares the raw words, so the two times have to be the same to the bit, not just close.
  EXPECT_EQ(r.All()[0].mWords[0], r.All()[1].mWords[0]);
  float seconds;
  // The record is kept as integer words and the first one is a float. Copying the bytes reads it
  // without breaking the aliasing rules.
  std::memcpy(&seconds, &r.All()[0].mWords[0], sizeof seconds);
  EXPECT_FLOAT_EQ(seconds, 0.041f);
  // Ends the pause and runs one normal tick, so that the game is not torn down in the paused
  // state.
  gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
  GameUpdate(g);
}

// Playback has its own kind of tick. The clock is left out, the replay video controls are updated,
// and ModeManager gets UpdateReplay. With the clock standing there is no new race time, and unlike
// in a pause the old one is not repeated.
TEST_F(RaceStateTest, DuringPlaybackTheClockStandsAndNoRaceTimeIsSent) {
  int32_t playback = 2;
  gpMessageChains->ExecuteChain(REPLAY_STATE_CHANGE, &playback);
  MessageRecorder r({{RACE_TIME_UPDATED, 3}});
  CallTrace t;
  GameUpdate(g);
  EXPECT_FALSE(Ran(t, "GameClock::Update"));
  EXPECT_TRUE(Ran(t, "CReplayVideoControlManager::Update"));
  EXPECT_TRUE(Ran(t, "ModeManager::UpdateReplay"));
  EXPECT_EQ(r.Count(RACE_TIME_UPDATED), 0);
  // A re-init ends the playback state by itself, with no second REPLAY_STATE_CHANGE message
  // needed.
  GameReinit(g);  // the replay value is 1 again
  EXPECT_FALSE(g->Replaying());
}

TEST_F(RaceStateTest, GameInitSetsTheLocaleTextAndCleanDropsIt) {
  EXPECT_EQ(gpCurrentLocaleText, &g->mLocaleText);
  // No "INGAME" table on this test's device: the object holds none, in the default language.
  EXPECT_EQ(g->mLocaleText.mpTable, nullptr);
  EXPECT_EQ(g->mLocaleText.mLanguage, 0);
  // The locale text has to stay the first member of Game: both addresses must be equal, so putting
  // another member before it breaks this line.
  EXPECT_EQ(reinterpret_cast<void*>(g), reinterpret_cast<void*>(&g->mLocaleText));
}

// The commentary director as the game module runs it: its query table filled, its handlers
// chained by the race state's init and its requests sent through the message kernel.
TEST_F(RaceStateTest, TheGameFillsTheCommentaryDirectorsQueries) {
  const GameUpdateCommentary::CommentaryQueries& q = GameUpdateCommentary::gCommentaryQueries;
  EXPECT_NE(q.mCarInPitLane, nullptr);
  EXPECT_NE(q.mGapBetweenCars, nullptr);
  EXPECT_NE(q.mForecast, nullptr);
  EXPECT_NE(q.mSplitLine, nullptr);
  EXPECT_NE(q.mReplayMode, nullptr);
  EXPECT_EQ(GameUpdateCommentary::World::GameplayMode(), GetGameplayMode());
  // The director reads the replay manager's mode word (6 while a replay plays forwards).
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kPlay);
  EXPECT_EQ(GameUpdateCommentary::World::ReplayMode(), 6);
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kRecording);
  EXPECT_EQ(GameUpdateCommentary::World::ReplayMode(), 1);
  // The weather manager answers the forecast with its published record.
  EXPECT_EQ(GameUpdateCommentary::World::Forecast(5.0f), &g->mpWeatherManager->mRecord);
}

TEST_F(RaceStateTest, TheCommentaryDirectorIsChainedAndHearsTheGame) {
  GameUpdate(g);  // the game's first tick sends the line-up
  // The mask picks out the one bit, since other collector flags may be set at the same time.
  EXPECT_EQ(g->mpCommentary->mCollectorFlags & GameUpdateCommentary::CCommentaryUpdate::kLineupProcessed,
            GameUpdateCommentary::CCommentaryUpdate::kLineupProcessed);
  EXPECT_GE(g->mpCommentary->mLineupSeat[0], 0);
  // The playback side reports with this message whether it can take a phrase; the director keeps
  // the last answer, and 1 means idle.
  CommentaryReadyRecord idle{1};
  SendRecord(READY_FOR_COMMENTARY, idle);
  EXPECT_EQ(g->mpCommentary->CommentaryReady(), 1);
  // A session re-initialisation makes the director's next tick stop the speech.
  MessageRecorder r({{STOP_COMMENTARY, 0}, {COMMENTARY_SOUND, 14}});
  // The message itself only leaves a note for the director. The stop goes out in the game's next
  // tick, and exactly once.
  gpMessageChains->ExecuteChain(STATUS_REINIT, nullptr);
  GameUpdate(g);
  EXPECT_EQ(r.Count(STOP_COMMENTARY), 1);
  // A request made through the Game object's member reaches the playback side whole.
  const auto request = GameUpdateCommentary::MakeRequest(300);
  g->mpCommentary->RequestPhrase(&request, 1);
  ASSERT_EQ(r.Count(COMMENTARY_SOUND), 1);
  EXPECT_EQ(r.Of(COMMENTARY_SOUND)[0].mWords[0], 300);
}

TEST_F(RaceStateTest, TheSlipstreamBoostRemarkGoesThroughTheDirector) {
  InstallCommentaryQueries(g);  // (other tests replace the slipstream's table)
  GameUpdate(g);                // the line-up
  // Asserted and not just expected, because the lines below call through both pointers.
  ASSERT_NE(gSlipstreamQueries.mCommentaryWanted, nullptr);
  ASSERT_NE(gSlipstreamQueries.mCommentaryRequest, nullptr);
  CommentaryReadyRecord busy{0};
  SendRecord(READY_FOR_COMMENTARY, busy);
  // With the playback reported busy the remark is refused for car 2; after the idle report the
  // same question is answered with yes.
  EXPECT_FALSE(gSlipstreamQueries.mCommentaryWanted(2));  // the playback is busy
  CommentaryReadyRecord idle{1};
  SendRecord(READY_FOR_COMMENTARY, idle);
  EXPECT_TRUE(gSlipstreamQueries.mCommentaryWanted(2));
  MessageRecorder r({{COMMENTARY_SOUND, 14}});
  // Phrase 278 and the 3 arrive as words 0 and 1. The car is not sent as it is: word 4 holds the
  // seat the director finds for car 2, which is why the line-up has to be processed first.
  gSlipstreamQueries.mCommentaryRequest(278, 3, 2);
  ASSERT_EQ(r.Count(COMMENTARY_SOUND), 1);
  const std::vector<int32_t> words = r.Of(COMMENTARY_SOUND)[0].mWords;
  EXPECT_EQ(words[0], 278);
  EXPECT_EQ(words[1], 3);
  EXPECT_EQ(words[4], g->mpCommentary->StartSeat(2));
  // The request itself makes this answer no: the playback is still reported idle, so the refusal
  // comes from the remark having been made.
  EXPECT_FALSE(gSlipstreamQueries.mCommentaryWanted(2));  // said in this sector
}

}  // namespace
