// Golden frames of the texture and material layer: textured sprites of every texture kind on
// several sort layers, two render-target textures and a clipped font string, drawn through the
// whole frame builder and the software GS, compared with pictures computed here.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "texture_fixture.h"
#include "tools/mkdisc/render/font_writer.h"

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The frame buffer is addressed in pages but ReadPixel takes blocks, and a GS page has 32 blocks.
u32 PassPixel(const SceneContext& c, u32 x, u32 y) {
  return gs::GsInstance().Memory().ReadPixel(gs::psm::kCt32, c.mFramePage * 32u, c.mFrameWidthUnits, x, y);
}

// Writes the pass as a picture for a person to look at; the tests compare GS memory directly and
// do not read the file back. Alpha is masked off.
void SavePass(const SceneContext& c, const std::string& name) {
  display::Picture p;
  p.Resize(static_cast<u32>(c.mWidth), static_cast<u32>(c.mHeight));
  for (u32 y = 0; y < p.Height(); ++y)
    for (u32 x = 0; x < p.Width(); ++x) p.SetPixel(x, y, PassPixel(c, x, y) & 0xFFFFFF);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/" + name).c_str(), p);
}

// Red is in the low byte and blue in the third; alpha is dropped, so comparisons never depend on
// it.
Rgb Split(u32 c) {
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c >> 16 & 0xFF)};
}

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

constexpr u32 kTile = 32;
// These counts fix the tile number ranges: 0 to 13 are 32-bit, 14 to 23 are 8-bit and 24 to 31 are
// 4-bit. The building loop and the checking loop both split on them and must agree.
constexpr int k32BitTiles = 14, k8BitTiles = 10, k4BitTiles = 8;

// Gives each tile its own pattern, used both to fill the texture and to predict the picture. Tile
// 1 at (2, 3) gives red 37 + 16 = 53, green 24 + 11 = 35 and blue (2 ^ 3) * 8 = 8.
Rgb Texel32(int i, u32 x, u32 y) {
  return {static_cast<int>((i * 37 + x * 8) & 0xFF), static_cast<int>((y * 8 + i * 11) & 0xFF),
          static_cast<int>(((x ^ y) * 8) & 0xFF)};
}
// Wraps at 256: tile 9 at (31, 31) gives 31 + 93 + 153 = 277, which becomes index 21.
u32 Index8(int i, u32 x, u32 y) { return (x + y * 3 + static_cast<u32>(i) * 17) & 0xFF; }
u32 Index4(int i, u32 x, u32 y) { return (x / 4 + y / 2 + static_cast<u32>(i)) & 0xF; }
Rgb Palette8(u32 index) {
  return {static_cast<int>(index), static_cast<int>(255 - index), static_cast<int>((index * 5) & 0xFF)};
}
// The tile number sets green, so 4-bit tiles differ in palette as well as in indices. Index 3 of
// tile 2 gives 48, 60, 207; blue stays at 15 or more because the index is at most 15.
Rgb Palette4(int i, u32 index) {
  return {static_cast<int>(index * 16), static_cast<int>((i * 30) & 0xFF), static_cast<int>(255 - index * 16)};
}
// The inverse of Split for channels within 0 to 255; a larger or negative channel would spill into
// its neighbours.
u32 Pack(Rgb c, u32 a = 0xFF) { return u32(c.r) | u32(c.g) << 8 | u32(c.b) << 16 | a << 24; }

