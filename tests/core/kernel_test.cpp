/*
 * Drives the kernel's frame loop, start-up and loading code through a table of fake modules, on a
 * virtual clock and with a temporary host folder in place of the real devices. The fakes read
 * their answers from one shared world object and append their names to its log, so a test sets
 * inputs there, runs a frame or a module init, and checks the order and number of calls. Kernel
 * clock, loading screen, launcher arguments and file slots are globals, so the fixture resets them
 * before and after each test. Test cases that loop over several start-ups must redo part of that
 * reset themselves. A smaller second fixture checks the loading bar and fades without the kernel.
 */
#include "core/kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/launcher_args.h"
#include "core/loading_screen.h"
#include "core/messages.h"
#include "core/system_clock.h"
#include "platform/ee/clock.h"
#include "tests/support/file_test_support.h"

namespace {

// Everything the fake modules see, reset by the fixture.
struct FakeWorld {
  std::vector<std::string> log;
  f32 now = 0.0f;
  f32 fieldRate = 50.0f;
  s32 bootDevice = 1;
  s32 ntsc = 0;
  s32 regionTextWord = 0;
  s32 language = 1;
  s32 forceNtsc = 0;
  s32 bootPicture = 0;
  s32 gameplayMode = 0;
  s32 discipline = 0;
  s32 level = 0;
  // Copied out whole by the race info hook. The fake challenge set-up writes to it as well, so a
  // test that runs several loads has to restore the track folder between them.
  KernelRaceInfo race;
  const u8* progressBlock = nullptr;
  // Set by the game update of a test: pause the game inside the tick with this count.
  s32 pauseAtTick = -1;
  std::vector<f32> gameTimes;  // GetTime(2) read in each GameUpdate
  std::vector<f32> renderTimes;
  // Starts at -1, which is none of the modes the tests expect, so a mode that was never set can't
  // pass for 0 or 1.
  s32 audioOutputMode = -1;
  std::vector<std::string> mounts;  // "slot pack folder", in mount order
};
// The fakes are lambdas without captures and have no argument to carry state, so they reach the
// running test's world through this pointer. It is valid from SetUp to TearDown; a hook that logs
// or reads the world outside that span would follow a null pointer.
FakeWorld* gWorld = nullptr;

void Log(const char* what) { gWorld->log.push_back(what); }

// Fills the table with hooks that log a name or answer from the world. The audio sources hook is
// left unset here, and module init has to cope with that; the one test that needs it installs its
// own.
KernelModules FakeModules() {
  KernelModules m;
  m.mInputInit = [] { Log("input.init"); };
  m.mInputReinit = [] { Log("input.reinit"); };
  m.mInputClean = [] { Log("input.clean"); };
  m.mInputUpdate = [] { Log("input.update"); };
  m.mInputShutdown = [] { Log("input.shutdown"); };
  m.mAudioInit = [] { Log("audio.init"); };
  m.mAudioSetOutputMode = [](s32 mode) {
    Log("audio.output");
    gWorld->audioOutputMode = mode;
  };
  m.mAudioReInit = [] { Log("audio.reinit"); };
  m.mAudioClean = [] { Log("audio.clean"); };
  m.mAudioUpdate = [] { Log("audio.update"); };
  m.mEnsureGame = [] { Log("game.ensure"); };
  m.mGameInit = [] { Log("game.init"); };
  m.mGameReinit = [] { Log("game.reinit"); };
  m.mGameClean = [] { Log("game.clean"); };
  m.mGameUpdate = [] {
    Log("game.update");
    gWorld->gameTimes.push_back(Kernel::GetTime(kKernelTaskGame));
    // The pause message is sent from inside the running game task, which lets a test check that
    // the remaining ticks of the same frame are dropped. Tick counts don't go below zero, so the
    // default of -1 never matches.
    if (Kernel::GetTickCount(kKernelTaskGame) == gWorld->pauseAtTick) {
      int dummy = 0;
      gpMessageChains->ExecuteChain(GAME_PAUSED, &dummy);
    }
  };
  m.mRenderInit = [] { Log("render.init"); };
  m.mRenderReinit = [] { Log("render.reinit"); };
  m.mRenderClean = [] { Log("render.clean"); };
  m.mRenderUpdate = [] {
    Log("render.update");
    gWorld->renderTimes.push_back(Kernel::GetTime(0));
  };
  m.mBridgeInit = [] { Log("bridge.init"); };
  m.mBridgeReInit = [] { Log("bridge.reinit"); };
  m.mBridgeClean = [] { Log("bridge.clean"); };
  m.mBridgeUpdate = [] { Log("bridge.update"); };
  m.mDemoRaceSetUp = [] { Log("demo.setup"); };
  m.mGetTime = [] { return gWorld->now; };
  m.mGetFieldRate = [] { return gWorld->fieldRate; };
  m.mBootDevice = [] { return gWorld->bootDevice; };
  m.mNtscDisplay = [] { return gWorld->ntsc; };
  m.mRegionTextWord = [] { return gWorld->regionTextWord; };
  m.mLanguage = [] { return gWorld->language; };
  m.mForceNtsc = [] { return gWorld->forceNtsc; };
  m.mDevicePrefix = []() -> const char* { return "host0:"; };
  // Hands out the address rather than the value because module init clears the flag through it.
  m.mBootPictureFlag = []() -> s32* { return &gWorld->bootPicture; };
  m.mGameplayMode = [] { return gWorld->gameplayMode; };
  m.mChallengeDiscipline = [] { return gWorld->discipline; };
  m.mChallengeLevel = [] { return gWorld->level; };
  m.mChallengeSetUp = [] {
    Log("challenge.setup");
    // Changes the name the track pack is built from but leaves the circuit name alone. A challenge
    // load therefore asks for monaco.ccd while its fallback folder still comes from mpCircuitName.
    gWorld->race.mpTrackFolder = "monaco";  // the challenge picks its own round
  };
  m.mGetRaceInfo = [](KernelRaceInfo* info) { *info = gWorld->race; };
  m.mProgressBlock = []() -> const u8* { return gWorld->progressBlock; };
  m.mOnMount = [](s32 slot, const char* pack, const char* folder) {
    gWorld->mounts.push_back(std::to_string(slot) + " " + pack + " " + folder);
  };
  return m;
}

// Owns the world, the module table and the data log that the kernel's globals point to during a
// test. TearDown resets the kernel before it clears or restores those pointers, so that the reset
// still finds valid objects.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gWorld = &mWorld;
    mWorld.race.mpTrackFolder = "silverstone";
    mWorld.race.mpCircuitName = "silverstone";
    mWorld.race.mpTeamName = "TeamA";
    mSavedDataLog = gpDataLog;
    gpDataLog = &mDataLog;
    // The log is given the addresses of fixture members, so a test steers the kernel by assigning
    // to mGameState, mAspect and the like, with no further call.
    mDataLog.Register("GameState", &mGameState, DataLogType::State);
    mDataLog.Register("PreviousGameState", &mPreviousGameState, DataLogType::State);
    mDataLog.Register("AspectRatio", &mAspect, DataLogType::UInt8);
    mDataLog.Register("Language", &mLanguage, DataLogType::UInt8);
    ee::ClockResetForTest();
    ee::ClockSetVirtual(true);
    SystemClockResetForTest();
    KernelResetForTest();
    LoadingScreenResetForTest();
    LauncherArgsResetForTest();
    ResetFileSystemSlots();
    // Installed after the kernel reset. Tests that reset the kernel again halfway call SetModules
    // again for the same reason: the start-up that follows must run with the fakes.
    mModules = FakeModules();
    Kernel::SetModules(&mModules);
    // The packs are not there: every slot falls back to its folder of loose files.
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    // Creates the fallback folders by writing one empty file into each. A pack that is missing
    // together with its folder ends the program, so a new pack in the load path needs its folder
    // added to this list.
    for (const char* folder : {"silverstone", "monaco", "common", "font", "teams/TeamA", "cars", "animl", "animr",
                               "AnimG", "AnimQ", "ps2fedir", "NCDATA"})
      mHost.Write(std::string(folder) + "/keep", "");
  }
  void TearDown() override {
    KernelResetForTest();
    LoadingScreenResetForTest();
    LauncherArgsResetForTest();
    ResetFileSystemSlots();
    SystemClockResetForTest();
    gpDataLog = mSavedDataLog;
    gWorld = nullptr;
    SetFileDevicePrefix(mPrefix.c_str());
  }

  // Kernel::Init with no arguments, in the start-up preload state; the log starts empty after it.
  void StartKernel(std::vector<const char*> args = {"game", "0"}) {
    // Init wants a writable argument array, hence the cast. The log is emptied afterwards, so
    // calls made during Init can't be seen there; tests that check them call Kernel::ModuleInit
    // directly or look at state that outlives the log.
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    Kernel::Init(static_cast<int>(argv.size()), argv.data());
    mWorld.log.clear();
  }

  int Count(const char* what) const {
    int n = 0;
    for (const auto& e : mWorld.log) n += e == what;
    return n;
  }

  // Runs one frame at system time `now`.
  void Frame(f32 now) {
    // The time must be set before the update because the kernel reads it through the fake clock
    // hook. The log then holds just this frame's calls, while gameTimes and renderTimes keep
    // growing over the whole test.
    mWorld.now = now;
    mWorld.log.clear();
    Kernel::Update();
  }

  // Handlers run during the call. Some messages give the record a meaning: ACCELERATE_TIME with a
  // null record switches the acceleration off, so the default argument is not neutral for it.
  void Send(int id, void* record = nullptr) { gpMessageChains->ExecuteChain(id, record); }

  testsupport::HostFolder mHost;
  std::string mPrefix;
  FakeWorld mWorld;
  KernelModules mModules;
  DataLog mDataLog;
  DataLog* mSavedDataLog = nullptr;
  // The tests use three values: 0 loads the race packs, 1 the frontend pack, and 2 is the start-up
  // preload. With 2 as the default, a plain StartKernel stays clear of the race and frontend
  // loads.
  s32 mGameState = 2;
  s32 mPreviousGameState = 2;
  u8 mAspect = 0;
  u8 mLanguage = 0;
};

