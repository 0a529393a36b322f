// The software rasterizer: primitives to pixels, and the GS pixel pipeline.
//
// Coverage: a pixel's sample point is its integer coordinate. Triangles cover a pixel when the
// point is inside, with the top-left rule on edges (exact in 12.4 fixed point); sprites cover
// x0 <= x < x1 and y0 <= y < y1; lines step one pixel per unit of the major axis and leave the last
// pixel to the next segment; a point covers the pixel nearest to it.
//
// Attributes (colour, Z, S/T/Q or U/V) are interpolated from the vertices by plane equations
// evaluated at each pixel's sample point in double precision and truncated; flat shading takes
// the colour of the primitive's last vertex; sprites take colour and Z of their second vertex.
//
// The pipeline, in the hardware's order: scissor, texture (TFX, TCC), alpha test (AFAIL),
// destination alpha test, Z test, alpha blend (COLCLAMP), then the frame write under FBMSK and the
// Z write under ZMSK. Left out: dithering, fog, antialiasing, SCANMSK, PABE, FBA.
//
// Triangles and sprites are drawn a span (up to 64 pixels of a row) at a time: the attributes of
// the span are evaluated together (gs_span.h), then one loop, chosen once per primitive, runs the
// span through the texture and the pipeline. The loops are specialised by texture kind (32-bit,
// 8- or 4-bit through the palette, at level 0; anything else through the general sampler), by
// shading, by wrap mode, and by pipeline (32-bit frame and depth with the common blends in 16-bit
// vector lanes; every other format through the per-pixel pipeline). Points, lines and the
// reference path draw pixel by pixel. Both paths give the same bytes in memory. A Gouraud triangle
// whose vertices have one colour takes the flat loops, and a blend that gives the source colour
// back (A and B alike, D = Cs) the pipeline with no blend: the same pixels, less work.
//
// Sprites go whole rows at a time where nothing depends on a pixel's own neighbourhood: flat fills
// of a 32-bit frame (clears) store each row in pairs of words, and sprites of a 32-bit frame with no
// per-pixel test, flat or textured one texel per pixel (U stepping exactly 16 sixteenths a pixel,
// a PSMCT32 level 0), read each texture row once into a plain array, filter and blend the row in
// vector lanes and store it back in pairs. Both need the buffers they write to be apart from the
// ones they read; where they are not, the span loops draw the sprite.
//
// A primitive can be drawn in bands: a Rasterizer given band k of n draws only the rows y with
// (y / rows) % n == k (rows 8 unless SetBand says otherwise), so n rasterizers of one primitive, one per band, write
// each pixel exactly once and in the same way as a single one (every row's pixels depend on nothing but the row's own
// sample points). The GS's worker threads draw a frame this way.
//
// A Rasterizer lives for one primitive. It keeps small per-thread caches (the row addresses of the
// last texture, the last expanded palette) keyed by everything they depend on.
#pragma once

#include <atomic>

#include "platform/ee/types.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_registers.h"
#include "platform/gs/gs_span.h"
#include "platform/gs/gs_texture.h"

namespace gs {

struct Vertex;

// The registers one primitive draws with, decoded once.
struct DrawState {
  PrimAttr attr;
  // FRAME
  u32 fbp = 0;  // in blocks
  u32 fbw = 0, fpsm = 0, fbmsk = 0;
  // ZBUF
  u32 zbp = 0;  // in blocks
  u32 zpsm = psm::kZ32;
  bool zmsk = false;
  // XYOFFSET (12.4) and SCISSOR (pixels, inclusive)
  u32 ofx = 0, ofy = 0;
  s32 scax0 = 0, scax1 = 0, scay0 = 0, scay1 = 0;
  // TEST
  bool ate = false;
  AlphaTest atst = AlphaTest::kNever;
  u32 aref = 0;
  AlphaFail afail = AlphaFail::kKeep;
  bool date = false, datm = false, zte = false;
  DepthTest ztst = DepthTest::kNever;
  // ALPHA and COLCLAMP
  BlendColour blendA = BlendColour::kSource, blendB = BlendColour::kSource, blendD = BlendColour::kSource;
  BlendAlpha blendC = BlendAlpha::kSource;
  u32 fix = 0;
  bool colclamp = false;
  TextureUnit tex;
  // The newest write stamp of the texture's pages when the GS took this state (GsMemory::StampOf),
  // or 0 where a copy of the texture cannot be kept (Rasterizer::ExpandableTexture).
  u64 texStamp = 0;

