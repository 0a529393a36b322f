#include "platform/display/display.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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

// RGBA of `count` displayed buffer pixels of row y from x on; 16-bit colours are widened by
// repeating their top bits.
void ReadDisplayRow(const gs::GsMemory& memory, const Circuit& c, u32 x, u32 y, u32 count, u32* out) {
  memory.ReadPixelRow(c.psm, c.fbp * 32, c.fbw, (c.dbx + x) & 2047, (c.dby + y) & 2047, count, out);
  if (gs::PsmIs16Bit(c.psm)) {
    auto widen = [](u32 five) { return (five << 3) | (five >> 2); };
    for (u32 i = 0; i < count; ++i) {
      const u32 v = out[i];
      out[i] = widen(v & 0x1F) | widen((v >> 5) & 0x1F) << 8 | widen((v >> 10) & 0x1F) << 16 |
               ((v & 0x8000) ? 0x80u << 24 : 0);
    }
  } else if (c.psm == gs::psm::kCt24) {
    for (u32 i = 0; i < count; ++i) out[i] |= 0x80000000u;
  }
}

// The columns [begin, end) of a picture row `width` wide that a circuit placed at `ox` covers,
// when its line `line` is one of its own; false when it covers none of the row.
bool CircuitSpan(const Circuit& c, s32 ox, s32 line, u32 width, u32& begin, u32& end) {
  if (!c.on || line < 0 || u32(line) >= c.height) return false;
  const s64 from = std::max<s64>(ox, 0), to = std::min<s64>(width, s64(ox) + c.width);
  if (from >= to) return false;
  begin = u32(from);
  end = u32(to);
  return true;
}

// Two rows of RGBA for each part of the composition, host memory grown as pictures grow.
u32* gRows = nullptr;
size_t gRowsCapacity = 0;

u32* RowBuffers(u32 width) {
  const size_t need = size_t(width) * 2;
  if (need > gRowsCapacity) {
    u32* grown = static_cast<u32*>(std::realloc(gRows, need * sizeof(u32)));
    if (!grown) return nullptr;
    gRows = grown;
    gRowsCapacity = need;
  }
  return gRows;
}

u32 gLastWidth = 640, gLastHeight = 448;

// Where a television of each standard starts its visible picture, in DISPLAY units (video clocks
// across, raster lines down): the position the system's video set-up gives a centred picture
// (half as many lines down without interlace).
struct Origin {
  u32 dx, dy;
};
Origin ScreenOrigin(s32 cmod, bool interlaced) {
  const Origin o = cmod == s32(gs::kCmodNtsc) ? Origin{678, 42} : Origin{708, 72};
  return interlaced ? o : Origin{o.dx, o.dy - 25};
}

}  // namespace

