// The host side of start-up and exit: the options the PC build takes, the game's entry point the
// start-up code calls, and the run's end (frame limit, a closed window, a run that cannot start).
//
// Host options are words beginning with "-" that come before the launcher's words:
//   --disc FILE.iso   the disc image          --host DIR      the host file server's folder
//   --memcard DIR     memory-card folders     --headless      no window (the default)
//   --window          show frames in a window --frames N      end the run after N displayed frames
//   --frames-out DIR  every frame as a PNG    --wav FILE      the sound mix to a WAV file
//   --input FILE      scripted pad input      --seed N        fixes the seeds taken from the clock
//   --realtime        real time even when headless          --help  the usage, then exit 0
//   --gs-threads N    threads drawing the pictures (default: the cores available)
// Every option is checked before the game starts; one that cannot be honoured ends the run with
// one line and kHostUsageExitCode. The options' text is host memory, never the game's heaps.
#pragma once

#include "platform/ee/host_memory.h"
#include "platform/ee/types.h"

constexpr int kHostUsageExitCode = 2;
constexpr u32 kHostMaxGsThreads = 64;

struct HostOptionSet {
  bool headless = true;
  bool window = false;
  bool realtime = false;
  bool hasSeed = false;
  bool help = false;
  u32 seed = 0;
  s64 frames = -1;    // -1: no limit
  u32 gsThreads = 0;  // 0: the cores available
  ee::HostString disc;
  ee::HostString hostDir;
  ee::HostString memcard;
  ee::HostString framesOut;
  ee::HostString wav;
  ee::HostString input;
};

// The options of this run (defaults in tests and tools).
HostOptionSet& HostOptions();

// Parses the host options from argv[1..]. On success returns the index of the first launcher
// word; on a bad or unknown option, a missing value or a host option among the launcher words,
// writes one line saying what is wrong to `error` and returns -1. Only the words are checked
// here; CheckHostPaths looks at the files and folders they name.
int ParseHostOptions(int argc, char** argv, HostOptionSet& out, ee::HostString& error);
const char* HostUsage();

// Checks the folders and files the options name, creating the output folders (--frames-out,
// --memcard) when they are missing: --host must be a folder, the output folders folders the
// program may write in, --wav a file it may write, --input a file it may read. False with one
// line in `error` for the first that cannot be used. The disc, the script's content and the
// window are checked by the entry, which links their units.
bool CheckHostPaths(const HostOptionSet& options, ee::HostString& error);

// True when the run shows its frames (a window, --frames-out, or not headless). A headless run
// that writes no frames has the GS draw nothing: nobody sees the pixels, and the GS says so
// itself if the game reads them back.
bool HostRunShowsFrames(const HostOptionSet& options);

// The program's name in messages (the last part of argv[0]; "game" until set).
void SetHostProgramName(const char* argv0);
const char* HostProgramName();
// Ends a run that cannot start: "<program>: <line>" on standard error, then kHostUsageExitCode.
[[noreturn]] void HostRefuseRun(const char* line);

// The game's main, called by the start-up code with the launcher's words (argv[0] is the
// program's own name).
int GameMain(int argc, char** argv);

// Counts one displayed frame; true once the --frames limit has been reached or the user closed
// the window, which ends the run as the demo's own end does.
bool HostNoteFrame();
s64 HostFrameCount();
// Called by HostNoteFrame, on the main thread, before the frame is counted (null: none). The
// entry's screen-grab schedule sets drawing for the frame that follows.
using HostFrameHook = void (*)();
void HostSetFrameHook(HostFrameHook hook);
// The user asked the host to end the run (the window was closed). Any thread.
void HostRequestQuit();
bool HostQuitRequested();

// Functions run once when the process ends through LoadExecPS2 (the sound unit closes its WAV
// file there). At most eight; safe to call during static construction.
using HostExitHook = void (*)();
void HostAddExitHook(HostExitHook hook);
void HostRunExitHooks();

// The console kernel's program loader: the game hands back to the demo-disc launcher through it.
// Here it prints the path and the argument array and ends the process with status 0.
[[noreturn]] void LoadExecPS2(const char* path, int argc, char** argv);
