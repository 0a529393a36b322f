// Process entry: the host options, the time base, then the game's main with the launcher's words,
// as the console's start-up code would call it.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/ee/layout.h"
#include "platform/host/host.h"

int main(int argc, char** argv) {
  ee::EnsureFixedAddressLayout(argc, argv);
  HostOptionSet& options = HostOptions();
  std::string error;
  const int first = ParseHostOptions(argc, argv, options, error);
  if (first < 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  ee::ClockSetVirtual(options.headless && !options.realtime);
  if (options.hasSeed) {
    ee::ClockSetSeed(options.seed);
  }
  // The game may replace entries of its array (argv[0]), so it gets an array of its own.
  std::vector<char*> words;
  words.push_back(argv[0]);
  for (int i = first; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(nullptr);
  return GameMain(static_cast<int>(words.size() - 1), words.data());
}