namespace {

// Where the two circuits land on the picture, and how they are merged.
struct Layout {
  Circuit c[2];  // circuit 1, circuit 2
  s32 ox[2] = {0, 0}, oy[2] = {0, 0};
  u32 width = 0, height = 0;
  bool mmod = false, slbg = false;
  u32 alp = 0, bg = 0;
};

// False when no circuit shows: the picture is then the background colour at the last known size,
// which l.width and l.height hold.
bool MakeLayout(const gs::Gs& g, Layout& l) {
  const gs::PrivilegedRegs& p = g.Privileged();
  const bool interlaced = Bits(p.smode2, 0, 1);
  const bool frameMode = Bits(p.smode2, 1, 1);
  const bool halfLines = interlaced && frameMode;
  l.c[0] = ReadCircuit(Bits(p.pmode, 0, 1), p.dispfb1, p.display1, halfLines);
  l.c[1] = ReadCircuit(Bits(p.pmode, 1, 1), p.dispfb2, p.display2, halfLines);
  l.mmod = Bits(p.pmode, 5, 1);
  l.slbg = Bits(p.pmode, 7, 1);
  l.alp = u32(Bits(p.pmode, 8, 8));
  l.bg = u32(p.bgcolor & 0xFFFFFF);

  if (!l.c[0].on && !l.c[1].on) {
    l.width = gLastWidth;
    l.height = gLastHeight;
    return false;
  }
  // Place both circuits on one raster by their display offsets, in buffer pixels of each. With a
  // television standard set (SMODE1's CMOD), the raster is the television's: its corner is that
  // standard's screen origin, so a moved DX/DY moves the picture on the screen (what leaves the
  // screen is cut, what it uncovers is the background colour). Without one the circuits are
  // placed from the smallest offset.
  const s32 cmod = s32(Bits(p.smode1, 13, 2));
  const bool onScreen = cmod == s32(gs::kCmodNtsc) || cmod == s32(gs::kCmodPal);
  u32 minDx = 0xFFFFFFFFu, minDy = 0xFFFFFFFFu;
  for (const Circuit& c : l.c)
    if (c.on) {
      minDx = std::min(minDx, c.dx / c.magh);
      minDy = std::min(minDy, c.dy / c.magv / (halfLines ? 2 : 1));
    }
  for (int i = 0; i < 2; ++i) {
    const Circuit& c = l.c[i];
    if (!c.on) continue;
    const s32 originX = onScreen ? s32(ScreenOrigin(cmod, interlaced).dx / c.magh) : s32(minDx);
    const s32 originY = onScreen ? s32(ScreenOrigin(cmod, interlaced).dy / c.magv / (halfLines ? 2 : 1)) : s32(minDy);
    l.ox[i] = s32(c.dx / c.magh) - originX;
    l.oy[i] = s32(c.dy / c.magv / (halfLines ? 2 : 1)) - originY;
    if (!onScreen) {
      l.width = std::max(l.width, u32(l.ox[i]) + c.width);
      l.height = std::max(l.height, u32(l.oy[i]) + c.height);
    }
  }
  // The picture keeps the size of the larger circuit; a one-line shift of the second circuit (the
  // flicker filter) does not grow it, nor does a moved picture on the television's screen.
  if ((l.c[0].on && l.c[1].on) || onScreen) {
    l.width = std::max(l.c[0].on ? l.c[0].width : 0, l.c[1].on ? l.c[1].width : 0);
    l.height = std::max(l.c[0].on ? l.c[0].height : 0, l.c[1].on ? l.c[1].height : 0);
  }
  gLastWidth = l.width;
  gLastHeight = l.height;
  return true;
}

// MakeLayout with `out` sized to the layout; a picture no circuit shows is filled here.
bool MakePicture(const gs::Gs& g, Picture& out, Layout& l) {
  const bool shown = MakeLayout(g, l);
  out.Resize(l.width, l.height);
  if (!shown) {
    const u8 rgb[3] = {u8(l.bg), u8(l.bg >> 8), u8(l.bg >> 16)};
    u8* o = out.Rgb();
    for (size_t i = 0, n = size_t(out.Width()) * out.Height(); i < n; ++i, o += 3) std::memcpy(o, rgb, 3);
  }
  return shown;
}

// Circuit 1's pixel over the layer below. ALP counts 0xFF as one; a pixel's own alpha counts 0x80
// as one, as the drawing side does.
u32 Merge(const Layout& l, u32 p1, u32 under) {
  const u32 weight = l.mmod ? l.alp : std::min<u32>((p1 >> 24) * 2, 255);
  u32 rgb = 0;
  for (u32 sh = 0; sh < 24; sh += 8) {
    const u32 a = (p1 >> sh) & 0xFF, b = (under >> sh) & 0xFF;
    rgb |= ((a * weight + b * (255 - weight) + 127) / 255) << sh;
  }
  return rgb;
}

// Merge over `count` pixels in place, four at a time in 16-bit lanes: a channel's a * w + b * (255 -
// w) + 127 is at most 65152, and below 65536 x / 255 is (x + 1 + (x >> 8)) >> 8 exactly. Gives
// Merge's RGB; the alpha byte is left undefined (the picture has none).
void MergeRow(const Layout& l, const u32* top, u32* under, u32 count) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), round = _mm_set1_epi16(127),
                one = _mm_set1_epi16(1), fixed = _mm_set1_epi16(s16(l.alp));
  // One pixel pair's channels: weight lanes w (four per pixel), top t, under b.
  auto mix = [&](__m128i w, __m128i t, __m128i b) {
    __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, w), _mm_mullo_epi16(b, _mm_sub_epi16(full, w))), round);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  u32 i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
    __m128i wLo = fixed, wHi = fixed;
    if (!l.mmod) {
      // min(alpha * 2, 255) per pixel, spread over its four lanes.
      const __m128i w32 = _mm_min_epi16(_mm_slli_epi32(_mm_srli_epi32(t, 24), 1), full);
      wLo = _mm_unpacklo_epi32(w32, w32);
      wHi = _mm_unpackhi_epi32(w32, w32);
      wLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(wLo, 0), 0);
      wHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(wHi, 0), 0);
    }
    const __m128i lo = mix(wLo, _mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = mix(wHi, _mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(under + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < count; ++i) under[i] = Merge(l, top[i], under[i]);
}

}  // namespace

