/*
 * Checks the path from a shape file or raw pixels to engine textures. Images are built in memory
 * and packed by the disc tool's shape writer, then either written to the fixture's host folder and
 * loaded by name through the texture manager, or handed directly to the shape parser. The manager
 * tests cover name lookup, the fallback texture, UV scale, mip chains, alpha conversion and
 * indexed uploads. The parser tests damage or stretch a valid file and compare the result and the
 * logged text.
 */
#include <cstring>
#include <vector>

#include "render/engine/shape.h"
#include "texture_fixture.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace {

using Textures = TextureFixture;

// The byte pattern depends on the level, so a mix-up of levels shows in a comparison. Only the
// indexed types get a palette, where entry i is the opaque grey i: entry 16 is 0xFF101010.
mkdisc::ShapeImage Image(u8 type, u32 w, u32 h, u32 levels = 1) {
  mkdisc::ShapeImage image;
  image.type = type;
  image.width = w;
  image.height = h;
  for (u32 l = 0; l < levels; ++l) {
    mkdisc::Bytes level(ShapeLevelBytes(type, w, h, l));
    for (size_t i = 0; i < level.size(); ++i) level[i] = static_cast<u8>(i * 7 + l);
    image.levels.push_back(level);
  }
  if (type == shape_type::k8Bit || type == shape_type::k4Bit) {
    const u32 n = type == shape_type::k8Bit ? 256 : 16;
    for (u32 i = 0; i < n; ++i) image.palette.push_back(0xFF000000u | i * 0x010101u);
    // The palette is stored as a small image: 16 x 16 for 256 entries, 8 x 2 for 16.
    image.paletteAcross = type == shape_type::k8Bit ? 16 : 8;
    image.paletteRows = type == shape_type::k8Bit ? 16 : 2;
  }
  return image;
}

TEST_F(Textures, NamesIgnoreCaseAndShareOneRecord) {
  WriteFile("gfx/car.ssh", mkdisc::WriteShape({Image(shape_type::k32Bit, 32, 32)}));
  EngineTextureManager::SetFolder("gfx/");
  const u32 before = EngineTextureManager::LoadCount();
  EngineTexture* lower = EngineTextureManager::Load("car", 0);
  EngineTexture* upper = EngineTextureManager::Load("Car", 0);
  EXPECT_EQ(lower, upper);
  EXPECT_NE(lower, EngineTextureManager::NullTexture());
  // Two loads with different case count as one, so the second was answered from the existing
  // record.
  EXPECT_EQ(EngineTextureManager::LoadCount(), before + 1);
  EXPECT_EQ(EngineTextureManager::Find("CAR"), lower);
  EXPECT_EQ(EngineTextureManager::GetId("cAr"), lower->mId);
}

TEST_F(Textures, MissingFileGivesTheNullTextureAndIsTriedAgain) {
  EngineTextureManager::SetFolder("gfx/");
  const u32 before = EngineTextureManager::LoadCount();
  EngineTexture* t = EngineTextureManager::Load("nowhere", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, EngineTextureManager::NullTexture());
  // Only the first 19 characters are compared, so the stored name may go on after them.
  EXPECT_EQ(std::strncmp(t->mpName, "InternalNullTexture", 19), 0);
  EXPECT_EQ(t->mWidth, 32);
  EXPECT_EQ(t->Psm(), tex_psm::k16);
  EXPECT_EQ(EngineTextureManager::Find("nowhere"), nullptr);
  EngineTextureManager::Load("nowhere", 0);
  // A failed load is counted but not filed under its name, so the second call tries again and the
  // count rises by 2.
  EXPECT_EQ(EngineTextureManager::LoadCount(), before + 2);
}

TEST_F(Textures, NonPowerOfTwoSizeScalesUV) {
  WriteFile("odd.ssh", mkdisc::WriteShape({Image(shape_type::k32Bit, 100, 60)}));
  EngineTexture* t = EngineTextureManager::Load("odd", 0);
  // The size is rounded up to powers of two, 128 x 64, and the scales cover the used part: 100 /
  // 128 = 0.78125 and 60 / 64 = 0.9375.
  EXPECT_FLOAT_EQ(t->mUScale, 100.0f / 128.0f);
  EXPECT_FLOAT_EQ(t->mVScale, 60.0f / 64.0f);
  EXPECT_TRUE(t->mState & tex_state::kNonPowerOfTwo);
  EXPECT_EQ(t->Log2Width(), 7u);
  EXPECT_EQ(t->Log2Height(), 6u);
}