// Render runs at half the field rate: 50 gives 25 and 59.94 gives 29.97 frames a second. Input and
// game stay at 24 and audio at 50 whatever the display, so their steps, 1/24 s and 0.02 s, don't
// move with it.
TEST_F(KernelTest, RatesAndStepsFollowTheFieldRate) {
  struct Case {
    f32 field;
    f32 renderRate;
  } cases[] = {{50.0f, 25.0f}, {59.94f, 29.97f}};
  for (const Case& c : cases) {
    // The rates are worked out at start-up from the field rate hook, so the second case needs a
    // fresh kernel, the table installed again and the new rate in place before Init.
    KernelResetForTest();
    Kernel::SetModules(&mModules);
    mWorld.fieldRate = c.field;
    StartKernel();
    EXPECT_FLOAT_EQ(Kernel::GetRate(kKernelTaskRender), c.renderRate);
    EXPECT_FLOAT_EQ(Kernel::GetTimeStep(kKernelTaskRender), 1.0f / c.renderRate);
    EXPECT_FLOAT_EQ(Kernel::GetRate(kKernelTaskInput), 24.0f);
    EXPECT_FLOAT_EQ(Kernel::GetRate(kKernelTaskGame), 24.0f);
    EXPECT_FLOAT_EQ(Kernel::GetRate(kKernelTaskAudio), 50.0f);
    EXPECT_FLOAT_EQ(Kernel::GetTimeStep(kKernelTaskGame), 1.0f / 24.0f);
    EXPECT_FLOAT_EQ(Kernel::GetTimeStep(kKernelTaskAudio), 0.02f);
  }
  EXPECT_FLOAT_EQ(Kernel::GetTimeStep(kKernelTaskRender), 1.0f / 29.97f);
}

// Task 0 stands for the task now running. Outside an update there is none, its index is -1, and
// the getters answer zero instead of reading a task entry; 7 and -1 are answered the same way.
TEST_F(KernelTest, GettersWithNoTaskRunningReturnZero) {
  StartKernel();
  EXPECT_EQ(Kernel::GetTime(0), 0.0f);
  EXPECT_EQ(Kernel::GetRate(0), 0.0f);
  EXPECT_EQ(Kernel::GetTimeStep(7), 0.0f);
  EXPECT_EQ(Kernel::GetTickCount(-1), 0);
  EXPECT_EQ(KernelTaskIndex(0), -1);
}

TEST_F(KernelTest, FirstFrameRunsOneTickOfEachAndSetsTheTimes) {
  StartKernel();
  Frame(1.0f);
  // The first delta is limited to 0.25 s: the clock starts at 0.25.
  EXPECT_FLOAT_EQ(gKernelClock.mClockTime, 0.25f);
  EXPECT_EQ(Count("input.update"), 1);
  EXPECT_EQ(Count("game.update"), 1);
  EXPECT_EQ(Count("bridge.update"), 1);
  EXPECT_EQ(Count("render.update"), 1);
  EXPECT_EQ(Count("audio.update"), 1) << "the first audio step after start";
  // The game runs one tick ahead of the clock: the tick that starts at 0.25 ends at about 0.2917,
  // and that end is its time. Render stays at the clock, between the previous and the newest game
  // time.
  EXPECT_FLOAT_EQ(Kernel::GetTime(kKernelTaskGame), 0.25f + 1.0f / 24.0f);
  EXPECT_FLOAT_EQ(gKernelClock.mPreviousGameTime, 0.25f);
  EXPECT_FLOAT_EQ(Kernel::GetTime(kKernelTaskRender), 0.25f);
  EXPECT_FLOAT_EQ(Kernel::GetTime(kKernelTaskAudio), 0.25f);
  // Inside the game update the getter gave the end time of the tick being run.
  ASSERT_EQ(mWorld.gameTimes.size(), 1u);
  EXPECT_FLOAT_EQ(mWorld.gameTimes[0], 0.25f + 1.0f / 24.0f);
  ASSERT_EQ(mWorld.renderTimes.size(), 1u);
  EXPECT_FLOAT_EQ(mWorld.renderTimes[0], 0.25f) << "task 0 inside the render pass is the render time";
}

// Input comes first so that the game tick sees fresh input, and render follows game and bridge so
// that it draws their result. The comparison is exact, so an extra or missing call fails too.
TEST_F(KernelTest, ModuleOrderWithinAFrame) {
  StartKernel();
  Frame(0.5f);
  EXPECT_EQ(mWorld.log, (std::vector<std::string>{"input.update", "game.update", "bridge.update", "render.update",
                                                  "audio.update"}));
}

