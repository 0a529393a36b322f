#include "platform/display/display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gs/gs.h"
#include "platform/host/host.h"

namespace display {

// ---- Picture ----

Picture::~Picture() { std::free(mRgb); }

void Picture::Resize(u32 width, u32 height) {
  const size_t bytes = size_t(width) * height * 3;
  if (bytes > mCapacity) {
    u8* grown = static_cast<u8*>(std::realloc(mRgb, bytes));
    if (!grown) {
      std::fprintf(stderr, "display: out of host memory for a %ux%u picture\n", width, height);
      return;
    }
    mRgb = grown;
    mCapacity = bytes;
  }
  mWidth = width;
  mHeight = height;
}

u32 Picture::Pixel(u32 x, u32 y) const {
  if (x >= mWidth || y >= mHeight) return 0;
  const u8* p = mRgb + (size_t(y) * mWidth + x) * 3;
  return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16;
}

void Picture::SetPixel(u32 x, u32 y, u32 bgr) {
  if (x >= mWidth || y >= mHeight) return;
  u8* p = mRgb + (size_t(y) * mWidth + x) * 3;
  p[0] = u8(bgr);
  p[1] = u8(bgr >> 8);
  p[2] = u8(bgr >> 16);
}

// ---- Composition ----

namespace {

using gs::Bits;

struct Circuit {
  bool on = false;
  u32 fbp = 0, fbw = 0, psm = 0, dbx = 0, dby = 0;
  u32 dx = 0, dy = 0, magh = 1, magv = 1;
  u32 width = 0, height = 0;  // in buffer pixels
};

Circuit ReadCircuit(bool enabled, u64 dispfb, u64 displayReg, bool halfLines) {
  Circuit c;
  c.on = enabled;
  c.fbp = u32(Bits(dispfb, 0, 9));
  c.fbw = u32(Bits(dispfb, 9, 6));
  c.psm = u32(Bits(dispfb, 15, 5));
  c.dbx = u32(Bits(dispfb, 32, 11));
  c.dby = u32(Bits(dispfb, 43, 11));
  c.dx = u32(Bits(displayReg, 0, 12));
  c.dy = u32(Bits(displayReg, 12, 11));
  c.magh = u32(Bits(displayReg, 23, 4)) + 1;
  c.magv = u32(Bits(displayReg, 27, 2)) + 1;
  const u32 dw = u32(Bits(displayReg, 32, 12)) + 1, dh = u32(Bits(displayReg, 44, 11)) + 1;
  c.width = dw / c.magh;
  c.height = dh / c.magv;
  // Interlaced frame mode reads every buffer line in both fields: half as many buffer lines.
  if (halfLines) c.height = (c.height + 1) / 2;
  if (c.width == 0 || c.height == 0) c.on = false;
  return c;
}

// RGBA of a displayed buffer pixel; 16-bit colours are widened by repeating their top bits.
u32 ReadDisplayPixel(const gs::GsMemory& memory, const Circuit& c, u32 x, u32 y) {
  u32 v = memory.ReadPixel(c.psm, c.fbp * 32, c.fbw, (c.dbx + x) & 2047, (c.dby + y) & 2047);
  if (gs::PsmIs16Bit(c.psm)) {
    auto widen = [](u32 five) { return (five << 3) | (five >> 2); };
    return widen(v & 0x1F) | widen((v >> 5) & 0x1F) << 8 | widen((v >> 10) & 0x1F) << 16 |
           ((v & 0x8000) ? 0x80u << 24 : 0);
  }
  if (c.psm == gs::psm::kCt24) return v | 0x80000000u;
  return v;
}

u32 gLastWidth = 640, gLastHeight = 448;

}  // namespace

void DisplayCompose(const gs::Gs& g, Picture& out) {
  const gs::PrivilegedRegs& p = g.Privileged();
  const bool interlaced = Bits(p.smode2, 0, 1);
  const bool frameMode = Bits(p.smode2, 1, 1);
  const bool halfLines = interlaced && frameMode;
  Circuit c1 = ReadCircuit(Bits(p.pmode, 0, 1), p.dispfb1, p.display1, halfLines);
  Circuit c2 = ReadCircuit(Bits(p.pmode, 1, 1), p.dispfb2, p.display2, halfLines);
  const bool mmod = Bits(p.pmode, 5, 1);
  const bool slbg = Bits(p.pmode, 7, 1);
  const u32 alp = u32(Bits(p.pmode, 8, 8));
  const u32 bg = u32(p.bgcolor & 0xFFFFFF);

  if (!c1.on && !c2.on) {
    out.Resize(gLastWidth, gLastHeight);
    const u8 rgb[3] = {u8(bg), u8(bg >> 8), u8(bg >> 16)};
    u8* p = out.Rgb();
    for (size_t i = 0, n = size_t(out.Width()) * out.Height(); i < n; ++i, p += 3) std::memcpy(p, rgb, 3);
    return;
  }
  // Place both circuits on one raster by their display offsets, in buffer pixels of each.
  u32 minDx = 0xFFFFFFFFu, minDy = 0xFFFFFFFFu;
  for (const Circuit* c : {&c1, &c2})
    if (c->on) {
      minDx = std::min(minDx, c->dx / c->magh);
      minDy = std::min(minDy, c->dy / c->magv / (halfLines ? 2 : 1));
    }
  s32 ox[2] = {0, 0}, oy[2] = {0, 0};
  u32 width = 0, height = 0;
  const Circuit* circuits[2] = {&c1, &c2};
  for (int i = 0; i < 2; ++i) {
    const Circuit& c = *circuits[i];
    if (!c.on) continue;
    ox[i] = s32(c.dx / c.magh) - s32(minDx);
    oy[i] = s32(c.dy / c.magv / (halfLines ? 2 : 1)) - s32(minDy);
    width = std::max(width, u32(ox[i]) + c.width);
    height = std::max(height, u32(oy[i]) + c.height);
  }
  // The picture keeps the size of the larger circuit; a one-line shift of the second circuit (the
  // flicker filter) does not grow it.
  if (c1.on && c2.on) {
    width = std::max(c1.width, c2.width);
    height = std::max(c1.height, c2.height);
  }
  out.Resize(width, height);
  gLastWidth = width;
  gLastHeight = height;
  const gs::GsMemory& mem = g.Memory();
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      bool has1 = false, has2 = false;
      u32 p1 = 0, p2 = 0;
      if (c1.on) {
        s32 lx = s32(x) - ox[0], ly = s32(y) - oy[0];
        if (lx >= 0 && ly >= 0 && u32(lx) < c1.width && u32(ly) < c1.height) {
          p1 = ReadDisplayPixel(mem, c1, u32(lx), u32(ly));
          has1 = true;
        }
      }
      if (c2.on && !slbg) {
        s32 lx = s32(x) - ox[1], ly = s32(y) - oy[1];
        if (lx >= 0 && ly >= 0 && u32(lx) < c2.width && u32(ly) < c2.height) {
          p2 = ReadDisplayPixel(mem, c2, u32(lx), u32(ly));
          has2 = true;
        }
      }
      const u32 under = has2 ? p2 : bg;
      if (!has1) {
        out.SetPixel(x, y, under & 0xFFFFFF);
        continue;
      }
      // ALP counts 0xFF as one; a pixel's own alpha counts 0x80 as one, as the drawing side does.
      const u32 weight = mmod ? alp : std::min<u32>((p1 >> 24) * 2, 255);
      u32 rgb = 0;
      for (u32 sh = 0; sh < 24; sh += 8) {
        const u32 a = (p1 >> sh) & 0xFF, b = (under >> sh) & 0xFF;
        rgb |= ((a * weight + b * (255 - weight) + 127) / 255) << sh;
      }
      out.SetPixel(x, y, rgb);
    }
}

