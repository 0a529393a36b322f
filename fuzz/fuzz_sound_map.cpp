// Fuzz target: a category's sound map ("sfx.Map") with a valid bank map and bank beside it.
#include <cstddef>
#include <cstdint>

#include "fuzz/audio_fuzz.h"
#include "tools/mkdisc/audio/audio_writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mkdisc::audio;
  QvAudioBody* body = fuzzaudio::Body();
  if (!body) return 0;
  auto& files = fuzzaudio::Files();
  files["fuzz:F/CBank.Map"] = WriteBankMap({{"C", 0x01}});
  // The file table outlives a run, so the bank is built only when it is missing, while both maps
  // are written again for each input.
  if (!files.count("fuzz:F/CHD.sdt")) files["fuzz:F/CHD.sdt"] = WriteStaticBank({PcmSample("a", 22050, Pcm(64, 3))});
  files["fuzz:F/Csfx.Map"].assign(data, data + size);
  u32 category = 0;
  if (body->RegisterCategory("F/", "C", &category) && category) {
    // Sounds 0 to 3 are tried whatever the map defines, with parameter values 0, 30, 60 and 90.
    for (u32 sound = 0; sound < 4; ++sound) {
      const u32 handle = body->PlayEvent(0, QvAudioEvent(category, sound));
      body->UpdateParameter(handle, 1, sound * 30);
    }
    fuzzaudio::UpdateStopAndUnload(body, category);
  }
  return 0;
}
