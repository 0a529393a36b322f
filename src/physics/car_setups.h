// Car setups: the 128-byte setup record the sessions and the setup menu send to the physics with
// GAME_STATE_CAR_SETUP, and the store of default setups (one base default per driving model, five
// anchor setups spanning every setting, the recommended setups and menu positions per round and
// weather, and the player's setups kept in the save record).
//
// The record's settings are normalised; setup_application.h turns them into physical values.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kSetupGearCount = 7;
constexpr int kSetupRounds = 17;
constexpr int kSetupMenuItems = 25;
constexpr int kSetupAnchors = 5;

// Tyre set codes (the same codes DELAY_TYRE_CHANGE carries).
constexpr int32_t kTyreSetDry = 0;
constexpr int32_t kTyreSetWet = 3;

struct CarSetupBlock {
  int32_t PlayerSlot;
  int32_t TyreSet;
  float FrontTyrePressure;
  float RearTyrePressure;
  int32_t SteeringIndex;
  float FrontRideHeight;
  float RearRideHeight;
  float FrontBumpLimit;
  float FrontDroopLimit;
  float RearBumpLimit;
  float RearDroopLimit;
  float FrontSpring;
  float RearSpring;
  float FrontSpareSetting;
  float RearSpareSetting;
  float BrakeForce;
  float BrakeBalance;
  int32_t FrontWingIndex;
  int32_t RearWingIndex;
  float WingTotal;
  float WingBalance;
  int32_t EngineIndex;
  int32_t GearCount;
  float GearRatio[kSetupGearCount];
  int32_t FuelTableIndex;
  float FuelLoad;
};
static_assert(sizeof(CarSetupBlock) == 128);
static_assert(offsetof(CarSetupBlock, TyreSet) == 4);
static_assert(offsetof(CarSetupBlock, FrontRideHeight) == 20);
static_assert(offsetof(CarSetupBlock, FrontSpring) == 44);
static_assert(offsetof(CarSetupBlock, BrakeForce) == 60);
static_assert(offsetof(CarSetupBlock, FrontWingIndex) == 68);
static_assert(offsetof(CarSetupBlock, EngineIndex) == 84);
static_assert(offsetof(CarSetupBlock, GearRatio) == 92);
static_assert(offsetof(CarSetupBlock, FuelTableIndex) == 120);
static_assert(offsetof(CarSetupBlock, FuelLoad) == 124);

// The 25 setup menu positions of one round and weather, in stored order: tyre; group A 1-2;
// group B values A, B; group C 1-5; group D 1-5; group E 1-2; the seven gears; the gear preset.
using SetupMenuPositions = uint8_t[kSetupMenuItems];

// Save record areas (byte offsets inside the ZethSaveGame record). A round outside 1-17 uses
// round 1's slot.
constexpr uint32_t kSaveSetupOffset = 6568;
constexpr uint32_t kSaveSetupMenuOffset = 10920;
uint32_t SaveSetupOffset(int32_t round, int wet);
uint32_t SaveSetupMenuOffset(int32_t round, int wet);

// Tables of the defaults. The returned blocks have PlayerSlot 0.
CarSetupBlock BaseDefaultSetup(int32_t drivingModel);
// Anchor k (0..4) of the model; anchor 2 is the given setup in force.
CarSetupBlock AnchorSetup(int32_t drivingModel, int anchor, const CarSetupBlock& inForce);
CarSetupBlock RecommendedSetup(int32_t round, int wet);  // round 1..17
const uint8_t* RecommendedMenu(int32_t round, int wet);  // 25 bytes
const uint8_t* RoundResetPreset(int32_t round);          // 25 bytes for rounds 1 and 17, else null
const uint8_t* GearPresetPositions(int preset);          // 7 bytes for presets 0..2, else null
// The fuel load a session type gives; false when the session leaves it unchanged (the demo loop).
bool SessionFuelLoad(int32_t sessionType, float* fuel);

// The tyre item's session offset: 2 in qualifying, warm-up and race, 1 otherwise.
int TyreItemSessionOffset(int32_t sessionType);

// Menu position conversions.
float GearRatioFromPosition(int value, int maximum);
// Words 17-20 from group B's values A and B.
void WingsFromMenu(int a, int b, CarSetupBlock& block);
// An anchored setting from a menu position x (0..1) between five anchor values.
float AnchoredValue(const float anchors[kSetupAnchors], float x);
// The value of an anchored word (byte offset into the block) of the five anchors.
float AnchoredWord(const CarSetupBlock anchors[kSetupAnchors], size_t byteOffset, float x);

