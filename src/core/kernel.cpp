/*
 * Runs the game's frame clock and the life cycle of the input, audio, game, render and bridge
 * modules, reaching them through one table of function pointers. Init sets up the clock and hands
 * over to ModuleInit, which mounts the packs of the current game state and then starts the
 * modules. Update first serves a pending clean-and-init or re-init request, otherwise it advances
 * the clock and runs the ticks that are due. Message handlers only set flags in the shared clock,
 * and Update reads them. SetModules has to come before Init, which already queries the table.
 */
#include "core/kernel.h"

#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "core/file_io.h"
#include "core/file_system.h"
#include "core/launcher_args.h"
#include "core/loading_screen.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/system_clock.h"
#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"

KernelClock gKernelClock;
namespace {
constinit Kernel gKernelInstance;
const KernelModules kNoModules{};
// Never null: SetModules swaps a null argument for the empty table, so M() can dereference it
// without a check.
const KernelModules* gpModules = &kNoModules;

constexpr s32 kGameplayModeChallenge = 11;
constexpr u64 kLegalHoldCycles = 1250000000ull;    // about 4.24 s
constexpr u64 kFeatureHoldCycles = 5000000000ull;  // about 16.95 s
constexpr s32 kBootDeviceDisc = 1;
constexpr s32 kBootDeviceDebugger = 3;
constexpr s32 kBootDeviceHostAndCd = 4;

// The bar positions in the 512-wide design space.
constexpr s32 kLoadingBarX = 37;
constexpr s32 kLegalBarX = 194;
constexpr s32 kBarWidth = 122;

const KernelModules& M() { return *gpModules; }

void Call(void (*fn)()) {
  if (fn) fn();
}
s32 Ask(s32 (*fn)()) { return fn ? fn() : 0; }

// Falls back to 50 when there is no query or it gives zero or less. KernelClock::Init halves the
// result, so 50 makes a render rate of 25 and a step of 0.04 s.
f32 FieldRate() {
  const f32 rate = M().mGetFieldRate ? M().mGetFieldRate() : 0.0f;
  return rate > 0.0f ? rate : 50.0f;
}

bool Ntsc() { return Ask(M().mNtscDisplay) != 0; }

// The settings key of a state word; false when it is missing.
bool ReadState(const char* name, GameState& out) {
  // A missing key leaves `out` untouched, so the caller's default stands.
  if (!SettingExists(name)) return false;
  out = FromStateWord<GameState>(SettingS32(name));
  return true;
}

// Holds the picture until `cycles` have passed since `start`. The wait goes field by field rather
// than spinning on the counter: the same end time, no busy processor in real time, and a virtual
// clock gets there in a few hundred steps. Without a running system timer the counter stands
// still, so the wait is skipped instead of never ending.
void HoldUntil(u64 start, u64 cycles) {
  if (!gSystemClock.mRunning) return;
  const f64 perField = static_cast<f64>(ee::kCpuClockHz) / ee::ClockFieldRate();
  // An upper bound on the wait, twice the expected number of fields plus a few. At 50 fields per
  // second a hold of 4.24 s is about 212 fields, so the loop gives up after roughly 428 even if
  // the counter lags.
  const u64 limit = static_cast<u64>(static_cast<f64>(cycles) / perField) * 2 + 4;
  for (u64 fields = 0; fields < limit; ++fields) {
    const u64 now = GetCpuCycles64();
    if (now >= start && now - start >= cycles) return;
    if (now < start) return;  // the timer was reset underneath us: nothing sensible to wait for
    ee::ClockWaitVBlank();
  }
}

// The bar's x also tells which kind of picture this is: kLegalBarX selects 385 or 440 as the next
// value, any other x selects 397 or 454, the first of each pair for NTSC. A new bar position would
// therefore be treated as a loading picture.
void LoadPicture(const char* path, s32 barX) {
  const bool ntsc = Ntsc();
  LoadLoadingScreen(path, 0, barX, barX == kLegalBarX ? (ntsc ? 385 : 440) : (ntsc ? 397 : 454), kBarWidth,
                    ntsc ? 9 : 10, 0, kLoadingBarColour);
}

// A pack that does not load leaves its slot to the folder of loose files; when that folder is not
// there either, nothing of the game state's data can load and it would wait for it for ever: the
// program stops naming the pack.
void Mount(FileSystemSlot slot, const char* pack, const char* folder) {
  if (M().mOnMount) M().mOnMount(static_cast<s32>(slot), pack, folder);
  SetFileSystemSource(slot, pack, folder);
  // The slot's mode after the call shows whether the pack was taken. An empty pack name asks for
  // no pack, so it cannot fail here.
  if (!pack || !*pack || FileSystemSlotRef(slot).mMode == cFileSystem::kPack) return;
  if (folder && *folder && FolderOnDevice(folder)) return;
  // Holds the fixed text plus two paths of the 600-byte size that LoadRacePacks builds.
  char line[1400];
  std::snprintf(line, sizeof line, "cannot load %s: the pack is missing or damaged and there is no folder %s", pack,
                folder ? folder : "");
  ee::FatalStop(line);
}

void InputTicks(KernelClock& c, f32 t) {
  // The clock stands still during a pause, so the loop below finds nothing due. This one update
  // per frame keeps input alive, without touching the count or the time.
  if (c.Paused()) {
    c.mCurrentTask = kKernelTaskInput;
    Call(M().mInputUpdate);
  }
  while (c.mTimes[0] <= t) {
    ++c.mCounts[0];
    c.mCurrentTask = kKernelTaskInput;
    // Moved on before the update, so that GetTime called inside it gives the end of the tick being
    // run. A frame delta of 0.25 s brings about six ticks of 1/24 s, an accelerated one about 24.
    c.mTimes[0] += c.mSteps[0];
    Call(M().mInputUpdate);
  }
}

void GameTicks(KernelClock& c, f32 t) {
  // A paused game still gets one update per frame, but its count and times stay where they are.
  if (c.Paused()) {
    c.mCurrentTask = kKernelTaskGame;
    Call(M().mGameUpdate);
    return;
  }
  while (c.mTimes[1] <= t) {
    c.mPreviousGameTime = c.mTimes[1];
    c.mTimes[1] += c.mSteps[1];
    ++c.mCounts[1];
    c.mCurrentTask = kKernelTaskGame;
    Call(M().mGameUpdate);
    // An update may itself pause the game. The ticks still owed are left, and because mTimes[1]
    // has not passed them they run after the unpause.
    if (c.Paused()) break;
  }
}

void RenderPass(KernelClock& c, f32 t) {
  // After the game loop, t normally lies between mPreviousGameTime and mTimes[1], which is the
  // span to interpolate over. In a pause the picture is held at the end of the newest game tick
  // instead.
  c.mTimes[2] = c.Paused() ? c.mTimes[1] : t;
  ++c.mCounts[2];
  c.mCurrentTask = kKernelTaskRender;
  ProfileBegin("bridge");
  // The bridge runs before the renderer, and both run as the render task, so a getter asked for
  // the running task gives them the same time.
  Call(M().mBridgeUpdate);
  ProfileEnd("bridge");
  ProfileBegin("render");
  Call(M().mRenderUpdate);
  ProfileEnd("render");
}

void AudioStep(KernelClock& c, f32 t) {
  // At most one step per frame, with no catching up: after a step at 1.00 a frame at 1.04 runs one
  // step and stamps 1.04, not 1.02. The flag forces the very first step, which would not be due
  // because StartTaskTimes has just set this time to t. Count and time move on even with audio
  // disabled.
  if (c.mTimes[3] + c.mSteps[3] < t || !c.mAudioStepped) {
    c.mAudioStepped = 1;
    ++c.mCounts[3];
    c.mCurrentTask = kKernelTaskAudio;
    c.mTimes[3] = t;
    if (AudioEnabled) Call(M().mAudioUpdate);
  } else if (c.Paused()) {
    // With the clock frozen the test above stays false, so the audio module is kept serviced here
    // without a new count or time.
    if (AudioEnabled) Call(M().mAudioUpdate);
  }
}

}  // namespace

