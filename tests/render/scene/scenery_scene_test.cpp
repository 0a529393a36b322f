// The circuit through the whole render system: the sample disc's scenery files in a host folder,
// three fixed cameras on the sample circuit (the grid, the sharpest corner, the grandstands), and
// what each module drew checked against the placements and cells the sample-disc tool generated.
// The frames are written to the build folder as PNG files.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "render/engine/scene.h"

#include "platform/display/display.h"
#include "render/engine/render_view.h"
#include "render/scene/barrier_render.h"
#include "render/scene/object_render.h"
#include "render/scene/scene_maths.h"
#include "render/scene/shadow_render.h"
#include "render/scene/start_light_render.h"
#include "render/scene/track_index.h"
#include "render/scene/track_render.h"
#include "render/scene/tree_render.h"
#include "render/scene/wet_track_render.h"
#include "render_world_fixture.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/scenery/scenery_layout.h"
#include "tools/mkdisc/scenery/scenery_models.h"
#include "tools/mkdisc/scenery/scenery_writers.h"

namespace scenetest {
namespace {

struct FixedCamera {
  const char* name;
  f32 eye[3];
  f32 target[3];
};

PlayerCameraData CameraAt(const FixedCamera& c) {
  PlayerCameraData d{};
  for (int k = 0; k < 3; ++k) {
    d.Position[k] = c.eye[k];
    d.Direction[k] = c.target[k] - c.eye[k];
  }
  d.Position[3] = 1.0f;
  d.Up[1] = 1.0f;
  d.FieldOfView = 70.0f;
  d.ShotId = 1;
  d.ViewFlags = static_cast<u32>(ViewClass::kGameCamera) << kViewClassShift;
  return d;
}

const mkdisc::CircuitGeometry& Circuit() { return mkdisc::SampleCircuit(false); }
const mkdisc::SceneryLayout& Layout() { return mkdisc::SampleScenery(false); }

// Behind the grid, looking down it towards the start line.
FixedCamera GridCamera() {
  const auto& grid = Circuit().mGrid;
  const auto& last = grid.back();
  FixedCamera c{"grid", {}, {}};
  for (int k = 0; k < 3; ++k) {
    c.eye[k] = last.mPosition[k] - 12.0f * last.mDirection[k];
    c.target[k] = grid.front().mPosition[k] + 20.0f * grid.front().mDirection[k];
  }
  c.eye[1] += 4.0f;
  c.target[1] += 1.0f;
  return c;
}

// Outside the sharpest corner, looking at its apex.
FixedCamera CornerCamera() {
  const auto& centre = Circuit().mCentre;
  size_t best = 0;
  for (size_t i = 0; i < centre.size(); ++i)
    if (std::fabs(centre[i].mCurvature) > std::fabs(centre[best].mCurvature)) best = i;
  const mkdisc::CircuitSample& s = centre[best];
  // The outside of the bend lies against its curvature: a right bend (positive) has it on the left.
  const f32 side = s.mCurvature > 0 ? -1.0f : 1.0f;
  const f32 right[2] = {std::cos(s.mHeading), -std::sin(s.mHeading)};
  FixedCamera c{"corner", {}, {}};
  const f32 out = 45.0f * side;
  c.eye[0] = s.mX + out * right[0] - 25.0f * std::sin(s.mHeading);
  c.eye[1] = s.mY + 6.0f;
  c.eye[2] = s.mZ + out * right[1] - 25.0f * std::cos(s.mHeading);
  c.target[0] = s.mX, c.target[1] = s.mY, c.target[2] = s.mZ;
  return c;
}

// On the track in front of the first grandstand, looking at it.
FixedCamera StandsCamera() {
  for (const auto& p : Layout().mObjects)
    if (p.mModel == mkdisc::SceneryModelId::kGrandstand) {
      const f32 f[2] = {std::sin(p.mHeading), std::cos(p.mHeading)};
      FixedCamera c{"stands", {}, {}};
      c.eye[0] = p.mPosition[0] + 40.0f * f[0];
      c.eye[1] = p.mPosition[1] + 3.0f;
      c.eye[2] = p.mPosition[2] + 40.0f * f[1];
      c.target[0] = p.mPosition[0], c.target[1] = p.mPosition[1] + 6.0f, c.target[2] = p.mPosition[2];
      return c;
    }
  ADD_FAILURE() << "no grandstand";
  return {};
}

// The files of one circuit pack, loose in the host folder, with the scenery models and textures.
void WriteSceneryFiles(const std::string& folder, bool withIndex) {
  mkdisc::DiscTree tree;
  mkdisc::WriteSampleScenery(tree);
  for (const auto& [path, bytes] : mkdisc::SampleSceneryFiles(false))
    if (withIndex || std::string(path) != mkdisc::kTrackIndexPath) tree.AddFile(path, bytes);
  std::string error;
  tree.WriteFolder(folder, error);
}

class SceneryScene : public RenderWorldTest {
 public:
  void Customise() override {
    if (mWithScenery) WriteSceneryFiles(mFolder, mWithIndex);
  }
  // Two game ticks of the camera, then frames until every scenery module has what it waits for.
  void Run(const FixedCamera& camera, s32 frames = 6) {
    for (s32 tick = 1; tick <= 2; ++tick) {
      AtGameTick(tick, kTick * static_cast<f32>(tick));
      PlayerCameraData c = CameraAt(camera);
      Send(PLAYER_CAMERA_UPDATED, &c);
    }
    for (s32 i = 0; i < frames; ++i) Frame(kTick * 1.5f, i + 1);
  }
  void Save(const std::string& name) {
    display::Picture p;
    p.Resize(512, 512);
    for (u32 y = 0; y < 512; ++y)
      for (u32 x = 0; x < 512; ++x) p.SetPixel(x, y, Pixel(0, x, y));
    display::WritePng((std::string(QZ_BINARY_DIR) + "/" + name).c_str(), p);
  }
  const ScreenPass& MainPass() const { return TheScreenPassList().mPasses[0]; }

