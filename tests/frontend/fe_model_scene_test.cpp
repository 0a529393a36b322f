// The frontend's model scene: its list, the sample disc's models for it (written by the disc's
// writer and read by the program's model reader), and where a model element's screen point,
// scale word and angles put a model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "frontend/fe_model_scene.h"
#include "render/engine/model.h"
#include "tests/support/file_test_support.h"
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

}  // namespace
