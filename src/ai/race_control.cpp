/*
 * Gives every car a target lap time in milliseconds, then works out slipstream and head-turn
 * values for the human cars. The message handlers only store what arrives; Update acts on it
 * later, rebuilding the targets, adjusting them for qualifying or for a race, sending one message
 * per car and last running the slipstream step. Init has to come first, as it reads the settings
 * and chains the handlers, and Reinit then starts each session from cleared targets. Until a
 * qualifying grid arrives, a plain ladder of lap times replaces the reference table.
 */
#include "ai/race_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_links.h"
#include "ai/ai_queries.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/session_messages.h"
#include "core/settings.h"

// Lap times are in milliseconds, wear and fuel in milliseconds per lap. Rows are found by their
// first number, not by position, but the first row of each table doubles as the fallback. Both
// numbers of a B pair match, so wetness drops out of BaseLap for cars with the tyre flag set.
const RaceControlLapRow RaceControlLapTable[2][kRaceControlRows] = {
    {
        {0,
         {{77000, 200000}, {77000, 200000}, {77000, 200000}},
         {{85000, 85000}, {85000, 85000}, {85000, 85000}},
         77,
         77},
        {1,
         {{87000, 115000}, {83283, 110000}, {80566, 105000}},
         {{99973, 99973}, {95751, 95751}, {91528, 91528}},
         88,
         96},
        {2,
         {{94000, 128600}, {91227, 120517}, {87453, 112434}},
         {{113525, 113525}, {106905, 106905}, {100284, 100284}},
         99,
         109},
        {3,
         {{76000, 112000}, {71173, 107000}, {68346, 103000}},
         {{90200, 90200}, {83630, 83630}, {77060, 77060}},
         80,
         88},
        {4,
         {{75500, 105000}, {72992, 100000}, {69984, 95000}},
         {{87772, 87772}, {83262, 83262}, {78752, 78752}},
         78,
         86},
        {5,
         {{76000, 103000}, {73200, 99000}, {70400, 94560}},
         {{90757, 90757}, {85311, 85311}, {79866, 79866}},
         80,
         88},
        {6,
         {{70000, 100000}, {67016, 95000}, {65032, 90000}},
         {{83696, 83696}, {78134, 78134}, {72572, 72572}},
         75,
         83},
        {7,
         {{80000, 112000}, {76528, 105000}, {73056, 100000}},
         {{91646, 91646}, {87668, 87668}, {83691, 83691}},
         80,
         88},
        {8,
         {{78000, 105000}, {74718, 100000}, {71435, 95000}},
         {{93516, 93516}, {87491, 87491}, {81467, 81467}},
         82,
         90},
        {9,
         {{78000, 105000}, {74125, 100000}, {70250, 95000}},
         {{95114, 95114}, {88300, 88300}, {81485, 81485}},
         82,
         90},
        {10,
         {{77000, 102000}, {74872, 100000}, {72744, 97000}},
         {{87622, 87622}, {85201, 85201}, {82779, 82779}},
         77,
         85},
        {11,
         {{74000, 105000}, {71567, 100194}, {68134, 95388}},
         {{88368, 88368}, {84323, 84323}, {80278, 80278}},
         75,
         83},
        {12,
         {{101000, 130400}, {98339, 125475}, {94678, 120000}},
         {{116750, 116750}, {110515, 110515}, {104280, 104280}},
         106,
         117},
        {13,
         {{71000, 100000}, {67341, 92000}, {62682, 83000}},
         {{92208, 92208}, {85156, 85156}, {78105, 78105}},
         85,
         94},
        {14,
         {{107000, 135000}, {103492, 126000}, {96984, 120000}},
         {{125097, 125097}, {117696, 117696}, {110295, 110295}},
         110,
         121},
        {15,
         {{81000, 110200}, {78412, 105097}, {76424, 100994}},
         {{97536, 97536}, {91121, 91121}, {84706, 84706}},
         88,
         96},
        {16,
         {{73000, 105600}, {70183, 102456}, {67365, 94311}},
         {{91718, 91718}, {84964, 84964}, {78210, 78210}},
         79,
         87},
        {17,
         {{95000, 122600}, {92063, 117288}, {87125, 111975}},
         {{112345, 112345}, {105607, 105607}, {98869, 98869}},
         99,
         109},
    },
    {
        {0,
         {{77000, 200000}, {77000, 200000}, {77000, 200000}},
         {{85000, 85000}, {85000, 85000}, {85000, 85000}},
         77,
         77},
        {1,
         {{96000, 130000}, {93000, 128000}, {90531, 125000}},
         {{104794, 104794}, {102794, 102794}, {99794, 99794}},
         88,
         88},
        {2,
         {{102000, 137000}, {100000, 135000}, {97215, 132000}},
         {{113847, 113847}, {111847, 111847}, {108847, 108847}},
         99,
         99},
        {3,
         {{81000, 115000}, {78000, 113000}, {75073, 110000}},
         {{88656, 88656}, {85656, 85656}, {82656, 82656}},
         80,
         80},
        {4,
         {{82000, 112000}, {79000, 110000}, {77642, 107000}},
         {{88845, 88845}, {86845, 86845}, {83845, 83845}},
         78,
         78},
        {5,
         {{82000, 118000}, {80000, 116000}, {78105, 113000}},
         {{92527, 92527}, {90527, 90527}, {87527, 87527}},
         80,
         80},
        {6,
         {{76000, 110000}, {73000, 108000}, {70892, 105000}},
         {{80861, 80861}, {78861, 78861}, {75861, 75861}},
         75,
         75},
        {7,
         {{88000, 121000}, {85000, 119000}, {82369, 116000}},
         {{90526, 90526}, {88526, 88526}, {85526, 85526}},
         80,
         80},
        {8,
         {{83000, 117000}, {80000, 115000}, {77531, 112000}},
         {{89918, 89918}, {87918, 87918}, {84918, 84918}},
         82,
         82},
        {9,
         {{83000, 115000}, {80000, 113000}, {77042, 110000}},
         {{89829, 89829}, {87829, 87829}, {84829, 84829}},
         82,
         82},
        {10,
         {{85000, 120000}, {82000, 118000}, {79785, 115000}},
         {{94257, 94257}, {92257, 92257}, {89257, 89257}},
         77,
         77},
        {11,
         {{78000, 114000}, {76000, 112000}, {74269, 109000}},
         {{86804, 86804}, {84804, 84804}, {81804, 81804}},
         75,
         75},
        {12,
         {{104000, 138000}, {101000, 136000}, {98687, 133000}},
         {{114347, 114347}, {112347, 112347}, {109347, 109347}},
         106,
         106},
        {13,
         {{78000, 109000}, {75000, 107000}, {72680, 104000}},
         {{87574, 87574}, {85574, 85574}, {82574, 82574}},
         85,
         85},
        {14,
         {{110000, 146000}, {107000, 144000}, {105985, 141000}},
         {{121812, 121812}, {119812, 119812}, {116812, 116812}},
         110,
         110},
        {15,
         {{84000, 119000}, {82000, 117000}, {79458, 114000}},
         {{91715, 91715}, {89715, 89715}, {86715, 86715}},
         88,
         88},
        {16,
         {{78000, 115000}, {76500, 113000}, {74702, 110000}},
         {{88084, 88084}, {86084, 86084}, {83084, 83084}},
         79,
         79},
        {17,
         {{102000, 137000}, {99000, 135000}, {97334, 132000}},
         {{108320, 108320}, {106320, 106320}, {103320, 103320}},
         99,
         99},
    },
};

