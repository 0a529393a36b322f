// Writers of the computer drivers' line files: "game/centre_raceline.ai" (the track and pit-lane
// centre lines) and the racing lines, packed ("game/rl.dat") or as text ("game/rl.txt").
//
// Everything is derived from the sample CircuitGeometry. The centre lines are chains of cubic
// Bezier sections cut from the circuit's per-metre samples; the racing lines are per-metre
// samples of lateral offset, speed and time along a centre line, packed into 32-byte records of
// eight samples. docs/formats/centre_line.md and docs/formats/raceline.md describe the files.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

constexpr const char* kCentreLineFile = "game/centre_raceline.ai";

// One racing-line sample, in centre-line terms.
struct RacelineWriterSample {
  float mDistance = 0.0f;  // metres along the centre line (integer-valued in the packed file)
  float mLateral = 0.0f;   // metres, positive to the driver's right
  float mSpeed = 0.0f;     // m/s
  float mTime = 0.0f;      // seconds from the start of the lap
  float mHeading = 0.0f;   // radians from the centre line's direction, positive towards the right
};

// Which centre line a racing line follows.
enum class RacelineCentre { kTrack = 0, kPitLane = 1 };

// The centre-line file of a circuit: header 0 the track (closed), header 1 the pit lane (open).
Bytes WriteCentreLineFile(const CircuitGeometry& circuit);

// Per-metre racing lines of the sample circuit: the base line (speed from curvature with braking
// and acceleration limits), its wet variant (slower) and the pit line.
std::vector<RacelineWriterSample> SampleBaseRaceline(const CircuitGeometry& circuit, float speedScale = 1.0f);
std::vector<RacelineWriterSample> SamplePitRaceline(const CircuitGeometry& circuit);

// "AIv1.001", the record count, the records (samples chosen so that each step advances the time
// by one or two ticks) and the 500-entry bucket table. `version` other than 1 writes a file the
// game ignores (for tests).
Bytes WritePackedRaceline(const std::vector<RacelineWriterSample>& samples, float centreLength, int version = 1);
// The samples a file keeps of a per-metre line: each next one at most 6 m and two ticks on.
std::vector<RacelineWriterSample> ThinRacelineSamples(const std::vector<RacelineWriterSample>& samples);
// One "%i %f %f %f %f %f" line per sample: index, world x, y, z, speed, time.
std::string WriteRacelineText(const CircuitGeometry& circuit, RacelineCentre centre,
                              const std::vector<RacelineWriterSample>& samples);

// The world position of a centre-line point (x, y, z) of either line.
void RacelineWorldPoint(const CircuitGeometry& circuit, RacelineCentre centre, float distance, float lateral,
                        float out[3]);

// Adds the centre-line file and the thirteen racing lines to a circuit pack.
void AddAiLinesToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc
