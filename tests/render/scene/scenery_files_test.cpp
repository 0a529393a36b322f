// The circuit's scenery files as the sample disc writes them, read back by the program's checks:
// every placement, barrier, shadow and lamp round-trips; malformed containers are refused with a
// message; split placement classes are refused; the start lamps' fades and the placements'
// level choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug_output.h"
#include "render/scene/object_render.h"
#include "render/scene/placed_models.h"
#include "render/scene/placement_file.h"
#include "render/scene/start_light_render.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/scenery/scenery_layout.h"
#include "tools/mkdisc/scenery/scenery_models.h"
#include "tools/mkdisc/scenery/scenery_writers.h"

namespace {

using testsupport::ArenaCopy;

// The debug text printed while the object lives.
class CapturedText {
 public:
  // The sink is registered with this object as its user pointer, and the destructor unregisters it
  // by setting null instead of putting back an earlier sink. So only one capture may be live at a
  // time, and it must be constructed before the call whose messages a test wants to read.
  CapturedText() { SetDebugTextSink(&CapturedText::Sink, this); }
  ~CapturedText() { SetDebugTextSink(nullptr, nullptr); }
  const std::string& Text() const { return mText; }

 private:
  // Appends by length, so the text needs no terminator, and a message printed in several pieces
  // ends up joined in one string.
  static void Sink(int, const char* text, size_t size, void* user) {
    static_cast<CapturedText*>(user)->mText.append(text, size);
  }
  std::string mText;
};

// Follows two addresses: the table is an array of record addresses, not of records. Use it only
// after the relocation has succeeded and with i below the header's count. Neither the index nor
// the choice of T is checked here.
template <typename T>
const T& RecordAt(const Addr32<Addr32<u8>>& table, u32 i) {
  return *reinterpret_cast<const T*>(table.Get()[i].Get());
}

// The parameter picks the pit side: false is the original layout and true the mirrored one, so
// each TEST_P below runs once for both.
class SceneryFiles : public ::testing::TestWithParam<bool> {
 protected:
  // Returns a reference because the tests keep pointers into the layout, such as
  // &Layout().mObjects, across further calls.
  const mkdisc::SceneryLayout& Layout() const { return mkdisc::SampleScenery(GetParam()); }
};

TEST_P(SceneryFiles, ObjectsAndTreesReadBackAsTheLayoutPlacedThem) {
  // One container with what it should hold. The order of models matters: a record's model index is
  // looked up in it directly.
  struct Case {
    std::vector<u8> bytes;
    const std::vector<mkdisc::SceneryPlacement>* placements;
    std::vector<mkdisc::SceneryModelId> models;
  };
  const Case cases[] = {
      {mkdisc::WriteSampleObjects(Layout()), &Layout().mObjects, mkdisc::SampleObjectModels(Layout())},
      {mkdisc::WriteSampleTrees(Layout()), &Layout().mTrees, mkdisc::SampleTreeModels(Layout())},
  };
  for (const Case& c : cases) {
    // The relocation turns the container's offsets into addresses within the block, so it works on
    // a copy and the header's tables are read only afterwards.
    ArenaCopy copy(c.bytes);
    ASSERT_TRUE(PlacementFileRelocate(copy.Data(), copy.Size(), kPlacementMagic, sizeof(PlacementRecord), "TEST"));
    const auto* h = reinterpret_cast<const PlacementFileHeader*>(copy.Data());
    // Asserted, not just expected, because both counts bound the loops below, which index the
    // layout's placements and the model list with them.
    ASSERT_EQ(h->mRecordCount, c.placements->size());
    ASSERT_EQ(h->mNameCount, c.models.size());
    for (u32 m = 0; m < h->mNameCount; ++m)
      EXPECT_STREQ(h->mNames.Get()[m].Get(), mkdisc::SceneryModelName(c.models[m]));
    for (u32 i = 0; i < h->mRecordCount; ++i) {
      const auto& r = RecordAt<PlacementRecord>(h->mRecords, i);
      const mkdisc::SceneryPlacement& p = (*c.placements)[i];
      // The model word carries the index and the class flags together. The mask takes out the
      // index, which points into the name table just matched against the models.
      EXPECT_EQ(c.models[r.mModel & kPlacementModelMask], p.mModel) << i;
      // Row 3 of the matrix holds the translation. Only its x and z are compared with the layout.
      EXPECT_FLOAT_EQ(r.mMatrix[3][0], p.mPosition[0]);
      EXPECT_FLOAT_EQ(r.mMatrix[3][2], p.mPosition[2]);
      EXPECT_FLOAT_EQ(r.mLodDistance, p.mLodDistance);
      // All bits outside the index are compared as a whole, so a stray flag fails as well as a
      // missing one. A placement that is neither barrier nor marker must have none.
      const u32 classBits = r.mModel & ~kPlacementModelMask;
      const u32 expected = p.mClass == mkdisc::PlacementClass::kBarrier  ? kPlacementBarrier
                           : p.mClass == mkdisc::PlacementClass::kMarker ? kPlacementMarker
                                                                         : 0u;
      EXPECT_EQ(classBits, expected) << i;
    }
  }
}

TEST_P(SceneryFiles, BarriersShadowsAndLampsReadBack) {
  ArenaCopy barriers(mkdisc::WriteSampleBarriers(Layout()));
  ASSERT_TRUE(BarrierFileRelocate(barriers.Data(), barriers.Size(), "TEST"));
  const auto* b = reinterpret_cast<const BarrierFileHeader*>(barriers.Data());
  ASSERT_EQ(b->mBarrierCount, Layout().mBarriers.size());
  // A lower bound keeps the loop below from passing on an empty or nearly empty layout.
  ASSERT_GT(b->mBarrierCount, 50u);
  ASSERT_EQ(b->mModelCount, 1u);
  EXPECT_STREQ(b->mModels.Get()[0].Get(), mkdisc::SceneryModelName(mkdisc::SceneryModelId::kBarrierWall));
  for (u32 i = 0; i < b->mBarrierCount; ++i) {
    const auto& r = RecordAt<BarrierRecord>(b->mBarriers, i);
    EXPECT_FLOAT_EQ(r.mMatrix[3][0], Layout().mBarriers[i].mPosition[0]);
    EXPECT_FLOAT_EQ(r.mMatrix[3][2], Layout().mBarriers[i].mPosition[2]);
    // The texture is only checked to be a valid index, while the model must be 0 because the file
    // names a single model.
    EXPECT_LT(r.mTexture, b->mTextureCount);
    EXPECT_EQ(r.mModel, 0u);
  }

  ArenaCopy shadows(mkdisc::WriteSampleShadows(Layout()));
  // Shadows share the placement container but have their own magic and record size, and here the
  // name table is what the texture indices point into.
  ASSERT_TRUE(PlacementFileRelocate(shadows.Data(), shadows.Size(), kShadowMagic, sizeof(ShadowRecord), "TEST"));
  const auto* s = reinterpret_cast<const PlacementFileHeader*>(shadows.Data());
  ASSERT_EQ(s->mRecordCount, Layout().mShadows.size());
  ASSERT_GT(s->mRecordCount, 0u);
  for (u32 i = 0; i < s->mRecordCount; ++i) {
    const auto& r = RecordAt<ShadowRecord>(s->mRecords, i);
    EXPECT_LT(r.mTexture, s->mNameCount);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(r.mMin[k], Layout().mShadows[i].mMin[k]);
    // The projection must survive bit for bit, unlike the floats above, which are compared with a
    // small tolerance.
    EXPECT_EQ(std::memcmp(r.mProjection, Layout().mShadows[i].mProjection, sizeof r.mProjection), 0);
  }

  const std::vector<u8> lampBytes = mkdisc::WriteSampleStartLights(Layout());
  // The lamp file is checked in place, with no relocation, and its bytes are then read directly as
  // the file structure.
  ASSERT_TRUE(STARTLIGHTRENDER::Check(lampBytes.data(), static_cast<u32>(lampBytes.size())));
  const auto* lamps = reinterpret_cast<const StartLightFile*>(lampBytes.data());
  for (u32 i = 0; i < kStartLamps; ++i)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(lamps->mLamps[i][c][k], Layout().mLamps[i][c][k]);
}

TEST_P(SceneryFiles, TheObjectClassesComeInOrderWithMarkersLast) {
  // The module addresses each class from its first placement: the writer keeps them in runs.
  const auto& objects = Layout().mObjects;
  u32 markers = 0, barriers = 0;
  // Comparing neighbours is enough: if the class value never falls, each class forms a single run.
  // Classes 0, 0, 1, 2 pass, while 0, 1, 0 fails at the last pair.
  for (size_t i = 1; i < objects.size(); ++i)
    EXPECT_LE(static_cast<u32>(objects[i - 1].mClass), static_cast<u32>(objects[i].mClass)) << i;
  for (const auto& p : objects) {
    markers += p.mClass == mkdisc::PlacementClass::kMarker;
    barriers += p.mClass == mkdisc::PlacementClass::kBarrier;
  }
  // Both classes must occur, or the order check above would say nothing about them.
  EXPECT_GT(markers, 0u);
  EXPECT_GT(barriers, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothPitSides, SceneryFiles, ::testing::Bool());

TEST(SceneryContainers, TheMirroredObjectsStandOppositeTheirOriginals) {
  const auto& right = mkdisc::SampleScenery(false).mObjects;
  const auto& left = mkdisc::SampleScenery(true).mObjects;
  ASSERT_EQ(right.size(), left.size());
  // Mirroring negates x and keeps z, and both layouts list their objects in the same order, so
  // index i names the same object in each: x = 12 on one side is x = -12 on the other.
  for (size_t i = 0; i < right.size(); ++i) {
    EXPECT_EQ(right[i].mModel, left[i].mModel);
    EXPECT_NEAR(left[i].mPosition[0], -right[i].mPosition[0], 1e-3f);
    EXPECT_NEAR(left[i].mPosition[2], right[i].mPosition[2], 1e-3f);
  }
}

// A container with its header's fields changed.
struct Mutation {
  const char* name;
  // A plain function pointer, so the lambdas must capture nothing. It takes the vector itself so
  // that a mutation can also change the length.
  void (*apply)(std::vector<u8>& bytes);
};

// Copies four bytes because the byte offset need not be aligned for a u32. The caller must keep at
// + 4 within the vector, since nothing checks it.
void SetWord(std::vector<u8>& bytes, u32 at, u32 value) { std::memcpy(bytes.data() + at, &value, 4); }
u32 Word(const std::vector<u8>& bytes, u32 at) {
  u32 v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Byte offsets in the header changed here: 4 is the size, 8 the name count, 12 the name table, 16
// the record count, 20 the record table and 32 the tree.
const Mutation kPlacementMutations[] = {
    {"bad magic", [](std::vector<u8>& b) { b[3] = '4'; }},
    {"size beyond the block", [](std::vector<u8>& b) { SetWord(b, 4, Word(b, 4) + 16); }},
    {"cut short", [](std::vector<u8>& b) { b.resize(b.size() / 2); }},
    {"shorter than the header", [](std::vector<u8>& b) { b.resize(20); }},
    {"names past the end", [](std::vector<u8>& b) { SetWord(b, 12, static_cast<u32>(b.size()) - 4); }},
    {"too many names", [](std::vector<u8>& b) { SetWord(b, 8, 0x10000000u); }},
    {"records over the header", [](std::vector<u8>& b) { SetWord(b, 20, 4); }},
    {"too many records", [](std::vector<u8>& b) { SetWord(b, 16, Word(b, 16) * 1000); }},
    {"a record past the end", [](std::vector<u8>& b) { SetWord(b, Word(b, 20), static_cast<u32>(b.size()) - 16); }},
    {"a name without its end",
     [](std::vector<u8>& b) {
       // Two steps lead to the first name: the word at 12 locates the table, and the table's first
       // entry locates the text. Every zero byte from there to the end is replaced, so no later
       // terminator can end the name.
       const u32 at = Word(b, Word(b, 12));
       for (u32 i = at; i < b.size(); ++i)
         if (b[i] == 0) b[i] = 'x';
     }},
    {"the tree past the end", [](std::vector<u8>& b) { SetWord(b, 32, static_cast<u32>(b.size()) - 8); }},
};

TEST(SceneryContainers, MalformedPlacementContainersAreRefusedWithAMessage) {
  const std::vector<u8> good = mkdisc::WriteSampleObjects(mkdisc::SampleScenery(false));
  for (const Mutation& m : kPlacementMutations) {
    // Each mutation starts from the good bytes again, so a refusal is due to that one change. The
    // copy takes the mutated length, so a shortened block still carries the old size in its
    // header.
    std::vector<u8> bytes = good;
    m.apply(bytes);
    ArenaCopy copy(bytes);
    CapturedText text;
    EXPECT_FALSE(PlacementFileRelocate(copy.Data(), copy.Size(), kPlacementMagic, sizeof(PlacementRecord), "TEST"))
        << m.name;
    // The label passed to the relocation must appear in the message, which tells a reader which
    // file was refused.
    EXPECT_NE(text.Text().find("TEST"), std::string::npos) << m.name;
  }
  // An empty table's offset is never followed, wherever it points: the table is then absent.
  std::vector<u8> empty = mkdisc::WritePlacementContainer(kPlacementMagic, {}, {}, false);
  // Both counts are zero in this container, so these wild offsets must not cause a refusal. The
  // relocation has to leave both addresses null.
  SetWord(empty, 12, 0xFFFFFFF0u);
  SetWord(empty, 20, 0x7FFFFFF0u);
  ArenaCopy emptyCopy(empty);
  ASSERT_TRUE(
      PlacementFileRelocate(emptyCopy.Data(), emptyCopy.Size(), kPlacementMagic, sizeof(PlacementRecord), "TEST"));
  EXPECT_FALSE(reinterpret_cast<const PlacementFileHeader*>(emptyCopy.Data())->mNames);
  EXPECT_FALSE(reinterpret_cast<const PlacementFileHeader*>(emptyCopy.Data())->mRecords);

  // An intact container of another kind must be refused too when it is read as objects.
  ArenaCopy shadowsAsObjects(mkdisc::WriteSampleShadows(mkdisc::SampleScenery(false)));
  EXPECT_FALSE(PlacementFileRelocate(shadowsAsObjects.Data(), shadowsAsObjects.Size(), kPlacementMagic,
                                     sizeof(PlacementRecord), "TEST"));
}

TEST(SceneryContainers, MalformedBarrierAndLampFilesAreRefused) {
  const std::vector<u8> good = mkdisc::WriteSampleBarriers(mkdisc::SampleScenery(false));
  // In the barrier header, byte 20 holds the offset of the barrier table and byte 24 the texture
  // count.
  const Mutation mutations[] = {
      {"bad magic", [](std::vector<u8>& b) { b[0] = 'X'; }},
      {"cut short", [](std::vector<u8>& b) { b.resize(b.size() - 200); }},
      {"barriers past the end", [](std::vector<u8>& b) { SetWord(b, 20, static_cast<u32>(b.size()) - 4); }},
      {"too many textures", [](std::vector<u8>& b) { SetWord(b, 24, 0x01000000u); }},
      {"a barrier past the end", [](std::vector<u8>& b) { SetWord(b, Word(b, 20), static_cast<u32>(b.size()) - 64); }},
  };
  for (const Mutation& m : mutations) {
    std::vector<u8> bytes = good;
    m.apply(bytes);
    ArenaCopy copy(bytes);
    CapturedText text;
    EXPECT_FALSE(BarrierFileRelocate(copy.Data(), copy.Size(), "TEST")) << m.name;
    EXPECT_FALSE(text.Text().empty()) << m.name;
  }
  std::vector<u8> lamps = mkdisc::WriteSampleStartLights(mkdisc::SampleScenery(false));
  EXPECT_TRUE(STARTLIGHTRENDER::Check(lamps.data(), static_cast<u32>(lamps.size())));
  // The size must match exactly: four bytes too few and one too many both fail. The extra byte is
  // removed again before the magic is damaged, so that the last check tests the magic alone.
  EXPECT_FALSE(STARTLIGHTRENDER::Check(lamps.data(), static_cast<u32>(lamps.size()) - 4));
  lamps.push_back(0);
  EXPECT_FALSE(STARTLIGHTRENDER::Check(lamps.data(), static_cast<u32>(lamps.size())));
  lamps.pop_back();
  lamps[1] = 'Q';
  EXPECT_FALSE(STARTLIGHTRENDER::Check(lamps.data(), static_cast<u32>(lamps.size())));
}

TEST(SceneryContainers, ObjectsWhoseClassesAreSplitAreRefused) {
  const mkdisc::SceneryLayout& layout = mkdisc::SampleScenery(false);
  // A barrier-class object moved to the end, after the markers: its class is then two runs.
  std::vector<mkdisc::SceneryPlacement> placements = layout.mObjects;
  for (size_t i = 0; i < placements.size(); ++i)
    if (placements[i].mClass == mkdisc::PlacementClass::kBarrier) {
      // Copied before the erase, which shifts the later elements down over it. The loop stops
      // right after, having moved one object: barrier, barrier, marker becomes barrier, marker,
      // barrier.
      const mkdisc::SceneryPlacement moved = placements[i];
      placements.erase(placements.begin() + static_cast<std::ptrdiff_t>(i));
      placements.push_back(moved);
      break;
    }
  const auto models = mkdisc::SampleObjectModels(layout);
  std::vector<std::string> names;
  for (auto m : models) names.push_back(mkdisc::SceneryModelName(m));
  std::vector<mkdisc::Bytes> records;
  for (const auto& p : placements) {
    // The search has no end check. It relies on the model list covering every placement, which
    // still holds because the move changed only the order.
    u32 index = 0;
    while (models[index] != p.mModel) ++index;
    const PlacementRecord r = mkdisc::MakePlacementRecord(p, 0);
    PlacementRecord with = r;
    // The record was made with index 0, so its model word is replaced by one that packs the real
    // index with the class.
    with.mModel = mkdisc::PlacementModelWord(p, index);
    const u8* b = reinterpret_cast<const u8*>(&with);
    records.emplace_back(b, b + sizeof with);
  }
  // Everything but the order is well formed, so the refusal must come from the class check, as the
  // word "split" in the message confirms. A failed parse must also leave no object list behind.
  ArenaCopy copy(mkdisc::WritePlacementContainer(kPlacementMagic, names, records, true));
  OBJECTRENDER objects;
  CapturedText text;
  EXPECT_FALSE(objects.Parse(copy.Data(), copy.Size()));
  EXPECT_NE(text.Text().find("split"), std::string::npos) << text.Text();
  EXPECT_EQ(objects.GetObjectList(), nullptr);
}

TEST(StartLamps, ALampFadesInOverHalfASecondAndOutOverOne) {
  STARTLIGHTRENDER lamps;
  // Bit n of the mask is lamp n: 0x1F lights lamps 0 to 4, and 0x1E later puts out lamp 0 alone.
  lamps.SetLamps(0x1F, 10.0f);
  // Lamp 0 goes out at 20 s while the others stay lit; lamp 0 lights again at 30 s.
  EXPECT_FLOAT_EQ(lamps.Intensity(0, 10.0f), 0.0f);
  // The fade in follows a square root, not a line: sqrt(0.125 / 0.5) = 0.5, where a linear fade
  // would give 0.25. The fade out below is 1 - sqrt(t) over one second.
  EXPECT_FLOAT_EQ(lamps.Intensity(2, 10.125f), 0.5f);
  EXPECT_FLOAT_EQ(lamps.Intensity(2, 10.5f), 1.0f);
  EXPECT_FLOAT_EQ(lamps.Intensity(2, 12.0f), 1.0f);
  lamps.SetLamps(0x1E, 20.0f);
  EXPECT_FLOAT_EQ(lamps.Intensity(0, 20.0f), 1.0f);
  EXPECT_NEAR(lamps.Intensity(0, 20.125f), 1.0f - std::sqrt(0.125f), 1e-6f);
  EXPECT_NEAR(lamps.Intensity(0, 20.125f), 0.646447f, 1e-5f);
  EXPECT_FLOAT_EQ(lamps.Intensity(0, 21.0f), 0.0f);
  EXPECT_FLOAT_EQ(lamps.Intensity(1, 20.125f), 1.0f);  // unchanged lamps keep their state
  // Relighting starts a new fade from 30 s. Lamp 1 above shows the opposite case: had its fade
  // restarted at 20 s, it would read 0.5 at 20.125 s instead of 1.
  lamps.SetLamps(0x1F, 30.0f);
  EXPECT_FLOAT_EQ(lamps.Intensity(0, 30.125f), 0.5f);
  // An index one past the last lamp gives 0.
  EXPECT_FLOAT_EQ(lamps.Intensity(kStartLamps, 30.125f), 0.0f);
}

TEST(PlacementLevels, FarPlacementsTakeTheirLastLevelAndNearOnesTheirFirst) {
  struct Case {
    u32 levels;
    f32 distance;
    s32 expected;
  };
  // View LOD distance 1, placement LOD distance 20 m, scale 1: level n (1 - 400 / d^2).
  const Case cases[] = {
      {3, 0.0f, 0},   {3, 10.0f, 0},  {3, 21.0f, 0},  {3, 25.0f, 1},  {3, 40.0f, 2},
      {3, 500.0f, 2}, {1, 500.0f, 0}, {2, 500.0f, 1}, {4, 500.0f, 3}, {3, 1e6f, 2},
  };
  // The squared distance is passed, and 400 is 20 squared. With three levels, 25 m gives 3 x (1 -
  // 400 / 625) = 1.08, so level 1. Inside 20 m the formula turns negative and level 0 is expected.
  // At 1e6 m it rounds to 3 in floats, so the result must be held at the last level, 2.
  for (const Case& c : cases)
    EXPECT_EQ(PlacementLevel(c.levels, c.distance * c.distance, 1.0f, 400.0f, 1.0f), c.expected)
        << c.levels << " levels at " << c.distance;
}

TEST(PlacementLevels, TheSampleTreesAndStandsHaveThreeLevels) {
  for (auto id :
       {mkdisc::SceneryModelId::kTreePine, mkdisc::SceneryModelId::kTreeBroad, mkdisc::SceneryModelId::kGrandstand}) {
    const mkdisc::CpmContent& model = mkdisc::SceneryModel(id);
    // Asserted because the next line reads the first part.
    ASSERT_EQ(model.parts.size(), 1u);
    EXPECT_EQ(model.parts[0].levels.size(), 3u) << mkdisc::SceneryModelName(id);
  }
}

}  // namespace
