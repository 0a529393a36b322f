// The kernel: the frame clock and the sequencing of the five modules.
//
// Once per displayed frame Kernel::Update decides how many fixed 24 Hz input and game ticks are
// due, runs them, runs the bridge and render steps once, and the audio step when 0.02 s have
// passed. It runs the modules' Init (ModuleInit), ReInit and Clean in their fixed orders, switches
// game states through the clean-and-init cycle, mounts the packs of the current GameState and
// shows the legal and feature pictures. The clock getters give every subsystem the times it
// stamps and interpolates with.
//
// Init order: input, audio, game, render, bridge; clean order: the reverse, right after
// STATUS_READY_TO_CLEAN. A frame that runs a clean-and-init or a re-init does nothing else.
//
// The kernel reaches the modules and the platform only through the KernelModules table, so the
// clock, the sequencing and the pack choice run in tests with fakes (a null entry is skipped, a
// null query reads as 0). The program installs the real table in its main.
//
// Lifetime: one Kernel and one KernelClock in static storage for the whole run; the five
// handlers are chained by KernelClock::Init and stay chained. Main thread only.
#pragma once

#include "core/game_states.h"
#include "core/heap.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "platform/ee/types.h"

// Task numbers of the clock getters; any other number means the task that is running now.
constexpr s32 kKernelTaskNone = 0;
constexpr s32 kKernelTaskInput = 1;
constexpr s32 kKernelTaskGame = 2;
constexpr s32 kKernelTaskRender = 3;
constexpr s32 kKernelTaskAudio = 4;

constexpr f32 kKernelTickRate = 24.0f;   // input and game
constexpr f32 kKernelAudioRate = 50.0f;  // audio step 0.02 s
constexpr f32 kKernelMaxFrameDelta = 0.25f;
constexpr u32 kAudioHeapSize = 81920u;

// The five handlers only record; Kernel::Update acts on the flags in its next frame.
class KernelReInitHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  s32 mFlag = 0;  // re-init requested
};
class KernelCleanAndInitHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  s32 mFlag = 0;  // clean and init requested
};
class KernelPauseHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  s32 mFlag = 0;  // the paused state itself
};
class KernelUnPauseHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  s32 mFlag = 0;  // unpause requested
};
class KernelAccelerateHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mFlag = record != nullptr ? 1 : 0; }
  s32 mFlag = 0;  // every frame advances the clock by a full second
};

// Arrays are indexed by task - 1 (input, game, render, audio).
struct KernelClock {
  s32 mCounts[4] = {};  // ticks or render frames since the last clock reset
  f32 mTimes[4] = {};   // input, game: end of the tick being run; render: time shown; audio: last step
  f32 mRates[4] = {};   // 24, 24, half the field rate, 50
  f32 mSteps[4] = {};   // 1/rate each (audio 0.02)
  f32 mClockTime = 0.0f;
  f32 mLastSystemTime = 0.0f;
  f32 mPreviousGameTime = 0.0f;  // start time of the newest game tick
  s32 mCurrentTask = kKernelTaskNone;
  s32 mAudioStepped = 0;  // 0 until the first audio step after program start
  KernelReInitHandler mReInit;
  KernelCleanAndInitHandler mCleanAndInit;
  KernelPauseHandler mPause;
  KernelUnPauseHandler mUnPause;
  KernelAccelerateHandler mAccelerate;
  s32 mChained = 0;

  // Zeroes every field, sets the rates and steps (render from the display's field rate) and
  // chains the five handlers (once for the whole run).
  void Init(f32 fieldRate);
  // Zeroes the counts, the task times, the clock time and the last system time (re-init).
  void ResetTimes();
  // The frame time: advances the clock by now - last system time, limited to 0 .. 0.25 s, a full
  // second while accelerating, nothing while paused. Returns the new clock time.
  f32 AdvanceFrame(f32 now);
  // Sets every task time that is still 0 (first frame after a reset) to t.
  void StartTaskTimes(f32 t);
  bool Paused() const { return mPause.mFlag != 0; }
};

