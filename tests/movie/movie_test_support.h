// Fixtures of the movie tests: coded pictures in the arena as the video ring holds them, the
// reference decoder (libavcodec decoding the same stream), the picture comparison, and a file the
// player reads from memory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include "movie/movie_player.h"
#include "movie/movie_stream.h"
#include "movie/mpeg2_picture.h"
#include "platform/ee/arena.h"
#include "tools/mkdisc/movie/movie_writer.h"

namespace movietest {

using mkdisc::Bytes;
using mkdisc::movie::Picture;

// A coded picture in the arena, padded with picture start codes as the reader pads it.
class ArenaPicture {
 public:
  explicit ArenaPicture(const Bytes& data) {
    mSize = static_cast<u32>(data.size());
    mRegion = (mSize + 127) / 128 * 128 + 128;
    mpData = static_cast<u8*>(ee::ArenaAlloc(mRegion, 128));
    if (!data.empty()) std::memcpy(mpData, data.data(), data.size());
    MoviePadWithStartCodes(mpData + mSize, mRegion - mSize);
  }
  ~ArenaPicture() { ee::ArenaFree(mpData); }
  ArenaPicture(const ArenaPicture&) = delete;
  ArenaPicture& operator=(const ArenaPicture&) = delete;
  const u8* Data() const { return mpData; }
  u32 Region() const { return mRegion; }

 private:
  u8* mpData = nullptr;
  u32 mSize = 0, mRegion = 0;
};

inline void* ArenaAllocHook(u32 size) { return ee::ArenaAlloc(size, 64); }
inline void ArenaFreeHook(void* block) { ee::ArenaFree(block); }

// A decoder with its work area in the arena, as the player gives it one.
class ArenaDecoder : public mpeg2::PictureDecoder {
 public:
  ArenaDecoder() : mpWorkBlock(static_cast<u8*>(ee::ArenaAlloc(mpeg2::kMovieWorkBytes, 16))) {
    EXPECT_TRUE(SetWork(mpWorkBlock));
  }
  ~ArenaDecoder() { ee::ArenaFree(mpWorkBlock); }
  ArenaDecoder(const ArenaDecoder&) = delete;
  ArenaDecoder& operator=(const ArenaDecoder&) = delete;

 private:
  u8* mpWorkBlock = nullptr;
};

// libavcodec's decode of the same pictures, in display order.
inline std::vector<Picture> ReferenceDecode(const std::vector<Bytes>& pictures) {
  std::vector<Picture> out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->thread_count = 1;
  ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  if (avcodec_open2(ctx, codec, nullptr) < 0) return out;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      Picture p;
      p.Resize(static_cast<u32>(frame->width), static_cast<u32>(frame->height));
      u8* planes[3] = {p.y.data(), p.cb.data(), p.cr.data()};
      for (int k = 0; k < 3; ++k) {
        const u32 w = k ? p.width / 2 : p.width, h = k ? p.height / 2 : p.height;
        for (u32 j = 0; j < h; ++j)
          std::memcpy(planes[k] + static_cast<size_t>(j) * w,
                      frame->data[k] + static_cast<size_t>(j) * frame->linesize[k], w);
      }
      out.push_back(std::move(p));
    }
  };
  for (const Bytes& b : pictures) {
    av_new_packet(packet, static_cast<int>(b.size()));
    std::memcpy(packet->data, b.data(), b.size());
    avcodec_send_packet(ctx, packet);
    av_packet_unref(packet);
    drain();
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  return out;
}

// PSNR of a plane against the reference (99 for identical planes).
inline double Psnr(const u8* a, const u8* b, size_t count) {
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(count) / sum);
}

// A frame store's visible area as a picture (the stores are whole macroblocks wide).
inline Picture FromStore(const mpeg2::FrameStore& f, u32 storeWidth, u32 width, u32 height) {
  Picture p;
  p.Resize(width, height);
  for (u32 j = 0; j < height; ++j) std::memcpy(&p.y[j * width], f.mPlane[0] + j * storeWidth, width);
  for (u32 j = 0; j < height / 2; ++j) {
    std::memcpy(&p.cb[j * (width / 2)], f.mPlane[1] + j * (storeWidth / 2), width / 2);
    std::memcpy(&p.cr[j * (width / 2)], f.mPlane[2] + j * (storeWidth / 2), width / 2);
  }
  return p;
}

