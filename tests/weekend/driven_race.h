// A weekend race with the player's car driven by the closed-loop test driver (weekend_harness.h,
// mDrive), and the checks every such race shares: the laps driven, the flag, the player's finish,
// the results page with the player classified, the way back to the frontend and its autosave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/sessions/race_classification.h"
#include "tests/weekend/weekend_harness.h"

namespace weekend {

struct DrivenOutcome {
  RaceResultEntry mResults[kCarCount] = {};  // the race's results as its results page shows them
  bool mResultsSeen = false;
  int32_t mRaceLaps = 0;
  // Each car's finishing place as the results page was built (0: none).
  int32_t mPlaces[kCarCount] = {};
  // At the player's finish (the first frame its car holds a place): its place, its laps on the
  // race's lap clock, how many other cars had taken a place by then, and how many of those on at
  // least its laps.
  bool mFinishSeen = false;
  int32_t mFinishPlace = 0;
  int32_t mFinishLaps = 0;
  int32_t mFinishedBefore = 0;
  int32_t mFinishedBeforeOnItsLaps = 0;
  std::vector<uint8_t> mZeth;  // the live save state once the autosave has closed
  // The player's car body through its race stop, from a second after "stopped in pit 0" while
  // the computer driver holds it there (until the release): frames watched, its top speed (m/s)
  // and how far its reference point got from the box (m).
  int mBoxFrames = 0;
  float mBoxTopSpeed = 0.0f;
  float mBoxFarthest = 0.0f;
};

struct DrivenRaceSetup {
  std::string mScript;       // up to the lights
  std::string mAfterScript;  // from the player's end of the session
  int64_t mFrames = 42000;
  std::string mCard;
  int mLaps = 4;
  int mPitAfterLap = 0;
  bool mServePenalties = false;
  // A long race may see the player's car lapped: it then finishes with the laps it drove at its
  // first crossing after the winner's, placed and classified from those laps.
  bool mMayFinishLapsDown = false;
};

// Once the weekend's race shows its results page (phase 5 of the race), copies its table (the
// race's classification) to results; true when it did.
bool CopyResultsPage(const std::vector<Event>& events, RaceResultEntry (&results)[kCarCount]);
// Keeps the player's finish as it happens and, once the weekend's race shows its results page
// (phase 5 of the race), its table (the race's classification), the places and the race's laps.
void KeepOutcome(const std::vector<Event>& events, DrivenOutcome& out);
// The player's row of the classification, or null.
const RaceResultEntry* PlayerRow(const DrivenOutcome& out);
// The events at or after tick from whose names start with prefix.
int Count(const std::vector<Event>& events, const std::string& prefix, uint64_t from);

// Runs the race, checks what every driven race shares (failing the current test where it does not
// hold), and returns the player's end of the session, or null.
const Event* DrivenRace(const DrivenRaceSetup& race, RunRecord& run, DrivenOutcome& out);

}  // namespace weekend
