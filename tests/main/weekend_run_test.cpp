// A grand-prix weekend run through the program's own main loop and module wiring on the sample
// disc, in virtual time, with a scripted controller: the circuit presentation, qualifying ended by
// its session length (set short), the end menu's choice of the race, and a one-lap race to its
// classification. The frontend has no menus, so the weekend's settings are written as its
// hand-over would write them, when the start-up hands over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_handover.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "game/gameplay_modes.h"
#include "game/sessions/race_classification.h"
#include "game/settings_access.h"
#include "platform/pad/host_input.h"
#include "tests/support/weekend_program_run.h"
#include "tools/mkdisc/input_script_writer.h"

namespace {

// What happened when, in input ticks.
struct Event {
  unsigned long long mTick, mLastTick;
  std::string mWhat;
};
std::vector<Event> gEvents;
// A message sent on every tick is noted once for each stretch of ticks it is sent on.
void Note(const std::string& what) {
  const unsigned long long tick = padhost::HostInputTick();
  for (auto it = gEvents.rbegin(); it != gEvents.rend() && it->mLastTick + 2 >= tick; ++it)
    if (it->mWhat == what) {
      it->mLastTick = tick;
      return;
    }
  gEvents.push_back({tick, tick, what});
}

class SessionWatch : public MESSAGE_HANDLER {
 public:
  explicit SessionWatch(const char* name) : mName(name) {}
  void Handle(void* record) override {
    std::string what = mName;
    if (record && mWord) what += " " + std::to_string(*static_cast<const int32_t*>(record));
    Note(what);
  }
  const char* mName;
  bool mWord = false;
  std::string mLast;
};

// The player's car over the start line after a session's end: the script drives no lap, so once
// for each END_OF_SESSION the run puts car 0 through the physics' own teleport 6 m behind the line,
// heading along the lap at 20 m/s, and lets it coast over (inside the game tick, as the session's
// own senders do).
class PlayerCarStandIn : public MESSAGE_HANDLER {
 public:
  class EndWatch : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override { mpOwner->mPending = 1; }
    PlayerCarStandIn* mpOwner = nullptr;
  };
  void Handle(void*) override {
    if (!mPending) return;
    mPending = 0;
    CarTeleportRecord teleport{};
    teleport.mCar = 0;
    // The axes; z is the lap's direction on the main straight.
    teleport.mRows[0][0] = teleport.mRows[1][1] = teleport.mRows[2][2] = 1.0f;
    teleport.mRows[3][1] = 0.4f;
    teleport.mRows[3][2] = -6.0f;
    teleport.mRows[3][3] = 1.0f;
    teleport.mVelocity[2] = 20.0f;
    SendRecord(CAR_TELEPORT, teleport);
  }
  EndWatch mEnd;
  int32_t mPending = 0;
};

// The first event of that name at or after a tick, or null.
const Event* Find(const std::string& what, unsigned long long from = 0) {
  for (const Event& e : gEvents)
    if (e.mWhat == what && e.mLastTick >= from) return &e;
  return nullptr;
}

std::string Describe() {
  std::string out;
  for (const Event& e : gEvents)
    out += std::to_string(e.mTick) + "-" + std::to_string(e.mLastTick) + ": " + e.mWhat + "\n";
  return out;
}

// The player's part of the weekend, in input ticks (24 a second), and the run's host options. Each
// run writes its own script file: CTest runs them at once.
void PrepareWeekendRun(const char* scriptName) {
  mkdisc::InputScriptWriter script;
  script.Plug(0, 0, 0, padhost::ControllerModel::DualShock2);
  auto tap = [&script](unsigned long long tick, u16 key) {
    script.Press(tick, 0, 0, key);
    script.Release(tick + 2, 0, 0, key);
  };
  tap(100, padhost::kKeyCross);  // the presentation's intro: the car is placed
  tap(150, padhost::kKeyCross);  // driving model 0
  tap(175, padhost::kKeyDown);   // the session menu: qualifying
  tap(200, padhost::kKeyCross);
  tap(300, padhost::kKeyCross);   // qualifying's intro
  tap(1950, padhost::kKeyCross);  // qualifying's results
  tap(1975, padhost::kKeyDown);   // the end menu: from the warm-up to the race
  tap(2000, padhost::kKeyCross);
  tap(2100, padhost::kKeyCross);  // the race's grid intro
  // The race's results: the leader takes the flag near tick 4680, the player's car is placed before the
  // line and finishes, and its results page shows three seconds after (near tick 4840).
  tap(4900, padhost::kKeyCross);
  const std::string path = std::string(QZ_BINARY_DIR) + "/" + scriptName;
  ASSERT_TRUE(script.WriteFile(path));

  // Watched through its messages: nothing drawn.
  ASSERT_TRUE(testsupport::PrepareWeekendProgramRun(path, 5400, false));
}

