// Scene::ScreenDump: the displayed frame buffer as a 24-bit TGA file.
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/hostfs/hostfs.h"
#include "render/engine/gs_setup.h"
#include "render/engine/scene.h"

bool gSceneDepthDump = false;
f32 gSceneDepthTerms[2] = {0.0f, 0.0f};

namespace {

// A Z value as a grey level: back to the depth the vector unit wrote (the mantissa of a number in
// [2, 4) that is 3 + z / w), through the projection's two terms to a linear depth, scaled by the
// depth offset, clamped and inverted, so near is light.
u8 DepthGrey(u32 z) {
  const f32 ndc = static_cast<f32>(z & 0x7FFFFF) / static_cast<f32>(1u << 23) * 2.0f - 1.0f;
  const f32 denominator = ndc - gSceneDepthTerms[0];
  f32 linear = denominator != 0.0f ? gSceneDepthTerms[1] / denominator : 0.0f;
  f32 value = linear * kSceneDepthOffset * 255.0f;
  if (!(value >= 0.0f)) value = 0.0f;
  if (value > 255.0f) value = 255.0f;
  return static_cast<u8>(255 - static_cast<u32>(value));
}

// The dump's file: a name on the development host's device ("host0:", "snfile:") goes through
// its file server, as the game's other host files do; any other name is a file of this machine.
class DumpFile {
 public:
  explicit DumpFile(const char* path) {
    if (!path) return;
    if (std::strncmp(path, "host0:", 6) == 0 || std::strncmp(path, "snfile:", 7) == 0)
      mFd = sceOpen(path, SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
    else
      mFile = std::fopen(path, "wb");
  }
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  bool Open() const { return mFile || mFd >= 0; }
  void Write(const u8* bytes, size_t count) {
    if (mFile)
      mOk = mOk && std::fwrite(bytes, 1, count, mFile) == count;
    else if (mFd >= 0)
      mOk = mOk && sceWrite(mFd, bytes, static_cast<s32>(count)) == static_cast<s32>(count);
  }
  // Closes the file; true when every write and the close succeeded.
  bool Close() {
    bool closed = true;
    if (FILE* file = std::exchange(mFile, nullptr)) closed = std::fclose(file) == 0;
    if (const s32 fd = std::exchange(mFd, -1); fd >= 0) closed = sceClose(fd) >= 0;
    return mOk && closed;
  }
  ~DumpFile() { Close(); }

 private:
  FILE* mFile = nullptr;
  s32 mFd = -1;
  bool mOk = true;
};

// The picture is read back a band of rows at a time: a whole frame's read-back buffer (over 1 MB)
// is more than the arena has free while a race is loaded.
constexpr u32 kDumpBandBytes = 128u * 1024u;

}  // namespace

s32 Scene::ScreenDump(const char* path) {
  const GsVideoState& v = GsVideo();
  const SceneContext& pass = State().mContexts[0];
  const bool depth = gSceneDepthDump && pass.mZPages > 0 && pass.mWidth > 0 && pass.mHeight > 0;
  const u32 w = depth ? static_cast<u32>(pass.mWidth) : static_cast<u32>(v.width);
  const u32 h = depth ? static_cast<u32>(pass.mHeight) : static_cast<u32>(v.height);
  const bool is16 = !depth && v.framePsm == kGsPsmct16;
  const u32 bpp = is16 ? 2 : 4;
  const u32 rowBytes = w * bpp;
  const u32 bandRows = rowBytes == 0 ? 1 : (kDumpBandBytes / rowBytes > 0 ? kDumpBandBytes / rowBytes : 1);
  // The read-back buffer: the DMA writes it, so it comes from the arena (our choice of the
  // "fixed scratch area"); whole quadwords, as the transfer moves them.
  const u32 readBytes = (rowBytes * bandRows + 15) & ~15u;
  u8* readBack = static_cast<u8*>(ee::ArenaAlloc(readBytes, 64));
  u8* converted = static_cast<u8*>(ee::ArenaAlloc(w * bandRows * 3 + 16, 16));
  if (!readBack || !converted) {
    if (readBack) ee::ArenaFree(readBack);
    if (converted) ee::ArenaFree(converted);
    DebugPrintf("Scene::ScreenDump() failed to open %s for writing\n", path ? path : "(null)");
    return 0;
  }
  for (int i = 0; i < 5; ++i) GsWaitVSync();
  dma::WaitChannel(dma::Channel::kVif1);
  dma::WaitChannel(dma::Channel::kGif);
  DumpFile f(path);
  if (!f.Open()) {
    DebugPrintf("Scene::ScreenDump() failed to open %s for writing\n", path ? path : "(null)");
    ee::ArenaFree(readBack);
    ee::ArenaFree(converted);
    return 0;
  }
  u8 header[18] = {};
  header[2] = 2;
  header[12] = static_cast<u8>(w);
  header[13] = static_cast<u8>(w >> 8);
  header[14] = static_cast<u8>(h);
  header[15] = static_cast<u8>(h >> 8);
  header[16] = 24;
  f.Write(header, sizeof(header));
  // A TGA stores its rows bottom first: the bands go up from the last row.
  for (u32 end = h; end > 0;) {
    const u32 first = end > bandRows ? end - bandRows : 0;
    const u32 rows = end - first;
    std::memset(readBack, 0, readBytes);
    if (depth)
      GsReadback(readBack, static_cast<u32>(pass.mZPage) * 32u, static_cast<u32>(pass.mFrameWidthUnits) * 64u,
                 static_cast<u32>(pass.mZPsm), 0, static_cast<s32>(first), static_cast<s32>(w), static_cast<s32>(rows));
    else
      GsReadback(readBack, static_cast<u32>(v.bufferPage[0]) * 32u, w, static_cast<u32>(v.framePsm), 0,
                 static_cast<s32>(first), static_cast<s32>(w), static_cast<s32>(rows));
    u8* out = converted;
    for (u32 row = rows; row-- > 0;) {
      const u8* src = readBack + static_cast<size_t>(row) * rowBytes;
      for (u32 x = 0; x < w; ++x) {
        if (depth) {
          u32 z;
          std::memcpy(&z, src + x * 4, 4);
          const u8 g = DepthGrey(z);
          *out++ = g;
          *out++ = g;
          *out++ = g;
        } else if (is16) {
          const u32 p = u32(src[x * 2]) | u32(src[x * 2 + 1]) << 8;
          *out++ = static_cast<u8>(((p >> 10) & 0x1F) << 3);
          *out++ = static_cast<u8>(((p >> 5) & 0x1F) << 3);
          *out++ = static_cast<u8>((p & 0x1F) << 3);
        } else {
          *out++ = src[x * 4 + 2];
          *out++ = src[x * 4 + 1];
          *out++ = src[x * 4 + 0];
        }
      }
    }
    f.Write(converted, static_cast<size_t>(out - converted));
    end = first;
  }
  ee::ArenaFree(readBack);
  ee::ArenaFree(converted);
  if (!f.Close()) {
    DebugPrintf("Scene::ScreenDump() failed to open %s for writing\n", path);
    return 0;
  }
  return 1;
}
