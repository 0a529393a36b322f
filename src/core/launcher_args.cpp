#include "core/launcher_args.h"

#include <cstring>

#include "platform/gs/gs.h"
#include "platform/gs/gs_registers.h"
#include "platform/host/host.h"

s32 DemoMode = 0;
s32 DemoExitRequested = 0;
LauncherArgumentSet LauncherArguments;
int gSavedArgc = 0;
char** gSavedArgv = nullptr;

void ParseDecimalU16(const char* text, u16* value) {
  u16 v = 0;
  if (text)
    for (const char* c = text; *c; ++c) v = static_cast<u16>(v * 10u + static_cast<u16>(*c - '0'));
  if (value) *value = v;
}

void SaveLauncherArguments(int argc, char** argv, u16* language, u16* aspect, u16* playMode, u16* inactivityTimeout,
                           u16* gameplayTimeout) {
  gSavedArgc = argc;
  gSavedArgv = argv;
  if (argc < 6 || !argv) return;
  ParseDecimalU16(argv[1], language);
  ParseDecimalU16(argv[2], aspect);
  ParseDecimalU16(argv[3], playMode);
  ParseDecimalU16(argv[4], inactivityTimeout);
  ParseDecimalU16(argv[5], gameplayTimeout);
}

void ReplaceBootName(int argc, char** argv) {
  // The entry is re-pointed rather than the host's string overwritten: the host's string may be
  // shorter than the boot name, and it is not ours.
  if (argc >= 1 && argv) argv[0] = const_cast<char*>(kBootName);
}

bool IsSubstringOf(const char* word, const char* within) {
  if (!word || !within) return false;
  return std::strstr(within, word) != nullptr;
}

void ScanSwitchWords(int argc, char** argv, s32* metrics, s32* profile) {
  if (!argv) return;
  for (int i = 2; i < argc; ++i) {
    if (!argv[i]) continue;
    if (metrics && IsSubstringOf(argv[i], "metrics")) *metrics = 1;
    if (profile && IsSubstringOf(argv[i], "profile")) *profile = 1;
  }
}

void ReturnToLauncher() {
  gs::GsWritePrivileged(gs::priv::kPmode, 0);
  gs::GsWritePrivileged(gs::priv::kBgcolor, 0);
  LoadExecPS2(kLauncherPath, gSavedArgc, gSavedArgv);
}

void LauncherArgsResetForTest() {
  DemoMode = 0;
  DemoExitRequested = 0;
  LauncherArguments = LauncherArgumentSet{};
  gSavedArgc = 0;
  gSavedArgv = nullptr;
}
