// Runs the real program (or its probe harness) as a child process for the tests of this folder:
// the words, extra environment, standard output and error captured whole, and a watchdog that
// kills a run which does not end (a hang is a failure, not a long test).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace hosttest {

struct RunResult {
  int status = -1;        // exit status; -1 when killed by a signal or the watchdog
  bool timedOut = false;  // the watchdog ended it
  double seconds = 0.0;   // wall time, for the messages only
  std::string out, err;   // standard output and error
};

// A folder of the build for a test's own files, made empty; removed again with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};
std::string BinaryDir();
std::string ProgramPath(const char* name);  // a program of the build folder ("game", "game_probe")

struct RunOptions {
  std::map<std::string, std::string> env;  // set (an empty value unsets the variable)
  double watchdogSeconds = 120.0;
  // Called once the child's standard output or error holds `waitFor`, with the child's pid (the
  // run goes on); not called when the text never comes.
  std::string waitFor;
  void (*onText)(pid_t child, void* user) = nullptr;
  void* user = nullptr;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& words, const RunOptions& options = {});

// The lines of a text that are not empty.
std::vector<std::string> Lines(const std::string& text);
// The attract demo's launcher words.
inline const std::vector<std::string> kDemoWords = {"0", "0", "1", "0", "120"};
// `words` followed by `more`.
inline std::vector<std::string> With(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}
// The "Used" column of every GameSystemHeap row of the heap tables a run printed.
std::vector<long> GameSystemHeapUse(const std::string& err);

// Writes bytes to a file; false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// A virtual X server (Xvfb) for the window tests; not running when Xvfb is not installed.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  bool Running() const { return mPid > 0 && !mName.empty(); }
  const std::string& Name() const { return mName; }  // ":N"

 private:
  pid_t mPid = -1;
  std::string mName;
};

// The full path of a program on PATH; empty when there is none.
std::string FindOnPath(const char* program);

}  // namespace hosttest
