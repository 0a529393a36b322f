// Fuzz target: a sample bank ("HD.sdt"), loaded as a static bank and as a streamed one, and its
// first samples played.
#include <cstddef>
#include <cstdint>

#include "fuzz/audio_fuzz.h"
#include "tools/mkdisc/audio/audio_writers.h"

// Offers the input as the sample bank of two categories, S and T, whose bank map and sound map are
// well formed, so the input bytes are the part that varies. Each category that registers has its
// three sounds started, updated once, stopped and unloaded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mkdisc::audio;
  QvAudioBody* body = fuzzaudio::Body();
  if (!body) return 0;
  auto& files = fuzzaudio::Files();
  SoundMapDesc map;
  for (u32 i = 1; i <= 3; ++i) {
    SoundDesc s;
    s.id = i;
    s.flags = 0x200;
    ElementDesc e;
    SampleDesc sample;
    sample.sample = i;
    e.samples.push_back(sample);
    s.elements.push_back(e);
    map.sounds.push_back(s);
  }
  for (const char* name : {"S", "T"}) {
    const std::string base = std::string("fuzz:F/") + name;
    // The name also picks the flag: S gets 0x01 and T gets 0x02.
    files[base + "Bank.Map"] = WriteBankMap({{name, static_cast<u8>(name[0] == 'S' ? 0x01 : 0x02)}});
    files[base + "sfx.Map"] = WriteSoundMap(map);
    files[base + "HD.sdt"].assign(data, data + size);
    u32 category = 0;
    // A refusal of S must not end the run, since T still has to be tried.
    if (!body->RegisterCategory("F/", name, &category) || !category) continue;
    for (u32 i = 1; i <= 3; ++i) body->PlayEvent(0, QvAudioEvent(category, i));
    fuzzaudio::UpdateStopAndUnload(body, category);
  }
  return 0;
}
