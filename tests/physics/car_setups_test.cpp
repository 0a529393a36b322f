// Car setups: the record layout, the default tables, menu conversions and the setup store.
#include "physics/car_setups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/data_log.h"
#include "core/message_kernel.h"
#include "tools/mkdisc/save_setup_writer.h"

namespace {

// Checks the setup tables, the menu conversions and CarSetupStore against literal values and
// against one another. The table and menu tests call free functions. The store tests share a
// fixture that points the settings keys at its own members: a test assigns a session, round or
// weather, calls the store, then reads the result from the store's fields, the messages a listener
// caught, or the bytes of a save record. Whether that record is registered before or after the
// store is built matters, because the constructor fills a record it finds.
float Word(const CarSetupBlock& b, int w) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&b) + 4 * w, 4);
  return v;
}
// Takes the same word index as Word but keeps the bits as an integer, so index and zero words can
// be compared exactly.
int32_t IntWord(const CarSetupBlock& b, int w) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&b) + 4 * w, 4);
  return v;
}

// The zero words are compared as integers, so a negative zero in a float word would fail too.
void ExpectFixedWords(const CarSetupBlock& b, const char* what) {
  for (int w : {0, 4, 21, 30}) EXPECT_EQ(IntWord(b, w), 0) << what << " word " << w;
  EXPECT_EQ(b.GearCount, 7) << what;
}

TEST(CarSetupTables, BaseDefaultsPerModel) {
  struct Case {
    int32_t model;
    float balance, wingTotal, wingBalance;
    int32_t rearWing;
  };
  // Models 0 and 2 expect the same values; of the fields checked, model 1 differs in brake
  // balance, wing balance and rear wing.
  for (const Case& c : {Case{0, 0.35f, 1.0f, 0.4f, 1}, Case{2, 0.35f, 1.0f, 0.4f, 1}, Case{1, 0.4f, 1.0f, 0.68f, 2}}) {
    const CarSetupBlock b = BaseDefaultSetup(c.model);
    ExpectFixedWords(b, "base");
    EXPECT_EQ(b.TyreSet, 0);
    EXPECT_FLOAT_EQ(b.FrontTyrePressure, 0.2f);
    EXPECT_FLOAT_EQ(b.RearTyrePressure, 0.5f);
    for (int w = 5; w <= 15; ++w) EXPECT_FLOAT_EQ(Word(b, w), 0.5f) << "word " << w;
    EXPECT_FLOAT_EQ(b.BrakeBalance, c.balance);
    EXPECT_EQ(b.FrontWingIndex, 1);
    EXPECT_EQ(b.RearWingIndex, c.rearWing);
    EXPECT_FLOAT_EQ(b.WingTotal, c.wingTotal);
    EXPECT_FLOAT_EQ(b.WingBalance, c.wingBalance);
    EXPECT_FLOAT_EQ(b.GearRatio[0], 0.16f);
    EXPECT_FLOAT_EQ(b.GearRatio[6], 0.34f);
    EXPECT_FLOAT_EQ(b.FuelLoad, 10.0f);
  }
}

TEST(CarSetupTables, AnchorsSpanTheSettings) {
  CarSetupBlock inForce = BaseDefaultSetup(1);
  // Marks the block, so that anchor 2 has to be the block passed in and not one taken from a
  // table.
  inForce.FrontRideHeight = 0.42f;
  for (int32_t model : {0, 1}) {
    for (int k = 0; k < kSetupAnchors; ++k) {
      const CarSetupBlock a = AnchorSetup(model, k, inForce);
      // The middle anchor is the setup in force, byte for byte, whichever model is asked for. Its
      // values are the caller's, so the table checks below do not apply to it.
      if (k == 2) {
        EXPECT_EQ(std::memcmp(&a, &inForce, sizeof a), 0);
        continue;
      }
      ExpectFixedWords(a, "anchor");
      EXPECT_FLOAT_EQ(a.FuelLoad, 10.0f);
    }
  }
  // Spot values of both tables.
  EXPECT_FLOAT_EQ(AnchorSetup(0, 0, inForce).BrakeForce, 0.2f);
  EXPECT_FLOAT_EQ(AnchorSetup(0, 1, inForce).FrontTyrePressure, 0.1f);
  EXPECT_FLOAT_EQ(AnchorSetup(0, 3, inForce).FrontBumpLimit, 0.5f);
  EXPECT_EQ(AnchorSetup(0, 4, inForce).RearWingIndex, 2);
  EXPECT_FLOAT_EQ(AnchorSetup(0, 4, inForce).GearRatio[1], 0.195f);
  EXPECT_FLOAT_EQ(AnchorSetup(1, 1, inForce).FrontBumpLimit, 0.25f);
  EXPECT_FLOAT_EQ(AnchorSetup(1, 1, inForce).BrakeBalance, 0.75f);
  EXPECT_FLOAT_EQ(AnchorSetup(1, 3, inForce).FrontTyrePressure, 0.2f);
  EXPECT_FLOAT_EQ(AnchorSetup(1, 3, inForce).GearRatio[6], 0.35f);
}

