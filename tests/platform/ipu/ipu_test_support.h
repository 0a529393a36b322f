// Helpers of the IPU tests: running an engine over a byte stream, bit streams written by hand,
// test pictures and picture comparison.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/ipu/ipu.h"
#include "platform/ipu/ipu_core.h"
#include "tools/mkdisc/still_image/intra_coder.h"

namespace ipu_test {

using Bytes = std::vector<u8>;

// Quadwords of `bytes`, zero-padded.
inline std::vector<u64> Qwords(const Bytes& bytes) {
  std::vector<u64> q((bytes.size() + 15) / 16 * 2, 0);
  if (!bytes.empty()) std::memcpy(q.data(), bytes.data(), bytes.size());
  return q;
}

// Feeds `bytes` `feedStep` quadwords at a time and drains `drainStep` at a time until neither
// moves; returns what came out.
inline Bytes RunEngine(ipu::IpuCore& core, const Bytes& bytes, size_t feedStep = 1u << 20,
                       size_t drainStep = 1u << 20) {
  const std::vector<u64> in = Qwords(bytes);
  const size_t total = in.size() / 2;
  size_t fed = 0;
  Bytes out;
  u64 buffer[2 * 64];
  for (;;) {
    const size_t f = core.Feed(in.data() + fed * 2, std::min(feedStep, total - fed));
    fed += f;
    size_t got = 0;
    for (;;) {
      const size_t g = core.Drain(buffer, std::min<size_t>(drainStep, 64));
      if (!g) break;
      const u8* p = reinterpret_cast<const u8*>(buffer);
      out.insert(out.end(), p, p + g * 16);
      got += g;
    }
    if (!f && !got) break;
  }
  return out;
}

// A bit stream written by hand.
inline Bytes Stream(std::initializer_list<std::pair<u32, u32>> fields, bool endWithStartCode = true) {
  mkdisc::BitWriter w;
  w.PutFields(fields);
  if (endWithStartCode) w.PutStartCode(0xB7);
  return w.Take();
}

// A smooth test picture: gradients and soft discs, no edge sharper than the chroma sampling.
inline std::vector<u32> SmoothPicture(int width, int height, u32 alphaSeed = 0) {
  std::vector<u32> p(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double fx = double(x) / width, fy = double(y) / height;
      double r = 40 + 170 * fx, g = 60 + 120 * fy, b = 200 - 150 * fx * fy;
      for (int k = 0; k < 3; ++k) {
        const double cx = 0.25 + 0.25 * k, cy = 0.3 + 0.2 * k, radius = 0.12 + 0.03 * k;
        const double d = std::hypot(fx - cx, (fy - cy) * height / width) / radius;
        const double w = std::exp(-d * d);
        r += w * (k == 0 ? 60 : -30);
        g += w * (k == 1 ? 70 : -20);
        b += w * (k == 2 ? 50 : -40);
      }
      auto c = [](double v) { return static_cast<u32>(std::clamp(std::lround(v), 0L, 255L)); };
      const u32 a = alphaSeed ? static_cast<u32>((x * 3 + y * 5 + alphaSeed) & 0xFF) : 0x80;
      p[static_cast<size_t>(y) * width + x] = c(r) | c(g) << 8 | c(b) << 16 | a << 24;
    }
  return p;
}

// PSNR of the R, G and B channels of `decoded` (0xAABBGGRR each) against `source`.
inline double Psnr(const std::vector<u32>& source, const std::vector<u32>& decoded) {
  double sum = 0;
  for (size_t i = 0; i < source.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = double((source[i] >> (8 * c)) & 0xFF) - double((decoded[i] >> (8 * c)) & 0xFF);
      sum += d * d;
    }
  const double mse = sum / (source.size() * 3.0);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// RGB32 macroblocks in column order (as IDEC gives a still image) back to a raster picture.
inline std::vector<u32> ColumnMacroblocksToPicture(const Bytes& out, int width, int height) {
  std::vector<u32> p(static_cast<size_t>(width) * height, 0);
  const u32* px = reinterpret_cast<const u32*>(out.data());
  const size_t available = out.size() / 4;
  const int rows = height / 16;
  for (int mx = 0; mx < width / 16; ++mx)
    for (int my = 0; my < rows; ++my)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const size_t i = (static_cast<size_t>(mx) * rows + my) * 256 + y * 16 + x;
          if (i < available) p[static_cast<size_t>(my * 16 + y) * width + mx * 16 + x] = px[i];
        }
  return p;
}

// An engine set to MPEG-1 intra decoding with the bit pointer at 0.
inline void StartMpeg1(ipu::IpuCore& core) {
  core.Reset();
  core.WriteControl(ipu::ctrl::kMp1 | static_cast<u32>(ipu::PictureType::kI) << ipu::ctrl::kPctShift);
  core.Command(ipu::MakeCommand(ipu::Command::kBclr, 0));
}

}  // namespace ipu_test
