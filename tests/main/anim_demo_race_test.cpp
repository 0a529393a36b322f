// The animated people in the real demo race: the program's own main loop and module wiring on the
// sample disc. The animation manager announces its modules, the pit crews stand at their garages,
// and the official waves the chequered flag as the leader finishes; his requests reach the bridge's table under their
// ids.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "anim/anim_module.h"
#include "anim/anim_requests.h"
#include "bridge/bridge_main.h"
#include "bridge/bridge_records.h"
#include "bridge/bridge_world.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "tests/support/demo_race.h"

namespace {

constexpr s64 kFrames = 4000;  // a cap: the demo ends by itself before it
constexpr u32 kSeed = 2002;

struct Seen {
  std::set<s32> mAnnounced;              // module slots
  s32 mActive[6] = {};                   // active requests by module slot
  std::vector<std::string> mWaverClips;  // the waver's clips in the order he plays them
  s32 mBridged = 0;                      // requests found in the bridge's table a tick later
  s32 mWaverId = -1;
} gSeen;

class Loaded : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) gSeen.mAnnounced.insert(static_cast<const AnimModuleLoadedRecord*>(record)->mSlot);
  }
} gLoaded;

class Requests : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    const auto& r = *static_cast<const BridgeAnimationRequest*>(record);
    const u16 slot = static_cast<u16>(r.mPassShorts[1]);
    if (!r.mActive || slot >= 6) return;
    ++gSeen.mActive[slot];
    if (slot != static_cast<u16>(AnimModuleSlot::kCheqFlag) || r.mPassShorts[2] != 1) return;
    // This handler runs before the bridge's: the bridge holds the waver's request of the tick before.
    const BRIDGE_Anim* bridge = gpBridgeMain ? gpBridgeMain->mpAnim : nullptr;
    if (gSeen.mWaverId == r.mActor && bridge) {
      const BridgeAnimationRequest& kept = bridge->mEntries[r.mActor][bridge->mIndex[r.mActor]].mRequest;
      if (kept.mActive && kept.mPassShorts[1] == r.mPassShorts[1] && kept.mpAnimation) ++gSeen.mBridged;
    }
    gSeen.mWaverId = r.mActor;
    const std::string clip = static_cast<const AnimClip*>(r.mpAnimation)->mName;
    if (gSeen.mWaverClips.empty() || gSeen.mWaverClips.back() != clip) gSeen.mWaverClips.push_back(clip);
  }
} gRequests;

TEST(AnimDemoRace, TheOfficialWavesTheChequeredFlagAsTheLeaderFinishes) {
  gpMessageChains->ChainHandler(ANIMATION_MODULE_LOADED, &gLoaded);
  gpMessageChains->ChainHandler(ANIMATION_UPDATE, &gRequests);
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, nullptr);
  gpMessageChains->UnchainHandler(ANIMATION_UPDATE, &gRequests);
  gpMessageChains->UnchainHandler(ANIMATION_MODULE_LOADED, &gLoaded);
  if (testing::Test::IsSkipped()) return;
  ASSERT_TRUE(ran);
  for (AnimModuleSlot s : {AnimModuleSlot::kPitCrew, AnimModuleSlot::kMarshals, AnimModuleSlot::kCheqFlag})
    EXPECT_EQ(gSeen.mAnnounced.count(static_cast<s32>(s)), 1u) << "slot " << static_cast<int>(s);
  EXPECT_GT(gSeen.mActive[static_cast<int>(AnimModuleSlot::kPitCrew)], 0) << "the crews stand at their garages";
  // The attract demo has no grid crews, so the pit crews' mode stays from the line-up on and the
  // marshals, who move only while no crew runs, are not sent.
  EXPECT_EQ(gSeen.mActive[static_cast<int>(AnimModuleSlot::kMarshals)], 0);
  ASSERT_GT(gSeen.mActive[static_cast<int>(AnimModuleSlot::kCheqFlag)], 0) << "the waver is out at the finish";
  // The flag comes out with the leader's finish: he raises it, gets ready, and with the chequered
  // flag out takes the waving branch (the demo hands back to the launcher a few seconds later).
  std::string played;
  for (const std::string& c : gSeen.mWaverClips) played += c + " ";
  ASSERT_GE(gSeen.mWaverClips.size(), 3u) << played;
  EXPECT_EQ(gSeen.mWaverClips[0], "Qznostraaa") << "he raises the flag; he played " << played;
  EXPECT_EQ(gSeen.mWaverClips[1], "Qznordyaaa") << "gets ready; he played " << played;
  EXPECT_EQ(gSeen.mWaverClips[2], "Qznodywaaa") << "and waves it; he played " << played;
  EXPECT_GT(gSeen.mBridged, 0) << "the bridge keeps the waver's requests";
}

}  // namespace