TEST(CarSetupTables, GearPresetsAndRatios) {
  const float ratios[3][7] = {{0.12f, 0.1396f, 0.1788f, 0.218f, 0.2376f, 0.2796f, 0.2992f},
                              {0.1592f, 0.19f, 0.2208f, 0.2488f, 0.2796f, 0.2992f, 0.3412f},
                              {0.1704f, 0.1956f, 0.2404f, 0.2712f, 0.2992f, 0.3188f, 0.3608f}};
  for (int p = 0; p < 3; ++p) {
    // The expected ratios fit 0.12 + 0.0028 x position on the 0 to 100 scale: position 18 gives
    // 0.1704 and position 50 gives 0.26.
    for (int g = 0; g < 7; ++g) EXPECT_NEAR(GearRatioFromPosition(GearPresetPositions(p)[g], 100), ratios[p][g], 1e-6f);
  }
  // Preset 3 has no position table, so a caller has to test for null before indexing the result.
  EXPECT_EQ(GearPresetPositions(3), nullptr);
  EXPECT_FLOAT_EQ(GearRatioFromPosition(50, 100), 0.26f);
  // Every recommended menu's gears are its preset's (custom preset 3 aside), and the recommended
  // setup's ratios follow the same positions.
  for (int r = 1; r <= kSetupRounds; ++r) {
    for (int w = 0; w < 2; ++w) {
      const uint8_t* m = RecommendedMenu(r, w);
      const CarSetupBlock b = RecommendedSetup(r, w);
      ExpectFixedWords(b, "recommended");
      EXPECT_FLOAT_EQ(b.FrontSpring, 0.5f);
      EXPECT_EQ(b.TyreSet, w ? kTyreSetWet : kTyreSetDry) << r;
      // Menu bytes 17 to 23 hold the seven gear positions and byte 24 the preset number.
      for (int g = 0; g < 7; ++g) EXPECT_NEAR(b.GearRatio[g], GearRatioFromPosition(m[17 + g], 100), 1e-6f) << r;
      // Preset 3 must be skipped here, as its table pointer is null.
      if (m[24] < 3) {
        for (int g = 0; g < 7; ++g) EXPECT_EQ(m[17 + g], GearPresetPositions(m[24])[g]) << r << " " << w;
      }
    }
  }
  EXPECT_FLOAT_EQ(RecommendedSetup(8, 0).FuelLoad, 9.0f);
  EXPECT_FLOAT_EQ(RecommendedSetup(9, 1).FuelLoad, 9.0f);
  EXPECT_FLOAT_EQ(RecommendedSetup(16, 0).WingBalance, 0.75f);
  EXPECT_EQ(RecommendedMenu(16, 0)[24], 3);
}

