#include "platform/vif/vif.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gif/gif.h"
#include "platform/vu/vu.h"

namespace vif {
namespace {

u32 UnpackBits(u32 command) {
  const u32 vn = (command >> 2) & 3, vl = command & 3;
  if (vl == 3) return vn == 3 ? 16 : 0;  // only V4-5 exists with vl 3
  return (vn + 1) * (32u >> vl);
}

u32 UnpackNum(u32 code) {
  const u32 num = (code >> 16) & 0xFF;
  return num ? num : 256;
}

// Elements that come from the stream for NUM written elements under the write cycle.
u32 DataElements(u32 num, u32 cycle) {
  u32 cl = cycle & 0xFF, wl = (cycle >> 8) & 0xFF;
  if (wl == 0) wl = 256;
  if (cl == 0) cl = 256;
  if (cl >= wl) return num;
  const u32 whole = num / wl, rest = num % wl;
  return whole * cl + (rest < cl ? rest : cl);
}

}  // namespace

namespace {

inline s64 DataWordsOf(u32 code, bool vif1) {
  const u32 command = (code >> 24) & 0x7F;
  const u32 imm = code & 0xFFFF;
  const u32 num = (code >> 16) & 0xFF;
  if ((command & 0x60) == 0x60) {
    const u32 bits = UnpackBits(command);
    if (!bits) return -1;
    const u64 n = num ? num : 256;
    return static_cast<s64>((n * bits + 31) / 32);
  }
  switch (command) {
    case cmd::kNop:
    case cmd::kStcycl:
    case cmd::kOffset:
    case cmd::kBase:
    case cmd::kItop:
    case cmd::kStmod:
    case cmd::kMskpath3:
    case cmd::kMark:
    case cmd::kFlushe:
    case cmd::kFlush:
    case cmd::kFlusha:
    case cmd::kMscal:
    case cmd::kMscalf:
    case cmd::kMscnt:
      if (!vif1 && (command == cmd::kOffset || command == cmd::kBase || command == cmd::kMskpath3 ||
                    command == cmd::kFlush || command == cmd::kFlusha))
        return -1;
      return 0;
    case cmd::kStmask:
      return 1;
    case cmd::kStrow:
    case cmd::kStcol:
      return 4;
    case cmd::kMpg:
      return static_cast<s64>(num ? num : 256) * 2;
    case cmd::kDirect:
    case cmd::kDirecthl:
      if (!vif1) return -1;
      return static_cast<s64>(imm ? imm : 65536) * 4;
    default:
      return -1;
  }
}

}  // namespace

s64 CodeDataWords(u32 code, bool vif1) { return DataWordsOf(code, vif1); }

Vif::Vif(int index, vu::VectorUnit& unit) : mIndex(index), mUnit(unit) {}

void Vif::Reset() {
  mRegs = {};
  mStalled = false;
  mInterruptLatched = false;
  mState = State::kCode;
  mWordsLeft = 0;
  mBufferCount = 0;
  mBitBuffer = 0;
  mBitCount = 0;
  mElementsLeft = 0;
  mWholeLoop = kNoWholeLoop;
}

void Vif::CancelStall() {
  const bool was = mStalled;
  mStalled = false;
  mRegs.stat &= ~(stat::kVis | stat::kInt | stat::kVss | stat::kVfs);
  if (was && mResume) mResume(mIndex);
}

size_t Vif::Feed(const u32* words, size_t count) {
  size_t used = 0;
  while (used < count && !mStalled) {
    if (mState == State::kCode) {
      ++mCodes;
      Execute(words[used++]);
    } else {
      size_t taken = UnpackWholeElements(words + used, count - used);
      if (taken == 0) taken = WholeDataWords(words + used, count - used);
      if (taken == 0) {
        DataWord(words[used]);
        taken = 1;
      }
      used += taken;
    }
    if (mState == State::kCode && (mCode & kInterruptBit)) {
      // The code (and its data) is done: stall with the interrupt latched.
      mCode &= ~kInterruptBit;
      mStalled = true;
      mInterruptLatched = true;
      mRegs.stat |= stat::kVis | stat::kInt;
    }
  }
  mRegs.num = static_cast<u32>(mWordsLeft);
  return used;
}

void Vif::StartProgram(u32 address) {
  if (mIndex == 1) {
    mRegs.top = mRegs.tops & 0x3FF;
    mRegs.itop = mRegs.itops & 0x3FF;
    if (mRegs.stat & stat::kDbf) {
      mRegs.tops = mRegs.base;
      mRegs.stat &= ~stat::kDbf;
    } else {
      mRegs.tops = (mRegs.base + mRegs.ofst) & 0x3FF;
      mRegs.stat |= stat::kDbf;
    }
  } else {
    mRegs.itop = mRegs.itops & 0x3FF;
  }
  mUnit.Start(address, mRegs.top, mRegs.itop);
}

void Vif::Execute(u32 code) {
  mCode = code;
  mRegs.code = code;
  const u32 command = (code >> 24) & 0x7F;
  const u32 imm = code & 0xFFFF;
  const s64 dataWords = DataWordsOf(code, mIndex == 1);
  mWholeLoop = kNoWholeLoop;
  if (dataWords < 0) {
    // The hardware raises ER1 and stalls; we report it and go on with the next word.
    ++mUnknown;
    mRegs.err |= 1;
    std::fprintf(stderr, "VIF%d: unknown code 0x%08X ignored\n", mIndex, code);
    mCode &= ~kInterruptBit;
    return;
  }
  if ((command & 0x60) == 0x60) {
    const u32 num = UnpackNum(code);
    mUnpackAddress = imm & 0x3FF;
    if (mIndex == 1 && (imm & 0x8000)) mUnpackAddress += mRegs.tops;
    mUnpackIndex = 0;
    mElementBits = UnpackBits(command);
    mElementsLeft = num;
    mBitBuffer = 0;
    mBitCount = 0;
    mWordsLeft = (static_cast<u64>(DataElements(num, mRegs.cycle)) * mElementBits + 31) / 32;
    u32 cl = mRegs.cycle & 0xFF, wl = (mRegs.cycle >> 8) & 0xFF;
    if (!cl) cl = 256;
    if (!wl) wl = 256;
    if (cl < wl) {
      // Elements that come from no data (filling writes) at the start are written at once.
      while (mElementsLeft > 0 && (mUnpackIndex % wl) >= cl) WriteUnpackElement();
    } else if (!((command & 0x10) && mRegs.mask != 0) && mRegs.mode == 0) {
      // No code runs until the data is in, so MASK, MODE and CYCLE hold for the whole unpack.
      const u32 format = command & 0xF;
      mWholeLoop = u8(format | ((imm & 0x4000) ? 0x10u : 0u));
      mWholeElementBytes = u8((format & 3) == 3 ? 2 : (((format >> 2) & 3) + 1) * (4u >> (format & 3)));
    }
    mState = mWordsLeft ? State::kData : State::kCode;
    return;
  }
  mWordsLeft = static_cast<u64>(dataWords);
  mBufferCount = 0;
  switch (command) {
    case cmd::kStcycl:
      mRegs.cycle = imm;
      break;
    case cmd::kOffset:
      mRegs.stat &= ~stat::kDbf;
      mRegs.ofst = imm & 0x3FF;
      mRegs.tops = mRegs.base;
      break;
    case cmd::kBase:
      mRegs.base = imm & 0x3FF;
      break;
    case cmd::kItop:
      mRegs.itops = imm & 0x3FF;
      break;
    case cmd::kStmod:
      mRegs.mode = imm & 3;
      break;
    case cmd::kMark:
      mRegs.mark = imm;
      mRegs.stat |= stat::kMrk;
      break;
    case cmd::kMscal:
    case cmd::kMscalf:
      StartProgram(imm * 8u);
      break;
    case cmd::kMscnt:
      // Continues the program that last ended; our programs run to their end, so nothing is left.
      break;
    case cmd::kMpg:
      mMpgAddress = imm * 8u;
      break;
    default:
      break;  // NOP, flushes, MSKPATH3: nothing to wait for in a synchronous model
  }
  mState = mWordsLeft ? State::kData : State::kCode;
}

void Vif::WriteUnpackElement() {
  // Called with the element's components in mBuffer (when it came from data) to place it.
  const u32 command = (mCode >> 24) & 0x7F;
  const bool masked = command & 0x10;
  const bool isUnsigned = mCode & 0x4000;
  const u32 format = command & 0xF;
  const u32 vn = (format >> 2) & 3, vl = format & 3;
  u32 cl = mRegs.cycle & 0xFF, wl = (mRegs.cycle >> 8) & 0xFF;
  if (!cl) cl = 256;
  if (!wl) wl = 256;
  u32 address;
  bool fromData = true;
  if (cl >= wl) {
    address = mUnpackAddress + (mUnpackIndex / wl) * cl + (mUnpackIndex % wl);
  } else {
    address = mUnpackAddress + mUnpackIndex;
    fromData = (mUnpackIndex % wl) < cl;
  }
  const u32 cycle = (mUnpackIndex % wl) < 3 ? (mUnpackIndex % wl) : 3;
  u32 value[4] = {0, 0, 0, 0};
  bool present[4] = {true, vn >= 1, vn >= 2, vn >= 3};
  if (fromData) {
    if (vl == 3) {  // V4-5: RGBA 5551
      const u32 v = mBuffer[0] & 0xFFFF;
      value[0] = (v & 0x1F) << 3;
      value[1] = ((v >> 5) & 0x1F) << 3;
      value[2] = ((v >> 10) & 0x1F) << 3;
      value[3] = ((v >> 15) & 1) << 7;
    } else {
      const u32 bits = 32u >> vl;
      for (u32 i = 0; i <= vn; ++i) {
        u32 v = mBuffer[i];
        if (bits < 32) {
          const u32 m = (1u << bits) - 1;
          v &= m;
          if (!isUnsigned && (v >> (bits - 1))) v |= ~m;
        }
        value[i] = v;
      }
      if (vn == 0) {  // S formats fill every field with the one value
        value[1] = value[2] = value[3] = value[0];
        present[1] = present[2] = present[3] = true;
      }
    }
  } else {
    present[0] = present[1] = present[2] = present[3] = true;
  }
  vu::Qword& q = mUnit.Data(address);
  for (u32 f = 0; f < 4; ++f) {
    u32 m = masked ? (mRegs.mask >> (cycle * 8 + f * 2)) & 3 : 0;
    if (!fromData && !masked) m = 1;  // filling writes take the row register
    if (m == 3) continue;
    if (m == 1) {
      q.u[f] = mRegs.r[f];
      continue;
    }
    if (m == 2) {
      q.u[f] = mRegs.c[cycle];
      continue;
    }
    if (!present[f]) continue;  // V2 and V3 leave the fields they do not carry unchanged
    u32 v = value[f];
    if (mRegs.mode == 1) {
      v += mRegs.r[f];
    } else if (mRegs.mode == 2) {
      v += mRegs.r[f];
      mRegs.r[f] = v;
    }
    q.u[f] = v;
  }
  ++mUnpackIndex;
  --mElementsLeft;
}

void Vif::UnpackElementWord(u32 word) {
  mBitBuffer |= static_cast<unsigned __int128>(word) << mBitCount;
  mBitCount += 32;
  const u32 command = (mCode >> 24) & 0x7F;
  const u32 format = command & 0xF;
  const u32 vn = (format >> 2) & 3, vl = format & 3;
  const u32 componentBits = vl == 3 ? 16 : (32u >> vl);
  const u32 components = vl == 3 ? 1 : vn + 1;
  while (mElementsLeft > 0 && mBitCount >= mElementBits) {
    u32 cl = mRegs.cycle & 0xFF, wl = (mRegs.cycle >> 8) & 0xFF;
    if (!cl) cl = 256;
    if (!wl) wl = 256;
    for (u32 i = 0; i < components; ++i) {
      const u64 m = componentBits == 32 ? 0xFFFFFFFFull : ((1ull << componentBits) - 1);
      mBuffer[i] = static_cast<u32>(mBitBuffer & m);
      mBitBuffer >>= componentBits;
      mBitCount -= componentBits;
    }
    WriteUnpackElement();
    while (mElementsLeft > 0 && cl < wl && (mUnpackIndex % wl) >= cl) WriteUnpackElement();
  }
}

namespace {

// Where the elements of an unpack go: the unit's memory from `base`, `cl` rows for every `wl`
// elements (cl >= wl here: no filling writes), from column `col` of row `row` on.
constexpr u32 kOneGroup = 0xFFFFFFFFu;  // WL and CL of consecutive elements: the group never ends
struct ElementPlace {
  vu::Qword* data;
  u32 size;
  u32 base;
  u32 col, row;
  u32 wl, cl;
};

template <u32 kBytes, bool kUnsigned>
inline u32 Component(const u8* p) {
  if constexpr (kBytes == 4) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
  } else if constexpr (kBytes == 2) {
    const u32 v = u32(p[0]) | u32(p[1]) << 8;
    return kUnsigned ? v : u32(s32(s16(v)));
  } else {
    return kUnsigned ? u32(p[0]) : u32(s32(s8(p[0])));
  }
}

// `count` whole elements of one format from the packet to consecutive quadwords of the unit's
// memory. kComponents 0 is V4-5 (RGBA 5551); 1 is the S formats, which fill every field with the
// one value. The SSE2 forms widen the same bytes the scalar forms read, bit for bit.
template <u32 kComponents, u32 kBytes, bool kUnsigned>
void UnpackSpan(vu::Qword* q, const u8* p, u32 count) {
  constexpr u32 kElementBytes = kComponents == 0 ? 2 : kComponents * kBytes;
  if constexpr (kComponents == 4 && kBytes == 4) {
    std::memcpy(static_cast<void*>(q), p, size_t(count) * 16);
    return;
  }
#if defined(__SSE2__)
  if constexpr (kComponents == 4 && kBytes == 1) {
    u32 e = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; e + 4 <= count; e += 4, p += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i lo, hi;
      if constexpr (kUnsigned) {
        lo = _mm_unpacklo_epi8(b, zero);
        hi = _mm_unpackhi_epi8(b, zero);
      } else {
        lo = _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);
        hi = _mm_srai_epi16(_mm_unpackhi_epi8(b, b), 8);
      }
      auto widen = [&](vu::Qword* d, __m128i w) {
        const __m128i sign = kUnsigned ? zero : _mm_srai_epi16(w, 15);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d[0].u), _mm_unpacklo_epi16(w, sign));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d[1].u), _mm_unpackhi_epi16(w, sign));
      };
      widen(q + e, lo);
      widen(q + e + 2, hi);
    }
    q += e;
    count -= e;
  } else if constexpr (kComponents == 4 && kBytes == 2) {
    const __m128i zero = _mm_setzero_si128();
    for (u32 e = 0; e < count; ++e, p += 8) {
      const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const __m128i sign = kUnsigned ? zero : _mm_srai_epi16(w, 15);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q[e].u), _mm_unpacklo_epi16(w, sign));
    }
    return;
  } else if constexpr (kComponents == 1 && kBytes == 4) {
    for (u32 e = 0; e < count; ++e, p += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q[e].u), _mm_set1_epi32(s32(Component<4, true>(p))));
    return;
  }
