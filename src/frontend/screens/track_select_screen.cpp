/*
 * Lets the player step through the circuits and stores the chosen one in the variable of the
 * current game type. Init builds one set of elements per circuit; OnEnter puts them in list order
 * and finds the position of the stored circuit. Update handles the buttons and ends with
 * DisplaySteps, which eases the ring, bars and pictures towards mPosition a little per call, so a
 * move only has to change mPosition and refresh the text. List position and circuit number are
 * different indices, and CircuitAt turns the first into the second.
 */
#include "frontend/screens/track_select_screen.h"

#include "frontend/fe_picture_names.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "core/debug_output.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"

// Each circuit from 0 to 16 must stand here exactly once. A duplicate would make two list
// positions share one set of elements in ApplyOrder and leave another circuit out of the list.
const int32_t kFEUnlockOrder[kFECircuitCount] = {11, 14, 9, 3, 0, 5, 4, 15, 8, 10, 7, 1, 12, 2, 13, 16, 6};
const int32_t kFEUnlockPoints[kFECircuitCount] = {0, 0, 0, 2, 5, 8, 12, 17, 23, 30, 38, 45, 53, 61, 70, 80, 100};
// Shoulder buttons and square only: none of them moves or leaves the screen.
const uint16_t kFEUnlockSequence[kFEUnlockSequenceLength] = {kFEButtonL1,     kFEButtonR1,    kFEButtonL2, kFEButtonR2,
                                                             kFEButtonSquare, kFEButtonL1,    kFEButtonL1, kFEButtonR2,
                                                             kFEButtonR2,     kFEButtonSquare};
// The circuit the attract demo's own set-up races on.
int32_t gFEDemoCircuit = 14;

namespace {

using fe_pictures::kCountryBanners;
using fe_pictures::kTrackInfoPrefixes;
using fe_pictures::kTrackMaps;

constexpr int32_t kTitle = 71, kStyle = 6;
constexpr int32_t kFirstLineText = 642, kPointsLockedText = 248, kPointsOpenText = 851;
constexpr int32_t kParamTotal = 17, kParamNeeded = 15, kParamBest = 22;
constexpr int32_t kLockLayer = 56, kImageDepth = 0x40000000;
constexpr int32_t kModelRestX = 310, kModelRestY = 900, kFrontY = 256;
constexpr int32_t kFrontModel = 3;  // the fourth model visited is in front
constexpr float kDepthStep = 48.0f;
constexpr float kModelPitch = -0.4f, kModelYaw = 2.4f, kSpinStep = 0.01f;
constexpr float kWeightStep = 0.08f, kLockStep = 0.05f;
constexpr float kInfoStep = 0.1f, kInfoEnd = 50.0f, kInfoIn = 10.0f, kInfoOut = 45.0f, kInfoStart = 0.1f;
// Ninety updates of 0.1 make 9.0 clock units, the same spacing StartInfoImages gives the pictures,
// so the stream goes on evenly.
constexpr int32_t kInfoEvery = 90;
constexpr int32_t kBestFinishPoints[6] = {10, 6, 4, 3, 2, 1};
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float Up(float v, float step, float limit) { return v + step > limit ? limit : v + step; }
float Down(float v, float step, float limit) { return v - step < limit ? limit : v - step; }

}  // namespace

int32_t FECircuitModel(int32_t circuit) {
  // Circuits 9 and 10 have their models in swapped order; every other circuit is a plain offset,
  // such as 0 to 9 and 16 to 25.
  if (circuit == 9) return 19;
  if (circuit == 10) return 18;
  return 9 + circuit;
}

int32_t FECircuitVariableFor(int32_t gameType) {
  switch (gameType) {
    case kFEModeQuickRace:
      return kFEVarQuickRaceCircuit;
    case kFEModeOvertakingOnslaught:
      return kFEVarOnslaughtCircuit;
    case kFEModeSingleGP:
      return kFEVarSingleGPCircuit;
    case kFEModeCustomGP:
      return kFEVarCustomGPCalendar;
    case kFEModeFullGP:
      return kFEVarFullGPCircuit;
    case kFEModeSplitScreen:
      return kFEVarSplitScreenCircuit;
    case kFEModeTimeChallenge:
      return kFEVarTimeChallengeCircuit;
    case kFEModeTagTeam:
      return kFEVarTagTeamCircuit;
    default:
      return kFEVarDominationCircuit;
  }
}

