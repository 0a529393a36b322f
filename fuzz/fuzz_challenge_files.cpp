// Fuzz target: the seven challenge files as the gameplay modes take them in, each cut from the
// input by a leading length byte (255: the file is missing), then the task's computer cars read as
// the challenge session reads them. Nothing may be read or written outside the loaded bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/debug_output.h"
#include "game/challenge_records.h"
#include "game/gameplay_modes.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  ChallengeFileView files[kChallengeFileCount] = {};
  size_t at = 0;
  for (ChallengeFileView& f : files) {
    if (at >= size) break;
    const uint8_t length = data[at++];
    if (length == 255) continue;
    const size_t take = length < size - at ? length : size - at;
    f = {data + at, static_cast<uint32_t>(take)};
    at += take;
  }
  TakeChallengeFiles(files);
  const ChallengeSetup& c = gChallengeSetup;
  volatile int32_t sink = c.mTimes[3] + c.mSimTimes[3] + c.mFlags.mInteractivePits + c.mSetup.mLapCount;
  if (c.mpAICars)
    for (int32_t i = 0; i < c.mAICount; ++i) {
      ChallengeAICarRecord car;
      std::memcpy(&car, c.mpAICars + i * sizeof car, sizeof car);
      sink = sink + car.mCar;
    }
  (void)sink;
  return 0;
}