TEST_F(KernelTest, PointOneSecondFrameGivesTwoOrThreeGameTicks) {
  StartKernel();
  Frame(1.0f);
  // Frames 0.1 s apart from a range of phases: every one runs two or three ticks, one render.
  for (int i = 1; i <= 40; ++i) {
    const s32 before = Kernel::GetTickCount(kKernelTaskGame);
    Frame(1.0f + 0.1f * static_cast<f32>(i));
    const s32 ticks = Kernel::GetTickCount(kKernelTaskGame) - before;
    EXPECT_GE(ticks, 2) << "frame " << i;
    EXPECT_LE(ticks, 3) << "frame " << i;
    EXPECT_EQ(Count("game.update"), ticks);
    EXPECT_EQ(Count("render.update"), 1);
    // The render time lies within the newest game tick.
    EXPECT_LE(gKernelClock.mPreviousGameTime, Kernel::GetTime(kKernelTaskRender));
    // Strictly greater: the game must have run past the render time, or there would be no newer
    // state to blend towards. The lower bound may be equal, as it is on the first frame.
    EXPECT_GT(Kernel::GetTime(kKernelTaskGame), Kernel::GetTime(kKernelTaskRender));
  }
}

TEST_F(KernelTest, GameTimeInsideTheUpdateAdvancesByOneTickEachTick) {
  StartKernel();
  Frame(1.0f);
  Frame(1.2f);
  Frame(1.45f);
  // The three frames put the clock at 0.25, 0.45 and 0.70, which takes 1 + 4 + 6 = 11 ticks.
  // Requiring eight leaves room for rounding while making sure the loop below has several ticks of
  // one frame, and two frame borders, to compare.
  ASSERT_GE(mWorld.gameTimes.size(), 8u);
  for (size_t i = 1; i < mWorld.gameTimes.size(); ++i)
    EXPECT_NEAR(mWorld.gameTimes[i] - mWorld.gameTimes[i - 1], 1.0f / 24.0f, 1e-5f);
}

// A frame may add between 0 and 0.25 s to the clock. A step of 2 s adds 0.25, one of 0.1 is taken
// as it is, and -3 adds nothing, so the kernel clock never runs backwards even if the system time
// does.
TEST_F(KernelTest, StallsAreLimitedAndBackwardStepsCountZero) {
  struct Case {
    f32 step;
    f32 advance;
  } cases[] = {{2.0f, 0.25f}, {0.25f, 0.25f}, {0.1f, 0.1f}, {-3.0f, 0.0f}, {0.0f, 0.0f}};
  StartKernel();
  Frame(10.0f);
  f32 now = 10.0f;
  for (const Case& c : cases) {
    const f32 before = gKernelClock.mClockTime;
    now += c.step;
    Frame(now);
    EXPECT_NEAR(gKernelClock.mClockTime - before, c.advance, 1e-5f) << "step " << c.step;
  }
  // A 2 s stall runs at most six game ticks (0.25 s), never 48.
  const s32 before = Kernel::GetTickCount(kKernelTaskGame);
  Frame(now + 2.0f);
  // At 24 ticks a second, 0.25 s is six ticks. One either way is allowed because the count depends
  // on where in a tick the frame begins.
  EXPECT_LE(Kernel::GetTickCount(kKernelTaskGame) - before, 7);
  EXPECT_GE(Kernel::GetTickCount(kKernelTaskGame) - before, 5);
}

// While paused, the modules still get one update each, including audio regardless of its 20 ms
// step, so menus can run. Game time and tick count stay put, and render shows the game time itself
// rather than a point inside the last tick.
TEST_F(KernelTest, PausedFrameRunsOneOfEachAndHoldsTheClock) {
  StartKernel();
  Frame(1.0f);
  Frame(1.3f);
  int record = 0;
  Send(GAME_PAUSED, &record);
  const f32 gameTime = Kernel::GetTime(kKernelTaskGame);
  const s32 ticks = Kernel::GetTickCount(kKernelTaskGame);
  for (int i = 0; i < 3; ++i) {
    Frame(1.5f + 0.2f * static_cast<f32>(i));
    EXPECT_EQ(Count("input.update"), 1);
    EXPECT_EQ(Count("game.update"), 1);
    EXPECT_EQ(Count("render.update"), 1);
    EXPECT_EQ(Count("audio.update"), 1);
    EXPECT_EQ(Kernel::GetTime(kKernelTaskGame), gameTime);
    EXPECT_EQ(Kernel::GetTickCount(kKernelTaskGame), ticks);
    EXPECT_EQ(Kernel::GetTime(kKernelTaskRender), gameTime) << "the render pass shows the game time";
  }
  // The frames at 1.0 and 1.3 were both limited to 0.25 s, hence 0.5. The three paused frames
  // cover 0.6 s of system time and must leave no trace.
  EXPECT_FLOAT_EQ(gKernelClock.mClockTime, 0.25f + 0.25f) << "paused frames add nothing";
}

// Pausing acts at once, but unpausing sets a flag that is read when the next frame starts. A flag
// raised while nothing is paused has to be dropped there; if it were kept, it would cancel the
// next pause.
TEST_F(KernelTest, UnpauseTakesEffectAtTheNextFrame) {
  StartKernel();
  Frame(1.0f);
  int record = 0;
  Send(GAME_UNPAUSED, &record);  // not paused: dropped at the next frame
  Frame(1.1f);
  EXPECT_EQ(gKernelClock.mUnPause.mFlag, 0);
  Send(GAME_PAUSED, &record);
  EXPECT_TRUE(gKernelClock.Paused()) << "a pause takes effect at once";
  Frame(1.2f);
  const f32 clock = gKernelClock.mClockTime;
  Send(GAME_UNPAUSED, &record);
  EXPECT_TRUE(gKernelClock.Paused()) << "still paused until the next frame starts";
  Frame(1.3f);
  EXPECT_FALSE(gKernelClock.Paused());
  // Counts just the time since the last paused frame, 1.3 - 1.2. Paused frames must keep taking
  // note of the system time, or the whole pause would come back as one large step.
  EXPECT_NEAR(gKernelClock.mClockTime - clock, 0.1f, 1e-5f);
}

TEST_F(KernelTest, PauseInsideAGameTickStopsTheTicks) {
  StartKernel();
  Frame(1.0f);
  // The first frame leaves the tick count at 1, so count 3 falls early in the second frame, with
  // ticks still due after it.
  mWorld.pauseAtTick = 3;
  Frame(1.25f);  // six ticks due, the third pauses
  EXPECT_EQ(Kernel::GetTickCount(kKernelTaskGame), 3);
  // Once paused within the frame, render must switch to the game time in that same frame instead
  // of using the clock, which was already advanced by 0.25 s.
  EXPECT_EQ(Kernel::GetTime(kKernelTaskRender), Kernel::GetTime(kKernelTaskGame));
}

