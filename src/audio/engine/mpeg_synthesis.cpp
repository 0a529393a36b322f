#include "audio/engine/mpeg_synthesis.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "audio/engine/mpeg_tables.h"

namespace mpeg {
namespace {

// May alias the f32 arrays it is laid over.
using v4 = f32 __attribute__((vector_size(16), may_alias));

v4 Load(const f32* p) {
  v4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

struct Constants {
  // 1 / (2 cos((2i + 1) pi / 2N)) for the stage of size N, at offset 32 - N.
  f32 dct[32];
  // The synthesis window scaled to 16-bit full scale.
  alignas(32) f32 window[512];
  Constants() {
    for (int n = 32; n >= 2; n /= 2)
      for (int i = 0; i < n / 2; ++i)
        dct[32 - n + i] = static_cast<f32>(0.5 / std::cos((2 * i + 1) * 3.14159265358979323846 / (2.0 * n)));
    dct[31] = 0.0f;
    const f32* d = SynthesisWindow();
    for (int i = 0; i < 512; ++i) window[i] = d[i] * 32768.0f;
  }
};

const Constants& Tables() {
  static const Constants constants;
  return constants;
}

// X[j] = sum over k of x[k] cos(j (2k + 1) pi / 2N), in place; t is scratch of N values.
template <int N>
inline void Dct(v4* x, v4* t, const f32* k) {
  if constexpr (N > 1) {
    constexpr int H = N / 2;
    const f32* c = k + (32 - N);
    for (int i = 0; i < H; ++i) {
      const v4 a = x[i];
      const v4 b = x[N - 1 - i];
      t[i] = a + b;
      t[H + i] = (a - b) * c[i];
    }
    Dct<H>(t, x, k);
    Dct<H>(t + H, x + H, k);
    for (int i = 0; i < H - 1; ++i) {
      x[2 * i] = t[i];
      x[2 * i + 1] = t[H + i] + t[H + i + 1];
    }
    x[N - 2] = t[H - 1];
    x[N - 1] = t[N - 1];
  }
}

v4 Reverse(v4 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

// V[i] = sum over k of cos((16 + i)(2k + 1) pi / 64) S[k] from the DCT's X (x[32] = 0):
// V[0..15] = X[16..31], V[16..47] = -X[32..1], V[48..63] = -X[0..15].
void Expand(const f32* x, f32* v) {
  for (u32 q = 0; q < 4; ++q) {
    const v4 a = Load(x + 16 + 4 * q);
    const v4 b = -Reverse(Load(x + 29 - 4 * q));
    const v4 c = -Reverse(Load(x + 13 - 4 * q));
    const v4 d = -Load(x + 4 * q);
    std::memcpy(v + 4 * q, &a, sizeof a);
    std::memcpy(v + 16 + 4 * q, &b, sizeof b);
    std::memcpy(v + 32 + 4 * q, &c, sizeof c);
    std::memcpy(v + 48 + 4 * q, &d, sizeof d);
  }
}

// The 32 outputs of the newest V vector (at ring position r) as four vectors of eight 16-bit
// samples. Clamped to the 16-bit range first: an out-of-range conversion would give the lowest
// value.
void Window(const f32* history, u32 r, const f32* window, __m128i* pcm) {
  v4 acc[8] = {};
  for (u32 n = 0; n < 8; ++n) {
    const f32* even = history + ((r + 2 * n) & 15) * 64;
    const f32* odd = history + ((r + 2 * n + 1) & 15) * 64 + 32;
    const f32* w = window + n * 64;
    for (u32 c = 0; c < 8; ++c) {
      acc[c] += Load(even + 4 * c) * Load(w + 4 * c);
      acc[c] += Load(odd + 4 * c) * Load(w + 32 + 4 * c);
    }
  }
  __m128i words[8];
  for (u32 c = 0; c < 8; ++c)
    words[c] = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(acc[c], _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f)));
  for (u32 i = 0; i < 4; ++i) pcm[i] = _mm_packs_epi32(words[2 * i], words[2 * i + 1]);
}

// The same in lanes of eight: each lane takes the same products and sums in the same order, so
// the samples are those of Window.
__attribute__((target("avx"))) void WindowWide(const f32* history, u32 r, const f32* window, __m128i* pcm) {
  __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
  for (u32 n = 0; n < 8; ++n) {
    const f32* even = history + ((r + 2 * n) & 15) * 64;
    const f32* odd = history + ((r + 2 * n + 1) & 15) * 64 + 32;
    const f32* w = window + n * 64;
    for (u32 c = 0; c < 4; ++c) {
      acc[c] = _mm256_add_ps(acc[c], _mm256_mul_ps(_mm256_loadu_ps(even + 8 * c), _mm256_load_ps(w + 8 * c)));
      acc[c] = _mm256_add_ps(acc[c], _mm256_mul_ps(_mm256_loadu_ps(odd + 8 * c), _mm256_load_ps(w + 32 + 8 * c)));
    }
  }
  for (u32 c = 0; c < 4; ++c) {
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(acc[c], _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    const __m256i words = _mm256_cvtps_epi32(clamped);
    pcm[c] = _mm_packs_epi32(_mm256_castsi256_si128(words), _mm256_extractf128_si256(words, 1));
  }
}

using WindowFunction = void (*)(const f32*, u32, const f32*, __m128i*);

WindowFunction ChooseWindow() { return __builtin_cpu_supports("avx") ? WindowWide : Window; }

}  // namespace

void SynthesiseFrame(FrameSamples& samples, u32 channels, f32* const history[2], u32& ring, s16* out) {
  const Constants& k = Tables();
  static const WindowFunction window = ChooseWindow();
  // Each slot's 32 DCT outputs, and a zero after them for Expand.
  alignas(16) f32 x[2][kSlotsPerFrame][36];
  for (u32 ch = 0; ch < channels; ++ch) {
    for (u32 g = 0; g < kSlotsPerFrame / 4; ++g) {
      auto* lanes = reinterpret_cast<v4*>(samples.s[ch][g]);
      v4 t[32];
      Dct<32>(lanes, t, k.dct);
      // From lanes of slots to each slot's run of values, four by four.
      for (u32 q = 0; q < 8; ++q) {
        __m128 r0 = lanes[4 * q], r1 = lanes[4 * q + 1], r2 = lanes[4 * q + 2], r3 = lanes[4 * q + 3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_store_ps(&x[ch][4 * g][4 * q], r0);
        _mm_store_ps(&x[ch][4 * g + 1][4 * q], r1);
        _mm_store_ps(&x[ch][4 * g + 2][4 * q], r2);
        _mm_store_ps(&x[ch][4 * g + 3][4 * q], r3);
      }
    }
    for (u32 slot = 0; slot < kSlotsPerFrame; ++slot) _mm_store_ps(&x[ch][slot][32], _mm_setzero_ps());
  }
  for (u32 slot = 0; slot < kSlotsPerFrame; ++slot) {
    ring = (ring + 15) & 15;
    __m128i pcm[2][4];
    for (u32 ch = 0; ch < channels; ++ch) {
      Expand(x[ch][slot], history[ch] + ring * 64);
      window(history[ch], ring, k.window, pcm[ch]);
    }
    if (!out) continue;
    auto* o = reinterpret_cast<__m128i*>(out);
    if (channels == 1) {
      for (u32 i = 0; i < 4; ++i) _mm_storeu_si128(o + i, pcm[0][i]);
    } else {
      for (u32 i = 0; i < 4; ++i) {
        _mm_storeu_si128(o + 2 * i, _mm_unpacklo_epi16(pcm[0][i], pcm[1][i]));
        _mm_storeu_si128(o + 2 * i + 1, _mm_unpackhi_epi16(pcm[0][i], pcm[1][i]));
      }
    }
    out += 32 * channels;
  }
}

}  // namespace mpeg
