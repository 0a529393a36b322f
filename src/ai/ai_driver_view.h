// What one computer driver sees of the AI world: the track's centre and racing lines, the other
// cars and their drivers (read only), the session's phase and flags, and the pit lane with its
// boxes. A driver asks through this view instead of reaching into the world, so the little it
// changes there stands here by name: its pit box timers, the leave request it answers, and the
// challenge start it takes.
//
// The view holds the world by pointer and is empty until the world hands itself to the driver;
// every query but Attached needs an attached view. Main thread only, as the world.
#pragma once

#include <cstdint>

#include "core/game_limits.h"

class cAI_Car;
class cAI_CentreLine;
class cAI_Driver;
class cAI_Raceline;
class cAI_World;
struct cAI_FlagLimit;
struct cAI_PitGeometry;
enum class AISessionPhase : int32_t;

class cAI_DriverView {
 public:
  cAI_DriverView() = default;
  explicit cAI_DriverView(cAI_World* world) : mpWorld(world) {}
  bool Attached() const { return mpWorld != nullptr; }

  // The track.
  const cAI_CentreLine& GetCentreLine(int n) const;
  const cAI_Raceline* GetRaceline(int n, bool wet = false) const;
  const cAI_Raceline* GetEarlyRaceline(int n, bool wet) const;
  const cAI_Raceline* GetLateRaceline(int n, bool wet) const;
  int GetSectionKind(float distance, int line) const;
  bool GetNextCorner(float distance, float* start, float* end, float* turn) const;
  float GetTrackWetness() const;
  float GetPlayerProximity(float distance) const;
  float GetFlagMarshalLateral() const;

  // The other cars and their drivers, and the cars ahead and behind along a line (-1 for none).
  const cAI_Car& Car(int i) const;
  const cAI_Car* GetCar(int i) const;  // null outside 0 .. kCarCount - 1
  // The car the driver drives (its own index), which it moves; null outside 0 .. kCarCount - 1.
  cAI_Car* OwnCar(int i) const;
  const cAI_Driver& Driver(int i) const;
  int GetNextCarAhead(int car, int line) const;
  int GetNextCarBehind(int car, int line) const;
  int GetNextCarAheadOf(int from, int origin, int line) const;
  int GetNextCarBehindOf(int from, int origin, int line) const;
  int CarsAheadOf(int origin, int line, int cars[kCarCount]) const;

  // The session.
  AISessionPhase Phase() const;
  bool SessionRunning() const;
  bool IsGameTypeRaceOnly() const;
  bool InteractivePitStops() const;
  const cAI_FlagLimit& FlagLimit(int car) const;
  bool NoFlagLimit(int car) const;
  // True once for the car the challenge session asks to start; the request is then taken.
  bool TakeChallengeStart(int car);

  // The pit lane: its geometry and ends on the track, the pit control switch, the boxes' timers
  // and the requests a car's pit stop answers.
  const cAI_PitGeometry& Pit() const;
  float PitEntryDistance() const;
  float PitExitDistance() const;
  bool PitControl() const;
  void OccupyBox(int box);
  void MarkBox(int box);
  bool BoxNotOccupied(int box) const;
  bool BoxFree(int box) const;
  bool LeaveRequested(int car) const;
  void ClearLeaveRequest(int car);
  bool AccelerateHeld(int car) const;

 private:
  cAI_World* mpWorld = nullptr;
};
