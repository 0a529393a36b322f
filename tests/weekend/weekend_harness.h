// The program as its normal build runs: the real start-up and module wiring (StartGame, the one
// the executables run), then the two demo switches turned off before the kernel starts, the sample
// disc as the boot device, the memory card in a scratch host folder and a pad script through the
// real frontend. The run is watched through its messages, the frontend's current screen and the
// debug output, and ends when the test's goal is met (or at its frame limit).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace weekend {

// One thing the run did, at the input tick it happened (24 a second).
struct Event {
  uint64_t mTick = 0;
  uint64_t mField = 0;  // the displayed frame
  std::string mWhat;
};

struct RunSetup {
  std::string mScript;      // the pad script file
  std::string mCard;        // the card root folder ("<card>/port0" is the card in the first slot)
  int64_t mFrames = 20000;  // the run's longest length in displayed frames
  std::string mFramesOut;   // when set, every frame drawn and written there as a PNG
  // Asked once per displayed frame with what happened so far; true ends the run.
  std::function<bool(const std::vector<Event>&)> mDone;
  // Called once per displayed frame with what happened so far, for the watches a test adds.
  std::function<void(const std::vector<Event>&)> mEachFrame;
  // The player's car in a race driven by the closed-loop test driver (tests/support) through the
  // first pad, from the lights until the player's end of the session, on every tick the script
  // holds no key on that pad (the pause menu stays the script's). The driver keeps to the track
  // and follows the pit lane when in it.
  bool mDrive = false;
  // With mDrive: the lap at whose end the driver turns into the pit lane (0: never), and plays the
  // interactive stop there from its panel: steer towards the box on the turn, gear up on the
  // prompt, accelerate on the release.
  int mPitAfterLap = 0;
  // With mDrive: a stop-go penalty given to the player's car is served, as a player reading the
  // panel would: the driver turns into the pit lane at every entry until it is served, and a
  // stop is played from its panel as above.
  bool mServePenalties = false;
  // With mDrive, a second pad script for what follows an event whose time the drive decides (the
  // player's finish): from the first event named mAfterEvent after the driver's first tick on, the
  // pads are this script's, its tick 0 being that event's tick.
  std::string mAfterScript;
  std::string mAfterEvent;
};

struct RunRecord {
  std::vector<Event> mEvents;
  std::string mLog;  // the debug output
  uint64_t mEndTick = 0;
};

// The run also notes, for driven runs: "player lap N" as the player's car starts its lap N (the
// start line crossed forwards), "pit panel N" as the interactive stop's panel state changes (-1
// once it is gone), and "replay N" as the replay mode changes (ReplayMode).

// The run in this process. A process runs the program once.
RunRecord RunWeekend(const RunSetup& setup);

// The body in a child process of its own; its exit status (0 when it returned true), or -1 when it
// did not end by returning.
int InChild(const std::function<bool()>& body);

// The first event named what at or after tick from, or null.
const Event* Find(const std::vector<Event>& events, const std::string& what, uint64_t from = 0);
// Every event, one a line.
std::string Describe(const std::vector<Event>& events);
// True when some event's name starts with prefix.
bool Has(const std::vector<Event>& events, const std::string& prefix);

// Back in the frontend after a session (from tick from on), with its autosave dialog come and gone.
bool BackAndAutosaved(const std::vector<Event>& events, uint64_t from = 500);
// A first start of the program on the empty card folder, which writes a new save there; true when
// the card then holds its data file.
bool MakeNewSave(const std::string& card);

// The path of a file beside the test's sources, and a fresh scratch folder in the build tree.
std::string SourcePath(const std::string& relative);
std::string ScratchFolder(const std::string& name);
// The card's data file in its region folder ("" when there is none).
std::string CardDataFile(const std::string& card);
std::vector<uint8_t> ReadBytes(const std::string& path);

}  // namespace weekend
