// The AI query interface: what other subsystems may ask of the AI world.
//
// Plain functions of plain values; none keeps state. Every answer reflects the world as of its
// last update, and is neutral (false, 0, or the stated default) while the world is not active.
#pragma once

#include <cstdint>

#include "ai/centre_line.h"
#include "core/vector4.h"

bool AIIsWorldActive();
// Inside the pit lane's edges, nearer the pit lane than the track, and 50..800 m along it.
bool AIIsPositionInPitLane(const Vec4& position);
// The distance reached from `start` after `time` seconds of the base racing line (either way).
float AIGetDistanceFromTime(float start, float time);
// Clears the entry's valid flag, then projects the position on line 0 or 1.
bool AIProjectToCentreLine(const Vec4& position, const Vec4* reference, cAI_TrackPosEntry& out, int anyDistance,
                           int hint, int line);
void AITrackToWorld(Vec4& out, int line, float distance, float lateral);
void AIGetCentreLineDirection(Vec4& out, int line, float distance);
float AIGetTrackLength();
// 1-based.
int32_t AIGetCarRacePosition(int32_t car);
// 0-based position in; car index out (-1 beyond the table).
int32_t AIGetCarAtRacePosition(int32_t position);
// Car b's distance on the line minus car a's, wrapped to -L/2..L/2; 0 for an unknown car.
float AIGetGapBetweenCars(int32_t a, int32_t b, int line);
// 150 m/s while no base racing line is loaded.
float AIGetRacelineSpeed(float distance);
bool AIIsCarOnWetTyres(int32_t car);
bool AIIsCarDamaged(int32_t car);
bool AIIsCarPlayerControlled(int32_t car);
bool AIIsCarNotPlayerType(int32_t car);
void AISetCarPosition(int32_t car, const Vec4& position);
Vec4 AIGetCarPosition(int32_t car);
void AISetCarLapCount(int32_t car, int32_t laps);
int32_t AIGetCarLapCount(int32_t car);
bool AIIsCarInPitLane(int32_t car);
// For an active car: its 1 m x 3 m corner box reaches into another active car.
bool AIIsCarOverlapping(int32_t car);
// With request set, only marks a recovery request; otherwise puts the car back 5 m inside the
// nearer track edge with CAR_TELEPORT unless another car blocks the spot. Cars 23 and above: false.
bool AIAutoRecoverCar(int32_t car, int32_t unused, int32_t request);
// A driver whose plan's first word is below 4 and who has done at most 10 laps.
bool AICarCanStillQualify(int32_t car);
// Only in round 7: an active car projects onto the track line between 1500 and 1876 m.
bool AIIsAnyCarInRound7Stretch();
// The positive entries among the first 4 planned stop laps.
int32_t AIGetPlannedPitStopCount(int32_t car);
// The car's 8 planned stop laps (count set to 8), null without record, driver or team.
const int32_t* AIGetCarPitPlan(int32_t car, int32_t* count);
bool AIIsPlayerCarOverBridge();
// 1 sets the world's switch word, -1 clears it (the first of them saves the old value), 0 restores.
void AISetWorldSwitch(int32_t mode);
// The car's driver is parked in its garage.
bool AIIsCarInGarage(int32_t car);
// The base racing line's lap time, seconds (for the session clock).
float AIGetBaseLineLapTime();
// The first player car's track distance over the track length (0 without one).
float AIGetFirstPlayerLapFraction();
