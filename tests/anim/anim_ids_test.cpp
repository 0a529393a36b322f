// The animation id pools and the manager's mode switch.
#include "anim/anim_ids.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/animation_manager.h"
#include "bridge/bridge_records.h"
#include "core/messages.h"
#include "tests/support/message_capture.h"

namespace {

TEST(AnimIdPools, HandOutLowestFreeIdOfTheirOwnRangeUntilFull) {
  ClearAnimIdPools();
  EXPECT_EQ(AllocAnimId(kAnimPoolProps), 0) << "the pit board's two ids after a clear are 0 and 1";
  EXPECT_EQ(AllocAnimId(kAnimPoolProps), 1);
  EXPECT_EQ(AllocAnimId(kAnimPoolPitCrew), kAnimPropIdCount);
  EXPECT_EQ(AllocAnimId(kAnimPoolGrid), kAnimPropIdCount + kAnimPitCrewIdCount);
  FreeAnimId(0, kAnimPoolProps);
  EXPECT_EQ(AllocAnimId(kAnimPoolProps), 0) << "a freed id is the lowest again";
  for (s32 i = 2; i < kAnimPropIdCount; ++i) EXPECT_EQ(AllocAnimId(kAnimPoolProps), i);
  EXPECT_EQ(AllocAnimId(kAnimPoolProps), -1) << "a full pool";
  EXPECT_TRUE(AnimIdTaken(kAnimPropIdCount - 1, kAnimPoolProps));
  ClearAnimIdPools();
  EXPECT_FALSE(AnimIdTaken(kAnimPropIdCount - 1, kAnimPoolProps));
}

TEST(AnimIdPools, NoTwoPoolsEverHandOutTheSameId) {
  // The bridge keeps one animation per id for all pools.
  ClearAnimIdPools();
  std::vector<bool> seen(kAnimIdCount, false);
  s32 total = 0;
  for (s32 pool : {kAnimPoolGrid, kAnimPoolProps, kAnimPoolPitCrew}) {
    for (s32 id = AllocAnimId(pool); id >= 0; id = AllocAnimId(pool), ++total) {
      ASSERT_LT(id, kAnimIdCount);
      EXPECT_FALSE(seen[static_cast<size_t>(id)]) << id;
      seen[static_cast<size_t>(id)] = true;
    }
  }
  EXPECT_EQ(total, kAnimIdCount) << "together the pools hand out every id once";
  ClearAnimIdPools();
}

TEST(AnimIdPools, OutOfRangeIdsAndPoolsAreIgnored) {
  ClearAnimIdPools();
  EXPECT_EQ(AllocAnimId(3), -1);
  EXPECT_EQ(AllocAnimId(-1), -1);
  const s32 crew = AllocAnimId(kAnimPoolPitCrew);
  FreeAnimId(-1, kAnimPoolPitCrew);
  FreeAnimId(256, kAnimPoolPitCrew);
  FreeAnimId(crew, 3);
  FreeAnimId(crew, kAnimPoolProps);
  EXPECT_TRUE(AnimIdTaken(crew, kAnimPoolPitCrew)) << "only its own pool frees an id";
  FreeAnimId(0, kAnimPoolPitCrew);
  EXPECT_EQ(AllocAnimId(kAnimPoolPitCrew), crew + 1) << "an id outside the pool's range is never opened";
  EXPECT_FALSE(AnimIdTaken(crew, -1));
}

TEST(AnimationMode, AChangeClearsEveryIdAtTheBridgeOnce) {
  AnimationManager manager;
  testsupport::Capture<BridgeAnimationRequest> sent(ANIMATION_UPDATE);
  manager.SetAnimationMode(kAnimModeIdle);
  EXPECT_TRUE(sent.mRecords.empty()) << "the manager starts idle";
  manager.SetAnimationMode(kAnimModePitCrews);
  ASSERT_EQ(sent.mRecords.size(), 256u);
  for (s32 id = 0; id < 256; ++id) {
    EXPECT_EQ(sent.mRecords[static_cast<size_t>(id)].mActor, id);
    EXPECT_EQ(sent.mRecords[static_cast<size_t>(id)].mActive, 0);
    EXPECT_EQ(sent.mRecords[static_cast<size_t>(id)].mPassWord, 0) << "minimum detail level 0";
  }
  manager.SetAnimationMode(kAnimModePitCrews);
  EXPECT_EQ(sent.mRecords.size(), 256u) << "the same mode again sends nothing";
  EXPECT_EQ(manager.AnimationModeNow(), kAnimModePitCrews);
}

TEST(AnimationRequests, AnIdOutsideThePoolsNeverReachesTheBridge) {
  testsupport::Capture<BridgeAnimationRequest> sent(ANIMATION_UPDATE);
  SendInactiveAnimation(-1);
  SendInactiveAnimation(256);
  EXPECT_TRUE(sent.mRecords.empty());
  AnimRequestBuilder b;
  b.mFields.mAnimId = 7;
  b.SetSlot(AnimModuleSlot::kMarshals);
  b.mFields.mActor = 3;
  b.mFields.mLivery = 6;
  b.mFields.mCellMask = 0x8000000000000001ull;
  b.mFields.mCar = 9;
  b.Send();
  ASSERT_EQ(sent.mRecords.size(), 1u);
  const BridgeAnimationRequest& r = sent.mRecords[0];
  EXPECT_EQ(r.mActor, 7);
  EXPECT_EQ(r.mActive, 1);
  EXPECT_EQ(r.mPassShorts[1], static_cast<s16>(AnimModuleSlot::kMarshals));
  EXPECT_EQ(r.mPassShorts[2], 3);
  EXPECT_EQ(r.mPassShorts[3], 6);
  EXPECT_EQ(r.mWide, 0x8000000000000001ull);
  EXPECT_EQ(r.mMore[2], 9);
  EXPECT_EQ(r.mPlacement[3][3], 1.0f) << "identity placement by default";
}

}  // namespace
