/*
 * Writes the settings of a demo race and converts between the frontend's driver and circuit
 * indices and the race's car numbers and rounds. DemoModeSetUp picks a circuit and a car index,
 * passes them through the forward conversions and stores the results. The reverse conversions
 * search the forward ones, so both directions follow the same tables. The track counter carries
 * over from one call to the next.
 */
#include "frontend/demo_setup.h"

#include "core/debug_output.h"
#include "core/game_limits.h"
#include "core/platform_system.h"
#include "core/system_clock.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"
#include "platform/ee/clock.h"

// Both deliverables are demo builds; game_alt clears the roster switch in its build config.
int32_t gDemoBuild = 1;
int32_t gDemoRosterSwitch = 1;
int32_t gDemoRunMode = 0;
int32_t gDemoTrackCounter = -1;

namespace {

// Indexed by half the frontend driver index, with the low bit as the seat: driver 7 is seat 1 of
// team 7.
constexpr int32_t kFETeamOrder[kTeamCount] = {0, 1, 2, 7, 5, 4, 8, 3, 6, 9, 10};
struct DemoSeat {
  int32_t mTeam, mSeat;
};
constexpr DemoSeat kDemoDrivers[6] = {{0, 0}, {0, 1}, {3, 0}, {3, 1}, {10, 1}, {10, 0}};

uint32_t gDemoRandomState = 0x87654321u;

// Rotates the state by its own low five bits, adds the cycle count and scales the low 16 bits to 0
// through x. A rotation of 0 is kept apart because a shift by 32 is undefined.
float DemoRandom(float x) {
  const uint32_t r = gDemoRandomState & 31u;
  uint32_t s = r ? (gDemoRandomState << r) | (gDemoRandomState >> (32u - r)) : gDemoRandomState;
  s += ee::GetCpuCycleCount();
  gDemoRandomState = s;
  return static_cast<float>(s & 0xFFFFu) * (1.0f / 65535.0f) * x;
}

float PlatformTime() { return gpPlatformSystem ? gpPlatformSystem->GetTime() : 0.0f; }

}  // namespace

int32_t FEDriverToCarNumber(int32_t feDriver) {
  if (gDemoBuild) {
    int32_t index = feDriver;
    // Index 2 becomes 4, so team 3 is skipped and the list ends at index 3.
    if (gDemoRosterSwitch && index >= 2) index += 2;
    if (index < 0 || index >= 6) return 0;
    return FindCarNumber(kDemoDrivers[index].mTeam, kDemoDrivers[index].mSeat);
  }
  if (feDriver < 0 || feDriver >= kCarCount) return 0;
  return FindCarNumber(kFETeamOrder[feDriver / 2], feDriver & 1);
}

int32_t CarNumberToFEDriver(int32_t car) {
  for (int32_t i = 0; i < kCarCount; ++i)
    if (FEDriverToCarNumber(i) == car) return i;
  DebugChannelPrintf(7, "couldn't find %d\n", car);
  return 0;
}

int32_t FETrackToRound(int32_t feTrack) { return feTrack >= 1 && feTrack <= 16 ? feTrack + 1 : 1; }

int32_t RoundToFETrack(int32_t round) {
  for (int32_t i = 0; i <= 16; ++i)
    if (FETrackToRound(i) == round) return i;
  DebugChannelPrintf(7, "couldn't find %d\n", round);
  return 0;
}

void DemoModeSetUp() {
  DebugPrintf("DEMOMODE_SetUpData\n");
  SetSettingU8("GameType", 6);
  int32_t circuit;
  if (gDemoRunMode == 1)
    circuit = gDemoTrackCounter;
  else if (gDemoBuild)
    circuit = 14;
  else
    circuit = static_cast<int32_t>(DemoRandom(PlatformTime())) % 17;
  SetSettingS32("RoundNumber", FETrackToRound(circuit));
  int32_t car;
  if (gDemoRunMode == 1)
    car = 0;
  else if (gDemoBuild)
    car = FEDriverToCarNumber(0);
  else
    car = FEDriverToCarNumber(static_cast<int32_t>(DemoRandom(PlatformTime())) % kCarCount);
  if (auto* nums = static_cast<int32_t*>(gpDataLog->Get("PlayerDriverNums"))) nums[0] = car;
  DebugPrintf("Gametype : DEMO %d %d\n", SettingS32("RoundNumber", 0), car);
  DemoRaceFlag = 1;
  SetGameplayMode(0);
  if (gDemoRunMode == 1) {
    DebugPrintf("Running TRACK %d\n", gDemoTrackCounter);
    ++gDemoTrackCounter;
    // Reached in the call that set up circuit 16 (round 17), since the counter has already moved
    // on.
    if (gDemoTrackCounter == 17) {
      DebugPrintf("Exiting - current track is 2\n");
      WriteFrameMetricsReport("prof_out.csv", "mem_out.csv", 1, 18);
      // 30 s of platform time; a virtual clock is moved on rather than spun through. Without the
      // platform there is no time to wait for (the loop would never end).
      const float start = PlatformTime();
      while (gpPlatformSystem && PlatformTime() - start < 30.0f) ee::ClockAdvance(0.1);
      WriteNightrunMarker();
    }
  }
  DebugPrintf("Running TRACK %d\n", gDemoTrackCounter);
}
