// The audio options: stereo mode and the effects, commentary and music volumes. Every change is
// written to its FE variable at once, so the game audio follows while the player edits (the
// frontend glue turns each change into an audio message); back puts the values found on entry
// back.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FESelector;
struct FEAudioLevelBars;

class FEAudioOptionsScreen : public FEScreen {
 public:
  enum Row : int32_t { kRowStereo, kRowEffects, kRowCommentary, kRowMusic, kRowCount };
  static constexpr int kBarCount = 3;
  static constexpr int32_t kBarSegments = 11;

  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  // The lit segments of a volume (0 lights one, 100 all eleven).
  static int32_t LevelOf(int32_t volume) { return volume / 10 + 1; }

  FESelector* mpLabels = nullptr;
  FESelector* mpValues = nullptr;
  FEAudioLevelBars* mpBars[kBarCount] = {};
  int32_t mStereo = 0, mEffects = 0, mCommentary = 0, mMusic = 0;
  int32_t mSavedStereo = 0, mSavedEffects = 0, mSavedCommentary = 0, mSavedMusic = 0;

 private:
  int32_t& VolumeOf(int32_t row);
  void Change(int32_t row, int32_t d);
};
