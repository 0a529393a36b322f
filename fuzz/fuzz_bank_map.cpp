// Fuzz target: a category's bank map ("Bank.Map").
#include <cstddef>
#include <cstdint>

#include "fuzz/audio_fuzz.h"
#include "tools/mkdisc/audio/audio_writers.h"

// Offers the input as the bank map of category B, beside a well-formed sound map holding one
// sound, and registers the category. One that registers is unloaded again, so it does not stay
// behind for the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mkdisc::audio;
  QvAudioBody* body = fuzzaudio::Body();
  if (!body) return 0;
  auto& files = fuzzaudio::Files();
  files["fuzz:F/BBank.Map"].assign(data, data + size);
  SoundMapDesc map;
  SoundDesc s;
  ElementDesc e;
  e.samples.push_back(SampleDesc{});
  s.elements.push_back(e);
  map.sounds.push_back(s);
  files["fuzz:F/Bsfx.Map"] = WriteSoundMap(map);
  u32 category = 0;
  if (body->RegisterCategory("F/", "B", &category) && category) body->UnloadCategory(category);
  return 0;
}
