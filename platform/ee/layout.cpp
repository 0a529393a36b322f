#include "platform/ee/layout.h"

#include <sys/personality.h>
#include <unistd.h>

#include <cstdlib>

namespace ee {

void EnsureFixedAddressLayout(int argc, char** argv) {
  const int current = personality(0xFFFFFFFF);
  if (current == -1 || (current & ADDR_NO_RANDOMIZE)) return;
  // Guard against an endless chain of re-execs if the flag does not stick.
  if (std::getenv("QZ_LAYOUT_REEXEC")) return;
  if (personality(static_cast<unsigned long>(current | ADDR_NO_RANDOMIZE)) == -1) return;
  setenv("QZ_LAYOUT_REEXEC", "1", 1);
  execv("/proc/self/exe", argv);
  // exec refused: carry on with the layout we have.
  unsetenv("QZ_LAYOUT_REEXEC");
  (void)argc;
}

namespace {

// The same, as the program's first code: it runs before every static initialiser (the program's
// and its shared libraries'), so none of them ever runs in the randomised layout, where the brk
// heap they allocate from may already lie on the arena's addresses and the arena cannot be mapped.
// The C library sets the environment pointer only in its own initialiser, which runs later: until
// then it is the one the kernel passed, given here, or the re-exec would lose every variable.
void EnsureLayoutBeforeStart(int argc, char** argv, char** envp) {
  if (!environ) environ = envp;
  EnsureFixedAddressLayout(argc, argv);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const gEnsureLayout)(int, char**,
                                                                          char**) = EnsureLayoutBeforeStart;

}  // namespace

}  // namespace ee
