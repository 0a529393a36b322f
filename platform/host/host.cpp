/*
 * Turns the command line into one shared HostOptionSet, checks the paths it names, counts
 * displayed frames and ends the process. Parsing fills the set, the path checks read it and may
 * make folders, and the frame counter later takes its limit from it. The program name should be
 * set before parsing, because the parse messages quote it. Both ways of ending the process here
 * use _Exit, so neither runs static destructors.
 */
#include "platform/host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

HostOptionSet& HostOptions() {
  static HostOptionSet options;
  return options;
}

const char* HostUsage() {
  return "usage: game [host options] [launcher words]\n"
         "host options (before the launcher words):\n"
         "  --disc FILE.iso   the disc image (default: sample.iso beside the program)\n"
         "  --host DIR        the folder behind the host file device\n"
         "  --memcard DIR     the folder that holds the memory cards (made when missing)\n"
         "  --headless        no window (the default)\n"
         "  --window          show the frames in a window (real time)\n"
         "  --frames N        end the run after N displayed frames\n"
         "  --frames-out DIR  write every displayed frame as a PNG file (made when missing)\n"
         "  --wav FILE        write the sound mix to a WAV file\n"
         "  --input FILE      scripted controller input\n"
         "  --seed N          fix the seeds the game takes from the processor clock\n"
         "  --realtime        run in real time even when headless\n"
         "  --gs-threads N    threads that draw the pictures (default: the cores available)\n"
         "  --help            this text\n"
         "launcher words: language aspect play-mode inactivity-timeout play-timeout [option words]\n"
         "  for example: game --disc sample.iso 0 0 1 0 120\n";
}

