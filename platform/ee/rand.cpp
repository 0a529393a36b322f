#include "platform/ee/rand.h"

#include <cstdint>

// A 64-bit linear congruential generator returning its top 31 bits; seed 1 at start as in C.
namespace {
std::uint64_t gRandState = 1;
}

extern "C" int rand(void) noexcept {
  gRandState = gRandState * 6364136223846793005ull + 1ull;
  return static_cast<int>((gRandState >> 32) & 0x7FFFFFFFu);
}

extern "C" void srand(unsigned int seed) noexcept { gRandState = seed; }