#endif
  for (u32 e = 0; e < count; ++e, p += kElementBytes) {
    vu::Qword& d = q[e];
    if constexpr (kComponents == 0) {
      const u32 v = u32(p[0]) | u32(p[1]) << 8;
      d.u[0] = (v & 0x1F) << 3;
      d.u[1] = ((v >> 5) & 0x1F) << 3;
      d.u[2] = ((v >> 10) & 0x1F) << 3;
      d.u[3] = ((v >> 15) & 1) << 7;
    } else if constexpr (kComponents == 1) {
      d.u[0] = d.u[1] = d.u[2] = d.u[3] = Component<kBytes, kUnsigned>(p);
    } else {
      for (u32 f = 0; f < kComponents; ++f) d.u[f] = Component<kBytes, kUnsigned>(p + f * kBytes);
    }
  }
}

// `count` whole elements placed by the write cycle: cut into spans of consecutive quadwords
// (within one group of WL, up to the end of memory, where addresses wrap).
// The place comes by reference: built field by field just before the call, it would be copied
// back as whole quadwords, which wait for those narrower stores to reach memory.
template <u32 kComponents, u32 kBytes, bool kUnsigned>
void UnpackRun(const ElementPlace& place, const u8* p, u32 count) {
  constexpr u32 kElementBytes = kComponents == 0 ? 2 : kComponents * kBytes;
  ElementPlace at = place;
  while (count > 0) {
    u32 address = at.base + at.row + at.col;
    if (address >= at.size) address %= at.size;
    const u32 n = std::min({count, at.wl - at.col, at.size - address});
    UnpackSpan<kComponents, kBytes, kUnsigned>(at.data + address, p, n);
    p += size_t(n) * kElementBytes;
    count -= n;
    at.col += n;
    if (at.col == at.wl) {
      at.col = 0;
      at.row += at.cl;
    }
  }
}