namespace {

char gProgramName[64] = "game";

// Leaves out unchanged on failure. The first-character test is needed because strtoll by itself
// would skip leading spaces and take a sign, so "-5" and " 5" stop here.
bool ParseNumber(const char* text, s64 minimum, s64 maximum, s64& out) {
  if (!text || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  // strtoll does not clear errno on success, so an older error would otherwise look like an
  // overflow.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < minimum || v > maximum) return false;
  out = v;
  return true;
}

enum class Value { None, Path, Number };

struct OptionRule {
  const char* name;
  Value value;
  const char* what;  // what the value is, for messages
};

// A row's position is also its index in the given array of ParseHostOptions. A new row needs its
// own branch there, since an option that no branch names is parsed as a number and stored as the
// seed. The ranges in these texts repeat limits set there, so change both together.
constexpr OptionRule kOptions[] = {
    {"--disc", Value::Path, "a disc image file"},
    {"--host", Value::Path, "a folder"},
    {"--memcard", Value::Path, "a folder"},
    {"--frames-out", Value::Path, "a folder"},
    {"--wav", Value::Path, "a file to write"},
    {"--input", Value::Path, "an input script file"},
    {"--frames", Value::Number, "a whole number of frames from 1"},
    {"--seed", Value::Number, "a whole number from 0 to 4294967295"},
    {"--gs-threads", Value::Number, "a whole number of threads from 1 to 64"},
    {"--headless", Value::None, nullptr},
    {"--window", Value::None, nullptr},
    {"--realtime", Value::None, nullptr},
    {"--help", Value::None, nullptr},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);

const OptionRule* FindOption(const char* word) {
  for (const OptionRule& o : kOptions)
    if (!std::strcmp(o.name, word)) return &o;
  return nullptr;
}

ee::HostString Quoted(const char* text) { return ee::HostString("'") + text + "'"; }

}  // namespace

// Walks the words up to the first that does not begin with "-", then scans the rest for misplaced
// options. Values are stored as they are read, so after -1 out may be partly filled. With no
// launcher words the result equals argc.
int ParseHostOptions(int argc, char** argv, HostOptionSet& out, ee::HostString& error) {
  const ee::HostString hint = ee::HostString(" (") + HostProgramName() + " --help lists the options)";
  bool given[kOptionCount] = {};
  int i = 1;
  for (; i < argc; ++i) {
    const char* word = argv[i];
    if (word[0] != '-') break;
    const OptionRule* rule = FindOption(word);
    if (!rule) {
      error = word[1] == '-' ? "unknown option " + Quoted(word) + hint
                             : "unknown option " + Quoted(word) + ": host options begin with --" + hint;
      return -1;
    }
    // Help ends parsing at once: words after it are not checked, but a mistake before it is still
    // reported.
    if (!std::strcmp(word, "--help")) {
      out.help = true;
      return i + 1;
    }
    bool& seen = given[rule - kOptions];
    if (seen) {
      error = ee::HostString("option ") + word + " is given twice";
      return -1;
    }
    seen = true;
    const char* value = nullptr;
    if (rule->value != Value::None) {
      // A next word with two dashes counts as a missing value, so "--disc --window" is reported
      // instead of naming a disc "--window". A single dash passes, so a path such as "-saves"
      // works.
      if (i + 1 >= argc || argv[i + 1][0] == '\0' || !std::strncmp(argv[i + 1], "--", 2)) {
        error = ee::HostString("option ") + word + " needs " + rule->what;
        if (i + 1 < argc && argv[i + 1][0] != '\0') error += ", not " + Quoted(argv[i + 1]);
        return -1;
      }
      value = argv[++i];
    }
    if (!std::strcmp(word, "--headless")) {
      out.headless = true;
    } else if (!std::strcmp(word, "--window")) {
      out.window = true;
    } else if (!std::strcmp(word, "--realtime")) {
      out.realtime = true;
    } else if (!std::strcmp(word, "--disc")) {
      out.disc = value;
    } else if (!std::strcmp(word, "--host")) {
      out.hostDir = value;
    } else if (!std::strcmp(word, "--memcard")) {
      out.memcard = value;
    } else if (!std::strcmp(word, "--frames-out")) {
      out.framesOut = value;
    } else if (!std::strcmp(word, "--wav")) {
      out.wav = value;
    } else if (!std::strcmp(word, "--input")) {
      out.input = value;
    } else {
      const bool frames = !std::strcmp(word, "--frames"), threads = !std::strcmp(word, "--gs-threads");
      s64 n = 0;
      const s64 minimum = frames || threads ? 1 : 0;
      // Frames run from 1 to 2^40, threads from 1 to 64 and the seed from 0 to 4294967295, so the
      // casts to u32 below lose nothing.
      const s64 maximum = frames ? (s64{1} << 40) : (threads ? s64{kHostMaxGsThreads} : s64{0xFFFFFFFF});
      if (!ParseNumber(value, minimum, maximum, n)) {
        error = ee::HostString("option ") + word + " needs " + rule->what + ", not " + Quoted(value);
        return -1;
      }
      if (frames) {
        out.frames = n;
      } else if (threads) {
        out.gsThreads = static_cast<u32>(n);
      } else {
        out.seed = static_cast<u32>(n);
        out.hasSeed = true;
      }
    }
  }
  // Tests the words given, not the fields: headless is true by default, so the fields would make
  // --window alone look like a conflict.
  if (given[FindOption("--headless") - kOptions] && given[FindOption("--window") - kOptions]) {
    error = "options --headless and --window cannot be used together";
    return -1;
  }
  if (out.window) out.headless = false;
  // A host option after the first launcher word would be taken as a launcher word.
  for (int j = i; j < argc; ++j) {
    // With "game --seed 5 0 0 --window" parsing stops at index 3 and this scan refuses index 5. A
    // negative number is refused here too, because only the first character is tested.
    if (argv[j][0] != '-') continue;
    error = FindOption(argv[j])
                ? "option " + Quoted(argv[j]) + " comes after the launcher words; host options come first"
                : "unknown option " + Quoted(argv[j]) + " among the launcher words" + hint;
    return -1;
  }
  return i;
}

namespace {

bool IsFolder(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder the program writes into: made when missing (its parent must exist).
bool CheckOutputFolder(const char* option, const ee::HostString& path, ee::HostString& error) {
  if (path.empty()) return true;
  const char* p = path.c_str();
  struct stat st;
  if (::stat(p, &st) != 0) {
    // A missing folder is the one stat failure that leads to mkdir; any other, such as a parent
    // that may not be searched, goes straight to the message.
    if (errno != ENOENT || ::mkdir(p, 0777) != 0) {
      error = ee::HostString(option) + " " + path + ": the folder cannot be made: " + std::strerror(errno);
      return false;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    error = ee::HostString(option) + " " + path + ": is a file, not a folder";
    return false;
  }
  if (::access(p, W_OK | X_OK) != 0) {
    error = ee::HostString(option) + " " + path + ": the folder cannot be written to";
    return false;
  }
  return true;
}

// The folder part of a path ("." for a bare name).
ee::HostString FolderOf(const ee::HostString& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == ee::HostString::npos) return ".";
  return slash == 0 ? ee::HostString("/") : path.substr(0, slash);
}

}  // namespace

bool HostRunShowsFrames(const HostOptionSet& o) { return o.window || !o.headless || !o.framesOut.empty(); }

// Stops at the first failure, and a folder made before a later check fails stays on disk. Empty
// fields are options that were not given and are skipped.
bool CheckHostPaths(const HostOptionSet& o, ee::HostString& error) {
  if (!o.hostDir.empty() && !IsFolder(o.hostDir.c_str())) {
    struct stat st;
    const bool exists = ::stat(o.hostDir.c_str(), &st) == 0;
    error = "--host " + o.hostDir + (exists ? ": is a file, not a folder" : ": the folder does not exist");
    return false;
  }
  if (!CheckOutputFolder("--memcard", o.memcard, error)) return false;
  if (!CheckOutputFolder("--frames-out", o.framesOut, error)) return false;
  if (!o.wav.empty()) {
    struct stat st;
    const char* p = o.wav.c_str();
    // An existing WAV target needs write permission on the file itself; a missing one needs a
    // folder in which it can be created. Nothing is opened or truncated here.
    if (::stat(p, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        error = "--wav " + o.wav + ": is a folder, not a file";
        return false;
      }
      if (::access(p, W_OK) != 0) {
        error = "--wav " + o.wav + ": the file cannot be written to";
        return false;
      }
    } else {
      const ee::HostString folder = FolderOf(o.wav);
      if (!IsFolder(folder.c_str())) {
        error = "--wav " + o.wav + ": the folder " + folder + " does not exist";
        return false;
      }
      if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "--wav " + o.wav + ": the folder " + folder + " cannot be written to";
        return false;
      }
    }
  }
  if (!o.input.empty()) {
    struct stat st;
    const char* p = o.input.c_str();
    if (::stat(p, &st) != 0) {
      error = "--input " + o.input + ": the file does not exist";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      error = "--input " + o.input + (S_ISDIR(st.st_mode) ? ": is a folder, not a file" : ": is not a regular file");
      return false;
    }
    if (::access(p, R_OK) != 0) {
      error = "--input " + o.input + ": the file cannot be read";
      return false;
    }
  }
  return true;
}

void SetHostProgramName(const char* argv0) {
  if (!argv0 || !*argv0) return;
  const char* slash = std::strrchr(argv0, '/');
  std::snprintf(gProgramName, sizeof gProgramName, "%s", slash ? slash + 1 : argv0);
}

const char* HostProgramName() { return gProgramName; }

// _Exit need not flush streams, so both are flushed by hand, stdout first so that earlier output
// precedes the message. The exit hooks do not run on this path.
void HostRefuseRun(const char* line) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", gProgramName, line ? line : "");
  std::fflush(stderr);
  std::_Exit(kHostUsageExitCode);
}