TEST_F(KernelTest, AccelerateAddsASecondPerFrameAndPauseWins) {
  StartKernel();
  Frame(1.0f);
  int record = 0;
  Send(ACCELERATE_TIME, &record);
  f32 clock = gKernelClock.mClockTime;
  Frame(1.01f);
  // The full second replaces the measured 0.01 s and isn't cut by the 0.25 s limit. It is added
  // once a frame until a null record ends it or a pause suspends it.
  EXPECT_FLOAT_EQ(gKernelClock.mClockTime - clock, 1.0f);
  Send(GAME_PAUSED, &record);
  clock = gKernelClock.mClockTime;
  Frame(1.02f);
  EXPECT_EQ(gKernelClock.mClockTime, clock);
  Send(GAME_UNPAUSED, &record);
  Send(ACCELERATE_TIME, nullptr);  // a null record ends it
  Frame(1.03f);
  EXPECT_NEAR(gKernelClock.mClockTime - clock, 0.01f, 1e-5f);
}

TEST_F(KernelTest, AudioRunsWhenTwentyMillisecondsHavePassed) {
  StartKernel();
  Frame(1.0f);
  EXPECT_EQ(Kernel::GetTickCount(kKernelTaskAudio), 1);
  // Only 0.015 s after the step at 1.0, less than the 0.02 s audio step, so nothing is due. The
  // frame at 1.03 is 0.03 s after that step and runs one, whose time is 0.25 + 0.03 = 0.28.
  Frame(1.015f);
  EXPECT_EQ(Count("audio.update"), 0);
  Frame(1.03f);  // 0.03 s after the last step
  EXPECT_EQ(Count("audio.update"), 1);
  EXPECT_EQ(Kernel::GetTickCount(kKernelTaskAudio), 2);
  EXPECT_NEAR(Kernel::GetTime(kKernelTaskAudio), 0.28f, 1e-5f) << "the frame time, not advanced by the step";
}

TEST_F(KernelTest, NoAudioSkipsTheAudioModule) {
  // Both this longer word and plain "noaudio" switch the sound off. The kernel then skips the
  // module call but keeps its audio tick count going, so timing is the same with and without
  // sound.
  StartKernel({"game", "0", "noaudioplease"});
  EXPECT_EQ(AudioEnabled, 0);
  Frame(1.0f);
  EXPECT_EQ(Count("audio.update"), 0);
  EXPECT_EQ(Kernel::GetTickCount(kKernelTaskAudio), 1) << "the step is still counted";
}

TEST_F(KernelTest, ReinitAndCleanAndInitInOneFrame) {
  StartKernel();
  Frame(1.0f);
  Frame(1.5f);
  // With both messages waiting, clean-and-init is handled first and reinit one frame later.
  // Neither frame runs an update. Cleaning goes from bridge back to input, the reverse of the
  // start order, and game.ensure comes between cleaning and starting.
  Send(STATUS_REINIT);
  Send(STATUS_CLEAN_AND_INIT);
  ScopedDebugCapture capture;
  Frame(1.6f);
  EXPECT_EQ(mWorld.log, (std::vector<std::string>{"bridge.clean", "render.clean", "game.clean", "audio.clean",
                                                  "input.clean", "game.ensure", "input.init", "audio.init",
                                                  "audio.output", "game.init", "render.init", "bridge.init"}));
  EXPECT_NE(capture.Text().find("About to clean\n"), std::string::npos);
  EXPECT_NE(capture.Text().find("*** Clean completed *** \n"), std::string::npos);
  EXPECT_LT(capture.Text().find("About to clean\n"), capture.Text().find("*** Clean completed *** \n"));
  EXPECT_GT(Kernel::GetTickCount(kKernelTaskGame), 0) << "a clean-and-init leaves the clock";
  Frame(1.7f);
  EXPECT_EQ(mWorld.log, (std::vector<std::string>{"input.reinit", "audio.reinit", "game.reinit", "render.reinit",
                                                  "bridge.reinit"}));
  EXPECT_EQ(Kernel::GetTickCount(kKernelTaskGame), 0);
  EXPECT_EQ(gKernelClock.mClockTime, 0.0f);
  Frame(1.8f);
  EXPECT_EQ(Count("game.update"), 1) << "an ordinary frame again, the clock restarted";
  // Only 0.1 s has passed since the frame at 1.7, yet the render time is 0.25. The restart also
  // forgets the last system time, so the next delta is large again and gets limited as on the very
  // first frame.
  EXPECT_NEAR(Kernel::GetTime(kKernelTaskRender), 0.25f, 1e-5f);
}

// Logs into the same list as the fake modules, which places the message relative to their calls.
// The record starts as a non-null marker, so finding null later proves that the message arrived
// and carried no record.
class ReadyToCleanProbe : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    Log("ready_to_clean");
    mRecord = record;
  }
  void* mRecord = reinterpret_cast<void*>(1);
};

TEST_F(KernelTest, CleanSendsReadyToCleanBeforeTheModules) {
  StartKernel();
  ReadyToCleanProbe probe;
  gpMessageChains->ChainHandler(STATUS_READY_TO_CLEAN, &probe);
  Kernel::Clean();
  // Taken off the chain before the first ASSERT, because a failing ASSERT leaves the function and
  // would keep a pointer to this local object in the global chain.
  gpMessageChains->UnchainHandler(STATUS_READY_TO_CLEAN, &probe);
  ASSERT_FALSE(mWorld.log.empty());
  EXPECT_EQ(mWorld.log[0], "ready_to_clean");
  EXPECT_EQ(mWorld.log[1], "bridge.clean");
  EXPECT_EQ(probe.mRecord, nullptr);
}

TEST_F(KernelTest, ModuleInitInStartupPreload) {
  ScopedDebugCapture capture;
  mWorld.bootDevice = 0;  // host
  // Module init clears the boot picture flag but has to remember that it was set: in that case the
  // loading picture switch is left on. The second half repeats the start with the flag at 0 and
  // expects the switch to go off.
  mWorld.bootPicture = 1;
  LoadingPictureOn = 1;
  StartKernel();
  EXPECT_EQ(capture.Text().find("Can't find mode"), std::string::npos);
  EXPECT_TRUE(AudioHeap.IsOpen());
  EXPECT_STREQ(AudioHeap.HeapName(), "AudioHeap");
  EXPECT_EQ(mWorld.audioOutputMode, 1) << "host boot";
  EXPECT_EQ(mWorld.bootPicture, 0) << "cleared by module init";
  EXPECT_EQ(LoadingPictureOn, 1) << "kept while the boot picture was on screen";
  EXPECT_EQ(gLoadingScreen.mFadeOuts, 0) << "no fade-out in the start-up preload";

  // Without the boot picture the loading picture is switched off.
  KernelResetForTest();
  Kernel::SetModules(&mModules);
  LoadingPictureOn = 1;
  mWorld.bootPicture = 0;
  StartKernel();
  EXPECT_EQ(LoadingPictureOn, 0);
}

TEST_F(KernelTest, AudioSourcesAndOutputModeByBootDevice) {
  // Static because the hook is a lambda without captures. The first source is on for all five
  // devices, the other two only for devices 1 and 4; the output mode follows a different split, 1
  // for devices 0, 2 and 4.
  static s32 sources[3];
  mModules.mSetAudioSources = [](s32 a, s32 b, s32 c) {
    sources[0] = a;
    sources[1] = b;
    sources[2] = c;
  };
  struct Case {
    s32 device;
    s32 all;
    s32 mode;
  } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 0, 1}, {3, 0, 0}, {4, 1, 1}};
  for (const Case& c : cases) {
    mWorld.bootDevice = c.device;
    Kernel::ModuleInit();
    EXPECT_EQ(sources[0], 1) << c.device;
    EXPECT_EQ(sources[1], c.all) << c.device;
    EXPECT_EQ(sources[2], c.all) << c.device;
    EXPECT_EQ(mWorld.audioOutputMode, c.mode) << c.device;
  }
}