  // Decodes the context's registers. `regs` is the GS's register file.
  static DrawState FromRegisters(const u64* regs, const PrimAttr& attr);
};

// Which implementation draws. kFast evaluates attributes a span at a time and runs specialised
// pixel loops for the common states; kReference is the plain per-pixel pipeline the fast path
// must match bit for bit (tests draw the same primitives both ways and compare memory).
enum class RasterPath : u8 { kFast, kReference };

class Rasterizer {
 public:
  Rasterizer(GsMemory& memory, const ClutBuffer& clut, const DrawState& state, RasterPath path = RasterPath::kFast);
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  // Whether the state's texture may be drawn from a copy of its level 0 through its palette
  // (an 8- or 4-bit texture of at most 65536 texels sampled at level 0 only, its pages inside
  // memory and apart from those the state writes); then [begin, end) holds its pages. Such a copy
  // is made on a thread that has drawn as many pixels from the texture as it has texels, and kept
  // while the texture's stamp (DrawState::texStamp) and palette stay.
  static bool ExpandableTexture(const DrawState& state, u64& begin, u64& end);
  // The pages the state's frame buffer (`depth`: its depth buffer) can be written in: [begin, end),
  // end past the memory's end where the buffer wraps. False where it is not written.
  static bool WrittenPages(const DrawState& state, bool depth, u64& begin, u64& end);
  // Turns the copies of indexed textures on or off (on at start; off draws the same pixels from
  // the texture itself); returns the setting before. Set it only while nothing is being drawn.
  static bool KeepTextureCopies(bool on);
  // Copies made since start, on every thread.
  static u64 TextureCopiesMade();

  // Rows in a band, 2^shift: even, so that the two-row sprite fills keep both rows of a pair in one
  // band. 8 rows (one row of 8 x 8 blocks) by default; 32 rows are one row of pages, so that a band
  // shares no 4 KB memory page (32 x 32 pixels of the 32-bit layouts) with another band.
  static constexpr u32 kBandShift = 3;
  static constexpr u32 kBandRows = 1u << kBandShift;
  // Draws only the rows of band `index` of `count` (count 1, the default, draws every row), bands
  // of 2^rowsShift rows (rowsShift at least 1).
  void SetBand(u32 index, u32 count, u32 rowsShift = kBandShift) {
    mBandIndex = index;
    mBandCount = count < 1 ? 1 : count;
    mBandShift = rowsShift < 1 ? 1 : rowsShift;
  }
  // Whether row y is in this rasterizer's band.
  bool RowMine(s64 y) const { return mBandCount == 1 || (u64(y) >> mBandShift) % mBandCount == mBandIndex; }
  // The first row at or after y in this rasterizer's band, and the one after a row of it: the
  // primitives' row loops visit their own rows only, without a division a row.
  s64 FirstRowMine(s64 y) const {
    if (mBandCount == 1) return y;
    while (y < 0 && !RowMine(y)) ++y;  // the bands of negative rows follow the unsigned rule
    if (y < 0) return y;
    const u64 block = u64(y) >> mBandShift, ahead = (mBandIndex + mBandCount - block % mBandCount) % mBandCount;
    return ahead == 0 ? y : s64((block + ahead) << mBandShift);
  }
  s64 NextRowMine(s64 y) const {
    ++y;
    return mBandCount == 1 || (y > 0 && (y & ((s64{1} << mBandShift) - 1)) != 0) ? y : FirstRowMine(y);
  }

  // Edges and planes of one triangle (the same for every band).
  struct TriangleSetup {
    s64 px0, px1, py0, py1;
    s64 ea[3], eb[3], ec[3];
    span::Plane pz, pr, pg, pb, pa, pu, pv, pq;
  };
  // A triangle's set-up shared by the rasterizers of its bands: the first to reach it works it out
  // (state 0 to 1, then 2, or 3 where it covers no pixel), the others take it once it is there and
  // work out their own while it is being made. Its vertices must stay in place while it is used.
  struct SharedTriangle {
    std::atomic<u32> state{0};
    TriangleSetup setup;
  };

  // Draws the primitive of state.attr.type from its VertexCount(type) vertices; a triangle with its
  // set-up in `shared` where that is given.
  void Draw(const Vertex* v, SharedTriangle* shared = nullptr);
  static u32 VertexCount(PrimType type);

  void DrawPoint(const Vertex& v);
  void DrawLine(const Vertex& a, const Vertex& b);
  void DrawTriangle(const Vertex& a, const Vertex& b, const Vertex& c, SharedTriangle* shared = nullptr);
  void DrawSprite(const Vertex& a, const Vertex& b);

  u64 PixelsWritten() const { return mPixels; }
  // Of those, the pixels the whole-row sprite paths drew (tests check the paths are reached).
  u64 RowPixelsWritten() const { return mRowPixels; }
  // And those the wide span loop (groups of eight and four pixels) drew.
  u64 WidePixelsWritten() const { return mWidePixels; }

