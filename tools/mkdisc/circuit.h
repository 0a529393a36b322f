// The sample circuit: the one geometry every track file on the sample disc is derived from.
//
// A closed centre line of straights and arcs (about 2.5 km), sampled every metre, with the track
// width, kerbs, run-off and barriers on both sides, the start line, two split lines, a pit lane
// with its speed-limit zone, 11 garages, 22 pit boxes and 22 grid slots. Writers (collision ground,
// barrier edges, centre and racing lines, grid and pits, models) take what they need from here and
// invent no geometry of their own.
//
// Frame (the physics' own): metres, +y up, the circuit on y = 0. The start line crosses the main
// straight at the origin and the lap runs towards +z there. A heading h is the direction
// (sin h, 0, cos h); the driver's right is (cos h, 0, -sin h), so on the main straight the right is
// +x. The pit lane lies on the right (+x) of the main straight; SampleCircuit(true) mirrors the
// whole circuit (x := -x), which puts the pit lane on the driver's left.
//
// Lifetime: SampleCircuit builds each variant once and returns a reference that lives until the
// program ends; a CircuitGeometry is plain data and may be copied freely.
#pragma once

#include <cstdint>
#include <vector>

namespace mkdisc {

// Surface kinds of the ground under the wheels, as the physics reads them from the ground file.
// 0 is the track (and the pit lane, so a car standing in its box never counts as off the track);
// the kerbs are the grippy kind 1; grass the bumpy kind 2; gravel one of the loose kinds 3 to 8.
enum class CircuitSurface : uint8_t { kTrack = 0, kKerb = 1, kGrass = 2, kGravel = 3 };

// One sample of a centre line (main track or pit lane).
struct CircuitSample {
  float mDistance = 0.0f;  // metres along this line from its first sample
  float mX = 0.0f;         // position on the line
  float mY = 0.0f;
  float mZ = 0.0f;
  float mHeading = 0.0f;    // radians, direction (sin h, 0, cos h)
  float mCurvature = 0.0f;  // d(heading)/d(distance) in 1/m: positive bends to the driver's right
  // Main track only: the run-off on each side, metres from the outer edge of the kerb to the
  // barrier, and its surface (grass or gravel). Zero on the pit lane.
  float mRunOffLeft = 0.0f;
  float mRunOffRight = 0.0f;
  CircuitSurface mRunOffSurfaceLeft = CircuitSurface::kGrass;
  CircuitSurface mRunOffSurfaceRight = CircuitSurface::kGrass;

  // Unit direction along the line (x, z) and to the driver's right (x, z).
  float DirX() const;
  float DirZ() const;
  float RightX() const;
  float RightZ() const;
};

// A position (x, y, z, 1) and a unit direction (x, y, z, 0), as the placement files store them.
struct CircuitPlacement {
  float mPosition[4] = {0, 0, 0, 1};
  float mDirection[4] = {0, 0, 1, 0};
};

// Cross-section constants of the track (both sides alike).
constexpr float kCircuitTrackHalfWidth = 6.0f;  // track 12 m wide
constexpr float kCircuitKerbWidth = 1.0f;       // beyond the track edge, on both sides
constexpr float kCircuitBarrierHeight = 1.0f;   // barrier tops, metres above the ground
constexpr float kCircuitSampleStep = 1.0f;      // one sample per metre
constexpr float kPitLaneHalfWidth = 7.0f;
constexpr float kPitLaneOffset = 22.0f;  // pit lane centre, metres right of the main straight's centre
constexpr float kPitWallOffset = 13.0f;  // the wall between the main straight and the pit lane
// The pit wall fills the strip from the track's barrier to the pit lane's inner edge: its face on
// the lane side is a barrier of its own, so a car in the lane cannot leave it across the wall.
constexpr float kPitWallThickness = kPitLaneOffset - kPitLaneHalfWidth - kPitWallOffset;
// The pit lane's outer barrier, metres from its centre line on the side away from the track: the
// back of the garage apron.
constexpr float kPitOuterBarrier = 17.0f;
constexpr float kPitSpeedLimit = 80.0f / 3.6f;  // m/s (80 km/h) in the speed-limit zone

struct CircuitGeometry {
  // Main centre line: mCentre[i] lies i metres after the start line; the line is closed, the
  // last sample lies less than a metre before the first (mLength - its distance).
  std::vector<CircuitSample> mCentre;
  float mLength = 0.0f;

  // Start/finish line at distance 0; split lines at about 1/3 and 2/3 of the lap.
  float mSplitDistance[2] = {0.0f, 0.0f};

  // Pit lane: its own centre line, one sample per metre from where it leaves the main centre
  // line (mPitEntryDistance on the main line) to where it joins it again (mPitExitDistance).
  // Its speed-limit zone runs from mPitLimitStart to mPitLimitEnd, distances along the pit lane.
  std::vector<CircuitSample> mPitLane;
  float mPitEntryDistance = 0.0f;
  float mPitExitDistance = 0.0f;
  float mPitLimitStart = 0.0f;
  float mPitLimitEnd = 0.0f;

  // 11 garages (direction: nose out towards the pit lane), 22 pit boxes (two per garage, garage g
  // owns boxes 2g and 2g + 1, facing the lap direction) and 22 grid slots from pole backwards,
  // two abreast and staggered 8 m apart behind the start line, facing the lap direction.
  std::vector<CircuitPlacement> mGarages;
  std::vector<CircuitPlacement> mPitBoxes;
  std::vector<CircuitPlacement> mGrid;

  bool mPitsOnLeft = false;  // the mirrored variant
  // The racing line's speed on the straights, m/s.
  float mLineTopSpeed = 70.0f;

  // The main centre line at any distance (wrapped into [0, mLength)), interpolated between samples.
  CircuitSample At(float distance) const;
  // The world point at a distance along the main line and a lateral offset (positive to the right).
  void ToWorld(float distance, float lateral, float* x, float* z) const;
  // The distance along the main line of the centre-line point nearest to (x, z), and the signed
  // lateral offset of (x, z) from it (positive to the right).
  float Nearest(float x, float z, float* lateral = nullptr) const;
  // The pit lane at a distance along it (clamped to its ends), interpolated.
  CircuitSample PitLaneAt(float distance) const;
};

// The sample circuit's two lengths: the short lap of 2.4 km that the sample disc holds, and a
// grand prix lap of some 6 km (the same corners, longer straights). Race control's reference lap
// times, which set the computer cars' pace, are a grand prix circuit's: on the short lap they hold
// the computer cars to about half their racing speed, on the grand prix lap they race.
enum class SampleCircuitLength { kShort, kGrandPrix };
// Chooses the lap SampleCircuit gives; only before its first use.
void ChooseSampleCircuit(SampleCircuitLength length);

// The sample circuit; pitsOnLeft gives the mirrored variant. Built on first use, then shared.
const CircuitGeometry& SampleCircuit(bool pitsOnLeft = false);

// Builds a fresh geometry (what SampleCircuit caches).
CircuitGeometry BuildSampleCircuit(bool pitsOnLeft, SampleCircuitLength length = SampleCircuitLength::kShort);

}  // namespace mkdisc