Kernel* gpKernel = &gKernelInstance;

s32 AudioEnabled = 1;
char TrackFolder[256] = "silverstone/";
s32 TrackArgumentGiven = 0;
s32 LoadingPictureCount = 0;
s32 FirstFrontendLoadDone = 0;
s32 ExitPicturesWide = 0;
s32 KernelCaptureMode = 0;
s32 KernelCaptureSubFrames = 0;
s32 KernelCaptureSubFrame = 0;
constinit cDebugHeap AudioHeap(16);

// ---------------------------------------------------------------------------------------------
// KernelClock

void KernelClock::Init(f32 fieldRate) {
  ResetTimes();
  mPreviousGameTime = 0.0f;
  mCurrentTask = kKernelTaskNone;
  mAudioStepped = 0;
  mReInit.mFlag = mCleanAndInit.mFlag = mPause.mFlag = mUnPause.mFlag = mAccelerate.mFlag = 0;
  // One picture for every two display fields.
  const f32 renderRate = fieldRate * 0.5f;
  mRates[0] = kKernelTickRate;
  mRates[1] = kKernelTickRate;
  mRates[2] = renderRate;
  mRates[3] = kKernelAudioRate;
  mSteps[0] = 1.0f / kKernelTickRate;
  mSteps[1] = 1.0f / kKernelTickRate;
  mSteps[2] = renderRate > 0.0f ? 1.0f / renderRate : 0.0f;
  mSteps[3] = 0.02f;
  // The chains are given the addresses of this clock's own members, so the clock must stay in
  // place while it is chained. mChained keeps a second Init from adding them again.
  if (!mChained) {
    gpMessageChains->ChainHandler(STATUS_REINIT, &mReInit);
    gpMessageChains->ChainHandler(STATUS_CLEAN_AND_INIT, &mCleanAndInit);
    gpMessageChains->ChainHandler(GAME_PAUSED, &mPause);
    gpMessageChains->ChainHandler(GAME_UNPAUSED, &mUnPause);
    gpMessageChains->ChainHandler(ACCELERATE_TIME, &mAccelerate);
    mChained = 1;
  }
}