// Adds to the texture fixture a list of arena blocks, so that pixel and palette memory handed to
// the texture manager stays alive for the whole test.
class GoldenFrames : public TextureFixture {
 public:
  // Returns uninitialised memory aligned to 16 bytes. The fixture owns it, so tests must not free
  // it themselves.
  template <typename T>
  T* Arena(u32 count) {
    auto* p = static_cast<T*>(ee::ArenaAlloc(count * sizeof(T), 16));
    mBlocks.push_back(p);
    return p;
  }
  // The base teardown runs first, while the pixel blocks still exist; freeing them before it would
  // leave any texture that points at them dangling.
  void TearDown() override {
    TextureFixture::TearDown();
    for (void* p : mBlocks) ee::ArenaFree(p);
  }
  // Sets up the plain state that the exact comparisons rely on; tests that need filtering change
  // it on the returned material.
  s16 Material(EngineTexture* t, s32 layer, s32 value) {
    const s16 m = EngineMaterialManager::Create(t, layer, value);
    EngineMaterialManager::SetFilter(m, 0);
    EngineMaterialManager::SetWrap(m, 0);
    EngineMaterialManager::SetUVCoords(m, 1);
    EngineMaterialManager::SetZTestMethod(m, 1);  // the sprites are drawn at depth 0
    return m;
  }
  EngineTexture* Solid(const char* name, u32 colour) {
    u32* p = Arena<u32>(kTile * kTile);
    for (u32 i = 0; i < kTile * kTile; ++i) p[i] = colour;
    return EngineTextureManager::CreateFromPixels(name, kTile, kTile, p, nullptr, tex_psm::k32, 0);
  }
  std::vector<void*> mBlocks;
};

// Where small tile n goes: a grid of 32 x 32 tiles from (160, 160), eight a row.
u32 TileX(int n) { return 160 + static_cast<u32>(n % 8) * 40; }
// Tile 13 is in column 5 of row 1, at (360, 200). The pitch of 40 leaves 8 pixels between tiles,
// so a sprite that runs over its edge does not reach its neighbour.
u32 TileY(int n) { return 160 + static_cast<u32>(n / 8) * 40; }

