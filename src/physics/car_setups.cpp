/*
 * Builds the block of setup values sent for a car, either from constant tables or from a set of
 * menu positions, and keeps the one in force in a single store. Free functions do the arithmetic
 * and table lookups without touching the store. The store is constructed first, then reset, then
 * updated. Resetting picks the setup for the current round and weather, derives five anchors from
 * it and sets the session's fuel. Applying a setup sends it to four player slots and makes it the
 * new default. With driving model 1 it is also written back to the save record, where each round
 * has a dry and a wet copy.
 */
#include "physics/car_setups.h"

#include <cstring>
#include <memory>

#include "core/game_states.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/settings.h"

namespace {

// Final ratios, unlike the gear presets below, which hold menu positions that still have to go
// through GearRatioFromPosition.
constexpr float kBaseGears[kSetupGearCount] = {0.16f, 0.19f, 0.22f, 0.25f, 0.28f, 0.3f, 0.34f};

// Needs 31 readable floats. Element i is word i + 1, so word 16 is w[15]. PlayerSlot is not among
// them and stays 0 until SendToAllSlots sets it.
CarSetupBlock Block(const float* w) {
  // w holds words 1..31 as floats; the integer words are converted.
  CarSetupBlock b{};
  b.TyreSet = static_cast<int32_t>(w[0]);
  b.FrontTyrePressure = w[1];
  b.RearTyrePressure = w[2];
  b.SteeringIndex = static_cast<int32_t>(w[3]);
  b.FrontRideHeight = w[4];
  b.RearRideHeight = w[5];
  b.FrontBumpLimit = w[6];
  b.FrontDroopLimit = w[7];
  b.RearBumpLimit = w[8];
  b.RearDroopLimit = w[9];
  b.FrontSpring = w[10];
  b.RearSpring = w[11];
  b.FrontSpareSetting = w[12];
  b.RearSpareSetting = w[13];
  b.BrakeForce = w[14];
  b.BrakeBalance = w[15];
  b.FrontWingIndex = static_cast<int32_t>(w[16]);
  b.RearWingIndex = static_cast<int32_t>(w[17]);
  b.WingTotal = w[18];
  b.WingBalance = w[19];
  b.EngineIndex = static_cast<int32_t>(w[20]);
  b.GearCount = static_cast<int32_t>(w[21]);
  for (int i = 0; i < kSetupGearCount; ++i) b.GearRatio[i] = w[22 + i];
  b.FuelTableIndex = static_cast<int32_t>(w[29]);
  b.FuelLoad = w[30];
  return b;
}

// Anchor rows: words 1, 2, 3, 5-6, 7-10, 11-12, 13-14, 15, 16, 17, 18, 19, 20, then seven gears.
struct AnchorRow {
  // A name with several numbers is one value shared by all those words: w710 fills the four bump
  // and droop limits alike.
  float w1, w2, w3, w56, w710, w1112, w1314, w15, w16, w17, w18, w19, w20;
  float gears[kSetupGearCount];
};
// Four rows serve five anchors: rows 0 and 1 are anchors 0 and 1, rows 2 and 3 are anchors 3 and
// 4. Anchor 2, the middle one, is the setup in force and has no row.
constexpr AnchorRow kAnchorsOther[4] = {
    {0, 0, 0, 0, 0.5f, 0, 0.5f, 0.2f, 1.0f, 0, 0, 0, 0.4f, {0.11f, 0.14f, 0.18f, 0.22f, 0.24f, 0.28f, 0.3f}},
    {0,
     0.1f,
     0.25f,
     0.25f,
     0.5f,
     0.25f,
     0.5f,
     0.35f,
     0.8f,
     0,
     0,
     0.5f,
     0.4f,
     {0.13f, 0.17f, 0.19f, 0.23f, 0.27f, 0.29f, 0.325f}},
    {0,
     0.6f,
     0.75f,
     0.75f,
     0.5f,
     0.75f,
     0.5f,
     0.75f,
     0.3f,
     2,
     2,
     0.5f,
     0.4f,
     {0.17f, 0.19f, 0.23f, 0.26f, 0.29f, 0.31f, 0.35f}},
    {0,
     1.0f,
     1.0f,
     1.0f,
     0.5f,
     1.0f,
     0.5f,
     1.0f,
     0.1f,
     2,
     2,
     1.0f,
     0.4f,
     {0.17f, 0.195f, 0.24f, 0.27f, 0.3f, 0.32f, 0.36f}},
};
// The gear lists are empty because AnchorSetup passes the gears of the same row in kAnchorsOther
// instead.
constexpr AnchorRow kAnchorsModel1[4] = {
    {0, 0.2f, 0.5f, 0, 0, 0, 0, 0.2f, 1.0f, 0, 0, 0, 0.4f, {}},
    {0, 0.2f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f, 0.35f, 0.75f, 0, 0, 0.5f, 0.4f, {}},
    {0, 0.2f, 0.5f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.3f, 2, 2, 0.5f, 0.4f, {}},
    {0, 0.2f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.1f, 2, 2, 1.0f, 0.4f, {}},
};

// The gears come as a separate argument so that both tables can share one list. Steering, engine
// and fuel table indices stay 0. The fuel load of 10 is a placeholder that SetFuel replaces once
// the store knows the session.
CarSetupBlock FromAnchorRow(const AnchorRow& r, const float* gears) {
  CarSetupBlock b{};
  b.TyreSet = static_cast<int32_t>(r.w1);
  b.FrontTyrePressure = r.w2;
  b.RearTyrePressure = r.w3;
  b.FrontRideHeight = b.RearRideHeight = r.w56;
  b.FrontBumpLimit = b.FrontDroopLimit = b.RearBumpLimit = b.RearDroopLimit = r.w710;
  b.FrontSpring = b.RearSpring = r.w1112;
  b.FrontSpareSetting = b.RearSpareSetting = r.w1314;
  b.BrakeForce = r.w15;
  b.BrakeBalance = r.w16;
  b.FrontWingIndex = static_cast<int32_t>(r.w17);
  b.RearWingIndex = static_cast<int32_t>(r.w18);
  b.WingTotal = r.w19;
  b.WingBalance = r.w20;
  b.GearCount = kSetupGearCount;
  for (int i = 0; i < kSetupGearCount; ++i) b.GearRatio[i] = gears[i];
  b.FuelLoad = 10.0f;
  return b;
}

// Recommended setups: words 1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, gear
// preset, 31 (word 11 is 0.5 in every row).
struct RecommendedRow {
  // The array skips words 4 and 11, so its index does not match the word number: w[3] is word 5
  // and w[9] is word 12. RecommendedSetup does the mapping.
  float w[18];
  int preset;
  float fuel;
};
// Each of these macros supplies the first twelve values of a row, from tyre set to rear spare
// setting. The row itself adds six more: brake force, brake balance, two wing indices, wing total
// and wing balance.
#define DRY_FULL 0, 1, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f
#define DRY_SOFT 0, 0.68f, 0.8f, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f
#define WET_MID 3, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f
// Indexed by round - 1, then 0 for dry and 1 for wet.
constexpr RecommendedRow kRecommended[kSetupRounds][2] = {
    {{{DRY_FULL, 0.5f, 0.55f, 2, 3, 0.825f, 0.65f}, 1, 15}, {{WET_MID, 0.5625f, 0.53f, 2, 3, 0.875f, 0.65f}, 1, 15}},
    {{{DRY_SOFT, 0.5625f, 0.55f, 2, 3, 0.825f, 0.65f}, 1, 15},
     {{3, 0.2f, 0.5f, 0.4f, 0.4333f, 0.6667f, 0.6667f, 0.6f, 0.6f, 0.6f, 0.45f, 0.4375f, 0.5625f, 0.53f, 2, 3, 0.875f,
       0.65f},
      1,
      15}},
    {{{DRY_FULL, 0.5f, 0.52f, 2, 3, 0.825f, 0.65f}, 1, 15}, {{WET_MID, 0.4625f, 0.52f, 2, 3, 0.85f, 0.6f}, 1, 15}},
    {{{DRY_SOFT, 0.5625f, 0.55f, 2, 3, 0.85f, 0.6f}, 1, 15}, {{WET_MID, 0.5f, 0.55f, 2, 3, 0.85f, 0.6f}, 1, 15}},
    {{{DRY_SOFT, 0.5625f, 0.55f, 2, 3, 0.8f, 0.6f}, 1, 15}, {{WET_MID, 0.5f, 0.53f, 2, 3, 0.875f, 0.55f}, 1, 15}},
    {{{DRY_FULL, 0.5625f, 0.53f, 2, 3, 0.825f, 0.55f}, 1, 15}, {{WET_MID, 0.525f, 0.53f, 2, 3, 0.8f, 0.6f}, 1, 15}},
    {{{0, 1, 0.8f, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.55f, 2, 3, 0.875f, 0.65f}, 0, 15},
     {{WET_MID, 0.4775f, 0.52f, 2, 3, 0.875f, 0.65f}, 0, 15}},
    {{{DRY_FULL, 0.5625f, 0.53f, 2, 3, 0.825f, 0.55f}, 1, 9}, {{WET_MID, 0.5f, 0.53f, 2, 3, 0.9f, 0.6f}, 1, 15}},
    {{{DRY_FULL, 0.5625f, 0.53f, 2, 3, 0.875f, 0.55f}, 1, 15}, {{WET_MID, 0.5f, 0.55f, 2, 3, 0.775f, 0.55f}, 1, 9}},
    {{{DRY_FULL, 0.5625f, 0.55f, 2, 3, 0.775f, 0.55f}, 1, 15}, {{WET_MID, 0.5f, 0.54f, 2, 3, 0.825f, 0.55f}, 1, 15}},
    {{{DRY_SOFT, 0.5625f, 0.55f, 2, 3, 0.775f, 0.55f}, 1, 15}, {{WET_MID, 0.5f, 0.55f, 2, 3, 0.825f, 0.55f}, 1, 15}},
    {{{DRY_SOFT, 0.5625f, 0.55f, 2, 3, 0.775f, 0.55f}, 2, 15}, {{WET_MID, 0.5f, 0.53f, 2, 3, 0.825f, 0.55f}, 2, 15}},
    {{{DRY_FULL, 0.5625f, 0.53f, 2, 3, 0.85f, 0.6f}, 1, 15}, {{WET_MID, 0.4625f, 0.53f, 2, 3, 0.9f, 0.6f}, 1, 15}},
    {{{DRY_SOFT, 0.5625f, 0.54f, 2, 3, 0.775f, 0.55f}, 1, 15}, {{WET_MID, 0.5f, 0.53f, 2, 3, 0.85f, 0.6f}, 1, 15}},
    {{{0, 1, 1, 0.9333f, 0.9333f, 0.9333f, 0.9333f, 0.9333f, 0.9333f, 0.5f, 0.5f, 0.5f, 0.5625f, 0.53f, 2, 3, 0.725f,
       0.55f},
      1,
      15},
     {{3, 0.2f, 0.5f, 0.5667f, 0.5667f, 0.5667f, 0.5667f, 0.5667f, 0.5667f, 0.5f, 0.5f, 0.5f, 0.5f, 0.53f, 2, 3, 0.875f,
       0.55f},
      1,
      15}},
    {{{0, 0.2f, 0.6f, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.53f, 1, 2, 0.575f, 0.75f}, 2, 15},
     {{WET_MID, 0.4625f, 0.53f, 2, 3, 0.875f, 0.65f}, 2, 15}},
    {{{0, 1, 1, 0.9333f, 0.9333f, 0.9333f, 0.9333f, 0.9333f, 0.9333f, 0.5f, 0.5f, 0.5f, 0.5625f, 0.53f, 2, 3, 0.725f,
       0.55f},
      2,
      15},
     {{3, 0.2f, 0.5f, 0.5667f, 0.5667f, 0.5667f, 0.5667f, 0.5667f, 0.5667f, 0.5f, 0.5f, 0.5f, 0.5f, 0.53f, 2, 3, 0.875f,
       0.55f},
      2,
      15}},
};
#undef DRY_FULL
#undef DRY_SOFT
#undef WET_MID

// GEARS0 and GEARS1 fill items 17 to 24, seven gears and the preset number. GEARS2 holds the gears
// alone, so a row using it must add item 24 itself. Left out, that item would silently become 0.
#define GEARS1 14, 25, 36, 46, 57, 64, 79, 1
#define GEARS0 0, 7, 21, 35, 42, 57, 64, 0
#define GEARS2 18, 27, 43, 54, 64, 71, 86
#define MID 15, 15, 15, 5, 10, 15, 15, 15, 5, 8
// The menu form of kRecommended, in the same round and weather order. The two tables are kept
// separately, so a change to one needs the matching change in the other. Round 1 dry has wing
// positions 15 and 18, which WingsFromMenu turns into the 2, 3, 0.825 and 0.65 of its setup row.
constexpr uint8_t kRecommendedMenu[kSetupRounds][2][kSetupMenuItems] = {
    {{1, 5, 5, 15, 18, MID, 55, 40, GEARS1}, {2, 3, 4, 16, 19, MID, 53, 45, GEARS1}},
    {{1, 6, 6, 15, 18, MID, 55, 45, GEARS1}, {2, 3, 4, 16, 19, 12, 20, 20, 5, 9, 13, 18, 18, 6, 7, 53, 45, GEARS1}},
    {{0, 5, 5, 15, 18, MID, 52, 40, GEARS1}, {2, 3, 4, 16, 18, MID, 52, 35, GEARS1}},
    {{1, 6, 6, 16, 18, MID, 55, 45, GEARS1}, {2, 6, 6, 16, 18, MID, 55, 40, GEARS1}},
    {{1, 6, 6, 15, 17, MID, 55, 45, GEARS1}, {2, 5, 5, 17, 18, MID, 53, 40, GEARS1}},
    {{1, 5, 5, 16, 17, MID, 53, 45, GEARS1}, {2, 4, 4, 15, 17, MID, 53, 42, GEARS1}},
    {{1, 5, 6, 16, 19, MID, 55, 40, GEARS0}, {2, 2, 3, 16, 19, MID, 52, 37, GEARS0}},
    {{0, 5, 5, 16, 17, MID, 53, 45, GEARS1}, {2, 3, 3, 17, 19, MID, 53, 40, GEARS1}},
    {{1, 5, 5, 17, 18, MID, 53, 45, GEARS1}, {1, 4, 4, 15, 16, MID, 55, 40, GEARS1}},
    {{1, 5, 5, 15, 16, MID, 55, 45, GEARS1}, {2, 4, 4, 16, 17, MID, 54, 40, GEARS1}},
    {{1, 6, 6, 15, 16, MID, 55, 45, GEARS1}, {2, 4, 4, 16, 17, MID, 55, 40, GEARS1}},
    {{1, 6, 6, 15, 16, MID, 55, 45, GEARS2, 2}, {2, 4, 4, 16, 17, MID, 53, 40, GEARS2, 2}},
    {{1, 5, 5, 16, 18, MID, 53, 45, GEARS1}, {2, 4, 4, 17, 19, MID, 53, 35, GEARS1}},
    {{1, 6, 6, 15, 16, MID, 54, 45, GEARS1}, {2, 4, 4, 16, 18, MID, 53, 40, GEARS1}},
    {{0, 5, 5, 14, 15, 17, 17, 17, 5, 10, 17, 17, 17, 5, 8, 53, 45, 14, 25, 36, 46, 57, 64, 79, 3},
     {2, 4, 4, 17, 18, 17, 17, 17, 5, 10, 17, 17, 17, 5, 8, 53, 40, 14, 25, 36, 46, 57, 64, 79, 3}},
    {{0, 8, 7, 9, 14, MID, 53, 40, GEARS2, 3}, {2, 4, 5, 16, 19, MID, 53, 35, GEARS2, 2}},
    {{0, 5, 5, 14, 15, 17, 17, 17, 5, 10, 17, 17, 17, 5, 8, 53, 45, GEARS2, 2},
     {2, 4, 4, 17, 18, 17, 17, 17, 5, 10, 17, 17, 17, 5, 8, 53, 40, GEARS2, 2}},
};
#undef GEARS0
#undef GEARS1
#undef GEARS2
#undef MID

constexpr uint8_t kResetPreset1[kSetupMenuItems] = {1, 5, 4,  9,  12, 5,  15, 15, 9,  0,  20, 15, 15,
                                                    4, 0, 56, 45, 16, 24, 35, 45, 56, 63, 77, 3};
constexpr uint8_t kResetPreset17[kSetupMenuItems] = {1, 5, 4,  11, 15, 10, 15, 15, 9,  0,  20, 15, 15,
                                                     5, 0, 55, 45, 18, 27, 43, 54, 63, 68, 77, 3};
// Positions out of 100, not ratios: 14 becomes 0.12 + 0.28 * 0.14 = 0.1592.
constexpr uint8_t kGearPresets[3][kSetupGearCount] = {
    {0, 7, 21, 35, 42, 57, 64}, {14, 25, 36, 46, 57, 64, 79}, {18, 27, 43, 54, 64, 71, 86}};

// A round outside the range becomes round 1, not the nearest valid one, so a number past the last
// round also gives 1. The result minus one can always index the round tables.
int ClampRound(int32_t round) { return round < 1 || round > kSetupRounds ? 1 : round; }

}  // namespace