TEST_F(KernelTest, MissingStateKeysArePrintedOncePerKey) {
  // A log with nothing registered makes the state lookups fail. The line is printed for each
  // missing key, so it must turn up at least twice, and module init carries on with the modules
  // instead of stopping.
  DataLog empty;
  gpDataLog = &empty;
  ScopedDebugCapture capture;
  Kernel::ModuleInit();
  const std::string text = capture.Text();
  const std::string line = "Can't find mode in ModuleInit\n";
  const size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find(line, first + 1), std::string::npos);
  EXPECT_EQ(Count("game.init"), 1) << "the modules still start";
  // Points the global back at the fixture's log before the local one is destroyed at the end of
  // the test body.
  gpDataLog = &mDataLog;
}

// Both conditions must hold: demo mode on and a play mode of exactly 1. The set-up must also come
// last, since it works on modules that have to be running already.
TEST_F(KernelTest, DemoRaceSetUpOnlyInTheDemoPlayMode) {
  struct Case {
    s32 demo;
    u16 playMode;
    int runs;
  } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {1, 2, 0}};
  for (const Case& c : cases) {
    DemoMode = c.demo;
    LauncherArguments.LaunchPlayMode = c.playMode;
    mWorld.log.clear();
    Kernel::ModuleInit();
    EXPECT_EQ(Count("demo.setup"), c.runs);
    if (c.runs) {
      EXPECT_EQ(mWorld.log.back(), "demo.setup") << "last of module init";
    }
  }
}

TEST_F(KernelTest, TrackWordNamesTheFolder) {
  StartKernel({"game", "0", "tra", "monza", "noaudio"});
  EXPECT_STREQ(TrackFolder, "monza/");
  EXPECT_EQ(TrackArgumentGiven, 1);
  EXPECT_EQ(AudioEnabled, 0);
}

TEST_F(KernelTest, TrackWordsAreNotTestedInTheFirstArgumentAndNeedAFolder) {
  // Here the track word sits in the first argument, where it isn't looked for, so the default
  // folder stays. In the next start it is in the right place but has no word after it, which must
  // neither name a folder nor read past the arguments.
  StartKernel({"game", "track", "x"});
  EXPECT_STREQ(TrackFolder, "silverstone/");
  EXPECT_EQ(TrackArgumentGiven, 0);
  StartKernel({"game", "0", "track"});
  EXPECT_STREQ(TrackFolder, "silverstone/") << "nothing follows: nothing named";
  // The folder word is consumed: "noaudio" as a folder name is a folder, not the switch.
  StartKernel({"game", "0", "track", "noaudio"});
  EXPECT_STREQ(TrackFolder, "noaudio/");
  EXPECT_EQ(AudioEnabled, 1);
}

TEST_F(KernelTest, AnEmptyWordIsNoTrackWordButAnyPartOfTheWordIs) {
  // Track words are matched as parts of "track", as "ac" and "tra" show. An empty string is part
  // of any word, so it needs its own exclusion; otherwise it would swallow "noaudio" as a folder
  // name.
  StartKernel({"game", "0", "", "noaudio"});
  EXPECT_EQ(TrackArgumentGiven, 0);
  EXPECT_EQ(AudioEnabled, 0) << "the word after the empty one is read for itself";
  StartKernel({"game", "0", "ac", "monza"});
  EXPECT_EQ(TrackArgumentGiven, 1);
  EXPECT_STREQ(TrackFolder, "monza/");
}

TEST_F(KernelTest, LongTrackFolderIsCutToItsBuffer) {
  // Much longer than the buffer. The stored name must fill the buffer up to its last byte, which
  // is kept for the terminator.
  const std::string folder(400, 'a');
  StartKernel({"game", "0", "track", folder.c_str()});
  EXPECT_EQ(std::string(TrackFolder).size(), sizeof TrackFolder - 1);
}

TEST_F(KernelTest, ShutdownReadsTheWideScreenByte) {
  u8 block[128] = {};
  // The kernel reads the wide-screen setting at this offset of the progress block. Shutdown copies
  // it for the exit pictures, and the second call shows that a 0 also overwrites an earlier 1.
  block[69] = 1;
  mWorld.progressBlock = block;
  StartKernel();
  Kernel::Shutdown();
  EXPECT_EQ(ExitPicturesWide, 1);
  EXPECT_EQ(mWorld.log, (std::vector<std::string>{"input.shutdown"}));
  block[69] = 0;
  Kernel::Shutdown();
  EXPECT_EQ(ExitPicturesWide, 0);
}

TEST_F(KernelTest, LoadingPictureNamesCycle) {
  // Six pictures in turn, then the first again. These seven calls leave picture 2 as the next one,
  // so the wide-screen call below gives woading2: the aspect changes the first letter of the name
  // and doesn't restart the cycle.
  const char* expected[] = {"loading1", "loading2", "loading3", "loading4", "loading5", "loading6", "loading1"};
  for (const char* e : expected) EXPECT_EQ(std::string(NextLoadingScreen()), std::string("screens\\") + e + ".ssh");
  mAspect = 1;
  EXPECT_STREQ(NextLoadingScreen(), "screens\\woading2.ssh");
}

TEST_F(KernelTest, LegalPictureByLanguage) {
  // The US picture needs languages 0 or 1 on an NTSC display with neither the region text word nor
  // the force switch set. Clearing the display or setting either of the others gives the English
  // one. Other languages ignore the display, so French on NTSC stays French, and an unknown number
  // such as 9 falls back to English.
  struct Case {
    s32 language;
    s32 ntsc;
    s32 textWord;
    s32 forceNtsc;
    const char* picture;
  } cases[] = {
      {1, 0, 0, 0, "screens\\legalENG.ssh"}, {1, 1, 0, 0, "screens\\legalUS.ssh"},
      {0, 1, 0, 0, "screens\\legalUS.ssh"},  {1, 1, 1, 0, "screens\\legalENG.ssh"},
      {1, 1, 0, 1, "screens\\legalENG.ssh"}, {2, 1, 0, 0, "screens\\legalFRE.ssh"},
      {3, 0, 0, 0, "screens\\legalSPA.ssh"}, {4, 0, 0, 0, "screens\\legalGER.ssh"},
      {5, 0, 0, 0, "screens\\legalITA.ssh"}, {6, 0, 0, 0, "screens\\legalDUT.ssh"},
      {9, 1, 0, 0, "screens\\legalENG.ssh"},
  };
  for (const Case& c : cases) {
    mWorld.language = c.language;
    mWorld.ntsc = c.ntsc;
    mWorld.regionTextWord = c.textWord;
    mWorld.forceNtsc = c.forceNtsc;
    char path[64] = {};
    EXPECT_STREQ(ShowLegalScreen(path), c.picture) << c.language;
    EXPECT_STREQ(path, c.picture);
  }
}

// The slot each mount filled, and the loading ranges, after a pack load.
struct SlotExpect {
  FileSystemSlot slot;
  const char* directory;  // the packs are missing here, so each slot falls back to its folder
};

