// Fuzz target: the IPU's bit-stream decoding. The input's first 20 bytes set the control register
// and up to four commands (IDEC, BDEC, VDEC, FDEC, SETIQ, SETVQ, CSC, PACK as the words say); the
// rest is the bit stream, fed in pieces while the output is drained. Whatever the bytes, the engine
// must stay inside its buffers and end or wait; it must never loop without using input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/ipu/ipu_core.h"

namespace {

constexpr size_t kPrefix = 20;

u32 Word(const uint8_t* p) {
  u32 w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefix) return 0;
  static ipu::IpuCore core;
  core.Reset();
  core.WriteControl(Word(data));
  core.Command(0);  // BCLR, bit pointer 0
  const size_t streamBytes = size - kPrefix;
  const size_t qwords = (streamBytes + 15) / 16;
  static u64 input[2 * 4096];
  if (qwords > 4096) return 0;
  std::memset(input, 0, qwords * 16);
  std::memcpy(input, data + kPrefix, streamBytes);
  size_t fed = 0;
  u64 out[2 * 64];
  for (int c = 0; c < 4; ++c) {
    // Commands 1..8 only: BCLR would restart the stream, SETTH and the unused codes take nothing.
    u32 word = Word(data + 4 + c * 4);
    const u32 code = 1 + (word >> 28) % 8;
    word = (word & 0x0FFFFFFF) | code << 28;
    if (!core.Command(word)) break;
    // Pieces of 1 to 8 quadwords, as a DMA channel hands them over.
    const size_t step = 1 + (word & 7);
    for (;;) {
      const size_t f = core.Feed(input + fed * 2, std::min(step, qwords - fed));
      fed += f;
      size_t drained = 0;
      while (const size_t g = core.Drain(out, 64)) drained += g;
      if (!core.Busy() || (!f && !drained)) break;
    }
    if (core.Busy()) break;
  }
  return 0;
}