// A task time of 0 afterwards means "not started" to StartTaskTimes. The flags, mPreviousGameTime
// and mAudioStepped are kept. Since the last system time becomes 0, Init and ReInit reset the
// system timer along with it.
void KernelClock::ResetTimes() {
  for (int i = 0; i < 4; ++i) {
    mCounts[i] = 0;
    mTimes[i] = 0.0f;
  }
  mClockTime = 0.0f;
  mLastSystemTime = 0.0f;
}

f32 KernelClock::AdvanceFrame(f32 now) {
  f32 delta = now - mLastSystemTime;
  // Time above the limit is dropped, not carried over: a load of 2 s moves the clock by 0.25 s and
  // the other 1.75 s never reach the game.
  if (delta > kKernelMaxFrameDelta) delta = kKernelMaxFrameDelta;
  // Written as a negated comparison so that NaN becomes 0 as well as a negative delta.
  if (!(delta >= 0.0f)) delta = 0.0f;
  // Stored during a pause too, otherwise the whole length of the pause would count as elapsed time
  // in the first frame after it.
  mLastSystemTime = now;
  if (mAccelerate.mFlag) delta = 1.0f;
  // Tested after the acceleration, so a pause wins when both flags are set.
  if (mPause.mFlag) delta = 0.0f;
  mClockTime += delta;
  return mClockTime;
}

// Without this, a first frame at t = 0.25 would find the tick times at 0 and run about seven ticks
// at once; starting them at t makes it one.
void KernelClock::StartTaskTimes(f32 t) {
  if (mTimes[0] == 0.0f) mTimes[0] = t;
  if (mTimes[1] == 0.0f) {
    mTimes[1] = t;
    mPreviousGameTime = t;
  }
  if (mTimes[2] == 0.0f) mTimes[2] = t;
  if (mTimes[3] == 0.0f) mTimes[3] = t;
}

// ---------------------------------------------------------------------------------------------
// Getters

int KernelTaskIndex(s32 task) {
  // mCurrentTask is not cleared when a task ends, so a call between tasks gets the one that ran
  // last. The second test catches the time before any task has run.
  if (task < kKernelTaskInput || task > kKernelTaskAudio) task = gKernelClock.mCurrentTask;
  if (task < kKernelTaskInput || task > kKernelTaskAudio) return -1;
  return task - 1;
}

