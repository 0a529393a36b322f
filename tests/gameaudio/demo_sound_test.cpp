// The attract demo's sound, as the program writes it with --wav: the race is filmed like
// television, and like a broadcast it is never silent. Every second from lights-out to the
// chequered flag peaks above -40 dBFS (the engines of the filmed car reach the camera, and the
// crowds around the lap are heard from any shot).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/ee/clock.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "tests/support/demo_race.h"
#include "tests/support/temp_file.h"

namespace {

// The game time of the first message of an id.
class TimeOf : public MESSAGE_HANDLER {
 public:
  explicit TimeOf(int id) : mId(id) { gpMessageChains->ChainHandler(mId, this); }
  ~TimeOf() override { gpMessageChains->UnchainHandler(mId, this); }
  void Handle(void*) override {
    if (mSeconds < 0) mSeconds = ee::ClockSeconds();
  }
  int mId;
  double mSeconds = -1.0;
};

std::vector<s16> WavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<s16> out;
  if (bytes.size() <= 44) return out;
  out.resize((bytes.size() - 44) / 2);
  std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
  return out;
}

TEST(DemoSound, NoSecondFromLightsOutToTheFlagIsNearlySilent) {
  const std::string wav = testsupport::TempFile("demo_sound.wav");
  HostOptions().wav = wav.c_str();
  TimeOf lightsOut(START_OF_SESSION), flag(END_OF_SESSION);
  gs::GsInstance().SetDrawingEnabled(false);  // the run is heard, not watched
  if (!testsupport::RunDemoRace(5000, 7, nullptr)) return;
  std::printf("lights out at %.2f s, the flag at %.2f s\n", lightsOut.mSeconds, flag.mSeconds);
  ASSERT_GT(lightsOut.mSeconds, 0.0);
  ASSERT_GT(flag.mSeconds, lightsOut.mSeconds + 30.0);
  const std::vector<s16> pcm = WavSamples(wav);
  ASSERT_GE(pcm.size() / 2, static_cast<size_t>(flag.mSeconds * 48000.0));
  const double floor = 32768.0 * std::pow(10.0, -40.0 / 20.0);
  for (int s = static_cast<int>(std::ceil(lightsOut.mSeconds)); s + 1 <= static_cast<int>(flag.mSeconds); ++s) {
    int peak = 0;
    for (size_t i = static_cast<size_t>(s) * 96000; i < static_cast<size_t>(s + 1) * 96000; ++i)
      peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    EXPECT_GT(peak, floor) << "second " << s << " of the demo (lights out at " << lightsOut.mSeconds
                           << " s, the flag at " << flag.mSeconds << " s)";
  }
  std::remove(wav.c_str());
}

}  // namespace