// Share of the full spread for each place. ComputeTargets indexes it by qualifying order in
// qualifying and by car number otherwise; the last entry adds 0.97 * 5.5, about 5.3 percent, to
// the base lap.
const float kRaceControlGridSpread[kCarCount] = {0.0f,  0.02f, 0.04f, 0.07f, 0.1f,  0.14f, 0.18f, 0.23f,
                                                 0.28f, 0.34f, 0.4f,  0.47f, 0.54f, 0.61f, 0.68f, 0.75f,
                                                 0.82f, 0.89f, 0.91f, 0.93f, 0.95f, 0.97f};

namespace {

// With no line-up every car gets 0, so lowest and highest reference match and ComputeTargets gives
// all cars the same skill.
int32_t DefaultDriverReference(const void* lineup, int car) {
  return lineup ? LineupRecordAt(lineup, car).mReferenceTime : 0;
}
// The car's pit plan from its team planner: the first planned stop after the laps done, and the
// last one at or before them.
void DefaultPitPlan(int car, int lapsDone, int32_t* next, int32_t* previous) {
  *next = 0;
  *previous = 0;
  int32_t count = 0;
  const int32_t* plan = AIGetCarPitPlan(car, &count);
  // Entries of 0 or less are skipped and the rest taken in array order: {15, 0, 32} with 20 laps
  // done gives next 32 and previous 15. A null plan leaves both at 0, which RaceAdjustment reads
  // as no stop.
  for (int i = 0; plan && i < count; ++i) {
    if (plan[i] <= 0) continue;
    if (plan[i] > lapsDone && *next <= 0) *next = plan[i];
    if (plan[i] <= lapsDone) *previous = plan[i];
  }
}
bool DefaultCanStillQualify(int car) { return AICarCanStillQualify(car); }
SlipstreamTuning DefaultSlipstreamTuning(int) { return SlipstreamTuning{}; }

// The car number comes out of the message, so it is range-checked before it serves as an index; a
// record for any other car is dropped.
void RecordCarWord(int32_t* table, const void* record) {
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (r.mCar >= 0 && r.mCar < kCarCount) table[r.mCar] = r.mValue;
}

bool ModeIn(int32_t mode, int32_t lo, int32_t hi) { return mode >= lo && mode <= hi; }

}  // namespace

