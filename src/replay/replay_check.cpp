/*
 * Counts failed checks and formats the latest one's text in the global gReplayCheck, behind a tag
 * of which SetTag rewrites three letters, leaving the colon.
 */
#include "replay/replay_check.h"

#include <cstring>

#include "core/debug_output.h"
#include "platform/ee/fatal.h"

ReplayCheckState gReplayCheck;
int32_t gReplayChecksStop = 0;

namespace {

void SetTag(const char* tag) { std::memcpy(gReplayCheck.mContext, tag, 3); }

}  // namespace

bool ReplayAssert(bool condition, const char* text) {
  if (condition) return true;
  ++gReplayCheck.mFailures;
  // The tag takes 4 of the 96 bytes and the terminator 1, so at most 91 characters of text fit.
  FormatString(gReplayCheck.mText, "%.4s%.*s", gReplayCheck.mContext, ReplayCheckState::kTextSize - 5, text);
  if (gReplayChecksStop) ee::FatalStop(gReplayCheck.mText);
  return false;
}

void ReplayResetChecks() {
  gReplayCheck.mFailures = 0;
  gReplayCheck.mText[0] = 0;
  SetTag("REP");
}

ReplayCheckContext::ReplayCheckContext(const char tag[4]) { SetTag(tag); }
ReplayCheckContext::~ReplayCheckContext() { SetTag("REP"); }
