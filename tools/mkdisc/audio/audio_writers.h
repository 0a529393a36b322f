// Writers of the audio engine's files: the SPU2 ADPCM encoder, synthesised sounds, static and
// converted sample banks ("HD.sdt"), bank maps ("Bank.Map"), sound maps ("sfx.Map", version 3
// and the old layout), car-engine definitions (".eng") and MPEG audio Layer II streams (encoded
// with libtwolame). Each writer uses the engine's own record definitions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/mkdisc/pack_writer.h"

namespace mkdisc::audio {

using Pcm = std::vector<s16>;

// --- ADPCM -----------------------------------------------------------------------------------
// Encodes mono PCM into 16-byte blocks of 28 samples (the last block padded with silence). The
// last block carries the loop-end flag; a looping sample also has loop-start on its first block
// and loop-repeat on its last.
Bytes EncodeAdpcm(const Pcm& pcm, bool loop);
// Decodes blocks back (the chip's decoder) until a block with the loop-end flag.
Pcm DecodeAdpcm(const Bytes& blocks);

// --- Synthesis -------------------------------------------------------------------------------
// A tone of `frequency` Hz with the given harmonic amplitudes (harmonic 1 first), peak `amplitude`
// (0-1), `frames` long at `rate`.
Pcm HarmonicTone(double frequency, u32 rate, u32 frames, const std::vector<double>& harmonics, double amplitude);
Pcm SineTone(double frequency, u32 rate, u32 frames, double amplitude);
// Filtered white noise with an exponential decay over its length.
Pcm NoiseBurst(u32 rate, u32 frames, u32 seed, double amplitude);
// A short decaying click.
Pcm Click(u32 rate, u32 frames, double frequency, double amplitude);
// Interleaves two channels of equal length.
Pcm Interleave(const Pcm& left, const Pcm& right);

// --- Banks -----------------------------------------------------------------------------------
struct BankSample {
  std::string name;
  u16 rate = 22050;
  u8 bits = 16;
  u8 flags = 0;  // file-header flags: SampleFileFlag
  Bytes data;
  u32 param1 = 0;
  u32 param2 = 0;  // converted banks: the first frame header of an MPEG sample, read little-endian
};
BankSample PcmSample(const std::string& name, u16 rate, const Pcm& pcm, bool stereo = false);
BankSample AdpcmSample(const std::string& name, u16 rate, const Pcm& pcm, bool loop);
// A Layer II stream; decodedBytes, when not 0, is the decoded length the header gives.
BankSample MpegSample(const std::string& name, u16 rate, const Bytes& stream, u32 decodedBytes, bool stereo);
Bytes WriteStaticBank(const std::vector<BankSample>& samples);
Bytes WriteConvertedBank(const std::vector<BankSample>& samples);

// --- Maps ------------------------------------------------------------------------------------
struct BankMapEntryDesc {
  std::string name;  // may be a path; only the part after its last backslash names the bank
  u8 flags = 0x01;
};
Bytes WriteBankMap(const std::vector<BankMapEntryDesc>& entries);

struct SampleDesc {
  u32 sample = 1;       // 1-based in its bank
  u32 weight = 1;       // relative; the writer turns the weights into cumulative thresholds
  u32 duration = 1000;  // milliseconds
  u16 bank = 1;         // 1-based position in the category's bank map
};
struct LinkDesc {
  u32 element = 0;  // 0-based within the sound
  u8 low = 0;
  u8 high = 255;
};
struct ElementDesc {
  u8 volumeMin = 100;
  u8 volumeMax = 100;
  s8 pitchMin = 0;
  s8 pitchMax = 0;
  u16 word16 = 0;
  u16 word18 = 0;
  u16 parameter1 = 0;
  u16 mask1 = 0;
  u16 parameter2 = 0;
  u16 mask2 = 0;
  u32 weight = 65535;
  float maxDistance = 1000.0f;
  std::vector<SampleDesc> samples;
  std::vector<LinkDesc> links;
};
struct SoundDesc {
  u32 id = 1;
  u32 priority = 10;
  u16 flags = 0;
  u16 parameter = 0;
  std::vector<ElementDesc> elements;
};
struct SoundMapDesc {
  u16 groupWord = 0;
  std::vector<SoundDesc> sounds;
};
Bytes WriteSoundMap(const SoundMapDesc& desc, u32 version = 3);
// Versions 0-2: the old layout (version 0 stores running totals of the element weights).
Bytes WriteSoundMapOld(const SoundMapDesc& desc, u32 version);

// --- Car engines -----------------------------------------------------------------------------
struct EngineLayerDesc {
  s32 from = 0, to = 1000;
  s32 volumeFrom = 100, volumeTo = 100;
  s32 pitchFrom = 0, pitchTo = 0;
  u32 sound = 1;
  u32 category = 0;
  u8 slot = 0;
};
struct EngineCrossfadeDesc {
  u32 from = 0, to = 0;
  u32 layer = 0;
  std::vector<s8> curve;  // 32 values 0-100
};
struct EngineCurveDesc {
  u32 target = 0;
  std::vector<std::pair<u16, s16>> points;  // (x, y): the value is -y / 1000
};
struct EngineParameterDesc {
  u32 id = 0;
  std::vector<EngineCurveDesc> curves;
};
struct EngineDesc {
  u16 speedParameter = 17;
  std::vector<EngineLayerDesc> layers;
  std::vector<EngineCrossfadeDesc> crossfades;
  std::vector<EngineParameterDesc> parameters;
  u32 skippedEntries = 0;  // entries with a zero flag (no blocks)
};
Bytes WriteEngine(const EngineDesc& desc);
// A crossfade curve rising (or falling) linearly from `start` to `end` percent.
std::vector<s8> LinearCurve(int start, int end);

// --- MPEG audio Layer II ---------------------------------------------------------------------
// Encodes interleaved PCM with libtwolame; empty on failure.
Bytes EncodeLayer2(const Pcm& interleaved, u32 channels, u32 rate, u32 kbps, bool jointStereo = false,
                   bool protect = false);

// --- The sample disc ---------------------------------------------------------------------------
// The engine's pitch rule: 1/96 octave per step, counted from one.
double PitchStepRatio(int steps);

// The sample engine: four layers over speeds 0-1000 (parameter 17) whose fundamental follows
// 100 Hz x 2^(speed / 400); the layers' recorded tones and their pitch offsets.
struct SampleEngineLayer {
  s32 from, to;
  u32 toneHz;
  u8 slot;
};
extern const SampleEngineLayer kSampleEngineLayers[4];
constexpr u32 kSampleEngineRate = 22050;
// The pitch offset (in steps) of a layer at a speed.
s32 SampleEnginePitch(const SampleEngineLayer& layer, s32 speed);
double SampleEngineFrequency(s32 speed);
EngineDesc SampleEngineDesc();

// Every sound file of the sample disc, as (path, bytes).
std::vector<std::pair<std::string, Bytes>> SampleSoundFiles();

}  // namespace mkdisc::audio