bool FETrackSelectScreen::UnlockOrder() const {
  const int32_t type = FEGameType();
  return type == kFEModeQuickRace || type == kFEModeOvertakingOnslaught;
}

bool FETrackSelectScreen::QuickRace() const { return FEGameType() == kFEModeQuickRace; }

int32_t FETrackSelectScreen::CircuitAt(int32_t position) const {
  if (position < 0 || position >= kFECircuitCount) return -1;
  return UnlockOrder() ? kFEUnlockOrder[position] : position;
}

int32_t FETrackSelectScreen::Init() {
  bool ok = true;
  // Remembers a failed creation but carries on, so Init returns zero if one or more elements are
  // missing.
  auto made = [&ok](FEElement* e) {
    ok = ok && e;
    return e;
  };
  mTitle = kTitle;
  mStyle = kStyle;
  mpRoot = made(CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 512, 0, -1));
  mpPanel = made(CreateThemedImageElement(mpRoot, 0, 0, 512, 512, 0, -1));
  FEMsg(mpPanel, FEMSG_SETCOLOUR, GetThemeColour(kStyle));
  for (int c = 0; c < kFECircuitCount; ++c)
    mpBarOf[c] = made(CreateImageElement(mpPanel, "New/Bluebar", 0, 75, 512, 44, 0, -1));
  FEElement* first = mpBarOf[0];
  for (int c = 0; c < kFECircuitCount; ++c)
    mpMapOf[c] = made(CreateImageElement(first, kTrackMaps[c], 0, 75, 512, 64, 0, -1));
  char name[64];
  for (int c = 0; c < kFECircuitCount; ++c)
    for (int i = 0; i < kFECircuitInfoImages; ++i) {
      std::snprintf(name, sizeof name, "%s_%d", kTrackInfoPrefixes[c], i);
      mpInfo[c][i] = made(CreateRotatedImageElement(first, name, 256, 256, 128, 128, 64, 64, 0, 0, -1));
    }
  for (int c = 0; c < kFECircuitCount; ++c) {
    std::snprintf(name, sizeof name, "%s%s", fe_pictures::kCountryBannerFolder, kCountryBanners[c]);
    mpBannerOf[c] = made(CreateImageElement(first, name, 0, 0, 88, 504, 0, -1));
  }
  for (int c = 0; c < kFECircuitCount; ++c) {
    mpModelOf[c] = made(CreateModelElement(mpRoot, FECircuitModel(c), 336, 256, 0, -1));
    FEMsg(mpModelOf[c], FEMSG_SETROTX, FEFloatArg(kModelPitch));
    FEMsg(mpModelOf[c], FEMSG_SETROTY, FEFloatArg(kModelYaw));
  }
  ApplyOrder();
  mpLock =
      made(CreateRotatedImageElement(mpRoot, fe_pictures::kTrackLock, 300, 256, 256, 256, 128, 128, 0, 0, kLockLayer));
  FEMsg(mpLock, FEMSG_SETDEPTH, kImageDepth);
  for (int k = 0; k < 3; ++k)
    mpLines[k] = made(CreateTextElement(mpRoot, 100, 130 + 14 * k, kFirstLineText + k, FEFontIn(kFEFontSmall), 0, -1));
  mpPointsLine = made(CreateTextElement(mpRoot, 100, 368, kFirstLineText + 2, FEFontIn(kFEFontSmall), 0, -1));
  return ok;
}

// The models follow the list order too, so the ring's front model is always the circuit whose
// map and banner are shown.
void FETrackSelectScreen::ApplyOrder() {
  // The information pictures are left out, because mpInfo and its clocks stay indexed by circuit.
  for (int k = 0; k < kFECircuitCount; ++k) {
    const int32_t c = CircuitAt(k);
    mpBar[k] = mpBarOf[c];
    mpMap[k] = mpMapOf[c];
    mpBanner[k] = mpBannerOf[c];
    mpModel[k] = mpModelOf[c];
  }
}

