/*
 * Runs programs as child processes for the tests and hands back their output, exit status and run
 * time. RunProgram forks, sends the child's standard output and error into two pipes and drains
 * both in one poll loop until they close or the watchdog expires, then reaps the child. Other
 * helpers pick lines and heap figures out of the captured text or read and write whole files. A
 * scratch folder and an Xvfb server are each tied to the lifetime of an object, whose destructor
 * removes or stops them.
 */
#include "tests/main/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace hosttest {

std::string BinaryDir() { return QZ_BINARY_DIR; }

std::string ProgramPath(const char* name) { return BinaryDir() + "/" + name; }

// The process id keeps test programs that run side by side apart. Within one process a name must
// not be reused while its folder is alive, since the constructor first deletes what is there.
ScratchFolder::ScratchFolder(const std::string& name)
    : mPath(BinaryDir() + "/test_tmp_host_" + name + "_" + std::to_string(::getpid())) {
  std::filesystem::remove_all(mPath);
  std::filesystem::create_directories(mPath);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload reports a failure without throwing, and an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
}

namespace {

// Does a single read, after poll has reported the descriptor. A result of 0 means that the write
// ends are closed; EINTR and EAGAIN leave the stream open for another round.
void DrainInto(int fd, std::string& into, bool& open) {
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0)
    into.append(buffer, static_cast<size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    open = false;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& words, const RunOptions& options) {
  RunResult result;
  int out[2], err[2];
  // Close-on-exec drops the child's spare pipe ends at execv, while the dup2 copies on 1 and 2 do
  // not carry the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  std::vector<std::string> argvText;
  argvText.push_back(program);
  argvText.insert(argvText.end(), words.begin(), words.end());
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (const auto& [name, value] : options.env) {
      if (value.empty())
        ::unsetenv(name.c_str());
      else
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (auto& w : argvText) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only if execv failed. _Exit skips the exit handlers and the stdio buffers copied
    // from the parent, which would otherwise be flushed twice.
    std::_Exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  bool outOpen = true, errOpen = true, told = options.waitFor.empty();
  while (outOpen || errOpen) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > options.watchdogSeconds) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // The 100 ms limit brings the loop back to the watchdog even while the child is silent.
    if (::poll(fds, 2, 100) <= 0) continue;
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) DrainInto(out[0], result.out, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) DrainInto(err[0], result.err, errOpen);
    // The search covers the whole text so far, so a phrase split between two reads is still found.
    // The callback runs at most once.
    if (!told && (result.out.find(options.waitFor) != std::string::npos ||
                  result.err.find(options.waitFor) != std::string::npos)) {
      told = true;
      if (options.onText) options.onText(child, options.user);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(out[0]);
  ::close(err[0]);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child that was ended by a signal or by the watchdog has no exit code and gives -1.
  result.status = !result.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<long> GameSystemHeapUse(const std::string& err) {
  std::vector<long> use;
  for (const std::string& line : Lines(err)) {
    if (line.find("|          GameSystemHeap|") != 0) continue;
    // "|          GameSystemHeap|   1363968|     23040|20000000-2014D000|"
    std::istringstream fields(line);
    // The leading bar makes cells[0] empty, so in the sample line cells[1] is the name, cells[2]
    // is 1363968 and cells[3] is 23040, the value kept. stol skips the padding.
    std::string cell;
    std::vector<std::string> cells;
    while (std::getline(fields, cell, '|')) cells.push_back(cell);
    if (cells.size() >= 4) use.push_back(std::stol(cells[3]));
  }
  return use;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return static_cast<bool>(f);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
  return {};
}

VirtualDisplay::VirtualDisplay() {
  if (FindOnPath("Xvfb").empty()) return;
  // This pipe is made without close-on-exec, because Xvfb has to inherit the write end to report
  // its display number.
  int fds[2];
  if (::pipe(fds) != 0) return;
  mPid = ::fork();
  if (mPid == 0) {
    ::close(fds[0]);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    const std::string fd = std::to_string(fds[1]);
    // A white root, so a window that draws nothing cannot pass for a black picture.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-wr",
             static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes the display number once it accepts clients.
  std::string number;
  // Each byte is waited for up to 10 seconds. If Xvfb exits early, read returns 0 and the loop
  // ends; "99" and a newline give the name ":99".
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) mName = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // kill with 0 or -1 would signal a whole group of processes, so a display that was not started
  // must stop here.
  if (mPid <= 0) return;
  ::kill(mPid, SIGTERM);
  ::waitpid(mPid, nullptr, 0);
}

}  // namespace hosttest