// A round takes 256 bytes, dry in the first 128 and wet in the second. Round 3 wet starts 2 * 256
// + 128 = 640 bytes into the area. A block longer than 128 bytes would overwrite its neighbour.
uint32_t SaveSetupOffset(int32_t round, int wet) {
  return kSaveSetupOffset + 256u * (ClampRound(round) - 1) + (wet ? 128u : 0u);
}

// A round takes 50 bytes, 25 for each weather, so round 3 wet starts 2 * 50 + 25 = 125 bytes into
// the menu area. The 25 has to agree with kSetupMenuItems.
uint32_t SaveSetupMenuOffset(int32_t round, int wet) {
  return kSaveSetupMenuOffset + 50u * (ClampRound(round) - 1) + (wet ? 25u : 0u);
}

// Fills the words by position and lets Block name them. The loop gives words 5 to 15 the value
// 0.5, and the tail covers words 16 to 22, ending with engine index 0 and a gear count of 7.
CarSetupBlock BaseDefaultSetup(int32_t drivingModel) {
  float w[31] = {0, 0.2f, 0.5f, 0};
  for (int i = 4; i <= 14; ++i) w[i] = 0.5f;
  const float tail[] = {0.35f, 1, 1, 1.0f, 0.4f, 0, 7};
  for (int i = 0; i < 7; ++i) w[15 + i] = tail[i];
  for (int i = 0; i < kSetupGearCount; ++i) w[22 + i] = kBaseGears[i];
  w[29] = 0;
  w[30] = 10.0f;
  if (drivingModel == 1) {
    w[15] = 0.4f;   // word 16
    w[17] = 2;      // word 18
    w[19] = 0.68f;  // word 20
  }
  return Block(w);
}

