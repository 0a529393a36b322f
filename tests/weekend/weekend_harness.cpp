#include "tests/weekend/weekend_harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/debug_output.h"
#include "core/launcher_args.h"
#include "core/message_kernel.h"
#include "core/platform_system.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_screen.h"
#include "frontend/screens/autosave_dialog.h"
#include "game/settings_access.h"
#include "main/app/game_main.h"
#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "platform/pad/host_input.h"
#include "tests/support/launcher_words.h"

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