TEST(WeekendRun, QualifyingEndsByItsLengthAndTheRaceReachesItsClassification) {
  PrepareWeekendRun("weekend_input.txt");
  if (HasFatalFailure()) return;
  testsupport::WeekendSettings settings(testsupport::WeekendChoice{.mOneMinuteQualifying = true});
  SessionWatch phase("race phase"), start("start of session"), end("end of session"), ready("ready"),
      advance("advance"), grid("qualify grid"), forPlayer("end for player");
  phase.mWord = true;
  advance.mWord = true;
  gpMessageChains->ChainHandler(ADVANCE_TO_NEXT_SESSION, &advance);
  gpMessageChains->ChainHandler(QUALIFY_GRID, &grid);
  gpMessageChains->ChainHandler(END_OF_SESSION_FOR_PLAYER, &forPlayer);
  gpMessageChains->ChainHandler(REINIT_GAMESTATE, &settings);
  PlayerCarStandIn player;
  player.mEnd.mpOwner = &player;
  gpMessageChains->ChainHandler(CLOCK_SINCE_REINIT, &player);
  gpMessageChains->ChainHandler(END_OF_SESSION, &player.mEnd);
  gpMessageChains->ChainHandler(RACE_SESSION_UPDATE, &phase);
  gpMessageChains->ChainHandler(START_OF_SESSION, &start);
  gpMessageChains->ChainHandler(END_OF_SESSION, &end);
  gpMessageChains->ChainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &ready);

  ScopedDebugCapture capture;
  testsupport::RunWeekendProgram();
  gpMessageChains->UnchainHandler(END_OF_SESSION_FOR_PLAYER, &forPlayer);
  gpMessageChains->UnchainHandler(QUALIFY_GRID, &grid);
  gpMessageChains->UnchainHandler(ADVANCE_TO_NEXT_SESSION, &advance);
  gpMessageChains->UnchainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &ready);
  gpMessageChains->UnchainHandler(END_OF_SESSION, &end);
  gpMessageChains->UnchainHandler(START_OF_SESSION, &start);
  gpMessageChains->UnchainHandler(RACE_SESSION_UPDATE, &phase);
  gpMessageChains->UnchainHandler(REINIT_GAMESTATE, &settings);
  gpMessageChains->UnchainHandler(CLOCK_SINCE_REINIT, &player);
  gpMessageChains->UnchainHandler(END_OF_SESSION, &player.mEnd);
  const std::string log = capture.Text();
  SCOPED_TRACE(Describe());

  // The presentation's session menu chose qualifying.
  const Event* toQualifying = Find("advance 3");
  ASSERT_NE(toQualifying, nullptr);
  // Qualifying started, and its one-minute length (61 s counting 41 ms a tick) ended it.
  const Event* qualifying = Find("start of session", toQualifying->mTick);
  ASSERT_NE(qualifying, nullptr);
  const Event* qualifyingEnd = Find("end of session", qualifying->mTick);
  ASSERT_NE(qualifyingEnd, nullptr);
  EXPECT_NEAR(static_cast<double>(qualifyingEnd->mTick - qualifying->mTick), 60000.0 / 41.0, 2.0);
  // Three seconds after the player's car crossed the line the results came, then the end menu's
  // race.
  const Event* qualifyingReady = Find("ready", qualifyingEnd->mTick);
  ASSERT_NE(qualifyingReady, nullptr);
  const Event* toRace = Find("advance 5", qualifyingReady->mTick);
  ASSERT_NE(toRace, nullptr);
  // The race: grid intro, racing from the lights, the flag, the results.
  const Event* intro = Find("race phase 3", toRace->mTick);
  const Event* racing = Find("race phase 4", toRace->mTick);
  const Event* results = Find("race phase 5", toRace->mTick);
  ASSERT_NE(intro, nullptr);
  ASSERT_NE(racing, nullptr);
  ASSERT_NE(results, nullptr);
  const Event* lights = Find("start of session", racing->mTick);
  ASSERT_NE(lights, nullptr);
  EXPECT_NEAR(static_cast<double>(lights->mTick - racing->mTick), 8000.0 / 41.0, 2.0);
  const Event* flag = Find("end of session", lights->mTick);
  ASSERT_NE(flag, nullptr);
  EXPECT_LT(flag->mTick, results->mTick);
  EXPECT_NE(log.find("Lights out\n"), std::string::npos);
  EXPECT_NE(log.find("The chequered flag is out, the race is over\n"), std::string::npos);
  EXPECT_NE(log.find("Race classified\n"), std::string::npos);
  EXPECT_NE(log.find("Result 22:"), std::string::npos);
  // The results were left with select: a single grand prix keeps its statistics, then the race
  // asks to move on (back to the frontend after the race).
  EXPECT_NE(Find("advance", results->mTick), nullptr);
  const auto* save = static_cast<const uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  ASSERT_NE(save, nullptr);
  const uint32_t block = static_cast<uint32_t>(SeasonStatisticsOffset(GAMEPLAYMODE_SINGLEGP));
  EXPECT_EQ(save[block + kStatRaces] | (save[block + kStatRaces + 1] << 8), 1);
}

