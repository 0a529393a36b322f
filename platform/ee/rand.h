// The console C library's rand and srand, as our own generator: the host's would make runs
// differ between machines. They replace the host library's symbols in every executable that
// links this unit.
#pragma once

#include <cstdlib>

namespace ee {
constexpr int kRandMax = 0x7FFFFFFF;
}
// Declared by <cstdlib>: int rand(void); void srand(unsigned int);
