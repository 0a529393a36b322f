/*
 * Builds the sample camera files, the scripts that play them, and the lists and rules that select
 * the scripts, and adds them to a circuit pack. The Sample...Cameras functions place cameras on
 * the circuit, in the grid frame or in the player car's frame, and WriteScriptCameraFile lays them
 * out as one file. Scripts refer to cameras and groups by name, while groups refer to cameras by
 * their index in the file. A renamed or reordered camera therefore needs the same change in the
 * scripts and groups that use it.
 */
#include "tools/mkdisc/camera_script_writer.h"

#include <cstddef>
#include <cstring>

#include "cameras/script_player.h"
#include "tools/mkdisc/bytes.h"

namespace mkdisc {

namespace {

// Cuts a long name to size - 1 characters, so a terminator always remains, and zeroes the rest of
// the field so that no stray bytes reach the file.
void CopyName(char* out, size_t size, const char* name) {
  std::memset(out, 0, size);
  std::strncpy(out, name, size - 1);
}

// The point at a distance along the main line, a lateral offset (right positive) and a height.
void TrackPoint(const CircuitGeometry& c, f32 distance, f32 lateral, f32 height, f32* out) {
  c.ToWorld(distance, lateral, &out[0], &out[2]);
  out[1] = c.At(distance).mY + height;
  out[3] = 1.0f;
}

}  // namespace

// Position and target must each hold as many floats as the record's fields, since the copies take
// the fields' size; the callers here pass four. With targetIsPoint 0 the target is a direction
// instead of a place.
ScriptCamera MakeScriptCamera(const char* name, const f32* position, const f32* target, f32 fov, s32 targetIsPoint,
                              s32 frameKind, f32 focus) {
  ScriptCamera c{};
  CopyName(c.mName, sizeof c.mName, name);
  std::memcpy(c.mPosition, position, sizeof c.mPosition);
  std::memcpy(c.mTarget, target, sizeof c.mTarget);
  c.mFieldOfView = fov;
  c.mFocusDistance = focus;
  c.mFrameKind = frameKind;
  c.mTargetIsPoint = targetIsPoint;
  return c;
}

// The values are indices into the camera list of the same file, counted from 0.
ScriptCameraGroup MakeScriptCameraGroup(const char* name, const std::vector<u8>& cameras) {
  ScriptCameraGroup g{};
  CopyName(g.mName, sizeof g.mName, name);
  g.mCount = static_cast<s8>(cameras.size());
  for (size_t i = 0; i < cameras.size() && i < sizeof g.mCameras; ++i) g.mCameras[i] = cameras[i];
  return g;
}

Bytes WriteScriptCameraFile(const ScriptCameraContent& content) {
  // The offsets count from the start of the file and are worked out before anything is written, so
  // they hold only while the records below go out in this order and without padding. An empty list
  // takes no room: with one camera and no groups, the group and relocation offsets are equal.
  const u32 cameras = sizeof(ScriptCameraFileHeader);
  const u32 groups = cameras + static_cast<u32>(content.cameras.size() * sizeof(ScriptCamera));
  const u32 relocations = groups + static_cast<u32>(content.groups.size() * sizeof(ScriptCameraGroup));
  ScriptCameraFileHeader h{};
  h.mCameraCount = static_cast<u32>(content.cameras.size());
  h.mGroupCount = static_cast<u32>(content.groups.size());
  h.mRelocationCount = 3;
  h.mCameras.mValue = cameras;
  h.mGroups.mValue = groups;
  h.mRelocations.mValue = relocations;
  Bytes out;
  PutRecord(out, h);
  PutRecords(out, content.cameras.data(), content.cameras.size());
  PutRecords(out, content.groups.data(), content.groups.size());
  // Each entry is the position of an offset field within the header, not the offset stored there.
  // Their number has to match mRelocationCount.
  for (size_t field : {offsetof(ScriptCameraFileHeader, mCameras), offsetof(ScriptCameraFileHeader, mGroups),
                       offsetof(ScriptCameraFileHeader, mRelocations)})
    PutRecord(out, static_cast<u32>(field));
  return out;
}

// The order of the cameras fixes their indices: intro_a and intro_b are 0 and 1, the sweep 2 to 5
// and the helmet's path 6 to 8. A camera inserted earlier would shift the groups' lists.
ScriptCameraContent SampleIntroCameras(const CircuitGeometry& c) {
  ScriptCameraContent s;
  f32 p[4], t[4];
  // Ahead of the grid looking back at pole, then further down the straight.
  TrackPoint(c, 40.0f, -4.0f, 3.0f, p);
  TrackPoint(c, -8.0f, 0.0f, 0.5f, t);
  s.cameras.push_back(MakeScriptCamera("intro_a", p, t, 45.0f, 1));
  TrackPoint(c, -60.0f, 9.0f, 6.0f, p);
  TrackPoint(c, -20.0f, 0.0f, 0.5f, t);
  s.cameras.push_back(MakeScriptCamera("intro_b", p, t, 55.0f, 1));
  for (int i = 0; i < 4; ++i) {
    const f32 d = -150.0f + 50.0f * static_cast<f32>(i);
    TrackPoint(c, d, -10.0f + 4.0f * static_cast<f32>(i), 4.0f + static_cast<f32>(i), p);
    TrackPoint(c, d + 30.0f, 0.0f, 0.5f, t);
    const std::string name = "sweep_" + std::to_string(i);
    s.cameras.push_back(MakeScriptCamera(name.c_str(), p, t, 50.0f, 1));
  }
  s.groups.push_back(MakeScriptCameraGroup("sweep", {2, 3, 4, 5}));
  // The helmet's path, in the grid frame (the start-light camera's, z down the grid): out of the
  // front row, over the track and down beside the second row, each placement looking along it.
  constexpr f32 kHelmetPath[3][3] = {{-2.0f, -5.0f, 4.0f}, {0.0f, -3.5f, 8.0f}, {2.5f, -5.0f, 12.0f}};
  for (int i = 0; i < 3; ++i) {
    const f32 hp[4] = {kHelmetPath[i][0], kHelmetPath[i][1], kHelmetPath[i][2], 1.0f};
    // A direction along z, hence the 0 in the last place and the 0 passed for targetIsPoint.
    const f32 ht[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const std::string name = "helmet_" + std::to_string(i);
    s.cameras.push_back(MakeScriptCamera(name.c_str(), hp, ht, 50.0f, 0, kScriptFrameGrid));
  }
  s.groups.push_back(MakeScriptCameraGroup("helmet", {6, 7, 8}));
  return s;
}

ScriptCameraContent SamplePitCameras(const CircuitGeometry& c) {
  ScriptCameraContent s;
  // Without a pit lane the content stays empty, which still writes as a valid header and
  // relocation table; back() below needs at least one sample.
  if (c.mPitLane.empty()) return s;
  f32 p[4] = {0, 0, 0, 1}, t[4] = {0, 0, 0, 1};
  const CircuitSample mid = c.PitLaneAt(0.5f * c.mPitLane.back().mDistance);
  // From the middle of the lane the camera goes 12 back along the lane's direction and 8 to its
  // right, then looks at a point just above the middle.
  p[0] = mid.mX - 12.0f * mid.DirX() + 8.0f * mid.RightX();
  p[1] = mid.mY + 5.0f;
  p[2] = mid.mZ - 12.0f * mid.DirZ() + 8.0f * mid.RightZ();
  t[0] = mid.mX;
  t[1] = mid.mY + 0.5f;
  t[2] = mid.mZ;
  s.cameras.push_back(MakeScriptCamera("pitlane", p, t, 50.0f, 1));
  return s;
}

ScriptCameraContent SampleGameBreakerCameras() {
  // In the player car's frame (x right, y up, z forward), looking at a point 1.2 above the car
  // where it left the ground, so that the arc of a jump stays in the picture between the replay's
  // bars; each name on both sides. The two scripts sweep a group of them round the car.
  struct Place {
    const char* name;
    f32 x, y, z, fov;
  };
  constexpr Place kPlaces[] = {{"low_nose", 0.8f, 0.4f, 3.0f, 60.0f},
                               {"low_front_side", 3.0f, 0.6f, 3.5f, 55.0f},
                               {"mid_front_side", 5.0f, 1.8f, 5.0f, 50.0f},
                               {"high_front", 3.0f, 7.0f, 9.0f, 45.0f}};
  ScriptCameraContent s;
  const f32 target[4] = {0.0f, 1.2f, 0.0f, 1.0f};
  for (const Place& place : kPlaces)
    for (const char* side : {"_l", "_r"}) {
      // Left is negative x. The left camera of each place comes first, so a place's pair has the
      // indices 2 x place and 2 x place + 1: the high front pair is 6 and 7.
      const f32 x = side[1] == 'l' ? -place.x : place.x;
      const f32 p[4] = {x, place.y, place.z, 1.0f};
      const std::string name = std::string(place.name) + side;
      s.cameras.push_back(MakeScriptCamera(name.c_str(), p, target, place.fov, 1, kScriptFramePlayerCar));
    }
  // The two group names also stand in the rules of CCamRule.txt, so both have to change together.
  s.groups.push_back(MakeScriptCameraGroup("gamebreakerscript2", {4, 6, 7, 5}));  // mid left, high, mid right
  s.groups.push_back(MakeScriptCameraGroup("gamebreakerscript3", {2, 0, 1, 3}));  // low side, nose, low side
  return s;
}

std::string SampleIntroScript() {
  // The literals join into one string, so each needs its own line end; without it the next command
  // would run on in the same line. The names intro_a, intro_b and sweep come from
  // SampleIntroCameras.
  return "// The sample introduction: a cut, a move down the straight and a sweep along it.\n"
         "setfade black 1 0.5\n"
         "fixedcam intro_a 3\n"
         "wait 1\n"
         "movecam intro_a intro_b 4\n"
         "splinecam sweep 6\n";
}

std::string SampleGridIntroScript() {
  // Besides the two intro cameras this needs the helmet group of SampleIntroCameras. The blur and
  // the focus on the car are switched on before the crews' shots and off again before the walk.
  return "// The introduction on the grid: the crews round the player's car and his wave, his helmet\n"
         "// carried out over the front row, a move down the straight, then the walk down the grid.\n"
         "// The grid's sound stages 9 to 12 come with the shots.\n"
         "// The crews' shots focus on the car with a wide aperture, softening the grid beyond it;\n"
         "// the walk is sharp.\n"
         "setfade black 1 0.5\n"
         "focuspc on\n"
         "dofblur 2\n"
         "setcar player\n"
         "animscript grandprix_grid_dry1 0.5\n"
         "playanim 7 1\n"
         "gpaudio 9 0\n"
         "fixedcam intro_a 3\n"
         "gpaudio 10 0\n"
         "movehelmet helmet 3\n"
         "gpaudio 11 0\n"
         "movecam intro_a intro_b 4\n"
         "gpaudio 12 0\n"
         "dofblur 0\n"
         "focuspc off\n"
         "gridwalk 20\n";
}

std::string SampleCircuitIntroScript() {
  // The tint set before the first shot is put back to 1 1 1 0 before the sweep.
  return "// The circuit introduction: the sample's shots while the clouds roll over in a time lapse\n"
         "// and the sun sinks from high in the south-east to low in the south-west, the picture\n"
         "// warming towards evening; the sweep after it is in the circuit's own colours.\n"
         "// The introduction's sound: the birds and the crowd over the first 8 s (stage 1), then stages 4\n"
         "// to 7 with the shots.\n"
         "setfade black 1 0.5\n"
         "gpaudio 1 8\n"
         "tlsun 120 50 240 15\n"
         "timelapse 12 4\n"
         "gpaudio 4 0\n"
         "settint 1.3 1.0 0.7 0.3\n"
         "fixedcam intro_a 3\n"
         "gpaudio 5 0\n"
         "wait 1\n"
         "gpaudio 6 0\n"
         "movecam intro_a intro_b 4\n"
         "gpaudio 7 0\n"
         "settint 1 1 1 0\n"
         "splinecam sweep 6\n";
}

void AddCameraScriptsToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  // One camera file serves all the introductions, so it carries the sweep and the helmet's path
  // together, though no script here uses both.
  const Bytes intro = WriteScriptCameraFile(SampleIntroCameras(c));
  // The television director's listed sweep keeps the plain shots; the introductions have theirs.
  pack.AddFile("IntroTest/Sweep.txt", SampleIntroScript());
  for (const char* name : {"GPIntro", "QRIntro"}) {
    pack.AddFile(std::string("IntroTest/") + name + ".pc", intro);
    pack.AddFile(std::string("IntroTest/") + name + ".txt", SampleGridIntroScript());
  }
  // The camera file has the bare circuit name, while its script has GP in front of it.
  for (const char* name : kCircuitIntroNames) {
    pack.AddFile(std::string("IntroTest/") + name + ".pc", intro);
    pack.AddFile(std::string("IntroTest/GP") + name + ".txt", SampleCircuitIntroScript());
  }
  // The pit cameras are written for pits on the right; the camera director mirrors them.
  pack.AddFile("Scripts/pitcams.pc", WriteScriptCameraFile(SamplePitCameras(SampleCircuit(false))));
  // Names the one camera that SamplePitCameras makes.
  pack.AddFile("Scripts/pitcams.txt", "fixedcam pitlane 4\n");
  pack.AddFile("Scripts/gbcams.pc", WriteScriptCameraFile(SampleGameBreakerCameras()));
  // Ties the name pitshot, which the first rule of CCamRule.txt uses, to its script and camera
  // file.
  pack.AddFile("Scripts/CScrList.txt",
               "// name script camera-data\npitshot Scripts//pitcams.txt Scripts//pitcams.pc\n");
  // The sweep borrows the grid introduction's camera file, so GPIntro.pc has to keep the cameras
  // that Sweep.txt names.
  pack.AddFile("Cameras/TScrList.txt",
               "// name script camera-data\nstraightsweep IntroTest/Sweep.txt IntroTest/GPIntro.pc\n");
  pack.AddFile("Scripts/CCamRule.txt",
               "// Pit shots while the focus car stands in its pit box.\n"
               "focuscarstoppedinpits pitshot 200 2\n"
               "// The game breaker's replay films with its own cameras in its three stages.\n"
               "gamebreakerstage gamebreakercam 500 1 1\n"
               "gamebreakerstage gamebreakercam 500 1 2\n"
               "gamebreakerstage gamebreakercam 500 1 3\n"
               "gamebreakercamscriptactive gamebreakercam 100 gamebreakerscript2\n"
               "gamebreakercamscriptactive gamebreakercam 100 gamebreakerscript3\n");
  pack.AddFile("Cameras/TCamRule.txt",
               "// Television: the helicopter when the focus car runs wide.\n"
               "focuscaroffraceline helicam 60 9\n");
}

}  // namespace mkdisc