// Anchors 3 and 4 move down one row because anchor 2 has none. An anchor out of range gives the
// setup in force, and the range test comes before any table is read.
CarSetupBlock AnchorSetup(int32_t drivingModel, int anchor, const CarSetupBlock& inForce) {
  if (anchor == 2) return inForce;
  const int row = anchor < 2 ? anchor : anchor - 1;
  if (anchor < 0 || anchor >= kSetupAnchors) return inForce;
  if (drivingModel == 1) return FromAnchorRow(kAnchorsModel1[row], kAnchorsOther[row].gears);
  return FromAnchorRow(kAnchorsOther[row], kAnchorsOther[row].gears);
}

// Steering, engine and fuel table indices stay 0. The gears are stored as a preset number and
// converted with a maximum of 100, the scale the preset positions are written for.
CarSetupBlock RecommendedSetup(int32_t round, int wet) {
  const RecommendedRow& r = kRecommended[ClampRound(round) - 1][wet ? 1 : 0];
  CarSetupBlock b{};
  b.TyreSet = static_cast<int32_t>(r.w[0]);
  b.FrontTyrePressure = r.w[1];
  b.RearTyrePressure = r.w[2];
  b.FrontRideHeight = r.w[3];
  b.RearRideHeight = r.w[4];
  b.FrontBumpLimit = r.w[5];
  b.FrontDroopLimit = r.w[6];
  b.RearBumpLimit = r.w[7];
  b.RearDroopLimit = r.w[8];
  b.FrontSpring = 0.5f;
  b.RearSpring = r.w[9];
  b.FrontSpareSetting = r.w[10];
  b.RearSpareSetting = r.w[11];
  b.BrakeForce = r.w[12];
  b.BrakeBalance = r.w[13];
  b.FrontWingIndex = static_cast<int32_t>(r.w[14]);
  b.RearWingIndex = static_cast<int32_t>(r.w[15]);
  b.WingTotal = r.w[16];
  b.WingBalance = r.w[17];
  b.GearCount = kSetupGearCount;
  for (int i = 0; i < kSetupGearCount; ++i) b.GearRatio[i] = GearRatioFromPosition(kGearPresets[r.preset][i], 100);
  b.FuelLoad = r.fuel;
  return b;
}

