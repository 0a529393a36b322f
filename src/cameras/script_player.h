// ScriptPlayer: plays a camera sequence of two files, the camera data (".pc", named cameras and
// camera groups) and the command script (".txt"): cuts, moves and splines between the cameras and
// drives the sequence's effects (fades, blur, car visibility, sounds, animations, start lights).
// Each Update runs the commands that are due, produces the camera and publishes it as
// PLAYER_CAMERA_UPDATED for view 0. Several players exist (the circuit introduction, the camera
// director's listed scripts); they share the script-wide values below, so one runs at a time.
// Main thread only.
#pragma once

#include "cameras/script_camera_file.h"
#include "cameras/script_commands.h"
#include "core/driver_animation.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/resource.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

// What the player reads of the modules above it; the program's wiring fills it, an empty entry
// answers as noted.
struct ScriptPlayerQueries {
  s32 (*mPlayerCar)() = nullptr;              // empty: 0
  s32 (*mCarOnGrid)(s32 position) = nullptr;  // the car on a grid position; empty: the position
  s32 (*mQuickRaceWet)() = nullptr;           // 1 when the quick race's forecast is wet; empty: 0
  s32 (*mRoundNumber)() = nullptr;            // 0-17; empty: 0
  s32 (*mQuickRaceMode)() = nullptr;          // 1 in the quick-race gameplay modes; empty: 0
  // The grid walk: the commentary director's readiness for the next announcement (empty: ready)
  // and its announcement of a car's driver (empty: nothing is said).
  s32 (*mCommentaryReady)() = nullptr;
  void (*mAnnounceDriver)(s32 car) = nullptr;
  // The grid frame, the start-light camera's matrix; false (or empty) while it is not built.
  bool (*mGridFrame)(Mat4* out) = nullptr;
  // The animation manager's grid animation player: staged before the script's first update, then
  // a named script started for a car after a delay in seconds.
  void (*mPrepareGridAnimation)() = nullptr;
  void (*mPlayCarScript)(const char* name, s32 car, f32 delay) = nullptr;
  QZ_LINK_ENTRIES(mPlayerCar, mCarOnGrid, mQuickRaceWet, mRoundNumber, mQuickRaceMode, mCommentaryReady,
                  mAnnounceDriver, mGridFrame, mPrepareGridAnimation, mPlayCarScript)
};
extern ScriptPlayerQueries gScriptPlayerQueries;

// The render side's effects a script drives; the program's wiring fills them, an empty entry does
// nothing. Lighting and cloud overrides are switched on by their first setter and off by reset.
struct ScriptEffectLinks {
  void (*mScreenTint)(f32 red, f32 green, f32 blue, f32 level) = nullptr;
  void (*mVisibleCars)(u32 mask) = nullptr;  // a bit per car
  void (*mAmbientScale)(const f32 rgb[3]) = nullptr;
  void (*mSunScale)(const f32 rgb[3]) = nullptr;
  void (*mSunDirection)(const f32 direction[4]) = nullptr;
  void (*mSkyTint)(const f32 rgba[4]) = nullptr;
  void (*mOverridesOff)() = nullptr;  // lighting and cloud
  // The time lapse: the sky's cloud override (cover 0-1, its scroll clock factor), the light level
  // override, the circuit's own sun direction, and putting the circuit's lighting back (sun
  // direction, ambient and sun colour) with the cloud override off.
  void (*mCloudOverride)(f32 cover, f32 rate) = nullptr;
  void (*mLightLevel)(f32 level) = nullptr;
  bool (*mCircuitSun)(f32 direction[4]) = nullptr;
  void (*mRestoreLighting)() = nullptr;
  // The current car's helmet placed by the script (row-major 4x4, rows right, up, forward,
  // position); null puts it back on the driver.
  void (*mHelmetPlacement)(const Mat4* placement) = nullptr;
  // The depth of field: the shot's focus distance (metres, -1 unset: no focus blur) and the
  // aperture ("dofblur"; 0 or less switches the blur off), at every published shot and reset.
  void (*mFocusBlur)(f32 distance, f32 aperture) = nullptr;
  QZ_LINK_ENTRIES(mScreenTint, mVisibleCars, mAmbientScale, mSunScale, mSunDirection, mSkyTint, mOverridesOff,
                  mCloudOverride, mLightLevel, mCircuitSun, mRestoreLighting, mHelmetPlacement, mFocusBlur)
};
extern ScriptEffectLinks gScriptEffectLinks;
constexpr u32 kAllCarsVisible = (1u << kCarCount) - 1u;

