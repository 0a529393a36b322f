// The animated people in the real demo race: the program's own main loop and module wiring on the
// sample disc. The animation manager announces its modules, the pit crews stand at their garages,
// the marshals are out once the race starts, and the official waves the chequered flag as the
// leader finishes; his requests reach the bridge's table under their ids. A computer car sent into
// the pits is served by its crew.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ai/ai_world.h"
#include "anim/anim_module.h"
#include "anim/anim_pit_stop.h"
#include "anim/anim_requests.h"
#include "anim/animation_manager.h"
#include "bridge/bridge_main.h"
#include "bridge/bridge_records.h"
#include "bridge/bridge_world.h"
#include "core/car_messages.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "game/game.h"
#include "physics/physics_game.h"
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
  // The attract demo has no grid crews; the pit crews' line-up mode ends at the start all the same,
  // and the marshals are out for the race.
  EXPECT_GT(gSeen.mActive[static_cast<int>(AnimModuleSlot::kMarshals)], 0);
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

// A computer car of the demo race sent in for a stop: what its crew and the drivers say of it.
struct Stop {
  s32 mCar = -1;        // the car sent in
  s32 mStartTicks = 0;  // race ticks since the start
  std::vector<f32> mArrivals;
  std::vector<s32> mStopped;  // where-words of its CAR_STOPPED_IN_PIT
  s32 mCarWorked = 0;         // crew requests of the standing car
  s32 mNewWheels = 0;         // crew requests of its new wheels
  s32 mPoseTicks = 0;         // ticks in which the physics held the car's pit-crew pose active
  s32 mSounds = 0;            // pit sounds of its crew
  s32 mReleased = 0;          // DRIVER_TO_LEAVE_PITS for it
  s32 mEndBehaviour = -1;     // its driver's behaviour when the demo ends
} gStop;

class CrewRequests : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    const auto& r = *static_cast<const BridgeAnimationRequest*>(record);
    if (!r.mActive || r.mPassShorts[1] != static_cast<s16>(AnimModuleSlot::kPitCrew)) return;
    if (r.mMore[2] == gStop.mCar && r.mMore[0] == static_cast<s32>(PitPartKind::kCar)) ++gStop.mCarWorked;
    if (r.mMore[2] == gStop.mCar && r.mMore[0] == static_cast<s32>(PitPartKind::kWheelOn)) ++gStop.mNewWheels;
  }
} gCrewRequests;

// Ten seconds into the race (the start lights out, the field under way), a computer car whose crew
// waits at its garage is sent into the pits.
constexpr s32 kSendInTicks = 240;
class SendIn : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (!record || *static_cast<const s32*>(record) < 4 || gStop.mCar >= 0) return;
    if (++gStop.mStartTicks < kSendInTicks) return;
    Game* game = PeekGame();
    if (!game) return;
    const AnimPitStop& crews = game->mpAnimationManager->mPitStop;
    for (s32 car = 1; car < kCarCount; ++car) {
      if (crews.mCars[car].mInstance < 0 || crews.mCars[car].mState != PitCarState::kWaiting) continue;
      gStop.mCar = car;
      // Placed at the start of the pit lane (the demo race is short): it drives on to its box.
      gAIWorld.mDrivers[car].EnterPits(0, true);
      return;
    }
  }
} gSendIn;

template <typename F>
class Watch : public MESSAGE_HANDLER {
 public:
  explicit Watch(F f) : mF(f) {}
  void Handle(void* record) override {
    if (record) mF(record);
  }
  F mF;
};

TEST(AnimDemoRace, AComputerCarsPitStopIsWorkedByItsCrew) {
  auto arrivals = Watch([](void* r) {
    const auto a = ReadRecord<CarAboutToReachPitRecord>(r);
    if (a.mCar == gStop.mCar) gStop.mArrivals.push_back(a.mSeconds);
  });
  auto stops = Watch([](void* r) {
    const auto a = ReadRecord<CarStoppedInPitRecord>(r);
    if (a.mCar == gStop.mCar) gStop.mStopped.push_back(a.mWhere);
  });
  auto sounds = Watch([](void* r) {
    if (static_cast<const AnimPitSoundRecord*>(r)->mCar == gStop.mCar) ++gStop.mSounds;
  });
  auto leave = Watch([](void* r) {
    if (*static_cast<const s32*>(r) == gStop.mCar) ++gStop.mReleased;
  });
  const std::pair<int, MESSAGE_HANDLER*> chained[] = {{ANIMATION_UPDATE, &gCrewRequests},
                                                      {RACE_SESSION_UPDATE, &gSendIn},
                                                      {CAR_ABOUT_TO_REACH_PIT, &arrivals},
                                                      {CAR_STOPPED_IN_PIT, &stops},
                                                      {PIT_SOUND, &sounds},
                                                      {DRIVER_TO_LEAVE_PITS, &leave}};
  for (const auto& [id, h] : chained) gpMessageChains->ChainHandler(id, h);
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, [] {
    if (gStop.mCar < 0) return;
    gStop.mEndBehaviour = gAIWorld.mDrivers[gStop.mCar].mBehaviour;
    if (gpPhysicsGame && gpPhysicsGame->mPoses[gStop.mCar].mActive) ++gStop.mPoseTicks;
  });
  for (const auto& [id, h] : chained) gpMessageChains->UnchainHandler(id, h);
  if (testing::Test::IsSkipped()) return;
  ASSERT_TRUE(ran);
  ASSERT_GE(gStop.mCar, 1) << "no computer car with a crew to send in";
  // The driver announces its arrival once, in seconds, and tells the stop in its box.
  ASSERT_EQ(gStop.mArrivals.size(), 1u) << "car " << gStop.mCar << " never reached its box (behaviour "
                                        << gStop.mEndBehaviour << " at the end)";
  EXPECT_GT(gStop.mArrivals[0], 0.1f);
  EXPECT_LT(gStop.mArrivals[0], 60.0f);
  ASSERT_EQ(gStop.mStopped.size(), 1u);
  EXPECT_EQ(gStop.mStopped[0], kCarStoppedInPitBox);
  // The crew works the standing car (the car is part of its animation only then), its wheel guns
  // and jack sound, and it lets the car go.
  EXPECT_GT(gStop.mCarWorked, 0);
  // The new wheels' requests reach the physics' pose mailbox, which marks the car's pose.
  EXPECT_GT(gStop.mNewWheels, 0);
  EXPECT_GT(gStop.mPoseTicks, 0);
  EXPECT_GT(gStop.mSounds, 0);
  EXPECT_GE(gStop.mReleased, 1);
}

}  // namespace