// Builds 40 materials, submits one sprite for each in a single frame, then checks sample points
// against the same formulas that filled the textures. Sprites that overlap do so on different
// layers, so the result also depends on the layer order.
TEST_F(GoldenFrames, FortyTexturedMaterialsOnSeveralLayers) {
  // Layer 0: four quadrants from stretched solid textures.
  const u32 quadrant[4] = {0xFF2020E0, 0xFF20E020, 0xFFE02020, 0xFFE0E0E0};  // red, green, blue, white
  std::vector<std::pair<s16, int>> draws;                                    // material, what it draws
  s16 quads[4];
  for (int q = 0; q < 4; ++q) quads[q] = Material(Solid(("quad" + std::to_string(q)).c_str(), quadrant[q]), 0, q);
  // Two render-target textures, refreshed from the main pass at their layers.
  EngineTexture* rt1 = EngineTextureManager::CreateRenderTexture("rt1", 1);
  EngineTexture* rt2 = EngineTextureManager::CreateRenderTexture("rt2", 1);
  const s16 rtm1 = Material(rt1, 2, 0), rtm2 = Material(rt2, 3, 0);
  EngineMaterialManager::SetFilter(rtm1, 1);
  EngineMaterialManager::SetFilter(rtm2, 1);
  // Two mip chains: level 0 and level 1 of different solid colours, drawn so that level 1 is used.
  s16 mips[2];
  // The first chain is red at level 0 and magenta at level 1, the second cyan and then
  // yellow-green, so a sampled pixel tells which level was used.
  for (int i = 0; i < 2; ++i) {
    u32* l0 = Arena<u32>(64 * 64);
    u32* l1 = Arena<u32>(32 * 32);
    for (u32 k = 0; k < 64 * 64; ++k) l0[k] = 0xFF000000u | (i ? 0x00FFFF00u : 0x000000FFu);
    for (u32 k = 0; k < 32 * 32; ++k) l1[k] = 0xFF000000u | (i ? 0x0000FF80u : 0x00FF00FFu);
    EngineTexture* t = EngineTextureManager::CreateFromPixels(("mip" + std::to_string(i)).c_str(), 64, 64, l0, nullptr,
                                                              tex_psm::k32, 0);
    EngineTexture* level = EngineTextureManager::CreateFromPixels(("mipl" + std::to_string(i)).c_str(), 32, 32, l1,
                                                                  nullptr, tex_psm::k32, 0);
    // The second level is a texture of its own, marked as a level, linked behind the first, and
    // counted by writing 2 into the three-bit level field of the format.
    level->mId = kTextureIdLevel;
    t->mpNext = level;
    t->mFormat = (t->mFormat & ~(7u << tex_format::kLevelsShift)) | 2u << tex_format::kLevelsShift;
    mips[i] = Material(t, 5, 0);
    // The material record has its own level count, set here separately from the one in the texture
    // format.
    EngineMaterialManager::GetRecord(mips[i])->mLevelCount = 2;
    EngineMaterialManager::SetFilter(mips[i], 2);  // nearest, nearest level
    EngineMaterialManager::SetMipBias(mips[i], 8.8f);
  }
  // 32 small tiles: 32-bit, 8-bit and 4-bit, some rearranged, on layers 10 to 49.
  std::vector<s16> tiles;
  for (int n = 0; n < k32BitTiles + k8BitTiles + k4BitTiles; ++n) {
    EngineTexture* t = nullptr;
    const std::string name = "tile" + std::to_string(n);
    if (n < k32BitTiles) {
      u32* p = Arena<u32>(kTile * kTile);
      for (u32 y = 0; y < kTile; ++y)
        for (u32 x = 0; x < kTile; ++x) p[y * kTile + x] = Pack(Texel32(n, x, y));
      t = EngineTextureManager::CreateFromPixels(name.c_str(), kTile, kTile, p, nullptr, tex_psm::k32, 0);
    } else if (n < k32BitTiles + k8BitTiles) {
      const int i = n - k32BitTiles;
      u8* p = Arena<u8>(kTile * kTile);
      u32* pal = Arena<u32>(256);
      for (u32 y = 0; y < kTile; ++y)
        for (u32 x = 0; x < kTile; ++x) p[y * kTile + x] = static_cast<u8>(Index8(i, x, y));
      // The GS reads a 256-entry palette with entries 8 to 15 and 16 to 23 swapped in every group
      // of 32. Bits 3 and 4 of the index trade places: entry 8 is stored at 16, 16 at 8, and 24
      // stays at 24.
      for (u32 k = 0; k < 256; ++k) pal[(k & ~0x18u) | (k & 0x08) << 1 | (k & 0x10) >> 1] = Pack(Palette8(k));
      // Odd tiles are also rearranged. The expected picture is the same for both kinds, so
      // rearranging must not change what is drawn.
      t = EngineTextureManager::CreateFromPixels(name.c_str(), kTile, kTile, p, pal, tex_psm::k8,
                                                 tex_flag::kHalvePaletteAlpha | (i & 1 ? tex_flag::kRearrange : 0));
    } else {
      const int i = n - k32BitTiles - k8BitTiles;
      // Two texels share a byte, the left one in the low four bits, so a tile takes 512 bytes.
      u8* p = Arena<u8>(kTile * kTile / 2);
      u32* pal = Arena<u32>(16);
      for (u32 y = 0; y < kTile; ++y)
        for (u32 x = 0; x < kTile; x += 2)
          p[(y * kTile + x) / 2] = static_cast<u8>(Index4(i, x, y) | Index4(i, x + 1, y) << 4);
      for (u32 k = 0; k < 16; ++k) pal[k] = Pack(Palette4(i, k));
      t = EngineTextureManager::CreateFromPixels(name.c_str(), kTile, kTile, p, pal, tex_psm::k4,
                                                 tex_flag::kHalvePaletteAlpha | (i & 1 ? tex_flag::kRearrange : 0));
    }
    // With n below 32 every tile gets a layer of its own, 10 to 41.
    tiles.push_back(Material(t, 10 + n % 40, 0));
  }
  EXPECT_EQ(4 + 2 + 2 + static_cast<int>(tiles.size()), 40);

  // The context must be added before the render targets are tied to it and before any sprite is
  // submitted, since both work on a context of this frame.
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c);
  EngineTexture::SetRenderTargetChain(rt1, &Scene::State().mContexts[c], 64, 64, tex_psm::k32);
  EngineTexture::SetRenderTargetChain(rt2, &Scene::State().mContexts[c], 32, 32, tex_psm::k32);
  // Bit 0 of q selects the right half and bit 1 the lower half, so quadrant 2 is bottom left.
  for (int q = 0; q < 4; ++q) {
    const f32 x = (q & 1) ? 256.0f : 0.0f, y = (q & 2) ? 256.0f : 0.0f;
    // In GS modulation 0x80 stands for one, so this colour leaves the texture's own colour
    // unchanged.
    Scene::SubmitSprite(quads[q], x, y, x + 256, y + 256, 0, 0, kTile, kTile, 0, 0x80808080u);
  }
  Scene::SubmitSprite(rtm1, 16, 16, 80, 80, 0, 0, 64, 64, 0, 0x80808080u);
  Scene::SubmitSprite(rtm2, 100, 16, 132, 48, 0, 0, 32, 32, 0, 0x80808080u);
  for (int i = 0; i < 2; ++i)
    Scene::SubmitSprite(mips[i], 160 + i * 40.0f, 100, 192 + i * 40.0f, 132, 0, 0, 64, 64, 0, 0x80808080u);
  for (size_t n = 0; n < tiles.size(); ++n) {
    const f32 x = static_cast<f32>(TileX(static_cast<int>(n))), y = static_cast<f32>(TileY(static_cast<int>(n)));
    Scene::SubmitSprite(tiles[n], x, y, x + kTile, y + kTile, 0, 0, kTile, kTile, 0, 0x80808080u);
  }
  // A copy is taken before EndFrame, so the later reads keep this pass's page and size whatever
  // happens to the scene state.
  const SceneContext pass = Scene::State().mContexts[c];
  Scene::EndFrame(1);
  // GS memory may only be read once the frame has finished drawing.
  Scene::WaitIdle();
  SavePass(pass, "golden_textured_materials.png");
  EXPECT_GE(Scene::State().mUploadCount, 1u);

  int misses = 0;
  // Reports the first eight mismatches in full and only counts the others, so one broken texture
  // does not flood the log; the final check on misses still fails for any of them.
  auto expect = [&](u32 x, u32 y, Rgb want, int tolerance, const char* what) {
    const Rgb got = Split(PassPixel(pass, x, y));
    if (!Near(got, want, tolerance) && ++misses <= 8)
      ADD_FAILURE() << what << " at " << x << "," << y << ": got " << got.r << " " << got.g << " " << got.b << " want "
                    << want.r << " " << want.g << " " << want.b;
  };
  // Quadrants outside everything drawn later.
  expect(8, 300, Split(quadrant[2]), 2, "quadrant");
  expect(500, 500, Split(quadrant[3]), 2, "quadrant");
  expect(500, 8, Split(quadrant[1]), 2, "quadrant");
  // Small tiles, texel for texel.
  for (size_t n = 0; n < tiles.size(); ++n) {
    // A step of 3 samples 11 by 11 points in each tile.
    for (u32 y = 0; y < kTile; y += 3)
      for (u32 x = 0; x < kTile; x += 3) {
        Rgb want;
        const int i = static_cast<int>(n);
        if (i < k32BitTiles)
          want = Texel32(i, x, y);
        else if (i < k32BitTiles + k8BitTiles)
          want = Palette8(Index8(i - k32BitTiles, x, y));
        else
          want = Palette4(i - k32BitTiles - k8BitTiles, Index4(i - k32BitTiles - k8BitTiles, x, y));
        expect(TileX(i) + x, TileY(i) + y, want, 1, "tile");
      }
  }
  // Mip chains show their level 1.
  expect(170, 110, Rgb{255, 0, 255}, 2, "mip 0");
  // Level 0 would show 0, 255, 255 here.
  expect(210, 110, Rgb{128, 255, 0}, 2, "mip 1");
  // Render targets: the quadrants as they stood before their layers, scaled down.
  expect(16 + 8, 16 + 8, Split(quadrant[0]), 8, "rt1");
  // rt1 is the 512-pixel pass at one eighth, so its point (56, 8) stands for (448, 64), in the
  // green quadrant. The tolerance is wider because scaling and filtering blend colours.
  expect(16 + 56, 16 + 8, Split(quadrant[1]), 8, "rt1");
  expect(16 + 8, 16 + 56, Split(quadrant[2]), 8, "rt1");
  expect(16 + 56, 16 + 56, Split(quadrant[3]), 8, "rt1");
  // rt2 is at one sixteenth: (26, 6) stands for (416, 96).
  expect(100 + 26, 16 + 6, Split(quadrant[1]), 8, "rt2");
  expect(100 + 6, 16 + 26, Split(quadrant[2]), 8, "rt2");
  expect(100 + 26, 16 + 26, Split(quadrant[3]), 8, "rt2");
  EXPECT_EQ(misses, 0);
}