// These four are called without a null test, so a replacement must always be a real function.
int32_t (*gRaceControlDriverReference)(const void*, int) = DefaultDriverReference;
void (*gRaceControlPitPlan)(int, int, int32_t*, int32_t*) = DefaultPitPlan;
bool (*gRaceControlCanStillQualify)(int) = DefaultCanStillQualify;
SlipstreamTuning (*gRaceControlSlipstreamTuning)(int) = DefaultSlipstreamTuning;

int32_t gRaceControlAheadCar[kPlayerCount] = {-1, -1, -1, -1};
float gRaceControlAheadLateral = 0.0f;
float gRaceControlHeadTurn = 0.0f;

RaceControl gRaceControl;

// Every table number but 1 maps to table 0, which keeps the index in bounds whatever the setting
// holds. The result is never null, and callers rely on that.
const RaceControlLapRow* RaceControlSelectRow(int table, int round) {
  const RaceControlLapRow* rows = RaceControlLapTable[table == 1 ? 1 : 0];
  for (int i = 0; i < kRaceControlRows; ++i)
    if (rows[i].mRound == round) return &rows[i];
  return &rows[0];
}

void RaceControlAICoHandler::Handle(void* record) {
  if (!record) return;
  mRc.mDistances = ReadRecord<CarTrackDistancesRecord>(record);
  mRc.mDistancesReceived = 1;
}
void RaceControlTypeHandler::Handle(void* record) {
  if (record) RecordCarWord(mRc.mType, record);
}
void RaceControlActiveHandler::Handle(void* record) {
  if (record) RecordCarWord(mRc.mActive, record);
}
// The flag moves ComputeTargets off its fallback ladder and onto the reference table from its next
// run.
void RaceControlQualifyHandler::Handle(void* record) {
  if (!record) return;
  mRc.mGrid = ReadRecord<QualifyGridRecord>(record);
  mRc.mGridReceived = 1;
}
void RaceControlClockInputHandler::Handle(void* record) {
  if (!record) return;
  // The older time has to be saved before the new one overwrites it.
  mRc.mClock[0] = mRc.mClock[1];
  mRc.mClock[1] = ReadRecord<ClockSinceResetRecord>(record).mClock;
}
void RaceControlSessionTimeHandler::Handle(void* record) {
  if (record) mRc.mSessionTime = ReadRecord<SessionTimeElapsedRecord>(record).mElapsed;
}
// Only the pointer is kept. ComputeTargets reads through it later, when it orders the field for
// qualifying, so the records must outlive this call.
void RaceControlLineupDetailsHandler::Handle(void* record) {
  if (record) mRc.mpLineup = record;
}

// mpRow starts on a real row, so it can be dereferenced even before Init. Each handler holds a
// reference to this object, so the handlers of a copy would still write into the original.
RaceControl::RaceControl()
    : mpRow(&RaceControlLapTable[0][0]),
      mReferenceLap(RaceControlLapTable[0][0].mA[0][0]),
      mAICoHandler(*this),
      mTypeHandler(*this),
      mActiveHandler(*this),
      mQualifyHandler(*this),
      mClockInputHandler(*this),
      mSessionTimeHandler(*this),
      mLineupDetailsHandler(*this),
      mAssignmentsHandler(*this) {}

