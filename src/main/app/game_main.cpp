// The game's main: the launcher's arguments, the two long-lived heaps, the main loop, and the way
// back to the demo-disc launcher.
#include "main/app/game_main.h"

#include "core/debug_output.h"
#include "core/game_heaps.h"
#include "core/heap.h"
#include "core/kernel.h"
#include "core/launcher_args.h"
#include "core/platform_system.h"
#include "core/system_clock.h"
#include "gameaudio/audio_main.h"
#include "input/pad_manager.h"
#include "main/app/wiring.h"
#include "movie/fe_movie.h"
#include "movie/in_game_movie.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "render/engine/scene.h"

void MainLoop(int argc, char** argv, void (*loopEnded)()) {
  gpPlatformSystem->Init(argc, argv);
  Kernel::Init(argc, argv);
  RunMainLoopFrames([](void*) { return gpPlatformSystem->Poll(); }, nullptr, Kernel::Update);
  if (loopEnded) loopEnded();
  Kernel::Shutdown();
  gpPlatformSystem->Shutdown();
}

void StartGame(int argc, char** argv, PlatformSystem& platform) {
  DemoMode = 1;
  SaveLauncherArguments(argc, argv, &LauncherArguments.LaunchLanguage, &LauncherArguments.LaunchAspect,
                        &LauncherArguments.LaunchPlayMode, &LauncherArguments.LaunchInactivityTimeout,
                        &LauncherArguments.LaunchGameplayTimeout);
  ReplaceBootName(argc, argv);
  OpenDebugChannels();

  gpPlatformSystem = &platform;
  InstallModuleWiring();

  ResetFrameMetrics(0, kDefaultFrameBudget);
  ScanSwitchWords(argc, argv, &platform.mMetrics, &platform.mProfile);
  OpenGameSystemHeap();
  OpenFileSystemHeap();
}

int GameMain(int argc, char** argv) {
  PlatformSystem platform;
  StartGame(argc, argv, platform);

  MainLoop(argc, argv);
  // A run with the "metrics" word leaves its frame-length report on the host.
  if (platform.mMetrics) WriteFrameMetricsReport("prof_out.csv", "", 1, kFrameMetricCategories);

  if (DemoMode) {
    PadManager().Shutdown();
    // A run cut short during a movie: the movie's clock feeds its sound channel, which the audio
    // shutdown takes away.
    if (IsInGameMoviePlaying()) StopInGameMovie();
    if (FEMovieIsPlaying()) FEMovieStop();
    gpAudioMain->Shutdown();
    // A run cut short by the host's frame count leaves the last frame's list waiting for a flip:
    // finished now, its texture uploads do not land in the feature picture's memory.
    Scene::WaitIdle();
    ShowFeatureScreens();
  }
  CloseFileSystemHeap();
  CloseGameSystemHeap();
  CloseAllHeaps();
  gs::GsResetGraphics();
  ReturnToLauncher();
}
