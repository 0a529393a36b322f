// Fuzz target: an MPEG audio Layer II stream decoded whole.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/engine/mpeg_decoder.h"
#include "fuzz/audio_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The initialiser runs once per process: the first input sets up the 65536-byte heap block and
  // later inputs reuse it.
  static bool ready = [] {
    gQvPrint = fuzzaudio::Silent;
    QvDebug::SetHaltOnAssert(0);
    static void* block = ee::ArenaAlloc(65536, 64);
    return MemAllocInit(block, 65536) != 0;
  }();
  if (!ready) return 0;
  CAudioGuard guard("fuzz", 0);
  QvFile file;
  if (!file.OpenMemory(data, static_cast<u32>(size))) return 0;
  CMpegFilePlayer decoder(file, 0);
  file.Close();
  if (decoder.Open(0, static_cast<u32>(size)) == 0) {
    std::vector<u8> out(2 * kMpegSamplesPerFrame * 2 + 100);
    for (int i = 0; i < 200; ++i) {
      // Calls 0, 3, 6 and so on ask for the whole buffer and the others for 777 bytes, so the
      // decoder has to resume from uneven positions.
      const u32 want = static_cast<u32>(i % 3 == 0 ? out.size() : 777);
      if (decoder.GetBlock(out.data(), want) == 0) break;
    }
  }
  return 0;
}
