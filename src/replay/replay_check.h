// The replay's checks. Every bounds and format check of the replay goes through ReplayAssert: a
// failed check counts and keeps its text, behind a four-character context tag, and play goes on.
// Nothing in the game reads the count or the text; they are there for a debugger (and for tests).
// With gReplayChecksStop set (off by default) a failed check stops the program instead.
//
// The context tag is "REP:" by default; its first three letters become "SNF" while a frame is
// closed and "Nex" or "Pre" while records are searched (ReplayCheckContext), and "REP" again
// afterwards. Main thread only.
#pragma once

#include <cstdint>

struct ReplayCheckState {
  static constexpr int kTextSize = 96;
  int32_t mFailures = 0;
  char mContext[5] = {'R', 'E', 'P', ':', 0};
  char mText[kTextSize] = {};  // context tag and the text of the last failed check
};
extern ReplayCheckState gReplayCheck;
extern int32_t gReplayChecksStop;

// Returns the condition; a false one is counted and its text kept.
bool ReplayAssert(bool condition, const char* text);
// Zero failures, empty text, the default tag.
void ReplayResetChecks();

// Sets the tag's first three letters for its lifetime.
class ReplayCheckContext {
 public:
  explicit ReplayCheckContext(const char tag[4]);
  ~ReplayCheckContext();
  ReplayCheckContext(const ReplayCheckContext&) = delete;
  ReplayCheckContext& operator=(const ReplayCheckContext&) = delete;
};