void FETrackSelectScreen::OnEnter() {
  mPointsShown = 0;
  FESetAlpha(mpPointsLine, 0);
  // The order depends on the game type, which may have changed since Init or the last visit.
  ApplyOrder();
  mCircuitVariable = FECircuitVariableFor(FEGameType());
  const int32_t circuit = gDemoBuild ? gFEDemoCircuit : GetFEVariable(mCircuitVariable);
  // The variable holds a circuit number, so the position is found by search; in the quick race
  // circuit 9 gives position 2. A circuit that isn't in the list leaves position 0.
  mPosition = 0;
  for (int k = 0; k < kFECircuitCount; ++k)
    if (CircuitAt(k) == circuit) mPosition = k;
  for (int k = 0; k < kFECircuitCount; ++k) {
    FESetAlpha(mpMap[k], 0);
    mWeight[k] = 0.0f;
    mDepth[k] = mTargetDepth[k] = static_cast<float>(kFERingRestDepth);
    mPitch[k] = 0.0f;
  }
  // Only the angle jumps to its target; the depths were just set to rest, so the front model still
  // rises into view.
  StepRing(true);
  mPlayers = FEPickedDriverCount();
  mGlobeX = 310.0f;
  mGlobeDepth = 1650.0f;
  FESetAlpha(mpLock, 0);
  FEMsg(mpLock, FEMSG_SETANGLE, 0);
  FEMsg(mpLock, FEMSG_SETSIZE, 128, 128);
  FEMsg(mpLock, FEMSG_SETDEPTH, kImageDepth);
  mLockWeight = 0.0f;
  mLocked = 0;
  mUnlockStep = 0;
  FEShowHint(kFEHintLeftRight, false);
  FEHintText(kFEHintUpDown, kFEUpDownHintText);
  FEShowHint(kFEHintUpDown, !gDemoBuild);
  FEHintText(kFEHintConfirm, kFESelectHintText);
  gFEMovieController.Play(kFEMovieTrack, 1);
  ShowTextLines(false);
  StartInfoImages();
}

// The quick race hides this hint over a locked circuit, so it is brought back on leaving.
void FETrackSelectScreen::OnLeave() { FEShowHint(kFEHintConfirm, true, true); }

void FETrackSelectScreen::StartInfoImages() {
  for (auto& images : mpInfo)
    for (FEElement* e : images) FESetAlpha(e, 0);
  for (auto& clocks : mInfoClock)
    for (float& t : clocks) t = 0.0f;
  mInfoFrames = 0;
  mLastInfo = 0;
  const int32_t c = CircuitAt(mPosition);
  if (c < 0) return;
  int i = 0;
  // Staggers the clocks so that the pictures are already spread over the whole rise on entry: 0.1,
  // 9.1, 18.1, 27.1, 36.1 and 45.1 start six of the eight, and mLastInfo ends at 5, so the next
  // one is picture 6.
  for (float start = kInfoStart; start < kInfoEnd; start += 9.0f, ++i) {
    mInfoClock[c][i] = start;
    mLastInfo = i;
  }
}

void FETrackSelectScreen::ShowTextLines(bool blank) {
  const int32_t c = CircuitAt(mPosition);
  for (int k = 0; k < 3; ++k)
    FEMsg(mpLines[k], FEMSG_SETTEXT, blank || c < 0 ? kFEBlankText : kFirstLineText + 3 * c + k);
  mPointsShown = QuickRace() ? 1 : 0;
  FESetAlpha(mpPointsLine, mPointsShown ? kFEAlphaFull : 0);
  if (mPosition < 0) return;
  const int32_t total = GetFEVariable(kFEVarQuickRacePoints);
  // Locks and best results are stored by list position, unlike the three text lines, which go by
  // circuit.
  if (GetFEVariable(kFEVarQuickRaceLockFirst + mPosition) == 1) {
    FEMsg(mpPointsLine, FEMSG_SETTEXT, kPointsLockedText + mPosition);
    FEMsg(mpPointsLine, FEMSG_SETTEXTPARAM, kParamTotal, total);
    FEMsg(mpPointsLine, FEMSG_SETTEXTPARAM, kParamNeeded, kFEUnlockPoints[mPosition] - total);
  } else {
    const int32_t best = GetFEVariable(kFEVarQuickRaceBestFirst + mPosition);
    FEMsg(mpPointsLine, FEMSG_SETTEXT, kPointsOpenText);
    FEMsg(mpPointsLine, FEMSG_SETTEXTPARAM, kParamTotal, total);
    FEMsg(mpPointsLine, FEMSG_SETTEXTPARAM, kParamBest, best >= 1 && best <= 6 ? kBestFinishPoints[best - 1] : 0);
  }
}