s32 Kernel::GetTickCount(s32 task) {
  const int i = KernelTaskIndex(task);
  return i < 0 ? 0 : gKernelClock.mCounts[i];
}
f32 Kernel::GetTime(s32 task) {
  const int i = KernelTaskIndex(task);
  return i < 0 ? 0.0f : gKernelClock.mTimes[i];
}
f32 Kernel::GetRate(s32 task) {
  const int i = KernelTaskIndex(task);
  return i < 0 ? 0.0f : gKernelClock.mRates[i];
}
f32 Kernel::GetTimeStep(s32 task) {
  const int i = KernelTaskIndex(task);
  return i < 0 ? 0.0f : gKernelClock.mSteps[i];
}

void Kernel::SetModules(const KernelModules* modules) { gpModules = modules ? modules : &kNoModules; }
const KernelModules& Kernel::Modules() { return *gpModules; }

// ---------------------------------------------------------------------------------------------
// Life cycle

void Kernel::Init(int argc, char** argv) {
  gpKernel->mpClock = &gKernelClock;
  gKernelClock.Init(FieldRate());
  ResetSystemTimer();
  AudioEnabled = 1;
  // Starts at the third word; argv[0] and argv[1] are not examined.
  for (int i = 2; i < argc && argv; ++i) {
    const char* word = argv[i];
    if (!word) continue;
    if (IsSubstringOf(word, "track")) {
      // A "track" word with nothing after it names no folder (the console read past the array).
      if (i + 1 < argc && argv[i + 1]) {
        // Cut to the folder buffer rather than writing past it.
        std::snprintf(TrackFolder, sizeof TrackFolder, "%s/", argv[i + 1]);
        TrackArgumentGiven = 1;
        // Steps over the folder name so that it is not itself read as an option.
        ++i;
      }
    } else if (!std::strncmp(word, "noaudio", 7)) {
      AudioEnabled = 0;
    }
  }
  TellWhenWaitingForEver(TrackArgumentGiven);
  ModuleInit();
}

void Kernel::ModuleInit() {
  // Has to precede the two reads below, because constructing the game registers settings keys.
  Call(M().mEnsureGame);
  // A missing key reads as the start-up preload, the state both keys are registered with: it
  // mounts nothing and loads nothing, which is the least harmful guess.
  GameState state = GameState::kStartUp;
  GameState previous = GameState::kStartUp;
  if (!ReadState("GameState", state)) DebugPrintf("Can't find mode in ModuleInit\n");
  if (!ReadState("PreviousGameState", previous)) DebugPrintf("Can't find mode in ModuleInit\n");

  ResetFileSystemSlots();
  s32* bootPicture = M().mBootPictureFlag ? M().mBootPictureFlag() : nullptr;
  switch (state) {
    case GameState::kRace:
      LoadRacePacks();
      break;
    case GameState::kFrontend:
      LoadFrontendPack(previous);
      break;
    case GameState::kStartUp:
      ResetFileSystemHeap();
      // While the boot picture flag is set, the picture already showing is left on.
      if (!(bootPicture && *bootPicture)) LoadingPictureOn = 0;
      break;
    default:
      break;
  }

  Call(M().mInputInit);
  // ModuleInit runs again on every clean-and-init, while this heap stays open across them.
  if (!AudioHeap.IsOpen()) {
    AudioHeap.SetName("AudioHeap");
    AudioHeap.Open(kAudioHeapSize, "AudioHeap");
  }
  const s32 boot = Ask(M().mBootDevice);
  // Boot devices 1 and 4 switch on all three sources; any other value, including the 0 of a
  // missing query, leaves only the first.
  const bool allSources = boot == kBootDeviceDisc || boot == kBootDeviceHostAndCd;
  if (M().mSetAudioSources) M().mSetAudioSources(1, allSources ? 1 : 0, allSources ? 1 : 0);
  if (AudioEnabled) {
    Call(M().mAudioInit);
    if (M().mAudioSetOutputMode)
      M().mAudioSetOutputMode(boot == kBootDeviceDisc || boot == kBootDeviceDebugger ? 0 : 1);
  }
  Call(M().mGameInit);
  Call(M().mRenderInit);
  Call(M().mBridgeInit);
  // Comes after the module inits, so the loading picture covers them as well as the pack loading.
  if (state != GameState::kStartUp) FadeOutLoadingScreen();
  // Cleared once used, so a later ModuleInit does not take the start-up branch for a boot picture.
  if (bootPicture) *bootPicture = 0;
  if (DemoMode && LauncherArguments.LaunchPlayMode == 1) Call(M().mDemoRaceSetUp);
}