// The circuit introductions' names by round (0-16). The circuit table's 18th round has none: its
// circuit introduction loads nothing and the player keeps what it had.
constexpr s32 kCircuitIntroCount = 17;
extern const char* const kCircuitIntroNames[kCircuitIntroCount];

// The script-wide values all players share.
struct ScriptShared {
  s32 mCurrentCar = 0;
  Mat4 mScriptFrame = Identity4();
  Mat4 mGridFrame = Identity4();
  s32 mShotCounter = 0;
  s32 mFinished = 0;
  f32 mStep = 1.0f / 60.0f;
  u8 mBlur = kNoBlur;
  s32 mRoadSpecular = 0;
  f32 mFocusDistance = -1.0f;
  f32 mAperture = 1.0f;
  s32 mCameraActive = 0;
  Vec4 mLastPosition = V4(0, 0, 0, 1), mLastDirection = V4(0, 0, 1);
  f32 mLastFieldOfView = 0.0f;
  static constexpr u8 kNoBlur = 128;
};
extern ScriptShared gScriptShared;

// A camera in world space: position, target (a point when mTargetIsPoint), field of view and focus.
struct ScriptView {
  Vec4 mPosition = V4(0, 0, 0, 1);
  Vec4 mTarget = V4(0, 0, 1);
  f32 mFieldOfView = 60.0f;
  f32 mFocusDistance = 0.0f;
  s32 mTargetIsPoint = 0;
};

class ScriptPlayer {
 public:
  enum ShotMode : s32 {
    kShotNone = -1,
    kShotFixed = 0,
    kShotMove = 1,
    kShotSpline = 2,
    kShotLookAt = 3,
    kShotGridWalk = 4
  };
  static constexpr f32 kFirstShotFadeIn = 0.25f;
  // The grid walk's generated cameras.
  static constexpr s32 kWalkCameraCount = 11;
  static constexpr s32 kWalkStartDelay = 10;                 // updates
  static constexpr f32 kWalkParameterStep = 1.0f / 1500.0f;  // per update
  static constexpr f32 kWalkFieldOfView = 50.0f;

  ScriptPlayer() = default;
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;
  ~ScriptPlayer();

  void Init();
  void Reset();
  void LoadIntro();
  void LoadCircuitIntro();
  // Load for the introductions: the pair already held is rewound, not opened again (the game's
  // Init and its Reinit both ask for it, and a pack file opened twice is a warning).
  bool LoadIntroPair(const char* scriptPath, const char* dataPath);
  // Loads a pair of files; false when either failed (what had loaded stays).
  bool Load(const char* scriptPath, const char* dataPath);
  s32 LoadScriptFromMem(const char* text, s32 length);
  s32 LoadDataFromMem(void* image, u32 size);
  // Loads a camera data file alone (the script stays); false when it failed.
  bool LoadData(const char* dataPath);
  // Films with camera data another owner has loaded and relocated (the player does not free it).
  void UseCameraData(const ScriptCameraFileHeader* header);
  // The frame of the player-car cameras (null: identity); Reset clears it.
  void SetPlayerCarFrame(const Mat4* frame) { mpPlayerCarFrame = frame; }
  void Update();
  // Mirrors every camera of the loaded data in x (position and target): the pit cameras on a
  // round whose pits are on the left.
  void MirrorCamerasX();
  void ResetEffects(s32 flag);
  void Unload();
  // Moves the script on past its skippable part (the race's grid intro).
  void Skip();

  const ScriptCamera* FindCamera(const char* name) const;
  const ScriptCameraGroup* FindCameraGroup(const char* name) const;
  ScriptView TransformCamera(const ScriptCamera& camera) const;
  // The group's spline (or move for two cameras) at parameter f, in world space.
  ScriptView SplineAt(const ScriptCameraGroup& group, f32 f) const;
  ScriptView MoveBetween(const ScriptCamera& a, const ScriptCamera& b, f32 f) const;

