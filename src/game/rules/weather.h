// Weather manager: the weather of the running session from a weather curve file.
//
// A curve file (".qzw", docs/formats/weather_curves.md) holds seven curves of keys over a
// normalised weather period. Each game tick CWEATHER_MANAGER advances its weather time from the race
// clock (scaled so a shortened race plays the whole period), evaluates the curves and sends the
// WeatherRecord as DYNAMIC_WEATHER_UPDATED. Forecast evaluates minutes ahead, blurred by a caller-set
// certainty, into the same record. With no file (WeatherState unset or the file missing) the record
// carries the defaults and is still sent every tick.
#pragma once

#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_states.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "game/rules/weather_records.h"

// The curve file of each WeatherState (0 dry, 1 wet, 2 variable) for the 15 random variants.
extern const char* const WeatherFileTable[15][3];

struct QuickRaceWeatherRow {
  int32_t mRound;
  int32_t mWeatherState;
  int32_t mRandomise;  // 0 use this row, 1 draw a random row, 2 draw one only when the save shows progress
  const char* mFileName;
};
extern const QuickRaceWeatherRow QuickRaceWeatherTable[18];

// Reseeds the generator from the cycle counter and returns a draw in 0..n-1.
int32_t WeatherRandom(int32_t n);

// The record every update and reset starts from (weather state as given).
WeatherRecord WeatherRecordDefaults(int32_t weatherState);

class CWEATHER_SESSIONHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mRemaining = 0;  // ms; kept, read by nobody
};
class CWEATHER_SESSIONSTARTHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t* mpStarted = nullptr;
};
class CWEATHER_RACETIMEHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  float* mpRaceTime = nullptr;
};

class CWEATHER_MANAGER {
 public:
  static constexpr int kCurves = kWeatherCurveCount;
  static constexpr int32_t kFileHeaderBytes = sizeof(WeatherFileHeader);
  static constexpr int32_t kCurveBlockBytes = sizeof(WeatherCurveBlock);
  static constexpr float kRaceEndTime = 7200.0f;
  static constexpr float kSessionEndTime = 3600.0f;

  // One curve's track: byte offsets into the loaded image (-1: none).
  struct CurveEntry {
    int32_t mTrackIndex = 0;
    int32_t mBlock = -1;
    int32_t mKeyCount = 0;
    int32_t mKeys = -1;
    int32_t mSecond = -1;  // the second value array, or -1
  };

  CWEATHER_MANAGER();
  CWEATHER_MANAGER(const CWEATHER_MANAGER&) = delete;
  CWEATHER_MANAGER& operator=(const CWEATHER_MANAGER&) = delete;

  void Init();
  void Reset();
  void Update();
  // Evaluates `minutes` ahead into the manager's record and returns it.
  WeatherRecord* Forecast(float minutes);
  void Clean();

  // Parses a loaded image (also used by the tests on an image of their own). A curve block or
  // track that does not fit in the image ends the parse; the curves read so far stay usable.
  void Parse(const uint8_t* image, int32_t size);

  cRESOURCE mFile;
  const uint8_t* mpImage = nullptr;
  int32_t mImageSize = 0;
  int32_t mWeatherState = -1;
  float mCertainty = 1.0f;
  float mTimeScale = 1.0f;
  float mStartTime = -1.0f;
  float mPrevRaceTime = 0.0f, mCurRaceTime = 0.0f, mRaceTimeDiff = 0.0f;
  float mWeatherTime = 0.0f;
  float mEndTime = kSessionEndTime;
  CurveEntry mCurves[kCurves];
  float mHeaderA = 0.0f, mHeaderB = 1.0f;  // curve 1's header values
  SessionType mSessionKind = SessionType::CIRCUIT_PREVIEW;
  int32_t mSessionStarted = 0;
  float mRaceTime = 0.0f;
  WeatherRecord mRecord;
  CWEATHER_SESSIONHANDLER mSessionHandler;
  CWEATHER_SESSIONSTARTHANDLER mSessionStartHandler;
  CWEATHER_RACETIMEHANDLER mRaceTimeHandler;

 private:
  void ChooseAndLoad();
  void EvaluateCurve(int curve, float t);
  void Lightning(float t);
};
