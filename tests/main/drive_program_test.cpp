// The player's car in whole runs of the real program through its driving probe
// (harness/drive_probe.cpp): a pressure pad in configuration 0 driven by the closed-loop test
// driver (tests/support/closed_loop_driver.*) from the grid of the sample circuit. CROSS
// accelerates and SQUARE brakes, the automatic gearbox of AutoGears 0 shifts up as the car gathers
// speed, CIRCLE (the reverse pedal) drives it backwards, with AutoGears 1 the gear keys shift, and
// on the track surface the car keeps at least three wheels on the ground every tick; with the
// slipstream on, the car held flat out behind a computer car on the long straight gets its tow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "tests/main/program_runner.h"

namespace {

struct Sample {
  unsigned long long tick = 0;
  double x = 0, y = 0, z = 0, speed = 0;
  int gear = 0;
  double rpm = 0;
  std::string wheels;
  double distance = 0, lateral = 0;
  int contacts = 0;
  int hit = 0;
};

std::vector<Sample> DriveSamples(const std::string& out) {
  std::vector<Sample> samples;
  for (const std::string& line : hosttest::Lines(out)) {
    std::istringstream in(line);
    std::string tag;
    Sample s;
    double target, rear, grip, friction;
    if (in >> tag >> s.tick >> s.x >> s.y >> s.z >> s.speed >> s.gear >> s.rpm >> s.wheels >> s.distance >> s.lateral >>
            target >> rear >> grip >> friction >> s.contacts >> s.hit &&
        tag == "DRIVE")
      samples.push_back(s);
  }
  return samples;
}

// One run of the driving probe with its driver on; `env` adds the probe's switches.
std::vector<Sample> Drive(const char* frames, std::map<std::string, std::string> env) {
  env["QZ_DRIVE_PROBE_DRIVER"] = "1";
  hosttest::RunOptions options;
  options.env = env;
  options.watchdogSeconds = 300.0;
  const hosttest::RunResult r = hosttest::RunProgram(
      hosttest::ProgramPath("drive_probe"), {"--frames", frames, "0", "0", "0", "0", "120", "track", "Monza"}, options);
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  return DriveSamples(r.out);
}

const Sample* At(const std::vector<Sample>& s, unsigned long long tick) {
  for (const Sample& x : s)
    if (x.tick >= tick) return &x;
  return nullptr;
}

// The first tick at which the car moves.
unsigned long long FirstMove(const std::vector<Sample>& s) {
  for (const Sample& x : s)
    if (std::fabs(x.speed) > 0.5) return x.tick;
  return ~0ull;
}

TEST(DriveProgram, TheAutomaticGearboxShiftsUpAndTheCarKeepsItsWheelsOnTheTrack) {
  // The driver leaves the grid 13 s after the lights, once the field has got away: a car among
  // the field is knocked onto the kerbs and the grass, where the wheels lose the ground with
  // reason.
  const std::vector<Sample> s = Drive("2400", {{"QZ_DRIVE_PROBE_FROM", "560"}});
  ASSERT_GT(s.size(), 500u);
  const unsigned long long start = FirstMove(s);
  ASSERT_NE(start, ~0ull) << "the car never moved";
  // Held throttle on the main straight: from first gear the box climbs as the speed grows, with
  // the engine below the limiter's 16,160 rpm most of the way.
  int highest = 0;
  double fastest = 0.0;
  for (const Sample& x : s) {
    highest = std::max(highest, x.gear);
    fastest = std::max(fastest, x.speed);
  }
  EXPECT_GE(highest, 4) << "highest gear";
  EXPECT_GT(fastest, 45.0) << "best speed, m/s";
  // The box leaves first gear (good for about 57 m/s at the limiter with the setup's ratios) on
  // the way down the main straight, within 15 s of the start.
  bool shifted = false;
  for (const Sample& x : s)
    if (x.tick < start + 15 * 24 && x.gear >= 2) shifted = true;
  EXPECT_TRUE(shifted);
  // On the track surface (between the kerbs) at least three wheels touch the ground every tick
  // unless another car or a barrier has just hit the car: the car control's contact rule, which
  // brakes a car with fewer, never fires there.
  int onTrack = 0;
  for (const Sample& x : s) {
    if (std::fabs(x.lateral) > 5.0 || x.hit) continue;
    ++onTrack;
    EXPECT_GE(x.contacts, 3) << "tick " << x.tick << " wheels " << x.wheels;
  }
  EXPECT_GT(onTrack, 400);
}

TEST(DriveProgram, CrossAcceleratesAndSquareBrakes) {
  const unsigned long long kPedalTick = 420;
  const std::string at = std::to_string(kPedalTick);
  const std::vector<Sample> coast = Drive("1400", {{"QZ_DRIVE_PROBE_COAST_AT", at}});
  const std::vector<Sample> brake = Drive("1400", {{"QZ_DRIVE_PROBE_BRAKE_AT", at}});
  const Sample* c0 = At(coast, kPedalTick);
  const Sample* b0 = At(brake, kPedalTick);
  ASSERT_NE(c0, nullptr);
  ASSERT_NE(b0, nullptr);
  // Until then both runs are the same drive: CROSS (the driver's accelerator) took the car off
  // the grid to speed.
  EXPECT_EQ(c0->speed, b0->speed);
  EXPECT_GT(c0->speed, 15.0);
  // Then one lets go and the other holds SQUARE: the braked car loses much more speed.
  const Sample* c1 = At(coast, kPedalTick + 24);
  const Sample* b1 = At(brake, kPedalTick + 24);
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(b1, nullptr);
  EXPECT_LT(b1->speed, c1->speed - 5.0) << "coasting " << c1->speed << " m/s, braking " << b1->speed;
  EXPECT_LT(b1->speed, b0->speed - 6.0);
}

TEST(DriveProgram, TheReversePedalDrivesTheCarBackwards) {
  const std::vector<Sample> s = Drive("1100", {{"QZ_DRIVE_PROBE_MODE", "reverse"}});
  ASSERT_GT(s.size(), 100u);
  const Sample& last = s.back();
  EXPECT_EQ(last.gear, -1);
  EXPECT_LT(last.speed, -5.0) << "m/s along the car's heading";
}

// Reversing from the grid with the wheel turned either way or held straight takes the car off
// the circuit's edge towards the pit entry and the last corner's run-off: it stays on the ground
// (or, fallen, is put back within 10 s).
TEST(DriveProgram, ACarDrivenOffTheCircuitsEdgeStaysOnTheGround) {
  for (const char* stick : {"0", "128", "255"}) {
    SCOPED_TRACE(std::string("stick ") + stick);
    const std::vector<Sample> s = Drive("2600", {{"QZ_DRIVE_PROBE_MODE", "reverse"}, {"QZ_DRIVE_PROBE_STICK", stick}});
    ASSERT_GT(s.size(), 1000u);
    unsigned long long below = 0;
    for (const Sample& x : s) {
      if (x.y > -1.0) {
        below = 0;
        continue;
      }
      if (below == 0) below = x.tick;
      EXPECT_LT(x.tick - below, 10u * 24u) << "below the ground since tick " << below;
    }
    // It went somewhere: well away from its grid place.
    EXPECT_GT(std::hypot(s.back().x - s.front().x, s.back().z - s.front().z), 100.0);
  }
}

// The crossings of the start line forwards ("LAP <car> <tick>"), per car.
std::map<int, std::vector<unsigned long long>> LapCrossings(const std::string& out) {
  std::map<int, std::vector<unsigned long long>> laps;
  for (const std::string& line : hosttest::Lines(out)) {
    std::istringstream in(line);
    std::string tag;
    int car = 0;
    unsigned long long tick = 0;
    if (in >> tag >> car >> tick && tag == "LAP") laps[car].push_back(tick);
  }
  return laps;
}

// The computer cars' top speed: the fastest one's speed each tick ("AI <tick> <speed>"), the
// highest of all but the top 1 % of the ticks (a car thrown by a collision flies faster).
double ComputerCarsTopSpeed(const std::string& out) {
  std::vector<double> fastest;
  for (const std::string& line : hosttest::Lines(out)) {
    std::istringstream in(line);
    std::string tag;
    unsigned long long tick = 0;
    double speed = 0.0;
    if (in >> tag >> tick >> speed && tag == "AI") fastest.push_back(speed);
  }
  if (fastest.empty()) return 0.0;
  std::sort(fastest.begin(), fastest.end());
  return fastest[fastest.size() * 99 / 100];
}

// One whole lap of the quick race by the closed-loop driver on the disc with the grand prix lap
// of the sample circuit (race control's reference lap times are a grand prix circuit's, and on
// the short lap they hold the computer cars to half their racing speed), with the demo's race
// time-out held back; both lap tests read the same run.
const hosttest::RunResult& DrivenLap() {
  static const hosttest::RunResult run = [] {
    hosttest::RunOptions options;
    options.env = {
        {"QZ_DRIVE_PROBE_DRIVER", "1"}, {"QZ_DRIVE_PROBE_NO_TIME_OUT", "1"}, {"QZ_DRIVE_PROBE_GRAND_PRIX", "1"}};
    options.watchdogSeconds = 300.0;
    return hosttest::RunProgram(hosttest::ProgramPath("drive_probe"),
                                {"--disc", hosttest::BinaryDir() + "/sample_gp.iso", "--frames", "7000", "0", "0", "0",
                                 "0", "120", "track", "Monza"},
                                options);
  }();
  return run;
}

// The closed-loop driver laps the grand prix circuit from the back of the grid: it stays on the
// track surface, the automatic gearbox uses every gear up to seventh, and the lap is within a
// quarter of the computer cars' median lap in the same race.
TEST(DriveProgram, TheClosedLoopDriverLapsTheCircuit) {
  const hosttest::RunResult& r = DrivenLap();
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  const std::vector<Sample> s = DriveSamples(r.out);
  const std::map<int, std::vector<unsigned long long>> laps = LapCrossings(r.out);
  // Each car crosses the line once leaving the grid and once more at the end of its lap.
  ASSERT_TRUE(laps.count(0));
  ASSERT_GE(laps.at(0).size(), 2u) << "the player's car never finished its lap";
  const unsigned long long from = laps.at(0)[0], to = laps.at(0)[1];
  std::vector<unsigned long long> computer;
  for (const auto& [car, ticks] : laps)
    if (car != 0 && ticks.size() >= 2) computer.push_back(ticks[1] - ticks[0]);
  ASSERT_GE(computer.size(), 11u);
  std::sort(computer.begin(), computer.end());
  const double median = static_cast<double>(computer[computer.size() / 2]);
  EXPECT_LE(static_cast<double>(to - from), 1.25 * median) << "lap " << to - from << " ticks, median " << median;
  int offTrack = 0;
  bool used[8] = {};
  for (const Sample& x : s) {
    if (x.tick < from || x.tick > to) continue;
    if (std::fabs(x.lateral) > 6.0) ++offTrack;
    if (x.gear >= 1 && x.gear <= 7) used[x.gear] = true;
  }
  EXPECT_LE(offTrack, 3 * 24) << "ticks off the track surface";
  for (int gear = 1; gear <= 7; ++gear) EXPECT_TRUE(used[gear]) << "gear " << gear;
}

// On the longest straight the automatic gearbox reaches seventh gear, and the car's top speed is
// within a tenth of the fastest computer car's.
TEST(DriveProgram, TheCarReachesSeventhGearAtTheComputerCarsSpeed) {
  const hosttest::RunResult& r = DrivenLap();
  ASSERT_EQ(r.status, 0);
  const std::vector<Sample> s = DriveSamples(r.out);
  // The longest straight runs from the hairpin to the fast sweeper (2.7 to 4.7 km).
  double fastest = 0.0;
  int highest = 0;
  for (const Sample& x : s) {
    if (x.distance < 2700.0 || x.distance > 4720.0) continue;
    highest = std::max(highest, x.gear);
    fastest = std::max(fastest, x.speed);
  }
  EXPECT_EQ(highest, 7);
  const double computer = ComputerCarsTopSpeed(r.out);
  EXPECT_GT(computer, 65.0) << "the computer cars' best speed, m/s";
  EXPECT_NEAR(fastest, computer, 0.1 * computer) << "the player's best speed on the straight, m/s";
}

// The probe's slipstream line: "SLIP <tick> <enabled> <state> <strength> <ahead> <gap> <ahead
// speed> <nearest> <sideways> <throttle> <brake>".
struct Slip {
  unsigned long long tick = 0;
  int enabled = 0, state = 0;
  double strength = 0;
  int ahead = -1;
  double gap = 0, aheadSpeed = 0, nearest = 0, sideways = 0;
  int throttle = 0, brake = 0;
};

std::map<unsigned long long, Slip> SlipSamples(const std::string& out) {
  std::map<unsigned long long, Slip> slips;
  for (const std::string& line : hosttest::Lines(out)) {
    std::istringstream in(line);
    std::string tag;
    Slip s;
    if (in >> tag >> s.tick >> s.enabled >> s.state >> s.strength >> s.ahead >> s.gap >> s.aheadSpeed >> s.nearest >>
            s.sideways >> s.throttle >> s.brake &&
        tag == "SLIP")
      slips[s.tick] = s;
  }
  return slips;
}

// The drive of the tow runs: the quick race with the slipstream on, on the grand prix lap, the
// driver leaving the grid at the lights (the race starts before the other runs' drive tick) and
// holding the throttle flat through the first 16 ticks of its first tow, however near the bend
// it comes.
std::map<std::string, std::string> TowDrive() {
  return {{"QZ_DRIVE_PROBE_DRIVER", "1"},     {"QZ_DRIVE_PROBE_NO_TIME_OUT", "1"}, {"QZ_DRIVE_PROBE_GRAND_PRIX", "1"},
          {"QZ_DRIVE_PROBE_SLIPSTREAM", "1"}, {"QZ_DRIVE_PROBE_FROM", "205"},      {"QZ_DRIVE_PROBE_TOW_HOLD", "16"}};
}

hosttest::RunResult TowRun(const std::string& frames, std::map<std::string, std::string> env) {
  hosttest::RunOptions options;
  options.env = std::move(env);
  options.watchdogSeconds = 300.0;
  return hosttest::RunProgram(hosttest::ProgramPath("drive_probe"),
                              {"--disc", hosttest::BinaryDir() + "/sample_gp.iso", "--frames", frames, "0", "0", "0",
                               "0", "120", "track", "Monza"},
                              options);
}

// On the long straight the car closes at over 80 m/s on a computer car doing less. Within the
// tow gap (50 m at the quick race's difficulty), above 60 m/s and in line with it, race control
// reports the car in its tow: the state turns to towing and the strength builds while the
// throttle is held, and the brake for the bend at the straight's end cancels it.
TEST(DriveProgram, HeldFlatOutBehindAComputerCarTheCarGetsItsTow) {
  const hosttest::RunResult r = TowRun("3600", TowDrive());
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  std::map<unsigned long long, double> speed;
  for (const Sample& x : DriveSamples(r.out)) speed[x.tick] = x.speed;
  const std::map<unsigned long long, Slip> slips = SlipSamples(r.out);
  ASSERT_GT(slips.size(), 2000u);
  constexpr double kGapLimit = 50.0, kMinSpeed = 60.0;
  constexpr int kBrakeCancels = 7;  // a brake pressure byte above 0.2 of the full 32
  int towing = 0, risingRun = 0, longestRise = 0;
  double strongest = 0.0, previous = -1.0;
  bool engaged = false;
  for (const auto& [tick, s] : slips) {
    ASSERT_EQ(s.enabled, 1) << "tick " << tick;
    const bool held = s.throttle > 0 && s.brake == 0;
    if (s.state == 0 && !engaged) {
      // The tow begins behind race control's car ahead, within the gap, above the minimum speed.
      engaged = true;
      EXPECT_GE(s.ahead, 0) << "tick " << tick;
      EXPECT_LT(s.gap, kGapLimit) << "tick " << tick;
      EXPECT_LT(std::fabs(s.sideways), 2.0) << "tick " << tick;
      EXPECT_GT(speed[tick], kMinSpeed) << "tick " << tick;
    }
    if (s.state == 0 && held) {
      ++towing;
      strongest = std::max(strongest, s.strength);
      risingRun = s.strength > previous ? risingRun + 1 : 0;
      longestRise = std::max(longestRise, risingRun);
    } else {
      risingRun = 0;
    }
    previous = s.strength;
    // The brake cancels the tow: no strength the next tick.
    if (s.brake >= kBrakeCancels && slips.count(tick + 1))
      EXPECT_EQ(slips.at(tick + 1).strength, 0.0) << "tick " << tick + 1;
  }
  ASSERT_TRUE(engaged) << "the car never got a tow";
  EXPECT_GE(towing, 8) << "ticks in the tow with the throttle held";
  EXPECT_GE(longestRise, 8) << "ticks of growing strength";
  EXPECT_GT(strongest, 0.03);
}

// The drive behind the computer car of the tow test twice, once as the program runs and once with
// the trail renderer told the slipstream is off, each writing the pictures of the listed ticks
// into its own folder; `switchOff` names the second run's switch.
struct ShotRuns {
  std::string with, without;
  hosttest::RunResult a, b;
};
ShotRuns TwoShotRuns(const std::string& name, const std::string& ticks, const std::string& frames,
                     const char* switchOff, std::map<std::string, std::string> env) {
  ShotRuns runs;
  runs.with = hosttest::BinaryDir() + "/" + name + "_with";
  runs.without = hosttest::BinaryDir() + "/" + name + "_without";
  for (const auto& [key, value] : TowDrive()) env[key] = value;
  for (int k = 0; k < 2; ++k) {
    const std::string& dir = k == 0 ? runs.with : runs.without;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::map<std::string, std::string> shots = env;
    shots["QZ_DRIVE_PROBE_SHOTS"] = dir + ":" + ticks;
    if (k == 1) shots[switchOff] = "1";
    (k == 0 ? runs.a : runs.b) = TowRun(frames, shots);
  }
  return runs;
}

struct PictureDifference {
  int differing = 0;  // pixels with a channel apart by more than 8 levels
  int brighter = 0;   // of those, the ones lighter in the first picture
  u32 left = ~0u, right = 0, top = ~0u, bottom = 0;
};
// The render performance graph (a 128-pixel square at 360, 32) plots the display list's use,
// which anything more drawn raises: the comparison leaves it out.
bool InPerformanceGraph(u32 x, u32 y) { return x >= 360 && x < 488 && y >= 32 && y < 160; }

PictureDifference Compare(const display::Picture& a, const display::Picture& b) {
  PictureDifference d;
  for (u32 y = 0; y < a.Height(); ++y)
    for (u32 x = 0; x < a.Width(); ++x) {
      if (InPerformanceGraph(x, y)) continue;
      const u32 p = a.Pixel(x, y), q = b.Pixel(x, y);
      int far = 0, sum = 0;
      for (int k = 0; k < 3; ++k) {
        const int c = static_cast<int>((p >> (8 * k)) & 0xFF) - static_cast<int>((q >> (8 * k)) & 0xFF);
        far = std::max(far, std::abs(c));
        sum += c;
      }
      if (far <= 8) continue;
      ++d.differing;
      if (sum > 0) ++d.brighter;
      d.left = std::min(d.left, x);
      d.right = std::max(d.right, x);
      d.top = std::min(d.top, y);
      d.bottom = std::max(d.bottom, y);
    }
  return d;
}

// With the slipstream on the car renderer draws trails behind the car race control names ahead of
// the player's car: close behind it in the tow, the picture shows them as a faint light strip that
// the same run without trails lacks, and nothing else in the picture changes.
TEST(DriveProgram, TheCarAheadInTheTowDrawsItsTrails) {
  // Where the car comes within 40 m of race control's car ahead in its tow depends on the whole
  // race: a first run of the tow drive finds it, and the pictures are taken from there, 10 ticks
  // apart.
  const hosttest::RunResult find = TowRun("3600", TowDrive());
  ASSERT_EQ(find.status, 0) << find.err.substr(find.err.size() > 3000 ? find.err.size() - 3000 : 0);
  unsigned long long from = 0;
  for (const auto& [tick, s] : SlipSamples(find.out))
    if (s.state == 0 && s.ahead >= 0 && s.gap <= 40.0) {
      from = tick;
      break;
    }
  ASSERT_NE(from, 0u) << "the car never came within 40 m of the car ahead in its tow";
  std::vector<unsigned long long> ticks;
  std::string list;
  for (int k = 0; k < 5; ++k) {
    ticks.push_back(from + 10 * k);
    list += (k ? "," : "") + std::to_string(ticks.back());
  }
  const ShotRuns runs =
      TwoShotRuns("trail_shots", list, std::to_string(ticks.back() + 400), "QZ_DRIVE_PROBE_NO_TRAILS", {});
  ASSERT_EQ(runs.a.status, 0) << runs.a.err.substr(runs.a.err.size() > 3000 ? runs.a.err.size() - 3000 : 0);
  ASSERT_EQ(runs.b.status, 0);
  // The same race: trails are only drawn.
  const std::vector<Sample> a = DriveSamples(runs.a.out), b = DriveSamples(runs.b.out);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].x, b[i].x) << "tick " << a[i].tick;
  const std::map<unsigned long long, Slip> slips = SlipSamples(runs.a.out);
  int close = 0;
  for (unsigned long long t : ticks) {
    SCOPED_TRACE("tick " + std::to_string(t));
    ASSERT_TRUE(slips.count(t));
    const Slip& s = slips.at(t);
    display::Picture with, without;
    ASSERT_TRUE(display::ReadPng((runs.with + "/shot_" + std::to_string(t) + ".png").c_str(), with));
    ASSERT_TRUE(display::ReadPng((runs.without + "/shot_" + std::to_string(t) + ".png").c_str(), without));
    ASSERT_EQ(with.Width(), without.Width());
    const PictureDifference d = Compare(with, without);
    if (s.ahead < 0 || s.gap > 40.0) continue;
    ++close;
    // A faint strip: a few tens of pixels at the car ahead's rear, and nothing else changed.
    const std::string where = "differing " + std::to_string(d.differing) + " in x " + std::to_string(d.left) + "-" +
                              std::to_string(d.right) + ", y " + std::to_string(d.top) + "-" + std::to_string(d.bottom);
    EXPECT_GE(d.differing, 10) << where;
    EXPECT_LT(d.differing, static_cast<int>(with.Width() * with.Height() / 100)) << where;
  }
  EXPECT_GE(close, 3) << "ticks close behind the car ahead";
}

TEST(DriveProgram, WithAutoGearsSetTheGearKeysShift) {
  // The probe presses gear up (R2) at ticks 330, 380 and 430 and gear down (L2) at 480.
  const std::vector<Sample> s = Drive("1300", {{"QZ_DRIVE_PROBE_MODE", "manual"}});
  const Sample* before = At(s, 325);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->gear, 0);
  const struct {
    unsigned long long tick;
    int gear;
  } expected[] = {{370, 1}, {420, 2}, {470, 3}, {520, 2}};
  for (const auto& e : expected) {
    const Sample* x = At(s, e.tick);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->gear, e.gear) << "tick " << e.tick;
  }
}

}  // namespace
