/*
 * Passes a driver's questions straight on to the world the view points at and keeps no state
 * beyond that pointer. The pointer isn't checked here, so the view must be attached before the
 * first query. What a driver can change through it is narrow: the box timers, the leave request,
 * the challenge start and the car that OwnCar hands out.
 */
#include "ai/ai_driver_view.h"

#include "ai/ai_world.h"

const cAI_CentreLine& cAI_DriverView::GetCentreLine(int n) const { return mpWorld->GetCentreLine(n); }
const cAI_Raceline* cAI_DriverView::GetRaceline(int n, bool wet) const { return mpWorld->GetRaceline(n, wet); }
const cAI_Raceline* cAI_DriverView::GetEarlyRaceline(int n, bool wet) const {
  return mpWorld->GetEarlyRaceline(n, wet);
}
const cAI_Raceline* cAI_DriverView::GetLateRaceline(int n, bool wet) const { return mpWorld->GetLateRaceline(n, wet); }
int cAI_DriverView::GetSectionKind(float distance, int line) const { return mpWorld->GetSectionKind(distance, line); }
bool cAI_DriverView::GetNextCorner(float distance, float* start, float* end, float* turn) const {
  return mpWorld->GetNextCorner(distance, start, end, turn);
}
float cAI_DriverView::GetTrackWetness() const { return mpWorld->GetTrackWetness(); }
float cAI_DriverView::GetPlayerProximity(float distance) const { return mpWorld->GetPlayerProximity(distance); }
float cAI_DriverView::GetFlagMarshalLateral() const { return mpWorld->GetFlagMarshalLateral(); }

// The index goes into the world's array with no range check here, as in Driver, so i must lie in 0
// .. kCarCount - 1.
const cAI_Car& cAI_DriverView::Car(int i) const { return mpWorld->mCars[i]; }
// The cast picks the world's const GetCar. In a const method mpWorld still points to a non-const
// world, so a plain call would pick the overload that OwnCar uses.
const cAI_Car* cAI_DriverView::GetCar(int i) const { return static_cast<const cAI_World*>(mpWorld)->GetCar(i); }
cAI_Car* cAI_DriverView::OwnCar(int i) const { return mpWorld->GetCar(i); }
const cAI_Driver& cAI_DriverView::Driver(int i) const { return mpWorld->mDrivers[i]; }
int cAI_DriverView::GetNextCarAhead(int car, int line) const { return mpWorld->GetNextCarAhead(car, line); }
int cAI_DriverView::GetNextCarBehind(int car, int line) const { return mpWorld->GetNextCarBehind(car, line); }
int cAI_DriverView::GetNextCarAheadOf(int from, int origin, int line) const {
  return mpWorld->GetNextCarAheadOf(from, origin, line);
}
int cAI_DriverView::GetNextCarBehindOf(int from, int origin, int line) const {
  return mpWorld->GetNextCarBehindOf(from, origin, line);
}
int cAI_DriverView::CarsAheadOf(int origin, int line, int cars[kCarCount]) const {
  return mpWorld->CarsAheadOf(origin, line, cars);
}

AISessionPhase cAI_DriverView::Phase() const { return mpWorld->Phase(); }
bool cAI_DriverView::SessionRunning() const { return mpWorld->SessionRunning(); }
bool cAI_DriverView::IsGameTypeRaceOnly() const { return mpWorld->IsGameTypeRaceOnly(); }
bool cAI_DriverView::InteractivePitStops() const { return mpWorld->InteractivePitStops(); }
const cAI_FlagLimit& cAI_DriverView::FlagLimit(int car) const { return mpWorld->FlagLimit(car); }
bool cAI_DriverView::NoFlagLimit(int car) const { return mpWorld->NoFlagLimit(car); }
// Asking can change the world. With the request at 5, car 3 gets false and leaves it standing, car
// 5 gets true and sets it to -1, and a second call by car 5 gets false.
bool cAI_DriverView::TakeChallengeStart(int car) {
  if (mpWorld->mChallengeStartRequest != car) return false;
  mpWorld->mChallengeStartRequest = -1;
  return true;
}

const cAI_PitGeometry& cAI_DriverView::Pit() const { return mpWorld->mPit; }
float cAI_DriverView::PitEntryDistance() const { return mpWorld->mPitEntryDistance; }
float cAI_DriverView::PitExitDistance() const { return mpWorld->mPitExitDistance; }
bool cAI_DriverView::PitControl() const { return mpWorld->mPitControl != 0; }
void cAI_DriverView::OccupyBox(int box) { mpWorld->OccupyBox(box); }
void cAI_DriverView::MarkBox(int box) { mpWorld->MarkBox(box); }
bool cAI_DriverView::BoxNotOccupied(int box) const { return mpWorld->BoxNotOccupied(box); }
bool cAI_DriverView::BoxFree(int box) const { return mpWorld->BoxFree(box); }
// The DRIVER_TO_LEAVE_PITS mailbox sets this flag and reading leaves it set, so the request is
// seen again until ClearLeaveRequest is called.
bool cAI_DriverView::LeaveRequested(int car) const { return mpWorld->mIn[car].mLeaveRequest != 0; }
void cAI_DriverView::ClearLeaveRequest(int car) { mpWorld->mIn[car].mLeaveRequest = 0; }
bool cAI_DriverView::AccelerateHeld(int car) const { return mpWorld->mIn[car].mAccelerate != 0; }
