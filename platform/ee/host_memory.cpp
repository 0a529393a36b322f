#include "platform/ee/host_memory.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "platform/ee/fatal.h"

namespace ee {
namespace {

enum class ThreadKind : unsigned char { Unknown, Game, Host };

// Plain thread-locals with constant initialisers: the operators read them during static
// construction too, before any dynamic initialiser could have run.
thread_local ThreadKind tKind = ThreadKind::Unknown;
thread_local int tScopeDepth = 0;

}  // namespace

void* HostAlloc(std::size_t bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) {
    // Not FatalStop: showing its colour may need memory too.
    std::fprintf(stderr, "FATAL: the host is out of memory (%zu bytes)\n", bytes);
    std::fflush(stderr);
    std::_Exit(kFatalExitCode);
  }
  return p;
}

void HostFree(void* block) { std::free(block); }

bool GameHeapServesThisThread() {
  if (tScopeDepth > 0) return false;
  if (tKind == ThreadKind::Unknown) {
    // The process's first thread is the console's main thread; any other thread that did not
    // come from CreateThread belongs to a host library.
    tKind = static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid() ? ThreadKind::Game : ThreadKind::Host;
  }
  return tKind == ThreadKind::Game;
}

void MarkGameThread() { tKind = ThreadKind::Game; }

PlatformMemoryScope::PlatformMemoryScope() { ++tScopeDepth; }
PlatformMemoryScope::~PlatformMemoryScope() { --tScopeDepth; }

}  // namespace ee