// Input is dropped whenever the controller check reports anything but kKept, yet the display steps
// still run, so the animation goes on.
void FETrackSelectScreen::Update(FEPadRecord* event) {
  const int32_t type = FEGameType();
  const int32_t last = type == kFEModeTimeChallenge ? 0 : mPlayers - 1;
  const bool multi = type == kFEModeSplitScreen || type == kFEModeTagTeam || type == kFEModeTimeChallenge;
  const FEControllerCheck check = FECheckControllers(last);
  if (check != FEControllerCheck::kKept) event = nullptr;
  if (check == FEControllerCheck::kDismissed) FEUnwindPastDriverSelect(multi ? 1 : 0);
  // The bars show every hint when they open: this screen offers no details and no left/right,
  // whose two hints share a place.
  FEShowHint(kFEHintSquare, false);
  FEShowHint(kFEHintLeftRight, false);
  FEShowHint(kFEHintUpDown, !gDemoBuild);
  if (QuickRace()) {
    // Read anew on each update, so a circuit opened by the button sequence loses its lock on the
    // next call. In other modes mLocked keeps the 0 from OnEnter, and confirming is not refused.
    mLocked = GetFEVariable(kFEVarQuickRaceLockFirst + mPosition) == 1;
    FEShowHint(kFEHintConfirm, !mLocked);
    StepLock();
  }
  const uint16_t pressed = event ? event->mPressed : 0;
  // The quick race list stops at both ends and refuses; the other modes wrap between 0 and 16. A
  // demo build stays on its one circuit.
  if (pressed & kFEButtonUp) {
    if (gDemoBuild) {
      PlayFESound(kFERefuseSound);
    } else if (mPosition - 1 < 0 && QuickRace()) {
      PlayFESound(kFERefuseSound);
    } else {
      mPosition = mPosition - 1 < 0 ? kFECircuitCount - 1 : mPosition - 1;
      PlayFESound(kFEUpSound);
    }
    ShowTextLines(false);
  }
  if (pressed & kFEButtonDown) {
    if (gDemoBuild) {
      PlayFESound(kFERefuseSound);
    } else if (mPosition + 1 >= kFECircuitCount && QuickRace()) {
      PlayFESound(kFERefuseSound);
    } else {
      mPosition = mPosition + 1 >= kFECircuitCount ? 0 : mPosition + 1;
      PlayFESound(kFEDownSound);
    }
    ShowTextLines(false);
  }
  if (pressed & kFEButtonConfirm) {
    if (mLocked) {
      PlayFESound(kFERefuseSound);
    } else {
      SetFEVariable(mCircuitVariable, CircuitAt(mPosition));
      if (type == kFEModeSplitScreen || type == kFEModeTagTeam) {
        DebugPrintf("Doing LAP Screen\n");
        GotoScreen(FEScreenIn(kFEScreenMultiplayerSplitScreenLap), true);
      } else if (type == kFEModeSingleGP) {
        GotoScreen(FEScreenIn(kFEScreenEventOptions), true);
      } else {
        DebugPrintf("Entering the GAME\n");
        GotoScreen(FEScreenIn(kFEScreenLoading), true);
      }
    }
  }
  if (pressed & kFEButtonBack) GoBackScreen(true);
  if (UnlockOrder()) StepUnlockSequence(event);
  DisplaySteps();
}

void FETrackSelectScreen::DisplaySteps() {
  StepRing(false);
  StepBarsAndBanners();
  StepInfoImages();
}