namespace {

// One composition, split by rows among the GS's drawing threads (rows depend on nothing but
// their own buffer lines, so any split gives the same picture).
struct ComposeJob {
  const Layout* layout;
  const gs::GsMemory* memory;
  Picture* out;
  u32* rows;               // two rows of RGBA per part
  void* owner;             // the flip it is for, when it runs behind the game's back
  u8* filtered = nullptr;  // when set, the rows go here as the PNG writer's rows instead of to `out`
};

void ComposeRows(void* user, u32 part, u32 parts) {
  const ComposeJob& job = *static_cast<const ComposeJob*>(user);
  const Layout& l = *job.layout;
  const gs::GsMemory& mem = *job.memory;
  const u32 width = l.width;
  u32* under = job.rows + size_t(part) * width * 2;
  u32* top = under + width;
  const u32 y0 = u32(u64(l.height) * part / parts), y1 = u32(u64(l.height) * (part + 1) / parts);
  // Row by row: the lower layer (circuit 2 or the background), then circuit 1 merged over it.
  for (u32 y = y0; y < y1; ++y) {
    std::fill(under, under + width, l.bg);
    u32 b2 = 0, e2 = 0, b1 = 0, e1 = 0;
    if (!l.slbg && CircuitSpan(l.c[1], l.ox[1], s32(y) - l.oy[1], width, b2, e2))
      ReadDisplayRow(mem, l.c[1], b2 - u32(l.ox[1]), y - u32(l.oy[1]), e2 - b2, under + b2);
    if (CircuitSpan(l.c[0], l.ox[0], s32(y) - l.oy[0], width, b1, e1)) {
      ReadDisplayRow(mem, l.c[0], b1 - u32(l.ox[0]), y - u32(l.oy[0]), e1 - b1, top + b1);
      MergeRow(l, top + b1, under + b1, e1 - b1);
    }
    if (job.filtered) {
      FilterRgbaRow(under, width, job.filtered + size_t(y) * FilteredRowBytes(width));
      continue;
    }
    u8* rgb = job.out->Rgb() + size_t(y) * width * 3;
    for (u32 x = 0; x < width; ++x, rgb += 3) {
      const u32 v = under[x];
      rgb[0] = u8(v);
      rgb[1] = u8(v >> 8);
      rgb[2] = u8(v >> 16);
    }
  }
}

}  // namespace

