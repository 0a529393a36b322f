// Writer of camera data files (".pc", docs/formats/pc.md) on the reader's own records
// (cameras/script_camera_file.h), and the sample camera scripts, rule files and script lists.
//
// The sample sequences stand over the start straight of the sample circuit: the introductions
// (the game's two and one per circuit intro name) cut to a camera ahead of the grid, move along
// the straight and follow a group of four cameras down it (the circuit's under a time lapse) or
// walk down the grid (the game's two); the pit cameras stand over the pit
// lane; the game-breaker set stands round the player's car, in its frame. World cameras are in game
// axes.
#pragma once

#include <string>
#include <vector>

#include "cameras/script_camera_file.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

struct ScriptCameraContent {
  std::vector<ScriptCamera> cameras;
  std::vector<ScriptCameraGroup> groups;
};

// Header, cameras, groups, then the relocation table (the three header offsets).
Bytes WriteScriptCameraFile(const ScriptCameraContent& content);

// A camera with no focus distance (0) leaves its shots sharp; one with a focus distance blurs
// what lies nearer or farther while the script's aperture is open.
ScriptCamera MakeScriptCamera(const char* name, const f32* position, const f32* target, f32 fov, s32 targetIsPoint,
                              s32 frameKind = 0, f32 focus = 0.0f);
ScriptCameraGroup MakeScriptCameraGroup(const char* name, const std::vector<u8>& cameras);

ScriptCameraContent SampleIntroCameras(const CircuitGeometry& circuit);
ScriptCameraContent SamplePitCameras(const CircuitGeometry& circuit);
// The plain sweep the television director lists.
std::string SampleIntroScript();
// The introduction on the grid ("IntroTest/GPIntro.txt", "IntroTest/QRIntro.txt"): grid
// animations, a driver's wave, the helmet path and the grid walk.
std::string SampleGridIntroScript();
// The circuit introductions ("IntroTest/GP%s.txt"): the sweep under a time lapse.
std::string SampleCircuitIntroScript();
// The game breakers' cameras ("scripts//gbcams.pc"): the replay's camera table and scripts.
ScriptCameraContent SampleGameBreakerCameras();

// The introductions, the listed scripts, the rule files and the script lists in a circuit pack.
void AddCameraScriptsToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc
