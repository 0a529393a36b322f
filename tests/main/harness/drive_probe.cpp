// The real program with a driving probe attached: the same entry, modules, heaps and allocation
// operators as `game`, plus a field listener (set up during static construction) that reports car
// 0 on standard output once per input tick while it has a player body:
//   "DRIVE <tick> <x> <y> <z> <speed> <gear> <rpm> <wheel states> <distance> <lateral> <target>
//    <rear wheel speed> <rear grip> <rear friction> <contacts> <hit> <slipstream state>"
// speed in m/s along the car's heading, the four wheels' ground-contact states as one word of
// four digits (front left first), the driver's distance along the centre line, lateral offset and
// target speed, the car control's count of wheels in contact, and 1 when a barrier or another car
// touched the car in the last second; "AI <tick> <speed>" the fastest computer car's speed and
// "LAP <car> <tick>" each time a car crosses the start line forwards;
//   "SLIP <tick> <enabled> <state> <strength> <ahead> <gap> <ahead speed> <nearest> <sideways>
//    <throttle> <brake>"
// the slipstream manager's word, car 0's state (0 towing, 1 free, 2 boosting) and strength, race
// control's car ahead of player 0 (-1 none), the gap to it along the track and its speed, and the
// nearest car ahead on race control's distances whatever its lateral place, with its lateral
// offset from car 0, and the driver's accelerator and brake pressure bytes (0-32);
//   "CAM <tick> <frame> <blur>" the displayed frames counted so far (a --frames-out file's number)
// and the chase camera's motion-blur amount (0-1) the present colour is made from.
// With QZ_DRIVE_PROBE_DRIVER=1 the probe also drives: it plugs a pressure pad into port 0, taps
// CROSS at input ticks 200 and 300 (the start-up pages and the grid intro) and, from tick 320 and
// once the car control has seen the start, sets the left stick and the CROSS and SQUARE pressures
// from the closed-loop driver each tick (then no --input script is given);
// QZ_DRIVE_PROBE_COAST_AT=T lets the pedals go from input tick T on, QZ_DRIVE_PROBE_BRAKE_AT=T
// holds SQUARE instead; QZ_DRIVE_PROBE_NO_TIME_OUT=1 keeps the demo build's two-minute race
// time-out from ending the run; QZ_DRIVE_PROBE_MODE chooses the reverse and manual-gearbox runs
// (below); QZ_DRIVE_PROBE_GRAND_PRIX=1 measures against the grand prix lap of the sample circuit
// (the disc given with --disc must be the one written with it); QZ_DRIVE_PROBE_SLIPSTREAM=1 sets
// the SlipStream setting to 1 every field, as the quick race's hand-over does;
// QZ_DRIVE_PROBE_FROM=T lets the driver start at input tick T instead of 320;
// QZ_DRIVE_PROBE_TOW_HOLD=N holds the accelerator flat, without the brake, for the first N ticks
// of car 0's first tow (the driver may be braking for a bend as the tow begins);
// QZ_DRIVE_PROBE_NO_TRAILS=1 tells the trail renderer the slipstream is off (the race itself runs
// as before: only what is drawn changes); QZ_DRIVE_PROBE_SHOTS=DIR:T1,T2,... draws the
// 30 input ticks up to each listed tick and writes the picture shown at that tick to
// DIR/shot_<T>.png (a headless run draws nothing otherwise).
// QZ_DRIVE_PROBE_SPIN_AT=T throws the car sideways at input tick T: the stick thrown from full
// right to full left lock and back every 6 ticks with CROSS and SQUARE both pressed fully, until
// QZ_DRIVE_PROBE_SPIN_FOR ticks (60 by default) have passed, then everything let go; at speed the
// car snaps round faster than the chase camera follows. QZ_DRIVE_PROBE_NO_BLUR=1 gives the
// renderer a motion-blur amount of 0 every frame (the cameras run as before: only the present
// colour changes).
// The program itself has no such controls.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_queries.h"
#include "ai/race_control.h"
#include "cameras/camera_words.h"
#include "core/data_log.h"
#include "core/platform_system.h"
#include "game/game.h"
#include "game/mode_manager.h"
#include "game/rules/slipstream.h"
#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/physics_game.h"
#include "physics/player_control.h"
#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/ee/host_memory.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "platform/pad/host_input.h"
#include "render/engine/render_root.h"
#include "render/scene/trail_render.h"
#include "tests/support/closed_loop_driver.h"
#include "tests/support/driver_pad_fill.h"
#include "tools/mkdisc/circuit.h"