void FETrackSelectScreen::StepRing(bool snap) {
  // The 2560 is two and a half slots: it puts the angle in the middle of a slot and the chosen
  // circuit on the fourth model. Position 0 gives -2560, wrapped to 14848; divided by 1024 that is
  // 14, and 14 + 3 modulo 17 is 0 again. A change to kFrontModel needs a matching change here.
  int32_t target = (mPosition < 0 ? 0 : mPosition) * kFERingStep - 2560;
  if (target < 0) target += kFERingTurn;
  if (snap) {
    mRingAngle = target;
  } else if (mRingAngle != target) {
    // Eases out: an eighth of the way per call but at least 64 units, so the target is reached.
    // One slot of 1024 starts with a step of 128.
    const int32_t d = std::abs(target - mRingAngle);
    const int32_t forward = target > mRingAngle ? 1 : -1;
    if (d < kFERingTurn / 2) {
      const int32_t step = d / 8 > 64 ? d / 8 : 64;
      mRingAngle = step >= d ? target : mRingAngle + forward * step;
    } else {
      // From position 3 to 2 the angle goes from 512 to 16896. The direct way is 16384, so the
      // ring turns back through zero, 1024 units, and the modulo keeps the result from going
      // negative.
      const int32_t around = kFERingTurn - d;  // the way across the wrap
      const int32_t step = around / 8 > 64 ? around / 8 : 64;
      mRingAngle = step >= around ? target : ((mRingAngle - forward * step) % kFERingTurn + kFERingTurn) % kFERingTurn;
    }
  }
  const bool closing = gFENav.mState == FETransition::kClosing;
  const int32_t first = mRingAngle / kFERingStep;
  mSpin -= kSpinStep;
  if (mSpin < 0.0f) mSpin += kTwoPi;
  for (int j = 0; j < kFECircuitCount; ++j) {
    const int32_t k = (first + j) % kFECircuitCount;
    // While the screen closes no model is in front, so the one in view sinks back to rest.
    mTargetDepth[k] =
        j == kFrontModel && mPosition >= 0 && !closing ? mGlobeDepth : static_cast<float>(kFERingRestDepth);
    mDepth[k] = mDepth[k] < mTargetDepth[k] ? Up(mDepth[k], kDepthStep, mTargetDepth[k])
                                            : Down(mDepth[k], kDepthStep, mTargetDepth[k]);
    int32_t x = kModelRestX, y = kModelRestY;
    mPitch[k] = 0.0f;
    // p is the share of the way up. With a front depth of 1650 the rise takes 14 calls; at depth
    // 1432 p is about 0.66 and y is 472, the first height inside the screen.
    if (mDepth[k] > static_cast<float>(kFERingRestDepth)) {
      float p =
          (mDepth[k] - static_cast<float>(kFERingRestDepth)) / (mGlobeDepth - static_cast<float>(kFERingRestDepth));
      if (p > 1.0f) p = 1.0f;
      x = static_cast<int32_t>(static_cast<float>(kModelRestX) + (mGlobeX - static_cast<float>(kModelRestX)) * p);
      y = static_cast<int32_t>(static_cast<float>(kModelRestY) + static_cast<float>(kFrontY - kModelRestY) * p);
      mPitch[k] = kModelPitch * p;
    }
    FEElement* m = mpModel[k];
    if (x < 0 || y < 0 || x >= 512 || y >= 512) {
      FESetAlpha(m, 0);
      continue;
    }
    FESetPos(m, x, y);
    FESetAlpha(m, kFEAlphaFull);
    FEMsg(m, FEMSG_SETROTX, FEFloatArg(mPitch[k]));
    FEMsg(m, FEMSG_SETROTY, FEFloatArg(mSpin));
    FEMsg(m, FEMSG_SETDEPTH, static_cast<int32_t>(mDepth[k]));
  }
}

void FETrackSelectScreen::StepBarsAndBanners() {
  const float top = 1.0f - gFENav.mShutter;
  for (int k = 0; k < kFECircuitCount; ++k) {
    float& w = mWeight[k];
    w = k == mPosition ? Up(w, kWeightStep, top) : Down(w, kWeightStep, 0.0f);
    // Fading entries step towards 0, not towards top, so they need the shutter's cap as well; a
    // shutter above 1 counts as 1.
    if (w > top) w = top < 0.0f ? 0.0f : top;
    const auto alpha = static_cast<int32_t>(128.0f * w);
    FESetPos(mpBanner[k], static_cast<int32_t>(96.0f * w - 96.0f), 0);
    FESetAlpha(mpBanner[k], alpha);
    // The selected bar and map climb from 400 to 75 while the banner slides in from -96 to 0; at
    // weight 0.5 they are at 237 and -48 with alpha 64.
    const auto y = static_cast<int32_t>(400.0f - 325.0f * w);
    FESetPos(mpBar[k], 0, y);
    FESetPos(mpMap[k], 0, y);
    FESetAlpha(mpBar[k], alpha);
    FESetAlpha(mpMap[k], alpha);
  }
}

