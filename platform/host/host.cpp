#include "platform/host/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

HostOptionSet& HostOptions() {
  static HostOptionSet options;
  return options;
}

const char* HostUsage() {
  return "usage: game [--disc FILE.iso] [--host DIR] [--memcard DIR] [--headless | --window] [--frames N]\n"
         "            [--frames-out DIR] [--wav FILE] [--input FILE] [--seed N] [--realtime] [launcher words...]";
}

namespace {

bool ParseNumber(const char* text, s64 minimum, s64 maximum, s64& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < minimum || v > maximum) return false;
  out = v;
  return true;
}

}  // namespace

int ParseHostOptions(int argc, char** argv, HostOptionSet& out, std::string& error) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* word = argv[i];
    if (std::strncmp(word, "--", 2) != 0) break;
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = std::string("option ") + word + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    std::string text;
    if (!std::strcmp(word, "--headless")) {
      out.headless = true;
      out.window = false;
    } else if (!std::strcmp(word, "--window")) {
      out.window = true;
      out.headless = false;
    } else if (!std::strcmp(word, "--realtime")) {
      out.realtime = true;
    } else if (!std::strcmp(word, "--disc")) {
      if (!value(out.disc)) break;
    } else if (!std::strcmp(word, "--host")) {
      if (!value(out.hostDir)) break;
    } else if (!std::strcmp(word, "--memcard")) {
      if (!value(out.memcard)) break;
    } else if (!std::strcmp(word, "--frames-out")) {
      if (!value(out.framesOut)) break;
    } else if (!std::strcmp(word, "--wav")) {
      if (!value(out.wav)) break;
    } else if (!std::strcmp(word, "--input")) {
      if (!value(out.input)) break;
    } else if (!std::strcmp(word, "--frames") || !std::strcmp(word, "--seed")) {
      const bool frames = word[2] == 'f';
      if (!value(text)) break;
      s64 n = 0;
      if (!ParseNumber(text.c_str(), 0, frames ? (s64{1} << 40) : s64{0xFFFFFFFF}, n)) {
        error = std::string("option ") + word + " takes a whole number, not '" + text + "'";
        break;
      }
      if (frames) {
        out.frames = n;
      } else {
        out.seed = static_cast<u32>(n);
        out.hasSeed = true;
      }
    } else {
      error = std::string("unknown option ") + word;
      break;
    }
  }
  if (!error.empty()) {
    error += "\n";
    error += HostUsage();
    return -1;
  }
  return i;
}

namespace {
s64 gFrames = 0;
}

bool HostNoteFrame() {
  ++gFrames;
  const s64 limit = HostOptions().frames;
  return limit >= 0 && gFrames >= limit;
}

s64 HostFrameCount() { return gFrames; }

namespace {
constexpr int kMaxExitHooks = 8;
constinit HostExitHook gExitHooks[kMaxExitHooks] = {};
constinit int gExitHookCount = 0;
}  // namespace

void HostAddExitHook(HostExitHook hook) {
  if (hook && gExitHookCount < kMaxExitHooks) gExitHooks[gExitHookCount++] = hook;
}

void HostRunExitHooks() {
  // Each hook runs once, even when one of them ends the process through here again.
  while (gExitHookCount > 0) gExitHooks[--gExitHookCount]();
}

void LoadExecPS2(const char* path, int argc, char** argv) {
  HostRunExitHooks();
  std::fflush(stdout);
  std::fprintf(stderr, "launcher: %s with %d argument%s\n", path ? path : "(null)", argc, argc == 1 ? "" : "s");
  for (int i = 0; i < argc; ++i)
    std::fprintf(stderr, "launcher: argv[%d] = \"%s\"\n", i, argv && argv[i] ? argv[i] : "");
  std::fflush(stderr);
  std::_Exit(0);
}