// The lowest PSNR of the three planes.
inline double PicturePsnr(const Picture& a, const Picture& b) {
  double low = Psnr(a.y.data(), b.y.data(), a.y.size());
  low = std::fmin(low, Psnr(a.cb.data(), b.cb.data(), a.cb.size()));
  return std::fmin(low, Psnr(a.cr.data(), b.cr.data(), a.cr.size()));
}

// A test scene with still areas (skipped macroblocks), a disc moving by fractions of a pixel
// (half-pel vectors), stripes and a noise texture that keep the residuals busy.
inline void MovingScene(u32 index, Picture& p) {
  p.FromRgb([index, &p](u32 x, u32 y) -> u32 {
    const double t = index * 0.37;
    const double cx = 20.0 + t * 3.3, cy = 18.0 + t * 1.7;
    const double dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy < 90.0) return 0xF0E020;
    if (y < p.height / 3) return ((x / 4 + y / 4) & 1) ? 0x2040A0 : 0x4060C0;
    const u32 h = (x * 73856093u) ^ (y * 19349663u);
    const u32 shade = 60 + (h >> 24) % 40 + ((x + index * 2) % 32 < 16 ? 60 : 0);
    return shade << 16 | (shade / 2) << 8 | (255 - shade);
  });
}

// Movie files the player reads from memory: Open finds the bytes by name in a table the test fills.
struct MemoryFile {
  const Bytes* bytes = nullptr;
  s32 position = 0;
};

inline std::vector<std::pair<std::string, Bytes>>& MemoryFiles() {
  static std::vector<std::pair<std::string, Bytes>> files;
  return files;
}

inline MovieFileOps MemoryFileOps() {
  MovieFileOps ops;
  ops.mOpen = +[](const char* name, MoviePlayerConfig*) -> void* {
    for (const auto& [file, bytes] : MemoryFiles())
      if (file == name) return new MemoryFile{&bytes, 0};
    return nullptr;
  };
  ops.mRead = +[](void* h, void* buffer, s32 size) -> s32 {
    auto* f = static_cast<MemoryFile*>(h);
    const s32 n = std::max(0, std::min(size, static_cast<s32>(f->bytes->size()) - f->position));
    if (n) std::memcpy(buffer, f->bytes->data() + f->position, static_cast<size_t>(n));
    f->position += n;
    return n;
  };
  ops.mReadBlock = ops.mRead;
  ops.mSeek = +[](void* h, s32 offset, s32 whence) -> s32 {
    auto* f = static_cast<MemoryFile*>(h);
    const s32 size = static_cast<s32>(f->bytes->size());
    const s32 target = whence == 0 ? offset : whence == 1 ? f->position + offset : size + offset;
    if (target < 0 || target > size) return -1;
    return f->position = target;
  };
  ops.mClose = +[](void* h) -> s32 {
    delete static_cast<MemoryFile*>(h);
    return 0;
  };
  ops.mReady = +[](void*) -> s32 { return 1; };
  return ops;
}

// A player record in the arena for the reader's tests (what OpenMovie makes), with a config that
// reads memory files and allocates from the arena.
class ReaderFixture {
 public:
  explicit ReaderFixture(u32 flags = 0, s32 slots = 20) {
    mConfig.mFlags = flags;
    mConfig.mVideoRingSize = 0x40000;
    mConfig.mAudioRingSize = 0x40000;
    mConfig.mRingSlots = slots;
    mConfig.mFile = MemoryFileOps();
    mConfig.mAlloc = ArenaAllocHook;
    mConfig.mFree = ArenaFreeHook;
    void* block = ee::ArenaAlloc(sizeof(MoviePlayer), 128);
    std::memset(block, 0, sizeof(MoviePlayer));
    mpPlayer = new (block) MoviePlayer();
    mpPlayer->mpConfig = &mConfig;
  }
  ~ReaderFixture() {
    MovieCloseStream(*mpPlayer);
    mpPlayer->~MoviePlayer();
    ee::ArenaFree(mpPlayer);
  }
  ReaderFixture(const ReaderFixture&) = delete;
  ReaderFixture& operator=(const ReaderFixture&) = delete;
  MoviePlayer& Player() { return *mpPlayer; }
  MoviePlayerConfig& Config() { return mConfig; }

 private:
  MoviePlayerConfig mConfig{};
  MoviePlayer* mpPlayer = nullptr;
};

}  // namespace movietest
