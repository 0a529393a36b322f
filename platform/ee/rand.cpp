#include "platform/ee/rand.h"

#include <cstdint>

// The console library's generator: seed := seed x 1103515245 + 12345 with 32-bit wrap, seed 1 at
// start, result the low 31 bits of the new seed. Every module that draws from rand shares it.
namespace {
std::uint32_t gRandState = 1;
}

extern "C" int rand(void) noexcept {
  gRandState = gRandState * 1103515245u + 12345u;
  return static_cast<int>(gRandState & 0x7FFFFFFFu);
}

extern "C" void srand(unsigned int seed) noexcept { gRandState = seed; }
