// The circuit selection: a ring of the 17 circuits' models turning to the circuit in front, its
// blue bar, map and country banner sliding in, information pictures rising past on the left and
// three lines of text. The quick race lists the circuits in unlock order, shows the locked ones
// with a lock and the points that open them, and has a button sequence that opens them all.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"
#include "frontend/screens/race_setup_flow.h"

constexpr int kFECircuitInfoImages = 8;
constexpr int kFEUnlockSequenceLength = 10;
constexpr int32_t kFERingStep = 1024;  // ring angle units per circuit
constexpr int32_t kFERingTurn = kFECircuitCount * kFERingStep;
constexpr int32_t kFERingRestDepth = 1000;

// The circuit in list position k of the unlock order.
extern const int32_t kFEUnlockOrder[kFECircuitCount];
// Quick race points that open list position k.
extern const int32_t kFEUnlockPoints[kFECircuitCount];
// The button masks of the sequence that opens every quick race circuit.
extern const uint16_t kFEUnlockSequence[kFEUnlockSequenceLength];
// The circuit a demo build always shows.
extern int32_t gFEDemoCircuit;

// The trophy scene's model of a circuit.
int32_t FECircuitModel(int32_t circuit);
// The FE variable that receives the circuit choice of a game type.
int32_t FECircuitVariableFor(int32_t gameType);

class FETrackSelectScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override {}
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  int32_t mCircuitVariable = 0;
  int32_t mPointsShown = 0;
  int32_t mPosition = 0;  // list position; -1 none (the custom GP list)
  int32_t mRingAngle = 0;
  float mWeight[kFECircuitCount] = {};
  FEElement* mpBar[kFECircuitCount] = {};  // by list position
  FEElement* mpMap[kFECircuitCount] = {};
  FEElement* mpBanner[kFECircuitCount] = {};
  FEElement* mpModel[kFECircuitCount] = {};
  FEElement* mpInfo[kFECircuitCount][kFECircuitInfoImages] = {};  // by circuit
  float mInfoClock[kFECircuitCount][kFECircuitInfoImages] = {};
  float mPitch[kFECircuitCount] = {};
  float mTargetDepth[kFECircuitCount] = {};
  float mDepth[kFECircuitCount] = {};
  int32_t mPlayers = 1;
  int32_t mLocked = 0;
  float mLockWeight = 0.0f;
  FEElement* mpLock = nullptr;
  FEElement* mpLines[3] = {};
  FEElement* mpPointsLine = nullptr;

  // The ring's front point and depth and the globe scale (the custom GP list moves them).
  float mGlobeX = 310.0f, mGlobeDepth = 1650.0f, mGlobeScale = 2.0f;
  float mSpin = 0.0f;
  int32_t mInfoFrames = 0;
  int32_t mLastInfo = 0;
  int32_t mUnlockStep = 0;
  FEElement* mpPanel = nullptr;

 protected:
  // The circuit shown at a list position (-1 for none).
  int32_t CircuitAt(int32_t position) const;
  bool UnlockOrder() const;
  bool QuickRace() const;
  void ApplyOrder();
  // The circuit at the current position and its three lines, or blank lines.
  void ShowTextLines(bool blank);
  void StartInfoImages();
  void StepRing(bool snap);
  void StepBarsAndBanners();
  void StepInfoImages();
  void StepLock();
  void StepUnlockSequence(const FEPadRecord* event);
  void DisplaySteps();

 private:
  FEElement* mpBarOf[kFECircuitCount] = {};  // by circuit
  FEElement* mpMapOf[kFECircuitCount] = {};
  FEElement* mpBannerOf[kFECircuitCount] = {};
  FEElement* mpModelOf[kFECircuitCount] = {};
};
