// Fuzz target: a car-engine definition (".eng") beside a valid category, then driven.
#include <cstddef>
#include <cstdint>

#include "fuzz/audio_fuzz.h"
#include "tools/mkdisc/audio/audio_writers.h"

// Offers the input as E.eng beside a bank map, sound map and sample bank that are written on the
// first call and kept in Files() for later ones. If the category registers, event 0 is played, its
// parameters are swept and engine curves are set, and then it is stopped and unloaded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mkdisc::audio;
  QvAudioBody* body = fuzzaudio::Body();
  if (!body) return 0;
  auto& files = fuzzaudio::Files();
  if (!files.count("fuzz:F/Esfx.Map")) {
    SoundMapDesc map;
    for (u32 i = 1; i <= 4; ++i) {
      SoundDesc s;
      s.id = i;
      s.flags = 0x8 | 0x200;
      ElementDesc e;
      e.samples.push_back(SampleDesc{});
      s.elements.push_back(e);
      map.sounds.push_back(s);
    }
    files["fuzz:F/EBank.Map"] = WriteBankMap({{"E", 0x01}});
    files["fuzz:F/Esfx.Map"] = WriteSoundMap(map);
    files["fuzz:F/EHD.sdt"] = WriteStaticBank({PcmSample("a", 22050, Pcm(64, 3))});
  }
  files["fuzz:F/E.eng"].assign(data, data + size);
  u32 category = 0;
  if (!body->RegisterCategory("F/", "E", &category) || !category) return 0;
  const u32 handle = body->PlayEvent(0, QvAudioEvent(category, 0));
  // Both parameters step together through nine values, 0, 150 and on to 1200. A zero handle,
  // meaning nothing was started, skips the sweep.
  for (u32 v = 0; v <= 1200 && handle; v += 150) {
    body->UpdateParameter(handle, 17, v);
    body->UpdateParameter(handle, 21, v);
  }
  QvSysCommand::SetEngineCurves curves(1, handle);
  body->ExecuteCommand(curves);
  body->UpdateParameter(handle, 17, 500);
  body->StopHandle(handle);
  QvSysCommand::UpdateSounds update;
  // This update comes after the stop but before the unload, while the category is still
  // registered.
  body->ExecuteCommand(update);
  body->UnloadCategory(category);
  return 0;
}