namespace {

// The input tick the driver may start from (QZ_DRIVE_PROBE_FROM moves it).
unsigned long long gDriveFromTick = 320;

bool gDrive = false;
// The driver waits until the car control has seen the start without throttle.
bool gLaunched = false;
// From these input ticks on (0: never) the pedals are let go, or the brake (SQUARE) is held.
unsigned long long gCoastAt = 0, gBrakeAt = 0;
// QZ_DRIVE_PROBE_MODE: "reverse" holds CIRCLE (the reverse pedal of configuration 0) and the
// stick at QZ_DRIVE_PROBE_STICK, nothing else; "manual" sets AutoGears to 1 every field and, while the driver drives,
// presses gear up at the kManualUpTicks and gear down at kManualDownTick.
enum class Mode { kDrive, kReverse, kManual };
Mode gMode = Mode::kDrive;
bool gHoldDemoTimeOut = false;  // QZ_DRIVE_PROBE_NO_TIME_OUT=1
bool gSlipstream = false;       // QZ_DRIVE_PROBE_SLIPSTREAM=1
bool gNoTrails = false;         // QZ_DRIVE_PROBE_NO_TRAILS=1
bool gNoBlur = false;           // QZ_DRIVE_PROBE_NO_BLUR=1
std::string gShotDir;           // QZ_DRIVE_PROBE_SHOTS
// QZ_DRIVE_PROBE_SPIN_AT (0: never) and QZ_DRIVE_PROBE_SPIN_FOR.
unsigned long long gSpinAt = 0, gSpinFor = 60;
constexpr unsigned long long kSpinFlick = 6;  // ticks at each lock
std::vector<unsigned long long> gShotTicks;
// QZ_DRIVE_PROBE_TOW_HOLD, and the input tick car 0's first tow began (0: not yet).
unsigned long long gTowHold = 0, gTowFrom = 0;
constexpr unsigned long long kShotLead = 30;
// The left stick held while reversing (QZ_DRIVE_PROBE_STICK, a stick byte; centred by default).
u8 gReverseStick = 128;
constexpr unsigned long long kManualUpTicks[] = {330, 380, 430};
constexpr unsigned long long kManualDownTick = 480;
testsupport::DriverPad gPad;
std::unique_ptr<testsupport::ClosedLoopDriver> gDriver;
unsigned long long gLastTick = ~0ull;

class DriverBackend final : public padhost::InputBackend {
 public:
  void Sample(u64 tick, padhost::HostInputState& out) override {
    out = padhost::HostInputState{};
    padhost::ControllerState& pad = out.slots[0][0];
    pad.model = padhost::ControllerModel::DualShock2;
    // The taps press CROSS lightly: held for the menus, but below the 0.1 of throttle at which a
    // press at the start would count as a launch with the rear tyres spinning.
    const bool tap = (tick >= 200 && tick < 204) || (tick >= 300 && tick < 304);
    if (tap) {
      pad.keys = padhost::kKeyCross;
      pad.pressure[padhost::kPressCross] = 3;
    }
    if (tick < gDriveFromTick || !gLaunched) return;
    if (gMode == Mode::kReverse) {
      pad.keys = padhost::kKeyCircle;
      pad.pressure[padhost::kPressCircle] = 255;
      pad.sticks[2] = gReverseStick;
      return;
    }
    if (gMode == Mode::kManual) {
      // R2 shifts up, L2 down (configuration 0), each pressed for two ticks.
      for (unsigned long long at : kManualUpTicks)
        if (tick >= at && tick < at + 2) {
          pad.keys |= padhost::kKeyR2;
          pad.pressure[padhost::kPressR2] = 255;
        }
      if (tick >= kManualDownTick && tick < kManualDownTick + 2) {
        pad.keys |= padhost::kKeyL2;
        pad.pressure[padhost::kPressL2] = 255;
      }
    }
    if (gSpinAt && tick >= gSpinAt) {
      if (tick >= gSpinAt + gSpinFor) return;
      pad.sticks[2] = (tick - gSpinAt) / kSpinFlick % 2 ? 0 : 255;
      pad.keys = padhost::kKeyCross | padhost::kKeySquare;
      pad.pressure[padhost::kPressCross] = 255;
      pad.pressure[padhost::kPressSquare] = 255;
      return;
    }
    if (gBrakeAt && tick >= gBrakeAt) {
      pad.keys = padhost::kKeySquare;
      pad.pressure[padhost::kPressSquare] = 255;
      return;
    }
    if (gCoastAt && tick >= gCoastAt) return;
    testsupport::FillDriverPad(gPad, pad);
  }
};
DriverBackend* gBackend = nullptr;

void OnField(void*, u64) {
  // The probe's own memory is the host's, never the game heap's.
  ee::PlatformMemoryScope hostMemory;
  if (gDrive && padhost::CurrentBackend() != gBackend) {
    auto backend = std::make_unique<DriverBackend>();
    gBackend = backend.get();
    padhost::SetInputBackend(std::move(backend));
  }
  // The demo build ends a race two minutes after the lights: a lap test holds the clock of that
  // time-out back.
  if (gHoldDemoTimeOut && gpPlatformSystem)
    if (Game* game = PeekGame(); game && game->mpModeManager) {
      Race& race = game->mpModeManager->mRace;
      const float now = gpPlatformSystem->GetTime();
      if (race.mPlayStamp >= 0.0f) race.mPlayStamp = now;
      if (race.mIdleStamp >= 0.0f) race.mIdleStamp = now;
    }
  if (gMode == Mode::kManual)
    if (auto* autoGears = static_cast<u8*>(gpDataLog ? gpDataLog->Get("AutoGears") : nullptr)) *autoGears = 1;
  if (gNoBlur) gRenderWorldQueries.mCameraBlurAmount = [] { return 0.0f; };
  if (gNoTrails) gCarTrailLinks.SlipstreamEnabled = [] { return false; };
  if (gSlipstream)
    if (auto* on = static_cast<u8*>(gpDataLog ? gpDataLog->Get("SlipStream") : nullptr)) *on = 1;
  if (gpCarPosition && gpCarPosition->mSessionStarted && !gpCarPosition->mLaunch[0] && !gLaunched) {
    gLaunched = true;
    std::printf("STARTED %llu\n", static_cast<unsigned long long>(padhost::HostInputTick()));
  }
  const unsigned long long tick = padhost::HostInputTick();
  if (!gShotTicks.empty()) {
    bool draw = false;
    for (unsigned long long at : gShotTicks) draw = draw || (tick + kShotLead >= at && tick <= at);
    gs::GsInstance().SetDrawingEnabled(draw);
  }
  if (!gpPhysicsGame) return;
  if (tick == gLastTick) return;
  for (unsigned long long at : gShotTicks)
    if (tick == at) {
      const std::string path = gShotDir + "/shot_" + std::to_string(at) + ".png";
      std::printf("SHOT %llu %s %d\n", tick, path.c_str(),
                  display::WritePng(path.c_str(), display::DisplayLastPicture()) ? 1 : 0);
    }
  auto* car = dynamic_cast<PhysicsCar*>(gpPhysicsGame->BodyOfCar(0));
  if (!car || !car->mInWorld) return;
  gLastTick = tick;
  static bool ratiosShown = false;
  if (!ratiosShown) {
    ratiosShown = true;
    std::printf("RATIOS %d", static_cast<int>(car->mEngine.mForwardGears));
    for (float r : car->mEngine.mRatios) std::printf(" %.4f", r);
    std::printf("\n");
  }
  const PhysicsChassis& ch = car->mChassis;
  const Vec4 p = ch.Position();
  const Vec4 f = ch.mMatrix.r[2];
  const float flat = std::hypot(f.x, f.z);
  testsupport::DriverView view;
  view.mX = p.x;
  view.mZ = p.z;
  view.mForwardX = flat > 0.0f ? f.x / flat : 0.0f;
  view.mForwardZ = flat > 0.0f ? f.z / flat : 1.0f;
  view.mSpeed = Dot(ch.mVelocity, f);
  view.mRearWheelSpeed =
      -0.5f * (car->mWheels[2].Spin() * car->mWheels[2].mRadius + car->mWheels[3].Spin() * car->mWheels[3].mRadius);
  if (!gDriver) {
    gDriver = std::make_unique<testsupport::ClosedLoopDriver>(mkdisc::SampleCircuit(false));
  }
  gPad = gDriver->Step(view);
  if (Game* game = PeekGame(); gTowHold && game && game->mpSlipstreamManager) {
    if (!gTowFrom && game->mpSlipstreamManager->GetCar(0).mState == kSlipTowing) gTowFrom = tick;
    if (gTowFrom && tick < gTowFrom + gTowHold) {
      gPad.mThrottle = 32;
      gPad.mBrake = 0;
    }
  }
  // The computer cars: the fastest one's speed, and each car's laps (the start line crossed
  // forwards) as "LAP <car> <tick>".
  static float sLastDistance[kCarCount] = {};
  static bool sSeen[kCarCount] = {};
  float fastest = 0.0f;
  const mkdisc::CircuitGeometry& circuit = mkdisc::SampleCircuit(false);
  for (s32 c = 0; c < kCarCount; ++c) {
    const PhysicsChassis* body = nullptr;
    if (auto* ai = dynamic_cast<PhysicsAICar*>(gpPhysicsGame->BodyOfCar(c))) body = &ai->mChassis;
    if (c == 0) body = &ch;
    if (!body) continue;
    const Vec4 q = body->Position();
    const float d = circuit.Nearest(q.x, q.z);
    if (sSeen[c] && sLastDistance[c] > circuit.mLength - 60.0f && d < 60.0f) std::printf("LAP %d %llu\n", c, tick);
    sSeen[c] = true;
    sLastDistance[c] = d;
    if (c != 0) fastest = std::max(fastest, Length(body->mVelocity));
  }
  std::printf("AI %llu %.2f\n", tick, fastest);
  // A barrier or another car touched in the last second.
  const float now = car->mpWorld ? car->mpWorld->mWorldTime : 0.0f;
  const float lastHit = std::max(ch.mBarrier.mFoundTime, ch.mCar.mFoundTime);
  const bool hit = lastHit >= 0.0f && now - lastHit < 1.0f;
  int states = 0;
  for (const PhysicsWheel& w : car->mWheels) states = states * 10 + static_cast<int>(w.mGroundState);
  std::printf(
      "DRIVE %llu %.3f %.3f %.3f %.3f %d %.0f %04d %.2f %.2f %.2f %.2f %.2f %.2f %d %d %d\n", tick, p.x, p.y, p.z,
      view.mSpeed, static_cast<int>(car->mEngine.mGear), car->mEngine.mRpm, states, gDriver->Distance(),
      gDriver->Lateral(), gDriver->TargetSpeed(), view.mRearWheelSpeed, car->mWheels[2].mGrip,
      car->mWheels[2].mGroundFriction, gpCarPosition ? gpCarPosition->mMotion[0].mContactCount : -1, hit ? 1 : 0,
      gpCarPosition && gpCarPosition->mQueries.mSlipstreamState ? gpCarPosition->mQueries.mSlipstreamState(0) : -1);
  std::printf("CAM %llu %lld %.4f\n", tick, static_cast<long long>(HostFrameCount()), CameraBlurAmount);
  if (Game* game = PeekGame(); game && game->mpSlipstreamManager) {
    const CSLIPSTREAM_MANAGER& slip = *game->mpSlipstreamManager;
    const int ahead = gRaceControlAheadCar[0];
    float aheadSpeed = 0.0f;
    if (ahead >= 0)
      if (auto* ai = dynamic_cast<PhysicsAICar*>(gpPhysicsGame->BodyOfCar(ahead)))
        aheadSpeed = Length(ai->mChassis.mVelocity);
    const CarTrackDistancesRecord& rd = gRaceControl.mDistances;
    float nearest = -1.0f, sideways = 0.0f;
    for (s32 c = 1; c < kCarCount; ++c) {
      float gap = rd.mTrackDistance[c] - rd.mTrackDistance[0];
      if (gap < 0.0f) gap += rd.mTrackLength;
      if (gap > 0.0f && (nearest < 0.0f || gap < nearest)) {
        nearest = gap;
        sideways = rd.mLateral[c] - rd.mLateral[0];
      }
    }
    std::printf("SLIP %llu %d %d %.3f %d %.2f %.2f %.2f %.2f %d %d\n", tick, static_cast<int>(slip.mEnabled),
                static_cast<int>(slip.GetCar(0).mState), slip.GetCar(0).mStrength, ahead,
                ahead >= 0 ? AIGetGapBetweenCars(0, ahead, 0) : -1.0f, aheadSpeed, nearest, sideways,
                static_cast<int>(gPad.mThrottle), static_cast<int>(gPad.mBrake));
  }
  std::fflush(stdout);
}

struct Probe {
  Probe() {
    if (const char* on = std::getenv("QZ_DRIVE_PROBE_DRIVER"); on && *on == '1') gDrive = true;
    if (const char* mode = std::getenv("QZ_DRIVE_PROBE_MODE")) {
      if (std::strcmp(mode, "reverse") == 0) gMode = Mode::kReverse;
      if (std::strcmp(mode, "manual") == 0) gMode = Mode::kManual;
    }
    if (const char* on = std::getenv("QZ_DRIVE_PROBE_NO_TIME_OUT"); on && *on == '1') gHoldDemoTimeOut = true;
    if (const char* on = std::getenv("QZ_DRIVE_PROBE_GRAND_PRIX"); on && *on == '1')
      mkdisc::ChooseSampleCircuit(mkdisc::SampleCircuitLength::kGrandPrix);
    if (const char* on = std::getenv("QZ_DRIVE_PROBE_SLIPSTREAM"); on && *on == '1') gSlipstream = true;
    if (const char* shots = std::getenv("QZ_DRIVE_PROBE_SHOTS"))
      if (const char* colon = std::strrchr(shots, ':')) {
        gShotDir.assign(shots, colon);
        for (const char* p = colon + 1; *p;) {
          char* end = nullptr;
          gShotTicks.push_back(std::strtoull(p, &end, 10));
          if (end == p) break;
          p = *end == ',' ? end + 1 : end;
        }
      }
    if (const char* on = std::getenv("QZ_DRIVE_PROBE_NO_TRAILS"); on && *on == '1') gNoTrails = true;
    if (const char* hold = std::getenv("QZ_DRIVE_PROBE_TOW_HOLD")) gTowHold = std::strtoull(hold, nullptr, 10);
    if (const char* from = std::getenv("QZ_DRIVE_PROBE_FROM")) gDriveFromTick = std::strtoull(from, nullptr, 10);
    if (const char* stick = std::getenv("QZ_DRIVE_PROBE_STICK"))
      gReverseStick = static_cast<u8>(std::strtoul(stick, nullptr, 10));
    if (const char* at = std::getenv("QZ_DRIVE_PROBE_COAST_AT")) gCoastAt = std::strtoull(at, nullptr, 10);
    if (const char* at = std::getenv("QZ_DRIVE_PROBE_BRAKE_AT")) gBrakeAt = std::strtoull(at, nullptr, 10);
    if (const char* at = std::getenv("QZ_DRIVE_PROBE_SPIN_AT")) gSpinAt = std::strtoull(at, nullptr, 10);
    if (const char* n = std::getenv("QZ_DRIVE_PROBE_SPIN_FOR")) gSpinFor = std::strtoull(n, nullptr, 10);
    if (const char* on = std::getenv("QZ_DRIVE_PROBE_NO_BLUR"); on && *on == '1') gNoBlur = true;
    ee::ClockAddFieldListener(OnField, nullptr);
  }
} gProbe;

}  // namespace
