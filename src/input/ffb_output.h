// FFBOUTPUT: the force-feedback output stage, run by the render module once per rendered frame.
// It takes the bridge's interpolated sample of each player and the player cars' bridged state,
// turns them into four values per player (level, force, high, low) and hands them to the
// steering-wheel client, which sends them with its next exchange. FfbPadVibration passes the same
// sample to the pads.
//
// Program-wide state (saved force magnitudes and the oscillation phase), cleared by Init, Clean and
// Reinit. Main thread only.
#pragma once

#include "core/game_limits.h"
#include "core/link_table.h"
#include "platform/ee/types.h"

struct CarUpdateData;

// Where the output meets the bridge and the wheel client; the defaults reach the real ones and
// tests replace them. Reset() restores the defaults.
struct FfbOutputQueries {
  // The car's interpolated record; returns its valid word (0: skip the car).
  s32 (*mGetCarRecord)(s32 car, CarUpdateData** record) = nullptr;
  // The player's sample; returns 0 when there is none (also while paused).
  s32 (*mGetForceFeedback)(s32 player, s32* kick, u8* rumble, f32* force) = nullptr;
  void (*mSetForceFeedback)(int slot, f32 level, f32 force, f32 high, f32 low) = nullptr;
  void Reset();
  QZ_LINK_ENTRIES(mGetCarRecord, mGetForceFeedback, mSetForceFeedback)
};

class FFBOUTPUT {
 public:
  static void Init() { Clear(); }
  static void PostInit() {}
  static void Reinit() { Clear(); }
  static void Clean() { Clear(); }
  // enabled 1: the frame's values; 0: the neutral set (level 0, force 0, high 0.5, low 0).
  static void Update(s32 enabled);

  static f32 mSavedForce[kPlayerCount];
  static f32 mPhase;  // radians
  static FfbOutputQueries mQueries;
  // The values of the last Update, per player (for diagnostics and tests).
  static f32 mLevel[kPlayerCount];
  static f32 mForce[kPlayerCount];
  static f32 mHigh[kPlayerCount];
  static f32 mLow[kPlayerCount];

 private:
  static void Clear();
};

// The pads' share of the frame (the render module calls it right after each FFBOUTPUT::Update).
// enabled 1: each player with an analog or pressure pad (source 1) gets its kick flag and rumble
// byte when its pad is connected, else (0, 0). enabled 0: every player whose controller kind
// (source 0) is 4 or 5 gets (0, 0).
void FfbPadVibration(s32 enabled);