TEST(CarSetupTables, SaveSlotsAndRoundPresets) {
  struct Case {
    int32_t round;
    int wet;
    uint32_t setup, menu;
  };
  // A setup slot is at 6568 + 256 x (round - 1) + 128 x wet and its menu at 10920 + 50 x (round -
  // 1) + 25 x wet, so round 17 in the wet gives 10792 and 11745. Rounds 0, 18 and -5 fall back to
  // round 1, while the weather still picks the slot within it.
  const Case cases[] = {{1, 0, 6568, 10920}, {1, 1, 6696, 10945},  {17, 1, 6568 + 256 * 16 + 128, 10920 + 800 + 25},
                        {0, 1, 6696, 10945}, {18, 0, 6568, 10920}, {-5, 0, 6568, 10920}};
  for (const Case& c : cases) {
    EXPECT_EQ(SaveSetupOffset(c.round, c.wet), c.setup) << c.round;
    EXPECT_EQ(SaveSetupMenuOffset(c.round, c.wet), c.menu) << c.round;
  }
  ASSERT_NE(RoundResetPreset(1), nullptr);
  ASSERT_NE(RoundResetPreset(17), nullptr);
  EXPECT_EQ(RoundResetPreset(2), nullptr);
  EXPECT_EQ(RoundResetPreset(1)[3], 9);
  EXPECT_EQ(RoundResetPreset(17)[3], 11);
  EXPECT_EQ(RoundResetPreset(17)[22], 68);
  // The eighth item needs both a round with a reset preset (1 or 17 here) and the flag; with
  // either one missing the count is 7.
  EXPECT_EQ(SetupTopPageItemCount(1, true), 8);
  EXPECT_EQ(SetupTopPageItemCount(17, true), 8);
  EXPECT_EQ(SetupTopPageItemCount(2, true), 7);
  EXPECT_EQ(SetupTopPageItemCount(1, false), 7);
}

TEST(CarSetupTables, SessionFuelLoads) {
  const float expected[9] = {15, 15, 15, 9, 90, 1, 15, -1, 15};
  for (int s = 0; s < 9; ++s) {
    // Starts at -1 so that session 7 has to return false and also leave the caller's value
    // untouched.
    float fuel = -1.0f;
    const bool set = SessionFuelLoad(s, &fuel);
    EXPECT_EQ(set, s != 7) << s;
    EXPECT_EQ(fuel, expected[s]) << s;
  }
}

TEST(CarSetupMenu, AnchoredSpansAndWings) {
  // The gaps are uneven so that a straight line from 0 to 1 would fail: 0.375 is halfway through
  // the second quarter and gives 0.1 + 0.5 x 0.4 = 0.3, not 0.375.
  const float anchors[5] = {0.0f, 0.1f, 0.5f, 0.6f, 1.0f};
  struct Case {
    float x, value;
  };
  // Each quarter is scaled by 4 between its two anchors; 0.5 is exactly anchor 2.
  for (const Case& c : {Case{0, 0}, Case{0.125f, 0.05f}, Case{0.25f, 0.1f}, Case{0.375f, 0.3f}, Case{0.5f, 0.5f},
                        Case{0.625f, 0.55f}, Case{0.75f, 0.6f}, Case{1.0f, 1.0f}})
    EXPECT_NEAR(AnchoredValue(anchors, c.x), c.value, 1e-6f) << c.x;
  CarSetupBlock b{};
  // The two wing positions together fill four fields, an index for each wing plus the total and
  // the balance.
  WingsFromMenu(16, 19, b);
  EXPECT_EQ(b.FrontWingIndex, 2);
  EXPECT_EQ(b.RearWingIndex, 3);
  EXPECT_FLOAT_EQ(b.WingTotal, 0.875f);
  EXPECT_FLOAT_EQ(b.WingBalance, 0.65f);
}

