/*
 * Runs the real audio engine inside a test, with its files served from a map, and measures what it
 * plays. The constructor installs the file callbacks and the assertion observer, which are plain
 * functions and so reach the current harness and its counters through globals; one harness can be
 * alive at a time. Start creates the engine and sends its opening commands, then Run alternates an
 * engine update with a stretch of rendered output, which piles up in one buffer. Channel takes one
 * side of that buffer as doubles for Rms, DominantFrequency and Pitch.
 */
#include "tests/audio/audio_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/engine/mem_alloc.h"
#include "audio/qzlayer/qv_audio.h"
#include "platform/ee/arena.h"
#include "platform/iop/iop.h"
#include "platform/spu2/spu_iop.h"

namespace audiotest {
namespace {

constexpr u32 kEngineBytes = 1024000;

bool gExpectAssertions = false;
u32 gAssertions = 0;

void Observe(const char* file, int line, const char* text) {
  ++gAssertions;
  if (!gExpectAssertions) ADD_FAILURE() << "engine assertion at " << file << "(" << line << "): " << text;
}

AudioHarness* gHarness = nullptr;

// Borrows the bytes held in mFiles, so an entry must not be replaced or removed while a handle to
// it is open. Adding other files is fine, since map nodes stay where they are.
struct MemoryFile {
  const mkdisc::Bytes* bytes;
  s32 position;
};

QvFileHandle Open(const char* name, s32) {
  auto it = gHarness->mFiles.find(name);
  if (it == gHarness->mFiles.end()) return nullptr;
  ++gHarness->mOpens;
  return new MemoryFile{&it->second, 0};
}
void Close(QvFileHandle f) { delete static_cast<MemoryFile*>(f); }
// Gives a short count near the end: 5 bytes asked at position 8 of a 10-byte file return 2, and
// the next read returns 0.
s32 Read(QvFileHandle h, void* buffer, s32 bytes, s32) {
  auto* f = static_cast<MemoryFile*>(h);
  const s32 size = static_cast<s32>(f->bytes->size());
  const s32 n = std::max(0, std::min(bytes, size - f->position));
  if (n) std::memcpy(buffer, f->bytes->data() + f->position, static_cast<size_t>(n));
  f->position += n;
  return n;
}
// A whence other than 0 or 1 counts from the end, so offset -10 in 100 bytes lands on 90. The end
// itself is a valid target; outside the file the position stays and -1 comes back.
s32 Seek(QvFileHandle h, s32 offset, s32 whence) {
  auto* f = static_cast<MemoryFile*>(h);
  const s32 size = static_cast<s32>(f->bytes->size());
  s32 target = whence == 0 ? offset : whence == 1 ? f->position + offset : size + offset;
  if (target < 0 || target > size) return -1;
  f->position = target;
  return target;
}
s32 Size(QvFileHandle h) { return static_cast<s32>(static_cast<MemoryFile*>(h)->bytes->size()); }
s32 Tell(QvFileHandle h) { return static_cast<MemoryFile*>(h)->position; }
s32 Reset(QvFileHandle) { return 1; }

}  // namespace

void ExpectAssertions(bool expect) { gExpectAssertions = expect; }
u32 AssertionsSeen() { return gAssertions; }

AudioHarness::AudioHarness() {
  gHarness = this;
  gAssertions = 0;
  gExpectAssertions = false;
  QvDebug::SetObserver(Observe);
  QvDebug::SetHaltOnAssert(1);
  iop::ResetForTest();
  // The reset drops loaded modules, so loading has to come after it; without them Start fails.
  for (const char* module : {"LIBSD.IRX", "SDRDRV.IRX", "SPU_IOP.IRX"}) sceSifLoadModule(module, 0, nullptr);
  QvAudioBody::SetFileCallbacks(audiotest::Open, audiotest::Close, audiotest::Read, audiotest::Seek, audiotest::Size,
                                audiotest::Tell, 0, audiotest::Reset);
}

AudioHarness::~AudioHarness() {
  Stop();
  QvDebug::SetObserver(nullptr);
  gHarness = nullptr;
}

void AudioHarness::AddFile(const std::string& path, mkdisc::Bytes bytes) { mFiles[path] = std::move(bytes); }

void AudioHarness::AddSampleDiscSounds() {
  for (auto& [path, bytes] : mkdisc::audio::SampleSoundFiles()) AddFile(std::string(kPrefix) + path, bytes);
}

// A false result may leave the arena block held until Stop, which the destructor also calls. The
// results of the commands are not checked, so true means that the body exists and they were sent.
bool AudioHarness::Start(u32 group0) {
  mpMemory = ee::ArenaAlloc(kEngineBytes, 64);
  if (!mpMemory) return false;
  QvAudioConfig config;
  config.mOption5 = 0x200000;
  config.mMemorySize = static_cast<s32>(kEngineBytes);
  config.mpMemory = mpMemory;
  if (!CreateAudioBody(kPrefix, &mpBody, config) || !mpBody) return false;
  QvSysCommand::SetGroupVolume0 volume(group0);
  Execute(volume);
  QvSysCommand::SetChannelCount channels(16);
  Execute(channels);
  QvSysCommand::SetDistanceScale scale(1.0f);
  Execute(scale);
  QvSysCommand::SetEngineFilterSwitch filters(1);
  Execute(filters);
  const QvSpeaker::Stereo stereo;
  QvSysCommand::SetSpeakerConfig speakers(&stereo);
  Execute(speakers);
  QvSysCommand::StartOutput start;
  Execute(start);
  return true;
}

// The engine lives in the arena block, so the body is released before the block is freed. Clearing
// both pointers lets the destructor call this again after a test has.
void AudioHarness::Stop() {
  if (mpBody) {
    QvSysCommand::StopAllSounds stop;
    Execute(stop);
    mpBody->Release();
    mpBody = nullptr;
  }
  if (mpMemory) ee::ArenaFree(mpMemory);
  mpMemory = nullptr;
}

void AudioHarness::UpdateSounds() {
  QvSysCommand::UpdateSounds update;
  Execute(update);
}

void AudioHarness::Render(u32 frames) {
  // Output is interleaved left and right, so 960 frames append 1920 values. The old size is kept
  // as an index because resize may move the buffer.
  const size_t at = mOutput.size();
  mOutput.resize(at + 2 * static_cast<size_t>(frames));
  spu2::RenderOutput(mOutput.data() + at, frames);
}

void AudioHarness::Run(u32 ticks, const std::function<void(u32)>& each) {
  for (u32 t = 0; t < ticks; ++t) {
    if (each) each(t);
    UpdateSounds();
    Render(kFramesPerTick);
  }
}

// Ends where the output ends, so the result can be shorter than count. Frame 3 of the right
// channel is value 7; samples keep their 16-bit scale.
std::vector<double> AudioHarness::Channel(u32 c, u32 first, u32 count) const {
  std::vector<double> out;
  for (u32 i = first; i < first + count && 2 * static_cast<size_t>(i) + c < mOutput.size(); ++i)
    out.push_back(mOutput[2 * static_cast<size_t>(i) + c]);
  return out;
}

double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0 : std::sqrt(sum / x.size());
}

