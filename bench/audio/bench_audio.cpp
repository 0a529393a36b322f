// The audio engine's costs: decoding a Layer II stream (stereo, 44100 Hz, 192 kbit/s, 10 s)
// beside libmpg123 decoding the same stream, in decoded bytes per second; and the software mixer
// mixing 48 voices (resampled from 22050 and 44100 Hz, some with the filter and boost stages),
// in frames mixed per second (48000 of them are one second of audio), beside libsamplerate's
// linear converter resampling the same 48 tones, each summed with its volume and pan (the
// reference: the mixer's resampling and summing with none of its stages).
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <samplerate.h>

#include <cmath>
#include <vector>

#include "audio/engine/mem_alloc.h"
#include "audio/engine/mpeg_decoder.h"
#include "audio/mixer/sound_object.h"
#include "platform/ee/arena.h"
#include "tools/mkdisc/audio/audio_writers.h"

namespace {

constexpr u32 kRate = 44100;
constexpr u32 kSeconds = 10;

const mkdisc::Bytes& Stream() {
  static const mkdisc::Bytes stream = [] {
    std::vector<s16> pcm(2 * kRate * kSeconds);
    for (u32 i = 0; i < kRate * kSeconds; ++i) {
      const double t = static_cast<double>(i) / kRate;
      pcm[2 * i] = static_cast<s16>(8000 * std::sin(2 * M_PI * 330 * t) + 4000 * std::sin(2 * M_PI * 1250 * t));
      pcm[2 * i + 1] = static_cast<s16>(8000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 3100 * t));
    }
    return mkdisc::audio::EncodeLayer2(pcm, 2, kRate, 192);
  }();
  return stream;
}

struct EngineMemory {
  void* block = ee::ArenaAlloc(1 << 20, 64);
  EngineMemory() {
    MemAllocInit(block, 1 << 20);
    gAudioLock.Enter();
  }
  ~EngineMemory() {
    gAudioLock.Leave();
    MemAllocReport();
    ee::ArenaFree(block);
  }
};

int Silent(const char*, ...) { return 0; }

void BM_Layer2Engine(benchmark::State& state) {
  gQvPrint = Silent;
  EngineMemory memory;
  const mkdisc::Bytes& stream = Stream();
  std::vector<u8> out(4608);
  u64 bytes = 0;
  for (auto _ : state) {
    QvFile file;
    file.OpenMemory(stream.data(), static_cast<u32>(stream.size()));
    CMpegFilePlayer decoder(file, 0);
    file.Close();
    decoder.Open(0, static_cast<u32>(stream.size()));
    while (const u32 n = decoder.GetBlock(out.data(), 4608)) {
      bytes += n;
      if (n < 4608) break;
    }
  }
  state.SetBytesProcessed(static_cast<s64>(bytes));
}
BENCHMARK(BM_Layer2Engine)->Unit(benchmark::kMillisecond);

void BM_Layer2Mpg123(benchmark::State& state) {
  const mkdisc::Bytes& stream = Stream();
  mpg123_init();
  std::vector<unsigned char> out(1 << 16);
  u64 bytes = 0;
  for (auto _ : state) {
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    mpg123_open_feed(mh);
    size_t done = 0;
    int result = mpg123_decode(mh, stream.data(), stream.size(), out.data(), out.size(), &done);
    bytes += done;
    while (result != MPG123_ERR && result != MPG123_NEED_MORE) {
      result = mpg123_decode(mh, nullptr, 0, out.data(), out.size(), &done);
      bytes += done;
      if (done == 0 && result != MPG123_NEW_FORMAT && result != MPG123_OK) break;
    }
    mpg123_delete(mh);
  }
  state.SetBytesProcessed(static_cast<s64>(bytes));
}
BENCHMARK(BM_Layer2Mpg123)->Unit(benchmark::kMillisecond);

// A voice's fill callback: a looping tone.
struct Tone {
  std::vector<s16> data;
  size_t at = 0;
};
s32 FillTone(void* destination, u32 bytes, void* argument) {
  auto* t = static_cast<Tone*>(argument);
  auto* out = static_cast<s16*>(destination);
  for (u32 i = 0; i < bytes / 2; ++i) {
    out[i] = t->data[t->at];
    t->at = (t->at + 1) % t->data.size();
  }
  return 1;
}