TEST(CarSetupMenu, RecommendedPositionsGiveTheRecommendedSetup) {
  // Round 2 in the wet uses positions off the middle of every item: converted through the model 1
  // anchors around the model 1 default they give the recommended setup of that round.
  const CarSetupBlock base = BaseDefaultSetup(1);
  CarSetupBlock anchors[kSetupAnchors];
  for (int k = 0; k < kSetupAnchors; ++k) anchors[k] = AnchorSetup(1, k, base);
  const CarSetupBlock got = SetupFromMenu(base, anchors, RecommendedMenu(2, 1), DefaultSetupMenuMaxima(), 1);
  const CarSetupBlock want = RecommendedSetup(2, 1);
  EXPECT_EQ(got.TyreSet, want.TyreSet);
  for (int w = 2; w <= 29; ++w) {
    // These words must be compared as integers. Small integers read as floats are almost zero, so
    // the tolerance below would accept any mismatch between them.
    if (w == 4 || w == 17 || w == 18 || w == 21 || w == 22) {
      EXPECT_EQ(IntWord(got, w), IntWord(want, w)) << "word " << w;
    } else {
      EXPECT_NEAR(Word(got, w), Word(want, w), 1e-4f) << "word " << w;
    }
  }
  // The tyre item with its session offset: 3 means the wet set.
  EXPECT_EQ(SetupFromMenu(base, anchors, RecommendedMenu(2, 1), DefaultSetupMenuMaxima(), 2).TyreSet, kTyreSetDry);
  // Item and offset must add up to exactly 3. The wet menu of round 2 holds 2, which makes 3 with
  // offset 1 but 4 with offset 2; the dry menu of round 1 holds 1 and reaches 3 with offset 2.
  EXPECT_EQ(SetupFromMenu(base, anchors, RecommendedMenu(1, 0), DefaultSetupMenuMaxima(), 2).TyreSet, kTyreSetWet);
}

// The store, with its own settings store content and a listener on the setup message.
class CarSetupStoreTest : public ::testing::Test {
 protected:
  // Copies each record as it arrives, so a test can check how many setups were sent, in what order
  // and with what content.
  struct Listener : MESSAGE_HANDLER {
    void Handle(void* record) override {
      CarSetupBlock b;
      std::memcpy(&b, record, sizeof b);
      mSeen.push_back(b);
    }
    std::vector<CarSetupBlock> mSeen;
  };
  // The store's keys go into an emptied settings store; the program-wide content is put back after.
  void SetUp() override {
    mSavedLog = std::make_unique<DataLog>(*gpDataLog);
    gpDataLog->Reset();
    // The keys refer to the fixture's members, so a test changes session, round or weather by
    // plain assignment and the store sees it on a later call.
    gpDataLog->Register("SessionType", &mSession, DataLogType::State);
    gpDataLog->Register("RoundNumber", &mRound, DataLogType::Int32);
    gpDataLog->Register("WeatherState", &mWeather, DataLogType::Int32);
    gpMessageChains->ChainHandler(GAME_STATE_CAR_SETUP, &mListener);
    // A flag left set by another test would make the first Update send setups.
    gDrivingModelChanged = 0;
  }
  void TearDown() override {
    // The listener dies with the fixture, so it has to leave the program-wide chain first.
    gpMessageChains->UnchainHandler(GAME_STATE_CAR_SETUP, &mListener);
    *gpDataLog = *mSavedLog;
  }
  // Call this before building the store if the constructor is to fill the record; a store built
  // without it has no record to write to.
  void WithSave() { gpDataLog->Register("ZethSaveGame", mSave.data(), DataLogType::Record); }

  int32_t mSession = 0, mRound = 1, mWeather = 0;
  // The 0xEE fill shows which bytes were never written.
  std::vector<uint8_t> mSave = std::vector<uint8_t>(11772, 0xEE);
  Listener mListener;
  std::unique_ptr<DataLog> mSavedLog;
};

TEST_F(CarSetupStoreTest, ConstructionRegistersKeysAndRebuildsWithoutSave) {
  CarSetupStore store;
  EXPECT_EQ(gpDataLog->Get("DrivingModel"), &store.mDrivingModel);
  EXPECT_EQ(gpDataLog->Get("DEFAULT_CAR_SETUP"), &store.mDefault);
  EXPECT_EQ(gpDataLog->Get("DEFAULT_CAR_SETUP1"), &store.mDefault1);
  const CarSetupBlock r1 = RecommendedSetup(1, 0);
  EXPECT_EQ(std::memcmp(&store.mDefault, &r1, sizeof r1), 0);
  // No rebuild is left pending once the constructor returns.
  EXPECT_EQ(store.mRebuild, 0u);
}

