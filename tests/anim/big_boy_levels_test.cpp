// The character renderer's detail levels and distance ratio, and its module announcements.
#include <gtest/gtest.h>

#include "anim/big_boy.h"
#include "render/engine/render_view.h"

namespace {

TEST(BigBoyLevels, LevelsFollowTheDistanceRatioAndTheMinimum) {
  struct Case {
    s32 levels;
    f32 ratio, scale;
    s32 minimum, level;
  } cases[] = {
      {3, 0.5f, 1.0f, 0, 1},                                                  // n = 1
      {3, 2.0f, 1.0f, 0, 2},                                                  // n = 0 (clamped): near
      {3, 0.0f, 1.0f, 0, 0},                                                  // far: n = 3 clamped to 2
      {3, 0.0f, 1.0f, 2, 2},                                                  // the minimum of 2 at any distance
      {3, 0.5f, 1.0f, 2, 2}, {3, 100.0f, 1.0f, 2, 2}, {3, 0.2f, 1.0f, 1, 1},  // n = 2, level 0, raised to 1
      {2, 0.5f, 1.0f, 5, 1},                         // a minimum past the levels is lowered to the last
      {1, 0.7f, 1.0f, 0, 0}, {4, 0.5f, 0.5f, 0, 0},  // the detail scale halves the ratio: n = 3
      {0, 1.0f, 1.0f, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BigBoyDetailLevel(c.levels, c.ratio, c.scale, c.minimum), c.level)
        << c.levels << " levels, r = " << c.ratio << ", k = " << c.scale << ", minimum " << c.minimum;
}

TEST(BigBoyLevels, DistanceRatioIsTheLodSquareOverAQuarterOfTheSquaredDistance) {
  RenderView view;
  const f32 eye[4] = {10, 2, 0, 1};
  RenderView::SetPosition(&view, eye);
  RenderView::SetVerticalFov(&view, 1.0f);
  RenderView::SetLodDistance(&view, 8.0f);
  const f32 at[3] = {13, 6, 0};  // 5 m away
  EXPECT_FLOAT_EQ(BigBoyDistanceRatio(view, at), view.mLodSquare / (25.0f * 0.25f));
}

TEST(BigBoyModules, AnnouncementsOutsideTheSixSlotsAreIgnored) {
  cBigBoyModuleHandler h;
  h.Reset();
  int moduleA = 0, moduleB = 0;
  AnimModuleLoadedRecord records[] = {{&moduleA, 3}, {&moduleB, 6}, {&moduleB, -1}};
  for (auto& r : records) h.Handle(&r);
  for (s32 i = 0; i < kBigBoyModuleSlots; ++i) {
    EXPECT_EQ(h.mNew[i], i == 3 ? 1 : 0) << i;
    EXPECT_EQ(h.mpAnnounced[i], i == 3 ? reinterpret_cast<const AnimModuleHeader*>(&moduleA) : nullptr) << i;
  }
  h.Reset();
  EXPECT_EQ(h.mNew[3], 0);
  EXPECT_EQ(h.mpAnnounced[3], nullptr);
}

}  // namespace
