#include "core/launcher_args.h"

#include <cstdio>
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

namespace {

// The first word may name the boot device instead of a language (the platform start-up reads it).
bool IsBootWord(const char* word) {
  return !std::strcmp(word, "host") || !std::strcmp(word, "cddebug") || !std::strcmp(word, "ilink") ||
         !std::strcmp(word, "host+cd");
}

bool IsLauncherNumber(const char* text) {
  if (!text || !*text) return false;
  u32 value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10u + static_cast<u32>(*c - '0');
    if (value > 0xFFFFu) return false;
  }
  return true;
}

}  // namespace

bool CheckLauncherNumbers(int argc, char** argv, char* line, size_t room) {
  if (argc < 6 || !argv) return true;
  for (int i = 1; i <= 5; ++i) {
    if (i == 1 && argv[1] && IsBootWord(argv[1])) continue;
    if (IsLauncherNumber(argv[i])) continue;
    std::snprintf(line, room, "launcher word %d \"%s\" is not a decimal number from 0 to 65535", i,
                  argv[i] ? argv[i] : "");
    return false;
  }
  return true;
}

void SaveLauncherArguments(int argc, char** argv, u16* language, u16* aspect, u16* playMode, u16* inactivityTimeout,
                           u16* gameplayTimeout) {
  gSavedArgc = argc;
  gSavedArgv = argv;
  if (argc < 6 || !argv) return;
  // A word that is not a number would become a nonsense time-out or play mode: the run ends here.
  char line[160];
  if (!CheckLauncherNumbers(argc, argv, line, sizeof line)) HostRefuseRun(line);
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
  // The empty word would match every option word and take the word after it.
  if (!word || !*word || !within) return false;
  return std::strstr(within, word) != nullptr;
}

void TellWhenWaitingForEver(int trackWordGiven) {
  const HostOptionSet& o = HostOptions();
  const bool noController = o.input.empty() && !o.window;
  const bool endless = o.frames < 0 && !o.realtime;
  const bool waits = LauncherArguments.LaunchPlayMode != 1 || trackWordGiven;
  if (!DemoMode || !noController || !endless || !waits || LauncherArguments.LaunchInactivityTimeout != 0) return;
  std::fprintf(stderr,
               "%s: no controller is plugged in and there is no inactivity time-out: the game waits for a player "
               "for ever (give --input FILE, --frames N or an inactivity time-out)\n",
               HostProgramName());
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