// Restarts the modules in place: nothing is cleaned and no pack is mounted again.
void Kernel::ReInit() {
  gKernelClock.ResetTimes();
  ResetSystemTimer();
  Call(M().mInputReinit);
  if (AudioEnabled) Call(M().mAudioReInit);
  Call(M().mGameReinit);
  Call(M().mRenderReinit);
  Call(M().mBridgeReInit);
}

void Kernel::Clean() {
  DebugPrintf("About to clean\n");
  // Listeners are told while all the modules are still up.
  gpMessageChains->ExecuteChain(STATUS_READY_TO_CLEAN, nullptr);
  Call(M().mBridgeClean);
  Call(M().mRenderClean);
  Call(M().mGameClean);
  if (AudioEnabled) Call(M().mAudioClean);
  Call(M().mInputClean);
  ReportHeaps();
  DebugPrintf("*** Clean completed *** \n");
}

void Kernel::Update() {
  KernelClock& c = gKernelClock;
  if (c.mCleanAndInit.mFlag) {
    Clean();
    ModuleInit();
    // Cleared only after the work, so a request raised during Clean or ModuleInit is absorbed by
    // this one. A pending re-init is left for the next frame.
    c.mCleanAndInit.mFlag = 0;
    return;
  }
  if (c.mReInit.mFlag) {
    ReInit();
    c.mReInit.mFlag = 0;
    return;
  }
  ProfileBegin("kernel");
  // An unpause request counts only during a pause. One that arrives otherwise is dropped, so it
  // cannot end a later pause. If both messages came since the last frame, both flags clear and the
  // game runs on, whatever their order.
  if (c.mPause.mFlag) {
    if (c.mUnPause.mFlag) c.mPause.mFlag = c.mUnPause.mFlag = 0;
  } else {
    c.mUnPause.mFlag = 0;
  }
  const f32 t = c.AdvanceFrame(M().mGetTime ? M().mGetTime() : 0.0f);
  c.StartTaskTimes(t);
  ProfileBegin("input");
  // Input goes before the game, so that game ticks see what was read in the same frame.
  InputTicks(c, t);
  ProfileEnd("input");
  ProfileBegin("game");
  GameTicks(c, t);
  ProfileEnd("game");
  RenderPass(c, t);
  ProfileBegin("audio");
  AudioStep(c, t);
  ProfileEnd("audio");
  ProfileEnd("kernel");
}

void Kernel::Shutdown() {
  const u8* block = M().mProgressBlock ? M().mProgressBlock() : nullptr;
  // ShowFeatureScreens reads this word, so Shutdown has to run before it. Without a block the
  // earlier value stays.
  if (block) ExitPicturesWide = block[69] != 0 ? 1 : 0;
  Call(M().mInputShutdown);
}

// ---------------------------------------------------------------------------------------------
// Pictures and packs

const char* NextLoadingScreen() {
  // One shared buffer: the returned name is valid only until the next call.
  static char name[32];
  // Counts 0 to 5 give pictures 1 to 6, and count 6 starts again at 1. Race and frontend loads
  // share the counter.
  const int n = LoadingPictureCount % 6 + 1;
  ++LoadingPictureCount;
  std::snprintf(name, sizeof name, "screens\\%s%d.ssh", SettingU8("AspectRatio") ? "woading" : "loading", n);
  return name;
}

const char* ShowLegalScreen(char* path) {
  const char* picture = "screens\\legalENG.ssh";
  switch (Ask(M().mLanguage)) {
    case 0:
    case 1:
      // The US picture needs an NTSC display, a region text word of 0 and no forced NTSC;
      // otherwise languages 0 and 1 keep the English one, as do unknown languages.
      if (Ntsc() && Ask(M().mRegionTextWord) == 0 && !Ask(M().mForceNtsc)) picture = "screens\\legalUS.ssh";
      break;
    case 2:
      picture = "screens\\legalFRE.ssh";
      break;
    case 3:
      picture = "screens\\legalSPA.ssh";
      break;
    case 4:
      picture = "screens\\legalGER.ssh";
      break;
    case 5:
      picture = "screens\\legalITA.ssh";
      break;
    case 6:
      picture = "screens\\legalDUT.ssh";
      break;
    default:
      break;
  }
  if (path) std::strcpy(path, picture);
  return path ? path : picture;
}

