/*
 * Plays a camera script: each Update runs the commands that have fallen due, works out the view of
 * the current shot, publishes it as a PLAYER_CAMERA_UPDATED message, steps the timed effects and
 * then advances the clock. Commands are read straight from the text as time reaches them, so the
 * cursor, the clock and the time of the next command together are the playback position. Shots
 * point into the loaded camera data, so Reset has to follow a change of data before the next
 * Update. The clock step, frames and last view lie in gScriptShared, which is common to all
 * players.
 */
#include "cameras/script_player.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bridge/bridge_records.h"
#include "cameras/camera_maths.h"
#include "cameras/camera_queries.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "physics/rigid_body.h"

// The two hook tables hold function pointers that may be unset; the code below tests a hook before
// calling it, so a new call needs the same test.
ScriptPlayerQueries gScriptPlayerQueries;
ScriptEffectLinks gScriptEffectLinks;
ScriptShared gScriptShared;
// Indexed by the round number and used for both the script and the data file name of a circuit, so
// the order matters as much as the spelling.
const char* const kCircuitIntroNames[kCircuitIntroCount] = {"melb",   "sepang", "inter", "imol", "barc",  "a1ri",
                                                            "monaco", "mont",   "nurb",  "silv", "magny", "hock",
                                                            "hung",   "spa",    "monza", "indy", "suzuka"};

