/*
 * Scores camera views once per tick and keeps the best one. Init reads the rule and script lists
 * into fixed tables and builds the lasting views; Update cuts the list back to those, appends the
 * cameras valid this tick, adds each met rule's weight and picks a winner. The winner then drives
 * the shared script player if it is a script view. Two message handlers only store state, which
 * the next Update reads. Init must run before Update, and Clean undoes it; Reset clears the
 * running state but keeps rules, scripts and lasting views.
 */
#include "cameras/camera_director.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cameras/camera_queries.h"
#include "cameras/camera_records.h"
#include "cameras/camera_words.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/resource.h"

namespace {

// Seconds added per Update to a stopped car's time, so that time is right only at 24 updates a
// second: 120 ticks make 5 s.
constexpr f32 kTick = 1.0f / 24.0f;
constexpr s32 kLineMax = 255;
// Compared by strcmp with list text that ForEachLine has lower-cased, so it must stay lower-case
// and keep the double slash.
constexpr const char* kPitCameraData = "scripts//pitcams.pc";
constexpr const char* kGameBreakerCameraData = "scripts//gbcams.pc";
constexpr s32 kGameBreakerHoldSeconds = 60;   // a camera is held until the replay's next choice
constexpr s32 kGameBreakerSplineSeconds = 3;  // a script's sweep along its group

// The arguments a condition takes, in the order they follow the view name and the weight on a rule
// line.
struct RuleKeyword {
  const char* mWord;
  s32 mArgCount;
  CameraRuleArgKind mKinds[2];
};
// By condition id; the first keyword of the table found in a line is the rule's condition.
constexpr RuleKeyword kRuleKeywords[kRuleConditionCount] = {
    {"prescamvalidontrackcam", 1, {kRuleArgName}},
    {"focuscaroffraceline", 1, {kRuleArgNumber}},
    {"debugflagset", 1, {kRuleArgName}},
    {"playerwonrace", 1, {kRuleArgName}},
    {"focuscarinpitlane", 1, {kRuleArgName}},
    {"focuscarstoppedinpits", 1, {kRuleArgNumber}},
    {"focuscarleavingpits", 1, {kRuleArgNumber}},
    {"gamebreakerstage", 2, {kRuleArgNumber, kRuleArgNumber}},
    {"gamebreakercamscriptactive", 1, {kRuleArgName}},
    {"focuscarstoppedingarage", 1, {kRuleArgNumber}},
};

// Everything from '0' upwards belongs to a name, so letters, digits and '_' do, while space,
// comma, '.', '-' and '/' end it. The cast keeps bytes above 127 from comparing as negative.
bool NameChar(char c) { return static_cast<unsigned char>(c) >= '0'; }
bool NumberEnd(char c) { return c == 0 || c == ' ' || c == ','; }

// Needs 32 bytes at out. A name over 31 characters is cut and its tail stays unread, so the next
// read starts inside it; at the end of the line the result is an empty name.
const char* ReadName(const char* p, char* out) {
  while (*p && !NameChar(*p)) ++p;
  s32 n = 0;
  while (*p && NameChar(*p) && n < 31) out[n++] = *p++;
  out[n] = 0;
  return p;
}

// A number missing at the end of the line gives -1, which the pit conditions take as no limit;
// text that is no number gives 0. Characters past the 31st are skipped, not left for the next
// read.
const char* ReadNumber(const char* p, f32* out) {
  while (*p == ' ' || *p == ',' || *p == '\t') ++p;
  if (!*p) {
    *out = -1.0f;
    return p;
  }
  char text[32];
  s32 n = 0;
  while (!NumberEnd(*p) && n < 31) text[n++] = *p++;
  while (!NumberEnd(*p)) ++p;
  text[n] = 0;
  *out = std::strtof(text, nullptr);
  return p;
}

// Calls line(text) for each line of the file's text (ending at LF, CR or the first zero byte),
// lower-cased and cut at 255 characters.
template <typename F>
void ForEachLine(const char* text, s32 size, F line) {
  char buffer[kLineMax + 1];
  s32 i = 0;
  while (i < size && text[i]) {
    s32 n = 0;
    while (i < size && text[i] && text[i] != '\n' && text[i] != '\r') {
      // Characters past the limit are dropped while i still advances, so the tail of a long line
      // is not taken for a line of its own.
      if (n < kLineMax) buffer[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      ++i;
    }
    buffer[n] = 0;
    if (n > 0) line(buffer);
    while (i < size && (text[i] == '\n' || text[i] == '\r')) ++i;
  }
}

void CopyName(char* out, size_t size, const char* name) {
  // strncpy writes no ending zero when the name fills the space, hence the explicit one below.
  std::strncpy(out, name, size - 1);
  out[size - 1] = 0;
}

}  // namespace

void CameraDirector::StageHandler::Handle(void* record) {
  if (!record) return;
  const GameBreakerStageRecord r = ReadRecord<GameBreakerStageRecord>(record);
  mpOwner->mGameBreakerActive = r.mActive;
  mpOwner->mGameBreakerStage = r.mStage;
}

void CameraDirector::PitSwitchHandler::Handle(void* record) {
  if (!record) return;
  const PitCameraSwitchRecord r = ReadRecord<PitCameraSwitchRecord>(record);
  // The index is stored unchecked; SwitchedPitCamera tests its range at each use.
  mCamera = r.mCamera;
  mActive = r.mOn != 0 ? 1 : 0;
}

// Names are stored lower-cased because rule text is lower-cased too and the two meet in strcmp:
// "HeliCam" becomes "helicam". A full list drops the view without a sign, so a caller that needs
// the new slot must know there is room.
void CameraDirector::AddView(const char* name, DirectorViewKind kind, COOPCameraBase* camera, f32 score, s32 mode) {
  if (mViewCount >= kMaxViews) return;
  CameraDirectorView& v = mViews[mViewCount++];
  v = CameraDirectorView{};
  CopyName(v.mName, sizeof v.mName, name);
  for (char& c : v.mName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  v.mKind = kind;
  v.mpCamera = camera;
  v.mGameViewMode = mode;
  v.mScore = score;
}

// The keyword may stand anywhere in the line; view name, weight and arguments are read after it.
// For example "focuscarstoppedinpits helicam 20 5" gives condition 5, view "helicam", weight 20
// and the number 5: the helicopter gains 20 once the focus car has stood for 5 s.
void CameraDirector::ParseRules(const char* text, s32 size) {
  ForEachLine(text, size, [&](const char* line) {
    if (line[0] == '/' && line[1] == '/') return;
    s32 id = -1;
    const char* at = nullptr;
    for (s32 k = 0; k < kRuleConditionCount && id < 0; ++k) {
      at = std::strstr(line, kRuleKeywords[k].mWord);
      if (at) id = k;
    }
    if (id < 0) return;
    if (mRuleCount >= kMaxRules) {
      DebugPrintf("CameraDirector: no room for rule '%s'\n", line);
      return;
    }
    CameraRule& r = mRules[mRuleCount];
    r = CameraRule{};
    r.mCondition = id;
    const RuleKeyword& k = kRuleKeywords[id];
    const char* p = ReadName(at + std::strlen(k.mWord), r.mViewName);
    p = ReadNumber(p, &r.mWeight);
    r.mArgCount = k.mArgCount;
    for (s32 a = 0; a < k.mArgCount; ++a) {
      r.mArgKind[a] = k.mKinds[a];
      if (k.mKinds[a] == kRuleArgName) {
        if (mNameCount >= kMaxPoolNames) return;  // no room: the rule is not kept
        p = ReadName(p, mNames[mNameCount]);
        r.mArgIndex[a] = mNameCount++;
      } else {
        if (mNumberCount >= kMaxPoolNumbers) return;
        p = ReadNumber(p, &mNumbers[mNumberCount]);
        r.mArgIndex[a] = mNumberCount++;
      }
    }
    // Counted only when its arguments are stored, so a rule given up above leaves its slot to the
    // next one, though pool entries it already took stay used.
    ++mRuleCount;
  });
}

void CameraDirector::ParseScriptList(const char* text, s32 size) {
  ForEachLine(text, size, [&](const char* line) {
    ScriptListEntry e{};
    // The widths are one less than the fields of ScriptListEntry, leaving room for the ending
    // zero. A line with fewer than three words is skipped.
    if (std::sscanf(line, "%31s %63s %63s", e.mName, e.mScript, e.mData) != 3) return;
    if (mScriptCount >= kMaxScripts) {
      DebugPrintf("CameraDirector: no room for script '%s'\n", e.mName);
      return;
    }
    mScripts[mScriptCount++] = e;
  });
}

void CameraDirector::ReadFile(const char* path, bool rules) {
  cRESOURCE file;
  if (file.Open(path, nullptr, nullptr, cRESOURCE::kAcceptReopen) <= 0 || !file.mpData) {
    if (file.IsLoaded()) file.Close();
    return;  // a missing file adds nothing
  }
  const auto* text = static_cast<const char*>(file.mpData);
  if (rules) {
    ParseRules(text, file.GetSize());
  } else {
    ParseScriptList(text, file.GetSize());
  }
  file.Close();
}

// The lists are read before the views are made, since each listed script becomes a view. The order
// of AddView calls matters: on equal scores the earlier view wins.
void CameraDirector::Init() {
  mPlayer.Init();
  mViewCount = 0;
  mRuleCount = mNameCount = mNumberCount = mScriptCount = 0;
  ReadFile("Scripts//CCamRule.txt", true);
  ReadFile("Cameras//TCamRule.txt", true);
  ReadFile("Scripts//CScrList.txt", false);
  ReadFile("Cameras//TScrList.txt", false);
  if (mGameBreakerData.Open(kGameBreakerCameraData, nullptr, nullptr, cRESOURCE::kAcceptReopen) > 0 &&
      mGameBreakerData.mpData) {
    // A non-null result is the reason for refusal. On success the file stays open until Clean,
    // because mpGameBreakerCameras points into its data.
    if (const char* why = RelocateScriptCameraFile(static_cast<u8*>(mGameBreakerData.mpData),
                                                   static_cast<u32>(mGameBreakerData.GetSize()))) {
      DebugPrintf("CameraDirector: %s refused: %s\n", kGameBreakerCameraData, why);
      mGameBreakerData.Close();
    } else {
      mpGameBreakerCameras = static_cast<const ScriptCameraFileHeader*>(mGameBreakerData.mpData);
    }
  } else if (mGameBreakerData.IsLoaded()) {
    mGameBreakerData.Close();
  }
  AddView("gamebreakercam", DirectorViewKind::kGameBreakerScript, nullptr, 0.0f, 0);
  for (s32 i = 0; i < mScriptCount; ++i) {
    AddView(mScripts[i].mName, DirectorViewKind::kListedScript, nullptr, 0.0f, 0);
    // At most 21 of the 108 slots are taken here, so AddView cannot have dropped the view and the
    // last slot is this script's.
    mViews[mViewCount - 1].mpEntry = &mScripts[i];
  }
  AddView("CurrentGameView", DirectorViewKind::kGameView, nullptr, 0.0f, 0);
  AddView("ChaseGameView", DirectorViewKind::kGameView, nullptr, 0.0f, 3);
  // Views below this count last until Clean; those from it upwards are rebuilt by each Update.
  mFixedCount = mViewCount;
  // With the pits on the left, the first listed script that uses the pit camera data is loaded so
  // that its cameras can be mirrored in x. The break keeps it to one load and one mirroring when
  // several entries name that data.
  if (gCameraQueries.mPitsOnLeft && gCameraQueries.mPitsOnLeft()) {
    for (s32 i = 0; i < mScriptCount; ++i) {
      if (std::strcmp(mScripts[i].mData, kPitCameraData) != 0) continue;
      if (mPlayer.Load(mScripts[i].mScript, mScripts[i].mData)) mPlayer.MirrorCamerasX();
      break;
    }
  }
  mStageHandler.mpOwner = this;
  ChainAll(mChains);
  Reset();
}

// Forgetting the last camera means that nothing is held over and that the next chosen camera
// counts as a new shot.
void CameraDirector::Reset() {
  mViewCount = mFixedCount;
  mChosen = -1;
  mPrevious = CameraDirectorView{};
  mpChosenCamera = nullptr;
  mpLastCamera = nullptr;
  mNewShot = false;
  mPlayer.Reset();
  mGameBreakerStage = -1;
  mGameBreakerActive = 0;
  mPitSwitch.mActive = mPitSwitch.mCamera = 0;
  PlayerWonRaceFlag = 0;
  for (s32 c = 0; c < kCarCount; ++c) {
    mStopped[c] = mLeaving[c] = 0;
    mStoppedTime[c] = mSpeed[c] = 0.0f;
  }
}

void CameraDirector::Clean() {
  UnchainAll(mChains);
  // The player goes before the game-breaker data is closed, since RunGameBreakerView gives it
  // cameras from that data.
  mPlayer.Unload();
  mpGameBreakerCameras = nullptr;
  if (mGameBreakerData.IsLoaded()) mGameBreakerData.Close();
  mViewCount = mFixedCount = 0;
  mRuleCount = mNameCount = mNumberCount = mScriptCount = 0;
}

// Keeps the array's address, not a copy, so the array must outlive its use by Update; count must
// be 0 if cameras is null.
void CameraDirector::SetCameras(COOPCameraBase* const* cameras, s32 count, COOPCameraBase* heli) {
  mpCameras = cameras;
  mCameraCount = count;
  mpHeli = heli;
}

void CameraDirector::SetPitCameras(COOPCameraBase* const* cameras, s32 count) {
  mpPitCameras = cameras;
  mPitCameraCount = count;
}

COOPCameraBase* CameraDirector::SwitchedPitCamera() const {
  if (!mPitSwitch.mActive || !mpPitCameras || mPitSwitch.mCamera < 0 || mPitSwitch.mCamera >= mPitCameraCount)
    return nullptr;
  return mpPitCameras[mPitSwitch.mCamera];
}

// Tells whether the running shot resists a better score; Update also demands that the camera is
// still valid. Stopped time holds any camera. Otherwise the helicopter holds for its first 3 s,
// and static and travelling cameras go by their flags, where held-while-valid is tested before the
// 3 s limit.
bool CameraDirector::Held(COOPCameraBase* camera) const {
  if (COOPCameraBase::sTimeScale == 0.0f) return true;
  if (camera->mKind == OopCameraKind::kHelicopter) return camera->mTimeOnCamera <= kHoldSeconds;
  if (camera->mKind != OopCameraKind::kStatic && camera->mKind != OopCameraKind::kTravelling) return false;
  if (camera->mRecord.mFlags & kTvcHeldWhileValid) return true;
  if (camera->mRecord.mFlags & kTvcHeldFirstSeconds) return camera->mTimeOnCamera <= kHoldSeconds;
  return false;
}

// Follows each car through its stop: below 0.5 m/s it is stopped and its time grows; at 0.5 or
// more it turns to leaving, which stays set until it is out of the pits. Outside the pits all four
// values are 0. Must run before the rules are weighed, as they read these arrays.
void CameraDirector::RefreshPits(s32 focus, const DirectorCars& cars) {
  for (s32 c = 0; c < kCarCount; ++c) {
    // An active pit camera switch counts the focus car as in the pits even where its lane flag is
    // not set.
    const bool inPit = (cars.mInPitLane && cars.mInPitLane[c]) || (mPitSwitch.mActive && c == focus);
    mSpeed[c] = cars.mVelocity ? Length(Xyz(cars.mVelocity[c])) : 0.0f;
    if (!inPit) {
      mStopped[c] = mLeaving[c] = 0;
      mStoppedTime[c] = mSpeed[c] = 0.0f;
      continue;
    }
    if (mSpeed[c] < kStoppedSpeed) mStopped[c] = 1;
    if (mStopped[c]) {
      mStoppedTime[c] += kTick;
      if (mSpeed[c] >= kStoppedSpeed) {
        mStopped[c] = 0;
        mLeaving[c] = 1;
      }
    } else {
      mStoppedTime[c] = 0.0f;
    }
  }
}

// Searches only this tick's cameras, so it tells whether the named camera is valid now, whatever
// its score.
bool CameraDirector::CandidateNamed(const char* name) const {
  for (s32 i = mFixedCount; i < mViewCount; ++i)
    if (mViews[i].mKind == DirectorViewKind::kOutOfPlay && std::strcmp(mViews[i].mName, name) == 0) return true;
  return false;
}

// Returns the factor for the rule's weight: 1 when met and 0 when not, except the racing-line
// test, which returns -1.
f32 CameraDirector::Condition(const CameraRule& r, s32 focus, const DirectorCars& cars) const {
  auto number = [&](s32 a) { return mNumbers[r.mArgIndex[a]]; };
  auto flag = [](bool b) { return b ? 1.0f : 0.0f; };
  switch (r.mCondition) {
    case kRulePresCamValidOnTrackCam:
      return flag(CandidateNamed(mNames[r.mArgIndex[0]]));
    case kRuleFocusCarOffRaceline: {
      const f32 t = number(0);
      // The threshold's sign picks the side. With threshold 4 and weight 30, a lateral offset of 5
      // adds 30 and one of 3 takes 30 away; with threshold -4, an offset of -5 adds 30.
      return (t < 0.0f ? cars.mFocusLateral < t : cars.mFocusLateral > t) ? 1.0f : -1.0f;
    }
    case kRulePlayerWonRace:
      return flag(PlayerWonRaceFlag != 0);
    case kRuleFocusCarInPitLane:
      return flag((cars.mInPitLane && cars.mInPitLane[focus]) || (mPitSwitch.mActive != 0));
    case kRuleFocusCarStoppedInPits:
      return flag(mStopped[focus] && (number(0) == -1.0f || number(0) <= mStoppedTime[focus]));
    case kRuleFocusCarLeavingPits:
      return flag(mLeaving[focus] && (number(0) == -1.0f || number(0) <= mSpeed[focus]));
    case kRuleGameBreakerCamScriptActive: {
      char name[32] = {};
      f32 frame[16];
      const s32 state =
          gCameraQueries.mGameBreakerCamera ? gCameraQueries.mGameBreakerCamera(name, sizeof name, frame) : 0;
      const bool script = (state & kGameBreakerReplaying) && (state & kGameBreakerScriptMode);
      return flag(script && r.mArgCount > 0 && std::strcmp(name, mNames[r.mArgIndex[0]]) == 0);
    }
    case kRuleGameBreakerStage: {
      const bool stage = number(1) == kAnyStage || number(1) == static_cast<f32>(mGameBreakerStage);
      // A first argument of 1 asks for an active game breaker, any other value for an inactive
      // one.
      return flag((number(0) == 1.0f ? mGameBreakerActive != 0 : mGameBreakerActive == 0) && stage);
    }
    default:
      // The development debug flag is never set, and the cameras have no query of the AI's
      // parked-in-garage behaviour.
      return 0.0f;
  }
}

void CameraDirector::Update(const Vec4& subject, s32 offSurface, s32 inPitLane, s32 company, s32 focus,
                            const DirectorCars& cars) {
  // focus indexes the per-car arrays below, so a value out of range falls back to car 0.
  if (focus < 0 || focus >= kCarCount) focus = 0;
  RefreshPits(focus, cars);
  mViewCount = mFixedCount;
  for (s32 i = 0; i < mCameraCount; ++i) {
    COOPCameraBase* c = mpCameras[i];
    if (c->IsValid(subject, offSurface, inPitLane, company))
      AddView(c->mRecord.mName, DirectorViewKind::kOutOfPlay, c, kCameraStartScore, 0);
  }
  if (mpHeli) AddView("HeliCam", DirectorViewKind::kOutOfPlay, mpHeli, kHeliStartScore, 0);
  // Lasting views start each tick from 0, so only rules can lift them above 0, which winning
  // requires.
  for (s32 i = 0; i < mFixedCount; ++i) mViews[i].mScore = 0.0f;
  for (s32 r = 0; r < mRuleCount; ++r) {
    const CameraRule& rule = mRules[r];
    for (s32 i = 0; i < mViewCount; ++i) {
      if (std::strcmp(mViews[i].mName, rule.mViewName) != 0) continue;
      mViews[i].mScore += rule.mWeight * Condition(rule, focus, cars);
      // A rule counts for the first view of its name only, even if a later view shares it.
      break;
    }
  }

  mChosen = -1;
  // Two maxima are kept: mChosen over all views, chosenCamera over out-of-play cameras alone. With
  // a game view at 80 and a camera at 50, the game view is chosen while the camera is still
  // tracked. The strict comparison favours the earlier view on a tie and rules out scores of 0 or
  // less.
  f32 best = 0.0f, bestCamera = 0.0f;
  COOPCameraBase* chosenCamera = nullptr;
  for (s32 i = 0; i < mViewCount; ++i) {
    const CameraDirectorView& v = mViews[i];
    if (v.mScore > best) {
      best = v.mScore;
      mChosen = i;
    }
    if (v.mKind == DirectorViewKind::kOutOfPlay && v.mScore > bestCamera) {
      bestCamera = v.mScore;
      chosenCamera = v.mpCamera;
    }
  }
  // Room is tested first so that AddView surely appends and the last slot is the pit view.
  COOPCameraBase* pit = mViewCount < kMaxViews ? SwitchedPitCamera() : nullptr;
  if (pit) {
    // The pit-stop script's shot wins over the rules and over a held camera while it is on.
    AddView(pit->mRecord.mName, DirectorViewKind::kOutOfPlay, pit, kCameraStartScore, 0);
    mChosen = mViewCount - 1;
    chosenCamera = pit;
  } else if (mpLastCamera && Held(mpLastCamera) && mpLastCamera->IsValid(subject, offSurface, inPitLane, company)) {
    chosenCamera = mpLastCamera;
  }
  // Having no camera is not a new shot, and mpLastCamera then keeps its value, so coming back to
  // the same camera does not start one either.
  mNewShot = chosenCamera != mpLastCamera && chosenCamera != nullptr;
  if (mNewShot) {
    chosenCamera->mNewShot = 1;
    chosenCamera->mTimeOnCamera = 0.0f;
  }
  mpChosenCamera = chosenCamera;
  if (chosenCamera) mpLastCamera = chosenCamera;
  RunChosenView();
}

// Names must match in case. When it returns false, *position is left unwritten.
bool CameraDirector::GameBreakerCameraPosition(const char* name, const f32 frame[16], Vec4* position) const {
  if (!mpGameBreakerCameras || !name) return false;
  const ScriptCamera* cameras = mpGameBreakerCameras->mCameras.Get();
  for (u32 i = 0; i < mpGameBreakerCameras->mCameraCount; ++i) {
    if (std::strcmp(cameras[i].mName, name) != 0) continue;
    const Vec4 p = V4(cameras[i].mPosition[0], cameras[i].mPosition[1], cameras[i].mPosition[2], 1.0f);
    Mat4 m;
    std::memcpy(static_cast<void*>(&m), frame, sizeof m);
    *position = TransformPoint(p, m);
    return true;
  }
  return false;
}

// The game breaker's replay films with its own cameras: a named camera stands in the replay's
// working frame (the player car's frame at the trigger) and is held; a script name follows the
// camera group of that name. A new choice of the replay starts its shot again.
void CameraDirector::RunGameBreakerView(bool entered) {
  char name[32] = {};
  f32 frame[16];
  const s32 state = gCameraQueries.mGameBreakerCamera ? gCameraQueries.mGameBreakerCamera(name, sizeof name, frame) : 0;
  if (entered) {
    mPlayer.Reset();
    mPlayer.UseCameraData(mpGameBreakerCameras);
    // Clearing the shown name makes the replay's current choice start afresh after another view
    // has used the player.
    mGameBreakerShown[0] = 0;
  }
  // Done before the early return, so the player gets the current frame each tick, even while the
  // same shot runs on.
  std::memcpy(&mGameBreakerFrame, frame, sizeof frame);
  mPlayer.SetPlayerCarFrame(&mGameBreakerFrame);
  if (!(state & kGameBreakerReplaying) || name[0] == 0 || std::strcmp(name, mGameBreakerShown) == 0) return;
  std::memcpy(mGameBreakerShown, name, sizeof mGameBreakerShown);
  char script[80];
  if (state & kGameBreakerScriptMode)
    std::snprintf(script, sizeof script, "splinecam %s %d\n", name, kGameBreakerSplineSeconds);
  else
    std::snprintf(script, sizeof script, "fixedcam %s %d\n", name, kGameBreakerHoldSeconds);
  mPlayer.LoadScriptFromMem(script, static_cast<s32>(std::strlen(script)));
  mPlayer.Reset();
  // Set again after Reset, so the new script starts in this tick's frame.
  mPlayer.SetPlayerCarFrame(&mGameBreakerFrame);
}

void CameraDirector::RunChosenView() {
  const CameraDirectorView* chosen = Chosen();
  // With nothing chosen the kind is 0, which matches no enumerator, so no script branch runs.
  const DirectorViewKind kind = chosen ? chosen->mKind : DirectorViewKind{};
  const bool wasScript =
      mPrevious.mKind == DirectorViewKind::kGameBreakerScript || mPrevious.mKind == DirectorViewKind::kListedScript;
  const bool isScript = kind == DirectorViewKind::kGameBreakerScript || kind == DirectorViewKind::kListedScript;
  if (wasScript || isScript) mPlayer.ResetEffects(0);
  if (kind == DirectorViewKind::kGameBreakerScript)
    RunGameBreakerView(mPrevious.mKind != DirectorViewKind::kGameBreakerScript);
  // Loads only on entering a listed script or changing to another one; loading each tick would
  // restart it. Comparing addresses is enough, as each entry keeps its place in mScripts.
  if (kind == DirectorViewKind::kListedScript &&
      (mPrevious.mKind != DirectorViewKind::kListedScript || mPrevious.mpEntry != chosen->mpEntry)) {
    mPlayer.Reset();
    mPlayer.Load(chosen->mpEntry->mScript, chosen->mpEntry->mData);
    mPlayer.Reset();
  }
  // A copy, not a pointer, because the next Update overwrites the slots of mViews.
  mPrevious = chosen ? *chosen : CameraDirectorView{};
}
