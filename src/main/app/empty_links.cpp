// The entries of the program's link tables that stay empty on purpose, and the messages that have a
// handler and no sender in the program (or the reverse), each with its reason. The start-up check
// (link_check.cpp) accepts an empty entry only when it is named here.
#include "main/app/link_check.h"

// Each row names the table, the entry, when it may be empty, and why. The names are plain strings
// that the compiler does not tie to the members, so renaming or removing a link means editing its
// row by hand. The two kRunTime rows are for entries that other code fills while the program runs;
// the kAlways rows are for entries that the program itself leaves empty. Rows under "globals" name
// a free variable or a static class member instead of a member of a link table.
const WrittenEmptyLink kWrittenEmptyLinks[] = {
    {"KernelModules", "mOnMount", WrittenEmpty::kAlways, "told of every pack mounted: for diagnostics and tests only"},
    {"FEMessageDialog", "mSwapWheels", WrittenEmpty::kRunTime,
     "the dialog's creation fills it with the controller assignment's swap; tests replace it"},
    {"FEMessageDialog", "mCloseWaitDialog", WrittenEmpty::kAlways,
     "the card dialog's close: the controller-problem dialog over the memory-card wait dialog has no path to it in "
     "this build"},
    {"GameBreakerQueries", "mEnabled", WrittenEmpty::kAlways,
     "empty: the game breakers ask GameBreakersEnabled() themselves; tests replace it"},
    {"GameAudioQueries", "mReplayDucksAtUnpause", WrittenEmpty::kAlways,
     "the mode manager's flag word this answer combines with the replay state is named by no rule of the "
     "sessions; empty: no duck"},
    {"GameAudioQueries", "mCarViewIndex", WrittenEmpty::kAlways,
     "empty: the bridge's camera records answer; tests replace it"},
    {"GameAudioQueries", "mCarState", WrittenEmpty::kAlways,
     "empty: the bridge's car records answer; tests replace it"},
    {"GameAudioQueries", "mCameraRecord", WrittenEmpty::kAlways,
     "empty: the bridge's camera records answer; tests replace it"},
    {"ModelLightingHooks", "mPrepare", WrittenEmpty::kAlways,
     "the scene's light set has no per-model bake; mReady alone gates the lighting"},
    {"ScreenPassQueries", "mStartLightView", WrittenEmpty::kRunTime,
     "the start-light renderer sets it while it is initialised"},
    {"InfoPanelLinks", "mSessionTitleSwitch", WrittenEmpty::kAlways,
     "the session kinds set the title-card switch at no moment their own rules name; empty reads as shown, so the "
     "card shows in every session"},
    {"RenderWorld", "kUnusedSlot1", WrittenEmpty::kAlways, "a member of the render world that nothing builds or calls"},
    {"RenderWorld", "kUnusedSlot2", WrittenEmpty::kAlways, "a second member of the render world that nothing uses"},
    {"RenderWorld", "kDebugInputHandler", WrittenEmpty::kAlways,
     "the render debug input handler: its start-up, the only call the orders make of it, does nothing"},
    {"globals", "gpGameTraceSink", WrittenEmpty::kAlways,
     "the game module's call trace: off in the program, tests turn it on"},
    {"globals", "CBREAKAWAY_MANAGER::sGameBreakersOn", WrittenEmpty::kAlways,
     "empty: the breakaway manager reads the GameBreakers setting itself; tests replace it"},
};
// Taken from the array's size, so a new row needs no change here: sixteen rows give 16. A const at
// namespace scope is private to its file unless an earlier declaration makes it extern, so the
// include above matters to users elsewhere.
const int kWrittenEmptyLinkCount = static_cast<int>(sizeof kWrittenEmptyLinks / sizeof kWrittenEmptyLinks[0]);

// These rows have no field for the kind of gap, so the reason must say which side is missing. Five
// messages have a handler but no sender, PIT_CAMERA_SWITCH has a sender but no handler, and
// ACTIVATE_AUDIO_MIXER has neither. When a module starts to send or chain one of them, its reason
// here no longer holds.
const WrittenLoneMessage kWrittenLoneMessages[] = {
    {"PLAYER_ON_START_GRID", "the breakaway manager's grid moment listens for it; no module of the game sends it"},
    {"SOUND_TOGGLE", "the game audio chains it; no module of the game sends it (a development toggle)"},
    {"START_AUDIO_DEGUG0", "the game audio's trace chains it; no module of the game sends it (a development switch)"},
    {"ACTIVATE_AUDIO_SYSTEM",
     "the game audio chains it; no module of the game sends it: the audio module starts itself"},
    {"ACTIVATE_AUDIO_MIXER",
     "no module chains or sends it: the audio module starts its mixer with the engine at Init, "
     "so the in-game movie's mixer activation has nothing to do"},
    {"INSTRUCTOR_COMM_WALKTHROUGH", "the commentary playback chains it; no module of the game sends it"},
    {"PIT_CAMERA_SWITCH",
     "the pit-stop animation sends it; the television director, which would act on it, does not "
     "chain it"},
};
// Counts rows, not strings: a reason split over several quoted pieces is joined into one literal
// by the compiler.
const int kWrittenLoneMessageCount = static_cast<int>(sizeof kWrittenLoneMessages / sizeof kWrittenLoneMessages[0]);