namespace {

// A flip's picture composed behind the game's back: the composition is queued on the GS's
// threads after the frame's primitives and before the next frame's, and the thread that ends it
// hands the picture to the backends. A few flips may be on their way at once. A flip for PNG
// files alone is composed straight into the writer's slot, as the rows it compresses: no picture
// between, and no copy of it.
constexpr u32 kAsyncFrames = 4;
constexpr int kMaxFrameBackends = 4;
struct AsyncFrame {
  Layout layout;
  ComposeJob job{};
  Picture picture;
  PngBackend* rowsFor = nullptr;  // the backend whose slot `filtered` is
  u8* filtered = nullptr;
  u64 frame = 0;
  DisplayBackend* backends[kMaxFrameBackends] = {};
  int backendCount = 0;
  std::atomic<bool> busy{false};
};
AsyncFrame* gAsync = nullptr;
u32 gAsyncNext = 0;
AsyncFrame* gLastAsync = nullptr;  // the last flip's, when it went this way
// The PNG writer whose rows hold the last flip's picture, when it was composed here for it alone.
PngBackend* gLastRows = nullptr;
// Row buffers of the compositions on their way: one queue is drawn at a time, so they share.
u32* gAsyncRows = nullptr;
size_t gAsyncRowsCapacity = 0;

void HandAsyncFrame(void* user) {
  AsyncFrame& f = *static_cast<AsyncFrame*>(static_cast<ComposeJob*>(user)->owner);
  if (f.rowsFor)
    f.rowsFor->QueueRows(f.filtered);
  else
    for (int i = 0; i < f.backendCount; ++i) f.backends[i]->Present(f.picture, f.frame);
  f.busy.store(false);
}

bool AnyAsyncBusy() {
  if (!gAsync) return false;
  for (u32 i = 0; i < kAsyncFrames; ++i)
    if (gAsync[i].busy.load()) return true;
  return false;
}

// The bytes a circuit's rectangle can be read from (pages of at least 64 x 32 pixels, counted from
// the base); all of memory where it wraps.
void CircuitExtent(const Circuit& c, u64 range[2]) {
  const u32 xLast = c.dbx + c.width - 1, yLast = c.dby + c.height - 1;
  const u64 begin = u64(c.fbp) * gs::kPageBytes;
  const u64 end = begin + (u64(yLast) / 32 * c.fbw + xLast / 64 + 1) * gs::kPageBytes;
  if (c.fbw == 0 || xLast >= 2048 || yLast >= 2048 || end > gs::kMemoryBytes) {
    range[0] = 0;
    range[1] = gs::kMemoryBytes;
  } else {
    range[0] = begin;
    range[1] = end;
  }
}

// Queues the flip's composition for `backends` (all PresentsAnywhere); false when it cannot be
// (no host memory), and the caller composes it here.
bool PresentAsync(gs::Gs& g, DisplayBackend* const* backends, int count, u64 frame) {
  if (!gAsync) {
    void* frames = std::malloc(sizeof(AsyncFrame) * kAsyncFrames);
    if (!frames) return false;
    gAsync = static_cast<AsyncFrame*>(frames);
    for (u32 i = 0; i < kAsyncFrames; ++i) new (&gAsync[i]) AsyncFrame();
  }
  AsyncFrame& f = gAsync[gAsyncNext];
  if (f.busy.load()) g.Finish();  // its picture is handed over once the GS has drawn everything
  PngBackend* const png = count == 1 ? dynamic_cast<PngBackend*>(backends[0]) : nullptr;
  const bool shown = png ? MakeLayout(g, f.layout) : MakePicture(g, f.picture, f.layout);
  const u32 width = f.layout.width, parts = g.DrawParts();
  const size_t need = size_t(width) * 2 * parts;
  if ((shown || png) && need > gAsyncRowsCapacity) {
    if (AnyAsyncBusy()) g.Finish();  // their compositions use the rows
    u32* grown = static_cast<u32*>(std::realloc(gAsyncRows, need * sizeof(u32)));
    if (!grown) return false;
    gAsyncRows = grown;
    gAsyncRowsCapacity = need;
  }
  f.filtered = nullptr;
  if (png) {
    // Every slot waiting for its composition or its writer: the GS hands them on first.
    if (!png->HasFreeSlot()) g.Finish();
    f.filtered = png->TakeRows(width, f.layout.height, frame);
    if (!f.filtered) return false;
  }
  f.rowsFor = f.filtered ? png : nullptr;
  gAsyncNext = (gAsyncNext + 1) % kAsyncFrames;
  f.frame = frame;
  f.backendCount = count;
  for (int i = 0; i < count; ++i) f.backends[i] = backends[i];
  f.job = ComposeJob{&f.layout, &g.MemoryAsDrawn(), &f.picture, gAsyncRows, &f, f.filtered};
  f.busy.store(true);
  gLastAsync = &f;
  gLastRows = nullptr;
  if (!shown && !png) {
    // The background colour alone: nothing to compose, but handed over in turn with the rest.
    g.QueueOnDrawThreads([](void*, u32, u32) {}, &HandAsyncFrame, &f.job, nullptr, 0);
    return true;
  }
  u64 reads[2][2];
  u32 ranges = 0;
  for (int i = 0; i < 2; ++i)
    if (f.layout.c[i].on && !(i == 1 && f.layout.slbg)) CircuitExtent(f.layout.c[i], reads[ranges++]);
  g.QueueOnDrawThreads(&ComposeRows, &HandAsyncFrame, &f.job, reads, ranges);
  return true;
}

}  // namespace

void DisplayFinishFrames() {
  if (AnyAsyncBusy()) gs::GsInstance().Finish();
}

void DisplayCompose(const gs::Gs& g, Picture& out) {
  Layout l;
  if (!MakePicture(g, out, l)) return;
  const u32 width = l.width;
  u32* rows = RowBuffers(width * g.DrawParts());
  if (!rows) {
    std::fprintf(stderr, "display: out of host memory for a %u-pixel row\n", width);
    return;
  }
  ComposeJob job{&l, &g.Memory(), &out, rows, nullptr};
  g.RunOnDrawThreads(&ComposeRows, &job);
}