TEST_F(CarSetupStoreTest, RebuildFillsTheSaveRecord) {
  WithSave();
  CarSetupStore store;
  for (int r = 1; r <= kSetupRounds; ++r) {
    for (int w = 0; w < 2; ++w) {
      const CarSetupBlock b = RecommendedSetup(r, w);
      EXPECT_EQ(std::memcmp(&mSave[SaveSetupOffset(r, w)], &b, sizeof b), 0) << r << " " << w;
      EXPECT_EQ(std::memcmp(&mSave[SaveSetupMenuOffset(r, w)], RecommendedMenu(r, w), kSetupMenuItems), 0);
    }
  }
  // These are the bytes just outside the written range: setups start at 6568, and the last menu
  // starts at 11745 and takes 25 bytes, ending before 11770.
  EXPECT_EQ(mSave[6567], 0xEE);
  EXPECT_EQ(mSave[11770], 0xEE);
  // A later build with model 1 takes the saved setup of the round and weather.
  store.mDrivingModel = 1;
  mRound = 5;
  mWeather = 1;
  // Round 5 in the wet is read from 6568 + 4 x 256 + 128 = 7720, which still holds what the
  // constructor wrote.
  store.BuildDefaults();
  const CarSetupBlock r5 = RecommendedSetup(5, 1);
  EXPECT_EQ(std::memcmp(&store.mDefault, &r5, sizeof r5), 0);
  EXPECT_EQ(std::memcmp(&store.mSpare, &r5, sizeof r5), 0);
}

TEST_F(CarSetupStoreTest, SessionFuelReachesAnchorsAndDefault) {
  CarSetupStore store;
  struct Case {
    int32_t session;
    float fuel;
  };
  // The demo loop (7) leaves the fuel the rebuilt blocks hold (the base default's 10).
  for (const Case& c : {Case{3, 9.0f}, Case{4, 90.0f}, Case{7, 10.0f}, Case{5, 1.0f}, Case{0, 15.0f}}) {
    mSession = c.session;
    // Reset rebuilds the blocks before the session's fuel goes in, so the 90 of session 4 does not
    // survive into the session 7 case that follows it.
    store.Reset();
    for (const CarSetupBlock& a : store.mAnchor) EXPECT_EQ(a.FuelLoad, c.fuel) << c.session;
    EXPECT_EQ(store.mDefault.FuelLoad, c.fuel) << c.session;
    // After Reset the next menu exchange reads from the save instead of writing to it, and no
    // earlier session is remembered.
    EXPECT_EQ(store.mLoadFromSave, 1u);
    EXPECT_EQ(store.mPreviousSession, -1);
  }
}

TEST_F(CarSetupStoreTest, ModelChangeSendsTheDefaultToEverySlot) {
  CarSetupStore store;
  mSession = 3;
  store.Reset();
  // The model has not changed since the store was built, so this pass sends nothing.
  store.Update();
  EXPECT_TRUE(mListener.mSeen.empty());
  store.mDrivingModel = 1;
  store.Update();
  ASSERT_EQ(mListener.mSeen.size(), 4u);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(mListener.mSeen[s].PlayerSlot, s);
  EXPECT_EQ(store.mMenuRefresh, 1u);
  // The rebuild for the new model has the fuel of session 3 applied again, not the table's 10.
  EXPECT_EQ(store.mDefault.FuelLoad, 9.0f);
  EXPECT_FLOAT_EQ(store.mDefault1.WingBalance, 0.68f);
  EXPECT_FLOAT_EQ(store.mAnchor[1].BrakeBalance, 0.75f);  // the model 1 anchors
  // The store now remembers model 1, so a second pass stays silent.
  store.Update();
  EXPECT_EQ(mListener.mSeen.size(), 4u);
  // The global flag forces a resend even with the same model, and Update clears it so that it acts
  // once.
  gDrivingModelChanged = 1;
  store.Update();
  EXPECT_EQ(mListener.mSeen.size(), 8u);
  EXPECT_EQ(gDrivingModelChanged, 0);
}