void RaceControl::Init() {
  // The grid flag survives Reinit, so a new session keeps the grid it was given.
  mGridReceived = 0;
  // Runs before the handlers are chained, so it cannot wipe anything they store.
  Reinit();
  gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &mAICoHandler);
  gpMessageChains->ChainHandler(GAME_STATE_CAR_TYPE, &mTypeHandler);
  gpMessageChains->ChainHandler(GAME_STATE_CAR_ACTIVE, &mActiveHandler);
  gpMessageChains->ChainHandler(QUALIFY_GRID, &mQualifyHandler);
  gpMessageChains->ChainHandler(CLOCK_SINCE_REINIT, &mClockInputHandler);
  gpMessageChains->ChainHandler(SESSION_TIME_ELAPSED, &mSessionTimeHandler);
  gpMessageChains->ChainHandler(DRIVER_LINEUP, &mLineupDetailsHandler);
  mGameplayMode = AILinkGameplayMode();
  // An out-of-range difficulty would index past the pairs; the hardest is the sound reading.
  mDifficulty = ModeIn(mGameplayMode, 7, 10) ? 0 : std::clamp(SettingAsWord("Difficulty", 0), 0, 2);
  // Only the low byte of the setting counts: 259 would read as round 3.
  const int32_t round = SettingAsWord("RoundNumber", 0) & 0xFF;
  // This takes the row from table 0; the next Reinit selects again by DrivingModel.
  mpRow = RaceControlSelectRow(0, round);
  mReferenceLap = mpRow->mA[mDifficulty][0];
  // The pointer is kept, not the value. BaseLap reads through it on each call, so a change in
  // wetness needs no new Init.
  mpCircuitWetness = SettingPointer<const float>("CircuitWetness");
  ComputeTargets();
  mTeamMateSwitch = (mGameplayMode == 15 || mGameplayMode == 16) ? 1 : 0;
  // Modes 15 and 16 lie in this range too, so they turn on both switches and RaceAdjustment
  // applies both corrections in turn.
  mScalingSwitch = ModeIn(mGameplayMode, 12, 17) ? 1 : 0;
  mTyreWear = SettingAsWord("TyreWear", 0);
  mFuelDepletion = SettingAsWord("FuelDepletion", 0);
  mRaceLength = SettingAsWord("RaceLength", 0);
  mRound7 = round == 7 ? 1 : 0;
}

// Car types, active words, the line-up pointer, the grid and the random state carry over into the
// new session. Tyre wear, fuel depletion and race length are read in Init alone.
void RaceControl::Reinit() {
  for (RaceControlCarTarget& t : mTargets) t = RaceControlCarTarget{};
  for (int32_t& s : mSimulated) s = 0;
  for (int32_t& q : mQualifyOrder) q = 0;
  mSessionTime = 0;
  mFrameCounter = 0;
  // The race-state records are rebuilt from the distances of this session only.
  mDistances = CarTrackDistancesRecord{};
  mDistancesReceived = 0;
  mGameplayMode = AILinkGameplayMode();
  mDifficulty = ModeIn(mGameplayMode, 7, 10) ? 0 : std::clamp(SettingAsWord("Difficulty", 0), 0, 2);
  mpRow = RaceControlSelectRow(SettingAsWord("DrivingModel", 0), SettingAsWord("RoundNumber", 0) & 0xFF);
  mReferenceLap = mpRow->mA[mDifficulty][0];
  mQualifying = FromStateWord<SessionType>(SettingAsWord("SessionType", 0)) == SessionType::QUALIFY ? 1 : 0;
  // Must be cleared before ComputeTargets runs. The targets were just reset to zero, and with the
  // flag still set a qualifying session with a grid would return early and keep those zeros.
  mQualifyOrderDone = 0;
  ComputeTargets();
}

// The handlers are members of this object, so they have to leave the chains before it goes away.
void RaceControl::Clean() {
  gpMessageChains->UnchainHandler(DRIVER_LINEUP, &mLineupDetailsHandler);
  gpMessageChains->UnchainHandler(SESSION_TIME_ELAPSED, &mSessionTimeHandler);
  gpMessageChains->UnchainHandler(CLOCK_SINCE_REINIT, &mClockInputHandler);
  gpMessageChains->UnchainHandler(QUALIFY_GRID, &mQualifyHandler);
  gpMessageChains->UnchainHandler(GAME_STATE_CAR_ACTIVE, &mActiveHandler);
  gpMessageChains->UnchainHandler(GAME_STATE_CAR_TYPE, &mTypeHandler);
  gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &mAICoHandler);
  if (mGameplayMode == 13 || mGameplayMode == 14 || mGameplayMode == 17)
    for (RaceControlCarTarget& t : mTargets) t.mScaling = 1.0f;
}

// Wetness 0 gives the first time of the pair and 1 the second, with a straight line between. Round
// 1 of table 0 at difficulty 0 and wetness 0.25 gives 87000 * 0.75 + 115000 * 0.25 = 94000. A
// missing wetness pointer counts as dry.
int32_t RaceControl::BaseLap(int car) const {
  const float w = mpCircuitWetness ? *mpCircuitWetness : 0.0f;
  const int32_t* pair = mTargets[car].mTyreFlag ? mpRow->mB[mDifficulty] : mpRow->mA[mDifficulty];
  return static_cast<int32_t>(static_cast<float>(pair[0]) * (1.0f - w) + static_cast<float>(pair[1]) * w);
}