const uint8_t* RecommendedMenu(int32_t round, int wet) { return kRecommendedMenu[ClampRound(round) - 1][wet ? 1 : 0]; }

// Null means the round has no preset of its own, and LoadRoundPreset then leaves the menu as it
// is.
const uint8_t* RoundResetPreset(int32_t round) {
  if (round == 1) return kResetPreset1;
  if (round == 17) return kResetPreset17;
  return nullptr;
}

// Choice 3 is a valid menu value but has no gear list, so it gives null here like any number out
// of range.
const uint8_t* GearPresetPositions(int preset) { return preset >= 0 && preset < 3 ? kGearPresets[preset] : nullptr; }

// False leaves *fuel unwritten, so the caller must test the result before reading it. Session
// types without a case of their own get 15.
bool SessionFuelLoad(int32_t sessionType, float* fuel) {
  switch (FromStateWord<SessionType>(sessionType)) {
    case SessionType::QUALIFY:
      *fuel = 9.0f;
      return true;
    case SessionType::WARMUP:
      *fuel = 90.0f;
      return true;
    case SessionType::RACE:
      *fuel = 1.0f;
      return true;
    case SessionType::DEMOLOOP:
      return false;
    default:
      *fuel = 15.0f;
      return true;
  }
}

// The tyre item means wet when item plus this offset is 3. That is item 1 in these three sessions
// and item 2 in the others.
int TyreItemSessionOffset(int32_t sessionType) {
  // Qualifying, the warm-up and the race.
  const SessionType s = FromStateWord<SessionType>(sessionType);
  return s == SessionType::QUALIFY || s == SessionType::WARMUP || s == SessionType::RACE ? 2 : 1;
}