// The frontend's menus as the player leaves them for a single grand prix (round 5, the first
// driver, a new weekend): at the start-up's hand-over the frontend's own hand-over turns them into
// the weekend's settings; the run then shortens qualifying and the race as the other run does.
class FrontendChoices : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override {
    if (mDone++) return;
    std::vector<int32_t> values(FEVariableImage(), FEVariableImage() + kFEVariableCount);
    values[kFEVarFirstStart] = 0;
    values[kFEVarGameMode] = kFEModeSingleGP;
    values[165] = 0;  // the driver
    values[166] = 4;  // the circuit: round 5
    values[182] = 1;  // a new weekend
    FEVariableTable table{values.data(), kFEVariableCount};
    FEVariableTable* live = gpFEVariables;
    gpFEVariables = &table;
    TransferFrontendSettingsToRace();
    gpFEVariables = live;
    SetSettingU8("RaceLength", 1);
    SetSettingS32("TIME_QUALIFY", 1);
  }
  int mDone = 0;
};

TEST(WeekendRun, TheHandOverStartsTheWeekendAndItsResultReachesTheFrontend) {
  PrepareWeekendRun("weekend_handover_input.txt");
  if (HasFatalFailure()) return;
  FrontendChoices choices;
  gpMessageChains->ChainHandler(REINIT_GAMESTATE, &choices);
  PlayerCarStandIn player;
  player.mEnd.mpOwner = &player;
  gpMessageChains->ChainHandler(CLOCK_SINCE_REINIT, &player);
  gpMessageChains->ChainHandler(END_OF_SESSION, &player.mEnd);
  ScopedDebugCapture capture;
  testsupport::RunWeekendProgram();
  gpMessageChains->UnchainHandler(REINIT_GAMESTATE, &choices);
  gpMessageChains->UnchainHandler(CLOCK_SINCE_REINIT, &player);
  gpMessageChains->UnchainHandler(END_OF_SESSION, &player.mEnd);
  const std::string log = capture.Text();

  EXPECT_NE(log.find("Gametype : Single Player Single GP\n"), std::string::npos);
  EXPECT_NE(log.find("Race classified\n"), std::string::npos);
  // After the race the game went back to the frontend.
  const size_t first = log.find("Setting up Frontend...\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("Setting up Frontend...\n", log.find("Race classified\n")), std::string::npos);

  // The frontend's start rebuilds its table from the kept copy and takes the race's result.
  const auto* save = static_cast<const uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  ASSERT_NE(save, nullptr);
  const uint8_t* record = save + zeth::kSeasonSingleGP;
  ASSERT_EQ(LoadField<int32_t>(record, kSeasonResultsPending), 1) << "the race left its result";
  const int32_t place = record[kSeasonPlayerFinish + 4];
  ASSERT_GE(place, 1);
  ASSERT_LE(place, kUnclassifiedResult);
  std::vector<int32_t> values(kFEVariableCount, 0);
  FEVariableTable table{values.data(), kFEVariableCount};
  FEVariableTable* live = gpFEVariables;
  gpFEVariables = &table;
  RestoreFrontendState();
  gpFEVariables = live;
  EXPECT_EQ(values[kFEVarGameMode], kFEModeSingleGP);
  std::printf(
      "After the race the frontend shows: rounds raced %d, wins %d, round 5 place %d, races %d, "
      "average place %d, player time %d ms\n",
      values[869], values[870], values[875], values[584], values[603], values[604]);
  EXPECT_EQ(values[869], 1) << "one round raced";
  EXPECT_EQ(values[870], place == 1 ? 1 : 0);
  EXPECT_EQ(values[871 + 4], place);
  EXPECT_EQ(values[584], 1) << "one race in the career";
  if (place <= kCarCount) {
    EXPECT_EQ(values[603], place);
  }
  EXPECT_EQ(values[604], LoadField<int32_t>(save, zeth::kPlayerTimeWord));
  const int32_t d = CarNumberToFEDriver(PlayerDriverNum(0, 0)) * 6;
  EXPECT_EQ(values[607 + d], 1) << "the player's car raced once";
  EXPECT_EQ(LoadField<int32_t>(record, kSeasonResultsPending), 0) << "taken once";
}

}  // namespace