// Menu item maxima used to normalise positions (the menu owns them; these are the values the
// recommended positions are laid out for).
struct SetupMenuMaxima {
  int mItem[kSetupMenuItems];
};
const SetupMenuMaxima& DefaultSetupMenuMaxima();

// Builds a setup from menu positions on a copy of base (driving model 1 conversion): tyre set from
// the tyre item and session offset, anchored words 2, 3, 5-15, word 16 the ratio, wings, gears.
CarSetupBlock SetupFromMenu(const CarSetupBlock& base, const CarSetupBlock anchors[kSetupAnchors],
                            const uint8_t* positions, const SetupMenuMaxima& maxima, int tyreSessionOffset);

// The default setups, the setup in force and the player's setups kept in the save record. Built
// with the pit-interaction module (the game singleton builds it beside it), Reset at that module's
// Init, Update every frame.
class CarSetupStore {
 public:
  // `DrivingModel` := 0 and registered, rebuild flag set, "DEFAULT_CAR_SETUP1" and
  // "DEFAULT_CAR_SETUP" registered as records, then BuildDefaults.
  CarSetupStore();

  void Reset();
  // A driving-model change (or the program-wide flag) rebuilds the defaults and sends the new
  // setup in force to all four player slots.
  void Update();
  void Clean() {}
  // The session's fuel load into the five anchors and the setup in force.
  void ApplySessionValue();
  void BuildDefaults();
  void BuildAnchors();

  // Setup menu operations on the current positions.
  void LoadRecommendedMenu();
  void ExchangeMenuWithSave();
  void LoadRoundPreset();
  void StoreMenuInSave();
  // A gear page choice: presets 0-2 load their positions, the custom choice 3 keeps them; the
  // choice goes into the menu and the save record's 25th byte.
  void ApplyGearPreset(int choice);
  // Step 1 of the menu pass: the tyre item for the session; answers the tyre set it gives.
  int32_t StepTyreItem(int32_t sessionType);
  // Steps 3 and 4 of the menu pass: the current positions become a setup on a copy of the setup in
  // force, which is sent to the four player slots, becomes the setup in force and (model 1) is
  // stored in the save record.
  void ApplyMenu(const SetupMenuMaxima& maxima, int tyreSessionOffset);
  // One pass of the pit setup menu (`ApplySaveGameSetups` without the menu's own input, which the
  // pit menu turns into the operations above): a pending refresh loads the recommended positions,
  // the tyre item follows the session, model 1 exchanges the positions with the save record on the
  // first pass and converts every position; the result is sent and becomes the setup in force.
  void ApplySaveGameSetups(int32_t sessionType, const SetupMenuMaxima& maxima);

  int32_t DrivingModel() const;
  int32_t Round() const;
  // The ZethSaveGame record, or null.
  static uint8_t* SaveRecord();

  CarSetupBlock mAnchor[kSetupAnchors] = {};
  CarSetupBlock mWorking = {};
  float mStep[10] = {1.0f, 0.9f, 0.75f, 0.6f, 0.5f, 0.4f, 0.35f, 0.3f, 0.2f, 0.1f};
  uint32_t mZero = 0;
  CarSetupBlock mDefault1 = {};  // "DEFAULT_CAR_SETUP1"
  CarSetupBlock mDefault = {};   // "DEFAULT_CAR_SETUP"
  CarSetupBlock mSpare = {};
  CarSetupBlock mRecommended[kSetupRounds * 2] = {};
  uint8_t mRecommendedMenu[kSetupRounds * 2][kSetupMenuItems] = {};
  uint8_t mMenu[kSetupMenuItems] = {};
  int32_t mDrivingModel = 0;
  int32_t mPreviousModel = 0;
  uint32_t mLoadFromSave = 0;
  float mSessionFuel = 10.0f;
  int32_t mPreviousSession = -1;
  uint32_t mRebuild = 1;
  uint32_t mWet = 0;
  const int32_t* mpRoundNumber = nullptr;
  uint32_t mMenuRefresh = 0;
};

// Set by the driving-model menu: forces a rebuild on the store's next Update.
extern int32_t gDrivingModelChanged;

// The item count of the setup menu's top page: 8 (with the round-default entry) in rounds 1 and 17
// when the first player drives the car of team 5 seat 1, else 7.
int SetupTopPageItemCount(int32_t round, bool firstPlayerIsTeam5Seat1);

// The store of the game singleton and the entry points the pit-lane interaction calls.
CarSetupStore* TheCarSetupStore();
void CarSetupStoreConstruct();
void CarSetupStoreInit();
void CarSetupStoreUpdate();
void CarSetupStoreClean();