// What LoadRacePacks needs of the game, read after the challenge set-up has run.
struct KernelRaceInfo {
  s32 mPlayerViews = 1;                 // GetPlayerViewCount
  const char* mpTrackFolder = nullptr;  // the round's track folder, e.g. "silverstone"
  const char* mpCircuitName = nullptr;  // the round's circuit name (the pack's folder)
  const char* mpTeamName = nullptr;     // team of the first player's driver
  s32 mPitLaneLeft = 0;                 // the round's pit lane is on the left
  s32 mChallengeAnimSwitch = 0;         // the challenge state's switch that keeps the side animations
};

// Every call the kernel makes outside the core; the program's main fills it with the real modules.
struct KernelModules {
  // Input (LOCALINPUTMAIN_CLASS).
  void (*mInputInit)() = nullptr;
  void (*mInputReinit)() = nullptr;
  void (*mInputClean)() = nullptr;
  void (*mInputUpdate)() = nullptr;
  void (*mInputShutdown)() = nullptr;
  // Audio (CAudioMain), only while AudioEnabled.
  void (*mAudioInit)() = nullptr;
  void (*mAudioSetOutputMode)(s32 mode) = nullptr;
  void (*mAudioReInit)() = nullptr;
  void (*mAudioClean)() = nullptr;
  void (*mAudioUpdate)() = nullptr;
  // The game's three data-source switches (AudioSourceSwitches).
  void (*mSetAudioSources)(s32 first, s32 second, s32 third) = nullptr;
  // Game: the singleton first (its construction registers most settings keys).
  void (*mEnsureGame)() = nullptr;
  void (*mGameInit)() = nullptr;
  void (*mGameReinit)() = nullptr;
  void (*mGameClean)() = nullptr;
  void (*mGameUpdate)() = nullptr;
  // Render root.
  void (*mRenderInit)() = nullptr;
  void (*mRenderReinit)() = nullptr;
  void (*mRenderClean)() = nullptr;
  void (*mRenderUpdate)() = nullptr;
  // Bridge (BRIDGE_Main).
  void (*mBridgeInit)() = nullptr;
  void (*mBridgeReInit)() = nullptr;
  void (*mBridgeClean)() = nullptr;
  void (*mBridgeUpdate)() = nullptr;
  // The frontend's demo race set-up (DemoModeSetUp).
  void (*mDemoRaceSetUp)() = nullptr;

  // Platform.
  f32 (*mGetTime)() = nullptr;       // PlatformSystem::GetTime
  f32 (*mGetFieldRate)() = nullptr;  // PlatformSystem::GetFieldRate; null or 0 reads as 50 Hz
  s32 (*mBootDevice)() = nullptr;
  s32 (*mNtscDisplay)() = nullptr;
  s32 (*mRegionTextWord)() = nullptr;
  s32 (*mLanguage)() = nullptr;  // the platform language (console numbering)
  s32 (*mForceNtsc)() = nullptr;
  const char* (*mDevicePrefix)() = nullptr;
  s32* (*mBootPictureFlag)() = nullptr;  // the platform's boot-picture flag, cleared by ModuleInit