  s32 Loaded() const { return mpScript && mpCameras ? 1 : 0; }
  bool Finished() const { return mFinishedOnce; }
  f32 Clock() const { return mClock; }
  f32 ShotEnd() const { return mShotEnd; }
  s32 ShotMode() const { return mMode; }
  // The level of the last fade sent (black positive, white and greyscale negative).
  f32 LastFade() const { return mLastFade; }
  // The grid walk: its path parameter, the grid slots announced so far and the updates it still
  // waits before it starts.
  f32 WalkParameter() const { return mWalkParameter; }
  s32 WalkAnnounced() const { return mWalkAnnounced; }
  s32 WalkDelay() const { return mWalkDelay; }
  const ScriptCamera* WalkCameras() const { return mWalkCameras; }
  // The time lapse (end -1: off) and the helmet path (duration -1: off).
  f32 TimeLapseEnd() const { return mLapseEnd; }
  f32 HelmetDuration() const { return mHelmetDuration; }

  // The words the race and the circuit preview read.
  s32 mIntroduction = 0;  // set by the mode manager for the circuit presentation
  s32 mState = 0;         // 4: past the skippable part
  s32 mFinished = 0;      // valid only while mEnable is non-zero
  s32 mEnable = 0;
  s32 mIntroFinished = 0;  // the game's "script done" word
  s32 mDirection = 0;      // 1: the race fades with +1.0
  s32 mWet = 0;
  s32 mFlipSymbol = kSymbolNone;
  s32 mMirror = 0;  // the round's mirror bit (pits on the left)

 private:
  bool RunDueCommands();
  bool Execute(const ScriptCommand& c);
  f32 FollowingEffectTime() const;
  void Produce();
  void Publish(ScriptView v);
  void Effects();
  void Finish();
  void SendFade(f32 level);
  void ClearTriggers();
  f32 FadeInLength() const;
  ScriptView SplineOver(const ScriptCamera* cameras, const ScriptCameraGroup& group, f32 f) const;
  void BuildGridWalk();
  ScriptView GridWalkStep();
  void TimeLapseStep();
  void HelmetStep();
  void HelmetOff();

  // Camera data.
  cRESOURCE mDataFile;
  // The introduction pair LoadIntro or LoadCircuitIntro last loaded (empty after any other load or
  // an unload): asked for again, it is rewound instead of opened a second time.
  char mIntroScript[64] = {}, mIntroData[64] = {};
  ScriptCamera* mpCameras = nullptr;
  ScriptCameraGroup* mpGroups = nullptr;
  u32 mCameraCount = 0, mGroupCount = 0;
  // Script.
  char* mpScript = nullptr;
  const char* mpCursor = nullptr;
  const char* mpLoop = nullptr;
  // Clocks (seconds).
  f32 mClock = 0.0f, mNextTime = 0.0f, mShotStart = 0.0f, mShotDuration = 0.0f, mShotEnd = 0.0f;
  s32 mMode = kShotNone;
  const ScriptCamera* mpA = nullptr;
  const ScriptCamera* mpB = nullptr;
  const ScriptCameraGroup* mpGroup = nullptr;
  s32 mNewShot = 0;
  // Fade.
  s32 mFadeColour = kSymbolBlack;
  f32 mFadeOut = 0.5f, mFadeIn = 0.5f;
  s32 mFirstShotFade = 1;
  f32 mLastFade = 0.0f;
  // Triggers.
  s32 mSoundSymbol = kSymbolNone;
  f32 mSoundTime = -1.0f;
  s32 mAnimation = 0;
  f32 mAnimationTime = -1.0f;
  DriverAnimation mAnimationRecord = {};
  f32 mLightsInterval = 0.0f, mLightsNext = -1.0f;
  s32 mLightsCount = 0;
  f32 mShake = 0.0f;
  f32 mNoiseTime = 0.0f;
  s32 mTrack = 0, mFocus = 0;
  bool mFinishedOnce = false;
  const Mat4* mpPlayerCarFrame = nullptr;
  // Grid walk.
  ScriptCamera mWalkCameras[kWalkCameraCount] = {};
  ScriptCameraGroup mWalkGroup = {};
  f32 mWalkParameter = 0.0f;
  s32 mWalkAnnounced = 0;
  s32 mWalkDelay = 0;
  // Time lapse: its clocks, the cloud override's rate and noise clock, the sun at either end.
  f32 mLapseStart = 0.0f, mLapseEnd = -1.0f, mLapseRate = 1.0f, mCloudTime = 0.0f;
  Vec4 mLapseSun[2] = {};
  bool mLapseSunSet = false;
  // Helmet path.
  const ScriptCameraGroup* mpHelmetGroup = nullptr;
  f32 mHelmetStart = 0.0f, mHelmetDuration = -1.0f;
  Mat4 mHelmetPlacement = Identity4();
};