TEST_F(CarSetupStoreTest, MenuPositionsThroughTheSaveRecord) {
  WithSave();
  CarSetupStore store;
  store.mDrivingModel = 1;
  mRound = 17;
  store.Reset();
  store.LoadRoundPreset();
  EXPECT_EQ(std::memcmp(store.mMenu, RoundResetPreset(17), kSetupMenuItems), 0);
  // Load-from-save set: the saved positions come in.
  store.ExchangeMenuWithSave();
  EXPECT_EQ(std::memcmp(store.mMenu, RecommendedMenu(17, 0), kSetupMenuItems), 0);
  // Puts the preset back over the positions just loaded, so that ApplyMenu converts values that
  // differ from the saved ones.
  store.LoadRoundPreset();
  store.ApplyMenu(DefaultSetupMenuMaxima(), 1);
  EXPECT_EQ(mListener.mSeen.size(), 4u);
  // ApplyMenu clears the flag, which turns the next ExchangeMenuWithSave from a read into a write.
  EXPECT_EQ(store.mLoadFromSave, 0u);
  EXPECT_EQ(std::memcmp(&mSave[SaveSetupOffset(17, 0)], &store.mDefault, sizeof store.mDefault), 0);
  // Gear 5 comes from menu byte 17 + 5 = 22, which is 68 in this preset: 0.12 + 0.0028 x 68 =
  // 0.3104.
  EXPECT_FLOAT_EQ(store.mDefault.GearRatio[5], GearRatioFromPosition(68, 100));
  // Load-from-save clear: the current positions are stored.
  store.ExchangeMenuWithSave();
  EXPECT_EQ(std::memcmp(&mSave[SaveSetupMenuOffset(17, 0)], RoundResetPreset(17), kSetupMenuItems), 0);
  store.LoadRecommendedMenu();
  EXPECT_EQ(std::memcmp(store.mMenu, RecommendedMenu(17, 0), kSetupMenuItems), 0);
}

}  // namespace

namespace {

TEST_F(CarSetupStoreTest, TyreItemFollowsTheSession) {
  CarSetupStore store;
  EXPECT_EQ(TyreItemSessionOffset(2), 1);
  EXPECT_EQ(TyreItemSessionOffset(3), 2);
  EXPECT_EQ(TyreItemSessionOffset(5), 2);
  EXPECT_EQ(TyreItemSessionOffset(8), 1);
  // Wet weather: the first pass after Reset starts on the wet set, whatever the offset.
  mWeather = 1;
  for (int32_t session : {2, 3, 5}) {
    store.Reset();
    store.BuildDefaults();
    // Stops here if the weather did not reach the store, since the tyre check below depends on it.
    ASSERT_EQ(store.mWet, 1u);
    EXPECT_EQ(store.StepTyreItem(session), kTyreSetWet) << session;
  }
  // Dry: dry tyres, and a dry race resets a wet choice.
  mWeather = 0;
  store.Reset();
  // This first step also makes 3 the previous session, so the next call is not taken as a change
  // of session.
  EXPECT_EQ(store.StepTyreItem(3), kTyreSetDry);
  store.mMenu[0] = 1;
  EXPECT_EQ(store.StepTyreItem(3), kTyreSetWet);  // 1 + 2 is the wet set in qualifying
  store.mMenu[0] = 1;
  // Item 1 with offset 2 would again give the wet set; the dry race overrides it and clears the
  // item.
  EXPECT_EQ(store.StepTyreItem(5), kTyreSetDry);
  EXPECT_EQ(store.mMenu[0], 0);
  // Leaving practice without wet tyres chosen resets the item.
  store.StepTyreItem(2);
  store.mMenu[0] = 1;
  // The reset depends on the tyre set in force, not on the item: without it, 1 + 2 would select
  // wet tyres here.
  store.mDefault.TyreSet = kTyreSetDry;
  EXPECT_EQ(store.StepTyreItem(3), kTyreSetDry);
  EXPECT_EQ(store.mMenu[0], 0);
}

TEST_F(CarSetupStoreTest, MenuPassSendsTheSetupInForce) {
  WithSave();
  CarSetupStore store;
  mWeather = 1;
  mSession = 3;
  store.Reset();
  // Model 0: only the tyre set comes from the menu.
  store.ApplySaveGameSetups(3, DefaultSetupMenuMaxima());
  ASSERT_EQ(mListener.mSeen.size(), 4u);
  EXPECT_EQ(mListener.mSeen[3].PlayerSlot, 3);
  EXPECT_EQ(mListener.mSeen[0].TyreSet, kTyreSetWet);
  EXPECT_EQ(store.mDefault.TyreSet, kTyreSetWet);
  EXPECT_EQ(store.mLoadFromSave, 0u);
  // Model 1 after a model change: the recommended positions are loaded and converted.
  store.mDrivingModel = 1;
  // Update notices the new model, asks for a menu refresh and sends its own four setups, which are
  // cleared below so that only the menu pass is counted.
  store.Update();
  mListener.mSeen.clear();
  store.ApplySaveGameSetups(3, DefaultSetupMenuMaxima());
  EXPECT_EQ(store.mMenuRefresh, 0u);
  ASSERT_EQ(mListener.mSeen.size(), 4u);
  EXPECT_EQ(std::memcmp(&mSave[SaveSetupOffset(1, 1)], &store.mDefault, sizeof store.mDefault), 0);
  store.ApplyGearPreset(2);
  EXPECT_EQ(store.mMenu[17], 18);
  // Applying a preset also stores the menu in the save slot, with the preset number in byte 24.
  EXPECT_EQ(mSave[SaveSetupMenuOffset(1, 1) + 24], 2);
  store.mMenu[17] = 33;
  store.ApplyGearPreset(3);  // custom keeps the positions
  EXPECT_EQ(store.mMenu[17], 33);
  EXPECT_EQ(store.mMenu[24], 3);
}

}  // namespace