// ---- Backends and the flip ----

namespace {

constexpr int kMaxBackends = 4;
DisplayBackend* gBackends[kMaxBackends] = {};
DisplayBackend* gOwned[kMaxBackends] = {};  // made by DisplayInit, destroyed by DisplayShutdown
bool gInitialised = false;
u64 gFrames = 0;
Picture gPicture;

void Own(DisplayBackend* b) {
  if (!b) return;
  for (DisplayBackend*& slot : gOwned)
    if (!slot) {
      slot = b;
      break;
    }
  DisplayAddBackend(b);
}

}  // namespace

bool DisplayAddBackend(DisplayBackend* backend) {
  for (DisplayBackend*& slot : gBackends)
    if (!slot) {
      slot = backend;
      return true;
    }
  return false;
}

void DisplayRemoveBackend(DisplayBackend* backend) {
  for (DisplayBackend*& slot : gBackends)
    if (slot == backend) slot = nullptr;
}

bool DisplayOpen(ee::HostString& error) {
  if (gInitialised) return true;
  gInitialised = true;
  const HostOptionSet& o = HostOptions();
  if (!o.framesOut.empty()) {
    PngBackend* png = ee::HostNew<PngBackend>(o.framesOut.c_str());
    if (!png->Ok()) {
      ee::HostDelete(png);
      error = "--frames-out " + o.framesOut + ": the frames cannot be written there";
      return false;
    }
    Own(png);
  }
  if (o.window) {
    DisplayBackend* window = CreateWindowBackend("qz2002", error);
    if (!window) {
      error = "--window: " + error;
      return false;
    }
    Own(window);
  }
  return true;
}

void DisplayInit() {
  ee::HostString ignored;
  DisplayOpen(ignored);
}

void DisplayShutdown() {
  for (DisplayBackend*& owned : gOwned) {
    if (!owned) continue;
    DisplayRemoveBackend(owned);
    ee::HostDelete(owned);  // virtual destructor
    owned = nullptr;
  }
  for (DisplayBackend*& slot : gBackends) slot = nullptr;
  gInitialised = false;
}

namespace {
// A headless run has no backend: the picture is then composed only when someone asks for it.
bool gPictureStale = false;
}  // namespace

bool DisplayPresent() {
  bool keepGoing = true;
  bool composed = false;
  for (DisplayBackend* b : gBackends)
    if (b) {
      if (b->WantsPicture()) {
        if (!composed) {
          DisplayCompose(gs::GsInstance(), gPicture);
          composed = true;
        }
        b->Present(gPicture, gFrames);
      }
      if (b->Poll()) keepGoing = false;
    }
  gPictureStale = !composed;
  ++gFrames;
  return keepGoing;
}

u64 DisplayFrameCount() { return gFrames; }

const Picture& DisplayLastPicture() {
  if (gPictureStale) {
    DisplayCompose(gs::GsInstance(), gPicture);
    gPictureStale = false;
  }
  return gPicture;
}

}  // namespace display
