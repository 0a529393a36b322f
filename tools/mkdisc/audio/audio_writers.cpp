/*
 * Makes the sample sounds and the files that describe them. The synthesis functions return 16-bit
 * samples, which the ADPCM and Layer II encoders compress; PcmSample, AdpcmSample and MpegSample
 * wrap the results as bank samples, and the two bank writers lay those out. The map and engine
 * writers work separately, turning description structs into binary records. The writers append to
 * a growing byte vector, so the order of the Put calls is the file layout, and counts or offsets
 * written early must agree with the loops that follow them.
 */
#include "tools/mkdisc/audio/audio_writers.h"

#include <twolame.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/ddlayer/map_format.h"
#include "audio/engine/bank.h"
#include "audio/qzlayer/engine_format.h"
#include "platform/spu2/chip.h"

namespace mkdisc::audio {
namespace {

constexpr double kPi = 3.14159265358979323846;

template <typename T>
void Put(Bytes& out, const T& value) {
  const u8* p = reinterpret_cast<const u8*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

void Put32(Bytes& out, u32 v) { Put(out, v); }

// Clamping comes before the cast, so a value that is too loud flattens instead of wrapping round.
// The result lies in -32767 .. 32767.
s16 ToSample(double v) { return static_cast<s16>(std::lrint(std::clamp(v, -1.0, 1.0) * 32767.0)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// ADPCM

namespace {

// Predictor weights in 64ths, for the last sample and the one before it: filter 1 predicts 60/64
// of the last sample.
constexpr s32 kFilter0[5] = {0, 60, 115, 98, 122};
constexpr s32 kFilter1[5] = {0, 0, -52, -55, -60};

// Encodes one block with a given filter and shift; returns the squared error and the block.
double EncodeBlock(const s16* in, s32 history[2], u32 filter, u32 shift, u8 out[16], bool write) {
  s32 s1 = history[0];
  s32 s2 = history[1];
  double error = 0;
  if (write) {
    std::memset(out, 0, 16);
    out[0] = static_cast<u8>((filter << 4) | shift);
  }
  for (int i = 0; i < spu2::kSamplesPerBlock; ++i) {
    const s32 predicted = (s1 * kFilter0[filter] + s2 * kFilter1[filter] + 32) >> 6;
    // The size of one nibble step: 4096 at shift 0, 1 at shift 12. With shift 8 the step is 16, so
    // a difference of 100 gives 6.25, is stored as 6 and decodes to 96 above the prediction.
    const double step = static_cast<double>(1 << 12) / static_cast<double>(1 << shift);
    s32 nibble = static_cast<s32>(std::lrint((in[i] - predicted) / step));
    nibble = std::clamp(nibble, -8, 7);
    const s32 decoded = std::clamp(((nibble * (1 << 12)) >> shift) + predicted, -32768, 32767);
    error += static_cast<double>(decoded - in[i]) * (decoded - in[i]);
    // The history takes the decoded value, not the input, because a decoder has only that to
    // predict from. Using the input here would let the two drift apart.
    s2 = s1;
    s1 = decoded;
    // The earlier sample of each pair goes into the low four bits. The OR relies on the block
    // having been zeroed above.
    if (write) out[2 + i / 2] |= static_cast<u8>((nibble & 0xF) << ((i & 1) * 4));
  }
  // Only the final encode moves the history on; a trial run leaves the caller's copy as it was.
  if (write) {
    history[0] = s1;
    history[1] = s2;
  }
  return error;
}

}  // namespace

Bytes EncodeAdpcm(const Pcm& pcm, bool loop) {
  // Rounds up to whole blocks, the last one filled with silence. Empty input still makes one
  // block, so there is always one to carry the end flag.
  const size_t blocks = std::max<size_t>(1, (pcm.size() + spu2::kSamplesPerBlock - 1) / spu2::kSamplesPerBlock);
  Bytes out;
  out.reserve(blocks * 16);
  s32 history[2] = {0, 0};
  for (size_t b = 0; b < blocks; ++b) {
    s16 in[spu2::kSamplesPerBlock] = {};
    for (int i = 0; i < spu2::kSamplesPerBlock; ++i) {
      const size_t at = b * spu2::kSamplesPerBlock + static_cast<size_t>(i);
      in[i] = at < pcm.size() ? pcm[at] : 0;
    }
    // Tries each of the 5 filters with each of the 13 shifts, 65 runs from the same history, and
    // keeps the smallest error. On a tie the first one found stays, so opening silence gets filter
    // 0 and shift 0.
    double best = 1e300;
    u32 bestFilter = 0, bestShift = 0;
    for (u32 f = 0; f < 5; ++f) {
      for (u32 s = 0; s <= 12; ++s) {
        s32 h[2] = {history[0], history[1]};
        u8 scratch[16];
        const double e = EncodeBlock(in, h, f, s, scratch, false);
        if (e < best) {
          best = e;
          bestFilter = f;
          bestShift = s;
        }
      }
    }
    u8 block[16];
    EncodeBlock(in, history, bestFilter, bestShift, block, true);
    u8 flags = 0;
    if (loop && b == 0) flags |= spu2::kLoopStart;
    if (b + 1 == blocks) flags |= spu2::kLoopEnd | (loop ? spu2::kLoopRepeat : 0);
    // Has to follow EncodeBlock, which clears the whole block, this byte included. A looped sound
    // of a single block carries the start, end and repeat flags together.
    block[1] = flags;
    out.insert(out.end(), block, block + 16);
  }
  return out;
}

Pcm DecodeAdpcm(const Bytes& blocks) {
  Pcm out;
  s16 history[2] = {0, 0};
  // An incomplete block at the end is ignored. The end flag is tested after its block is decoded,
  // so that block is kept and a looped sound is played through once. The result is whole blocks
  // long, including any silence the encoder added.
  for (size_t at = 0; at + 16 <= blocks.size(); at += 16) {
    s16 samples[spu2::kSamplesPerBlock];
    spu2::DecodeAdpcmBlock(&blocks[at], history, samples);
    out.insert(out.end(), samples, samples + spu2::kSamplesPerBlock);
    if (blocks[at + 1] & spu2::kLoopEnd) break;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Synthesis

Pcm HarmonicTone(double frequency, u32 rate, u32 frames, const std::vector<double>& harmonics, double amplitude) {
  // Dividing by the sum of the absolute weights keeps the peak within the amplitude however the
  // harmonics line up: weights 1 and 0.5 are divided by 1.5. An empty or all-zero list gives
  // silence, not a division by zero.
  double total = 0;
  for (double h : harmonics) total += std::fabs(h);
  if (total <= 0) total = 1;
  Pcm out(frames);
  for (u32 i = 0; i < frames; ++i) {
    double v = 0;
    for (size_t h = 0; h < harmonics.size(); ++h)
      v += harmonics[h] * std::sin(2 * kPi * frequency * static_cast<double>(h + 1) * i / rate);
    out[i] = ToSample(v / total * amplitude);
  }
  return out;
}

Pcm SineTone(double frequency, u32 rate, u32 frames, double amplitude) {
  return HarmonicTone(frequency, rate, frames, {1.0}, amplitude);
}

Pcm NoiseBurst(u32 rate, u32 frames, u32 seed, double amplitude) {
  Pcm out(frames);
  // The generator runs on wrapping 32-bit arithmetic from the seed alone, so the same seed and
  // length give the same noise each time.
  u32 state = seed * 2654435761u + 1;
  double low = 0;
  for (u32 i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits become a value from -1 up to just under 1. The smoothing weights below add
    // up to 1, so the filtered value stays in that range too.
    const double white = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2 - 1;
    low = low * 0.6 + white * 0.4;
    // Falls from 1 to about 0.018 over the burst, whatever its length.
    const double envelope = std::exp(-4.0 * i / std::max<u32>(frames, 1));
    out[i] = ToSample(low * envelope * amplitude);
  }
  (void)rate;
  return out;
}

Pcm Click(u32 rate, u32 frames, double frequency, double amplitude) {
  Pcm out(frames);
  for (u32 i = 0; i < frames; ++i) {
    // Decays three times as fast as the noise burst: halfway through, the level is already about
    // 0.0025.
    const double envelope = std::exp(-12.0 * i / std::max<u32>(frames, 1));
    out[i] = ToSample(std::sin(2 * kPi * frequency * i / rate) * envelope * amplitude);
  }
  return out;
}

Pcm Interleave(const Pcm& left, const Pcm& right) {
  // The shorter channel sets the length: 100 left and 90 right samples give 180, and the last 10
  // on the left are dropped.
  Pcm out(2 * std::min(left.size(), right.size()));
  for (size_t i = 0; i < out.size() / 2; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Banks

namespace {

Bytes PcmBytes(const Pcm& pcm) {
  Bytes out(pcm.size() * 2);
  std::memcpy(out.data(), pcm.data(), out.size());
  return out;
}

SampleFileHeader FileHeader(const BankSample& s, bool converted) {
  SampleFileHeader h{};
  h.mSize = static_cast<u32>(s.data.size());
  // The header was zeroed, so a short name is padded with zeros. A name that fills the field or is
  // longer is cut there and has no closing zero.
  std::memcpy(h.mName, s.name.data(), std::min(s.name.size(), sizeof h.mName));
  h.mRate = s.rate;
  h.mBits = s.bits;
  h.mFlags = s.flags;
  h.mParam1 = s.param1;
  h.mParam2 = converted ? s.param2 : 0;
  return h;
}

}  // namespace

BankSample PcmSample(const std::string& name, u16 rate, const Pcm& pcm, bool stereo) {
  BankSample s;
  s.name = name;
  s.rate = rate;
  s.bits = 16;
  s.flags = stereo ? SampleFileFlag::kStereo : 0;
  s.data = PcmBytes(pcm);
  return s;
}

BankSample AdpcmSample(const std::string& name, u16 rate, const Pcm& pcm, bool loop) {
  BankSample s;
  s.name = name;
  s.rate = rate;
  s.bits = 16;
  s.flags = SampleFileFlag::kAdpcm;
  s.data = EncodeAdpcm(pcm, loop);
  return s;
}

BankSample MpegSample(const std::string& name, u16 rate, const Bytes& stream, u32 decodedBytes, bool stereo) {
  BankSample s;
  s.name = name;
  s.rate = rate;
  s.bits = 16;
  // A decoded length of 0 means it is not known: the flag stays off and the parameter is written
  // as 0.
  s.flags = static_cast<u8>(SampleFileFlag::kMpeg | (stereo ? SampleFileFlag::kStereo : 0) |
                            (decodedBytes ? SampleFileFlag::kDecodedLength : 0));
  s.data = stream;
  s.param1 = decodedBytes;
  // Keeps the first four bytes of the stream, its frame header, in the sample's header. FileHeader
  // passes this on for converted banks only.
  if (stream.size() >= 4) std::memcpy(&s.param2, stream.data(), 4);
  return s;
}

Bytes WriteStaticBank(const std::vector<BankSample>& samples) {
  Bytes out;
  const BankFileHeader head{static_cast<u16>(samples.size()), 0};
  Put(out, head);
  // Offsets count from the start of the file and lead to a sample's header, with its data right
  // behind. With two samples the first offset is 4 + 8 = 12, and the second lies one header plus
  // the first sample's data further on.
  u32 at = 4 + 4 * static_cast<u32>(samples.size());
  for (const auto& s : samples) {
    Put32(out, at);
    at += kSampleFileHeaderSize + static_cast<u32>(s.data.size());
  }
  for (const auto& s : samples) {
    Put(out, FileHeader(s, false));
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

Bytes WriteConvertedBank(const std::vector<BankSample>& samples) {
  Bytes out;
  const BankFileHeader head{static_cast<u16>(samples.size()), kConvertedBankMarker};
  Put(out, head);
  const u32 n = static_cast<u32>(samples.size());
  // Here the headers stand together after the offset table, so the offsets lead straight to the
  // data and header i is found by its index. All three loops must keep the samples in the same
  // order.
  u32 at = 4 + 4 * n + kSampleFileHeaderSize * n;
  for (const auto& s : samples) {
    Put32(out, at);
    at += static_cast<u32>(s.data.size());
  }
  for (const auto& s : samples) Put(out, FileHeader(s, true));
  for (const auto& s : samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

// ---------------------------------------------------------------------------------------------
// Maps

Bytes WriteBankMap(const std::vector<BankMapEntryDesc>& entries) {
  Bytes out;
  qvmap::BankMapHeader h{};
  std::memcpy(h.mId, qvmap::kBankMapId, sizeof h.mId);
  h.mCount = static_cast<u32>(entries.size());
  Put(out, h);
  for (const auto& e : entries) {
    qvmap::BankMapEntry entry{};
    entry.mFlags = e.flags;
    Put(out, entry);
  }
  // Names follow all the fixed-size entries, in the same order, each with its length in front and
  // no closing zero.
  for (const auto& e : entries) {
    Put32(out, static_cast<u32>(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  return out;
}

namespace {

// Turns weights into rising limits on a scale up to 65535. Weights 1, 1, 2 give 16383, 32767,
// 65535; the last limit is exactly 65535, so the whole scale is covered. If all weights are zero,
// each limit is 65535. The 64-bit sums keep the multiplication from overflowing.
std::vector<u32> Thresholds(const std::vector<SampleDesc>& samples) {
  u64 total = 0;
  for (const auto& s : samples) total += s.weight;
  std::vector<u32> out;
  u64 running = 0;
  for (const auto& s : samples) {
    running += s.weight;
    out.push_back(total ? static_cast<u32>(running * 65535 / total) : 65535);
  }
  return out;
}

// The first-sample and first-link indices stay zero here: WriteSoundMap sets them, and the old
// layout leaves them so.
qvmap::ElementRecord ElementOf(const ElementDesc& e) {
  qvmap::ElementRecord r{};
  r.mSampleCount = static_cast<u32>(e.samples.size());
  r.mLinkCount = static_cast<u32>(e.links.size());
  r.mVolumeMin = e.volumeMin;
  r.mVolumeMax = e.volumeMax;
  r.mPitchMin = e.pitchMin;
  r.mPitchMax = e.pitchMax;
  r.mWord16 = e.word16;
  r.mWord18 = e.word18;
  r.mParameter1 = e.parameter1;
  r.mMask1 = e.mask1;
  r.mParameter2 = e.parameter2;
  r.mMask2 = e.mask2;
  r.mWeight = e.weight;
  r.mMaxDistance = e.maxDistance;
  return r;
}

qvmap::SampleRecord SampleOf(const SampleDesc& s, u32 threshold) {
  qvmap::SampleRecord r{};
  r.mSample = s.sample;
  r.mThreshold = threshold;
  r.mDuration = s.duration;
  r.mBank = s.bank;
  return r;
}

void PutId(Bytes& out, u32 version) {
  qvmap::SoundMapHeader h{};
  std::memcpy(h.mId, qvmap::kSoundMapId, sizeof h.mId);
  h.mVersion = version;
  Put(out, h);
}

}  // namespace

Bytes WriteSoundMap(const SoundMapDesc& desc, u32 version) {
  if (version < qvmap::kNewLayoutVersion) return WriteSoundMapOld(desc, version);
  // The nested description is flattened into four tables in one pass. Each record notes the
  // current length of the next table before its own children are added, and that length is the
  // index of its first child.
  std::vector<qvmap::SoundRecord> sounds;
  std::vector<qvmap::ElementRecord> elements;
  std::vector<qvmap::SampleRecord> samples;
  std::vector<qvmap::LinkRecord> links;
  for (const auto& s : desc.sounds) {
    qvmap::SoundRecord r{};
    r.mId = s.id;
    r.mElementCount = static_cast<u32>(s.elements.size());
    r.mFirstElement = static_cast<u32>(elements.size());
    r.mPriority = s.priority;
    r.mFlags = s.flags;
    r.mParameter = s.parameter;
    sounds.push_back(r);
    const u32 firstElement = static_cast<u32>(elements.size());
    for (const auto& e : s.elements) {
      qvmap::ElementRecord er = ElementOf(e);
      er.mFirstSample = static_cast<u32>(samples.size());
      er.mFirstLink = static_cast<u32>(links.size());
      const std::vector<u32> thresholds = Thresholds(e.samples);
      for (size_t i = 0; i < e.samples.size(); ++i) samples.push_back(SampleOf(e.samples[i], thresholds[i]));
      for (const auto& l : e.links) {
        qvmap::LinkRecord lr{};
        // A link names an element within its own sound, but the file counts through all sounds. If
        // the first sound has 3 elements, a link to element 1 in the second becomes 4.
        lr.mElement = firstElement + l.element;
        lr.mLow = l.low;
        lr.mHigh = l.high;
        links.push_back(lr);
      }
      elements.push_back(er);
    }
  }
  Bytes out;
  PutId(out, version);
  qvmap::SoundMapTables t{};
  // Offsets count from the start of this table record, not from the file's start, so the id header
  // in front is left out. Each adds the size of the table before it, which ties them to the order
  // of the Put calls below.
  t.mDescriptor = sizeof t;
  t.mSounds = t.mDescriptor + static_cast<u32>(sizeof(qvmap::CategoryDescriptor));
  t.mElements = t.mSounds + static_cast<u32>(sounds.size() * sizeof(qvmap::SoundRecord));
  t.mSamples = t.mElements + static_cast<u32>(elements.size() * sizeof(qvmap::ElementRecord));
  t.mLinks = t.mSamples + static_cast<u32>(samples.size() * sizeof(qvmap::SampleRecord));
  Put(out, t);
  qvmap::CategoryDescriptor d{};
  d.mSoundCount = static_cast<u32>(sounds.size());
  d.mFirstSound = 0;
  d.mGroupWord = desc.groupWord;
  Put(out, d);
  for (const auto& r : sounds) Put(out, r);
  for (const auto& r : elements) Put(out, r);
  for (const auto& r : samples) Put(out, r);
  for (const auto& r : links) Put(out, r);
  return out;
}

Bytes WriteSoundMapOld(const SoundMapDesc& desc, u32 version) {
  // This layout holds no table offsets or first indices. A record's place follows from the counts
  // before it, so sounds, elements and then samples with links must come in exactly this order.
  Bytes out;
  PutId(out, version);
  Put32(out, 0);  // not read
  Put32(out, 1);  // descriptor count, at 0x18
  qvmap::CategoryDescriptor d{};
  d.mSoundCount = static_cast<u32>(desc.sounds.size());
  d.mGroupWord = desc.groupWord;
  Put(out, d);
  for (const auto& s : desc.sounds) {
    qvmap::SoundRecord r{};
    r.mId = s.id;
    r.mElementCount = static_cast<u32>(s.elements.size());
    r.mPriority = s.priority;
    r.mFlags = s.flags;
    r.mParameter = s.parameter;
    Put(out, r);
  }
  for (const auto& s : desc.sounds) {
    u32 running = 0;
    for (const auto& e : s.elements) {
      qvmap::ElementRecord er = ElementOf(e);
      running += e.weight;
      // Version 0 stores running totals that start afresh with each sound: weights 2, 3, 5 are
      // written as 2, 5, 10. Later versions keep the plain weight.
      if (version == 0) er.mWeight = running;
      Put(out, er);
    }
  }
  // Samples and links alternate here: one element's samples, then its links, then the next
  // element's.
  for (const auto& s : desc.sounds) {
    for (const auto& e : s.elements) {
      const std::vector<u32> thresholds = Thresholds(e.samples);
      for (size_t i = 0; i < e.samples.size(); ++i) Put(out, SampleOf(e.samples[i], thresholds[i]));
      for (const auto& l : e.links) {
        qvmap::LinkRecord lr{};
        // The old layout counts a sound's elements from 1 and within that sound, without the
        // file-wide base the new one adds.
        lr.mElement = l.element + 1;
        lr.mLow = l.low;
        lr.mHigh = l.high;
        Put(out, lr);
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Car engines

std::vector<s8> LinearCurve(int start, int end) {
  std::vector<s8> curve(qveng::kCurveLength);
  // Multiplies before dividing, as the integer fraction alone would be 0 until the last point. The
  // first and last points are exactly start and end, and both must fit a signed byte.
  for (u32 i = 0; i < qveng::kCurveLength; ++i)
    curve[i] = static_cast<s8>(start + (end - start) * static_cast<int>(i) / static_cast<int>(qveng::kCurveLength - 1));
  return curve;
}

Bytes WriteEngine(const EngineDesc& desc) {
  Bytes out;
  // The low half holds the layer count and the high half the speed parameter: 3 layers with
  // parameter 5 give 0x00050003.
  Put32(out, static_cast<u32>(desc.layers.size() & 0xFFFF) | (static_cast<u32>(desc.speedParameter) << 16));
  for (const auto& l : desc.layers) {
    qveng::EngineLayerFile f{l.from,    l.to,    l.volumeFrom, l.volumeTo, l.pitchFrom,
                             l.pitchTo, l.sound, l.category,   l.slot};
    Put(out, f);
  }
  Put32(out, static_cast<u32>(desc.crossfades.size()));
  for (const auto& c : desc.crossfades) {
    qveng::EngineCrossfadeFile f{};
    f.mFrom = c.from;
    f.mTo = c.to;
    f.mLayer = c.layer;
    // A curve that is too short is filled up with zeros, and points beyond the fixed length are
    // dropped.
    for (u32 i = 0; i < qveng::kCurveLength && i < c.curve.size(); ++i) f.mCurve[i] = c.curve[i];
    Put(out, f);
  }
  Put32(out, desc.skippedEntries);
  for (u32 i = 0; i < desc.skippedEntries; ++i) Put32(out, 0);
  Put32(out, static_cast<u32>(desc.parameters.size()));
  for (const auto& p : desc.parameters) {
    Put32(out, p.id);
    Put32(out, 0);  // first block: empty
    // Built apart because its size in bytes is written in front of it. It holds the curve count,
    // one zero word per curve, then each curve's header and points. Without curves it stays empty,
    // so the size is 0 and not even a count is written.
    Bytes blob;
    if (!p.curves.empty()) {
      Put32(blob, static_cast<u32>(p.curves.size()));
      for (size_t i = 0; i < p.curves.size(); ++i) Put32(blob, 0);
      for (const auto& c : p.curves) {
        const qveng::EngineCurveHeader h{c.target, static_cast<u32>(c.points.size())};
        Put(blob, h);
        for (const auto& [x, y] : c.points) Put32(blob, qveng::CurvePoint(x, y));
      }
    }
    Put32(out, static_cast<u32>(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
    Put32(out, 0);  // third block: empty
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Layer II

Bytes EncodeLayer2(const Pcm& interleaved, u32 channels, u32 rate, u32 kbps, bool jointStereo, bool protect) {
  twolame_options* options = twolame_init();
  if (!options) return {};
  // The settings must all be made before twolame_init_params, which checks them and prepares the
  // encoder. Equal input and output rates mean no resampling.
  twolame_set_verbosity(options, 0);
  twolame_set_num_channels(options, static_cast<int>(channels));
  twolame_set_in_samplerate(options, static_cast<int>(rate));
  twolame_set_out_samplerate(options, static_cast<int>(rate));
  twolame_set_mode(options, channels == 1 ? TWOLAME_MONO : jointStereo ? TWOLAME_JOINT_STEREO : TWOLAME_STEREO);
  twolame_set_bitrate(options, static_cast<int>(kbps));
  twolame_set_error_protection(options, protect ? 1 : 0);
  Bytes out;
  if (twolame_init_params(options) != 0) {
    twolame_close(&options);
    return {};
  }
  // Counts samples per channel, so channels must not be 0; a last incomplete frame is dropped.
  const size_t frames = interleaved.size() / channels;
  std::vector<unsigned char> buffer(frames * 2 + 16384);
  Pcm pcm = interleaved;
  int n = twolame_encode_buffer_interleaved(options, pcm.data(), static_cast<int>(frames), buffer.data(),
                                            static_cast<int>(buffer.size()));
  if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  // The encoder holds back input that does not fill a whole frame. Flushing pads and writes it;
  // without this the end of the sound would be missing.
  n = twolame_encode_flush(options, buffer.data(), static_cast<int>(buffer.size()));
  if (n > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  twolame_close(&options);
  return out;
}

}  // namespace mkdisc::audio