namespace {
s64 gFrames = 0;
std::atomic<bool> gQuit{false};
constinit HostFrameHook gFrameHook = nullptr;
}  // namespace

// The hook runs before the increment, so in the first call it sees a frame count of 0. With a
// limit of 3 the third call returns true, and so do later ones; a negative limit sets no end.
bool HostNoteFrame() {
  if (gFrameHook) gFrameHook();
  ++gFrames;
  const s64 limit = HostOptions().frames;
  return (limit >= 0 && gFrames >= limit) || gQuit.load();
}

s64 HostFrameCount() { return gFrames; }
void HostSetFrameHook(HostFrameHook hook) { gFrameHook = hook; }

void HostRequestQuit() { gQuit = true; }
bool HostQuitRequested() { return gQuit.load(); }

namespace {
constexpr int kMaxExitHooks = 8;
// Constant-initialized like the count, so hooks added by static constructors in other files are
// not wiped by a later initialization here.
constinit HostExitHook gExitHooks[kMaxExitHooks] = {};
constinit int gExitHookCount = 0;
}  // namespace

void HostAddExitHook(HostExitHook hook) {
  if (hook && gExitHookCount < kMaxExitHooks) gExitHooks[gExitHookCount++] = hook;
}

// Runs the hooks in reverse order of registration. The count drops before the call, which keeps a
// nested run from starting the same hook again.
void HostRunExitHooks() {
  // Each hook runs once, even when one of them ends the process through here again.
  while (gExitHookCount > 0) gExitHooks[--gExitHookCount]();
}

// The hooks go first because _Exit runs neither atexit functions nor destructors. A null argv or a
// null entry is printed as an empty string.
void LoadExecPS2(const char* path, int argc, char** argv) {
  HostRunExitHooks();
  std::fflush(stdout);
  std::fprintf(stderr, "launcher: %s with %d argument%s\n", path ? path : "(null)", argc, argc == 1 ? "" : "s");
  for (int i = 0; i < argc; ++i)
    std::fprintf(stderr, "launcher: argv[%d] = \"%s\"\n", i, argv && argv[i] ? argv[i] : "");
  std::fflush(stderr);
  std::_Exit(0);
}