void BM_Mixer48Voices(benchmark::State& state) {
  SetSoundAllocator(SysAlloc, SysFree);
  gEngineOutputRate = 48000;
  CSoundI* sound = CreateZethSoundObject();
  sound->Init(nullptr, 48, 0, 0);
  std::vector<Tone> tones(48);
  for (s32 v = 0; v < 48; ++v) {
    Tone& t = tones[static_cast<size_t>(v)];
    t.data.resize(2205);
    for (size_t i = 0; i < t.data.size(); ++i) t.data[i] = static_cast<s16>(3000 * std::sin(0.05 * (v + 1) * i));
    u32 flags = VoiceFlag::kMono | VoiceFlag::kSixteenBit | (v % 2 ? VoiceFlag::k2D : VoiceFlag::k3D);
    if (v % 6 == 0) flags |= VoiceFlag::kFilter;
    if (v % 6 == 3) flags |= VoiceFlag::kBoost;
    CChannel* c = sound->OpenChannel(v, FillTone, nullptr, 256, flags, &t);
    c->SetFrequency(v % 3 == 0 ? 44100 : 22050 + 37 * v);
    c->SetVolume(0.5f);
    c->Play();
  }
  std::vector<s32> accumulation(2 * 512);
  u64 frames = 0;
  for (auto _ : state) {
    // One second of audio: 94 blocks of 512 frames at 48000 Hz.
    for (int block = 0; block < 94; ++block) {
      std::fill(accumulation.begin(), accumulation.end(), 0);
      sound->MixVoices(accumulation.data(), 512);
      frames += 512;
    }
    benchmark::DoNotOptimize(accumulation.data());
  }
  // Frames mixed per second (items_per_second; divided by 48000: seconds of audio per second).
  state.SetItemsProcessed(static_cast<s64>(frames));
  DestroyZethSoundObject(sound);
  gpSoundI = nullptr;
}
BENCHMARK(BM_Mixer48Voices)->Unit(benchmark::kMillisecond);

void BM_Mixer48VoicesLibsamplerate(benchmark::State& state) {
  struct Voice {
    SRC_STATE* src = nullptr;
    std::vector<f32> data;
    size_t at = 0;
    f64 ratio = 1.0;
    f32 left = 0.0f, right = 0.0f;
  };
  std::vector<Voice> voices(48);
  for (s32 v = 0; v < 48; ++v) {
    Voice& voice = voices[static_cast<size_t>(v)];
    int error = 0;
    voice.src = src_new(SRC_LINEAR, 1, &error);
    voice.data.resize(2205);
    for (size_t i = 0; i < voice.data.size(); ++i)
      voice.data[i] = static_cast<f32>(3000 * std::sin(0.05 * (v + 1) * i)) / 32768.0f;
    voice.ratio = 48000.0 / (v % 3 == 0 ? 44100 : 22050 + 37 * v);
    voice.left = 0.5f * (v % 2 ? 0.5f : 0.8f);
    voice.right = 0.5f * (v % 2 ? 0.5f : 0.2f);
  }
  std::vector<s32> accumulation(2 * 512);
  std::vector<f32> in(512), out(512);
  u64 frames = 0;
  for (auto _ : state) {
    for (int block = 0; block < 94; ++block) {
      std::fill(accumulation.begin(), accumulation.end(), 0);
      for (Voice& voice : voices) {
        long made = 0;
        while (made < 512) {
          // Input enough for the rest of the block, wrapping round the tone.
          const long want = static_cast<long>((512 - made) / voice.ratio) + 2;
          for (long i = 0; i < want; ++i) {
            in[static_cast<size_t>(i)] = voice.data[voice.at];
            voice.at = (voice.at + 1) % voice.data.size();
          }
          SRC_DATA d{};
          d.data_in = in.data();
          d.input_frames = want;
          d.data_out = out.data() + made;
          d.output_frames = 512 - made;
          d.src_ratio = voice.ratio;
          if (src_process(voice.src, &d)) break;
          // Input the converter did not take is read again next time.
          voice.at =
              (voice.at + voice.data.size() - static_cast<size_t>(want - d.input_frames_used)) % voice.data.size();
          made += d.output_frames_gen;
        }
        for (int i = 0; i < 512; ++i) {
          accumulation[2 * i] += static_cast<s32>(out[i] * voice.left * 32768.0f);
          accumulation[2 * i + 1] += static_cast<s32>(out[i] * voice.right * 32768.0f);
        }
      }
      frames += 512;
    }
    benchmark::DoNotOptimize(accumulation.data());
  }
  state.SetItemsProcessed(static_cast<s64>(frames));
  for (Voice& voice : voices) src_delete(voice.src);
}
BENCHMARK(BM_Mixer48VoicesLibsamplerate)->Unit(benchmark::kMillisecond);

}  // namespace