void FETrackSelectScreen::StepInfoImages() {
  const int32_t current = CircuitAt(mPosition);
  // Starts the next idle picture of the current circuit. Pictures of a circuit the player has left
  // aren't stopped; they finish their rise in the loop below.
  if (current >= 0 && ++mInfoFrames >= kInfoEvery) {
    mInfoFrames = 0;
    for (int tries = 0, i = mLastInfo; tries < kFECircuitInfoImages; ++tries) {
      i = (i + 1) % kFECircuitInfoImages;
      if (mInfoClock[current][i] != 0.0f) continue;
      mInfoClock[current][i] = kInfoStart;
      mLastInfo = i;
      break;
    }
  }
  for (int c = 0; c < kFECircuitCount; ++c)
    for (int i = 0; i < kFECircuitInfoImages; ++i) {
      float& t = mInfoClock[c][i];
      FEElement* e = mpInfo[c][i];
      // Comparing a float with zero is exact here, because the clock is set to 0 by assignment and
      // otherwise only grows from a positive start.
      if (t == 0.0f) {
        FESetAlpha(e, 0);
        continue;
      }
      t += kInfoStep;
      if (t >= kInfoEnd) {
        t = 0.0f;
        FESetAlpha(e, 0);
        continue;
      }
      float alpha = 128.0f, h = 96.0f;
      if (t < kInfoIn) {
        alpha = 128.0f * t / kInfoIn;
        h = 128.0f - 32.0f * t / kInfoIn;
      } else if (t > kInfoOut) {
        // f falls from 1 to 0 over the last five units: at 47.5 it is 0.5, which gives alpha 64
        // and height 112.
        const float f = (kInfoEnd - t) / (kInfoEnd - kInfoOut);
        alpha = 128.0f * f;
        h = 128.0f - 32.0f * f;
      }
      const auto ih = static_cast<int32_t>(h);
      FESetPos(e, 44, static_cast<int32_t>(440.0f - 500.0f * t / kInfoEnd));
      FESetAlpha(e, static_cast<int32_t>(alpha));
      FEMsg(e, FEMSG_SETSIZE, 120, ih);
      FEMsg(e, FEMSG_SETPIVOT, 60, ih / 2);
    }
}

void FETrackSelectScreen::StepLock() {
  const float top = 1.0f - gFENav.mShutter;
  mLockWeight = mLocked && gFENav.mState == FETransition::kIdle ? Up(mLockWeight, kLockStep, 1.0f)
                                                                : Down(mLockWeight, kLockStep, 0.0f);
  if (mLockWeight > top) mLockWeight = top < 0.0f ? 0.0f : top;
  const float w = mLockWeight;
  // The lock shrinks and turns into place over about 20 calls: weight 0.5 gives size 384, angle 60
  // and alpha 64. The pivot follows the size so that it turns about its centre.
  const auto size = static_cast<int32_t>(512.0f - 256.0f * w);
  FEMsg(mpLock, FEMSG_SETANGLE, static_cast<int32_t>(120.0f - 120.0f * w));
  FEMsg(mpLock, FEMSG_SETSIZE, size, size);
  FEMsg(mpLock, FEMSG_SETPIVOT, size / 2, size / 2);
  FESetAlpha(mpLock, static_cast<int32_t>(128.0f * w));
}

void FETrackSelectScreen::StepUnlockSequence(const FEPadRecord* event) {
  if (!event || !event->mPressed) return;
  // The whole mask has to match, so two buttons pressed at once break the sequence. A wrong press
  // doesn't count as a new first press: after L1, R1, L1 the next one has to be L1 again.
  if (event->mPressed != kFEUnlockSequence[mUnlockStep]) {
    mUnlockStep = 0;
    return;
  }
  if (++mUnlockStep < kFEUnlockSequenceLength) return;
  for (int k = 0; k < kFECircuitCount; ++k) SetFEVariable(kFEVarQuickRaceLockFirst + k, 0);
  // The step now equals the sequence length and would index past the table on the next press. The
  // points line also has to be rebuilt, since its text was chosen while the locks were set.
  mUnlockStep = 0;
  ShowTextLines(false);
}