// The loops by format (the low four bits of the command) and, from 0x10 on, unsigned; the 32-bit
// and V4-5 formats have no sign to extend, and the three numbers no format uses are never asked.
using UnpackLoop = void (*)(const ElementPlace&, const u8*, u32);
constexpr UnpackLoop kUnpackRuns[32] = {
    UnpackRun<1, 4, false>, UnpackRun<1, 2, false>, UnpackRun<1, 1, false>, nullptr,
    UnpackRun<2, 4, false>, UnpackRun<2, 2, false>, UnpackRun<2, 1, false>, nullptr,
    UnpackRun<3, 4, false>, UnpackRun<3, 2, false>, UnpackRun<3, 1, false>, nullptr,
    UnpackRun<4, 4, false>, UnpackRun<4, 2, false>, UnpackRun<4, 1, false>, UnpackRun<0, 2, true>,
    UnpackRun<1, 4, false>, UnpackRun<1, 2, true>,  UnpackRun<1, 1, true>,  nullptr,
    UnpackRun<2, 4, false>, UnpackRun<2, 2, true>,  UnpackRun<2, 1, true>,  nullptr,
    UnpackRun<3, 4, false>, UnpackRun<3, 2, true>,  UnpackRun<3, 1, true>,  nullptr,
    UnpackRun<4, 4, false>, UnpackRun<4, 2, true>,  UnpackRun<4, 1, true>,  UnpackRun<0, 2, true>,
};

}  // namespace