void ShowFeatureScreens() {
  LoadingPictureOn = 1;
  const char* name = "feateng.ssh";
  // These numbers come from the setting, not from the platform language that ShowLegalScreen asks
  // for: 3 selects the German picture here but the Spanish one there, and Dutch is 10 instead of
  // 6.
  switch (SettingU8("Language")) {
    case 2:
      name = "featfre.ssh";
      break;
    case 3:
      name = "featger.ssh";
      break;
    case 10:
      name = "featdut.ssh";
      break;
    default:
      break;
  }
  char path[64];
  std::snprintf(path, sizeof path, "screens\\%s%s", ExitPicturesWide ? "w" : "", name);
  // Taken before the picture loads, so loading and fading in count towards the hold.
  const u64 start = GetCpuCycles64();
  LoadPicture(path, kLegalBarX);
  FadeInLoadingScreen();
  ResetFileSystemHeap();
  SetLoadingProgressRange(0.0f, 10.0f);
  HoldUntil(start, kFeatureHoldCycles);
  FadeOutLoadingScreen();
}

void LoadRacePacks() {
  KernelRaceInfo info;
  if (M().mGetRaceInfo) M().mGetRaceInfo(&info);
  // Decided once, before the challenge set-up; the later re-read of the race info does not change
  // it. With more than one view the team and animation packs are not mounted.
  const bool oneView = info.mPlayerViews <= 1;
  LoadingPictureOn = 1;
  LoadPicture(NextLoadingScreen(), kLoadingBarX);
  FadeInLoadingScreen();
  ResetFileSystemHeap();

  const s32 mode = Ask(M().mGameplayMode);
  char pack[600];
  char folder[600];
  SetLoadingProgressRange(0.0f, oneView ? 40.0f : 50.0f);
  if (oneView && mode == kGameplayModeChallenge) {
    char name[32];
    // The queries count from 0 and the file names from 1: discipline 2 at level 0 gives "CD3T1".
    std::snprintf(name, sizeof name, "CD%dT%d", Ask(M().mChallengeDiscipline) + 1, Ask(M().mChallengeLevel) + 1);
    std::snprintf(pack, sizeof pack, "NCDATA\\%s.ccd", name);
    // Mounted ahead of the set-up call, which loads the challenge's files.
    Mount(FileSystemSlot::kNcdata, pack, "NCDATA\\");
    Call(M().mChallengeSetUp);
  }
  // Read again: the challenge set-up may have changed the round and the driver.
  info = KernelRaceInfo{};
  if (M().mGetRaceInfo) M().mGetRaceInfo(&info);
  const char* prefix = M().mDevicePrefix ? M().mDevicePrefix() : "";
  // Null names become empty strings, since passing null for %s is undefined.
  std::snprintf(pack, sizeof pack, "%s%s.ccd", prefix ? prefix : "", info.mpTrackFolder ? info.mpTrackFolder : "");
  std::snprintf(folder, sizeof folder, "%s/", info.mpCircuitName ? info.mpCircuitName : "");
  Mount(FileSystemSlot::kTrack, pack, folder);

  SetLoadingProgressRange(oneView ? 40.0f : 50.0f, oneView ? 55.0f : 70.0f);
  Mount(FileSystemSlot::kCommon, "tracks\\common.ccd", "common/");
  Mount(FileSystemSlot::kFont, Ask(M().mRegionTextWord) == 1 ? "tracks\\fonte.ccd" : "tracks\\fontw.ccd", "font\\");

  if (oneView) {
    SetLoadingProgressRange(55.0f, 70.0f);
    const char* team = info.mpTeamName ? info.mpTeamName : "";
    std::snprintf(pack, sizeof pack, "teams\\%s.ccd", team);
    std::snprintf(folder, sizeof folder, "teams\\%s/", team);
    Mount(FileSystemSlot::kTeam, pack, folder);
  }

  SetLoadingProgressRange(70.0f, 80.0f);
  Mount(FileSystemSlot::kCars, "tracks\\cars.ccd", "cars\\");

  if (oneView) {
    SetLoadingProgressRange(80.0f, 85.0f);
    // A challenge goes without the side animations unless its switch asks for them.
    if (mode != kGameplayModeChallenge || info.mChallengeAnimSwitch) {
      const char* side = info.mPitLaneLeft ? "animl" : "animr";
      std::snprintf(pack, sizeof pack, "tracks\\%s.ccd", side);
      std::snprintf(folder, sizeof folder, "%s/", side);
      Mount(FileSystemSlot::kAnimSide, pack, folder);
    }
    SetLoadingProgressRange(80.0f, 85.0f);
    // Modes 7 to 10 take the AnimQ pack; every other mode, the challenge included, takes AnimG.
    const char* session = mode >= 7 && mode <= 10 ? "AnimQ" : "AnimG";
    std::snprintf(pack, sizeof pack, "tracks\\%s.ccd", session);
    std::snprintf(folder, sizeof folder, "%s/", session);
    Mount(FileSystemSlot::kAnimSession, pack, folder);
  }
  SetLoadingProgressRange(90.0f, 100.0f);
}