namespace {

constexpr u32 kScriptViewFlags = 4u << 1;  // view class 4, bit 0 clear
constexpr f32 kNearClip = 0.05f;
constexpr f32 kTrackRaise = 0.5f;
constexpr f32 kGridRaise = 0.5f;
// An animation started by a script is sent again each step until this long after its start time.
constexpr f32 kAnimationSeconds = 4.0f;
constexpr s32 kStartLightCount = 5;
// The shake disturbs a point this far along the view direction, so noise of about one unit there
// turns the camera by about 1/2000 of a radian.
constexpr f32 kShakeReach = 2000.0f;
// Added once per shaken picture, not per second, so the speed of the shake follows the rate of
// Update.
constexpr f32 kNoiseStep = 0.05f;
constexpr f32 kDegrees = 3.14159265f / 180.0f;

// The grid walk: the generated cameras stand in the grid frame (the start-light camera, which looks
// up the track at the gantry; a grid-frame camera has its z negated, so they stand down the grid
// behind it), one a spacing further down the grid than the last, raised by the height factor and
// looking down at the grid two spacings further on. The announced slot runs this far ahead of the
// path parameter's slot.
constexpr f32 kWalkSpacing = 5.0f, kWalkSpacingRound15 = 6.0f;
constexpr f32 kWalkHeight = 1.3f, kWalkHeightRound16 = 1.2f;
constexpr f32 kWalkLookDrop = 4.0f;  // the target lies this many height factors below the frame
constexpr s32 kWalkLookAhead = 2;    // spacings
constexpr s32 kWalkSlotLead = 3;
// Both are compared with the same round number that indexes kCircuitIntroNames, where 15 is "indy"
// and 16 is "suzuka".
constexpr s32 kWideSpacingRound = 15, kLowHeightRound = 16;

// The time lapse: cloud cover from the noise at the cloud clock, which moves this much a step.
constexpr f32 kCloudTimeStep = 0.01f;
constexpr f32 kCloudCoverPower = 0.75f;
const Vec4 kDefaultLapseSun = Normalised(V4(0.0f, -0.89f, 0.45f));

// The direction of a heading and an elevation in degrees.
Vec4 SunDirection(f32 heading, f32 elevation) {
  // Heading 0 points along +z and heading 90 along +x, while a positive elevation raises y:
  // heading 90 with elevation 0 gives (1, 0, 0).
  const f32 h = heading * kDegrees, e = elevation * kDegrees;
  return V4(std::sin(h) * std::cos(e), std::sin(e), std::cos(h) * std::cos(e));
}
void SendSun(const Vec4& d) {
  if (!gScriptEffectLinks.mSunDirection) return;
  const f32 direction[4] = {d.x, d.y, d.z, 0.0f};
  gScriptEffectLinks.mSunDirection(direction);
}
// Falls back to the default sun both when the hook is unset and when it reports that it has no
// direction.
Vec4 CircuitSun() {
  f32 d[4];
  if (gScriptEffectLinks.mCircuitSun && gScriptEffectLinks.mCircuitSun(d)) return V4(d[0], d[1], d[2]);
  return kDefaultLapseSun;
}

// The fallback stands in for an unset hook, so each caller picks the answer that lets the script
// carry on without its owner's help.
s32 Query(s32 (*q)(), s32 fallback) { return q ? q() : fallback; }
s32 PlayerCar() { return Query(gScriptPlayerQueries.mPlayerCar, 0); }

Vec4 Lerp(const Vec4& a, const Vec4& b, f32 f) { return a * (1.0f - f) + b * f; }
f32 Lerp(f32 a, f32 b, f32 f) { return a * (1.0f - f) + b * f; }

// A grid walk stops the shared clock; whatever rewinds or ends the script starts it again.
void RestartStoppedClock() {
  // A step of exactly 0 is the mark of a stopped clock, so a running clock keeps its step. At a
  // render rate of 50 the restored step is 0.02 s; without a usable rate the default of
  // ScriptShared is taken.
  if (gScriptShared.mStep != 0.0f) return;
  const f32 rate = Kernel::GetRate(kKernelTaskRender);
  gScriptShared.mStep = rate > 0.0f ? 1.0f / rate : ScriptShared{}.mStep;
}

// The look-at basis of a direction with the world up (roll 0): rows right, up, forward.
Mat4 LookBasis(const Vec4& direction) {
  const Vec4 forward = Normalised(Xyz(direction));
  // World up crossed with forward: for a direction of (0, 0, 1) this gives right (1, 0, 0) and
  // then up (0, 1, 0). A vertical direction makes the product zero, which can't be normalised, so
  // the x axis takes its place.
  Vec4 right = Cross(V4(0, 1, 0), forward);
  right = LengthSq(right) > 0.0f ? Normalised(right) : V4(1, 0, 0);
  const Vec4 up = Cross(forward, right);
  Mat4 m = Identity4();
  m.r[0] = right;
  m.r[1] = up;
  m.r[2] = forward;
  return m;
}
cQuat LookOrientation(const Vec4& direction) { return cQuat::FromMatrix(LookBasis(direction)); }

// Cubic Hermite through p1 and p2 with the tangents of the neighbours.
Vec4 Hermite(const Vec4& p0, const Vec4& p1, const Vec4& p2, const Vec4& p3, f32 u) {
  const f32 u2 = u * u, u3 = u2 * u;
  // Each tangent is half the chord between the neighbours on either side, so two segments that
  // meet at a point share its tangent and the path has no kink there. The weights give p1 at u = 0
  // and p2 at u = 1.
  const Vec4 m1 = (p2 - p0) * 0.5f, m2 = (p3 - p1) * 0.5f;
  return p1 * (2 * u3 - 3 * u2 + 1) + m1 * (u3 - 2 * u2 + u) + p2 * (-2 * u3 + 3 * u2) + m2 * (u3 - u2);
}

// One-dimensional lattice value noise, three octaves.
f32 Lattice(s32 i) {
  // The hash works on unsigned values because it relies on wrap-around, and because negative
  // lattice points have to be shifted too. The mask keeps 31 bits, so the result runs from 1 (v =
  // 0) through 0 (v = 2^30) down to -1.
  const u32 k = static_cast<u32>(i) ^ (static_cast<u32>(i) << 13);
  const u32 v = (k * (k * k * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
  return 1.0f - static_cast<f32>(v) / 1073741824.0f;
}
f32 SmoothLattice(f32 x) {
  // floor rather than a plain cast, which would round negative x towards zero and make t negative.
  const f32 fl = std::floor(x);
  const s32 i = static_cast<s32>(fl);
  const f32 t = x - fl;
  const f32 v0 = Lattice(i - 1), v1 = Lattice(i), v2 = Lattice(i + 1), v3 = Lattice(i + 2);
  // A cubic through four neighbouring lattice values: t = 0 gives v1, and at t = 1 the terms add
  // up to v2, so adjoining cells meet. Between the points the curve may overshoot the range of
  // Lattice.
  const f32 p = (v3 - v2) - (v0 - v1), q = (v0 - v1) - p, r = v2 - v0;
  return ((p * t + q) * t + r) * t + v1;
}
f32 Noise(f32 t) {
  // The offsets read the octaves from different stretches of the lattice, so their peaks don't
  // coincide at t = 0. The amplitudes 1, 0.5 and 0.25 are not scaled back to a sum of one, so the
  // result can pass 1 and callers that need a fraction must clamp it.
  constexpr f32 kOffsets[3] = {0.0f, 101.0f, 1039.0f};
  f32 sum = 0.0f, amplitude = 1.0f, frequency = 1.0f;
  for (f32 offset : kOffsets) {
    sum += amplitude * SmoothLattice(t * frequency + offset);
    amplitude *= 0.5f;
    frequency *= 2.0f;
  }
  return sum;
}
// Three distant stretches of the same noise serve as axes that move independently of each other.
Vec4 NoiseVector(f32 t) { return V4(Noise(t), Noise(t + 14503.0f), Noise(t + 50021.0f)); }

void SendDriverAnimationsOff() {
  s32 zero[4] = {};
  gpMessageChains->ExecuteChain(DRIVER_ANIMATION_BEGIN, zero);
}

}  // namespace

// The player owns mpScript, its private copy of the text made by LoadScriptFromMem.
ScriptPlayer::~ScriptPlayer() { delete[] mpScript; }

void ScriptPlayer::Init() {
  mpCameras = nullptr;
  mpGroups = nullptr;
  mCameraCount = mGroupCount = 0;
  mpCursor = mpLoop = nullptr;
  mFadeColour = kSymbolBlack;
  mFadeOut = mFadeIn = 0.5f;
  mpPlayerCarFrame = nullptr;
  const f32 rate = Kernel::GetRate(kKernelTaskRender);
  if (rate > 0.0f) gScriptShared.mStep = 1.0f / rate;
}

void ScriptPlayer::ClearTriggers() {
  // A negative time means "not armed": Effects tests each of these for being at least 0 before it
  // compares it with the clock.
  mSoundTime = mAnimationTime = mLightsNext = -1.0f;
  mLightsCount = 0;
}

void ScriptPlayer::Reset() {
  // Rewinds the text that is already loaded and drops the pointers to cameras and groups, so it
  // serves both to replay a script and to make a change of camera data take effect cleanly.
  mpCursor = mpScript;
  mpLoop = nullptr;
  mClock = mNextTime = mShotStart = mShotDuration = mShotEnd = 0.0f;
  mMode = kShotNone;
  mpA = mpB = nullptr;
  mpGroup = nullptr;
  mNewShot = 0;
  ClearTriggers();
  // Lets FadeInLength give the opening shot its own fade; Effects clears the flag once that fade
  // has run out.
  mFirstShotFade = 1;
  mFlipSymbol = kSymbolNone;
  mTrack = mFocus = 0;
  mShake = 0.0f;
  mNoiseTime = 0.0f;
  mFinishedOnce = false;
  gScriptShared.mScriptFrame = Identity4();
  gScriptShared.mBlur = ScriptShared::kNoBlur;
  gScriptShared.mFinished = 0;
  mState = 0;
  mFinished = 0;
  mIntroFinished = 0;
  mMirror = gCameraQueries.mPitsOnLeft ? gCameraQueries.mPitsOnLeft() : 0;
  // A grid walk stops the clock of every player; a rewound script runs again.
  RestartStoppedClock();
  mWalkParameter = 0.0f;
  mWalkAnnounced = mWalkDelay = 0;
  mLapseStart = 0.0f;
  mLapseEnd = -1.0f;
  mLapseRate = 1.0f;
  mCloudTime = 0.0f;
  mLapseSun[0] = mLapseSun[1] = kDefaultLapseSun;
  mLapseSunSet = false;
  // Has to come while mHelmetDuration still tells whether a helmet is out, since HelmetOff sends
  // its message on the strength of that.
  HelmetOff();
  mpHelmetGroup = nullptr;
  if (gScriptEffectLinks.mOverridesOff) gScriptEffectLinks.mOverridesOff();
}

void ScriptPlayer::LoadIntro() {
  // Wet stays 0 for anything but a quick race; kScriptAnimScript uses it to choose the "_wet"
  // version of a car script.
  mWet = 0;
  if (Query(gScriptPlayerQueries.mQuickRaceMode, 0)) {
    mWet = Query(gScriptPlayerQueries.mQuickRaceWet, 0);
    LoadIntroPair("IntroTest/QRIntro.txt", "IntroTest/QRIntro.pc");
  } else {
    LoadIntroPair("IntroTest/GPIntro.txt", "IntroTest/GPIntro.pc");
  }
}

void ScriptPlayer::LoadCircuitIntro() {
  const s32 round = Query(gScriptPlayerQueries.mRoundNumber, 0);
  if (round < 0 || round >= kCircuitIntroCount) {
    DebugPrintf("ScriptPlayer: round %d has no circuit introduction\n", round);
    return;
  }
  char script[64], data[64];
  // The text has a "GP" before the circuit name and the data has not: round 0 loads
  // IntroTest/GPmelb.txt with IntroTest/melb.pc.
  std::snprintf(script, sizeof script, "IntroTest/GP%s.txt", kCircuitIntroNames[round]);
  std::snprintf(data, sizeof data, "IntroTest/%s.pc", kCircuitIntroNames[round]);
  LoadIntroPair(script, data);
}

bool ScriptPlayer::LoadIntroPair(const char* scriptPath, const char* dataPath) {
  // A pair that is still loaded is not read again; just the cursor and the loop mark go back. The
  // clock and the current shot are left alone, so a full restart still needs Reset.
  if (mpScript && mDataFile.IsLoaded() && std::strcmp(mIntroScript, scriptPath) == 0 &&
      std::strcmp(mIntroData, dataPath) == 0) {
    mpCursor = mpScript;
    mpLoop = nullptr;
    return true;
  }
  const bool ok = Load(scriptPath, dataPath);
  if (ok) {
    // The names are stored after Load, because the loading methods blank them. That way a load by
    // another route, or a failed one, can't be mistaken for this pair.
    std::snprintf(mIntroScript, sizeof mIntroScript, "%s", scriptPath);
    std::snprintf(mIntroData, sizeof mIntroData, "%s", dataPath);
  }
  return ok;
}

bool ScriptPlayer::LoadData(const char* dataPath) {
  mIntroScript[0] = mIntroData[0] = 0;
  cRESOURCE data;
  if (data.Open(dataPath, nullptr, nullptr, cRESOURCE::kAcceptReopen) <= 0 || !data.mpData) {
    DebugPrintf("ScriptPlayer Load FAILED - %s\n", dataPath);
    if (data.IsLoaded()) data.Close();
    return false;
  }
  // Relocation returns null on success and otherwise the reason for refusing. It works on the
  // local resource, so a file that can't be opened or is refused leaves the current cameras in
  // place.
  if (const char* why = RelocateScriptCameraFile(static_cast<u8*>(data.mpData), static_cast<u32>(data.GetSize()))) {
    DebugPrintf("ScriptPlayer: %s refused: %s\n", dataPath, why);
    data.Close();
    return false;
  }
  if (mDataFile.IsLoaded()) mDataFile.Close();
  // From here the member holds the open file, and the camera and group lists point into it until
  // it is closed. mpA, mpB, mpGroup and mpHelmetGroup may still point into the previous file;
  // Reset clears them.
  mDataFile = data;
  UseCameraData(static_cast<const ScriptCameraFileHeader*>(mDataFile.mpData));
  return true;
}

void ScriptPlayer::UseCameraData(const ScriptCameraFileHeader* h) {
  mIntroScript[0] = mIntroData[0] = 0;
  // The lists are views into the image, not copies, so the image has to outlive their use. A null
  // header leaves empty lists, in which the searches find nothing.
  mpCameras = h ? h->mCameras.Get() : nullptr;
  mpGroups = h ? h->mGroups.Get() : nullptr;
  mCameraCount = h ? h->mCameraCount : 0;
  mGroupCount = h ? h->mGroupCount : 0;
}

bool ScriptPlayer::Load(const char* scriptPath, const char* dataPath) {
  // The script is loaded even if the camera data failed, but the result is then false; true means
  // that both arrived.
  bool ok = LoadData(dataPath);
  cRESOURCE script;
  if (script.Open(scriptPath, nullptr, nullptr, cRESOURCE::kAcceptReopen) <= 0 || !script.mpData) {
    DebugPrintf("ScriptPlayer Load FAILED - %s\n", scriptPath);
    if (script.IsLoaded()) script.Close();
    return false;
  }
  LoadScriptFromMem(static_cast<const char*>(script.mpData), script.GetSize());
  script.Close();
  return ok;
}

s32 ScriptPlayer::LoadScriptFromMem(const char* text, s32 length) {
  mIntroScript[0] = mIntroData[0] = 0;
  if (!text) {
    DebugPrintf("ScriptPlayer::LoadScriptFromMem FAILED. NULL DATA\n");
    return 0;
  }
  if (length < 0) length = 0;
  // One byte more than the text for the closing zero, which ReadScriptCommand needs to find the
  // end. The copy is filled before the old script is freed, so the text passed in may even be the
  // current one.
  char* copy = new char[static_cast<size_t>(length) + 1];
  std::memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = 0;
  delete[] mpScript;
  mpScript = copy;
  mpCursor = mpScript;
  mpLoop = nullptr;
  return 1;
}

s32 ScriptPlayer::LoadDataFromMem(void* image, u32 size) {
  mIntroScript[0] = mIntroData[0] = 0;
  if (!image) {
    DebugPrintf("ScriptPlayer::LoadDataFromMem FAILED. NULL DATA");
    return 0;
  }
  // The image is relocated in place and used where it lies, so unlike the script text it must stay
  // allocated and unmoved by the caller while the player uses its cameras.
  if (const char* why = RelocateScriptCameraFile(static_cast<u8*>(image), size)) {
    DebugPrintf("ScriptPlayer: camera data refused: %s\n", why);
    return 0;
  }
  UseCameraData(static_cast<const ScriptCameraFileHeader*>(image));
  return 1;
}

const ScriptCamera* ScriptPlayer::FindCamera(const char* name) const {
  // The match is exact, case included, and the first camera of a name wins. A miss makes Execute
  // return false, so the command takes no time and the shot before it stays on.
  for (u32 i = 0; i < mCameraCount; ++i)
    if (std::strcmp(mpCameras[i].mName, name) == 0) return &mpCameras[i];
  DebugPrintf("Can't find camera '%s'\n", name);
  return nullptr;
}

const ScriptCameraGroup* ScriptPlayer::FindCameraGroup(const char* name) const {
  for (u32 i = 0; i < mGroupCount; ++i)
    if (std::strcmp(mpGroups[i].mName, name) == 0) return &mpGroups[i];
  DebugPrintf("Can't find camera group '%s'\n", name);
  return nullptr;
}

ScriptView ScriptPlayer::TransformCamera(const ScriptCamera& c) const {
  // An unknown frame kind, or a player car frame that isn't set, leaves the identity, so the
  // camera is then taken as standing in world space.
  Mat4 frame = Identity4();
  if (c.mFrameKind == kScriptFrameScript) frame = gScriptShared.mScriptFrame;
  if (c.mFrameKind == kScriptFrameGrid) frame = gScriptShared.mGridFrame;
  if (c.mFrameKind == kScriptFramePlayerCar && mpPlayerCarFrame) frame = *mpPlayerCarFrame;
  Vec4 p = V4(c.mPosition[0], c.mPosition[1], c.mPosition[2]);
  Vec4 t = V4(c.mTarget[0], c.mTarget[1], c.mTarget[2]);
  // The script names a side and mMirror holds the answer of the pits query, so "left" flips when
  // mMirror is 0 and "right" when it is set. Just script-frame cameras are flipped, and before the
  // transform, so the mirror plane is that of the frame.
  const bool flipped = (mFlipSymbol == kSymbolLeft && !mMirror) || (mFlipSymbol == kSymbolRight && mMirror);
  if (c.mFrameKind == kScriptFrameScript && flipped) {
    p.x = -p.x;
    t.x = -t.x;
  }
  if (c.mFrameKind == kScriptFrameGrid) {
    p.z = -p.z;
    t.z = -t.z;
  }
  ScriptView v;
  v.mTargetIsPoint = c.mTargetIsPoint;
  // A target point moves with the frame's origin; a direction is just rotated, as adding the
  // translation would spoil it.
  v.mTarget = c.mTargetIsPoint ? TransformPoint(t, frame) : RowTimes3(t, frame);
  v.mPosition = TransformPoint(p, frame);
  if (c.mFrameKind == kScriptFrameGrid) v.mPosition.y += kGridRaise;
  v.mFieldOfView = c.mFieldOfView;
  v.mFocusDistance = c.mFocusDistance;
  return v;
}

ScriptView ScriptPlayer::MoveBetween(const ScriptCamera& a, const ScriptCamera& b, f32 f) const {
  const ScriptView va = TransformCamera(a), vb = TransformCamera(b);
  ScriptView v = va;
  v.mPosition = Lerp(va.mPosition, vb.mPosition, f);
  v.mPosition.w = 1.0f;
  v.mFieldOfView = Lerp(va.mFieldOfView, vb.mFieldOfView, f);
  // The focus lags behind the move: it holds at 5% of the way until f = 0.35, then climbs 2.5
  // times as fast as f and arrives at about f = 0.73. At f = 0.55 it is 0.05 + 0.2 * 2.5 = 0.55 of
  // the way.
  const f32 g = f < 0.35f ? 0.05f : std::fmin(1.0f, 0.05f + (f - 0.35f) * 2.5f);
  v.mFocusDistance = Lerp(va.mFocusDistance, vb.mFocusDistance, g);
  // The first camera decides how both targets are read, so the two ends of a move should have the
  // same kind of target.
  if (va.mTargetIsPoint) {
    v.mTarget = Lerp(va.mTarget, vb.mTarget, f);
  } else {
    // Turning through quaternions keeps the angular speed even and the result of unit length; the
    // forward row of the matrix is the direction again.
    const cQuat q = Slerp(LookOrientation(va.mTarget), LookOrientation(vb.mTarget), f);
    v.mTarget = q.ToMatrix().r[2];
    v.mTarget.w = 0.0f;
  }
  return v;
}

ScriptView ScriptPlayer::SplineAt(const ScriptCameraGroup& group, f32 f) const {
  return SplineOver(mpCameras, group, f);
}

ScriptView ScriptPlayer::SplineOver(const ScriptCamera* cameras, const ScriptCameraGroup& group, f32 f) const {
  const s32 n = group.mCount;
  // The camera list is a parameter so that the grid walk can run its generated cameras through the
  // same curve as the loaded ones.
  if (n <= 0 || !cameras) return ScriptView{};
  auto cam = [&](s32 i) -> const ScriptCamera& { return cameras[group.mCameras[i]]; };
  if (n == 1 || f < 0.0f) return TransformCamera(cam(0));
  if (f >= 1.0f) return TransformCamera(cam(n - 1));
  if (n == 2) return MoveBetween(cam(0), cam(1), f);
  // n cameras make n - 1 equal stretches of f: with 5 cameras f = 0.6 gives 2.4, so the view lies
  // 0.4 of the way from camera 2 to camera 3. The tests for f above keep s + 1 inside the group.
  const s32 s = static_cast<s32>(f * static_cast<f32>(n - 1));
  const f32 u = f * static_cast<f32>(n - 1) - static_cast<f32>(s);
  const ScriptView p1 = TransformCamera(cam(s)), p2 = TransformCamera(cam(s + 1));
  const ScriptView p0 = s > 0 ? TransformCamera(cam(s - 1)) : ScriptView{};
  const ScriptView p3 = s + 2 < n ? TransformCamera(cam(s + 2)) : ScriptView{};
  // The value of a control camera as a vector: position, target and field of view in w.
  auto pack = [](const ScriptView& v, bool target) {
    Vec4 r = target ? v.mTarget : v.mPosition;
    r.w = v.mFieldOfView;
    return r;
  };
  auto curve = [&](bool target) {
    const Vec4 a1 = pack(p1, target), a2 = pack(p2, target);
    // The first and last stretch lack an outer neighbour, so one is made by continuing the line
    // through the pair. The tangent at that end then equals a2 - a1.
    const Vec4 a0 = s > 0 ? pack(p0, target) : a1 * 2.0f - a2;
    const Vec4 a3 = s + 2 < n ? pack(p3, target) : a2 * 2.0f - a1;
    return Hermite(a0, a1, a2, a3, u);
  };
  ScriptView v = p1;
  const Vec4 position = curve(false);
  v.mPosition = V4(position.x, position.y, position.z, 1.0f);
  v.mFieldOfView = position.w;
  if (p1.mTargetIsPoint) {
    v.mTarget = Xyz(curve(true));
  } else {
    v.mTarget = Xyz(Lerp(p1.mTarget, p2.mTarget, u));  // look directions turn linearly between the pair
  }
  v.mFocusDistance = Lerp(p1.mFocusDistance, p2.mFocusDistance, u);
  return v;
}

f32 ScriptPlayer::FollowingEffectTime() const {
  // Works on a copy of the cursor, so looking ahead consumes nothing. It stops at the next camera
  // command or at the end of the text and doesn't follow a loop back to its start.
  const char* cursor = mpCursor;
  f32 sum = 0.0f;
  ScriptCommand c;
  while (ReadScriptCommand(&cursor, &c) && !IsCameraCommand(c.mCommand)) sum += c.mDuration;
  return sum;
}

bool ScriptPlayer::Execute(const ScriptCommand& c) {
  // Returns true if the command's duration is to be added to the time of the next command.
  // Commands without a case of their own, such as the wait, do nothing here and just take up that
  // time.
  const s32 v0 = static_cast<s32>(c.mValues[0]);
  switch (c.mCommand) {
    case kScriptFixedCam:
    case kScriptLookAt:
    case kScriptMoveCam:
    case kScriptSplineCam: {
      if (c.mCommand == kScriptSplineCam) {
        mpGroup = FindCameraGroup(c.mNames[0]);
        if (!mpGroup) return false;
      } else {
        mpA = FindCamera(c.mNames[0]);
        if (!mpA) return false;
        if (c.mCommand == kScriptMoveCam) {
          mpB = FindCamera(c.mNames[1]);
          if (!mpB) return false;
        }
      }
      // The command number itself becomes the mode that Produce switches on. It is set after the
      // lookups, so a missing camera doesn't change the mode.
      mMode = c.mCommand;
      // Counted from the time the command was due, not from the clock: a cut due at 2.00 s but run
      // at 2.01 s still starts at 2.00, so late steps don't add up over a script.
      mShotStart = mNextTime;
      mShotDuration = c.mDuration;
      mNewShot = 1;
      return true;
    }
    case kScriptGridWalk:
      BuildGridWalk();
      mMode = kShotGridWalk;
      mShotStart = mNextTime;
      mShotDuration = c.mDuration;
      mNewShot = 1;
      return true;
    case kScriptTimeLapse:
      mLapseStart = mClock;
      // TimeLapseStep takes over from here and runs until this time; the first cloud cover is sent
      // at once.
      mLapseEnd = mClock + c.mValues[0];
      mLapseRate = c.mValues[1];
      if (gScriptEffectLinks.mCloudOverride) {
        const f32 cover = std::fmin(1.0f, std::pow(std::fabs(Noise(mCloudTime)), kCloudCoverPower));
        gScriptEffectLinks.mCloudOverride(cover, mLapseRate);
      }
      return true;
    case kScriptTlSun:
      // An elevation of -1 means "not given": the start sun then keeps its value, while the end
      // sun becomes that of the circuit.
      if (c.mValues[1] != -1.0f) mLapseSun[0] = SunDirection(c.mValues[0], c.mValues[1]);
      mLapseSun[1] = c.mValues[3] != -1.0f ? SunDirection(c.mValues[2], c.mValues[3]) : CircuitSun();
      mLapseSunSet = true;
      return true;
    case kScriptMoveHelmet:
      mpHelmetGroup = FindCameraGroup(c.mNames[0]);
      if (mpHelmetGroup) {
        mHelmetStart = mClock;
        mHelmetDuration = c.mValues[0];
      }
      return true;
    case kScriptAnimScript: {
      if (mClock == 0.0f && gScriptPlayerQueries.mPrepareGridAnimation) gScriptPlayerQueries.mPrepareGridAnimation();
      char name[2 * kScriptNameMax + 8];
      std::snprintf(name, sizeof name, mWet ? "%s_wet" : "%s", c.mNames[0]);
      if (gScriptPlayerQueries.mPlayCarScript)
        gScriptPlayerQueries.mPlayCarScript(name, gScriptShared.mCurrentCar, c.mValues[0]);
      return true;
    }
    case kScriptStartLoop:
      // The cursor already stands after this line, so a loop resumes with the command that
      // follows.
      mpLoop = mpCursor;
      return true;
    case kScriptSetFade:
      mFadeColour = c.mSymbol;
      mFadeOut = c.mValues[0];
      mFadeIn = c.mValues[1];
      return true;
    case kScriptPlaySound:
      mSoundSymbol = c.mSymbol;
      mSoundTime = mNextTime + c.mValues[0];
      return true;
    case kScriptTrackPc:
      mTrack = c.mSymbol != kSymbolOff;
      return true;
    case kScriptFocusPc:
      mFocus = c.mSymbol != kSymbolOff;
      return true;
    case kScriptSpecRoad:
      gScriptShared.mRoadSpecular = c.mSymbol != kSymbolOff;
      return true;
    case kScriptFlip:
      mFlipSymbol = c.mSymbol;
      return true;
    case kScriptPlayAnim:
      mAnimation = v0;
      mAnimationTime = mClock + c.mValues[1];
      // A start time of 0 marks the gesture as new; see where Effects sends the record.
      mAnimationRecord.mStart = 0.0f;
      return true;
    case kScriptSetBlur:
      // The strength is taken off the no-blur value in steps of 1/127, cut to a whole number: 0.5
      // takes off 63.
      gScriptShared.mBlur = static_cast<u8>(ScriptShared::kNoBlur - static_cast<s32>(c.mValues[0] * 127.0f));
      return true;
    case kScriptShake:
      mShake = c.mValues[0];
      return true;
    case kScriptPlayScript: {
      char script[64], data[64];
      std::snprintf(script, sizeof script, "IntroTest/%s.txt", c.mNames[0]);
      std::snprintf(data, sizeof data, "IntroTest/%s.pc", c.mNames[1]);
      // The first Reset lets go of the shots and the helmet path before Load can close the data
      // they point into; the second starts the new script from time 0. The names come from c,
      // which is the caller's own copy and survives the freeing of the old text.
      Reset();
      Load(script, data);
      Reset();
      return false;  // the new script starts at the next step
    }
    case kScriptSetCar:
      if (c.mSymbol == kSymbolGrid)
        gScriptShared.mCurrentCar = gScriptPlayerQueries.mCarOnGrid ? gScriptPlayerQueries.mCarOnGrid(v0) : v0;
      if (c.mSymbol == kSymbolPlayer) gScriptShared.mCurrentCar = PlayerCar();
      if (c.mSymbol == kSymbolCarNum) gScriptShared.mCurrentCar = v0;
      return true;
    case kScriptDofBlur:
      gScriptShared.mAperture = c.mValues[0];
      return true;
    case kScriptGpAudio: {
      s32 words[2] = {v0, static_cast<s32>(c.mValues[1])};
      gpMessageChains->ExecuteChain(GP_INTRO_PLAY_SEQUENCE, words);
      return true;
    }
    case kScriptStartLights:
      mLightsCount = 0;
      // The first lamp comes on more than one interval after this time, so the delay in the second
      // value is added to the interval in the first.
      mLightsNext = mClock + c.mValues[1];
      mLightsInterval = c.mValues[0];
      return true;
    case kScriptSetTint:
      if (gScriptEffectLinks.mScreenTint)
        gScriptEffectLinks.mScreenTint(c.mValues[0], c.mValues[1], c.mValues[2], c.mValues[3]);
      return true;
    case kScriptHideCars:
    case kScriptShowCars:
      if (gScriptEffectLinks.mVisibleCars) {
        const s32 car = PlayerCar();
        // One bit per car; a car number out of range gives an empty mask rather than an undefined
        // shift.
        const u32 player = car >= 0 && car < kCarCount ? 1u << car : 0u;
        gScriptEffectLinks.mVisibleCars(c.mCommand == kScriptHideCars ? player : kAllCarsVisible);
      }
      return true;
    case kScriptAmbient:
    case kScriptDiffuse:
    case kScriptSkyTint: {
      // A third value of -1 puts the scale back to one.
      const bool unit = c.mValues[2] == -1.0f;
      const f32 rgba[4] = {unit ? 1.0f : c.mValues[0], unit ? 1.0f : c.mValues[1], unit ? 1.0f : c.mValues[2], 1.0f};
      if (c.mCommand == kScriptAmbient && gScriptEffectLinks.mAmbientScale) gScriptEffectLinks.mAmbientScale(rgba);
      if (c.mCommand == kScriptDiffuse && gScriptEffectLinks.mSunScale) gScriptEffectLinks.mSunScale(rgba);
      if (c.mCommand == kScriptSkyTint && gScriptEffectLinks.mSkyTint) gScriptEffectLinks.mSkyTint(rgba);
      return true;
    }
    case kScriptSetSun:
      // A heading and an elevation in degrees, turned by the script frame; -1 as the elevation
      // leaves the override as it is, or with -1 as the heading too returns it to the time
      // lapse's end sun.
      if (c.mValues[1] == -1.0f) {
        if (c.mValues[0] == -1.0f) SendSun(mLapseSun[1]);
        return true;
      }
      SendSun(RowTimes3(SunDirection(c.mValues[0], c.mValues[1]), gScriptShared.mScriptFrame));
      return true;
    default:
      return true;
  }
}

bool ScriptPlayer::RunDueCommands() {
  s32 wraps = 0;
  // Several commands may fall due in one step, so effects with no duration run together with the
  // shot they belong to.
  while (mNextTime <= mClock) {
    ScriptCommand c;
    if (!ReadScriptCommand(&mpCursor, &c)) {
      if (!mpLoop) {
        Finish();
        return false;
      }
      // A loop whose commands take no time would spin for ever: one pass a step.
      if (++wraps > 1) break;
      mpCursor = mpLoop;
      // Times in a loop count from its start again, so the clock and the due time must go back
      // together; otherwise the loop would either run at once or wait out the old time.
      mClock = mNextTime = 0.0f;
      continue;
    }
    // The shot lasts until the next camera command, so the effects and waits between count towards
    // its end: a 3 s shot followed by a 2 s wait ends 5 s after its start. Effects times the
    // fade-out by this.
    if (IsCameraCommand(c.mCommand)) mShotEnd = mNextTime + c.mDuration + FollowingEffectTime();
    if (Execute(c)) mNextTime += c.mDuration;
    // The text, the cursor and the times have all been replaced, so nothing more is read in this
    // step.
    if (c.mCommand == kScriptPlayScript) break;
  }
  return true;
}

void ScriptPlayer::Produce() {
  // Held at 1 once the shot's own duration is over, so a move or spline rests on its last view
  // while waits and effects run on. A shot of no duration goes straight to its end.
  const f32 f = mShotDuration > 0.0f ? std::fmin(1.0f, (mClock - mShotStart) / mShotDuration) : 1.0f;
  ScriptView v;
  switch (mMode) {
    case kShotFixed:
      v = TransformCamera(*mpA);
      break;
    case kShotMove:
      v = MoveBetween(*mpA, *mpB, f);
      break;
    case kShotSpline:
      v = SplineAt(*mpGroup, f);
      break;
    case kShotGridWalk:
      v = GridWalkStep();
      break;
    default:
      return;  // no shot yet, or "lookat": the view keeps its picture
  }
  Publish(v);
}

void ScriptPlayer::BuildGridWalk() {
  Mat4 frame;
  // If the hook is unset or fails, the grid frame already in gScriptShared stays in use.
  if (gScriptPlayerQueries.mGridFrame && gScriptPlayerQueries.mGridFrame(&frame)) gScriptShared.mGridFrame = frame;
  const s32 round = Query(gScriptPlayerQueries.mRoundNumber, 0);
  const f32 spacing = round == kWideSpacingRound ? kWalkSpacingRound15 : kWalkSpacing;
  const f32 height = round == kLowHeightRound ? kWalkHeightRound16 : kWalkHeight;
  mWalkGroup = ScriptCameraGroup{};
  std::snprintf(mWalkGroup.mName, sizeof mWalkGroup.mName, "gridwalk");
  mWalkGroup.mCount = kWalkCameraCount;
  for (s32 i = 0; i < kWalkCameraCount; ++i) {
    ScriptCamera& c = mWalkCameras[i];
    c = ScriptCamera{};
    std::snprintf(c.mName, sizeof c.mName, "gridwalk%d", i);
    const f32 z = static_cast<f32>(i) * spacing;
    const f32 position[4] = {0.0f, height, z, 1.0f};
    // With spacing 5 and height 1.3, camera 2 stands at z = 10 and looks at a point at z = 20 and
    // y = -5.2. TransformCamera then negates both z values and raises the camera, but not the
    // target, by kGridRaise.
    const f32 target[4] = {0.0f, -kWalkLookDrop * height, z + kWalkLookAhead * spacing, 1.0f};
    std::memcpy(c.mPosition, position, sizeof position);
    std::memcpy(c.mTarget, target, sizeof target);
    c.mFieldOfView = kWalkFieldOfView;
    c.mFocusDistance = kWalkLookAhead * spacing;
    c.mFrameKind = kScriptFrameGrid;
    c.mTargetIsPoint = 1;
    mWalkGroup.mCameras[i] = static_cast<u8>(i);
  }
  mWalkParameter = 0.0f;
  mWalkAnnounced = 0;
  mWalkDelay = kWalkStartDelay;
}

ScriptView ScriptPlayer::GridWalkStep() {
  // The walk is the script's last shot: once its fade-in is over the clock stops, and the owner
  // ends the script.
  if (mClock - mShotStart >= FadeInLength()) gScriptShared.mStep = 0.0f;
  const bool ready = Query(gScriptPlayerQueries.mCommentaryReady, 1) != 0;
  if (mWalkDelay > 0) {
    --mWalkDelay;
  } else if (mWalkParameter > 0.0f || ready) {
    mWalkParameter = std::fmin(1.0f, mWalkParameter + kWalkParameterStep);
  }
  const s32 slot = static_cast<s32>(mWalkParameter * static_cast<f32>(kCarCount) + kWalkSlotLead);
  // One driver at most is announced per call. At parameter 0 the slot is 3, so the first three
  // calls announce grid positions 0, 1 and 2, even while the start delay runs.
  if (slot > mWalkAnnounced && mWalkAnnounced < kCarCount) {
    const s32 position = mWalkAnnounced++;
    const s32 car = gScriptPlayerQueries.mCarOnGrid ? gScriptPlayerQueries.mCarOnGrid(position) : position;
    if (gScriptPlayerQueries.mAnnounceDriver) gScriptPlayerQueries.mAnnounceDriver(car);
    DebugPrintf("***** Driver ID = %d\n", car);
  }
  return SplineOver(mWalkCameras, mWalkGroup, mWalkParameter);
}

void ScriptPlayer::Publish(ScriptView v) {
  if (mNewShot) {
    // Counted with the first picture of a shot rather than in Execute, so a new ShotId reaches the
    // receivers together with the new view.
    ++gScriptShared.mShotCounter;
    mNewShot = 0;
  }
  Vec4 direction = v.mTargetIsPoint ? Normalised(Xyz(v.mTarget - v.mPosition)) : Xyz(v.mTarget);
  const Vec4 subject = gScriptShared.mScriptFrame.r[3] + V4(0, kTrackRaise, 0);
  // Tracking replaces the camera's own direction and must come before the shake, which would
  // otherwise be overwritten.
  if (mTrack) direction = Normalised(Xyz(subject - v.mPosition));
  if (mShake > 0.0f) {
    const Vec4 look = v.mPosition + direction * kShakeReach + NoiseVector(mNoiseTime);
    // The eye moves by 1/2000 of the noise, far less than the point looked at, so the shake is
    // almost purely a turn. The added time reads a different stretch of noise from the line above.
    v.mPosition += NoiseVector(mNoiseTime + kShakeReach) * (1.0f / kShakeReach);
    mNoiseTime += kNoiseStep;
    direction = Normalised(Xyz(look - v.mPosition));
  }
  // Measured after the shake, so it fits the position that is really published.
  if (mFocus) v.mFocusDistance = Length(Xyz(subject - v.mPosition));
  gScriptShared.mLastPosition = v.mPosition;
  gScriptShared.mLastDirection = direction;
  gScriptShared.mLastFieldOfView = v.mFieldOfView;
  gScriptShared.mCameraActive = 1;
  gScriptShared.mFocusDistance = v.mFocusDistance;
  if (gScriptEffectLinks.mFocusBlur) gScriptEffectLinks.mFocusBlur(v.mFocusDistance, gScriptShared.mAperture);
  PlayerCameraData r{};
  Store4(V4(v.mPosition.x, v.mPosition.y, v.mPosition.z, 1.0f), r.Position);
  Store4(direction, r.Direction);
  Store4(V4(0, 1, 0), r.Up);
  r.FieldOfView = v.mFieldOfView;
  r.SourceMode = 0;
  r.ShotId = gScriptShared.mShotCounter;
  r.ViewIndex = 0;
  r.SubjectCar = gScriptShared.mCurrentCar;
  r.SubjectDistance = v.mFocusDistance;
  r.ViewFlags = kScriptViewFlags;
  r.NearClip = kNearClip;
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &r);
}

void ScriptPlayer::SendFade(f32 level) {
  mLastFade = level;
  FadeRecord fade{level};
  SendRecord(FADE_GENERATED, fade);
}

f32 ScriptPlayer::FadeInLength() const {
  return mFirstShotFade && mFadeColour == kSymbolBlack ? kFirstShotFadeIn : mFadeIn;
}

void ScriptPlayer::TimeLapseStep() {
  // An end of -1 means that no time lapse is running.
  if (mLapseEnd == -1.0f) return;
  if (mClock < mLapseEnd) {
    const f32 span = mLapseEnd - mLapseStart;
    const f32 p = span > 0.0f ? (mClock - mLapseStart) / span : 1.0f;
    const f32 cover = std::fmin(1.0f, std::pow(std::fabs(Noise(mCloudTime)), kCloudCoverPower));
    mCloudTime += kCloudTimeStep;
    if (gScriptEffectLinks.mCloudOverride) gScriptEffectLinks.mCloudOverride(cover, mLapseRate);
    // Full cover halves the light: cover 0.6 gives a level of 0.7.
    if (gScriptEffectLinks.mLightLevel) gScriptEffectLinks.mLightLevel(1.0f - cover * 0.5f);
    // The sun moves only between the directions a "tlsun" gave.
    if (mLapseSunSet) SendSun(Normalised(Lerp(mLapseSun[0], mLapseSun[1], p)));
    return;
  }
  // Reached once per time lapse, in the first step at or past its end, because the mark set below
  // makes later calls return early.
  if (gScriptEffectLinks.mRestoreLighting) gScriptEffectLinks.mRestoreLighting();
  mLapseEnd = -1.0f;
}

void ScriptPlayer::HelmetStep() {
  if (mHelmetDuration <= 0.0f || !mpHelmetGroup) return;
  if (mClock >= mHelmetStart + mHelmetDuration) {
    HelmetOff();
    return;
  }
  const ScriptView v = SplineAt(*mpHelmetGroup, (mClock - mHelmetStart) / mHelmetDuration);
  const Vec4 look = v.mTargetIsPoint ? v.mTarget - v.mPosition : v.mTarget;
  mHelmetPlacement = LookBasis(look);
  mHelmetPlacement.r[3] = V4(v.mPosition.x, v.mPosition.y, v.mPosition.z, 1.0f);
  // The receiver gets a pointer to the member, not to a local, so the matrix still exists after
  // the call; its contents change with the next step.
  if (gScriptEffectLinks.mHelmetPlacement) gScriptEffectLinks.mHelmetPlacement(&mHelmetPlacement);
}

void ScriptPlayer::HelmetOff() {
  // A duration of -1 marks the helmet as already off, so repeated calls send the null placement
  // once.
  if (mHelmetDuration != -1.0f && gScriptEffectLinks.mHelmetPlacement) gScriptEffectLinks.mHelmetPlacement(nullptr);
  mHelmetDuration = -1.0f;
}

void ScriptPlayer::Effects() {
  if (mSoundTime >= 0.0f && mSoundTime <= mClock) {
    // The symbols are shifted down to sound numbers: kSymbolHeartbeat (4) goes out as 1 and
    // kSymbolHeartbeat2 (5) as 2.
    s32 sound = mSoundSymbol - 3;
    gpMessageChains->ExecuteChain(START_AUDIO_DEGUG4, &sound);
    mSoundTime = -1.0f;
  }
  if (mFadeColour != kSymbolNone) {
    const f32 left = mShotEnd - mClock, in = mClock - mShotStart;
    f32 level = 0.0f;
    // The fade-out rises to full at the cut: with mFadeOut 0.5 and 0.1 s left the level is 0.8.
    // When both fades overlap in a short shot, the fade-in below replaces this value.
    if (mFadeOut > 0.0f && left > 0.0f && left < mFadeOut) level = 1.0f - left / mFadeOut;
    const f32 fadeIn = FadeInLength();
    if (in < fadeIn) {
      level = 1.0f - in / fadeIn;
    } else {
      mFirstShotFade = 0;
    }
    level = std::fmin(level, 1.0f);
    if (mFadeColour == kSymbolBlack)
      SendFade(level);
    else if (mFadeColour == kSymbolWhite || mFadeColour == kSymbolGreyscale)
      SendFade(-level);
    else
      SendFade(0.0f);
  }
  if (mAnimationTime >= 0.0f && mAnimationTime <= mClock && mClock > 0.0f) {
    // The driver puppets stamp a start time of 0 with the race time into this record, which is
    // kept, so the gesture runs on from there.
    mAnimationRecord.mDriver = static_cast<u32>(PlayerCar());
    mAnimationRecord.mAnimation = static_cast<u32>(mAnimation);
    mAnimationRecord.mRepeat = 1.0f;
    gpMessageChains->ExecuteChain(DRIVER_ANIMATION_UPDATE, &mAnimationRecord);
    if (mClock > mAnimationTime + kAnimationSeconds) mAnimationTime = -1.0f;
  }
  TimeLapseStep();
  HelmetStep();
  if (mLightsNext >= 0.0f && mClock - mLightsNext > mLightsInterval) {
    mLightsNext += mLightsInterval;
    ++mLightsCount;
    // The lamps are a mask filled from bit 0: three lit give 7 and all five give 31. The count
    // runs on past five, so it is capped here and further intervals repeat 31.
    const s32 lit = mLightsCount < kStartLightCount ? mLightsCount : kStartLightCount;
    StartLightRecord lamps{static_cast<s32>((1u << lit) - 1u)};
    SendRecord(START_LIGHT_UPDATE, lamps);
  }
}

void ScriptPlayer::Update() {
  // A finished script stays finished until Reset clears mFinishedOnce.
  if (!mpScript || mFinishedOnce) return;
  if (!RunDueCommands()) return;
  // The order matters: commands set the shot that Produce shows and the times that Effects tests,
  // and all three use the same clock value before it moves on.
  Produce();
  Effects();
  mClock += gScriptShared.mStep;
}

void ScriptPlayer::MirrorCamerasX() {
  // Changes the loaded data itself, so a second call undoes the first. LoadIntroPair doesn't read
  // a pair again that is still loaded, so the mirrored cameras also survive a replay.
  for (u32 i = 0; i < mCameraCount; ++i) {
    mpCameras[i].mPosition[0] = -mpCameras[i].mPosition[0];
    mpCameras[i].mTarget[0] = -mpCameras[i].mTarget[0];
  }
}

void ScriptPlayer::Finish() {
  // Set before the effects are cleared, and separate from mFinished, which Skip raises too without
  // stopping Update.
  mFinishedOnce = true;
  mFinished = 1;
  ResetEffects(1);
}

void ScriptPlayer::ResetEffects(s32 flag) {
  // Puts back whatever a script may have left switched on, so it has to run however the script
  // ends: Finish and Unload both come through here.
  if (gScriptEffectLinks.mVisibleCars) gScriptEffectLinks.mVisibleCars(kAllCarsVisible);
  SendDriverAnimationsOff();
  if (gScriptEffectLinks.mScreenTint) gScriptEffectLinks.mScreenTint(1.0f, 1.0f, 1.0f, 0.0f);
  if (gScriptEffectLinks.mOverridesOff) gScriptEffectLinks.mOverridesOff();
  gScriptShared.mFocusDistance = -1.0f;
  gScriptShared.mAperture = 1.0f;
  if (gScriptEffectLinks.mFocusBlur) gScriptEffectLinks.mFocusBlur(-1.0f, 1.0f);
  gScriptShared.mBlur = ScriptShared::kNoBlur;
  gScriptShared.mCurrentCar = PlayerCar();
  gScriptShared.mFinished = 1;
  HelmetOff();
  mLapseEnd = -1.0f;
  // The clock a grid walk stopped runs again for the next script.
  RestartStoppedClock();
  // The flag tells whether the introduction counts as over for the owner, apart from the clearing
  // of the effects.
  if (flag) mIntroFinished = 1;
}

void ScriptPlayer::Unload() {
  // Runs first, while the player is still whole, so the receivers let go of the helmet placement
  // and overrides before the data goes away.
  ResetEffects(1);
  delete[] mpScript;
  // With no script Update returns at once, so shot pointers into the closed data are not followed;
  // a later load needs Reset before it plays.
  mpScript = nullptr;
  mpCursor = mpLoop = nullptr;
  if (mDataFile.IsLoaded()) mDataFile.Close();
  mDataFile = cRESOURCE{};
  mpCameras = nullptr;
  mpGroups = nullptr;
  mCameraCount = mGroupCount = 0;
  mEnable = 0;
  mIntroScript[0] = mIntroData[0] = 0;
}

void ScriptPlayer::Skip() {
  // Just raises the flags for the owner to see; the effects stay as they are until Unload, Reset
  // or ResetEffects clears them.
  mState = 4;
  mFinished = 1;
  mIntroFinished = 1;
}
