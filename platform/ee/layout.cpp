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

}  // namespace ee