void LoadFrontendPack(GameState previousState) {
  LoadingPictureOn = 1;
  // Arriving from a race leaves the flag at 0, so the legal picture is still shown at a later
  // entry from another state.
  if (!FirstFrontendLoadDone && previousState != GameState::kRace) {
    FirstFrontendLoadDone = 1;
    char path[64];
    ShowLegalScreen(path);
    const u64 start = GetCpuCycles64();
    LoadPicture(path, kLegalBarX);
    FadeInLoadingScreen();
    ResetFileSystemHeap();
    SetLoadingProgressRange(0.0f, 10.0f);
    Mount(FileSystemSlot::kTrack, "ps2fe.CCD", "ps2fedir\\");
    SetLoadingProgressRange(10.0f, 100.0f);
    // Only the rest of the time is waited: if loading took 3 s of the 4.24 s, about 1.24 s remain.
    HoldUntil(start, kLegalHoldCycles);
    return;
  }
  LoadPicture(NextLoadingScreen(), kLoadingBarX);
  FadeInLoadingScreen();
  ResetFileSystemHeap();
  SetLoadingProgressRange(0.0f, 70.0f);
  Mount(FileSystemSlot::kTrack, "ps2fe.CCD", "ps2fedir\\");
  SetLoadingProgressRange(70.0f, 100.0f);
}

s64 RunMainLoopFrames(int (*poll)(void* context), void* context, void (*frame)()) {
  s64 frames = 0;
  int r = 0;
  do {
    // A null poll reads as 0, which makes exactly one frame.
    r = poll ? poll(context) : 0;
    if (frame) frame();
    ++frames;
  } while (r != 0);
  return frames;
}

// ---------------------------------------------------------------------------------------------

void KernelResetForTest() {
  KernelClock& c = gKernelClock;
  // Unchains only what Init chained, so calling this before any Init is harmless to the chains.
  if (c.mChained) {
    gpMessageChains->UnchainHandler(STATUS_REINIT, &c.mReInit);
    gpMessageChains->UnchainHandler(STATUS_CLEAN_AND_INIT, &c.mCleanAndInit);
    gpMessageChains->UnchainHandler(GAME_PAUSED, &c.mPause);
    gpMessageChains->UnchainHandler(GAME_UNPAUSED, &c.mUnPause);
    gpMessageChains->UnchainHandler(ACCELERATE_TIME, &c.mAccelerate);
    c.mChained = 0;
  }
  c.ResetTimes();
  for (int i = 0; i < 4; ++i) c.mRates[i] = c.mSteps[i] = 0.0f;
  c.mPreviousGameTime = 0.0f;
  c.mCurrentTask = kKernelTaskNone;
  c.mAudioStepped = 0;
  c.mReInit.mFlag = c.mCleanAndInit.mFlag = c.mPause.mFlag = c.mUnPause.mFlag = c.mAccelerate.mFlag = 0;
  // A test has to install its table again before the next Init. AudioHeap is not closed here.
  gpModules = &kNoModules;
  AudioEnabled = 1;
  std::strcpy(TrackFolder, "silverstone/");
  TrackArgumentGiven = 0;
  LoadingPictureCount = 0;
  FirstFrontendLoadDone = 0;
  ExitPicturesWide = 0;
  KernelCaptureMode = KernelCaptureSubFrames = KernelCaptureSubFrame = 0;
}
