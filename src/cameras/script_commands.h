// The camera script language (".txt" scripts): one command a line, found by keyword anywhere in the
// lower-cased line; each keyword found sets the command and reads its arguments from just after
// it, so a later keyword of the table overrides an earlier one. Lines of "//" are comments.
#pragma once

#include "platform/ee/types.h"

enum ScriptCommandId : s32 {
  kScriptFixedCam = 0,
  kScriptMoveCam = 1,
  kScriptSplineCam = 2,
  kScriptLookAt = 3,
  kScriptGridWalk = 4,
  kScriptFirstEffect = 6,  // commands below are camera commands
  kScriptWait = 6,
  kScriptPlaySound = 7,
  kScriptStartLoop = 8,
  kScriptSetFade = 9,
  kScriptTrackPc = 10,
  kScriptFocusPc = 11,
  kScriptAnimScript = 12,
  kScriptHideCars = 13,
  kScriptShowCars = 14,
  kScriptFlip = 15,
  kScriptPlayAnim = 16,
  kScriptSetBlur = 17,
  kScriptSetTint = 18,
  kScriptShake = 19,
  kScriptTimeLapse = 20,
  kScriptTlSun = 21,
  kScriptSetSun = 22,
  kScriptAmbient = 23,
  kScriptDiffuse = 24,
  kScriptSkyTint = 25,
  kScriptPlayScript = 26,
  kScriptSetCar = 27,
  kScriptDofBlur = 28,
  kScriptMoveHelmet = 29,
  kScriptGpAudio = 30,
  kScriptSpecRoad = 31,
  kScriptStartLights = 32,
};

enum ScriptSymbol : s32 {
  kSymbolNone = -1,
  kSymbolBlack = 1,
  kSymbolWhite = 2,
  kSymbolGreyscale = 3,
  kSymbolHeartbeat = 4,
  kSymbolHeartbeat2 = 5,
  kSymbolOn = 6,
  kSymbolOff = 7,
  kSymbolLeft = 8,
  kSymbolRight = 9,
  kSymbolGrid = 10,
  kSymbolPlayer = 11,
  kSymbolCarNum = 12,
};

constexpr s32 kScriptLineMax = 255;
constexpr s32 kScriptNameMax = 31;

struct ScriptCommand {
  s32 mCommand = -1;
  char mNames[4][32] = {};
  f32 mDuration = 0.0f;
  f32 mValues[4] = {};
  s32 mSymbol = kSymbolNone;
  s32 mNameCount = 0;
  s32 mValueCount = 0;
};

inline bool IsCameraCommand(s32 command) { return command >= 0 && command < kScriptFirstEffect; }

// One line (not yet lower-cased, at most kScriptLineMax characters); false for a comment or a line
// without a keyword.
bool ParseScriptLine(const char* line, s32 length, ScriptCommand* out);
// From *cursor (into zero-terminated text): the next line that gives a command; the cursor then
// stands after that line. False at the end of the text.
bool ReadScriptCommand(const char** cursor, ScriptCommand* out);
