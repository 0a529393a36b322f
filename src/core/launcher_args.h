// What the demo-disc launcher hands the program, and the program-wide demo words.
//
// The launcher starts the program with five decimal numbers after the program's own name
// (language, aspect, play mode, inactivity time-out, gameplay time-out). The program keeps the
// argument array for the way back: the launcher receives it again, with its first entry replaced
// by the program's own boot name (the platform start-up reads the disc folder and region from it).
//
// Main thread only.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

// The boot name that replaces argv[0] and the launcher the program returns to.
constexpr const char* kBootName = "cdrom:\\Qz2002\\GAME.ELF;1";
constexpr const char* kLauncherPath = "cdrom0:\\Morl_DD\\Morl_DD.ELF;1";

// 1 in every run of both deliverables (main sets it first).
extern s32 DemoMode;
// Set by the pause menu's quit, the race session's time-outs and the demo loop; the platform
// poll then ends the main loop.
extern s32 DemoExitRequested;

struct LauncherArgumentSet {
  u16 LaunchLanguage = 0;
  u16 LaunchAspect = 0;
  u16 LaunchPlayMode = 0;
  u16 LaunchInactivityTimeout = 0;  // seconds
  u16 LaunchGameplayTimeout = 0;    // seconds
};
extern LauncherArgumentSet LauncherArguments;

// The saved argument count and array (what ReturnToLauncher hands back).
extern int gSavedArgc;
extern char** gSavedArgv;

// Keeps argc and argv; with argc of at least 6 parses argv[1] to argv[5] into the five values,
// else leaves them as they are (0). A word there that is not a decimal number from 0 to 65535
// (the first may be a boot device word instead) ends the run with one line and status 2.
void SaveLauncherArguments(int argc, char** argv, u16* language, u16* aspect, u16* playMode, u16* inactivityTimeout,
                           u16* gameplayTimeout);
// value := value x 10 + (ch - '0') for every character, kept to 16 bits: no sign, digit or
// overflow check, as the launcher's numbers were never anything else.
void ParseDecimalU16(const char* text, u16* value);
// Gives the array a new first entry: the host's own string is left as it was, the array entry
// points at the boot name instead (the array, not the string, goes back to the launcher).
void ReplaceBootName(int argc, char** argv);
// False with the line to say when one of the five launcher words is not a number SaveLauncherArguments takes.
bool CheckLauncherNumbers(int argc, char** argv, char* line, size_t room);
// argv[2] to argv[argc-1]: a substring of "metrics" sets *metrics, one of "profile" sets *profile
// (argv[1] is never tested).
void ScanSwitchWords(int argc, char** argv, s32* metrics, s32* profile);
// True when `word` is a non-empty part of `within`: the empty word matches nothing.
bool IsSubstringOf(const char* word, const char* within);
// A headless run in virtual time with no controller (no --input) and no frame limit, that starts
// the frontend or a "track" race and has no inactivity time-out, would wait for a player for ever:
// one line on standard error says so.
void TellWhenWaitingForEver(int trackWordGiven);

// Turns the screen off (display mode and background colour 0) and hands the console back to the
// demo-disc launcher with the saved argument count and array. Does not return.
[[noreturn]] void ReturnToLauncher();

// Words back to 0, saved arguments cleared (tests).
void LauncherArgsResetForTest();