void RaceControl::ComputeTargets() {
  if (!mpRow) return;
  const bool noTyres = ModeIn(mGameplayMode, 7, 10);
  // The tyre flags come before everything else because BaseLap picks its pair by them. Modes 7 to
  // 10 force the flag to 0 and also run at difficulty 0, so they stay on the first A pair.
  for (int i = 0; i < kCarCount; ++i) mTargets[i].mTyreFlag = noTyres ? 0 : (AIIsCarOnWetTyres(i) ? 1 : 0);
  // Roots climb by 318 ms per car, from 85000 for car 0 to 85636 for car 2. Both limits are 0, so
  // the clamps further on cancel any random or gap term.
  if (!mGridReceived) {
    for (int i = 0; i < kCarCount; ++i) {
      RaceControlCarTarget& t = mTargets[i];
      t.mRoot = 85000 + 318 * i;
      t.mSessionGain = 1.0f + 5.0f * static_cast<float>(i) / static_cast<float>(kCarCount);
      t.mLower = t.mUpper = 0;
      t.mCurrent = t.mPrevious = 0;
    }
    return;
  }
  if (mQualifying) {
    // The order is built once per session. Building it again would set mCurrent back to the root
    // and undo SessionProgression, so later changes in wetness or tyres do not reach these roots.
    if (mQualifyOrderDone) return;
    float skill[kCarCount];
    int32_t ref[kCarCount];
    for (int i = 0; i < kCarCount; ++i) ref[i] = gRaceControlDriverReference(mpLineup, i);
    const int32_t lo = *std::min_element(ref, ref + kCarCount);
    const int32_t hi = *std::max_element(ref, ref + kCarCount);
    for (int i = 0; i < kCarCount; ++i) {
      // Every car equal (no spread of references) reads as every car at the top skill.
      const float f = hi > lo ? static_cast<float>(ref[i] - lo) / static_cast<float>(hi - lo) : 0.0f;
      // The lowest reference earns the highest skill: references 80, 90 and 100 give f of 0, 0.5
      // and 1, and skills of about 0.83, 0.42 and 0.
      skill[i] = 0.8333333f * (1.0f - f);
      mQualifyOrder[i] = i;
    }
    // Bubble sort into falling skill. The strict comparison never swaps equals, so tied cars stay
    // in car-number order.
    for (int pass = 0; pass < kCarCount - 1; ++pass)
      for (int j = 0; j < kCarCount - 1 - pass; ++j)
        if (skill[mQualifyOrder[j]] < skill[mQualifyOrder[j + 1]]) std::swap(mQualifyOrder[j], mQualifyOrder[j + 1]);
    DebugPrintf("*****************************************\n");
    for (int j = 0; j < kCarCount; ++j)
      DebugPrintf("Qualifying in pos %i is car %i (skill:%f)\n", j, mQualifyOrder[j],
                  static_cast<double>(skill[mQualifyOrder[j]]));
    DebugPrintf("*****************************************\n");
    for (int j = 0; j < kCarCount; ++j) {
      const int c = mQualifyOrder[j];
      RaceControlCarTarget& t = mTargets[c];
      const int32_t base = BaseLap(c);
      const float fb = static_cast<float>(base);
      // Here j is the place in the order, not the car. On a base of 87000, j = 10 adds 0.4 * 87000
      // * 0.055, about 1914 ms, and j = 0 adds nothing. Filling mCurrent as well gives a car a
      // target before its first turn in SessionProgression.
      t.mRoot = t.mCurrent = t.mPrevious = base + static_cast<int32_t>(kRaceControlGridSpread[j] * fb * 0.055f);
      t.mLower = static_cast<int32_t>(fb * 0.085f);
      t.mUpper = static_cast<int32_t>(fb * 0.086f);
      t.mSessionGain = kRaceControlGridSpread[j] * 4.0f + 2.0f;
      t.mPositionFactor = 1.2f + 5.0f * static_cast<float>(j) / static_cast<float>(kCarCount);
    }
    mQualifyOrderDone = 1;
    return;
  }
  for (int i = 0; i < kCarCount; ++i) {
    RaceControlCarTarget& t = mTargets[i];
    const int32_t base = BaseLap(i);
    const float fb = static_cast<float>(base);
    const float fi = static_cast<float>(i) / static_cast<float>(kCarCount);
    t.mRoot = base + static_cast<int32_t>(kRaceControlGridSpread[i] * fb * 0.055f);
    // Update runs RaceAdjustment before it publishes, so this 0 is replaced before it is sent.
    t.mCurrent = t.mPrevious = 0;
    // The room to speed up shrinks from 8.5 percent of the base lap for car 0 towards 5.1 percent
    // for the highest numbers; the room to slow down is 8.6 percent for all.
    t.mLower = static_cast<int32_t>(fb * (0.051f + 0.034f * (1.0f - fi)));
    t.mUpper = static_cast<int32_t>(fb * 0.086f);
    t.mSessionGain = kRaceControlGridSpread[i] * 4.0f + 2.0f;
    t.mPositionFactor = 1.2f + 5.0f * fi;
  }
}