// Most unpacks are unmasked (or masked by a zero mask), without addition, with every element from
// data: those elements are decoded into the unit's memory straight from the packet while whole
// elements are at hand, whatever the component width. The data is a little-endian bit stream, so
// element k starts at byte k * size of the packet. The word path does everything else (and an
// element split across two feeds) with the same result.
size_t Vif::UnpackWholeElements(const u32* words, size_t count) {
  if (mWholeLoop == kNoWholeLoop || mBitCount != 0) return 0;
  const u32 elementBytes = mWholeElementBytes;
  const u32 availableBytes = u32(std::min<u64>(count, mWordsLeft)) * 4;
  u32 fit = mElementsLeft;
  if (fit * elementBytes > availableBytes) fit = availableBytes / elementBytes;
  if (fit == 0) return 0;
  u32 cl = mRegs.cycle & 0xFF, wl = (mRegs.cycle >> 8) & 0xFF;
  if (!cl) cl = 256;
  if (!wl) wl = 256;
  // The element's place, stepped along instead of divided out for every element. With CL = WL the
  // elements are consecutive: one group as long as the unpack.
  ElementPlace place{&mUnit.Data(0), mUnit.DataQwords(), mUnpackAddress, mUnpackIndex, 0, kOneGroup, kOneGroup};
  if (cl != wl) {
    place.col = mUnpackIndex % wl;
    place.row = (mUnpackIndex / wl) * cl;
    place.wl = wl;
    place.cl = cl;
  }
  kUnpackRuns[mWholeLoop](place, reinterpret_cast<const u8*>(words), fit);
  const u32 at = fit * elementBytes;
  mUnpackIndex += fit;
  mElementsLeft -= fit;
  // Whole words go; the rest of a word the last element ended inside waits in the bit buffer.
  size_t used = at / 4;
  const u32 part = at % 4;
  if (part != 0) {
    mBitBuffer = static_cast<unsigned __int128>(words[used] >> (8 * part));
    mBitCount = 32 - 8 * part;
    ++used;
  }
  mWordsLeft -= used;
  if (mWordsLeft == 0) {
    mBitBuffer = 0;
    mBitCount = 0;
    mState = State::kCode;
  }
  return used;
}

