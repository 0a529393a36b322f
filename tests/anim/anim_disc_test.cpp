// The sample disc's modules loaded through the resource layer and played by the player, with the
// requests handed to the bridge and posed by the evaluators.
#include <set>
#include <string>

#include "bridge/bridge_world.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/messages.h"
#include "tests/anim/anim_test_support.h"
#include "tools/mkdisc/sample_disc.h"

namespace {

constexpr f32 kTick = 1.0f / 24.0f;

class DiscModuleTest : public animtest::AnimHeapTest {
 protected:
  // The module files of the sample disc, as the tool writes them.
  static void SetUpTestSuite() {
    mkdisc::DiscTree tree;
    mkdisc::BuildSampleDisc(tree);
    sModules = new std::vector<std::pair<std::string, mkdisc::Bytes>>;
    for (auto& [path, bytes] : tree.Files())
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ".iam") == 0) sModules->push_back({path, bytes});
  }
  static void TearDownTestSuite() {
    delete sModules;
    sModules = nullptr;
  }
  void SetUp() override {
    AnimHeapTest::SetUp();
    testsupport::EnsureFileSystemHeap();
    ResetFileSystemSlots();
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    for (auto& [path, bytes] : *sModules) mHost.Write(path, bytes);
    mPlayer.Create(10, 100);
  }
  void TearDown() override {
    mPlayer.Free();
    ResetFileSystemHeap();
    ResetFileSystemSlots();
    SetFileDevicePrefix(mPrefix.c_str());
    AnimHeapTest::TearDown();
  }
  s32 Bit(const char* label) {
    s32 bit = -1;
    EXPECT_TRUE(mPlayer.FindLabel(label, &bit)) << label;
    return bit;
  }

  static std::vector<std::pair<std::string, mkdisc::Bytes>>* sModules;
  testsupport::HostFolder mHost;
  std::string mPrefix;
  AnimModulePlayer mPlayer;
  AnimIdPool mPool;
};

std::vector<std::pair<std::string, mkdisc::Bytes>>* DiscModuleTest::sModules = nullptr;

TEST_F(DiscModuleTest, EverySampleModuleLoads) {
  EXPECT_EQ(sModules->size(), mkdisc::SampleAnimModules().size());
  for (auto& [path, bytes] : *sModules) {
    EXPECT_TRUE(mPlayer.Load(path.c_str())) << path;
    EXPECT_EQ(mPlayer.mLoaded, 1);
    EXPECT_EQ(mPlayer.mpModule, mPlayer.mResource.mpData);
  }
  EXPECT_FALSE(mPlayer.Load("gfx/anim/modules/Missing.iam"));
  EXPECT_EQ(mPlayer.mLoaded, 0);
  EXPECT_EQ(mPlayer.mpModule, nullptr);
}

TEST_F(DiscModuleTest, BadFileIsRefusedAndLeavesNoModule) {
  mkdisc::Bytes bytes = mkdisc::WriteAnimModule(animtest::SmallModule());
  bytes[12] = 2;  // version 2
  mHost.Write("gfx/anim/modules/Bad.iam", bytes);
  ASSERT_TRUE(mPlayer.Load("gfx/anim/modules/Pitboard.iam"));
  EXPECT_FALSE(mPlayer.Load("gfx/anim/modules/Bad.iam"));
  EXPECT_EQ(mPlayer.mpModule, nullptr);
  EXPECT_EQ(mPlayer.mResource.mpData, nullptr);
  AnimMatrix place;
  animtest::Identity(place);
  s32 instance;
  EXPECT_FALSE(mPlayer.StartScript("pit_default", place, &instance, 0, 0, &mPool, 0.0f));
}

TEST_F(DiscModuleTest, LoadIsRefusedWhilePlaying) {
  ASSERT_TRUE(mPlayer.Load("gfx/anim/modules/quickrace_grid.iam"));
  AnimMatrix place;
  animtest::Identity(place);
  s32 instance;
  ASSERT_TRUE(mPlayer.StartScript("quickrace_grid_dry1", place, &instance, 4, 8, &mPool, 0.0f));
  EXPECT_FALSE(mPlayer.Load("gfx/anim/modules/grandprix_grid.iam"));
  EXPECT_EQ(AnimModule::FindScript(mPlayer.mpModule, "quickrace_grid_dry1"), 0);
}

