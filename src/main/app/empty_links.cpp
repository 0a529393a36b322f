// The entries of the program's link tables that stay empty on purpose, and the messages that have a
// handler and no sender in the program (or the reverse), each with its reason. The start-up check
// (link_check.cpp) accepts an empty entry only when it is named here.
#include "main/app/link_check.h"

const WrittenEmptyLink kWrittenEmptyLinks[] = {
    {"KernelModules", "mOnMount", WrittenEmpty::kAlways, "told of every pack mounted: for diagnostics and tests only"},
    {"FEMessageDialog", "mSwapWheels", WrittenEmpty::kAlways,
     "empty: the dialog swaps the ports through the controller assignment itself; tests replace it"},
    {"FEMessageDialog", "mCloseWaitDialog", WrittenEmpty::kAlways,
     "the card dialog's close: the controller-problem dialog over the memory-card wait dialog has no path to it in "
     "this build"},
    {"CommentaryQueries", "mCustomChampionshipRounds", WrittenEmpty::kAlways,
     "no module keeps a custom championship's round count; empty reads as the full season"},
    {"GameBreakerQueries", "mEnabled", WrittenEmpty::kAlways,
     "empty: the game breakers ask GameBreakersEnabled() themselves; tests replace it"},
    {"GameBreakerQueries", "mChallengeAllows", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session does not publish its rule flags"},
    {"GameBreakerQueries", "mChallengeCar", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session does not publish its car"},
    {"InteractivePitsQueries", "mChallengePitControl", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session does not publish its demonstration flag"},
    {"PitManagerQueries", "mScheduledPitLap", WrittenEmpty::kAlways,
     "the mode manager keeps no scheduled pit-stop lap; empty reads as none"},
    {"GameAudioQueries", "mReplayDucksAtUnpause", WrittenEmpty::kAlways,
     "no session keeps the state-machine flag this answer combines with the replay state; empty: no duck"},
    {"GameAudioQueries", "mCarViewIndex", WrittenEmpty::kAlways,
     "empty: the bridge's camera records answer; tests replace it"},
    {"GameAudioQueries", "mCarState", WrittenEmpty::kAlways,
     "empty: the bridge's car records answer; tests replace it"},
    {"GameAudioQueries", "mCameraRecord", WrittenEmpty::kAlways,
     "empty: the bridge's camera records answer; tests replace it"},
    {"AudioDebugSink", "mQuad", WrittenEmpty::kAlways,
     "the audio debug display draws only with AudioDebugSwitch on, which nothing in the program sets"},
    {"AudioDebugSink", "mStrip", WrittenEmpty::kAlways,
     "the audio debug display draws only with AudioDebugSwitch on, which nothing in the program sets"},
    {"PlayerControlQueries", "mChallengeFlyingStart", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session does not publish its set-up's third word"},
    {"ModelLightingHooks", "mPrepare", WrittenEmpty::kAlways,
     "the scene's light set has no per-model bake; mReady alone gates the lighting"},
    {"ScreenPassQueries", "mStartLightView", WrittenEmpty::kRunTime,
     "the start-light renderer sets it while it is initialised"},
    {"InfoPanelLinks", "mChallengeReplay", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session keeps no replay flag"},
    {"InfoPanelLinks", "mChallengeClock", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session keeps no clock word"},
    {"InfoPanelLinks", "mSessionTitleSwitch", WrittenEmpty::kAlways,
     "no session keeps the title-card switch; empty reads as shown"},
    {"OSDQueries", "mChallenge", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session publishes no display record"},
    {"OSDQueries", "mCameraView0Held", WrittenEmpty::kAlways, "the camera manager keeps no held word for view 0"},
    {"OSDQueries", "mRenderFlags", WrittenEmpty::kAlways,
     "the picture-in-picture's flags: nothing sends PLAYER_PIPCAMERA_UPDATED, so no window is built"},
    {"BlurQueries", "mPipCapture", WrittenEmpty::kAlways,
     "the picture-in-picture capture: nothing sends PLAYER_PIPCAMERA_UPDATED, so no window is captured"},
    {"ReplayLinks", "mChallengeAllowsTransitions", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session does not publish its rule flags"},
    {"ReplayLinks", "mChallengeCar", WrittenEmpty::kAlways,
     "challenge mode only: the challenge session does not publish its car"},
    {"globals", "gpGameTraceSink", WrittenEmpty::kAlways,
     "the game module's call trace: off in the program, tests turn it on"},
    {"globals", "CBREAKAWAY_MANAGER::sGameBreakersOn", WrittenEmpty::kAlways,
     "empty: the breakaway manager reads the GameBreakers setting itself; tests replace it"},
};
const int kWrittenEmptyLinkCount = static_cast<int>(sizeof kWrittenEmptyLinks / sizeof kWrittenEmptyLinks[0]);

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
    {"PLAYER_PIPCAMERA_UPDATED",
     "the bridge chains it; no camera sends it, so the picture-in-picture window is never "
     "built"},
    {"PIT_CAMERA_SWITCH",
     "the pit-stop animation sends it; the television director, which would act on it, does not "
     "chain it"},
};
const int kWrittenLoneMessageCount = static_cast<int>(sizeof kWrittenLoneMessages / sizeof kWrittenLoneMessages[0]);