// The count goes on past the size of the log, so the loop stops at whichever is smaller.
std::vector<std::pair<f32, f32>> Ranges() {
  std::vector<std::pair<f32, f32>> r;
  for (int i = 0; i < gLoadingScreen.mRangeCount && i < LoadingScreenState::kRangeLogSize; ++i)
    r.emplace_back(gLoadingScreen.mRangeLog[i][0], gLoadingScreen.mRangeLog[i][1]);
  return r;
}

// Checks the listed slots and also that the rest are still unset, so a pack mounted by mistake
// fails. This works only if the slots were empty before the load; tests that load twice call
// ResetFileSystemSlots in between.
void ExpectSlots(const std::vector<SlotExpect>& expected) {
  bool filled[kFileSystemSlotCount] = {};
  for (const SlotExpect& e : expected) {
    const cFileSystem& slot = FileSystemSlotRef(e.slot);
    filled[static_cast<int>(e.slot)] = true;
    EXPECT_EQ(slot.mMode, cFileSystem::kDirectory) << e.directory;
    EXPECT_STREQ(slot.mSourcePath, e.directory);
  }
  for (int i = 0; i < kFileSystemSlotCount; ++i)
    if (!filled[i]) {
      EXPECT_EQ(gFileSystemSlots[i].mMode, cFileSystem::kUnset) << "slot " << i;
    }
}

TEST_F(KernelTest, RacePacksForOneView) {
  mGameState = 0;
  mWorld.race.mPitLaneLeft = 1;
  StartKernel();
  EXPECT_EQ(LoadingPictureOn, 1);
  EXPECT_STREQ(gLoadingScreen.mPicture, "screens\\loading1.ssh");
  EXPECT_EQ(gLoadingScreen.mBarX, 37);
  EXPECT_EQ(gLoadingScreen.mBarY, 454);
  EXPECT_EQ(gLoadingScreen.mBarWidth, 122);
  EXPECT_EQ(gLoadingScreen.mBarHeight, 10);
  EXPECT_EQ(gLoadingScreen.mBarColour, 0x804040C0u);
  EXPECT_EQ(gLoadingScreen.mFadeIns, 1);
  EXPECT_EQ(gLoadingScreen.mFadeOuts, 1) << "module init fades the picture out";
  ExpectSlots({{FileSystemSlot::kTrack, "silverstone/"},
               {FileSystemSlot::kCommon, "common/"},
               {FileSystemSlot::kFont, "font\\"},
               {FileSystemSlot::kTeam, "teams\\TeamA/"},
               {FileSystemSlot::kCars, "cars\\"},
               {FileSystemSlot::kAnimSide, "animl/"},
               {FileSystemSlot::kAnimSession, "AnimG/"}});
  // One range for each of the seven mounts, in mount order, so adding, dropping or moving a pack
  // changes this list as well as the slots.
  EXPECT_EQ(Ranges(),
            (std::vector<std::pair<f32, f32>>{{0, 40}, {40, 55}, {55, 70}, {70, 80}, {80, 85}, {80, 85}, {90, 100}}));
}

TEST_F(KernelTest, RacePackPrintsComeInMountOrder) {
  mGameState = 0;
  mWorld.gameplayMode = 8;  // quick race: the qualifying animations
  ScopedDebugCapture capture;
  StartKernel();
  const std::string text = capture.Text();
  const char* order[] = {"directory silverstone/", "directory common/", "directory font\\", "directory teams\\TeamA/",
                         "directory cars\\",       "directory animr/",  "directory AnimQ/"};
  // Each search starts at the previous hit, so the text must hold the folders in this order; a
  // name printed too early isn't found.
  size_t at = 0;
  for (const char* o : order) {
    const size_t found = text.find(o, at);
    ASSERT_NE(found, std::string::npos) << o << " in\n" << text;
    at = found;
  }
}

// With more than one view, the team and both animation packs are left out. The bar differs from
// the one-view test too, but here the view count and the display both change, so a failure can
// come from either input.
TEST_F(KernelTest, RacePacksForSplitScreen) {
  mGameState = 0;
  mWorld.race.mPlayerViews = 2;
  mWorld.ntsc = 1;
  StartKernel();
  EXPECT_EQ(gLoadingScreen.mBarY, 397);
  EXPECT_EQ(gLoadingScreen.mBarHeight, 9);
  ExpectSlots({{FileSystemSlot::kTrack, "silverstone/"},
               {FileSystemSlot::kCommon, "common/"},
               {FileSystemSlot::kFont, "font\\"},
               {FileSystemSlot::kCars, "cars\\"}});
  EXPECT_EQ(Ranges(), (std::vector<std::pair<f32, f32>>{{0, 50}, {50, 70}, {70, 80}, {90, 100}}));
}

TEST_F(KernelTest, ChallengePacks) {
  mGameState = 0;
  mWorld.gameplayMode = 11;
  mWorld.discipline = 2;
  mWorld.level = 0;
  // The fallback folder comes from the circuit name, so it has to match the round chosen by the
  // fake set-up for the slot to read monaco/.
  mWorld.race.mpCircuitName = "monaco";
  ScopedDebugCapture capture;
  StartKernel();
  ExpectSlots({{FileSystemSlot::kNcdata, "NCDATA\\"},
               {FileSystemSlot::kTrack, "monaco/"},
               {FileSystemSlot::kCommon, "common/"},
               {FileSystemSlot::kFont, "font\\"},
               {FileSystemSlot::kTeam, "teams\\TeamA/"},
               {FileSystemSlot::kCars, "cars\\"},
               {FileSystemSlot::kAnimSession, "AnimG/"}});
  EXPECT_NE(capture.Text().find("NCDATA\\"), std::string::npos);

  // With the challenge's switch the side animations are mounted too.
  ResetFileSystemSlots();
  // This switch alone decides whether a challenge mounts the side animations. The folder is animr/
  // because the pit lane flag is not set; with it set, animl/ is used.
  mWorld.race.mChallengeAnimSwitch = 1;
  Kernel::ModuleInit();
  EXPECT_EQ(FileSystemSlotRef(FileSystemSlot::kAnimSide).mMode, cFileSystem::kDirectory);
  EXPECT_STREQ(FileSystemSlotRef(FileSystemSlot::kAnimSide).mSourcePath, "animr/");
}

