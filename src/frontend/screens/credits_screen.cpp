/*
 * Builds the credit blocks as centred text boxes and runs each from a single progress value.
 * Entering the screen rewinds every block and derives its resting height and its stay from the
 * text; each update then advances the current block and lowers those still sinking. Fade and
 * height both come from that same progress, so they stay in step.
 */
#include "frontend/screens/credits_screen.h"

#include <algorithm>

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/screen_kit.h"

namespace {
constexpr int32_t kPanelStyle = 1;
constexpr int32_t kLowY = 440, kMiddleY = 240;
constexpr int32_t kEmptyBlockCharacters = 40;
constexpr float kSecondsPerCharacter = 0.05f, kStayAfterRise = 2.0f;
}  // namespace

int32_t FECreditsScreen::Init() {
  mTitle = 56;
  mStyle = kPanelStyle;
  mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 512, 0, -1);
  mpPanel = CreateThemedImageElement(mpRoot, 0, 0, 512, 512, 0, -1);
  SendElementMessage(mpPanel, FEMSG_SETCOLOUR, GetThemeColour(kPanelStyle));
  bool ok = mpRoot && mpPanel;
  for (int i = 0; i < kFECreditLines; ++i) {
    // The lines are centred; the last block is set in the title font.
    mpLines[i] =
        CreateTextBox(mpRoot, 0, 0, 512, 512, kFEFirstCreditText + i,
                      FEFontIn(i == kFECreditLines - 1 ? kFEFontTitleSlot : kFEListFontSlot), kFEFlagCentreLines, -1);
    ok = ok && mpLines[i];
  }
  return ok;
}

void FECreditsScreen::Shutdown() { DestroyScreenRoot(this); }

void FECreditsScreen::OnEnter() {
  ShowHint(kFEHintConfirm, false, true);
  ShowHint(kFEHintUpDown, false, true);
  mCurrent = 0;
  for (int i = 0; i < kFECreditLines; ++i) {
    FEElement* line = mpLines[i];
    mProgress[i] = 0.0f;
    SendElementMessage(line, FEMSG_SETALPHA, 0);
    SendElementMessage(line, FEMSG_SETPOS, 0, 0);
    SendElementMessage(line, FEMSG_SETTEXT, kFEFirstCreditText + i);
    uint16_t text[kFETextRoom] = {};
    SendElementMessage(line, FEMSG_GETTEXT, reinterpret_cast<intptr_t>(text));
    // The box was moved to y 0 above, so its bottom edge serves as its height: a block 40 high
    // comes to rest at 240 - 20 = 220.
    const auto height = static_cast<int32_t>(SendElementMessage(line, FEMSG_GETBOTTOM));
    int32_t n = 0;
    while (n < kFETextRoom && text[n]) ++n;
    if (height < 1) n += kEmptyBlockCharacters;
    // Measured in progress, which grows by 0.025 an update: 20 characters give 1.0, so the block
    // leaves at 3.0 after about 120 updates, the first 40 spent rising.
    mHold[i] = static_cast<float>(n) * kSecondsPerCharacter;
    mRestY[i] = kMiddleY - height / 2;
    SendElementMessage(line, FEMSG_SETPOS, 0, mRestY[i]);
  }
  gFEMovieController.Play(kFEMovieExtra, 1);
}

void FECreditsScreen::OnLeave() {
  ShowHint(kFEHintConfirm, true, true);
  ShowHint(kFEHintUpDown, true, true);
}

void FECreditsScreen::Update(FEPadRecord* event) {
  KeepHintHidden(kFEHintConfirm);
  KeepHintHidden(kFEHintUpDown);
  if (Pressed(event, kFEButtonBack)) GoBackScreen(true);
  for (int i = 0; i < kFECreditLines; ++i) {
    float& p = mProgress[i];
    if (i == mCurrent) {
      p += kRise;
      if (p >= mHold[i] + kStayAfterRise) {
        // Progress ran past 1 during the stay; without this reset the block would linger at full
        // height before sinking.
        p = 1.0f;
        mCurrent = (mCurrent + 1) % kFECreditLines;
      }
    } else if (p > 0.0f) {
      p = std::max(p - kSink, 0.0f);
    } else {
      // Blocks at 0 are already hidden, since the update that brought them there still sent alpha
      // 0.
      continue;
    }
    const float shown = std::min(p, 1.0f);
    SendElementMessage(mpLines[i], FEMSG_SETALPHA, static_cast<int32_t>(shown * 128.0f));
    SendElementMessage(mpLines[i], FEMSG_SETPOS, 0,
                       static_cast<int32_t>(shown * static_cast<float>(mRestY[i] - kLowY) + static_cast<float>(kLowY)));
  }
}