// Draws the same string twice, first unclipped as the reference and then clipped, and compares the
// two pixel by pixel, so no stored picture of the glyphs is needed.
TEST_F(GoldenFrames, FontStringClippedToARectangle) {
  mkdisc::FontContent content;
  std::string error;
  ASSERT_TRUE(mkdisc::RasteriseFont(mkdisc::kSansBoldFontPath, 24, content, error)) << error;
  WriteFile("fonts/test24.sfn", mkdisc::WriteFont(content));
  FONT font;
  ASSERT_EQ(FONT::Load(&font, "fonts/test24.sfn", 0, 40), 1);
  EXPECT_EQ(font.mTextureWidth, 256);
  // Draws one whole frame and returns the clip codes with the top 80 rows of the pass, which is
  // where the string lies.
  auto draw = [&](const FontRect* clip) {
    Scene::BeginFrame();
    const s32 c = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
    Scene::SetCurrentContext(c);
    const s32 codes = FONT::DrawText(&font, 40, 40, 0x80808080u, clip, "Clip Me 0123", nullptr, -1);
    const SceneContext pass = Scene::State().mContexts[c];
    Scene::EndFrame(1);
    Scene::WaitIdle();
    std::vector<u32> out(512 * 80);
    for (u32 y = 0; y < 80; ++y)
      for (u32 x = 0; x < 512; ++x) out[y * 512 + x] = PassPixel(pass, x, y) & 0xFFFFFF;
    if (clip) SavePass(pass, "golden_font_clipped.png");
    return std::make_pair(codes, out);
  };
  const auto [freeCodes, whole] = draw(nullptr);
  EXPECT_EQ(freeCodes, 0);
  int ink = 0;
  for (u32 p : whole) ink += (p & 0xFF) > 0x80;
  // Guards the comparison below: two empty pictures would otherwise agree.
  EXPECT_GT(ink, 300);
  const FontRect clip{60, 30, 130, 70};
  const auto [codes, clipped] = draw(&clip);
  // The string starts at x 40 and runs past 130, so it is cut on the right; it starts at y 40,
  // below the clip's top at 30, so nothing is cut above.
  EXPECT_TRUE(codes & kClipRight);
  EXPECT_FALSE(codes & kClipAbove);
  int inside = 0, outsideInk = 0, differ = 0;
  for (u32 y = 0; y < 80; ++y)
    for (u32 x = 0; x < 512; ++x) {
      const bool in = x >= 61 && x < 130 && y >= 31 && y < 70;
      // A band of a few pixels around the clip border is judged neither as inside nor as outside,
      // since rounding and filtering may go either way there.
      const bool edge = x >= 58 && x <= 132 && y >= 28 && y <= 72 && !in;
      if (in) {
        ++inside;
        const Rgb a = Split(whole[y * 512 + x]), b = Split(clipped[y * 512 + x]);
        differ += !Near(a, b, 24);
      } else if (!edge) {
        outsideInk += clipped[y * 512 + x] != 0;
      }
    }
  EXPECT_EQ(outsideInk, 0);
  // The inside area is 69 by 39 = 2691 pixels, so up to 53 may differ by more than 24 in a
  // channel, which leaves room for glyphs resampled at the cut.
  EXPECT_LE(differ, inside / 50);
  FONT::Destroy(&font, 0);
}

}  // namespace
