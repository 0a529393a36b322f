#include "platform/gif/gif.h"

#include <algorithm>
#include <cstring>

#include "platform/gs/gs.h"

namespace gif {

namespace {

inline u64 Field(u64 v, u32 first, u32 count) { return (v >> first) & ((u64{1} << count) - 1); }

float BitsToFloat(u32 v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Field by field into where the tag is kept: a tag built aside and copied in whole waits for its
// narrow stores to reach memory before the copy can load them.
void DecodeTagInto(u64 low, u64 high, Tag& t) {
  t.nloop = u32(Field(low, 0, 15));
  t.eop = Field(low, 15, 1);
  t.pre = Field(low, 46, 1);
  t.prim = u32(Field(low, 47, 11));
  t.flg = static_cast<Format>(Field(low, 58, 2));
  u32 nreg = u32(Field(low, 60, 4));
  t.nreg = nreg == 0 ? 16 : nreg;
  t.regs = high;
}

}  // namespace

Tag DecodeTag(u64 low, u64 high) {
  Tag t;
  DecodeTagInto(low, high, t);
  return t;
}

void EncodeTag(const Tag& t, u64& low, u64& high) {
  low = u64(t.nloop & 0x7FFF) | u64(t.eop) << 15 | u64(t.pre) << 46 | u64(t.prim & 0x7FF) << 47 |
        u64(static_cast<u8>(t.flg) & 3) << 58 | u64(t.nreg & 0xF) << 60;
  high = t.regs;
}

Tag MakeTag(u32 nloop, bool eop, Format flg, std::initializer_list<u8> descriptors, bool pre, u32 prim) {
  Tag t;
  t.nloop = nloop;
  t.eop = eop;
  t.flg = flg;
  t.pre = pre;
  t.prim = prim;
  u32 i = 0;
  for (u8 d : descriptors) {
    if (i < 16) t.regs |= u64(d & 0xF) << (4 * i);
    ++i;
  }
  t.nreg = i == 0 ? 16 : (i > 16 ? 16 : i);
  return t;
}

Gif::Gif(gs::Gs& gs) : mGs(gs) {}

void Gif::Reset() {
  for (PathState& p : mPaths) p = PathState{};
  mPackedQ = 1.0f;
}

bool Gif::PathIdle(Path path) const { return !mPaths[static_cast<u8>(path) & 3].inPacket; }

bool Gif::Idle() const { return PathIdle(Path::kPath1) && PathIdle(Path::kPath2) && PathIdle(Path::kPath3); }

size_t Gif::ReadImage(u64* out, size_t qwordCount) { return mGs.ReadTransferData(out, qwordCount); }

void Gif::Write(Path path, const u64* qwords, size_t qwordCount) {
  PathState& state = mPaths[static_cast<u8>(path) & 3];
  for (size_t i = 0; i < qwordCount;) {
    if (state.loopsLeft == 0) {
      WriteTag(state, qwords[2 * i], qwords[2 * i + 1]);
      ++i;
      continue;
    }
    // The loops of the tag a quadword run at a time, the position kept in registers: a GS
    // register write never feeds the GIF (the transfers its interrupts start are queued by the
    // DMA controller until this one returns).
    const u64 regs = state.tag.regs;
    const u32 nreg = state.tag.nreg;
    u32 loopsLeft = state.loopsLeft, regIndex = state.regIndex;
    auto nextRegister = [&] {
      if (++regIndex >= nreg) {
        regIndex = 0;
        --loopsLeft;
      }
    };
    switch (state.tag.flg) {
      case Format::kPacked:
        for (; i < qwordCount && loopsLeft > 0; ++i) {
          WritePacked(u8((regs >> (4 * regIndex)) & 0xF), qwords[2 * i], qwords[2 * i + 1]);
          nextRegister();
        }
        break;
      case Format::kReglist:
        // Two registers a quadword; the high half of the last one is padding when NLOOP x NREG is odd.
        for (; i < qwordCount && loopsLeft > 0; ++i)
          for (u32 h = 0; h < 2 && loopsLeft > 0; ++h) {
            const u8 d = u8((regs >> (4 * regIndex)) & 0xF);
            // A+D and NOP descriptors carry no register in this mode.
            if (d != desc::kAd && d != desc::kNop) mGs.WriteRegister(d, qwords[2 * i + h]);
            nextRegister();
          }
        break;
      case Format::kImage:
      case Format::kImage3: {
        // Image data goes to the transfer as one run.
        const size_t run = std::min<size_t>(loopsLeft, qwordCount - i);
        mGs.WriteTransferData(qwords + 2 * i, 2 * run);
        loopsLeft -= u32(run);
        i += run;
        break;
      }
    }
    state.loopsLeft = loopsLeft;
    state.regIndex = regIndex;
    if (loopsLeft == 0 && state.tag.eop) state.inPacket = false;
  }
}

void Gif::WritePacked(u8 d, u64 low, u64 high) {
  using namespace gs;
  switch (d) {
    case desc::kPrim:
      mGs.WriteRegister(reg::kPrim, Field(low, 0, 11));
      break;
    case desc::kRgbaq: {
      u32 r = u32(Field(low, 0, 8)), g = u32(Field(low, 32, 8)), b = u32(Field(high, 0, 8)),
          a = u32(Field(high, 32, 8));
      mGs.WriteRegister(reg::kRgbaq, MakeRgbaq(r, g, b, a, mPackedQ));
      break;
    }
    case desc::kSt:
      mPackedQ = BitsToFloat(u32(high));
      mGs.WriteRegister(reg::kSt, low);
      break;
    case desc::kUv:
      mGs.WriteRegister(reg::kUv, MakeUv(u32(Field(low, 0, 14)), u32(Field(low, 32, 14))));
      break;
    case desc::kXyzf2:
    case desc::kXyzf3: {
      u64 v =
          MakeXyzf(u32(Field(low, 0, 16)), u32(Field(low, 32, 16)), u32(Field(high, 4, 24)), u32(Field(high, 36, 8)));
      // ADC: the vertex is queued without a drawing kick, as XYZF3 does.
      bool noKick = d == desc::kXyzf3 || Field(high, 47, 1);
      mGs.WriteRegister(noKick ? reg::kXyzf3 : reg::kXyzf2, v);
      break;
    }
    case desc::kXyz2:
    case desc::kXyz3: {
      u64 v = MakeXyz(u32(Field(low, 0, 16)), u32(Field(low, 32, 16)), u32(high));
      bool noKick = d == desc::kXyz3 || Field(high, 47, 1);
      mGs.WriteRegister(noKick ? reg::kXyz3 : reg::kXyz2, v);
      break;
    }
    case desc::kTex0_1:
      mGs.WriteRegister(reg::kTex0_1, low);
      break;
    case desc::kTex0_2:
      mGs.WriteRegister(reg::kTex0_2, low);
      break;
    case desc::kClamp1:
      mGs.WriteRegister(reg::kClamp1, low);
      break;
    case desc::kClamp2:
      mGs.WriteRegister(reg::kClamp2, low);
      break;
    case desc::kFog:
      mGs.WriteRegister(reg::kFog, Field(high, 36, 8) << 56);
      break;
    case desc::kAd:
      mGs.WriteRegister(u32(high & 0xFF), low);
      break;
    default:
      break;  // 0xB is reserved; NOP
  }
}

void Gif::WriteTag(PathState& s, u64 low, u64 high) {
  DecodeTagInto(low, high, s.tag);
  s.loopsLeft = s.tag.nloop;
  s.regIndex = 0;
  s.inPacket = true;
  if (s.tag.pre && s.tag.flg == Format::kPacked) mGs.WriteRegister(gs::reg::kPrim, s.tag.prim);
  if (s.loopsLeft == 0 && s.tag.eop) s.inPacket = false;
}

Gif& GifInstance() {
  static Gif instance(gs::GsInstance());
  return instance;
}

void GifProcessPacket(const u64* qwords, size_t qwordCount, Path path) {
  GifInstance().Write(path, qwords, qwordCount);
}

bool GifIdle() { return GifInstance().Idle(); }

void GifReset() { GifInstance().Reset(); }

}  // namespace gif