  // Game queries for the packs.
  s32 (*mGameplayMode)() = nullptr;
  s32 (*mChallengeDiscipline)() = nullptr;  // the chosen challenge, 0-based
  s32 (*mChallengeLevel)() = nullptr;
  void (*mChallengeSetUp)() = nullptr;  // loads the challenge files, sets round, driver, settings
  void (*mGetRaceInfo)(KernelRaceInfo* info) = nullptr;
  // The persistent progress block the game data record links, or null (Kernel::Shutdown).
  const u8* (*mProgressBlock)() = nullptr;
  // Told of every pack the kernel mounts, just before it mounts it (slot as FileSystemSlot,
  // pack path, folder); may be null. For diagnostics and tests: the slots keep only the folder.
  void (*mOnMount)(s32 slot, const char* pack, const char* folder) = nullptr;
  QZ_LINK_ENTRIES(mInputInit, mInputReinit, mInputClean, mInputUpdate, mInputShutdown, mAudioInit, mAudioSetOutputMode,
                  mAudioReInit, mAudioClean, mAudioUpdate, mSetAudioSources, mEnsureGame, mGameInit, mGameReinit,
                  mGameClean, mGameUpdate, mRenderInit, mRenderReinit, mRenderClean, mRenderUpdate, mBridgeInit,
                  mBridgeReInit, mBridgeClean, mBridgeUpdate, mDemoRaceSetUp, mGetTime, mGetFieldRate, mBootDevice,
                  mNtscDisplay, mRegionTextWord, mLanguage, mForceNtsc, mDevicePrefix, mBootPictureFlag, mGameplayMode,
                  mChallengeDiscipline, mChallengeLevel, mChallengeSetUp, mGetRaceInfo, mProgressBlock, mOnMount)
};

class Kernel {
 public:
  constexpr Kernel() = default;

  // Clock reset, system timer reset, AudioEnabled, the "track" and "noaudio" words, ModuleInit.
  static void Init(int argc, char** argv);
  static void ModuleInit();
  static void ReInit();
  static void Clean();
  // One displayed frame.
  static void Update();
  static void Shutdown();

  static s32 GetTickCount(s32 task);
  static f32 GetTime(s32 task);
  static f32 GetRate(s32 task);
  static f32 GetTimeStep(s32 task);

  // The table of module entries (null restores the empty table; the table must outlive its use).
  static void SetModules(const KernelModules* modules);
  static const KernelModules& Modules();

  KernelClock* mpClock = nullptr;
};

extern Kernel* gpKernel;
extern KernelClock gKernelClock;

// Program-wide kernel words.
extern s32 AudioEnabled;
extern char TrackFolder[256];    // "silverstone/" until a "track" argument names another
extern s32 TrackArgumentGiven;   // read and cleared by the game-state keeper
extern s32 LoadingPictureCount;  // counter behind NextLoadingScreen
extern s32 FirstFrontendLoadDone;
extern s32 ExitPicturesWide;  // wide-screen flag for the exit pictures
// The frame capture: non-zero while frames are captured one game step per frame, the number of
// sub-frames blended into each captured picture (0: none) and the sub-frame being rendered. The
// focus blur, the heat haze and the present colour read them; a demo run never captures.
extern s32 KernelCaptureMode;
extern s32 KernelCaptureSubFrames;
extern s32 KernelCaptureSubFrame;
// The audio module's heap, opened by the first ModuleInit and kept for the whole run.
extern cDebugHeap AudioHeap;

// Task index 0-3 of a task number 1-4, or of the running task for any other; -1 when none.
int KernelTaskIndex(s32 task);

// Picture names and pack loading.
// The next loading picture: "screens\loading<n>.ssh" (or "woading" with AspectRatio non-zero),
// n cycling 1 to 6.
const char* NextLoadingScreen();
// Fills `path` (at least 64 bytes) with the legal picture of the platform language and returns it.
const char* ShowLegalScreen(char* path);
void ShowFeatureScreens();
void LoadRacePacks();
// previousState: the state left; the legal picture shows the first time the frontend follows
// anything but the race.
void LoadFrontendPack(GameState previousState);

// The main loop's shape: poll, then one frame, until a poll returned 0; the frame after that poll
// still runs. Returns the number of frames run.
s64 RunMainLoopFrames(int (*poll)(void* context), void* context, void (*frame)());

// Back to the state before Kernel::Init (tests): clock, flags, words, counters; unchains the handlers.
void KernelResetForTest();
