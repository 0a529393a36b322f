// Counts that the whole game shares: the field of cars, the teams, the players on one console and
// the wheels of a car. Every table sized by one of these uses the name, never the number.
#pragma once

constexpr int kCarCount = 22;     // cars in a race: the roster's eleven teams of two
constexpr int kTeamCount = 11;    // teams of the roster
constexpr int kPlayerCount = 4;   // players on one console (multitap)
constexpr int kWheelsPerCar = 4;  // front left, front right, rear left, rear right
