// The race session.
//
// Its start places every car on the grid in the order of the last QUALIFY_GRID and its first
// update starts the session; it has no start lights, classification or end of race. It carries
// the demo time-outs of the demo builds: play ends 120 s, or the launcher's gameplay time-out,
// after the race started, and with play mode 0 after the launcher's inactivity time-out without
// input.
#pragma once

#include <cstdint>

#include "game/sessions/qualify.h"
#include "game/sessions/race_classification.h"

// The chequered-flag-out flag of the race (the session clock's race-finished query).
extern int32_t RaceFinishedFlag;

class Race {
 public:
  // Registers "TIME_RACE" (120).
  Race();
  void Init();
  void Reinit();
  void Start();
  void Update();
  void LateUpdate() {}
  void UpdateReplay() {}
  void Clean();

  // Writes input.mCarCount results in finishing order (race_classification.h has the rules). Uses
  // rand() to split cars closer than 500 ms. Ends the program through ee::FatalStop when a
  // position gap cannot be filled.
  static void Classify(const RaceClassifyInput& input, RaceResultEntry* results);

  class RaceQualifyClassificationHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    QualifyGridRecord mGrid{};
    int32_t mReceived = 0;
  };
  class RaceInputHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mActivity = 0;
  };

  RaceQualifyClassificationHandler mGridHandler;
  RaceInputHandler mInputHandler;
  int32_t mLength = 120;
  int32_t mStarted = 0;
  float mStartTime = 0.0f;
  float mLastActivity = -1.0f;
  int32_t mPlayEnded = 0;
};
