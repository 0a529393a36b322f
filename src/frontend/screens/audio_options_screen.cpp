/*
 * Runs a four-row options page made of two parallel lists, labels and values, with a level bar
 * beside each volume row. Init builds the widgets, and OnEnter then loads the working values and
 * the copies used for undoing. On each Update, input moves the label list and Change edits the
 * selected row; the value list, arrows and bars are then brought into line and drawn. The label
 * list's current row is the one selection everything else follows.
 */
#include "frontend/screens/audio_options_screen.h"

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/screen_kit.h"

namespace {
constexpr int32_t kStereoText = 341, kMonoText = 340, kVolumeHint = 623;
constexpr int32_t kBarX = 296;
constexpr int32_t kVolumeMax = 100, kVolumeStep = 10;
// The FE variable of each row.
constexpr int32_t kRowVariables[FEAudioOptionsScreen::kRowCount] = {kFEVarStereo, kFEVarEffectVolume,
                                                                    kFEVarCommentaryVolume, kFEVarMusicVolume};
}  // namespace

int32_t FEAudioOptionsScreen::Init() {
  BeginScreen(this, 331, kFEOptionsStyle);
  if (!mpRoot) return 0;
  static constexpr int32_t kLabels[] = {336, 337, 338, 339, -1};
  // Row numbers index both lists, so these entries must stay in the order of the labels. The
  // volume rows are blank because bars show their values.
  static constexpr int32_t kValues[] = {kStereoText, kFEBlankText, kFEBlankText, kFEBlankText, -1};
  FEFont* font = FEFontIn(kFEListFontSlot);
  mpLabels = CreateMenuWidget(mpRoot, 120, 130, 150, 270, kLabels, font);
  mpValues = CreateMenuWidget(mpRoot, 300, 130, 150, 270, kValues, font);
  SetSelectorBarShown(mpLabels, false);
  const int32_t o = FEFontLineHeight(font) / 2 - 16;
  // Row 0 is stereo and has no bar, so bar i belongs to row i + 1.
  for (int i = 0; i < kBarCount; ++i)
    mpBars[i] = CreateAudioLevelBars(kBarX, SelectorRowY(mpLabels, i + 1) + o, kBarSegments, kBarSegments);
  SetSelectorLeftPadding(mpValues, -1);
  SetSelectorAllToggles(mpValues, 1);
  return mpLabels && mpValues;
}

void FEAudioOptionsScreen::Shutdown() {
  for (FEAudioLevelBars*& b : mpBars) {
    DestroyAudioLevelBars(b);
    b = nullptr;
  }
  DestroyScreenLists(this, {&mpLabels, &mpValues});
}

// Any row other than effects or commentary yields the music volume, even the stereo row, so
// callers must deal with stereo first.
int32_t& FEAudioOptionsScreen::VolumeOf(int32_t row) {
  return row == kRowEffects ? mEffects : (row == kRowCommentary ? mCommentary : mMusic);
}

void FEAudioOptionsScreen::OnEnter() {
  mEffects = mSavedEffects = GetFEVariable(kFEVarEffectVolume);
  mMusic = mSavedMusic = GetFEVariable(kFEVarMusicVolume);
  mCommentary = mSavedCommentary = GetFEVariable(kFEVarCommentaryVolume);
  // Any non-zero value becomes 1, so backing out writes 1 as well.
  mStereo = mSavedStereo = GetFEVariable(kFEVarStereo) != 0;
  if (mpValues) mpValues->SetItemText(kRowStereo, mStereo ? kStereoText : kMonoText);
  for (int i = 0; i < kBarCount; ++i) SetAudioLevel(mpBars[i], LevelOf(VolumeOf(i + 1)));
  SetHintText(kFEHintConfirm, kFETextAccept, true);
  const bool stereoRow = !mpLabels || mpLabels->mCurrent == kRowStereo;
  SetHintText(kFEHintLeftRight, stereoRow ? kFETextLeftRight : kVolumeHint, true);
  ShowHint(kFEHintLeftRight, true, true);
  SetHintText(kFEHintUpDown, kFETextUpDown, true);
  ShowHint(kFEHintUpDown, true, true);
}

void FEAudioOptionsScreen::Change(int32_t row, int32_t d) {
  if (row == kRowStereo) {
    mStereo = !mStereo;
    PlayFESound(kFESoundValueChange);
    mpValues->SetItemText(kRowStereo, mStereo ? kStereoText : kMonoText);
    SetFEVariable(kFEVarStereo, mStereo);
    return;
  }
  int32_t& v = VolumeOf(row);
  int32_t next = v + kVolumeStep * d;
  // At a limit, effects and commentary leave without a sound or a write: 100 with d = 1 would be
  // 110, so it returns. Music carries on, is clamped to 100 and written again. From 95 the same
  // step clamps to 100 and counts as a change.
  if (row != kRowMusic && ((next < 0 && v == 0) || (next > kVolumeMax && v == kVolumeMax))) return;
  next = next < 0 ? 0 : (next > kVolumeMax ? kVolumeMax : next);
  v = next;
  SetFEVariable(kRowVariables[row], v);
  if (row == kRowEffects) PlayFESound(d > 0 ? kFESoundEffectsUp : kFESoundEffectsDown);
  if (row == kRowCommentary) PlayFESound(d > 0 ? kFESoundSpeechUp : kFESoundSpeechDown);
}

void FEAudioOptionsScreen::Update(FEPadRecord* event) {
  if (!mpLabels || !mpValues) return;
  // Without an event the layout and drawing below still run.
  if (event) {
    if (Pressed(event, kFEButtonUp)) SelectorPrevious(mpLabels, false);
    if (Pressed(event, kFEButtonDown)) SelectorNext(mpLabels, false);
    if (const int32_t d = PressedLeftRight(event)) Change(mpLabels->mCurrent, d);
    // Change has already written each edit, so confirming only has to leave.
    if (Pressed(event, kFEButtonConfirm)) {
      GoBackScreen(true);
    } else if (Pressed(event, kFEButtonBack)) {
      SetFEVariable(kFEVarStereo, mSavedStereo);
      SetFEVariable(kFEVarEffectVolume, mSavedEffects);
      SetFEVariable(kFEVarMusicVolume, mSavedMusic);
      SetFEVariable(kFEVarCommentaryVolume, mSavedCommentary);
      GoBackScreen(true);
    }
  }
  const int32_t row = mpLabels->mCurrent;
  // The value list gets no up or down input of its own and takes its row from the labels.
  mpValues->mCurrent = row;
  SetHintText(kFEHintLeftRight, row == kRowStereo ? kFETextLeftRight : kVolumeHint, false);
  if (row == kRowStereo) {
    SetSelectorRightPadding(mpValues, 18);
  } else {
    // Spacing grows by 16 per ten points: at 70, tens is 7, the padding is 34 + 112 = 146 and the
    // arrow offset 16 x 8 + 7 = 135.
    const int32_t tens = VolumeOf(row) / 10;
    SetSelectorRightPadding(mpValues, 34 + 16 * tens);
    SetSelectorRowRightArrowOffset(mpValues, row, 16 * (tens + 1) + 7);
  }
  UpdateMenuWidget(mpLabels);
  UpdateMenuWidget(mpValues);
  for (int i = 0; i < kBarCount; ++i) {
    SetAudioLevel(mpBars[i], LevelOf(VolumeOf(i + 1)));
    DrawAudioLevelBars(mpBars[i], row == i + 1);
  }
}