// A pit stop as the pit crews drive it: the crew steps out, the game says the car has stopped,
// the jack lifts it, four wheels change with their gun sounds, the car is let down.
TEST_F(DiscModuleTest, PitStopScriptRunsFromCarStopToCarDown) {
  ASSERT_TRUE(mPlayer.Load("gfx/anim/modules/Pitstop.iam"));
  BRIDGE_Anim bridge;
  bridge.Init();
  InstallAnimationBridgeHooks();
  AnimMatrix garage;
  animtest::Identity(garage);
  garage[3][0] = 100.0f;
  s32 car = -1;
  ASSERT_TRUE(mPlayer.StartScript("pit_normal_21", garage, &car, 3, 6, &mPool, 0.0f));
  mPlayer.SetInstanceTime(car, 0.0f);
  const s32 carStop = Bit("CARSTOP"), carUp = Bit("CARUP"), carDown = Bit("CARDOWN");
  const s32 wheels[4] = {Bit("FLWDONE"), Bit("FRWDONE"), Bit("RLWDONE"), Bit("RRWDONE")};
  const AnimScript* script =
      AnimModule::GetScript(mPlayer.mpModule, AnimModule::FindScript(mPlayer.mpModule, "pit_normal_21"));
  std::set<s32> sounds;
  auto tick = [&] {
    mPlayer.Advance(kTick);
    const AnimScriptInstance* in = mPlayer.GetInstance(car);
    for (u32 t = 0; t < in->mStartedTracks; ++t) {
      const AnimTrackPlayer* p = mPlayer.GetTrackPlayer(car, static_cast<s32>(t));
      AnimMatrix place;
      AnimMatrixMultiply(p->mPosePlacement, in->mPlacement, place);
      AnimRequestFields f;
      f.mpClip = p->mpClip;
      f.mTime = p->mClipTime;
      f.mpPlacement = place;
      f.mAnimId = mPlayer.GetAnimId(car, static_cast<s32>(t));
      f.mActive = 1;
      f.mActor = static_cast<u16>(p->mpTrack->mActor);
      AnimSendRequest(f);
      if (p->mLastEvent >= 0) sounds.insert(p->mLastEvent);
    }
  };
  for (int i = 0; i < 3 * 24; ++i) tick();
  EXPECT_EQ(mPlayer.TestEventBit(car, carUp), 0);  // nothing happens before the car stops
  mPlayer.SetEventBit(car, carStop, true);
  int ticks = 0;
  while (!mPlayer.TestEventBit(car, carDown) && ticks < 30 * 24) {
    tick();
    ++ticks;
  }
  EXPECT_EQ(mPlayer.TestEventBit(car, carDown), 1);
  EXPECT_EQ(mPlayer.TestEventBit(car, carUp), 1);
  for (s32 w : wheels) EXPECT_EQ(mPlayer.TestEventBit(car, w), 1);
  EXPECT_EQ(mPlayer.TestEventBit(car, Bit("PIT_CAMERA_JACK")), 1);
  EXPECT_TRUE(sounds.count(1) && sounds.count(2) && sounds.count(3)) << "gun on, gun off, fuel in";
  EXPECT_GT(ticks, 24);  // the jack, the wheels and the jack again take their clips' time

  // The bridge holds every track's request; a crew member is posed with the figure's bones at
  // the garage, the script's offsets away.
  ASSERT_EQ(script->mTrackCount, mPlayer.GetInstance(car)->mStartedTracks);
  const s32 jackTrack = 2;
  BridgePoseBuffer* buffer = nullptr;
  ASSERT_EQ(bridge.GetSkeleton(mPlayer.GetAnimId(car, jackTrack), &buffer), 1);
  const auto* pose = reinterpret_cast<const AnimPose*>(buffer->mBones);
  EXPECT_EQ(pose->mBoneCount, mkdisc::kSampleFigureBones);
  EXPECT_NEAR(pose->mRoot[3][0], 100.0f, 0.5f);
  EXPECT_GT(pose->mRoot[3][2], 1.0f);  // the front jack stands ahead of the car
  bridge.Clean();
  gpAnimBlendSkeletonPose = nullptr;
  gpAnimBlendRootPose = nullptr;
}

TEST_F(DiscModuleTest, GridScriptsFitTheGridPlayer) {
  AnimModulePlayer grid;
  grid.Create(22, 200);
  ASSERT_TRUE(grid.Load("gfx/anim/modules/grandprix_grid.iam"));
  AnimMatrix place;
  animtest::Identity(place);
  // The grid crews of the first four cars and the player's car, wet.
  for (int car = 0; car < 5; ++car) {
    s32 instance = -1;
    ASSERT_TRUE(grid.StartScript("grandprix_grid_wet1", place, &instance, static_cast<u16>(car / 2),
                                 static_cast<u16>(car), &mPool, -0.75f - 0.5f * car));
    grid.SetInstanceTime(instance, 0.0f);
  }
  for (int i = 0; i < 14 * 24; ++i) grid.Advance(kTick);
  // Each crew reached its last key (walking off) and holds it.
  for (int car = 0; car < 5; ++car) {
    const AnimTrackPlayer* p = grid.GetTrackPlayer(car, 0);
    EXPECT_EQ(p->mKey, p->mpTrack->mKeyCount - 1);
    EXPECT_FLOAT_EQ(p->mClipTime, p->mpClip->mDuration);
  }
  grid.Free();
}

}  // namespace