// DIRECT quadwords go to the GIF and MPG words to micro memory as one run each while whole ones
// are at hand; the word path keeps a quadword cut across two feeds.
size_t Vif::WholeDataWords(const u32* from, size_t count) {
  const u32 command = (mCode >> 24) & 0x7F;
  const size_t available = size_t(std::min<u64>(count, mWordsLeft));
  size_t taken = 0;
  if ((command == cmd::kDirect || command == cmd::kDirecthl) && mBufferCount == 0) {
    const size_t qwords = available / 4;
    if (qwords == 0) return 0;
    gif::Gif& gif = mUnit.Gif();
    if (reinterpret_cast<uintptr_t>(from) % alignof(u64) == 0) {
      gif.Write(gif::Path::kPath2, reinterpret_cast<const u64*>(from), qwords);
    } else {
      constexpr size_t kChunk = 64;
      u64 chunk[2 * kChunk];
      for (size_t done = 0; done < qwords;) {
        const size_t n = std::min(kChunk, qwords - done);
        std::memcpy(chunk, from + 4 * done, n * 16);
        gif.Write(gif::Path::kPath2, chunk, n);
        done += n;
      }
    }
    taken = qwords * 4;
  } else if (command == cmd::kMpg) {
    if (available == 0) return 0;
    // Word-aligned addresses in a memory of whole words: no word straddles the wrap.
    u8* micro = mUnit.Micro();
    const u32 size = mUnit.MicroBytes();
    for (size_t i = 0; i < available; ++i, mMpgAddress += 4) std::memcpy(micro + mMpgAddress % size, from + i, 4);
    taken = available;
  } else {
    return 0;
  }
  mWordsLeft -= taken;
  if (mWordsLeft == 0) mState = State::kCode;
  return taken;
}

