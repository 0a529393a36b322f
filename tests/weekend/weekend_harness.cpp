#include "tests/weekend/weekend_harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "bridge/bridge_records.h"
#include "core/debug_output.h"
#include "core/launcher_args.h"
#include "core/message_kernel.h"
#include "core/platform_system.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_screen.h"
#include "frontend/screens/autosave_dialog.h"
#include "game/game.h"
#include "game/rules/interactive_pits.h"
#include "game/settings_access.h"
#include "main/app/game_main.h"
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
#include "platform/pad/input_script.h"
#include "replay/replay_manager.h"
#include "tests/support/closed_loop_driver.h"
#include "tests/support/driver_pad_fill.h"
#include "tests/support/launcher_words.h"
#include "tools/mkdisc/circuit.h"

// The profile writer of a source-coverage build (absent otherwise): a child ends through _exit,
// which skips the exit handler that would write it.
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));

namespace weekend {
namespace {

std::vector<Event>* gpEvents = nullptr;
uint64_t gField = 0;
const RunSetup* gpSetup = nullptr;

void Note(const std::string& what) {
  if (gpEvents) gpEvents->push_back({padhost::HostInputTick(), gField, what});
}

// A message noted each time it is sent, with its first word when asked.
class Watch : public MESSAGE_HANDLER {
 public:
  Watch(int id, const char* name, bool word) : mId(id), mName(name), mWord(word) {
    gpMessageChains->ChainHandler(mId, this);
  }
  ~Watch() override { gpMessageChains->UnchainHandler(mId, this); }
  void Handle(void* record) override {
    std::string what = mName;
    if (record && mWord) what += " " + std::to_string(*static_cast<const int32_t*>(record));
    // A message sent tick after tick with the same word is noted once for the stretch.
    const uint64_t tick = padhost::HostInputTick();
    const bool again = what == mLast && tick <= mLastTick + 2;
    mLast = what;
    mLastTick = tick;
    if (!again) Note(what);
  }

 private:
  std::string mLast;
  uint64_t mLastTick = 0;
  int mId;
  const char* mName;
  bool mWord;
};

// The interactive stop's panel (type 29): its state and the tick it was last sent at.
class PitPanelWatch : public MESSAGE_HANDLER {
 public:
  PitPanelWatch() { gpMessageChains->ChainHandler(INFO_PANEL_GENERATED, this); }
  ~PitPanelWatch() override { gpMessageChains->UnchainHandler(INFO_PANEL_GENERATED, this); }
  void Handle(void* record) override {
    const auto* panel = static_cast<const InfoPanelData*>(record);
    if (!panel || panel->mType != kInteractivePitPanel) return;
    mState = panel->mMode;
    mTick = padhost::HostInputTick();
    mSeen = true;
  }
  // The panel's state while it is sent (it is sent every tick of a stop), else -1.
  int32_t Current() const { return mSeen && mTick + 2 >= padhost::HostInputTick() ? mState : -1; }

