#include "tools/mkdisc/gameaudio/game_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/ddlayer/map_format.h"
#include "gameaudio/ambience_file.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/gameaudio/commentary_sounds.h"

namespace mkdisc::gameaudio {

namespace {

using audio::Pcm;
constexpr double kPi = 3.14159265358979323846;
constexpr u32 R = kGameSoundRate;
constexpr u16 kLoop = qvmap::kSoundLooping;
constexpr u16 kFlat = qvmap::kSoundNonPositional;
constexpr u32 kEngineRate = 11025;
// The engines are heard from a television camera's distance: the near-car sound of the filmed car
// stands at 2.2 times the camera's distance from it.
constexpr float kEngineReach = 1200.0f;
// The crowd beds' reach, and the spectator banks' spacing and zone reach around the lap.
constexpr float kCrowdReach = 1500.0f;
constexpr float kCrowdBankSpacing = 350.0f;
constexpr float kCrowdBankReach = 300.0f;

u32 Frames(double seconds) { return static_cast<u32>(seconds * R); }

// A small deterministic generator for the noises.
struct Noise {
  u32 mState;
  explicit Noise(u32 seed) : mState(seed * 2654435761u + 1u) {}
  double Next() {
    mState = mState * 1664525u + 1013904223u;
    return static_cast<double>(mState >> 8) / 8388608.0 - 1.0;
  }
};

s16 Clip(double v) { return static_cast<s16>(std::clamp(v, -1.0, 1.0) * 32767.0); }

// Band-limited noise: white noise through a one-pole low pass (cut-off in Hz), with an envelope.
Pcm ShapedNoise(double seconds, double cutoff, u32 seed, double amplitude, double attack, double decay) {
  const u32 n = Frames(seconds);
  Pcm out(n);
  Noise noise(seed);
  const double a = std::exp(-2.0 * kPi * cutoff / R);
  double y = 0.0;
  for (u32 i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / R;
    y = (1.0 - a) * noise.Next() + a * y;
    double env = attack > 0.0 && t < attack ? t / attack : 1.0;
    if (decay > 0.0) env *= std::exp(-t / decay);
    out[i] = Clip(y * amplitude * env * (cutoff < 2000.0 ? 4.0 : 1.5));
  }
  return out;
}

// A loop: noise with both ends faded into each other so the loop point does not click.
Pcm NoiseLoop(double seconds, double cutoff, u32 seed, double amplitude) {
  Pcm p = ShapedNoise(seconds, cutoff, seed, amplitude, 0.0, 0.0);
  const u32 fade = std::min<u32>(static_cast<u32>(p.size() / 4), R / 10);
  for (u32 i = 0; i < fade; ++i) {
    const double w = static_cast<double>(i) / fade;
    const size_t j = p.size() - fade + i;
    p[i] = static_cast<s16>(p[i] * w + p[j] * (1.0 - w));
  }
  p.resize(p.size() - fade);
  return p;
}

// A tone sweeping from f0 to f1 (Hz) with harmonics and a decay.
Pcm Sweep(double seconds, double f0, double f1, const std::vector<double>& harmonics, double amplitude, double decay) {
  const u32 n = Frames(seconds);
  Pcm out(n);
  double phase = 0.0;
  for (u32 i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / R;
    const double f = f0 + (f1 - f0) * t / seconds;
    phase += 2.0 * kPi * f / R;
    double v = 0.0;
    for (size_t h = 0; h < harmonics.size(); ++h) v += harmonics[h] * std::sin(phase * static_cast<double>(h + 1));
    const double env = (t < 0.01 ? t / 0.01 : 1.0) * (decay > 0.0 ? std::exp(-t / decay) : 1.0);
    out[i] = Clip(v * amplitude * env / 1.5);
  }
  return out;
}

Pcm Mix(const Pcm& a, const Pcm& b) {
  Pcm out(std::max(a.size(), b.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    const int v = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    out[i] = static_cast<s16>(std::clamp(v, -32767, 32767));
  }
  return out;
}

// Amplitude modulation (a helicopter's chop, a crowd's swell).
Pcm Modulate(Pcm p, double rate, double depth) {
  for (size_t i = 0; i < p.size(); ++i) {
    const double m = 1.0 - depth * 0.5 * (1.0 + std::sin(2.0 * kPi * rate * static_cast<double>(i) / R));
    p[i] = static_cast<s16>(p[i] * m);
  }
  return p;
}

Pcm Tone(double seconds, double hz, double amplitude) {
  return audio::HarmonicTone(hz, R, Frames(seconds), {1.0, 0.3, 0.1}, amplitude);
}

GameSound Once(u32 id, Pcm pcm) { return GameSound{id, std::move(pcm), 0}; }
GameSound Looped(u32 id, Pcm pcm) { return GameSound{id, std::move(pcm), kLoop}; }
// A one-shot whose player never follows it: the engine plays it without a handle.
GameSound Throwaway(GameSound s) {
  s.flags |= qvmap::kSoundThrowaway;
  return s;
}

// The tyre level (percent) from which the tarmac roll is the hard one.
constexpr u8 kHardRollLevel = 50;

// The lights going out: the engines rising, then the roar of the start, one after the other.
GameSound LightsOutRoar() {
  GameSound s = Once(221, Sweep(0.7, 120.0, 190.0, {1.0, 0.6, 0.4}, 0.6, 0.0));
  s.flags |= qvmap::kSoundMulti | qvmap::kSoundSequential;
  s.more = {Mix(Sweep(0.8, 190.0, 260.0, {1.0, 0.6, 0.4}, 0.6, 0.8), ShapedNoise(0.8, 500.0, 43, 0.4, 0.0, 0.5))};
  return s;
}

}  // namespace

void AddCategory(SoundFiles& files, const std::string& folder, const std::string& name,
                 const std::vector<GameSound>& sounds, u16 group) {
  std::vector<audio::BankSample> samples;
  audio::SoundMapDesc map;
  map.groupWord = group;
  u32 index = 1;
  for (const GameSound& s : sounds) {
    const bool loop = (s.flags & kLoop) != 0;
    const bool list = (s.flags & qvmap::kSoundMulti) != 0;
    audio::SoundDesc sound;
    sound.id = s.id;
    sound.flags = s.flags;
    sound.priority = s.priority;
    if (s.flags & qvmap::kSoundParameterList) sound.parameter = s.parameter;
    std::vector<const audio::Pcm*> parts = {&s.pcm};
    for (const audio::Pcm& p : s.more) parts.push_back(&p);
    for (size_t part = 0; part < parts.size(); ++part) {
      const audio::Pcm& pcm = *parts[part];
      const std::string sampleName = name + std::to_string(s.id) + (part ? "_" + std::to_string(part) : "");
      // A list's element follows the last one when its sample ends: a sample in sound memory
      // never reports its end, so lists keep their samples in main memory.
      samples.push_back(s.adpcm && !list ? audio::AdpcmSample(sampleName, R, pcm, loop)
                                         : audio::PcmSample(sampleName, R, pcm));
      audio::ElementDesc e;
      e.maxDistance = s.distance;
      if (s.parameter) {
        e.parameter1 = s.parameter;
        e.mask1 = s.pitchMax ? 0x3 : 0x1;
        e.volumeMin = 0;
        e.pitchMax = s.pitchMax;
      }
      if (part < s.links.size()) e.links = s.links[part];
      // The random walk over a list's elements adds their weights up to the engine's 0-65535 draw.
      if (list) e.weight = 65535 / static_cast<u32>(parts.size());
      audio::SampleDesc entry;
      entry.sample = index++;
      entry.duration = std::max<u32>(1, static_cast<u32>(pcm.size() * 1000 / R));
      e.samples.push_back(entry);
      sound.elements.push_back(e);
    }
    map.sounds.push_back(sound);
  }
  files.emplace_back(folder + name + qvmap::kBankMapName, audio::WriteBankMap({{name, qvmap::kBankFileMapped}}));
  files.emplace_back(folder + name + qvmap::kSoundMapName, audio::WriteSoundMap(map));
  files.emplace_back(folder + name + qvmap::kBankSuffix, audio::WriteStaticBank(samples));
}

std::vector<double> EngineHarmonics(int carClass, char view) {
  // Each class has its own balance of odd and even harmonics; from inside the cockpit the upper
  // ones are damped, the computer cars' bank is plain.
  std::vector<double> h(8);
  for (int k = 0; k < 8; ++k) {
    const double odd = (k % 2 == 0) ? 1.0 : 0.35 + 0.1 * (carClass % 4);
    h[k] = odd / std::pow(static_cast<double>(k + 1), 0.7 + 0.08 * carClass);
    if (view == 'I') h[k] *= std::exp(-0.35 * k);
  }
  if (view == 'O') h = {1.0, 0.5, 0.33, 0.25, 0.2, 0.15};
  return h;
}

namespace {

void AddEngines(SoundFiles& files) {
  const audio::EngineDesc desc = audio::SampleEngineDesc();
  const Bytes engineFile = audio::WriteEngine(desc);
  std::vector<std::pair<std::string, std::vector<double>>> banks = {{"1CO", EngineHarmonics(1, 'O')}};
  for (int c = 1; c <= 7; ++c) {
    banks.push_back({std::to_string(c) + "CI", EngineHarmonics(c, 'I')});
    banks.push_back({std::to_string(c) + "CE", EngineHarmonics(c, 'E')});
  }
  for (const auto& [name, harmonics] : banks) {
    std::vector<audio::BankSample> layers;
    audio::SoundMapDesc map;
    map.groupWord = kGroupEffects;
    for (u32 i = 0; i < 4; ++i) {
      layers.push_back(audio::PcmSample(
          "layer" + std::to_string(i + 1), kEngineRate,
          audio::HarmonicTone(audio::kSampleEngineLayers[i].toneHz, kEngineRate, kEngineRate, harmonics, 0.8)));
      audio::SoundDesc s;
      s.id = i + 1;
      s.flags = kLoop;
      s.priority = 60;
      audio::ElementDesc e;
      e.maxDistance = kEngineReach;
      audio::SampleDesc entry;
      entry.sample = i + 1;
      e.samples.push_back(entry);
      s.elements.push_back(e);
      map.sounds.push_back(s);
    }
    const std::string folder = "SOUND/TV/CARS/";
    files.emplace_back(folder + name + qvmap::kBankMapName, audio::WriteBankMap({{name, qvmap::kBankFileMapped}}));
    files.emplace_back(folder + name + qvmap::kSoundMapName, audio::WriteSoundMap(map));
    files.emplace_back(folder + name + ".eng", engineFile);
    files.emplace_back(folder + name + qvmap::kBankSuffix, audio::WriteStaticBank(layers));
  }
}

// The music: a few bars of chords as a Layer II stream in a bank converted for streaming.
Bytes MusicStream(const double chords[4][3], double tempo) {
  constexpr u32 kRate = 44100;
  const u32 beat = static_cast<u32>(kRate * tempo);
  const u32 frames = beat * 4;
  Pcm left(frames), right(frames);
  for (u32 i = 0; i < frames; ++i) {
    const double* chord = chords[i / beat];
    const double t = static_cast<double>(i % beat) / kRate;
    const double envelope = 0.5 * std::exp(-2.0 * t);
    double l = 0, r = 0;
    for (int n = 0; n < 3; ++n) {
      const double v = std::sin(2 * kPi * chord[n] * i / kRate);
      l += v * (n == 2 ? 0.5 : 1.0);
      r += v * (n == 0 ? 0.5 : 1.0);
    }
    left[i] = static_cast<s16>(l / 3 * envelope * 32767);
    right[i] = static_cast<s16>(r / 3 * envelope * 32767);
  }
  return audio::EncodeLayer2(audio::Interleave(left, right), 2, kRate, 128);
}

void AddMusic(SoundFiles& files, const std::string& folder, const std::string& name, const std::vector<u32>& ids) {
  const double a[4][3] = {{220.0, 277.2, 329.6}, {196.0, 246.9, 293.7}, {174.6, 220.0, 261.6}, {196.0, 246.9, 293.7}};
  const double b[4][3] = {{261.6, 329.6, 392.0}, {220.0, 261.6, 329.6}, {174.6, 220.0, 261.6}, {196.0, 246.9, 293.7}};
  std::vector<audio::BankSample> samples;
  samples.push_back(audio::MpegSample("loopA", 44100, MusicStream(a, 1.0), 44100 * 16, true));
  samples.push_back(audio::MpegSample("loopB", 44100, MusicStream(b, 0.75), 44100 * 12, true));
  audio::SoundMapDesc map;
  map.groupWord = kGroupMusic;
  for (size_t i = 0; i < ids.size(); ++i) {
    audio::SoundDesc s;
    s.id = ids[i];
    s.flags = kLoop | kFlat;
    s.priority = 90;
    audio::ElementDesc e;
    audio::SampleDesc entry;
    entry.sample = static_cast<u32>(1 + i % 2);
    entry.duration = 4000;
    e.samples.push_back(entry);
    s.elements.push_back(e);
    map.sounds.push_back(s);
  }
  files.emplace_back(folder + name + qvmap::kBankMapName, audio::WriteBankMap({{name, qvmap::kBankStreamed}}));
  files.emplace_back(folder + name + qvmap::kSoundMapName, audio::WriteSoundMap(map));
  files.emplace_back(folder + name + qvmap::kBankSuffix, audio::WriteConvertedBank(samples));
}

}  // namespace

SoundFiles GameSoundFiles(bool withCommentary) {
  SoundFiles files;
  AddEngines(files);
  const std::string aux = "SOUND/TV/AUXIL/";

  // Backfires: one pop per gear, lower and longer in the low gears.
  std::vector<GameSound> backfires;
  const u32 gears[6] = {228, 227, 226, 225, 224, 229};  // gears 2 to 7
  for (int g = 0; g < 6; ++g)
    backfires.push_back(Once(gears[g], Mix(ShapedNoise(0.25, 1800.0 - 150.0 * g, 11 + g, 0.9, 0.002, 0.05),
                                           Sweep(0.2, 90.0 + 12.0 * g, 40.0, {1.0, 0.5}, 0.7, 0.04))));
  AddCategory(files, aux, "BCKF", backfires, kGroupEffects);

  // Crashes: a scraping loop and impacts of rising weight.
  AddCategory(files, aux, "CRSH",
              {Looped(75, NoiseLoop(1.0, 3500.0, 3, 0.5)),
               Once(194, Mix(ShapedNoise(0.8, 5000.0, 4, 0.8, 0.001, 0.2), Tone(0.5, 700.0, 0.3))),
               Once(206, ShapedNoise(0.4, 2500.0, 5, 0.8, 0.001, 0.1)),
               Once(207, Mix(ShapedNoise(0.5, 1200.0, 6, 0.9, 0.001, 0.12), Sweep(0.3, 120.0, 50.0, {1.0}, 0.6, 0.1))),
               Once(208, Mix(ShapedNoise(0.6, 900.0, 7, 1.0, 0.001, 0.15), Sweep(0.4, 80.0, 40.0, {1.0}, 0.8, 0.12))),
               Once(209, Mix(ShapedNoise(0.3, 4000.0, 8, 0.7, 0.001, 0.06), Tone(0.25, 420.0, 0.4)))},
              kGroupEffects);

  // The crowd: a murmuring loop and a cheer.
  {
    // The bed is three murmurs in a shuffled order, the cheer one of three at random each time.
    // Lists keep their samples in main memory (the engine's own heap): short ones.
    GameSound bed = Looped(102, Modulate(NoiseLoop(1.0, 900.0, 9, 0.6), 1.0, 0.3));
    bed.flags |= qvmap::kSoundMulti | qvmap::kSoundList | qvmap::kSoundShuffled;
    bed.more = {Modulate(NoiseLoop(1.0, 800.0, 16, 0.6), 2.0, 0.3),
                Modulate(NoiseLoop(1.0, 1000.0, 17, 0.6), 1.0, 0.25)};
    GameSound cheer = Once(122, Modulate(ShapedNoise(0.8, 1400.0, 10, 0.8, 0.1, 0.35), 6.0, 0.4));
    cheer.flags |= qvmap::kSoundMulti | qvmap::kSoundList;
    cheer.more = {Modulate(ShapedNoise(0.8, 1700.0, 18, 0.8, 0.08, 0.35), 5.0, 0.4),
                  Modulate(ShapedNoise(0.8, 1200.0, 19, 0.8, 0.12, 0.35), 7.0, 0.4)};
    bed.distance = cheer.distance = kCrowdReach;
    AddCategory(files, aux, "CRWD", {bed, cheer}, kGroupEffects);
  }

  // Ambience: a swish, rain, thunder and birds.
  AddCategory(files, aux, "ENV",
              {Once(202, Modulate(ShapedNoise(0.7, 3000.0, 12, 0.8, 0.25, 0.2), 1.4, 0.8)),
               Looped(233, NoiseLoop(2.0, 6000.0, 13, 0.45)),
               Once(217, Mix(ShapedNoise(2.5, 250.0, 14, 1.0, 0.05, 0.8), ShapedNoise(0.4, 3000.0, 15, 0.5, 0.0, 0.1))),
               Looped(178, Modulate(Sweep(2.0, 3200.0, 3600.0, {1.0}, 0.3, 0.0), 7.0, 0.9))},
              kGroupEffects);

  // Tyres: rolling loops per surface and skids; parameter 27 sets the volume (and a skid's pitch).
  for (const char* bank : {"DRY", "WET"}) {
    const bool wet = bank[0] == 'W';
    std::vector<GameSound> tyres = {Looped(82, NoiseLoop(1.0, wet ? 4500.0 : 600.0, 20, 0.5)),   // tarmac
                                    Looped(84, NoiseLoop(1.0, wet ? 3000.0 : 1500.0, 21, 0.6)),  // grass
                                    Looped(86, NoiseLoop(1.0, 2500.0, 22, 0.7)),                 // gravel and the rest
                                    Looped(87, NoiseLoop(1.0, 1000.0, 23, 0.5)),                 // kerbs
                                    Looped(88, audio::HarmonicTone(wet ? 620 : 1050, R, R, {1.0, 0.4, 0.2}, 0.5)),
                                    Looped(90, NoiseLoop(1.0, 3500.0, 24, 0.6)),
                                    Looped(91, NoiseLoop(1.0, 2000.0, 25, 0.6))};
    for (GameSound& t : tyres) {
      t.parameter = 27;
      if (t.id >= 88) t.pitchMax = 24;
    }
    // Tarmac: a soft roll below half level and a hard one above, chosen by the level itself.
    GameSound& tarmac = tyres[0];
    tarmac.flags |= qvmap::kSoundMulti | qvmap::kSoundList | qvmap::kSoundParameterList;
    tarmac.pcm = NoiseLoop(0.5, wet ? 4500.0 : 600.0, 20, 0.5);
    tarmac.more = {NoiseLoop(0.5, wet ? 5500.0 : 900.0, 27, 0.6)};
    tarmac.links = {{{0, 0, kHardRollLevel - 1}, {1, kHardRollLevel, 255}},
                    {{0, 0, kHardRollLevel - 1}, {1, kHardRollLevel, 255}}};
    AddCategory(files, aux, bank, tyres, kGroupEffects);
  }
  AddCategory(files, aux, "RAIN", {Looped(1, NoiseLoop(2.0, 7000.0, 26, 0.5))}, kGroupEffects);

  // Pit tools.
  AddCategory(
      files, aux, "PITS",
      {Once(101, Modulate(Tone(0.6, 180.0, 0.6), 40.0, 0.9)), Once(106, Tone(0.3, 880.0, 0.4)),
       Once(165, Sweep(0.5, 200.0, 120.0, {1.0, 0.5}, 0.6, 0.3)),
       Once(166, ShapedNoise(0.6, 6000.0, 30, 0.5, 0.01, 0.3)), Once(170, ShapedNoise(0.2, 1500.0, 31, 0.8, 0.0, 0.05)),
       Once(171, Modulate(Tone(0.8, 140.0, 0.4), 8.0, 0.5)), Once(240, Tone(0.4, 330.0, 0.4)),
       Once(242, Mix(Tone(0.3, 260.0, 0.4), ShapedNoise(0.3, 2000.0, 32, 0.4, 0.0, 0.1)))},
      kGroupEffects);

  // The race start: beats, the grid, the lights going out.
  AddCategory(
      files, aux, "GRID",
      {Throwaway(Once(106, Tone(0.25, 1000.0, 0.5))),
       Throwaway(Once(187, Sweep(0.6, 400.0, 800.0, {1.0, 0.3}, 0.5, 0.3))), Once(219, Tone(0.4, 660.0, 0.5)),
       Once(249, ShapedNoise(0.2, 800.0, 40, 0.9, 0.0, 0.05)), Once(250, ShapedNoise(0.2, 1200.0, 41, 0.9, 0.0, 0.05)),
       Looped(185, Modulate(NoiseLoop(2.0, 700.0, 42, 0.5), 0.3, 0.3)), LightsOutRoar(),
       Once(222, Modulate(ShapedNoise(1.5, 1400.0, 44, 0.8, 0.1, 0.6), 6.0, 0.4))},
      kGroupEffects);

  // Failures and damage.
  AddCategory(
      files, aux, "FAIL",
      {Once(197, ShapedNoise(0.8, 7000.0, 50, 0.5, 0.0, 0.4)),
       Once(198, Mix(ShapedNoise(0.4, 2500.0, 51, 0.7, 0.0, 0.1), Tone(0.3, 150.0, 0.4))),
       Once(203, Mix(ShapedNoise(0.4, 700.0, 52, 0.9, 0.001, 0.1), Sweep(0.3, 90.0, 45.0, {1.0}, 0.6, 0.1))),
       Once(216, Mix(ShapedNoise(1.2, 500.0, 53, 1.0, 0.001, 0.4), Sweep(1.0, 70.0, 30.0, {1.0, 0.5}, 0.8, 0.4))),
       Once(218, ShapedNoise(0.5, 1500.0, 54, 0.8, 0.001, 0.15))},
      kGroupEffects);

  // The breakaway's tension bed and the game breaker.
  AddCategory(files, aux, "GBRK",
              {Looped(341, audio::HarmonicTone(55, R, R * 2, {1.0, 0.5, 0.3}, 0.5)),
               Looped(342, Modulate(audio::HarmonicTone(82, R, R * 2, {1.0, 0.3}, 0.4), 1.0, 0.5)),
               Once(343, Mix(ShapedNoise(0.6, 800.0, 60, 0.9, 0.0, 0.2), Tone(0.5, 110.0, 0.6))),
               Once(321, Mix(ShapedNoise(1.0, 2000.0, 61, 0.9, 0.0, 0.3), Sweep(0.8, 200.0, 60.0, {1.0}, 0.5, 0.3))),
               Looped(249, audio::HarmonicTone(73, R, R * 2, {1.0, 0.6, 0.3, 0.2}, 0.4))},
              kGroupSequences);

  // The grand-prix introduction: crowds, helicopters, wind, fanfares.
  AddCategory(
      files, aux, "GPI",
      {Looped(311, Modulate(NoiseLoop(2.0, 800.0, 70, 0.5), 0.4, 0.2)),
       Looped(102, Modulate(NoiseLoop(2.0, 1300.0, 71, 0.7), 0.7, 0.3)),
       Looped(313, audio::HarmonicTone(110, R, R * 2, {1.0, 0.5, 0.25}, 0.3)),
       Looped(319, Modulate(NoiseLoop(2.0, 400.0, 72, 0.8), 18.0, 0.8)),
       Looped(323, Modulate(NoiseLoop(2.0, 1500.0, 73, 0.5), 12.0, 0.7)),
       Looped(187, Modulate(NoiseLoop(2.0, 1000.0, 74, 0.6), 0.5, 0.5)), Looped(234, NoiseLoop(2.0, 300.0, 75, 0.6)),
       Once(318, Tone(0.8, 440.0, 0.5)), Once(122, Modulate(ShapedNoise(1.5, 1400.0, 76, 0.8, 0.2, 0.6), 6.0, 0.4)),
       Once(321, Modulate(ShapedNoise(0.9, 2500.0, 77, 0.8, 0.3, 0.3), 1.1, 0.7)),
       Once(317, Mix(Tone(1.2, 523.3, 0.4), Tone(1.2, 659.3, 0.3)))},
      kGroupSequences);

  // Interface clicks, in the race and in the frontend.
  std::vector<GameSound> clicks;
  const double pitches[9] = {1400, 1200, 1000, 900, 800, 1600, 700, 1800, 600};
  for (u32 i = 0; i < 9; ++i) {
    GameSound s = Once(262 + i, audio::Click(R, Frames(0.12), pitches[i], 0.7));
    s.flags = kFlat;
    clicks.push_back(s);
  }
  AddCategory(files, "SOUND/FE/", "GUI", clicks, kGroupEffects);
  AddCategory(files, "SOUND/FE/", "SPVL", LanguageNameSounds(), kGroupEffects);
  AddMusic(files, "SOUND/FE/", "mufe", {253});
  AddMusic(files, "SOUND/FE/", "MUSC", {253, 254, 255, 256, 257, 258});

  if (withCommentary)
    for (auto& f : CommentaryFiles()) files.push_back(std::move(f));
  return files;
}

// --- Ambience file -------------------------------------------------------------------------------

AmbienceRecord MakeAmbienceRecord(const char* tag, float x, float y, float z, float x2, float z2, float inner,
                                  float outer) {
  AmbienceRecord r{};
  std::memcpy(r.mTag, tag, 4);
  r.mPosition[0] = x, r.mPosition[1] = y, r.mPosition[2] = z;
  r.mSecondPoint[0] = x2, r.mSecondPoint[1] = y, r.mSecondPoint[2] = z2;
  r.mInnerRadius = inner;
  r.mOuterRadius = outer;
  return r;
}

Bytes WriteAmbienceFile(const std::vector<AmbienceRecord>& records) {
  AmbienceFileHeader h{};
  h.mRecordCount = static_cast<u32>(records.size());
  Bytes out(sizeof h + records.size() * sizeof(AmbienceRecord));
  std::memcpy(out.data(), &h, sizeof h);
  if (!records.empty()) std::memcpy(out.data() + sizeof h, records.data(), records.size() * sizeof(AmbienceRecord));
  return out;
}

std::vector<AmbienceRecord> SampleAmbienceRecords(bool pitsOnLeft) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  std::vector<AmbienceRecord> out;
  // Stands on the far side of the main straight from the pits, either side of the start line.
  for (float d : {-250.0f, 150.0f}) {
    float x0, z0, x1, z1;
    c.ToWorld(d, -30.0f, &x0, &z0);
    c.ToWorld(d + 150.0f, -30.0f, &x1, &z1);
    out.push_back(MakeAmbienceRecord("CRWD", x0, 0.0f, z0, x1, z1, 10.0f, 40.0f));
  }
  // Spectator banks around the rest of the lap, heard from far off, so that no camera shot of
  // the race is without a crowd (as a broadcast never is).
  for (float d = 400.0f; d + 400.0f < c.mLength - 250.0f; d += kCrowdBankSpacing) {
    float x0, z0, x1, z1;
    c.ToWorld(d, -25.0f, &x0, &z0);
    c.ToWorld(d + 100.0f, -25.0f, &x1, &z1);
    out.push_back(MakeAmbienceRecord("CRWD", x0, 0.0f, z0, x1, z1, 15.0f, kCrowdBankReach));
  }
  // Swish points on the pit wall's side of the main straight past the line, where the cars run
  // fastest: a camera that follows a car down the straight passes them well above the whoosh's
  // speed. (In the bends the cars run too slowly for it.)
  for (float d : kSwishDistances) {
    float x, z;
    c.ToWorld(d, kSwishLateral, &x, &z);
    out.push_back(MakeAmbienceRecord("SWSH", x, 0.0f, z, x, z, 4.0f, 8.0f));
  }
  // The pit building's roof over the pit lane: a covered stretch.
  if (!c.mGarages.empty()) {
    const CircuitPlacement& g = c.mGarages[c.mGarages.size() / 2];
    out.push_back(
        MakeAmbienceRecord("WAVE", g.mPosition[0], 0.0f, g.mPosition[2], g.mPosition[0], g.mPosition[2], 5.0f, 30.0f));
  }
  return out;
}

}  // namespace mkdisc::gameaudio