// A new lap is the root plus a random offset that leans faster as the first hour passes. A normal
// call advances the counter and changes at most one car; a forced call changes all of them and
// leaves the counter alone.
void RaceControl::SessionProgression(bool forced) {
  bool report = forced;
  if (!forced) {
    ++mFrameCounter;
    report = mFrameCounter % 1440 == 0;
  }
  // A forced call stands for a session just begun: 1 ms elapsed.
  const int32_t t = forced ? 1 : mSessionTime;
  const float hour = t > 3599999 ? 1.0f : static_cast<float>(t) / 3600000.0f;
  for (int i = 0; i < kCarCount; ++i) {
    // Car i has its turn when the counter modulo 1440 equals i. The counter is raised before this
    // test, so after a Reinit car 1 comes first and car 0 waits for call 1440.
    if (!forced && mFrameCounter % 1440 != i) continue;
    RaceControlCarTarget& c = mTargets[i];
    c.mCurrent = c.mRoot;
    const int32_t gain = static_cast<int32_t>(c.mSessionGain * hour * 1000.0f);
    // The generator depends on unsigned wrap-around. Its state starts at 0, so the same series of
    // calls gives the same draws, the first being 41.
    mRandom = mRandom * 69069u + 41u;
    const int32_t r = static_cast<int32_t>(mRandom % 2000u);
    // The random part runs from -1000 to 999. Half an hour in, a session gain of 2 makes gain
    // 1000, so a draw of 500 takes 1500 ms off the root, if the limits allow it. Neither limit may
    // be negative, or clamp could get its bounds reversed.
    c.mCurrent += std::clamp(r - 1000 - gain, -c.mLower, c.mUpper);
  }
  if (!report) return;
  // var is the car's session gain and the pair its limits (our reading of the report line).
  for (int i = 0; i < kCarCount; ++i)
    if (mActive[i])
      DebugPrintf("Lap for car %i = %i.%is  [root=%i.%is, var=%.2f] (%i:%i)\n", i, mTargets[i].mCurrent / 1000,
                  mTargets[i].mCurrent % 1000, mTargets[i].mRoot / 1000, mTargets[i].mRoot % 1000,
                  static_cast<double>(mTargets[i].mSessionGain), mTargets[i].mLower, mTargets[i].mUpper);
}