 private:
  static constexpr int32_t kInteractivePitPanel = 29;
  int32_t mState = -1;
  uint64_t mTick = 0;
  bool mSeen = false;
};
PitPanelWatch* gpPitPanel = nullptr;

// The driven run: the script's pads, the driver's stick and pedals on the first pad, and the
// second script from its event on.
struct DriveState {
  std::unique_ptr<testsupport::ClosedLoopDriver> mDriver;
  testsupport::DriverPad mPad;
  bool mActive = false;    // the driver has the pad this tick
  bool mLaunched = false;  // the car control saw the start without throttle
  int32_t mPitPanel = -1;
  int mLaps = 0;
  float mLastDistance = 0.0f;
  bool mSeen = false;
  bool mPitted = false;
  int64_t mPenaltyFrom = -1;  // the tick of the player's latest stop-go penalty not yet served
  uint64_t mLastTick = ~0ull;
  int64_t mDriveFrom = -1;  // the tick the driver first drove at
  int64_t mAfterFrom = -1;  // the second script's first tick
};
DriveState* gpDrive = nullptr;
constexpr uint64_t kDriveAfterLightsTicks = 10 * 24;
constexpr float kDriveTopSpeed = 32.0f;           // m/s
constexpr float kDriveCornerAcceleration = 7.0f;  // m/s^2
// Traffic: how far ahead the driver looks for cars, the side gap it passes them with, how far off
// the centre it may aim, and the gap it keeps behind a car it follows, metres.
constexpr float kTrafficLookAhead = 120.0f;
constexpr float kTrafficWidth = 14.0f;  // cars this far off the centre line, on the run-off too
constexpr float kTrafficPassGap = 4.5f;
constexpr float kTrafficAimLimit = 4.5f;
constexpr float kTrafficFollowGap = 12.0f;
constexpr float kTrafficBraking = 5.0f;  // m/s^2

class DrivenBackend final : public padhost::InputBackend {
 public:
  DrivenBackend(padhost::InputScript script, std::optional<padhost::InputScript> after) : mScript(std::move(script)) {
    if (after) mAfter.emplace(std::move(*after));
  }
  void Sample(u64 tick, padhost::HostInputState& out) override {
    if (mAfter && gpDrive && gpDrive->mAfterFrom >= 0 && tick >= static_cast<u64>(gpDrive->mAfterFrom)) {
      mAfter->Sample(tick - static_cast<u64>(gpDrive->mAfterFrom), out);
      return;
    }
    mScript.Sample(tick, out);
    padhost::ControllerState& pad = out.slots[0][0];
    if (!gpDrive || !gpDrive->mActive || pad.keys != 0) return;
    // The interactive stop, from its panel: the turn into the box (on the driver's right, where
    // the sample circuit's pits lie), the gear-up prompt and the release. Nothing is pressed on
    // its other steps, so the car never stalls by an early accelerate.
    switch (gpDrive->mPitPanel) {
      case kIpsTurnToPit:
        pad.sticks[2] = 255;
        return;
      case kIpsGearUp:
        pad.keys = padhost::kKeyR2;
        pad.pressure[padhost::kPressR2] = 255;
        return;
      case kIpsAccelerate:
        pad.keys = padhost::kKeyCross;
        pad.pressure[padhost::kPressCross] = 255;
        return;
      case -1:
      case kIpsPrintResults:
        break;
      default:
        return;
    }
    testsupport::FillDriverPad(gpDrive->mPad, pad);
  }

