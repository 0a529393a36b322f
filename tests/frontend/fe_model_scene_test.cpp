// The frontend's model scene: its list, the sample disc's models for it (written by the disc's
// writer and read by the program's model reader), where a model element's screen point, scale
// word and angles put a model, and the set-up on the engine's managers: the car-number table of
// the car models and the wheel materials their wheels are dressed in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "frontend/fe_model_scene.h"
#include "frontend/fe_progress.h"
#include "game/circuit_info.h"
#include "render/engine/model.h"
#include "render/scene/wheel_render.h"
#include "tests/render/engine/texture_fixture.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/frontend/fe_models.h"

namespace {

TEST(FEModelScene, TheListHoldsPartsCircuitsAndTwoCarsPerTeam) {
  int n = 0;
  while (kFEModelList[n][0]) ++n;
  EXPECT_EQ(n, kFEModelCount);
  EXPECT_STREQ(kFEModelList[0], "3D/FrontWheel");
  EXPECT_STREQ(kFEModelList[kFEModelFirstCircuit], "3D/FEMelbourne");
  EXPECT_STREQ(kFEModelList[kFEModelFirstCar - 1], "3D/FESuzuka");
  EXPECT_STREQ(kFEModelList[kFEModelFirstCar], "3D/Ferrari1");
  EXPECT_STREQ(kFEModelList[kFEModelCount - 1], "3D/Toyota2");
}

TEST(FEModelScene, EveryModelOfTheListIsOnTheSampleDiscAndReadsBack) {
  const std::vector<mkdisc::SampleFEModel> models = mkdisc::SampleFEModels();
  ASSERT_EQ(models.size(), static_cast<size_t>(kFEModelCount));
  std::set<std::string> paths;
  for (const mkdisc::SampleFEModel& m : models) paths.insert(m.path);
  for (int i = 0; i < kFEModelCount; ++i) EXPECT_TRUE(paths.count(std::string(kFEModelList[i]) + ".cpm")) << i;
  for (const mkdisc::SampleFEModel& m : models) {
    const mkdisc::Bytes file = mkdisc::WriteCpm(m.content);
    testsupport::ArenaCopy copy(file, 128);
    ASSERT_TRUE(CpmRelocate(copy.Data(), copy.Size())) << m.path;
    const auto* header = reinterpret_cast<const CpmFileHeader*>(copy.Data());
    EXPECT_GE(header->mHeader.Get()->mPartCount, 1u) << m.path;
  }
  // The cars are grown to the scene's units: their length covers the fixed wheel positions.
  const mkdisc::CpmContent& car = models[kFEModelFirstCar].content;
  EXPECT_FLOAT_EQ(car.base[0][0], mkdisc::kFEModelCarScale);
}

TEST(FEModelScene, TheScreenCentreAndTheFullScaleWordLeaveTheModelAsItIs) {
  const float none[3] = {0, 0, 0};
  float m[4][4];
  FEModelPlacement(256, 256, 4096, none, false, m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << r << c;
  FEModelPlacement(256, 256, 0, none, false, m);
  EXPECT_NEAR(m[0][0], 0.5f, 1e-6f);
}

TEST(FEModelScene, AScreenPointLiesWhereTheSceneCameraSeesIt) {
  const float none[3] = {0, 0, 0};
  struct Case {
    int32_t mX, mY;
    bool mWide;
  } cases[] = {{0, 256, false}, {512, 256, false}, {256, 0, false}, {300, 400, true}};
  const float halfHeight = 92.0f * std::tan(0.83775812f * 0.5f);
  for (const Case& c : cases) {
    float m[4][4];
    FEModelPlacement(c.mX, c.mY, 4096, none, c.mWide, m);
    const float aspect = c.mWide ? 1.7777778f : 1.3333334f;
    // The point's place in the view, as a fraction of the half screen.
    EXPECT_NEAR(m[3][0] / (halfHeight * aspect), (c.mX - 256) / 256.0f, 1e-5f);
    EXPECT_NEAR(m[3][1] / halfHeight, (256 - c.mY) / 256.0f, 1e-5f);
    EXPECT_EQ(m[3][2], 0.0f);
  }
}

TEST(FEModelScene, AQuarterTurnAboutYTurnsTheModelsXIntoMinusZ) {
  const float turn[3] = {0.0f, 1.5707964f, 0.0f};
  float m[4][4];
  FEModelPlacement(256, 256, 4096, turn, false, m);
  EXPECT_NEAR(m[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(m[0][2]), 1.0f, 1e-6f);
  EXPECT_NEAR(m[1][1], 1.0f, 1e-6f);
}

TEST(FEModelScene, TheSceneWheelsNameTheTexturesTheSceneReplaces) {
  const std::vector<mkdisc::SampleFEModel> models = mkdisc::SampleFEModels();
  for (int w : {0, 1}) {
    std::set<std::string> names;
    for (const mkdisc::CpmMaterialContent& m : models[w].content.materials) names.insert(m.texture);
    EXPECT_EQ(names, (std::set<std::string>{kFERimTextureNames[0].mpName, kFESidewallTextureNames[0].mpName,
                                            kFETyreTextureNames[0].mpName}))
        << w;
  }
}

// The scene set up on the engine's texture and material managers, the sample disc's models and
// wheel textures in the host folder.
class FEModelSceneSetUp : public TextureFixture {
 protected:
  void SetUp() override {
    TextureFixture::SetUp();
    ResetRosterForTest();
    mkdisc::DiscTree tree;
    mkdisc::WriteSampleFEModels(tree);
    std::string error;
    ASSERT_TRUE(tree.WriteFolder(mFolder, error)) << error;
    InstallFEModelScene();
    SetUpFEModelScene(kFEModelList, kFEModelSceneWidth, kFEModelLayer);
  }
  void TearDown() override {
    ShutDownFEModelScene();
    InstallFEModelScene(false);  // the other frontend tests run without the engine
    TextureFixture::TearDown();
  }
};

TEST_F(FEModelSceneSetUp, TheKthCarModelGetsTheOddKeyAtItsCarsNumber) {
  const FEModelScene& s = gFEModelScene;
  ASSERT_EQ(s.mCount, kFEModelCount);
  std::set<int32_t> cars;
  for (int32_t k = 0; k < kFEModelCars; ++k) {
    SCOPED_TRACE(k);
    const int32_t car = FindCarNumber(FETeamToRosterTeam(kFECarModelTeams[k / 2]), k % 2);
    ASSERT_GE(car, 0);
    EXPECT_EQ(s.mCarKeys[car], 2 * k + 1);
    EXPECT_EQ(FEModelCarNumber(kFEModelFirstCar + k), car);
    cars.insert(car);
  }
  EXPECT_EQ(cars.size(), static_cast<size_t>(kFEModelCars));  // every roster car once
  int keyed = 0;
  for (uint8_t key : s.mCarKeys) keyed += key != 0;
  EXPECT_EQ(keyed, kFEModelCars);
  // Parts and circuits show no car; neither does a model past the list.
  for (int32_t model : {-1, 0, kFEModelFirstCircuit, kFEModelFirstCar - 1, kFEModelCount})
    EXPECT_EQ(FEModelCarNumber(model), -1) << model;
  // Ferrari's first seat is roster car 0, whose rims are silver and whose tyres the first brand's.
  EXPECT_EQ(FEModelCarNumber(kFEModelFirstCar), 0);
  EXPECT_EQ(WheelStyleOf(0), 1);
  EXPECT_EQ(TyreBrandOf(0), 0);
}

TEST_F(FEModelSceneSetUp, EveryWheelTextureHasAMaterialOnTheScenesLayer) {
  const FEModelScene& s = gFEModelScene;
  struct Row {
    const int16_t* mMaterials;
    const NamePair* mNames;
    int mCount;
    bool mTyre;
  } rows[] = {{s.mRims, kFERimTextureNames, kFERimTextures, false},
              {s.mSidewalls, kFESidewallTextureNames, kFESidewallTextures, false},
              {s.mTyres, kFETyreTextureNames, kFETyreTextures, true}};
  for (const Row& r : rows) {
    for (int id = 0; id < r.mCount; ++id) {
      SCOPED_TRACE(r.mNames[id].mpName);
      ASSERT_GE(r.mMaterials[id], 0);
      const EngineMaterial* m = EngineMaterialManager::GetRecord(r.mMaterials[id]);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->mLayer, kFEModelLayer);
      EXPECT_EQ(m->BlendMode(), r.mTyre ? 1u : 3u);
      ASSERT_NE(m->mpTexture, nullptr);
      EXPECT_NE(m->mpTexture, EngineTextureManager::NullTexture());
    }
  }
  // Dry tyres: ids 0 and 2 name one texture.
  EXPECT_EQ(EngineMaterialManager::GetRecord(s.mTyres[0])->mpTexture,
            EngineMaterialManager::GetRecord(s.mTyres[2])->mpTexture);
  EXPECT_NE(EngineMaterialManager::GetRecord(s.mTyres[0])->mpTexture,
            EngineMaterialManager::GetRecord(s.mTyres[1])->mpTexture);
}

TEST_F(FEModelSceneSetUp, ShuttingDownForgetsTheTableAndTheMaterials) {
  ShutDownFEModelScene();
  EXPECT_EQ(FEModelCarNumber(kFEModelFirstCar), -1);
  EXPECT_EQ(gFEModelScene.mRims[0], -1);
  EXPECT_EQ(gFEModelScene.mTyres[2], -1);
}

}  // namespace
