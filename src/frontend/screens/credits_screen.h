// The credits: 110 text blocks played one at a time. Each rises from the lower edge to the middle
// while it fades in, stays for a time that grows with its length, and sinks back fading out while
// the next one rises; the sequence loops until the player presses back.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FEElement;

constexpr int kFECreditLines = 110;
constexpr int32_t kFEFirstCreditText = 705;

class FECreditsScreen : public FEScreen {
 public:
  static constexpr float kRise = 0.025f, kSink = 0.0125f;
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpPanel = nullptr;
  FEElement* mpLines[kFECreditLines] = {};
  int32_t mCurrent = 0;
  float mProgress[kFECreditLines] = {};
  float mHold[kFECreditLines] = {};
  int32_t mRestY[kFECreditLines] = {};
};
