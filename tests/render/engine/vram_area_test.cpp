/*
 * Checks how the scene code shares out texture memory: an area with a base and a size, from which
 * blocks are taken at the bottom and whose remainder is split into two equal halves.
 * ScenePlaceTexture puts a texture's marked levels at the current half's base plus its used count,
 * and moves to the other half when they do not fit. The tests read and write the one area behind
 * SceneVram() directly, for instance to make a half partly full.
 */
#include "scene_fixture.h"

namespace {

class VramArea : public ::testing::Test {
 protected:
  // The area is shared by all tests here and a second SetVramArea is ignored until its flag is
  // cleared, so without this reset a test would keep the previous test's area.
  void SetUp() override { SceneVram() = {}; }
};

TEST_F(VramArea, TakingBlocksSplitsTheRestIntoTwoHalves) {
  // The second argument is a size, not an end: 9000 - 1024 leaves 7976, or 3988 for each half.
  Scene::SetVramArea(1000, 9000);
  EXPECT_EQ(Scene::TakeVramBlocks(1024), 1000u);
  const SceneVramArea& a = SceneVram();
  EXPECT_EQ(a.mHalves[0].mBase, 2024u);
  EXPECT_EQ(a.mHalves[0].mSize, 3988u);
  EXPECT_EQ(a.mHalves[1].mBase, 2024u + 3988u);
  EXPECT_EQ(a.mHalves[1].mSize, 3988u);
  EXPECT_EQ(a.mCurrentHalf, 0u);
}

TEST_F(VramArea, SecondSetInOneFrameChangesNothing) {
  Scene::SetVramArea(1000, 9000);
  Scene::SetVramArea(5, 5);
  EXPECT_EQ(SceneVram().mBase, 1000u);
  Scene::ClearVramAreaFlag();
  Scene::SetVramArea(5, 5);
  EXPECT_EQ(SceneVram().mBase, 5u);
}

TEST_F(VramArea, TakingMoreThanTheAreaLeavesItEmpty) {
  Scene::SetVramArea(100, 50);
  EXPECT_EQ(Scene::TakeVramBlocks(80), 100u);
  EXPECT_EQ(SceneVram().mSize, 0u);
  EXPECT_EQ(SceneVram().mHalves[0].mSize, 0u);
}

TEST_F(VramArea, PlacementSwitchesHalvesWhenTheTextureDoesNotFit) {
  Scene::SetVramArea(0, 8000);  // halves of 4000
  SceneVram().mHalves[0].mUsed = 2000;
  SceneTexturePlacement t;
  t.count = 1;
  t.blocks[0] = 3000;
  t.marked[0] = true;
  // 3000 blocks exceed the 2000 left in half 0, so the level goes to the base of half 1.
  EXPECT_TRUE(ScenePlaceTexture(t, false));
  EXPECT_EQ(t.address[0], 4000);
  EXPECT_FALSE(t.marked[0]);
  EXPECT_EQ(SceneVram().mCurrentHalf, 1u);
}

TEST_F(VramArea, PageAlignedTexturesStartOnAPage) {
  // The start is rounded up to a multiple of 32 blocks: 40 becomes 64 and 1 becomes 32, while 0
  // and 64 stay.
  struct Case {
    u32 used;
    s32 expected;
  } cases[] = {{40, 64}, {64, 64}, {0, 0}, {1, 32}};
  for (const Case& c : cases) {
    SceneVram() = {};
    Scene::SetVramArea(0, 1000);
    SceneVram().mHalves[0].mUsed = c.used;
    SceneTexturePlacement t;
    t.count = 1;
    t.blocks[0] = 16;
    t.marked[0] = true;
    t.pageAligned = true;
    ScenePlaceTexture(t, false);
    EXPECT_EQ(t.address[0], c.expected) << c.used;
  }
}

TEST_F(VramArea, LevelWithoutRoomGetsMinusOne) {
  Scene::SetVramArea(0, 200);  // halves of 100
  SceneTexturePlacement t;
  t.count = 3;
  t.blocks[0] = 60;
  t.blocks[1] = 30;
  t.blocks[2] = 30;
  t.marked[0] = t.marked[2] = true;  // level 1 not requested
  ScenePlaceTexture(t, false);
  EXPECT_EQ(t.address[0], 0);
  // The unmarked level 1 takes no space, so level 2 follows level 0 at 60, not at 90.
  EXPECT_EQ(t.address[2], 60);
  SceneTexturePlacement big;
  big.count = 2;
  big.blocks[0] = 90;
  big.blocks[1] = 20;
  big.marked[0] = big.marked[1] = true;
  ScenePlaceTexture(big, false);  // switches to B: 90 fits, 20 more does not
  EXPECT_EQ(big.address[0], 100);
  EXPECT_EQ(big.address[1], -1);
}

TEST_F(VramArea, FreshHalfAndBlurReservation) {
  Scene::SetVramArea(0, 4000);  // halves of 2000
  SceneVram().mBlurReserved = true;
  SceneVram().mBlurBlocks = 1024;
  SceneTexturePlacement t;
  t.count = 1;
  t.blocks[0] = 10;
  t.marked[0] = true;
  EXPECT_TRUE(ScenePlaceTexture(t, true));  // room in A, but a fresh half was asked for
  EXPECT_EQ(t.address[0], 2000);
  t.marked[0] = true;
  t.blocks[0] = 1995;  // no room left in B: back to A, after the blur's blocks
  // 1024 + 1995 passes the half's 2000, so the level gets -1, yet the call still returns true: the
  // result alone does not tell whether a level found room.
  EXPECT_TRUE(ScenePlaceTexture(t, false));
  EXPECT_EQ(t.address[0], -1);
  t.marked[0] = true;
  t.blocks[0] = 900;
  SceneVram().mCurrentHalf = 1;
  SceneVram().mHalves[1].mUsed = 1500;
  // 1500 + 900 passes 2000, so placement goes back to A, where 1024 + 900 = 1924 fits.
  EXPECT_TRUE(ScenePlaceTexture(t, false));
  EXPECT_EQ(t.address[0], 1024);
}

TEST_F(VramArea, NothingMarkedPlacesNothing) {
  Scene::SetVramArea(0, 100);
  SceneTexturePlacement t;
  t.count = 1;
  t.blocks[0] = 10;
  // With no level marked, even the request for a fresh half is ignored.
  EXPECT_FALSE(ScenePlaceTexture(t, true));
  EXPECT_EQ(SceneVram().mCurrentHalf, 0u);
}

// The one-player race's passes must leave both texture halves larger than the focus blur's
// reservation, in PAL and in NTSC.
class VramBudget : public SceneFixture, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override { Start(GetParam(), kListBytes); }
};