 private:
  // Colour and texture inputs of one pixel.
  struct Fragment {
    s32 x, y;
    u32 z;
    s32 r, g, b, a;
    // Texture coordinates: U/V in 1/16 texel (fst), or S, T, Q.
    double u, v, q;
  };
  struct Span;  // attributes of a run of pixels in one row (fast path)
  // A thread's span and triangle set-up, kept from one primitive to the next: as locals the
  // compiler's fill of unset locals would write their kilobytes for every primitive and band.
  struct Scratch;
  static Scratch& ThreadScratch();

  void Shade(const Fragment& f);
  // The pipeline after the texture function: tests, blend, writes.
  void ShadeRest(u32 x, u32 y, u32 zIn, s32 r, s32 g, s32 b, s32 a);
  u32 Sample(s32 u16, s32 v16, double q) const;

  // False where the triangle draws nothing (with `band`: nothing in this rasterizer's band).
  bool SetupTriangle(const Vertex& va, const Vertex& vb, const Vertex& vc, TriangleSetup& t, bool band = true) const;
  void ShadeSpan(const Span& span);
  // The whole-row sprite paths; false when the state or the buffers' placement does not allow them.
  bool FillSprite(const Vertex& vb, s64 px0, s64 px1, s64 py0, s64 py1);
  bool DrawSpriteRows(const Vertex& vb, s64 px0, s64 px1, s64 py0, s64 py1, double ua, double dudx, double originX,
                      double wa, double dvdy, double originY);
  // Asks the cache for the frame and depth lines of row y between x0 and x1.
  void Prefetch(u32 y, s64 x0, s64 x1) const;
  template <int kTex, bool kGouraud, int kPipe>
  void ShadeSpanT(const Span& span);
  template <int kTex, bool kGouraud, int kPipe, bool kRepeat>
  void ShadeSpanVec(const Span& span);
#if defined(__x86_64__)
  template <int kTex, bool kGouraud, int kPipe, bool kRepeat>
  __attribute__((target("avx2"))) int ShadeSpanWide(const Span& span, int begin);
#endif
  // Whether ShadeSpanVec may draw groups of pixels at a time for texture kind `tex`.
  bool WideSpanAllowed(int tex) const;
  using SpanFn = void (Rasterizer::*)(const Span&);
  // The span loops for this primitive's state (mSpanFn, mSpanFnOneColour; sets mSpanVec).
  void ChooseSpans();

  // How many of the rows y0..y1 are in this rasterizer's band.
  u64 RowsMine(s64 y0, s64 y1) const;

  GsMemory& mMem;
  const ClutBuffer& mClut;
  u32 mBandIndex = 0, mBandCount = 1, mBandShift = kBandShift;
  const DrawState& mState;
  u32 mZMax;
  u64 mPixels = 0;
  u64 mRowPixels = 0;
  u64 mWidePixels = 0;
  bool mReference = false;
  SpanFn mSpanFn = nullptr;
  SpanFn mSpanFnOneColour = nullptr;  // the flat loop, for Gouraud triangles of one colour
  bool mBlend = false;                // ABE, and a blend that changes the source colour
  bool mSpanVec = false;              // the span loop takes packed colours
  bool mWideSpan = false;             // and draws groups of eight and four pixels (AVX2)
  // Decided once per primitive.
  bool mFrame32 = false;                  // PSMCT32 frame: inline addressing
  bool mZ32 = false;                      // PSMZ32 depth
  bool mNeedLod = false;                  // the level or filter can depend on the LOD
  double mTexScaleU = 0, mTexScaleV = 0;  // STQ to 1/16 texel of level 0
  // A PSMCT32 texture sampled at level 0 only: fetched inline.
  bool mFastTex = false, mFastBilinear = false, mClampU = false, mClampV = false;
  u32 mTexBp = 0, mTexBw = 0;
  s32 mTexUMax = 0, mTexVMax = 0;  // size - 1
  // A PSMT8 or PSMT4 texture sampled at level 0 only: 8 or 4, and its palette as RGBA32.
  u32 mIndexed = 0;
  u32 mPalette[256];
  // Its texels through the palette, row after row (x + (y << tw)), where this thread keeps them.
  const u32* mExpanded = nullptr;
  u64 mExpandGeneration = 0;  // of the thread's copy this rasterizer counts its pixels for (0: none)
  static const u32* ExpandedPalette(const ClutBuffer& clut, const TextureUnit& t);
  // Points mExpanded at this thread's copy of the texture where it has one or makes one now.
  void UseExpandedTexture();

  u32 FastTexel(const u8* data, s32 iu, s32 iv) const;
  u32 FastSample(const u8* data, s32 u16, s32 v16) const;
};

}  // namespace gs