namespace {

TEST_F(CarSetupStoreTest, SavedSetupsRoundTripThroughTheStore) {
  CarSetupStore store;  // built before the save record exists: nothing written
  std::vector<uint8_t> record;
  struct Case {
    int32_t round;
    int wet;
  };
  const Case cases[] = {{1, 0}, {9, 1}, {17, 1}, {17, 0}};
  for (const Case& c : cases) {
    CarSetupBlock b = RecommendedSetup(c.round, c.wet);
    // Gives each slot its own height, so reading a wrong slot shows up: 0.01 for round 1 dry, 0.59
    // for round 9 wet, 0.67 and 0.17 for round 17 wet and dry.
    b.FrontRideHeight = 0.01f * static_cast<float>(c.round) + 0.5f * static_cast<float>(c.wet);
    b.FuelLoad = 33.0f;
    mkdisc::PutSaveSetup(record, c.round, c.wet, b, RecommendedMenu(c.round, c.wet));
    const CarSetupBlock back = mkdisc::GetSaveSetup(record, c.round, c.wet);
    EXPECT_EQ(std::memcmp(&back, &b, sizeof b), 0);
  }
  ASSERT_EQ(record.size(), mkdisc::kZethSaveGameRecordSize);
  // Registered only after the last PutSaveSetup, because the vector grows while slots are added
  // and growth can move its data.
  gpDataLog->Register("ZethSaveGame", record.data(), DataLogType::Record);
  store.mDrivingModel = 1;
  for (const Case& c : cases) {
    mRound = c.round;
    mWeather = c.wet;
    store.BuildDefaults();
    EXPECT_FLOAT_EQ(store.mDefault.FrontRideHeight,
                    0.01f * static_cast<float>(c.round) + 0.5f * static_cast<float>(c.wet));
    // The session is 0, whose own load is 15, so this shows that BuildDefaults alone keeps the
    // saved fuel.
    EXPECT_EQ(store.mDefault.FuelLoad, 33.0f);
    // Set by hand so that the exchange reads; with the flag clear it would overwrite the slot.
    store.mLoadFromSave = 1;
    store.ExchangeMenuWithSave();
    EXPECT_EQ(std::memcmp(store.mMenu, RecommendedMenu(c.round, c.wet), kSetupMenuItems), 0);
  }
  // A round outside 1-17 reads round 1's slot.
  mRound = 40;
  mWeather = 0;
  store.BuildDefaults();
  EXPECT_FLOAT_EQ(store.mDefault.FrontRideHeight, 0.01f);
  // A record of 100 bytes ends long before the first slot at 6568, and the read then gives a zero
  // fuel load.
  EXPECT_EQ(mkdisc::GetSaveSetup(std::vector<uint8_t>(100), 3, 0).FuelLoad, 0.0f);
}

}  // namespace
