// Fuzz target: the frontend's kept table and the save record as a memory card may hand them back,
// then the frontend's start (the after-race step of the game mode they name) and the hand-over to
// the race. Input: the game mode, ChampionshipRound, then records of a 16-bit target and a 32-bit
// value (targets 0-1331 write an FE variable, the next 11,772 a byte of the save record). Nothing
// may be read or written outside the table, the record or the keys.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "frontend/fe_handover.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_variables.h"
#include "game/progress_block.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}

struct Keys {
  uint8_t mBytes[32] = {};
  int32_t mWords[8] = {};
  int32_t mCars[22] = {};
  uint8_t mControllers[48] = {};
  uint8_t mSave[kZethSaveGameSize] = {};
};
Keys gKeys;
int32_t gLive[kFEVariableCount];

void Register() {
  static bool done = false;
  if (done) return;
  done = true;
  static const char* const kBytes[] = {"GameType",
                                       "PlayerCount",
                                       "Weather",
                                       "Damage",
                                       "Language",
                                       "Difficulty",
                                       "AutoGears",
                                       "TyreWear",
                                       "FuelDepletion",
                                       "Failures",
                                       "Flags",
                                       "Penalties",
                                       "TimeOfDay",
                                       "GameBreakers",
                                       "2001Grid",
                                       "SlipStream",
                                       "OSDLevel",
                                       "FIAPanels",
                                       "SpeedDisplay",
                                       "MapDisplay",
                                       "ChampionshipRound",
                                       "EffectVolume",
                                       "CommentaryVolume",
                                       "MusicVolume",
                                       "SpeakerSetup",
                                       "StereoMode",
                                       "AspectRatio",
                                       "ThemedFE",
                                       "TeamDualStartPos",
                                       "TeamDualTeam",
                                       "CommentaryMusic",
                                       "MusicTrack"};
  for (int i = 0; i < 32; ++i) gpDataLog->Register(kBytes[i], &gKeys.mBytes[i], DataLogType::UInt8);
  static const char* const kWords[] = {"RoundNumber", "WeatherState", "WeatherCondition",
                                       "IPS",         "DrivingModel", "RaceLength"};
  for (int i = 0; i < 6; ++i) gpDataLog->Register(kWords[i], &gKeys.mWords[i], DataLogType::Int32);
  gpDataLog->Register("PlayerDriverNums", gKeys.mCars, DataLogType::Int32);
  gpDataLog->Register("ControllerConfigs", gKeys.mControllers, DataLogType::UInt8);
  gpDataLog->Register("ControlConfigs", gKeys.mControllers, DataLogType::UInt8);
  gpDataLog->Register("ZethSaveGame", gKeys.mSave, DataLogType::Record);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  Register();
  if (size < 2) return 0;
  std::memset(gKeys.mSave, 0, sizeof gKeys.mSave);
  ResetFEVariableImage();
  int32_t* image = FEVariableImage();
  image[kFEVarFirstStart] = 0;
  image[kFEVarGameMode] = data[0];
  gKeys.mBytes[20] = data[1];  // ChampionshipRound
  for (size_t at = 2; at + 6 <= size; at += 6) {
    uint16_t target;
    int32_t value;
    std::memcpy(&target, data + at, 2);
    std::memcpy(&value, data + at + 2, 4);
    if (target < kFEVariableCount)
      image[target] = value;
    else if (target - kFEVariableCount < static_cast<int32_t>(kZethSaveGameSize))
      gKeys.mSave[target - kFEVariableCount] = static_cast<uint8_t>(value);
  }
  FEVariableTable table{gLive, kFEVariableCount};
  gpFEVariables = &table;
  RestoreFrontendState();
  TransferFrontendSettingsToRace();
  gpFEVariables = nullptr;
  return 0;
}