// Maps 0..maximum linearly to 0.12..0.40. A maximum of 0 or less gives the lowest ratio instead of
// dividing by it. The value is not clamped, so one above the maximum gives a ratio above 0.40.
float GearRatioFromPosition(int value, int maximum) {
  if (maximum <= 0) return 0.12f;
  return 0.12f + 0.28f * static_cast<float>(value) / static_cast<float>(maximum);
}

// The integer divisions pick the wing, and the full positions set total and balance. For a = 15
// and b = 18: indices 15 / 7 = 2 and 18 / 5 = 3, total 33 * 0.025 = 0.825, balance 0.5 - 0.75 +
// 0.9 = 0.65.
void WingsFromMenu(int a, int b, CarSetupBlock& block) {
  block.FrontWingIndex = a / 7;
  block.RearWingIndex = b / 5;
  block.WingTotal = static_cast<float>(a + b) * 0.025f;
  block.WingBalance = 0.5f - 0.05f * static_cast<float>(a) + 0.05f * static_cast<float>(b);
}

// Joins five anchors, spaced at 0, 0.25, 0.5, 0.75 and 1, with straight lines. For x = 0.6, k is 2
// and the result lies 0.4 of the way from anchor 2 to anchor 3. At x = 0.5 it is exactly anchor 2,
// so a centred item reproduces the setup in force when the anchors were built. Outside 0..1 the
// end segments are extended.
float AnchoredValue(const float anchors[kSetupAnchors], float x) {
  int k = x < 0.25f ? 0 : x < 0.5f ? 1 : x < 0.75f ? 2 : 3;
  return anchors[k] + (anchors[k + 1] - anchors[k]) * 4.0f * (x - 0.25f * static_cast<float>(k));
}

// The offset must be that of a float field, since the four bytes are read as a float whatever they
// hold.
float AnchoredWord(const CarSetupBlock anchors[kSetupAnchors], size_t byteOffset, float x) {
  float v[kSetupAnchors];
  for (int i = 0; i < kSetupAnchors; ++i)
    std::memcpy(&v[i], reinterpret_cast<const uint8_t*>(&anchors[i]) + byteOffset, 4);
  return AnchoredValue(v, x);
}