void DisplayComposeReference(const gs::Gs& g, Picture& out) {
  Layout l;
  if (!MakePicture(g, out, l)) return;
  const gs::GsMemory& mem = g.Memory();
  for (u32 y = 0; y < l.height; ++y)
    for (u32 x = 0; x < l.width; ++x) {
      u32 v = l.bg;
      const s32 lx2 = s32(x) - l.ox[1], ly2 = s32(y) - l.oy[1];
      if (l.c[1].on && !l.slbg && lx2 >= 0 && ly2 >= 0 && u32(lx2) < l.c[1].width && u32(ly2) < l.c[1].height)
        ReadDisplayRow(mem, l.c[1], u32(lx2), u32(ly2), 1, &v);
      const s32 lx1 = s32(x) - l.ox[0], ly1 = s32(y) - l.oy[0];
      if (l.c[0].on && lx1 >= 0 && ly1 >= 0 && u32(lx1) < l.c[0].width && u32(ly1) < l.c[0].height) {
        u32 p1 = 0;
        ReadDisplayRow(mem, l.c[0], u32(lx1), u32(ly1), 1, &p1);
        v = Merge(l, p1, v);
      }
      out.SetPixel(x, y, v & 0xFFFFFF);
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
  DisplayFinishFrames();
  // The last picture, when only this backend's rows hold it, is taken before the backend goes.
  if (backend && (gLastRows == backend || (gLastAsync && gLastAsync->rowsFor == backend))) DisplayLastPicture();
  for (DisplayBackend*& slot : gBackends)
    if (slot == backend) {
      backend->Drain();
      slot = nullptr;
    }
}

void DisplayDrain() {
  DisplayFinishFrames();
  for (DisplayBackend* b : gBackends)
    if (b) b->Drain();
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

// Composes the flip straight into a slot of `png`, on the drawing threads while this one waits;
// false when it cannot be (no host memory), and the caller presents a picture.
bool PresentRows(gs::Gs& g, PngBackend& png, u64 frame) {
  g.PrepareReadBack("the displayed picture");
  Layout l;
  MakeLayout(g, l);
  u32* rows = RowBuffers(l.width * g.DrawParts());
  u8* filtered = rows ? png.TakeRows(l.width, l.height, frame) : nullptr;
  if (!filtered) return false;
  ComposeJob job{&l, &g.Memory(), nullptr, rows, nullptr, filtered};
  g.RunOnDrawThreads(&ComposeRows, &job);
  png.QueueRows(filtered);
  return true;
}
}  // namespace

bool DisplayPresent() {
  bool keepGoing = true;
  bool composed = false;
  gs::Gs& g = gs::GsInstance();
  // With drawing on and several GS threads, backends that take the picture on any thread get it
  // composed on the GS's threads, after this frame's primitives, while the game goes on.
  DisplayBackend* wanting[kMaxBackends];
  int wantCount = 0;
  bool anywhere = g.DrawingEnabled() && g.DrawThreads() > 1;
  for (DisplayBackend* b : gBackends)
    if (b && b->WantsPicture()) {
      wanting[wantCount++] = b;
      anywhere = anywhere && b->PresentsAnywhere();
    }
  if (wantCount > 0 && anywhere && PresentAsync(g, wanting, wantCount, gFrames)) {
    for (DisplayBackend* b : gBackends)
      if (b && b->Poll()) keepGoing = false;
    gPictureStale = false;
    ++gFrames;
    return keepGoing;
  }
  gLastAsync = nullptr;
  gLastRows = nullptr;
  PngBackend* const png = wantCount == 1 ? dynamic_cast<PngBackend*>(wanting[0]) : nullptr;
  if (png && PresentRows(g, *png, gFrames)) {
    for (DisplayBackend* b : gBackends)
      if (b && b->Poll()) keepGoing = false;
    gLastRows = png;
    gPictureStale = false;
    ++gFrames;
    return keepGoing;
  }
  for (DisplayBackend* b : gBackends)
    if (b) {
      if (b->WantsPicture()) {
        if (!composed) {
          gs::GsInstance().PrepareReadBack("the displayed picture");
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
  if (gLastAsync) {
    DisplayFinishFrames();
    if (!gLastAsync->rowsFor) return gLastAsync->picture;
    gLastRows = gLastAsync->rowsFor;
    gLastAsync = nullptr;
  }
  // Read back once from the rows; when they are gone, composed from the GS's memory below.
  if (gLastRows) {
    gPictureStale = !gLastRows->LastRowsPicture(gPicture);
    gLastRows = nullptr;
  }
  if (gPictureStale) {
    gs::GsInstance().PrepareReadBack("the displayed picture");
    DisplayCompose(gs::GsInstance(), gPicture);
    gPictureStale = false;
  }
  return gPicture;
}

}  // namespace display