  bool mWithScenery = true, mWithIndex = true;
};

// The cells a local box under a matrix touches, from the grid the index was written from.
u64 ExpectedCells(const f32 min[4], const f32 max[4], const f32 matrix[4][4]) {
  f32 lo[4], hi[4];
  SceneTransformBox(min, max, matrix, lo, hi);
  return Layout().mGrid.BoxCells(lo, hi);
}

class SceneryCameras : public SceneryScene, public ::testing::WithParamInterface<FixedCamera (*)()> {};

TEST_P(SceneryCameras, EachModuleDrawsThePlacementsInTheCellsTheCameraSees) {
  const FixedCamera camera = GetParam()();
  Run(camera);
  Save(std::string("scenery_") + camera.name + ".png");
  ASSERT_EQ(TheScreenPassList().mPassCount, 1);
  const ScreenPass& pass = MainPass();
  ASSERT_TRUE(TheTrackIndex().Usable());
  EXPECT_NE(pass.mVisibleCells, ~0ull);
  EXPECT_NE(pass.mVisibleCells, 0ull);

  // Objects, barrier-class objects and markers, as the debug line counts them.
  OBJECTRENDER& objects = TheObjectRender();
  ASSERT_TRUE(objects.mMasksBuilt);
  s32 expected[kObjectClassCount] = {};
  s32 total[kObjectClassCount] = {};
  for (size_t i = 0; i < Layout().mObjects.size(); ++i) {
    const auto& p = Layout().mObjects[i];
    f32 matrix[4][4], min[4], max[4];
    mkdisc::SceneryMatrix(p.mPosition, p.mHeading, 1.0f, matrix);
    mkdisc::SceneryModelBounds(p.mModel, min, max);
    const u64 cells = ExpectedCells(min, max, matrix);
    EXPECT_EQ(objects.Mask(static_cast<u32>(i)), cells) << "object " << i;
    ++total[static_cast<u32>(p.mClass)];
    if ((cells & pass.mVisibleCells) && SceneBoxVisible(min, max, matrix, pass.mWorldToClip))
      ++expected[static_cast<u32>(p.mClass)];
  }
  char line[96], want[96];
  objects.DebugLine(line, sizeof line);
  std::snprintf(want, sizeof want, "%d/%d objects  %d/%d barriers  %d/%d markers", expected[0], total[0], expected[1],
                total[1], expected[2], total[2]);
  EXPECT_STREQ(line, want);

  // Trees: every tree has the mask of its box, and the drawn ones are those seen.
  TREERENDER& trees = TheTreeRender();
  ASSERT_TRUE(trees.mMasksBuilt);
  s32 treesSeen = 0, treesGathered = 0;
  for (size_t i = 0; i < Layout().mTrees.size(); ++i) {
    const auto& p = Layout().mTrees[i];
    f32 matrix[4][4], min[4], max[4];
    mkdisc::SceneryMatrix(p.mPosition, p.mHeading, 1.0f, matrix);
    mkdisc::SceneryModelBounds(p.mModel, min, max);
    const u64 cells = ExpectedCells(min, max, matrix);
    EXPECT_EQ(trees.Mask(static_cast<u32>(i)), cells) << "tree " << i;
    if (cells & pass.mVisibleCells) {
      ++treesGathered;
      if (SceneBoxVisible(min, max, matrix, pass.mWorldToClip)) ++treesSeen;
    }
  }
  EXPECT_EQ(trees.mGathered, treesGathered);
  EXPECT_EQ(trees.mDrawn, treesSeen);
  EXPECT_LT(trees.mGathered, static_cast<s32>(Layout().mTrees.size())) << "the index culls nothing";

  // Barriers.
  BARRIERRENDER& barriers = TheBarrierRender();
  ASSERT_TRUE(barriers.mMasksBuilt);
  s32 barriersSeen = 0;
  for (size_t i = 0; i < Layout().mBarriers.size(); ++i) {
    const auto& w = Layout().mBarriers[i];
    f32 matrix[4][4], min[4], max[4];
    mkdisc::SceneryMatrix(w.mPosition, w.mHeading, w.mLength / mkdisc::kBarrierWallLength, matrix);
    mkdisc::SceneryModelBounds(mkdisc::SceneryModelId::kBarrierWall, min, max);
    const u64 cells = ExpectedCells(min, max, matrix);
    EXPECT_EQ(barriers.Mask(static_cast<u32>(i)), cells) << "barrier " << i;
    if ((cells & pass.mVisibleCells) && SceneBoxVisible(min, max, matrix, pass.mWorldToClip)) ++barriersSeen;
  }
  EXPECT_EQ(barriers.mDrawn, barriersSeen);
  EXPECT_GT(barriersSeen + expected[0] + treesSeen, 0) << "the camera sees no scenery";

  // The track: only the parts whose cells are seen (the far ground is in every cell).
  TRACKRENDER& track = TheTrackRender();
  ASSERT_TRUE(track.mMasksBuilt);
  s32 parts = 0;
  for (u32 p = 0; p < track.mPartCount; ++p) parts += (track.mpPartMasks[p] & pass.mVisibleCells) != 0;
  EXPECT_EQ(track.mPartsDrawn, parts);
  EXPECT_LT(parts, static_cast<s32>(track.mPartCount));
}

INSTANTIATE_TEST_SUITE_P(ThreeCameras, SceneryCameras, ::testing::Values(&GridCamera, &CornerCamera, &StandsCamera),
                         [](const ::testing::TestParamInfo<FixedCamera (*)()>& i) {
                           return std::string(i.param().name);
                         });

TEST_F(SceneryScene, TheGridCameraSeesTheRoadAndTheStartLamps) {
  Run(GridCamera());
  // The road under the middle of the picture is grey asphalt.
  const u32 c = Pixel(0, 256, 470);
  const s32 r = static_cast<s32>(c & 0xFF), g = static_cast<s32>((c >> 8) & 0xFF), b = static_cast<s32>(c >> 16);
  EXPECT_LT(std::abs(r - g), 24) << std::hex << c;
  EXPECT_LT(std::abs(g - b), 24) << std::hex << c;
  EXPECT_GT(r, 30) << std::hex << c;
  const STARTLIGHTRENDER& lamps = TheStartLightRender();
  EXPECT_TRUE(lamps.mCellsBuilt);
  EXPECT_NE(lamps.mCells & MainPass().mVisibleCells, 0ull);
}

// The strips linked this frame into the chains of the given materials in render context 0: the
// model-program calls between each chain's head and its tail.
u32 StripsLinked(const std::set<s16>& materials) {
  const SceneContext& c = Scene::State().mContexts[0];
  u32 calls = 0;
  for (s16 m : materials) {
    if (m < 0 || m >= kSceneMaterialSlots || !c.mTails[m]) continue;
    // Compared by physical address: the chain's pointers and the host view of an address may differ.
    const u32 tail = Scene::Physical(c.mTails[m]);
    const u64* t = static_cast<const u64*>(ee::PhysicalToHost(c.mHeads[m], 16));
    for (u32 guard = 0; t && Scene::Physical(t) != tail && guard < 1000000; ++guard) {
      switch (dma::TagId(*t)) {
        case dma::tag::kRef:
          t += 2;
          break;
        case dma::tag::kCnt:
          t += 2 + 2 * dma::TagQwc(*t);
          break;
        case dma::tag::kCall:
          ++calls;
          t += 2;
          break;
        case dma::tag::kNext:
          t = static_cast<const u64*>(ee::PhysicalToHost(dma::TagPhysical(*t), 16));
          break;
        default:
          ADD_FAILURE() << "tag " << dma::TagId(*t) << " in material " << m << "'s chain";
          return calls;
      }
    }
  }
  return calls;
}

// The materials of every strip of a module's models.
std::set<s16> ModelMaterials(const PlacedModelSet& models) {
  std::set<s16> out;
  for (u32 i = 0; i < models.Count(); ++i) {
    if (!models.Ready(i)) continue;
    const CpmModelHeader* h = models.Model(i)->Header();
    for (u32 p = 0; p < h->mPartCount; ++p)
      for (u32 l = 0; l < h->mParts.Get()[p].mLevelCount; ++l) {
        const CpmLevel& level = h->mParts.Get()[p].mLevels.Get()[l];
        for (u32 s = 0; s < level.mStripCount; ++s) out.insert(level.mStrips.Get()[s].mMaterialIndex);
      }
  }
  return out;
}

u64 gOnlyCells = 0;

// On a wet road the track is drawn a second time in the wet raceline material, its vertices
// modulated by the reflection alpha (wetness 0.5: 64), so the road writes the alpha the
// reflection blends by; on a dry road there is no such draw.
TEST_F(SceneryScene, AWetRoadWritesTheReflectionAlphaThroughTheRaceline) {
  const s16 raceline = TheWetTrackRender().GetRacelineMaterial();
  std::vector<u32> dry;
  for (f32 wetness : {0.0f, 0.5f}) {
    for (s32 tick = 1; tick <= 2; ++tick) {
      AtGameTick(tick, kTick * static_cast<f32>(tick));
      PlayerCameraData c = CameraAt(GridCamera());
      Send(PLAYER_CAMERA_UPDATED, &c);
      WeatherRecord w{};
      w.mWetness = wetness;
      w.mLightLevel = 1.0f;
      Send(DYNAMIC_WEATHER_UPDATED, &w);
    }
    for (s32 i = 0; i < 6; ++i) Frame(kTick * 1.5f, i + 1);
    if (wetness == 0.0f) {
      for (u32 y = 400; y < 512; ++y)
        for (u32 x = 160; x < 352; ++x) dry.push_back(Pixel(0, x, y));
      EXPECT_EQ(StripsLinked({raceline}), 0u);
      continue;
    }
    Save("scenery_wet_road.png");
    // The road ahead shows the reflection.
    u32 changed = 0, i = 0;
    for (u32 y = 400; y < 512; ++y)
      for (u32 x = 160; x < 352; ++x) changed += Pixel(0, x, y) != dry[i++];
    EXPECT_GT(changed, dry.size() / 4);
    ASSERT_TRUE(TheScreenPassList().mKinds & kPassWet);
    EXPECT_GT(StripsLinked({raceline}), 0u);
    EXPECT_EQ(TheWetTrackRender().GetReflectionAlpha(), 64u << 24);
    // The colour quadword of the draw's block (the last of its 16): grey, alpha 64.
    const SceneContext& ctx = Scene::State().mContexts[0];
    const u64* head = static_cast<const u64*>(ee::PhysicalToHost(ctx.mHeads[raceline], 16));
    ASSERT_EQ(dma::TagQwc(head[0]), 16u);
    const u32* block = static_cast<const u32*>(ee::PhysicalToHost(dma::TagPhysical(head[0]), 256));
    EXPECT_EQ(block[60], 0x80u);
    EXPECT_EQ(block[63], 64u);
  }
}

TEST_F(SceneryScene, PlacementsInCellsThePassDoesNotSeeLinkNoStrips) {
  Run(GridCamera());
  ASSERT_TRUE(TheTreeRender().mMasksBuilt);
  const std::set<s16> treeMaterials = ModelMaterials(TheTreeRender().mModels);
  const std::set<s16> objectMaterials = ModelMaterials(TheObjectRender().mModels);
  ASSERT_FALSE(treeMaterials.empty());
  const u32 trees = StripsLinked(treeMaterials), objects = StripsLinked(objectMaterials);
  EXPECT_GT(trees, 0u);
  EXPECT_GT(objects, 0u);
  EXPECT_GE(trees, static_cast<u32>(TheTreeRender().mDrawn));

  // The same view with its visible cells narrowed to those of one drawn tree, then to none.
  u32 seenTree = 0;
  while (seenTree < TheTreeRender().mCount &&
         !(TheTreeRender().Mask(seenTree) & MainPass().mVisibleCells &&
           SceneBoxVisible(TheTreeRender().Record(seenTree)->mMin, TheTreeRender().Record(seenTree)->mMax,
                           TheTreeRender().Record(seenTree)->mMatrix, MainPass().mWorldToClip)))
    ++seenTree;
  ASSERT_LT(seenTree, TheTreeRender().mCount);
  gOnlyCells = TheTreeRender().Mask(seenTree);
  gRenderWorldQueries.mVisibleCells = [](const ScreenPass*) { return gOnlyCells; };
  Frame(kTick * 1.5f, 10);
  const u32 fewer = StripsLinked(treeMaterials);
  EXPECT_GT(fewer, 0u);
  EXPECT_LE(fewer, trees);
  EXPECT_LE(TheTreeRender().mDrawn, TheTreeRender().mGathered);
  s32 inCells = 0;
  for (u32 i = 0; i < TheTreeRender().mCount; ++i) inCells += (TheTreeRender().Mask(i) & gOnlyCells) != 0;
  EXPECT_EQ(TheTreeRender().mGathered, inCells);

  gOnlyCells = 0;
  Frame(kTick * 1.5f, 11);
  EXPECT_EQ(StripsLinked(treeMaterials), 0u);
  EXPECT_EQ(StripsLinked(objectMaterials), 0u);
  EXPECT_EQ(TheTreeRender().mDrawn, 0);
  EXPECT_EQ(TheTrackRender().mPartsDrawn, 0);
  gRenderWorldQueries.mVisibleCells = SceneVisibleCells;
}

u64 gCallerMask = 0;

TEST_F(SceneryScene, TheTrackInCallerMaterialsTakesThePartsOfTheCallersCellsThePassSees) {
  Run(GridCamera());
  TRACKRENDER& track = TheTrackRender();
  ASSERT_TRUE(track.mMasksBuilt);
  const s16 first = track.mOpaqueMaterial, second = track.mSpecularMaterial;
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // A caller in the frame: after the track's own draw.
  class TrackWithCaller final : public RenderModule {
   public:
    const char* ModuleName() const override { return "TRACKRENDER"; }
    void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override {
      if (call != RenderCall::kScenery || !pass) return;
      TheTrackRender().Draw(pass, list);
      TheTrackRender().DrawInTwoMaterials(pass, gCallerMask, TheTrackRender().mOpaqueMaterial,
                                          TheTrackRender().mSpecularMaterial, 0x80808080u);
    }
  } withCaller;
  RenderModule* const own = mWorld.Module(RenderModuleId::kTrackRender);
  mWorld.Register(RenderModuleId::kTrackRender, &withCaller);
  const u64 visible = MainPass().mVisibleCells;
  u64 seenCell = 1;
  while (seenCell && !(seenCell & visible)) seenCell <<= 1;
  ASSERT_NE(seenCell, 0ull);
  // The caller's cells: none, one seen cell, all of them.
  s32 frame = 20;
  for (const u64 callerMask : {u64{0}, seenCell, ~u64{0}}) {
    gCallerMask = callerMask;
    Frame(kTick * 1.5f, frame++);
    u32 most = 0;
    const CpmModelHeader* h = track.mModel.Header();
    for (u32 p = 0; p < h->mPartCount; ++p)
      if (track.mpPartMasks[p] & callerMask & MainPass().mVisibleCells)
        most += h->mParts.Get()[p].mLevels.Get()[0].mStripCount;
    // Strips off the view are culled by their boxes: at most every strip of the parts taken.
    const u32 inFirst = StripsLinked({first}), inSecond = StripsLinked({second});
    EXPECT_EQ(inFirst, inSecond) << std::hex << callerMask;
    EXPECT_LE(inFirst, most) << std::hex << callerMask;
    if (!callerMask)
      EXPECT_EQ(inFirst, 0u);
    else
      EXPECT_GT(inFirst, 0u) << std::hex << callerMask;
  }
  mWorld.Register(RenderModuleId::kTrackRender, own);
}

// trees.loc with the first tree's model renamed to one the disc does not hold: that model never
// arrives.
class SceneryTreeModelMissing : public SceneryScene {
 public:
  void Customise() override {
    SceneryScene::Customise();
    const auto& layout = Layout();
    const auto models = mkdisc::SampleTreeModels(layout);
    ASSERT_GE(models.size(), 2u);
    std::vector<std::string> names;
    for (auto m : models) names.push_back(mkdisc::SceneryModelName(m));
    names[0] = "no_such_tree";
    std::vector<mkdisc::Bytes> records;
    for (const auto& p : layout.mTrees) {
      u32 index = 0;
      while (models[index] != p.mModel) ++index;
      const PlacementRecord r = mkdisc::MakePlacementRecord(p, index);
      const u8* b = reinterpret_cast<const u8*>(&r);
      records.emplace_back(b, b + sizeof r);
    }
    mkdisc::DiscTree tree;
    tree.AddFile(mkdisc::kTreesPath, mkdisc::WritePlacementContainer(kPlacementMagic, names, records, true));
    std::string error;
    tree.WriteFolder(mFolder, error);
    mMissing = models[0];
  }
  mkdisc::SceneryModelId mMissing{};
};

TEST_F(SceneryTreeModelMissing, TreesOfTheModelsThatArrivedTakeTheirMasksAndTheOthersWait) {
  Run(GridCamera());
  ASSERT_TRUE(TheTrackIndex().Usable());
  TREERENDER& trees = TheTreeRender();
  EXPECT_FALSE(trees.mMasksBuilt);
  u32 waiting = 0, masked = 0;
  for (size_t i = 0; i < Layout().mTrees.size(); ++i) {
    const auto& p = Layout().mTrees[i];
    if (p.mModel == mMissing) {
      ++waiting;
      EXPECT_EQ(trees.Mask(static_cast<u32>(i)), 0ull) << i;
      continue;
    }
    f32 matrix[4][4], min[4], max[4];
    mkdisc::SceneryMatrix(p.mPosition, p.mHeading, 1.0f, matrix);
    mkdisc::SceneryModelBounds(p.mModel, min, max);
    EXPECT_EQ(trees.Mask(static_cast<u32>(i)), ExpectedCells(min, max, matrix)) << i;
    ++masked;
  }
  EXPECT_GT(waiting, 0u);
  EXPECT_GT(masked, 0u);
  EXPECT_GT(trees.mGathered, 0);
}

class SceneryWithoutIndex : public SceneryScene {
 public:
  void Customise() override {
    mWithIndex = false;
    SceneryScene::Customise();
  }
};

TEST_F(SceneryWithoutIndex, TheTrackIsDrawnWholeAndEveryPassSeesEveryCell) {
  Run(GridCamera());
  EXPECT_FALSE(TheTrackIndex().Usable());
  EXPECT_EQ(MainPass().mVisibleCells, 0ull);
  TRACKRENDER& track = TheTrackRender();
  EXPECT_FALSE(track.mMasksBuilt);
  ASSERT_TRUE(EngineModel::IsValid(&track.mModel));
  EXPECT_GT(track.mModel.Header()->mPartCount, 1u);
  EXPECT_EQ(track.mPartsDrawn, static_cast<s32>(track.mModel.Header()->mPartCount));
  // Placements take no masks without the index, so none is drawn.
  EXPECT_EQ(TheTreeRender().mDrawn, 0);
}

// A module that cleans before it opens closes only what it holds: an Init after a Clean (and a
// second Init) reports no close of a file that is not open.
TEST_F(SceneryScene, AnInitAfterACleanClosesNothingTwice) {
  ScopedDebugCapture capture;
  TheBarrierRender().Clean();
  TheObjectRender().Clean();
  TheTreeRender().Clean();
  TheShadowRender().Clean();
  for (int i = 0; i < 2; ++i) {
    TheBarrierRender().Init();
    TheObjectRender().Init();
    TheTreeRender().Init();
    TheShadowRender().Init();
  }
  Run(GridCamera());
  EXPECT_GT(TheTreeRender().mDrawn, 0);
  EXPECT_EQ(capture.Stream(2).find("close called on a file already closed"), std::string::npos);
}

class SceneryMissing : public SceneryScene {
 public:
  void Customise() override { mWithScenery = false; }
};

TEST_F(SceneryMissing, WithoutTheFilesNothingIsDrawnAndTheFrameGoesOn) {
  Run(GridCamera());
  EXPECT_FALSE(TheTrackIndex().Usable());
  EXPECT_EQ(TheObjectRender().GetObjectList(), nullptr);
  EXPECT_EQ(TheTreeRender().mDrawn, 0);
  EXPECT_EQ(TheBarrierRender().mDrawn, 0);
  EXPECT_EQ(TheTrackRender().mPartsDrawn, 0);
  EXPECT_EQ(TheScreenPassList().mPassCount, 1);
}

}  // namespace
}  // namespace scenetest