void Vif::DataWord(u32 word) {
  const u32 command = (mCode >> 24) & 0x7F;
  --mWordsLeft;
  if ((command & 0x60) == 0x60) {
    UnpackElementWord(word);
    if (mWordsLeft == 0) {
      // Padding bits at the end of the data are dropped.
      mBitBuffer = 0;
      mBitCount = 0;
      mState = State::kCode;
    }
    return;
  }
  switch (command) {
    case cmd::kStmask:
      mRegs.mask = word;
      break;
    case cmd::kStrow:
      mRegs.r[3 - (mWordsLeft & 3)] = word;
      break;
    case cmd::kStcol:
      mRegs.c[3 - (mWordsLeft & 3)] = word;
      break;
    case cmd::kMpg: {
      u8* micro = mUnit.Micro();
      const u32 size = mUnit.MicroBytes();
      for (int i = 0; i < 4; ++i) micro[(mMpgAddress + i) % size] = static_cast<u8>(word >> (8 * i));
      mMpgAddress += 4;
      break;
    }
    case cmd::kDirect:
    case cmd::kDirecthl:
      mBuffer[mBufferCount++] = word;
      if (mBufferCount == 4) {
        const u64 q[2] = {u64(mBuffer[0]) | u64(mBuffer[1]) << 32, u64(mBuffer[2]) | u64(mBuffer[3]) << 32};
        mUnit.Gif().Write(gif::Path::kPath2, q, 1);
        mBufferCount = 0;
      }
      break;
    default:
      break;
  }
  if (mWordsLeft == 0) mState = State::kCode;
}

Vif& Vif1Instance() {
  static Vif unit(1, vu::Vu1Instance());
  return unit;
}

Vif& Vif0Instance() {
  static Vif unit(0, vu::Vu0Instance());
  return unit;
}

}  // namespace vif