// The pack paths and folders of each mount, in order (the slots themselves keep only the folder).
TEST_F(KernelTest, RacePackNamesByViewsModeRegionAndPitSide) {
  // Each mount string is slot, pack and folder. Pit side picks animl or animr, the region picks
  // fonte or fontw, and the challenge pack is numbered from one: discipline 2, level 0 gives
  // CD3T1. Only the track pack carries the device prefix.
  struct Case {
    const char* what;
    s32 views;
    s32 mode;
    s32 region;
    s32 pitLeft;
    s32 animSwitch;
    std::vector<std::string> mounts;
  } cases[] = {
      {"one view",
       1,
       0,
       0,
       1,
       0,
       {"0 host0:silverstone.ccd silverstone/", "2 tracks\\common.ccd common/", "3 tracks\\fontw.ccd font\\",
        "1 teams\\TeamA.ccd teams\\TeamA/", "4 tracks\\cars.ccd cars\\", "5 tracks\\animl.ccd animl/",
        "6 tracks\\AnimG.ccd AnimG/"}},
      {"quick race, Japanese region, pits on the right",
       1,
       8,
       1,
       0,
       0,
       {"0 host0:silverstone.ccd silverstone/", "2 tracks\\common.ccd common/", "3 tracks\\fonte.ccd font\\",
        "1 teams\\TeamA.ccd teams\\TeamA/", "4 tracks\\cars.ccd cars\\", "5 tracks\\animr.ccd animr/",
        "6 tracks\\AnimQ.ccd AnimQ/"}},
      {"challenge",
       1,
       11,
       0,
       0,
       0,
       {"7 NCDATA\\CD3T1.ccd NCDATA\\", "0 host0:monaco.ccd silverstone/", "2 tracks\\common.ccd common/",
        "3 tracks\\fontw.ccd font\\", "1 teams\\TeamA.ccd teams\\TeamA/", "4 tracks\\cars.ccd cars\\",
        "6 tracks\\AnimG.ccd AnimG/"}},
      {"challenge with the side animations",
       1,
       11,
       0,
       1,
       1,
       {"7 NCDATA\\CD3T1.ccd NCDATA\\", "0 host0:monaco.ccd silverstone/", "2 tracks\\common.ccd common/",
        "3 tracks\\fontw.ccd font\\", "1 teams\\TeamA.ccd teams\\TeamA/", "4 tracks\\cars.ccd cars\\",
        "5 tracks\\animl.ccd animl/", "6 tracks\\AnimG.ccd AnimG/"}},
      {"split screen, even in the challenge mode",
       3,
       11,
       0,
       1,
       1,
       {"0 host0:silverstone.ccd silverstone/", "2 tracks\\common.ccd common/", "3 tracks\\fontw.ccd font\\",
        "4 tracks\\cars.ccd cars\\"}},
  };
  mGameState = 0;
  for (const Case& c : cases) {
    // A challenge case leaves "monaco" here through the fake set-up, so without this line the
    // split-screen case after it would ask for the wrong pack.
    mWorld.race.mpTrackFolder = "silverstone";
    mWorld.race.mPlayerViews = c.views;
    mWorld.race.mPitLaneLeft = c.pitLeft;
    mWorld.race.mChallengeAnimSwitch = c.animSwitch;
    mWorld.gameplayMode = c.mode;
    mWorld.regionTextWord = c.region;
    mWorld.discipline = 2;
    mWorld.level = 0;
    mWorld.mounts.clear();
    ResetFileSystemSlots();
    ScopedDebugCapture quiet;
    Kernel::ModuleInit();
    EXPECT_EQ(mWorld.mounts, c.mounts) << c.what;
  }
}

TEST_F(KernelTest, GridAnimationsAreTheQualifyingOnesInModes7To10) {
  mGameState = 0;
  // Takes both edges of the range, 6 and 7, 10 and 11's neighbour 12. Mode 11 is the challenge
  // with its own mounts and is covered by the tests above.
  for (s32 mode : {0, 6, 7, 8, 9, 10, 12, 17}) {
    mWorld.gameplayMode = mode;
    mWorld.mounts.clear();
    ResetFileSystemSlots();
    ScopedDebugCapture quiet;
    Kernel::ModuleInit();
    ASSERT_FALSE(mWorld.mounts.empty());
    // The session animations are mounted last in a one-view race, so the last entry is enough.
    EXPECT_EQ(mWorld.mounts.back(),
              mode >= 7 && mode <= 10 ? "6 tracks\\AnimQ.ccd AnimQ/" : "6 tracks\\AnimG.ccd AnimG/")
        << "mode " << mode;
  }
}

TEST_F(KernelTest, FrontendPackNameAndFolder) {
  for (s32 previous : {2, 0}) {
    mGameState = 1;
    mPreviousGameState = previous;
    mWorld.mounts.clear();
    ResetFileSystemSlots();
    ScopedDebugCapture quiet;
    Kernel::ModuleInit();
    // The frontend uses slot 0, the one a race fills with its track, so the two can't be mounted
    // together. Pack and folder are the same whether the game comes from start-up or from a race.
    EXPECT_EQ(mWorld.mounts, std::vector<std::string>{"0 ps2fe.CCD ps2fedir\\"}) << "from state " << previous;
  }
}

TEST_F(KernelTest, JapaneseRegionTakesTheEasternFont) {
  mGameState = 0;
  mWorld.regionTextWord = 1;
  ScopedDebugCapture capture;
  StartKernel();
  // The folder is the same for both fonts; the region shows only in the pack name, fonte instead
  // of fontw, which the mount list test checks.
  EXPECT_STREQ(FileSystemSlotRef(FileSystemSlot::kFont).mSourcePath, "font\\");
}

TEST_F(KernelTest, FrontendPackFirstLoadShowsTheLegalPicture) {
  // The hold is measured in timer interrupts, so the timer has to run before the kernel starts.
  // The later load in this test has no such hold.
  StartSystemTimer(200.0f);
  mGameState = 1;
  mPreviousGameState = 2;
  const u64 interrupts = gSystemClock.mInterruptCount;
  StartKernel();
  EXPECT_EQ(FirstFrontendLoadDone, 1);
  EXPECT_STREQ(gLoadingScreen.mPicture, "screens\\legalENG.ssh");
  EXPECT_EQ(gLoadingScreen.mBarX, 194);
  EXPECT_EQ(gLoadingScreen.mBarY, 440);
  ExpectSlots({{FileSystemSlot::kTrack, "ps2fedir\\"}});
  EXPECT_EQ(Ranges(), (std::vector<std::pair<f32, f32>>{{0, 10}, {10, 100}}));
  // Held about 4.24 s: 848 interrupts of 5 ms.
  EXPECT_GE(gSystemClock.mInterruptCount - interrupts, 847u) << "the legal picture is held";
  // After the 848 interrupts of the hold, the fade-out takes 33 fields, allowed four interrupts
  // (20 ms) each, plus four to spare: 984 at most.
  EXPECT_LE(gSystemClock.mInterruptCount - interrupts, 848u + 33u * 4u + 4u) << "and the fade-out after it";
  EXPECT_EQ(LoadingPictureCount, 0) << "no loading picture taken";

  // Every later load takes the next loading picture.
  LoadingScreenResetForTest();
  ResetFileSystemSlots();
  // Arriving from a race with the first load done gives an ordinary loading picture. The bar then
  // starts at 37 instead of 194, and the ranges split at 70 instead of 10.
  mPreviousGameState = 0;
  Kernel::ModuleInit();
  EXPECT_STREQ(gLoadingScreen.mPicture, "screens\\loading1.ssh");
  EXPECT_EQ(gLoadingScreen.mBarX, 37);
  EXPECT_EQ(Ranges(), (std::vector<std::pair<f32, f32>>{{0, 70}, {70, 100}}));
}

// The legal picture belongs to the step from start-up (2) to the frontend. Coming from a race
// doesn't use it up: the done flag stays 0.
TEST_F(KernelTest, FrontendFirstLoadFromTheRaceIsNotTheLegalPicture) {
  mGameState = 1;
  mPreviousGameState = 0;
  StartKernel();
  EXPECT_EQ(FirstFrontendLoadDone, 0);
  EXPECT_STREQ(gLoadingScreen.mPicture, "screens\\loading1.ssh");
}