 private:
  padhost::ScriptBackend mScript;
  std::optional<padhost::ScriptBackend> mAfter;
};
DrivenBackend* gpDrivenBackend = nullptr;

std::optional<padhost::InputScript> LoadScript(const std::string& path) {
  ee::HostString error;
  std::optional<padhost::InputScript> script = padhost::InputScript::Load(path.c_str(), error);
  if (!script) std::fprintf(stderr, "weekend: %s: %s\n", path.c_str(), error.c_str());
  return script;
}

// The computer cars ahead of the player's: the driver passes a car in its path on the side with
// more room, and, lined up behind one, slows to its speed (and stops short of a car standing).
void AvoidTraffic(testsupport::ClosedLoopDriver& driver, const mkdisc::CircuitGeometry& circuit,
                  const testsupport::DriverView& view) {
  float lateral = 0.0f;
  const float distance = circuit.Nearest(view.mX, view.mZ, &lateral);
  float aim = 0.0f, top = kDriveTopSpeed, nearest = kTrafficLookAhead;
  for (int32_t c = 1; c < kCarCount; ++c) {
    auto* ai = dynamic_cast<PhysicsAICar*>(gpPhysicsGame->BodyOfCar(c));
    if (!ai || !ai->mInWorld) continue;
    const Vec4 q = ai->mChassis.Position();
    float otherLateral = 0.0f;
    float ahead = circuit.Nearest(q.x, q.z, &otherLateral) - distance;
    if (ahead < 0.0f) ahead += circuit.mLength;
    if (ahead <= 0.0f || ahead >= nearest || std::fabs(otherLateral) > kTrafficWidth) continue;
    nearest = ahead;
    const float side = otherLateral >= 0.0f ? -1.0f : 1.0f;
    aim = std::clamp(otherLateral + side * kTrafficPassGap, -kTrafficAimLimit, kTrafficAimLimit);
    const float speed = Length(ai->mChassis.mVelocity);
    // Lined up behind it, or no room beside it: follow it, braking in time for a standing car.
    const bool inLine = std::fabs(otherLateral - lateral) < kTrafficPassGap - 1.0f;
    const bool noRoom = std::fabs(aim - otherLateral) < kTrafficPassGap - 0.5f;
    if (inLine || noRoom) {
      const float room = std::max(0.0f, ahead - kTrafficFollowGap);
      top = std::min(top, std::sqrt(speed * speed + 2.0f * kTrafficBraking * room));
    }
  }
  driver.mAimLateral = aim;
  driver.mTopSpeed = top;
}

// Each displayed frame of a driven run: the driver's view of the player's car and its answer for
// the ticks to come, the laps, and the second script's start.
void DriveField(const std::vector<Event>& events) {
  DriveState& d = *gpDrive;
  const RunSetup& setup = *gpSetup;
  if (!setup.mAfterEvent.empty() && d.mAfterFrom < 0 && d.mDriveFrom >= 0)
    if (const Event* e = Find(events, setup.mAfterEvent, static_cast<uint64_t>(d.mDriveFrom)))
      d.mAfterFrom = static_cast<int64_t>(e->mTick);
  const int32_t panel = gpPitPanel ? gpPitPanel->Current() : -1;
  if (panel != d.mPitPanel) Note("pit panel " + std::to_string(panel));
  d.mPitPanel = panel;
  if (d.mDriveFrom >= 0 && Find(events, "player in pit lane", static_cast<uint64_t>(d.mDriveFrom))) d.mPitted = true;
  // The race side of a race from its lights to the player's end of the session.
  const Event* race = nullptr;
  for (const Event& e : events)
    if (e.mWhat == "session 5") race = &e;
  const Event* lights = race ? Find(events, "start of session", race->mTick) : nullptr;
  // The car leaves its grid slot once the field has got away: the driver sees no other car.
  const bool racing = !gFEActive && lights && SettingS32("SessionType", -1) == 5 &&
                      padhost::HostInputTick() >= lights->mTick + kDriveAfterLightsTicks &&
                      !Find(events, "end for player", race->mTick) && d.mAfterFrom < 0;
  Game* game = PeekGame();
  d.mActive = false;
  if (!racing || !game || game->Paused() || !gpPhysicsGame) return;
  if (gpCarPosition && gpCarPosition->mSessionStarted && !gpCarPosition->mLaunch[0]) d.mLaunched = true;
  auto* car = dynamic_cast<PhysicsCar*>(gpPhysicsGame->BodyOfCar(0));
  if (!car || !car->mInWorld || !d.mLaunched) return;
  d.mActive = true;
  const uint64_t tick = padhost::HostInputTick();
  if (d.mDriveFrom < 0) d.mDriveFrom = static_cast<int64_t>(tick);
  if (tick == d.mLastTick) return;
  d.mLastTick = tick;
  const mkdisc::CircuitGeometry& circuit = mkdisc::SampleCircuit(false);
  if (!d.mDriver) {
    d.mDriver = std::make_unique<testsupport::ClosedLoopDriver>(circuit);
    d.mDriver->mFollowPitLane = true;
    // Below the computer cars' pace on the sample lap, so it never runs into the back of one, and
    // the bends taken with room to spare (running wide out of the last one meets the pit wall).
    d.mDriver->mTopSpeed = kDriveTopSpeed;
    d.mDriver->mCornerAcceleration = kDriveCornerAcceleration;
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
  // A penalty is taken at every pit entry until one serves it: a visit with repairs to do lets
  // the stop-go wait, and one left unserved for three laps disqualifies the car.
  if (setup.mServePenalties) {
    int64_t latest = -1;
    for (const Event& e : events)
      if (e.mWhat == "stop-go penalty 0" && static_cast<int64_t>(e.mTick) >= d.mDriveFrom)
        latest = static_cast<int64_t>(e.mTick);
    d.mPenaltyFrom = latest >= 0 && !Find(events, "stop-go served 0", static_cast<uint64_t>(latest)) ? latest : -1;
  }
  d.mDriver->mTakePitLane =
      (setup.mPitAfterLap > 0 && d.mLaps == setup.mPitAfterLap && !d.mPitted) || d.mPenaltyFrom >= 0;
  AvoidTraffic(*d.mDriver, circuit, view);
  d.mPad = d.mDriver->Step(view);
  const float distance = d.mDriver->Distance();
  if (d.mSeen && d.mLastDistance > circuit.mLength - 60.0f && distance < 60.0f) {
    ++d.mLaps;
    Note("player lap " + std::to_string(d.mLaps));
  }
  d.mSeen = true;
  d.mLastDistance = distance;
  static const bool trace = std::getenv("WEEKEND_DRIVE_TRACE") != nullptr;
  if (trace && tick % 12 == 0)
    std::fprintf(stderr, "DRIVE %llu %.1f %.1f v %.1f d %.1f lat %.1f pit %d panel %d gear %d thr %d brk %d st %d\n",
                 static_cast<unsigned long long>(tick), p.x, p.z, view.mSpeed, distance, d.mDriver->Lateral(),
                 d.mDriver->InPitLane() ? 1 : 0, d.mPitPanel, static_cast<int>(car->mEngine.mGear), d.mPad.mThrottle,
                 d.mPad.mBrake, d.mPad.mStickX);
}

// The race rules the event options set, noted as each session starts.
constexpr const char* kRuleKeys[] = {"Damage",   "Failures",      "Penalties", "IPS",
                                     "TyreWear", "FuelDepletion", "Flags",     "GameBreakers"};

// Each displayed frame: the frontend's screen when it changed, the session kind when it changed,
// and the test's own goal.
void OnField(void*, u64 field) {
  gField = field;
  static int lastScreen = -2;
  static int32_t lastSession = -2;
  int screen = -1;
  if (gFEActive)
    for (int s = 0; s < kFEScreenSlotCount; ++s)
      if (gFENav.mpCurrent && gFENav.mpCurrent == gFEScreenSlots[s]) screen = s;
  if (screen != lastScreen) {
    lastScreen = screen;
    Note("screen " + std::to_string(screen));
  }
  // The card dialog: its state while it is over a screen (-1 when it is not).
  static int32_t lastCard = -2;
  int32_t card = -1;
  if (gFEActive)
    if (auto* d = dynamic_cast<FEAutosaveAPleasewait*>(gFEScreenSlots[kFEScreenAutosaveAPleasewait]))
      if (d->mpRoot && SendElementMessage(d->mpRoot, FEMSG_GETPARENT, 0, 0)) card = d->mState;
  if (card != lastCard) {
    lastCard = card;
    Note("card " + std::to_string(card));
  }
  const int32_t session = gFEActive ? -1 : SettingS32("SessionType", -1);
  if (session != lastSession) {
    lastSession = session;
    Note("session " + std::to_string(session));
    if (session >= 0) {
      std::string rules = "rules";
      for (const char* key : kRuleKeys) rules += std::string(" ") + key + "=" + std::to_string(SettingU8(key, 255));
      rules += " RaceLength=" + std::to_string(SettingU8("RaceLength", 255));
      rules += " GameType=" + std::to_string(SettingU8("GameType", 255));
      Note(rules);
    }
  }
  if (!gpSetup || !gpEvents) return;
  static int32_t lastReplay = -1;
  if (gReplayShared.mMode != lastReplay) {
    lastReplay = gReplayShared.mMode;
    Note("replay " + std::to_string(lastReplay));
  }
  if (gpDrive) {
    // The driver's memory is the host's, never the game heap's.
    ee::PlatformMemoryScope hostMemory;
    if (padhost::CurrentBackend() != gpDrivenBackend) {
      std::optional<padhost::InputScript> script = LoadScript(gpSetup->mScript);
      std::optional<padhost::InputScript> after;
      if (!gpSetup->mAfterScript.empty()) after = LoadScript(gpSetup->mAfterScript);
      if (script) {
        auto backend = std::make_unique<DrivenBackend>(std::move(*script), std::move(after));
        gpDrivenBackend = backend.get();
        padhost::SetInputBackend(std::move(backend));
      }
    }
    DriveField(*gpEvents);
  }
  if (gpSetup->mEachFrame) gpSetup->mEachFrame(*gpEvents);
  if (gpSetup->mDone && gpSetup->mDone(*gpEvents)) DemoExitRequested = 1;
}

}  // namespace

RunRecord RunWeekend(const RunSetup& setup) {
  RunRecord record;
  const std::string disc = std::string(QZ_BINARY_DIR) + "/sample.iso";
  HostOptions().disc = disc.c_str();
  HostOptions().input = setup.mScript.c_str();
  HostOptions().memcard = setup.mCard.c_str();
  HostOptions().frames = setup.mFrames;
  HostOptions().framesOut = setup.mFramesOut.c_str();
  // Unless its frames are kept, nobody looks at the pixels: the run is watched through its
  // messages and screens.
  gs::GsInstance().SetDrawingEnabled(!setup.mFramesOut.empty());
  if (!setup.mFramesOut.empty()) {
    std::filesystem::create_directories(setup.mFramesOut);
    ee::HostString error;
    display::DisplayOpen(error);
  }
  ee::ClockSetVirtual(true);
  ee::ClockSetSeed(5);

  gpEvents = &record.mEvents;
  gpSetup = &setup;
  DriveState drive;
  if (setup.mDrive) gpDrive = &drive;
  PitPanelWatch pitPanel;
  gpPitPanel = &pitPanel;
  ee::ClockAddFieldListener(OnField, nullptr);
  Watch start(START_OF_SESSION, "start of session", false), end(END_OF_SESSION, "end of session", false),
      advance(ADVANCE_TO_NEXT_SESSION, "advance", true), phase(RACE_SESSION_UPDATE, "race phase", true),
      ready(READY_TO_ADVANCE_TO_NEXT_SESSION, "ready", false), grid(QUALIFY_GRID, "qualify grid", false),
      quit(QUIT_GAME, "quit", false), reinit(REINIT_GAMESTATE, "reinit gamestate", true),
      finished(CAR_FINISHED_RACE, "car finished", true), retired(CAR_RETIRED, "car retired", true),
      stopGo(ADMINISTER_STOP_GO_PENALTY, "stop-go penalty", true),
      served(ADMINISTERED_STOP_GO_PENALTY, "stop-go served", true), stopped(CAR_STOPPED_IN_PIT, "stopped in pit", true),
      failure(CAR_FAILURE, "failure", true), card(ZETH_SPORTS_CARD_AWARDED, "card awarded", true),
      result(GAMEPLAYMODE_MSG_RESULT, "mode result", true),
      pitLane(PLAYER_CAR_ENTERED_PITLANE, "player in pit lane", false),
      leftPitLane(PLAYER_CAR_LEFT_PITLANE, "player left pit lane", false),
      playerEnd(END_OF_SESSION_FOR_PLAYER, "end for player", false), panel(INFO_PANEL_GENERATED, "info panel", true);

  // The debug output is kept for the checks; WEEKEND_ECHO=1 lets it through to the terminal
  // instead, for a run that stops the process (a fatal stop ends the child before it returns).
  std::optional<ScopedDebugCapture> capture;
  if (!std::getenv("WEEKEND_ECHO")) capture.emplace();
  // The launcher's play mode 0 (interactive); the demo time-outs are the demo switch's own.
  testsupport::Args args({"game", "0", "0", "0", "0", "0"});
  PlatformSystem platform;
  StartGame(args.argc(), args.argv(), platform);
  // The normal build: no demo run, and the frontend's menus, card dialog and autosave all open.
  DemoMode = 0;
  gDemoBuild = 0;
  MainLoop(args.argc(), args.argv());
  record.mEndTick = padhost::HostInputTick();
  record.mLog = capture ? capture->Text() : "";
  gpEvents = nullptr;
  gpSetup = nullptr;
  gpDrive = nullptr;
  gpPitPanel = nullptr;
  return record;
}

int InChild(const std::function<bool()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const bool ok = body();
    std::fflush(stdout);
    std::fflush(stderr);
    if (__llvm_profile_write_file) __llvm_profile_write_file();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const Event* Find(const std::vector<Event>& events, const std::string& what, uint64_t from) {
  for (const Event& e : events)
    if (e.mWhat == what && e.mTick >= from) return &e;
  return nullptr;
}

bool Has(const std::vector<Event>& events, const std::string& prefix) {
  for (const Event& e : events)
    if (e.mWhat.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

std::string Describe(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events)
    out += std::to_string(e.mTick) + " (" + std::to_string(e.mField) + "): " + e.mWhat + "\n";
  return out;
}

bool BackAndAutosaved(const std::vector<Event>& events, uint64_t from) {
  const Event* back = Find(events, "reinit gamestate 1", from);
  const Event* autosave = back ? Find(events, "card 23", back->mTick) : nullptr;
  return autosave && Find(events, "card -1", autosave->mTick);
}

bool MakeNewSave(const std::string& card) {
  const int status = InChild([&] {
    RunSetup setup;
    setup.mScript = SourcePath("scripts/new_card.txt");
    setup.mCard = card;
    setup.mFrames = 2000;
    setup.mDone = [](const std::vector<Event>& events) {
      const Event* written = Find(events, "card 20");
      return written && Find(events, "card -1", written->mTick);
    };
    RunWeekend(setup);
    return true;
  });
  return status == 0 && !CardDataFile(card).empty();
}

std::string SourcePath(const std::string& relative) {
  return std::string(QZ_SOURCE_DIR) + "/tests/weekend/" + relative;
}

std::string ScratchFolder(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(QZ_BINARY_DIR) / "weekend_scratch" / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

std::string CardDataFile(const std::string& card) {
  for (const char* dir : {"BESLES-93117", "BESLES-93118", "BASLUS-93119", "BISLPS-93120"}) {
    const std::filesystem::path p = std::filesystem::path(card) / "port0" / dir / dir;
    if (std::filesystem::exists(p)) return p.string();
  }
  return "";
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace weekend