namespace {

// Power of a Hann-windowed signal at one frequency.
double PowerAt(const std::vector<double>& w, double rate, double f) {
  std::complex<double> sum = 0;
  const std::complex<double> step = std::polar(1.0, -2 * M_PI * f / rate);
  std::complex<double> phase = 1;
  for (double v : w) {
    sum += v * phase;
    phase *= step;
  }
  return std::norm(sum);
}

// The strongest frequency within +-span of f.
double Refine(const std::vector<double>& w, double rate, double f, double span, double* power) {
  double best = f;
  double bestPower = PowerAt(w, rate, f);
  // Each pass tries steps of span / 4 on both sides of the best point, then quarters the span.
  // From 0.5 Hz the passes use 0.5, 0.125, 0.031 and 0.0078, then stop.
  for (; span > 0.005; span /= 4) {
    const double centre = best;
    for (double g = centre - span; g <= centre + span; g += span / 4) {
      const double p = PowerAt(w, rate, g);
      if (p > bestPower) {
        bestPower = p;
        best = g;
      }
    }
  }
  if (power) *power = bestPower;
  return best;
}

}  // namespace

double Pitch(const std::vector<double>& x, double rate, double lowest) {
  const double f = DominantFrequency(x, rate, lowest);
  if (f / 2 < lowest) return f;
  std::vector<double> w(x.size());
  for (size_t i = 0; i < x.size(); ++i) w[i] = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (x.size() - 1)));
  double top = 0, below = 0;
  Refine(w, rate, f, rate / x.size() / 2, &top);
  // The threshold below, 5 percent of the power, is about 22 percent of the amplitude. If 880 Hz
  // dominates and 440 Hz passes that mark, 440 is returned.
  const double half = Refine(w, rate, f / 2, rate / x.size() / 2, &below);
  // A strong peak an octave down is the fundamental the dominant one is a harmonic of.
  return below > top * 0.05 ? half : f;
}

