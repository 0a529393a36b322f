/*
 * Synthesises the sounds of the sample disc and returns every file as a path with its bytes.
 * SampleSoundFiles turns PCM into bank samples, then gives each category a bank map, a sound map
 * and the bank; the car categories also get an engine definition. Sound and sample numbers count
 * from 1 and have to agree between the engine definition, the sound map and the order of samples
 * in the bank. The layers' pitch offsets come from SampleEngineFrequency through
 * SampleEnginePitch, the counterpart of PitchStepRatio.
 */
#include <cmath>

#include "audio/ddlayer/map_format.h"
#include "tools/mkdisc/audio/audio_writers.h"

namespace mkdisc::audio {

// Each layer's tone lies a little below its band, so its pitch offset stays above zero over the
// whole band: the step rule counts from one, which makes the ratio jump across zero.
const SampleEngineLayer kSampleEngineLayers[4] = {
    {0, 350, 97, 0},
    {250, 600, 150, 1},
    {500, 850, 231, 0},
    {750, 1000, 356, 1},
};

namespace {

constexpr u32 kEngineSpeedParameter = 17;
constexpr s32 kLayerVolume = 60;
constexpr u32 kLayerPriority = 60;
constexpr float kEngineDistance = 300.0f;
constexpr u32 kLoopMs = 1000;
const std::vector<double> kEngineHarmonics = {1.0, 0.5, 0.33, 0.25, 0.2, 0.15};

// The team rows' engine banks (the categories game audio registers from "SOUND/TV/CARS/").
constexpr const char* kEngineCategories[] = {"1CI", "1CE", "1CO", "2CI", "2CE", "3CI", "3CE", "4CI",
                                             "4CE", "5CI", "5CE", "6CI", "6CE", "7CI", "7CE"};

// Joins the parts without adding a separator, so the folder has to end with its slash.
std::string Folder(const char* folder, const char* name, const char* suffix) {
  return std::string(folder) + name + suffix;
}

void AddCategory(std::vector<std::pair<std::string, Bytes>>& files, const char* folder, const char* name,
                 const std::vector<BankMapEntryDesc>& banks, const SoundMapDesc& map) {
  files.emplace_back(Folder(folder, name, qvmap::kBankMapName), WriteBankMap(banks));
  files.emplace_back(Folder(folder, name, qvmap::kSoundMapName), WriteSoundMap(map));
}

// A sound of one element with one sample. The sample keeps SampleDesc's default bank 1, so the
// category's bank map must list its bank first.
SoundDesc OneSample(u32 id, u16 flags, u32 sample, u32 durationMs, u32 priority, float distance) {
  SoundDesc s;
  s.id = id;
  s.flags = flags;
  s.priority = priority;
  ElementDesc e;
  e.maxDistance = distance;
  SampleDesc sample1;
  sample1.sample = sample;
  sample1.duration = durationMs;
  e.samples.push_back(sample1);
  s.elements.push_back(e);
  return s;
}

}  // namespace

// Step 0 gives 1, but step 1 already gives 2^(2/96) and step -1 gives 2^(-2/96): no step yields a
// ratio of a single 1/96 octave.
double PitchStepRatio(int n) {
  if (n == 0) return 1.0;
  if (n > 0) return std::pow(2.0, (n + 1) / 96.0);
  return 1.0 / std::pow(2.0, (1 - n) / 96.0);
}

double SampleEngineFrequency(s32 speed) { return 100.0 * std::pow(2.0, speed / 400.0); }

s32 SampleEnginePitch(const SampleEngineLayer& layer, s32 speed) {
  // The step count whose ratio (counted from one) comes closest to the wanted frequency.
  const double steps = 96.0 * std::log2(SampleEngineFrequency(speed) / layer.toneHz);
  const s32 n = static_cast<s32>(std::lrint(steps));
  // PitchStepRatio counts one step further from zero, so one is taken off here. Layer 0 at speed 0
  // wants 100 Hz from a 97 Hz tone: 96 x log2(100 / 97) is about 4.2, n is 4 and the result 3,
  // which plays at 97 x 2^(4/96), about 99.8 Hz. An n of 1 or -1 becomes 0, the plain tone.
  if (n > 0) return n - 1;
  if (n < 0) return n + 1;
  return 0;
}

EngineDesc SampleEngineDesc() {
  EngineDesc desc;
  desc.speedParameter = kEngineSpeedParameter;
  for (u32 i = 0; i < 4; ++i) {
    const SampleEngineLayer& l = kSampleEngineLayers[i];
    EngineLayerDesc layer;
    layer.from = l.from;
    layer.to = l.to;
    layer.volumeFrom = layer.volumeTo = kLayerVolume;
    // The frequency is exponential in speed, so the step count is linear in it, 0.24 steps per
    // unit, and the two ends describe the whole band. Layer 0 runs from 3 at speed 0 to 87 at
    // speed 350.
    layer.pitchFrom = SampleEnginePitch(l, l.from);
    layer.pitchTo = SampleEnginePitch(l, l.to);
    // Matches the ids that SampleSoundFiles gives the layers' sounds.
    layer.sound = i + 1;
    layer.category = 1;
    layer.slot = l.slot;
    desc.layers.push_back(layer);
  }
  // Each overlap fades the lower layer out and the upper one in.
  for (u32 i = 0; i + 1 < 4; ++i) {
    // The overlap runs from the upper layer's start to the lower layer's end: 250 to 350, 500 to
    // 600 and 750 to 850. Neighbouring layers have different slots.
    const u32 from = static_cast<u32>(kSampleEngineLayers[i + 1].from);
    const u32 to = static_cast<u32>(kSampleEngineLayers[i].to);
    desc.crossfades.push_back({from, to, i, LinearCurve(100, 0)});
    desc.crossfades.push_back({from, to, i + 1, LinearCurve(0, 100)});
  }
  return desc;
}

std::vector<std::pair<std::string, Bytes>> SampleSoundFiles() {
  std::vector<std::pair<std::string, Bytes>> files;
  constexpr u16 kEngineRate = static_cast<u16>(kSampleEngineRate);

  // Car engines: four looping layers per category and the ".eng" definition.
  std::vector<BankSample> layers;
  SoundMapDesc engineMap;
  // In the maps built here the word has one bit set, 1 << volume group.
  engineMap.groupWord = 0x2;  // volume group 1
  for (u32 i = 0; i < 4; ++i) {
    // One second of a whole-numbered frequency holds whole cycles, 97 for layer 0, so the loop
    // joins without a step in the wave.
    layers.push_back(
        PcmSample("layer" + std::to_string(i + 1), kEngineRate,
                  HarmonicTone(kSampleEngineLayers[i].toneHz, kEngineRate, kEngineRate, kEngineHarmonics, 0.8)));
    engineMap.sounds.push_back(OneSample(i + 1, qvmap::kSoundLooping, i + 1, kLoopMs, kLayerPriority, kEngineDistance));
  }
  const Bytes engineBank = WriteStaticBank(layers);
  const Bytes engineFile = WriteEngine(SampleEngineDesc());
  // The categories share the same sound map, engine definition and bank bytes; only the paths and
  // the name in the bank map differ.
  for (const char* name : kEngineCategories) {
    AddCategory(files, "SOUND/TV/CARS/", name, {{name, qvmap::kBankFileMapped}}, engineMap);
    files.emplace_back(Folder("SOUND/TV/CARS/", name, ".eng"), engineFile);
    files.emplace_back(Folder("SOUND/TV/CARS/", name, qvmap::kBankSuffix), engineBank);
  }

  // Frontend clicks.
  {
    std::vector<BankSample> samples;
    SoundMapDesc map;
    map.groupWord = 0x4;  // volume group 2
    const double tones[3] = {1200, 900, 600};
    for (u32 i = 0; i < 3; ++i) {
      // 2205 frames at 22050 Hz last the 100 ms given to the sound below.
      samples.push_back(PcmSample("click" + std::to_string(i + 1), 22050, Click(22050, 2205, tones[i], 0.7)));
      map.sounds.push_back(OneSample(i + 1, qvmap::kSoundNonPositional, i + 1, 100, 20, 1000.0f));
    }
    AddCategory(files, "SOUND/FE/", "GUI", {{"GUI", qvmap::kBankFileMapped}}, map);
    files.emplace_back("SOUND/FE/GUIHD.sdt", WriteStaticBank(samples));
  }

  // A crash (a noise burst) and a tyre squeal the sound chip plays (ADPCM, looping).
  {
    std::vector<BankSample> samples;
    samples.push_back(PcmSample("crash", 22050, NoiseBurst(22050, 13230, 7, 0.9)));
    samples.push_back(AdpcmSample("squeal", 22050, HarmonicTone(1050, 22050, 22050, {1.0, 0.3}, 0.6), true));
    SoundMapDesc map;
    map.groupWord = 0x8;  // volume group 3
    map.sounds.push_back(OneSample(1, 0, 1, 600, 40, 400.0f));
    map.sounds.push_back(OneSample(2, qvmap::kSoundLooping, 2, 1000, 30, 400.0f));
    AddCategory(files, "SOUND/TV/AUXIL/", "CRSH", {{"CRSH", qvmap::kBankFileMapped}}, map);
    files.emplace_back("SOUND/TV/AUXIL/CRSHHD.sdt", WriteStaticBank(samples));
  }

  // The frontend music: a short loop of chords as a Layer II stream in a bank converted for
  // streaming.
  {
    constexpr u32 kRate = 44100;
    constexpr u32 kFrames = kRate * 4;
    const double chords[4][3] = {
        {220.0, 277.2, 329.6}, {196.0, 246.9, 293.7}, {174.6, 220.0, 261.6}, {196.0, 246.9, 293.7}};
    Pcm left(kFrames), right(kFrames);
    for (u32 i = 0; i < kFrames; ++i) {
      // One chord per second: i / kRate runs from 0 to 3 over the four seconds.
      const double* chord = chords[i / kRate];
      const double t = static_cast<double>(i % kRate) / kRate;
      // t restarts with each chord, so each one is struck at 0.6 and decays to about 0.08.
      const double envelope = 0.6 * std::exp(-2.0 * t);
      double l = 0, r = 0;
      for (int n = 0; n < 3; ++n) {
        const double v = std::sin(2 * 3.14159265358979323846 * chord[n] * i / kRate);
        l += v * (n == 2 ? 0.5 : 1.0);
        r += v * (n == 0 ? 0.5 : 1.0);
      }
      // The note weights add up to 2.5, so the peak stays within 2.5 / 3 x 0.6, half of full
      // scale, and the cast cannot overflow.
      left[i] = static_cast<s16>(l / 3 * envelope * 32767);
      right[i] = static_cast<s16>(r / 3 * envelope * 32767);
    }
    const Bytes stream = EncodeLayer2(Interleave(left, right), 2, kRate, 128);
    std::vector<BankSample> samples;
    // Four decoded bytes per frame: two channels of 16 bits.
    samples.push_back(MpegSample("music", kRate, stream, kFrames * 4, true));
    SoundMapDesc map;
    map.groupWord = 0x1;  // volume group 0
    map.sounds.push_back(OneSample(1, qvmap::kSoundLooping | qvmap::kSoundNonPositional, 1, 4000, 90, 1000.0f));
    AddCategory(files, "SOUND/FE/", "mufe", {{"mufe", qvmap::kBankStreamed}}, map);
    files.emplace_back("SOUND/FE/mufeHD.sdt", WriteConvertedBank(samples));
  }
  return files;
}

}  // namespace mkdisc::audio
