// The host side of start-up and exit: the options the PC build takes, the game's entry point the
// start-up code calls, and the run's frame limit.
//
// Host options are words beginning with "--" that come before the launcher's words:
//   --disc FILE.iso   the disc image          --host DIR      the host file server's folder
//   --memcard DIR     memory-card folders     --headless      no window (the default)
//   --window          show frames in a window --frames N      end the run after N displayed frames
//   --frames-out DIR  every frame as a PNG    --wav FILE      the sound mix to a WAV file
//   --input FILE      scripted pad input      --seed N        fixes the seeds taken from the clock
//   --realtime        real time even when headless
#pragma once

#include <string>

#include "platform/ee/types.h"

struct HostOptionSet {
  bool headless = true;
  bool window = false;
  bool realtime = false;
  bool hasSeed = false;
  u32 seed = 0;
  s64 frames = -1;  // -1: no limit
  std::string disc;
  std::string hostDir;
  std::string memcard;
  std::string framesOut;
  std::string wav;
  std::string input;
};

// The options of this run (defaults in tests and tools).
HostOptionSet& HostOptions();

// Parses the host options from argv[1..]. On success returns the index of the first launcher
// word; on a bad or unknown option writes the reason and a usage line to `error` and returns -1.
int ParseHostOptions(int argc, char** argv, HostOptionSet& out, std::string& error);
const char* HostUsage();

// The game's main, called by the start-up code with the launcher's words (argv[0] is the
// program's own name).
int GameMain(int argc, char** argv);

// Counts one displayed frame; true once the --frames limit has been reached.
bool HostNoteFrame();
s64 HostFrameCount();

// Functions run once when the process ends through LoadExecPS2 (the sound unit closes its WAV
// file there). At most eight; safe to call during static construction.
using HostExitHook = void (*)();
void HostAddExitHook(HostExitHook hook);
void HostRunExitHooks();

// The console kernel's program loader: the game hands back to the demo-disc launcher through it.
// Here it prints the path and the argument array and ends the process with status 0.
[[noreturn]] void LoadExecPS2(const char* path, int argc, char** argv);
