// CameraDirector: once per tick scores the candidate views of the television director and keeps
// the best. The candidates are the game-breaker script, the scripts of the script lists
// ("Scripts//CScrList.txt", "Cameras//TScrList.txt"), the two game views, and each tick the
// out-of-play cameras that can see the focus car (starting score 50) and the helicopter (1).
// Weighted rules from "Scripts//CCamRule.txt" and "Cameras//TCamRule.txt" add to the scores; the
// first candidate with the highest positive score wins, and a held camera stays while it is valid.
// It owns the script player of the listed scripts. One object inside TVCam; main thread only.
#pragma once

#include "cameras/camera_handler.h"
#include "cameras/oop_cameras.h"
#include "cameras/script_player.h"
#include "core/game_limits.h"
#include "platform/ee/types.h"

enum class DirectorViewKind : s32 { kOutOfPlay = 1, kGameBreakerScript = 2, kListedScript = 3, kGameView = 4 };

enum CameraRuleCondition : s32 {
  kRulePresCamValidOnTrackCam = 0,
  kRuleFocusCarOffRaceline = 1,
  kRuleDebugFlagSet = 2,
  kRulePlayerWonRace = 3,
  kRuleFocusCarInPitLane = 4,
  kRuleFocusCarStoppedInPits = 5,
  kRuleFocusCarLeavingPits = 6,
  kRuleGameBreakerStage = 7,
  kRuleGameBreakerCamScriptActive = 8,
  kRuleFocusCarStoppedInGarage = 9,
  kRuleConditionCount = 10,
};

enum CameraRuleArgKind : s32 { kRuleArgName = 0, kRuleArgNumber = 1 };

struct CameraRule {
  char mViewName[32];
  s32 mCondition;
  f32 mWeight;
  s32 mArgIndex[4];
  s32 mArgKind[4];
  s32 mArgCount;
};
static_assert(sizeof(CameraRule) == 76);

struct ScriptListEntry {
  char mName[32];
  char mScript[64];
  char mData[64];
};

struct CameraDirectorView {
  char mName[32];
  DirectorViewKind mKind;
  COOPCameraBase* mpCamera;        // kind 1
  const ScriptListEntry* mpEntry;  // kind 3
  s32 mGameViewMode;               // kind 4
  f32 mScore;
};

// What the television director knows of the cars for the rules' pit and racing-line tests.
struct DirectorCars {
  const s32* mInPitLane;  // per car
  const Vec4* mVelocity;  // per car
  f32 mFocusLateral;      // the focus car's lateral offset from centre line 0
};

class CameraDirector {
 public:
  static constexpr int kMaxViews = 108;
  static constexpr int kMaxRules = 50;
  static constexpr int kMaxPoolNames = 100;
  static constexpr int kMaxPoolNumbers = 100;
  static constexpr int kMaxScripts = 20;
  static constexpr f32 kCameraStartScore = 50.0f;
  static constexpr f32 kHeliStartScore = 1.0f;
  static constexpr f32 kHoldSeconds = 3.0f;
  static constexpr f32 kStoppedSpeed = 0.5f;  // m/s
  static constexpr f32 kAnyStage = -9999.0f;

  void Init();
  void Reset();
  void Clean();
  // The cameras it offers (file order) and the helicopter.
  void SetCameras(COOPCameraBase* const* cameras, s32 count, COOPCameraBase* heli);
  // The presentation set's pit cameras (file order), which a pit camera switch chooses from.
  void SetPitCameras(COOPCameraBase* const* cameras, s32 count);
  // subject in file axes; the flags of the focus car.
  void Update(const Vec4& subject, s32 offSurface, s32 inPitLane, s32 company, s32 focus, const DirectorCars& cars);

  // Rule and list text (the files' contents); each appends to what is there.
  void ParseRules(const char* text, s32 size);
  void ParseScriptList(const char* text, s32 size);