// Ties the field to the human cars: a car ahead of their mean progress gets a longer target, one
// behind a shorter one. Each call starts again from the root, so the terms do not pile up.
void RaceControl::RaceAdjustment() {
  // Progress is counted in milliseconds of reference lap, which makes gaps comparable with lap
  // times. With a base lap of 80 s, 3 laps done and 20 s into the next give 260000.
  const float refLapMs = mDistances.mBaseLapTime * 1000.0f;
  float progress[kCarCount];
  for (int i = 0; i < kCarCount; ++i)
    progress[i] = mDistances.mBaseLineTime[i] * 1000.0f + refLapMs * static_cast<float>(mDistances.mLaps[i]);
  int humans = 0, human = -1;
  float sum = 0.0f;
  for (int i = 0; i < kCarCount; ++i)
    if (mType[i] > 0) {
      ++humans;
      human = i;
      sum += progress[i];
    }
  // With no human car the field is measured against car 0.
  const float mean = humans > 0 ? sum / static_cast<float>(humans) : progress[0];
  const float lengthDivisor = mRaceLength == 0 ? 1.0f : static_cast<float>(mRaceLength) * 0.25f;
  for (int i = 0; i < kCarCount; ++i) {
    RaceControlCarTarget& t = mTargets[i];
    const int32_t laps = mDistances.mLaps[i];
    int32_t next = 0, previous = 0;
    gRaceControlPitPlan(i, laps, &next, &previous);
    // With no stop left, fuel is counted to the race end. At 96 ms per lap, 5 laps done and a stop
    // on lap 20 give 15 * 96 = 1440 ms.
    if (next <= 0) next = mRaceLength;
    // Past the planned stop (or the race laps, in a practice run longer than the race) there is no
    // fuel left to carry: the term would turn negative and speed the car up, so it stops at 0.
    t.mFuelTerm = mFuelDepletion ? std::max(0, next - laps) * mpRow->mFuel : 0;
    // Wear counts from the last stop, or from the start if there was none: 20 laps done and a stop
    // on lap 12 give 8 * 88 = 704 ms at 88 ms per lap.
    t.mWearTerm = mTyreWear ? (previous > 0 ? laps - previous : laps) * mpRow->mWear : 0;
    t.mPrevious = t.mCurrent;
    // The session gain acts here as a plain multiplier: 1000 ms ahead at a gain of 2 asks for 2000
    // ms more, before the limits.
    float dev =
        std::clamp((progress[i] - mean) * t.mSessionGain, static_cast<float>(-t.mLower), static_cast<float>(t.mUpper));
    // Flipping the lowest bit pairs cars 0 and 1, 2 and 3 and so on, so human 4 is matched with
    // car 5. That car is pulled forward harder when behind and held back less when ahead.
    if (mTeamMateSwitch && humans == 1 && i == (human ^ 1)) dev = dev < 0.0f ? dev * 1.5f : dev / 4.0f;
    if (mScalingSwitch && humans == 1) {
      // The weight never falls below 1, so the division is sound even when the path without a grid
      // has left mPositionFactor at 0. A scaling of 1 changes nothing.
      const float w = std::max(1.0f, std::min(t.mScaling, t.mPositionFactor));
      dev = dev < 0.0f ? dev * w : dev / w;
    }
    // This follows the clamp, so it also stretches or shrinks the limits: a race length of 20
    // divides the term by 5, 4 leaves it alone and 2 doubles it.
    dev /= lengthDivisor;
    // Summed in 64 bits so the total cannot overflow before the clamp brings it back into range.
    const int64_t target = static_cast<int64_t>(t.mRoot) + static_cast<int64_t>(dev) + t.mFuelTerm + t.mWearTerm;
    t.mCurrent = static_cast<int32_t>(std::clamp<int64_t>(target, kRaceControlMinTarget, kRaceControlMaxTarget));
  }
}

void RaceControl::Update() {
  ComputeTargets();
  ComputeTargets();
  if (mQualifying)
    SessionProgression(false);
  else
    RaceAdjustment();
  for (int i = 0; i < kCarCount; ++i) {
    // The record is a local that ends with each pass, so a receiver that needs it later must copy
    // it. Inactive cars are sent too.
    RaceControlUpdatedRecord r{i, mTargets[i].mCurrent};
    gpMessageChains->ExecuteChain(AI_RACE_CONTROL_UPDATED, &r);
  }
  SlipstreamCarState cars[kCarCount];
  for (int i = 0; i < kCarCount; ++i) {
    const cAI_Car& c = *gAIWorld.GetCar(i);
    SlipstreamCarState& s = cars[i];
    s.mExists = 1;
    s.mActive = gAIWorld.mDrivers[i].mActive ? 1 : 0;
    s.mHuman = mType[i] > 0 ? 1 : 0;
    s.mSpeed = c.mSpeed;
    s.mDistance = mDistances.mTrackDistance[i];
    s.mLateral = mDistances.mLateral[i];
    const float len = std::sqrt(c.mDirection.x * c.mDirection.x + c.mDirection.z * c.mDirection.z);
    // A car with no heading in the x-z plane keeps the default direction, which avoids a division
    // by zero.
    if (len > 0.0f) {
      s.mDirection[0] = c.mDirection.x / len;
      s.mDirection[1] = c.mDirection.z / len;
    }
  }
  RaceControlSlipstreamStep(cars, mDistances.mTrackLength, gRaceControlSlipstreamTuning(mDifficulty));
}

// This call changes state: the forced pass gives every car a new mCurrent. The returned array is a
// member, rewritten by the next call and cleared by Reinit.
const int32_t* RaceControl::GetSimulatedLapTimes() {
  if (!mQualifying) return nullptr;
  SessionProgression(true);
  for (int i = 0; i < kCarCount; ++i) {
    mSimulated[i] = 0;
    if (!mActive[i]) continue;
    // A 0 stands for no lap: the car is inactive, can no longer qualify, or the session has
    // reached 3300000 ms, which is 55 minutes.
    mSimulated[i] = gRaceControlCanStillQualify(i) && mSessionTime < 3300000 ? mTargets[i].mCurrent : 0;
    DebugPrintf(">>>>>>>>>>>>>>Car %i: Laptime:%i\n", i, mSimulated[i]);
  }
  return mSimulated;
}