// Describes one file and the chain length it should give. The second size is used only with two
// entries.
struct LevelCase {
  const char* name;
  u32 entries;  // 1: one image with stored levels; 2: a second image
  u32 w, h, levels;
  u32 secondW, secondH;
  u32 expectLevels;
};

class MipChains : public Textures, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(MipChains, LevelCount) {
  const LevelCase& c = GetParam();
  std::vector<mkdisc::ShapeImage> entries = {Image(shape_type::k32Bit, c.w, c.h, c.levels)};
  if (c.entries == 2) entries.push_back(Image(shape_type::k32Bit, c.secondW, c.secondH));
  WriteFile(std::string(c.name) + ".ssh", mkdisc::WriteShape(entries));
  EngineTexture* t = EngineTextureManager::Load(c.name, 0);
  EXPECT_EQ(t->LevelCount(), c.expectLevels);
  u32 n = 0;
  // The chain is walked as well, so that LevelCount and the linked records cannot disagree.
  for (EngineTexture* r = t; r; r = r->mpNext) ++n;
  EXPECT_EQ(n, c.expectLevels);
  if (c.expectLevels > 1) {
    EXPECT_EQ(t->mpNext->mId, kTextureIdLevel);
    // The next record is the file's second image if there is one, otherwise the stored level at
    // half the width.
    EXPECT_EQ(t->mpNext->mWidth, c.entries == 2 ? c.secondW : c.w / 2);
  }
}