TEST_P(VramBudget, OnePlayerRaceLeavesRoomForTextures) {
  Scene::BeginFrame();
  const s32 main = Scene::AddContext(0, 0, 512, 512, 0x36, 0, 0, 0x30, 512, 512);
  Scene::AddContext(0, 0, 128, 64, 6, 0, 0, 0x30, 0, 0);      // mirror
  Scene::AddContext(0, 0, 128, 64, 6, 0, 0, 0x30, 0, 0);      // picture-in-picture
  Scene::AddContext(0, 0, 64, 64, 6, 0, 0, 0x30, 0, 0);       // wet-weather reflection
  Scene::AddContext(0, 0, 512, 512, 0x41, main, 0, 0, 0, 0);  // car shadow: shares the main buffers
  const SceneVramArea& a = SceneVram();
  // The reservation comes off the start of a half, so a half of 1024 blocks or fewer would have
  // nothing left for textures.
  const u32 blur = 2 * 512;
  EXPECT_GT(a.mHalves[0].mSize, blur);
  EXPECT_GE(a.mHalves[0].mSize, 1700u);
  EXPECT_EQ(a.mHalves[0].mBase + 2 * a.mHalves[0].mSize, kGsVramBlocks) << "the area ends at the top of memory";
  // The main pass lies above the display buffer, never over it.
  EXPECT_GE(Scene::State().mContexts[main].mFramePage, GsVideo().framePages);
  Scene::EndFrame(1);
}

INSTANTIATE_TEST_SUITE_P(PalAndNtsc, VramBudget, ::testing::Values(false, true));

}  // namespace