const int32_t* AIGetSimulatedLapTimes() { return gRaceControl.GetSimulatedLapTimes(); }

int RaceControlSlipstreamStep(const SlipstreamCarState cars[kCarCount], float trackLength,
                              const SlipstreamTuning& tuning) {
  int player = 0, humans = 0;
  for (int i = 0; i < kCarCount; ++i) humans += cars[i].mHuman ? 1 : 0;
  for (int h = 0; h < kCarCount; ++h) {
    if (!cars[h].mHuman) continue;
    const SlipstreamCarState& me = cars[h];
    // Only the first four humans have a slot; a further one would still get its slipstream
    // message.
    int32_t* slot = player < 4 ? &gRaceControlAheadCar[player] : nullptr;
    ++player;
    if (slot) *slot = -1;
    int ahead = -1;
    float best = 0.0f;
    for (int c = 0; c < kCarCount; ++c) {
      const SlipstreamCarState& o = cars[c];
      // Writing the speed test as a negated greater-than also skips a speed that is not a number.
      // The threshold equals 10 km/h.
      if (c == h || !o.mExists || !o.mActive || !(o.mSpeed > 2.7777779f)) continue;
      float gap = o.mDistance - me.mDistance;
      // Joins the two ends of the lap when the cars sit on either side of the line. On a 5000 m
      // track with a range of 30, a car at 10 seen from 4990 gives -4980 + 5000 = 20.
      if (gap < 0.0f && o.mDistance < tuning.mRange && me.mDistance > trackLength - tuning.mRange) gap += trackLength;
      if (gap > 0.0f && std::fabs(o.mLateral - me.mLateral) < 2.0f && (ahead < 0 || gap < best)) {
        ahead = c;
        best = gap;
      }
    }
    float gap = 50.0f;
    if (ahead >= 0) {
      if (slot) *slot = ahead;
      gRaceControlAheadLateral = std::fabs(cars[ahead].mLateral - me.mLateral);
      // A gap under 1 is treated like no car at all: 0.5 becomes 50, which is outside the default
      // range of 30, so the flag stays 0.
      gap = best < 1.0f ? 50.0f : std::min(best, 50.0f);
    }
    int32_t flag = 0;
    if (ahead >= 0) {
      const float dot = me.mDirection[0] * cars[ahead].mDirection[0] + me.mDirection[1] * cars[ahead].mDirection[1];
      flag = gap < tuning.mRange && cars[ahead].mSpeed > tuning.mMinSpeed && dot < tuning.mDirectionLimit ? 1 : 0;
    }
    SlipstreamStateRecord r{h, flag};
    gpMessageChains->ExecuteChain(CHANGE_SLIPSTREAM_STATE, &r);
    // The head-turn value is a single global, worked out only while there is exactly one human;
    // otherwise it keeps its last value.
    if (humans != 1) continue;
    float raw = 0.0f;
    bool found = false;
    float bestG = 0.0f, bestD = 0.0f;
    for (int c = 0; c < kCarCount; ++c) {
      const SlipstreamCarState& o = cars[c];
      if (c == h || !o.mActive) continue;
      const float g = o.mDistance - me.mDistance, d = o.mLateral - me.mLateral;
      if (std::fabs(g) < 10.0f && std::fabs(d) < 10.0f && (!found || std::fabs(g) < std::fabs(bestG))) {
        found = true;
        bestG = g;
        bestD = d;
      }
    }
    if (found) {
      // The weight is full up to a gap of about 6.7 and fades to 0 at 10. A gap of 8 gives 3 * 0.2
      // = 0.6, so a lateral offset of 2 makes raw 0.2 * 0.6 = 0.12.
      float w = std::min(1.0f, 3.0f * (1.0f - std::fabs(bestG) * 0.1f));
      if (std::fabs(bestG) < 1.0f) w = 0.0f;
      raw = std::clamp(bestD * 0.1f * w, -0.3f, 0.3f);
    }
    // Smooths the value over several steps. A steady raw of 0.12 moves it from 0 to -0.048 and on
    // towards -0.12; with nobody alongside it shrinks to 0.6 of itself each step.
    gRaceControlHeadTurn = 0.6f * gRaceControlHeadTurn - 0.4f * raw;
  }
  return humans;
}