// The maxima the recommended positions are laid out for: pressures 10 steps, wings 20, ride heights
// and travel limits 30, springs 10, the front spare table 20, the rear 16, balance 100, brake
// force 80, gears 100, the tyre item 3 and the gear preset 3.
const SetupMenuMaxima& DefaultSetupMenuMaxima() {
  // Menu order differs from word order: items 3 and 4 are the wings, 5 to 9 the front suspension,
  // 10 to 14 the rear, 15 the brake balance, 16 the brake force, 17 to 23 the gears.
  static const SetupMenuMaxima k = {
      {3, 10, 10, 20, 20, 30, 30, 30, 10, 20, 30, 30, 30, 10, 16, 100, 80, 100, 100, 100, 100, 100, 100, 100, 3}};
  return k;
}

// What the menu does not cover, such as fuel, steering, engine and gear count, comes from base.
// The words it does cover depend on the positions and anchors alone, so applying the same menu
// again gives the same setup even when base is the previous result.
CarSetupBlock SetupFromMenu(const CarSetupBlock& base, const CarSetupBlock anchors[kSetupAnchors],
                            const uint8_t* positions, const SetupMenuMaxima& maxima, int tyreSessionOffset) {
  CarSetupBlock out = base;
  // An item with no range counts as position 0, which also avoids a division by zero.
  auto ratio = [&](int item) {
    const int max = maxima.mItem[item];
    return max > 0 ? static_cast<float>(positions[item]) / static_cast<float>(max) : 0.0f;
  };
  out.TyreSet = positions[0] + tyreSessionOffset == 3 ? kTyreSetWet : kTyreSetDry;
  struct Anchored {
    int item;
    size_t offset;
  };
  // Only items that interpolate between the anchors belong here. Brake balance is used as a plain
  // ratio, and wings and gears have formulas of their own.
  static constexpr Anchored kAnchored[] = {
      {1, offsetof(CarSetupBlock, FrontTyrePressure)}, {2, offsetof(CarSetupBlock, RearTyrePressure)},
      {5, offsetof(CarSetupBlock, FrontRideHeight)},   {6, offsetof(CarSetupBlock, FrontBumpLimit)},
      {7, offsetof(CarSetupBlock, FrontDroopLimit)},   {8, offsetof(CarSetupBlock, FrontSpring)},
      {9, offsetof(CarSetupBlock, FrontSpareSetting)}, {10, offsetof(CarSetupBlock, RearRideHeight)},
      {11, offsetof(CarSetupBlock, RearBumpLimit)},    {12, offsetof(CarSetupBlock, RearDroopLimit)},
      {13, offsetof(CarSetupBlock, RearSpring)},       {14, offsetof(CarSetupBlock, RearSpareSetting)},
      {16, offsetof(CarSetupBlock, BrakeForce)},
  };
  for (const Anchored& a : kAnchored) {
    const float v = AnchoredWord(anchors, a.offset, ratio(a.item));
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + a.offset, &v, 4);
  }
  out.BrakeBalance = ratio(15);
  WingsFromMenu(positions[3], positions[4], out);
  for (int i = 0; i < kSetupGearCount; ++i)
    out.GearRatio[i] = GearRatioFromPosition(positions[17 + i], maxima.mItem[17 + i]);
  return out;
}

// ---- The store ----

int32_t gDrivingModelChanged = 0;

namespace {

// The areas the store uses end at byte 11770 of the 11772-byte record.
constexpr uint32_t kSaveRecordEnd = kSaveSetupMenuOffset + 50u * kSetupRounds;
static_assert(kSaveRecordEnd <= 11772);

// Each slot gets a fresh copy, so a handler that writes to its block changes neither the next
// slot's block nor the caller's setup. The copy lives only until the call returns.
void SendToAllSlots(const CarSetupBlock& setup) {
  for (int32_t slot = 0; slot < 4; ++slot) {
    CarSetupBlock b = setup;
    b.PlayerSlot = slot;
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_SETUP, &b);
  }
}

// SetupFromMenu takes the fuel from its base, which is mDefault, so that is the load that reaches
// the cars. The anchors are kept in step with it.
void SetFuel(CarSetupStore& s, float fuel) {
  for (CarSetupBlock& a : s.mAnchor) a.FuelLoad = fuel;
  s.mDefault.FuelLoad = fuel;
}

}  // namespace

// Needs gpDataLog to exist. The members are registered by address, so the store must stay where it
// was built. mRebuild has to be set before BuildDefaults, because it makes the first build fill
// the recommended tables and the save record.
CarSetupStore::CarSetupStore() {
  mDrivingModel = 0;
  gpDataLog->Register("DrivingModel", &mDrivingModel, DataLogType::Int32);
  mRebuild = 1;
  gpDataLog->Register("DEFAULT_CAR_SETUP1", &mDefault1, DataLogType::Record);
  gpDataLog->Register("DEFAULT_CAR_SETUP", &mDefault, DataLogType::Record);
  BuildDefaults();
}