// The language here is the data log's byte, numbered differently from the language hook behind the
// legal picture: 3 is German here but Spanish there, and Dutch is 10 instead of 6. An unlisted
// number gives English, and wide screen puts a w before the name.
TEST_F(KernelTest, FeaturePictureByLanguageAndWidth) {
  StartSystemTimer(200.0f);
  struct Case {
    u8 language;
    s32 wide;
    const char* picture;
  } cases[] = {{0, 0, "screens\\feateng.ssh"},
               {2, 0, "screens\\featfre.ssh"},
               {3, 1, "screens\\wfeatger.ssh"},
               {10, 0, "screens\\featdut.ssh"},
               {7, 1, "screens\\wfeateng.ssh"}};
  for (const Case& c : cases) {
    mLanguage = c.language;
    ExitPicturesWide = c.wide;
    const u64 start = GetCpuCycles64();
    ShowFeatureScreens();
    EXPECT_STREQ(gLoadingScreen.mPicture, c.picture);
    EXPECT_EQ(gLoadingScreen.mBarX, 194);
    EXPECT_GE(GetCpuCycles64() - start, 5000000000ull);
  }
  EXPECT_EQ(gLoadingScreen.mFadeOuts, 5);
}

TEST_F(KernelTest, PictureHoldsDoNotHangWithoutATimer) {
  // No system timer: the counter stands still, and the hold must not wait for ever.
  mGameState = 1;
  StartKernel();
  ShowFeatureScreens();
  SUCCEED();
}

// The stop poll and the frame are paired, and a poll that returns 0 doesn't cancel its frame:
// stopping at poll 3 gives three polls and three frames.
TEST_F(KernelTest, MainLoopRunsOneMoreFrameAfterTheStopPoll) {
  struct Case {
    int stopAt;
    s64 frames;
  } cases[] = {{1, 1}, {3, 3}, {10, 10}};
  for (const Case& c : cases) {
    int polls = 0;
    struct Ctx {
      int* polls;
      int stopAt;
    } ctx{&polls, c.stopAt};
    // The frame callback takes no context argument, so its counter has to be static and is set
    // back to 0 for each case. The poll callback gets its state through the context pointer
    // instead.
    static int frames;
    frames = 0;
    const s64 ran = RunMainLoopFrames(
        [](void* p) {
          auto* x = static_cast<Ctx*>(p);
          return ++*x->polls >= x->stopAt ? 0 : 1;
        },
        &ctx, [] { ++frames; });
    EXPECT_EQ(ran, c.frames);
    EXPECT_EQ(frames, c.stopAt) << "the frame after the stopping poll still runs";
    EXPECT_EQ(polls, c.stopAt);
  }
}

// A kernel without a module table must start, run frames and shut down, so the kernel checks for a
// hook before calling it. Render ticks are still counted, one for each update.
TEST_F(KernelTest, KernelRunsWithAnEmptyTable) {
  Kernel::SetModules(nullptr);
  StartKernel();
  Kernel::Update();
  Kernel::Update();
  Kernel::Shutdown();
  EXPECT_EQ(Kernel::GetTickCount(kKernelTaskRender), 2);
}

}  // namespace

namespace {

// Uses the virtual clock so that waiting for fields takes no real time, and tests the bar without
// a kernel or module table.
class LoadingScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::ClockResetForTest();
    ee::ClockSetVirtual(true);
    LoadingScreenResetForTest();
  }
  void TearDown() override { LoadingScreenResetForTest(); }
};

// The percentage is first limited to 0 to 100 and then mapped into the range. For 40 to 55 at 50
// percent that is 47.5 percent of the whole bar, or 95 of 200 pixels; 150 percent counts as 100.
TEST_F(LoadingScreenTest, ProgressIsClampedAndSharedOutOverTheRange) {
  struct Case {
    f32 start, end, percent;
    s32 width;  // of a 200-wide bar
  } cases[] = {
      {0, 100, 150, 200}, {0, 100, -5, 0}, {40, 55, 50, 95}, {0, 100, 50, 100}, {90, 100, 100, 200}, {0, 10, 100, 20},
  };
  for (const Case& c : cases) {
    LoadingScreenResetForTest();
    // Set again after each reset, because loading and progress calls do nothing while the switch
    // is off.
    LoadingPictureOn = 1;
    LoadLoadingScreen("screens\\loading1.ssh", 0, 0, 0, 200, 10, 0, kLoadingBarColour);
    SetLoadingProgressRange(c.start, c.end);
    SetLoadingProgress(c.percent);
    EXPECT_EQ(gLoadingScreen.mFilledWidth, c.width) << c.start << "-" << c.end << " at " << c.percent;
  }
}

TEST_F(LoadingScreenTest, TheBarOnlyGrows) {
  LoadingPictureOn = 1;
  LoadLoadingScreen("x", 0, 37, 454, 122, 10, 0, kLoadingBarColour);
  SetLoadingProgressRange(0, 100);
  SetLoadingProgress(80);
  SetLoadingProgress(20);
  // 80 percent of 122 is 97.6, cut to 97. The later 20 percent would be 24 and is ignored, so the
  // bar doesn't shrink when a new step reports a lower figure.
  EXPECT_EQ(gLoadingScreen.mFilledWidth, 97);
}

// Relies on the fixture's reset leaving the picture switch off. The calls must then have no effect
// at all, including on time: a skipped fade that still waited would slow down each load without a
// picture.
TEST_F(LoadingScreenTest, SwitchedOffNothingHappens) {
  const u64 field = ee::ClockFieldCount();
  LoadLoadingScreen("screens\\legalENG.ssh", 0, 194, 440, 122, 10, 0, kLoadingBarColour);
  FadeInLoadingScreen();
  SetLoadingProgressRange(0, 100);
  SetLoadingProgress(100);
  FadeOutLoadingScreen();
  EXPECT_EQ(gLoadingScreen.mLoads, 0);
  EXPECT_EQ(gLoadingScreen.mFilledWidth, 0);
  EXPECT_EQ(gLoadingScreen.mFadeIns + gLoadingScreen.mFadeOuts, 0);
  EXPECT_EQ(ee::ClockFieldCount(), field) << "no fields waited";
}

TEST_F(LoadingScreenTest, FadesTakeTheirFields) {
  LoadingPictureOn = 1;
  const u64 field = ee::ClockFieldCount();
  FadeInLoadingScreen();
  EXPECT_EQ(ee::ClockFieldCount() - field, 32u);
  FadeOutLoadingScreen();
  EXPECT_EQ(ee::ClockFieldCount() - field, 32u + 33u) << "32 steps and the cleared screen";
}

}  // namespace

// The threadsafe style starts the test program afresh for the child process and runs this test
// there from the beginning, so it doesn't depend on state left by other tests. The message shows
// the two sources of the names: the pack comes from the track folder, still "silverstone", and the
// missing folder from the circuit name.
TEST_F(KernelTest, APackThatDoesNotLoadWithoutItsFolderStopsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  mGameState = 0;
  mWorld.race.mpCircuitName = "nowhere";
  EXPECT_EXIT(
      StartKernel(), ::testing::ExitedWithCode(3),
      "FATAL: cannot load host0:silverstone.ccd: the pack is missing or damaged and there is no folder nowhere/");
}