// Levels with a side below 16 are dropped. The square goes 128, 64, 32, 16 and keeps all four; 16
// x 16 keeps only itself; a second image of 32 x 32 joins the chain, while one of 8 x 8 does not.
INSTANTIATE_TEST_SUITE_P(Textures, MipChains,
                         ::testing::Values(LevelCase{"wide", 1, 64, 32, 4, 0, 0, 2},  // level 1 is 32x16: stop
                                           LevelCase{"square", 1, 128, 128, 4, 0, 0, 4},
                                           LevelCase{"small", 1, 16, 16, 3, 0, 0, 1},
                                           LevelCase{"second", 2, 64, 64, 1, 32, 32, 2},
                                           LevelCase{"tiny", 2, 64, 64, 1, 8, 8, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Textures, CreateFromPixelsIsNamedByNameAndAddress) {
  auto* a = static_cast<u32*>(ee::ArenaAlloc(16 * 16 * 4, 16));
  auto* b = static_cast<u32*>(ee::ArenaAlloc(16 * 16 * 4, 16));
  std::memset(a, 0, 16 * 16 * 4);
  std::memset(b, 0, 16 * 16 * 4);
  EngineTexture* first = EngineTextureManager::CreateFromPixels("pix", 16, 16, a, nullptr, tex_psm::k32, 0);
  // The same name with the same pixel address returns the record that already exists; the same
  // name with another address makes a new one.
  EXPECT_EQ(EngineTextureManager::CreateFromPixels("pix", 16, 16, a, nullptr, tex_psm::k32, 0), first);
  EngineTexture* second = EngineTextureManager::CreateFromPixels("pix", 16, 16, b, nullptr, tex_psm::k32, 0);
  EXPECT_NE(second, first);
  ee::ArenaFree(a);
  ee::ArenaFree(b);
}

TEST_F(Textures, ThirtyTwoBitAlphaIsHalvedRoundingUp) {
  auto* p = static_cast<u32*>(ee::ArenaAlloc(64, 16));
  const u32 alphas[4] = {0xFF, 1, 0x80, 0};
  for (int i = 0; i < 4; ++i) p[i] = alphas[i] << 24 | 0x123456;
  EngineTexture* t = EngineTextureManager::CreateFromPixels("alpha", 4, 1, p, nullptr, tex_psm::k32, 0);
  ASSERT_NE(t->mpPixels, nullptr);
  // The rule works out as (alpha + 1) / 2: 255 gives 128, 1 stays 1 instead of vanishing, and 0
  // stays 0.
  const u8 expect[4] = {0x80, 1, 0x40, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t->mpPixels[i * 4 + 3], expect[i]) << i;
  EXPECT_EQ(p[0] >> 24, 0xFFu);  // the caller's pixels are copied, not changed
  ee::ArenaFree(p);
}

TEST_F(Textures, IndexedTexturesGetPaletteRecordsAndRearrangedUploads) {
  WriteFile("eight.ssh", mkdisc::WriteShape({Image(shape_type::k8Bit, 64, 64)}));
  WriteFile("four.ssh", mkdisc::WriteShape({Image(shape_type::k4Bit, 128, 128)}));
  EngineTexture* eight = EngineTextureManager::Load("eight", tex_flag::kRearrange);
  EXPECT_EQ(eight->Psm(), tex_psm::k8);
  EXPECT_EQ(eight->UploadPsm(), tex_psm::k32);
  // The upload moves the same bytes as 32-bit pixels: 64 x 64 at 8 bits is 4096 bytes, or 32 x 32
  // pixels. The 4-bit 128 x 128 image is 8192 bytes, or 64 x 32.
  EXPECT_EQ(eight->mUploadWidth, 32);
  EXPECT_EQ(eight->mUploadHeight, 32);
  ASSERT_NE(eight->mpSubRecords, nullptr);
  EXPECT_EQ(eight->mpSubRecords[0].mId, kTextureIdSubRecord);
  EXPECT_EQ(eight->mpSubRecords[0].mVramSize, 16);
  EngineTexture* four = EngineTextureManager::Load("four", tex_flag::kRearrange);
  EXPECT_EQ(four->UploadPsm(), tex_psm::k32);
  EXPECT_EQ(four->mUploadWidth, 64);
  EXPECT_EQ(four->mUploadHeight, 32);
  EXPECT_EQ(four->mpSubRecords[0].mVramSize, 4);
  EngineTexture* plain = EngineTextureManager::Load("four", 0);  // found by name: unchanged
  EXPECT_EQ(plain, four);
}

// The message is a fragment that has to appear in the log, so a file refused for a different
// reason fails the test.
struct BadShape {
  const char* name;
  mkdisc::Bytes bytes;
  const char* message;
};

mkdisc::Bytes Valid() { return mkdisc::WriteShape({Image(shape_type::k32Bit, 16, 16)}); }

// Each entry starts from a fresh valid file with one 16 x 16 image and makes one kind of damage,
// so that a single check is responsible for the refusal.
std::vector<BadShape> BadShapes() {
  std::vector<BadShape> out;
  mkdisc::Bytes magic = Valid();
  magic[0] = 'X';
  out.push_back({"magic", magic, "Unsupported shape file type XHPS"});
  mkdisc::Bytes zero = Valid();
  // Byte 8 is the low byte of the image count: 0 here, and 200 in the directory case, far more
  // than the one image the file holds.
  zero[8] = 0;
  out.push_back({"zero", zero, "ShapeCount is Zero"});
  mkdisc::Bytes cut = Valid();
  cut.resize(cut.size() - 32);
  out.push_back({"truncated", cut, "runs past its block"});
  mkdisc::Bytes directory = Valid();
  directory[8] = 200;
  out.push_back({"directory", directory, "directory"});
  mkdisc::Bytes offset = Valid();
  // The two low bytes make the image's offset 0xFFF0 = 65520, far beyond a file with about 1 KB of
  // pixels.
  offset[20] = 0xF0;
  offset[21] = 0xFF;
  out.push_back({"offset", offset, "outside the file"});
  mkdisc::Bytes next = Valid();
  next[32 + 1] = 4;  // a next block 4 bytes on overlaps this header
  out.push_back({"overlap", next, "overlaps"});
  return out;
}

TEST(ShapeLoad, MalformedFilesAreRefusedWithAMessage) {
  for (const BadShape& bad : BadShapes()) {
    SCOPED_TRACE(bad.name);
    std::string log;
    SetDebugTextSink([](int, const char* t, size_t n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &log);
    cSHAPE shape;
    EXPECT_EQ(cSHAPE::Load(&shape, bad.bytes.data(), static_cast<u32>(bad.bytes.size())), 0);
    // The sink is removed before the log it writes to goes out of scope at the end of the pass.
    SetDebugTextSink(nullptr, nullptr);
    EXPECT_NE(log.find(bad.message), std::string::npos) << log;
  }
}

TEST(ShapeLoad, EveryImageTypeRoundTrips) {
  const u8 types[] = {shape_type::k4Bit,  shape_type::k8Bit,     shape_type::k16Bit,    shape_type::k24Bit,
                      shape_type::k32Bit, shape_type::k32BitAlt, shape_type::k32BitHigh};
  for (u8 type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    const mkdisc::ShapeImage image = Image(type, 32, 16, 3);
    // A second image of another type follows, so the first one's levels and palette must end where
    // the next image begins.
    const mkdisc::Bytes file = mkdisc::WriteShape({image, Image(shape_type::k16Bit, 8, 8)});
    cSHAPE shape;
    ASSERT_EQ(cSHAPE::Load(&shape, file.data(), static_cast<u32>(file.size())), 1);
    EXPECT_EQ(shape.mCount, 2);
    EXPECT_EQ(shape.mImageCount, 2);
    EXPECT_EQ(shape.mSlots[0].mImage.mType, type);
    EXPECT_EQ(shape.mSlots[0].mLevelCount, 3u);
    for (u32 l = 0; l < 3; ++l)
      EXPECT_EQ(std::memcmp(shape.mSlots[0].mpLevels[l], image.levels[l].data(), image.levels[l].size()), 0) << l;
    EXPECT_EQ(shape.mSlots[0].mpPalette != nullptr, !image.palette.empty());
    if (type == shape_type::k8Bit) {
      u32 entry;
      // The GS palette layout swaps entries 8 to 15 with 16 to 23, so place 8 holds index 16. The
      // entries are 4 bytes, hence the offset 8 * 4.
      std::memcpy(&entry, shape.mSlots[0].mpPalette + 8 * 4, 4);  // storage place 8 holds index 16
      EXPECT_EQ(entry, 0xFF000000u | 16 * 0x010101u);
    }
  }
}

TEST(ShapeLoad, TooManyLevelsWarnsAndKeepsSeven) {
  mkdisc::ShapeImage image = Image(shape_type::k32Bit, 256, 256, 7);
  // The file holds seven levels but its header claims nine beyond the first. Six extra levels are
  // the limit, so the base and six more remain.
  image.extraLevelsOverride = 9;
  const mkdisc::Bytes file = mkdisc::WriteShape({image});
  std::string log;
  SetDebugTextSink([](int, const char* t, size_t n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &log);
  cSHAPE shape;
  EXPECT_EQ(cSHAPE::Load(&shape, file.data(), static_cast<u32>(file.size())), 1);
  SetDebugTextSink(nullptr, nullptr);
  EXPECT_NE(log.find("cSHAPE:: Warning MipMaps > 6"), std::string::npos);
  EXPECT_EQ(shape.mSlots[0].mLevelCount, 7u);
}

TEST(TexturePitchTable, BytesPerRowByFormat) {
  EXPECT_EQ(TexturePitch(tex_psm::k32, 10), 40u);
  EXPECT_EQ(TexturePitch(tex_psm::k24, 10), 30u);
  EXPECT_EQ(TexturePitch(tex_psm::k16, 10), 20u);
  EXPECT_EQ(TexturePitch(tex_psm::k8, 10), 10u);
  EXPECT_EQ(TexturePitch(tex_psm::k4, 10), 5u);
  // An unknown format gives a pitch of 0.
  EXPECT_EQ(TexturePitch(7, 10), 0u);
  // The hash folds upper and lower case, which is what lets names match in any case. A single
  // letter hashes to its lower-case code.
  EXPECT_EQ(TextureNameHash("Ab"), TextureNameHash("aB"));
  EXPECT_EQ(TextureNameHash("a"), static_cast<u32>('a'));
}

}  // namespace
