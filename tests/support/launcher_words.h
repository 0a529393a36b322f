// An argument array the test owns, as the game's main hands it on (argv[argc] is null).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class Args {
 public:
  explicit Args(std::vector<std::string> words) : mWords(std::move(words)) {
    for (auto& w : mWords) mPointers.push_back(w.data());
    mPointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(mWords.size()); }
  char** argv() { return mPointers.data(); }

 private:
  std::vector<std::string> mWords;
  std::vector<char*> mPointers;
};

// The boot name the game's main puts first.
inline constexpr const char* kBootName = "cdrom:\\Qz2002\\GAME.ELF;1";

}  // namespace testsupport