int32_t CarSetupStore::DrivingModel() const { return SettingS32("DrivingModel", 0); }

int32_t CarSetupStore::Round() const { return SettingS32("RoundNumber", 1); }

uint8_t* CarSetupStore::SaveRecord() { return static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame")); }

// Works in two ways. The first call fills the recommended tables, copies them over the save
// record's setups and menus, and starts from round 1 dry. Later calls load mDefault from the save
// record for the current round and weather, so setups stored there by ApplyMenu come back.
void CarSetupStore::BuildDefaults() {
  const int32_t model = DrivingModel();
  if (model == 0) {
    mDefault1 = BaseDefaultSetup(0);
    mDefault = mDefault1;
  }
  if (model == 1 || mRebuild) {
    mDefault1 = BaseDefaultSetup(1);
    for (int r = 1; r <= kSetupRounds; ++r) {
      for (int w = 0; w < 2; ++w) {
        // Dry setups land on even indices and wet ones on odd, the order LoadRecommendedMenu
        // relies on.
        mRecommended[(r - 1) * 2 + w] = RecommendedSetup(r, w);
        std::memcpy(mRecommendedMenu[(r - 1) * 2 + w], RecommendedMenu(r, w), kSetupMenuItems);
      }
    }
  }
  uint8_t* save = SaveRecord();
  if (mRebuild) {
    if (save) {
      for (int r = 1; r <= kSetupRounds; ++r) {
        for (int w = 0; w < 2; ++w) {
          std::memcpy(save + SaveSetupOffset(r, w), &mRecommended[(r - 1) * 2 + w], sizeof(CarSetupBlock));
          std::memcpy(save + SaveSetupMenuOffset(r, w), mRecommendedMenu[(r - 1) * 2 + w], kSetupMenuItems);
        }
      }
    }
    mDefault = mRecommended[0];
    mRebuild = 0;
  } else {
    // The weather is sampled here and kept in mWet, which then selects the dry or wet half of the
    // save record for the menu methods too.
    mWet = SettingS32("WeatherState", 0) != 0 ? 1 : 0;
    mpRoundNumber = static_cast<const int32_t*>(gpDataLog->Get("RoundNumber"));
    // Without a save record or a round number, mDefault keeps the value it had on reaching this
    // point.
    if (mpRoundNumber && save) {
      std::memcpy(&mDefault, save + SaveSetupOffset(*mpRoundNumber, mWet), sizeof mDefault);
      mSpare = mDefault;
    }
  }
}

// Call it only once mDefault is settled, because anchor 2 is a copy of it. Any driving model other
// than 1 uses the tables of model 0.
void CarSetupStore::BuildAnchors() {
  const int32_t model = DrivingModel() == 1 ? 1 : 0;
  for (int k = 0; k < kSetupAnchors; ++k) mAnchor[k] = AnchorSetup(model, k, mDefault);
}

// The order matters: the anchors copy mDefault, and the session's fuel comes last because the
// anchor rows bring their own load of 10. Setting mLoadFromSave makes the next apply with model 1
// read the saved menu, and a previous session of -1 makes StepTyreItem choose the tyre from the
// weather.
void CarSetupStore::Reset() {
  BuildDefaults();
  mWorking = mDefault;
  BuildAnchors();
  mLoadFromSave = 1;
  mPreviousSession = -1;
  ApplySessionValue();
}

// In the demo loop mSessionFuel and all loads stay as they were.
void CarSetupStore::ApplySessionValue() {
  float fuel;
  if (SessionFuelLoad(SettingS32("SessionType", 0), &fuel)) {
    mSessionFuel = fuel;
    SetFuel(*this, fuel);
  }
}

// Does its work only when the driving model differs from the last call or gDrivingModelChanged is
// set. The menu is just flagged here, and ApplySaveGameSetups reloads it later.
void CarSetupStore::Update() {
  const int32_t model = DrivingModel();
  if (model != mPreviousModel || gDrivingModelChanged) {
    BuildDefaults();
    mMenuRefresh = 1;
    SendToAllSlots(mDefault);
    BuildAnchors();
    // Must follow BuildAnchors, which has just put the table load of 10 back into four of the
    // anchors.
    SetFuel(*this, mSessionFuel);
    gDrivingModelChanged = 0;
  }
  mPreviousModel = model;
}

// Replaces the whole menu in memory but writes only its last item, the gear preset, to the save
// record. The round is clamped here for the array index, while SaveSetupMenuOffset clamps its own
// argument.
void CarSetupStore::LoadRecommendedMenu() {
  const int32_t round = Round();
  const int r = round < 1 || round > kSetupRounds ? 1 : round;
  std::memcpy(mMenu, mRecommendedMenu[(r - 1) * 2 + (mWet ? 1 : 0)], kSetupMenuItems);
  if (uint8_t* save = SaveRecord()) save[SaveSetupMenuOffset(round, mWet) + kSetupMenuItems - 1] = mMenu[24];
}

// The flag sets the direction: load while the saved menu is still to be read, store once a setup
// has been applied and the menu in memory is the newer one.
void CarSetupStore::ExchangeMenuWithSave() {
  uint8_t* save = SaveRecord();
  if (!save) return;
  if (mLoadFromSave) {
    std::memcpy(mMenu, save + SaveSetupMenuOffset(Round(), mWet), kSetupMenuItems);
  } else {
    StoreMenuInSave();
  }
}

void CarSetupStore::LoadRoundPreset() {
  if (const uint8_t* preset = RoundResetPreset(Round())) std::memcpy(mMenu, preset, kSetupMenuItems);
}

void CarSetupStore::StoreMenuInSave() {
  if (uint8_t* save = SaveRecord()) std::memcpy(save + SaveSetupMenuOffset(Round(), mWet), mMenu, kSetupMenuItems);
}

// Choices 0 to 2 replace the seven gear positions. Choice 3 has no list, so it keeps the present
// gears and only records the number. The save record receives just the preset item here, and the
// gear positions follow with StoreMenuInSave.
void CarSetupStore::ApplyGearPreset(int choice) {
  if (choice < 0 || choice > 3) return;
  if (const uint8_t* gears = GearPresetPositions(choice)) std::memcpy(&mMenu[17], gears, kSetupGearCount);
  mMenu[24] = static_cast<uint8_t>(choice);
  if (uint8_t* save = SaveRecord()) save[SaveSetupMenuOffset(Round(), mWet) + kSetupMenuItems - 1] = mMenu[24];
}

// Must run before mDefault is replaced, since it looks at the tyre set in force. On the first step
// after a reset in the wet it picks 3 - a, which makes the sum 3 and so selects wet tyres in any
// session.
int32_t CarSetupStore::StepTyreItem(int32_t sessionType) {
  const int a = TyreItemSessionOffset(sessionType);
  if (mPreviousSession == -1) {
    mMenu[0] = static_cast<uint8_t>(mWet ? 3 - a : 0);
  } else if (mPreviousSession == StateWord(SessionType::FREE_PRACTISE) &&
             sessionType != StateWord(SessionType::FREE_PRACTISE) && mDefault.TyreSet != kTyreSetWet) {
    mMenu[0] = 0;
  }
  if (sessionType == StateWord(SessionType::RACE) && !mWet) mMenu[0] = 0;
  // Stored only after the tests above, which need the session of the previous call.
  mPreviousSession = sessionType;
  return mMenu[0] + a == 3 ? kTyreSetWet : kTyreSetDry;
}

// With model 1 the setup is rebuilt from the menu, and the saved menu is read only the first time
// after a reset, because ApplyMenu clears the flag. With other models the menu's values are not
// used apart from the tyre item: mDefault is sent with the new tyre set, and its setup is not
// written to the save record.
void CarSetupStore::ApplySaveGameSetups(int32_t sessionType, const SetupMenuMaxima& maxima) {
  if (mMenuRefresh) {
    LoadRecommendedMenu();
    mMenuRefresh = 0;
  }
  const int32_t tyreSet = StepTyreItem(sessionType);
  if (DrivingModel() == 1) {
    if (mLoadFromSave) ExchangeMenuWithSave();
    ApplyMenu(maxima, TyreItemSessionOffset(sessionType));
    return;
  }
  CarSetupBlock setup = mDefault;
  setup.TyreSet = tyreSet;
  SendToAllSlots(setup);
  mDefault = setup;
  mLoadFromSave = 0;
}

// The anchors are not rebuilt, so the middle anchor remains the setup from the last reset or model
// change and menu positions keep their meaning from one apply to the next.
void CarSetupStore::ApplyMenu(const SetupMenuMaxima& maxima, int tyreSessionOffset) {
  const CarSetupBlock setup = SetupFromMenu(mDefault, mAnchor, mMenu, maxima, tyreSessionOffset);
  SendToAllSlots(setup);
  mDefault = setup;
  if (DrivingModel() == 1) {
    if (uint8_t* save = SaveRecord()) std::memcpy(save + SaveSetupOffset(Round(), mWet), &mDefault, sizeof mDefault);
  }
  mLoadFromSave = 0;
}

// The longer page needs one of the two rounds for which RoundResetPreset has a preset, and the
// given player as well.
int SetupTopPageItemCount(int32_t round, bool firstPlayerIsTeam5Seat1) {
  return (round == 1 || round == 17) && firstPlayerIsTeam5Seat1 ? 8 : 7;
}

namespace {
// Holds the only store. It is null until CarSetupStoreConstruct runs, and the init, update and
// clean functions do nothing before that.
std::unique_ptr<CarSetupStore> gStore;
}

CarSetupStore* TheCarSetupStore() { return gStore.get(); }
// A second call keeps the existing store and its state.
void CarSetupStoreConstruct() {
  if (!gStore) gStore = std::make_unique<CarSetupStore>();
}
void CarSetupStoreInit() {
  if (gStore) gStore->Reset();
}
void CarSetupStoreUpdate() {
  if (gStore) gStore->Update();
}
// The store is not released here, so TheCarSetupStore still returns it and a later construct call
// does not make a new one.
void CarSetupStoreClean() {
  if (gStore) gStore->Clean();
}