  const CameraDirectorView* Chosen() const { return mChosen >= 0 ? &mViews[mChosen] : nullptr; }
  COOPCameraBase* ChosenCamera() const { return mpChosenCamera; }
  // True when the chosen camera changed this tick (a new shot).
  bool NewShot() const { return mNewShot; }
  s32 RuleCount() const { return mRuleCount; }
  const CameraRule& Rule(s32 i) const { return mRules[i]; }
  const char* PoolName(s32 i) const { return mNames[i]; }
  f32 PoolNumber(s32 i) const { return mNumbers[i]; }
  s32 ScriptCount() const { return mScriptCount; }
  const ScriptListEntry& Script(s32 i) const { return mScripts[i]; }
  s32 ViewCount() const { return mViewCount; }
  const CameraDirectorView& View(s32 i) const { return mViews[i]; }

  // The game breakers' camera data ("scripts//gbcams.pc"): whether the named camera, placed in
  // the frame (row vectors, game axes), exists, and its world position.
  bool GameBreakerCameraPosition(const char* name, const f32 frame[16], Vec4* position) const;

  ScriptPlayer mPlayer;
  s32 mStopped[kCarCount] = {};
  f32 mStoppedTime[kCarCount] = {};
  s32 mLeaving[kCarCount] = {};
  f32 mSpeed[kCarCount] = {};
  s32 mGameBreakerActive = 0;
  s32 mGameBreakerStage = -1;

  struct StageHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    CameraDirector* mpOwner = nullptr;
  };
  // PIT_CAMERA_SWITCH {camera, on}: the pit-stop script asks for a pit camera's shot (camera: the
  // index among the presentation set's pit cameras) or ends it (on 0).
  struct PitSwitchHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mCamera = 0;
    s32 mActive = 0;
  };
  StageHandler mStageHandler;
  PitSwitchHandler mPitSwitch;

 private:
  void AddView(const char* name, DirectorViewKind kind, COOPCameraBase* camera, f32 score, s32 mode);
  bool Held(COOPCameraBase* camera) const;
  // The pit camera an active switch asks for; null when none is on or the index names none.
  COOPCameraBase* SwitchedPitCamera() const;
  void ReadFile(const char* path, bool rules);
  void RefreshPits(s32 focus, const DirectorCars& cars);
  f32 Condition(const CameraRule& r, s32 focus, const DirectorCars& cars) const;
  bool CandidateNamed(const char* name) const;
  void RunChosenView();
  void RunGameBreakerView(bool entered);

  // The game breakers' cameras, loaded once; the name and frame of the replay's choice.
  cRESOURCE mGameBreakerData;
  const ScriptCameraFileHeader* mpGameBreakerCameras = nullptr;
  char mGameBreakerShown[32] = {};
  Mat4 mGameBreakerFrame = Identity4();

  CameraDirectorView mViews[kMaxViews] = {};
  s32 mViewCount = 0;
  s32 mFixedCount = 0;
  s32 mChosen = -1;
  CameraDirectorView mPrevious{};
  CameraRule mRules[kMaxRules] = {};
  s32 mRuleCount = 0;
  char mNames[kMaxPoolNames][32] = {};
  s32 mNameCount = 0;
  f32 mNumbers[kMaxPoolNumbers] = {};
  s32 mNumberCount = 0;
  ScriptListEntry mScripts[kMaxScripts] = {};
  s32 mScriptCount = 0;
  COOPCameraBase* const* mpCameras = nullptr;
  s32 mCameraCount = 0;
  COOPCameraBase* mpHeli = nullptr;
  COOPCameraBase* const* mpPitCameras = nullptr;
  s32 mPitCameraCount = 0;
  COOPCameraBase* mpChosenCamera = nullptr;
  COOPCameraBase* mpLastCamera = nullptr;
  bool mNewShot = false;
  const CameraChain mChains[2] = {{GAMEBREAKER_STAGE_UPDATE, &mStageHandler}, {PIT_CAMERA_SWITCH, &mPitSwitch}};
};
