// The GIF: the single way into the graphics synthesizer.
//
// Everything the game sends to the GS arrives here as GIF packets: a 128-bit GIF tag followed by
// its data, in PACKED (register descriptors, A+D), REGLIST (64-bit register values) or IMAGE
// (transfer data) mode. The three paths of the console feed it: PATH1 (VU1 XGKICK), PATH2 (VIF1
// DIRECT/DIRECTHL) and PATH3 (the GIF DMA channel). The DMA and VIF layer calls Write with the
// quadwords as they arrive; a packet may be split across any number of calls, and each path keeps
// its own position in its packet, so an upload on PATH3 can be interleaved with drawing on PATH1
// at quadword granularity as the intermittent mode does.
//
// Lifetime: one Gif per Gs. GifInstance() is the one bound to gs::GsInstance(), which the
// platform uses; tests make their own pair.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "platform/ee/types.h"

namespace gs {
class Gs;
}

namespace gif {

enum class Path : u8 { kPath1 = 1, kPath2 = 2, kPath3 = 3 };

// Data formats of a GIF tag's FLG field.
enum class Format : u8 { kPacked = 0, kReglist = 1, kImage = 2, kImage3 = 3 };

// Register descriptors of PACKED mode.
namespace desc {
constexpr u8 kPrim = 0x0, kRgbaq = 0x1, kSt = 0x2, kUv = 0x3, kXyzf2 = 0x4, kXyz2 = 0x5, kTex0_1 = 0x6, kTex0_2 = 0x7,
             kClamp1 = 0x8, kClamp2 = 0x9, kFog = 0xA, kXyzf3 = 0xC, kXyz3 = 0xD, kAd = 0xE, kNop = 0xF;
}

// A decoded GIF tag.
struct Tag {
  u32 nloop = 0;  // loops (0..32767)
  bool eop = false;
  bool pre = false;  // write `prim` to PRIM before the data (PACKED only)
  u32 prim = 0;      // 11 bits
  Format flg = Format::kPacked;
  u32 nreg = 16;  // 1..16 (a field value of 0 means 16)
  u64 regs = 0;   // descriptor i in bits 4i..4i+3
};

Tag DecodeTag(u64 low, u64 high);
// The two 64-bit words of a tag (for packet writers and tests). `nreg` 16 is written as 0.
void EncodeTag(const Tag& tag, u64& low, u64& high);
// Shorthand for a tag whose descriptor list is given as a sequence, e.g. {kAd} or {kRgbaq, kXyz2}.
Tag MakeTag(u32 nloop, bool eop, Format flg, std::initializer_list<u8> descriptors, bool pre = false, u32 prim = 0);

class Gif {
 public:
  explicit Gif(gs::Gs& gs);

  // Feeds `qwordCount` quadwords arriving on `path`; `qwords` holds 2 x qwordCount 64-bit words,
  // the low half of each quadword first.
  void Write(Path path, const u64* qwords, size_t qwordCount);
  // No packet in progress on the path (its last tag had EOP and all its data has arrived).
  bool PathIdle(Path path) const;
  bool Idle() const;
  // Forgets every path's position (the GIF reset of the GIF control register).
  void Reset();

  // Local-to-host transfer data (TRXDIR 1): copies up to `qwordCount` quadwords of the pending
  // read-back into `out` and returns how many were copied.
  size_t ReadImage(u64* out, size_t qwordCount);

  gs::Gs& Target() { return mGs; }

 private:
  struct PathState {
    bool inPacket = false;
    Tag tag;
    u32 loopsLeft = 0;
    u32 regIndex = 0;
  };

  void WriteTag(PathState& state, u64 low, u64 high);
  void WritePacked(u8 descriptor, u64 low, u64 high);

  gs::Gs& mGs;
  PathState mPaths[4];
  float mPackedQ = 1.0f;  // Q of the last PACKED ST, taken by the next PACKED RGBAQ
};

// The platform's GIF, feeding gs::GsInstance().
Gif& GifInstance();

// Convenience for callers that hold a whole packet (or a chain of packets): feeds it on `path`.
void GifProcessPacket(const u64* qwords, size_t qwordCount, Path path = Path::kPath3);
bool GifIdle();
void GifReset();

}  // namespace gif