double DominantFrequency(const std::vector<double>& x, double rate, double lowest) {
  const size_t n = x.size();
  if (n < 16) return 0;
  std::vector<double> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
  // Coarse: the peak of a zero-padded radix-2 FFT.
  size_t size = 1;
  while (size < 2 * n) size <<= 1;
  std::vector<std::complex<double>> a(size);
  for (size_t i = 0; i < n; ++i) a[i] = w[i];
  // Bit-reversal reordering, with j counting in reversed bits. For size 8, i = 1 pairs with j = 4;
  // the i < j test swaps each pair once instead of undoing it.
  for (size_t i = 1, j = 0; i < size; ++i) {
    size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= size; len <<= 1) {
    const std::complex<double> root = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < size; i += len) {
      std::complex<double> r = 1;
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * r;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        r *= root;
      }
    }
  }
  size_t peak = 0;
  double peakPower = -1;
  // Bin 0 is the constant offset, and the upper half mirrors the lower for real input.
  for (size_t k = 1; k < size / 2; ++k) {
    const double f = static_cast<double>(k) * rate / static_cast<double>(size);
    if (f < lowest) continue;
    const double p = std::norm(a[k]);
    if (p > peakPower) {
      peakPower = p;
      peak = k;
    }
  }
  // Fine: the direct transform around the coarse peak.
  auto power = [&](double f) {
    std::complex<double> sum = 0;
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * f / rate);
    std::complex<double> phase = 1;
    for (size_t i = 0; i < n; ++i) {
      sum += w[i] * phase;
      phase *= step;
    }
    return std::norm(sum);
  };
  double best = static_cast<double>(peak) * rate / static_cast<double>(size);
  double bestPower = power(best);
  // Starts one bin wide. The loop's upper bound follows best, so a scan that keeps climbing
  // reaches further up than its first span.
  for (double span = rate / static_cast<double>(size); span > 0.005; span /= 4) {
    for (double f = best - span; f <= best + span; f += span / 4) {
      const double p = power(f);
      if (p > bestPower) {
        bestPower = p;
        best = f;
      }
    }
  }
  return best;
}

namespace {
std::string gPrinted;
int Capture(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  gPrinted += text;
  return n;
}
}  // namespace

// The old print function is saved before the new one goes in, and the destructor puts it back.
// Gathered text outlives the capture until the next one clears it.
PrintCapture::PrintCapture() : mPrevious(gQvPrint) {
  gPrinted.clear();
  gQvPrint = Capture;
}
PrintCapture::~PrintCapture() { gQvPrint = mPrevious; }
const std::string& PrintCapture::Text() { return gPrinted; }

}  // namespace audiotest
