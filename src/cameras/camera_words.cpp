/*
 * Defines the shared camera words; all start at zero except LastCameraMode.
 */
#include "cameras/camera_words.h"

s32 ForceTVDirector = 0;
s32 TVDirectorActive = 0;
s32 DebugCameraActive = 0;
s32 CameraView0Held = 0;
s32 PlayFocusCar = 0;
s32 FirstViewCarInPitLane = 0;
s32 PanelsHidden = 0;
s32 DebugFocusCar = 0;
s32 PlayerWonRaceFlag = 0;
f32 CameraBlurAmount = 0.0f;
s32 CameraBlurOverridden = 0;
s32 CarCycleEnabled = 0;
s32 DebugViewForced = 0;
s32 GameViewKept = 0;

// Zero until GameCamera's Reset or PrepareTick fills the entries with 2.
s32 CarCameraMode[kCarCount] = {};
s32 LastCameraMode = 2;
