/*
 * Lets one or more pickers choose a seat from a wheel of cars. For several pickers the screen goes
 * to itself once per pick, so the picker number, the taken seats and the earlier picks are static,
 * and OnEnter tells from the top of the history whether a flow begins, continues or is being
 * backed out of. Update turns input into mSeat, and a confirm stores it in the FE variable of the
 * game type. WheelStep, SlideStep and MedalStep then move the cars, panels and medals towards what
 * mSeat asks for, with or without input.
 */
#include "frontend/screens/fe_driver_select_screen.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/fe_controller_check.h"
#include "frontend/screens/fe_screen_common.h"

// Pickers are numbered from 1, which is why sPickerSeat has one entry more than there are seats.
int32_t FEDriverSelectScreen::sPickerCount = 1;
int32_t FEDriverSelectScreen::sPicker = 1;
int32_t FEDriverSelectScreen::sPickerSeat[kFESeatCount + 1] = {};
int32_t FEDriverSelectScreen::sTaken[kFESeatCount] = {};

namespace {

constexpr int32_t kTitle = 89, kTitleTagTeam = 634, kTitlePlayer = 277;
constexpr int32_t kStyle = 2;
constexpr int kHiddenFontSlot = 2, kRatingFontSlot = 0;
constexpr int32_t kPlayerParam = 18, kRatingParam = 15;
constexpr int32_t kRatingText = 636, kRatingVariable = 607;
constexpr int32_t kCarsMovie = 3, kMainMovie = 1;
// Wheel positions count 1024 units a seat, so 22 seats make a turn of 22528. The offset of 2560 is
// two and a half seats and brings the selected seat to index 3 of the seven cars on the arc.
constexpr int32_t kWheelSeatUnits = 1024, kWheelTurn = 22528, kWheelHalfTurn = 11264;
constexpr int32_t kWheelOffset = 2560, kWheelMinStep = 64;
constexpr int32_t kLiftFull = 4096, kLiftStep = 256;
constexpr int kArcCars = 7, kArcHighlight = 3;
constexpr float kSeatAngle = 0.28559935f;  // 2 pi / 22
constexpr float kTwoPi = 6.2831853f, kHalfPi = 1.5707964f;
constexpr float kRestRotX = 4.712389f, kArcRotX = 5.712389f;
constexpr float kLiftRotX = 5.6831856f, kLiftRotY = 5.6331854f;
constexpr float kSlideStep = 0.08f;
constexpr int32_t kMedalRest = 400, kMedalGone = 520;
constexpr int32_t kBronzeVariable = 1306, kSilverVariable = 1307, kGoldVariable = 1308;
constexpr int32_t kWideScreenVariable = 1289;
constexpr int32_t kSplitPlayersVariable = 303, kTimeChallengePlayersVariable = 311;
constexpr int32_t kDemoSeatsSwitchSet = 4, kDemoSeatsSwitchClear = 6;

// Game types (FE variable 1) the selection tells apart.
enum Type : int32_t {
  kQuickSeason = 1,
  kOnslaught = 2,
  kSingleGP = 9,
  kCustomGP = 10,
  kFullGP = 11,
  kDomination = 14,
  kSplitScreen = 15,
  kTimeChallenge = 16,
  kTagTeam = 17,
  kMultiSeason = 20,
};

constexpr int32_t kCarModels[kFESeatCount] = {26, 27, 28, 29, 30, 31, 40, 41, 36, 37, 34,
                                              35, 42, 43, 32, 33, 38, 39, 44, 45, 46, 47};
// In team order (team 0 Ferrari ... 10 Toyota).
constexpr const char* kTeamNames[kFETeamCount] = {"Ferrari", "Mclaren",  "Williams", "Sauber",  "Jordan", "Bar",
                                                  "Jaguar",  "Benetton", "Arrows",   "Minardi", "Toyota"};
constexpr int32_t kTeamBenetton = 7, kTeamToyota = 10;
constexpr int32_t kFillerSeat = 20;

constexpr const char* kMedalNames[kFEMedalTiers] = {"New/awd_bronze", "New/awd_silver", "New/awd_gold"};

// Messages carry integers, so a float travels as its bit pattern; a plain cast would cut 5.7 down
// to 5.
intptr_t Bits(float f) { return static_cast<intptr_t>(std::bit_cast<uint32_t>(f)); }
void Msg(FEElement* e, int32_t m, intptr_t a = 0, intptr_t b = 0) { SendElementMessage(e, m, a, b); }
bool Pressed(const FEPadRecord* e, uint16_t button) { return e && (e->mPressed & button); }

// Moves v by at most step and stops exactly on the target: from 0 to 1 in steps of 0.08 takes 13
// calls.
float Toward(float v, float target, float step) {
  if (v < target) return v + step > target ? target : v + step;
  return v - step < target ? target : v - step;
}

// What a demo build shows at a seat: the portrait's seat and the car.
struct DemoSeat {
  int32_t mPortrait, mCar;
};
// Seats 0 and 1 show themselves. With the switch clear, seats 2 and 3 take the portraits and cars
// of seats 14 and 15, and seats 4 and 5 show the last team; with it set, seats 2 and 3 already do.
// Seats past the demo count get a filler, so that Init can still create an element for each seat.
DemoSeat DemoSeatOf(int32_t s) {
  const bool set = gDemoRosterSwitch != 0;
  if (s < 2) return {s, kCarModels[s]};
  if (s < FEDemoSeatCount()) {
    if (!set && s < 4) return {14 + (s - 2), kCarModels[14 + (s - 2)]};
    return {s % 2 == 0 ? 21 : 20, s % 2 == 0 ? 46 : 47};
  }
  return {kFillerSeat, kCarModels[21]};
}
// Follows DemoSeatOf team by team, so a banner matches the portraits: teams 0, 7, 10 with the
// switch clear, 0 and 10 with it set.
int32_t DemoBannerTeam(int32_t t) {
  if (t == 0) return 0;
  if (t < FEDemoSeatCount() / kFETeamSeats)
    return gDemoRosterSwitch ? kTeamToyota : (t == 1 ? kTeamBenetton : kTeamToyota);
  return kTeamToyota;
}

// Two seats in a row form a team: seat 5 is team 2, second driver, and gives
// "New/Drivers/Williams2".
void PortraitName(int32_t seat, char* out, size_t room) {
  std::snprintf(out, room, "New/Drivers/%s%d", kTeamNames[seat / kFETeamSeats], seat % kFETeamSeats + 1);
}

}  // namespace

int32_t FEDemoSeatCount() { return gDemoRosterSwitch ? kDemoSeatsSwitchSet : kDemoSeatsSwitchClear; }

// Seat 5 gives 5120 - 2560 = 2560. Seat 0 would give -2560 and is wrapped to 19968, which keeps
// positions within one turn.
int32_t FEDriverSelectScreen::WheelTarget(int32_t seat) {
  const int32_t t = seat * kWheelSeatUnits - kWheelOffset;
  return t < 0 ? t + kWheelTurn : t;
}

// Covers an eighth of the remaining way each update, but at least 64 units, so the wheel slows
// down near the target and still arrives. A distance of 4096 gives a step of 512.
int32_t FEDriverSelectScreen::StepWheel(int32_t from, int32_t target) {
  const int32_t d = std::abs(target - from);
  if (d == 0) return from;
  if (d < kWheelHalfTurn) {
    const int32_t step = d / 8 > kWheelMinStep ? d / 8 : kWheelMinStep;
    if (step >= d) return target;
    return target > from ? from + step : from - step;
  }
  // Across the wrap: the other way round is the shorter.
  const int32_t across = kWheelTurn - d;
  // From 512 to 22016 the direct way is 21504 but the way across only 1024, so the step is 128 and
  // goes down to 384, away from the target's number.
  const int32_t step = across / 8 > kWheelMinStep ? across / 8 : kWheelMinStep;
  if (step >= across) return target;
  int32_t pos = target > from ? from - step : from + step;
  if (pos < 0) pos += kWheelTurn;
  if (pos >= kWheelTurn) pos -= kWheelTurn;
  return pos;
}

bool FEDriverSelectScreen::Multiplayer() const {
  const int32_t t = GameType();
  return t == kSplitScreen || t == kTimeChallenge || t == kTagTeam || t == kMultiSeason;
}

int32_t FEDriverSelectScreen::GameType() const { return GetFEVariable(kFEVarGameMode); }

// The multiplayer types keep a variable for each picker, so the result depends on sPicker, which
// OnEnter must settle before it asks. The first split screen picker gets 307, the second 308.
int32_t FEDriverSelectScreen::SeatVariableFor(int32_t type) const {
  switch (type) {
    case kQuickSeason:
      return 45;
    case kOnslaught:
      return 43;
    case kSingleGP:
      return 165;
    case kCustomGP:
      return 185;
    case kFullGP:
      return 221;
    case kDomination:
      return 285;
    case kSplitScreen:
      return 306 + sPicker;
    case kTimeChallenge:
      return 312 + sPicker;
    case kTagTeam:
      return sPicker == 1 ? 337 : 339;
    case kMultiSeason:
      return 355 + sPicker;
    default:
      return 3;
  }
}

int32_t FEDriverSelectScreen::Init() {
  mTitle = kTitle;
  mStyle = kStyle;
  mpRoot = CreateFEScreenRoot();
  if (!mpRoot) return 0;
  bool ok = (mpPanel = CreateFEScreenPanel(mpRoot)) != nullptr;
  const bool demo = FEDemoMode();
  for (int32_t s = 0; s < kFESeatCount; ++s) {
    mpBars[s] = CreateImageElement(mpRoot, "New/BlueBar", 0, 75, 512, 44, 0, -1);
    ok = ok && mpBars[s];
  }
  for (int32_t s = 0; s < kFESeatCount; ++s) {
    char name[64];
    PortraitName(demo ? DemoSeatOf(s).mPortrait : s, name, sizeof name);
    // The portraits all hang from the first bar rather than from their own seat's, and SlideStep
    // moves and fades each one separately.
    mpPortraits[s] = CreateImageElement(mpBars[0], name, 0, 75, 512, 64, 0, -1);
    ok = ok && mpPortraits[s];
  }
  for (int32_t t = 0; t < kFETeamCount; ++t) {
    const int32_t team = demo ? DemoBannerTeam(t) : t;
    char name[96];
    std::snprintf(name, sizeof name, "New/Team_Side_Banners/%s_Sidebanner", kTeamNames[team]);
    mpBanners[t] = CreateImageElement(mpPortraits[0], name, 0, 0, 88, 504, 0, -1);
    ok = ok && mpBanners[t];
  }
  mpHiddenText = CreateTextElement(mpBanners[0], 512, 512, kFEBlankText, gFEFonts[kHiddenFontSlot], 0, -1);
  ok = ok && mpHiddenText;
  for (int32_t s = 0; s < kFESeatCount; ++s) {
    mpCars[s] = CreateModelElement(mpRoot, demo ? DemoSeatOf(s).mCar : kCarModels[s], 336, 256, 0, -1);
    ok = ok && mpCars[s];
    Msg(mpCars[s], FEMSG_SETROTX, Bits(kTwoPi - 0.6f));
    Msg(mpCars[s], FEMSG_SETROTY, Bits(kTwoPi - 0.65f));
  }
  for (int32_t k = 0; k < kFERatingLines; ++k) {
    mpStatLines[k] = CreateTextElement(mpRoot, 100, 130 + 14 * k, kRatingText + k, gFEFonts[kRatingFontSlot], 0, -1);
    ok = ok && mpStatLines[k];
  }
  for (int32_t s = 0; s < kFESeatCount; ++s)
    for (int32_t m = 0; m < kFEMedalTiers; ++m) {
      // Each seat gets an image for every tier; MedalStep shows at most one of them and hides the
      // rest.
      mpMedals[s][m] = CreateRotatedImageElement(mpStatLines[0], kMedalNames[m], 124, 100, 88, 48, 44, 24, 0, 0, -1);
      ok = ok && mpMedals[s][m];
      Msg(mpMedals[s][m], FEMSG_SETALPHA, 0);
    }
  return ok ? 1 : 0;
}

void FEDriverSelectScreen::Shutdown() {
  DestroyFEScreenRoot(mpRoot);
  mpPanel = mpHiddenText = nullptr;
}

void FEDriverSelectScreen::OnEnter() {
  FEScreen* from = PeekScreenHistory();
  // This screen on top of the history means a flow with earlier picks behind it; with another
  // screen there, the pick starts over at picker 1.
  if (from != this) sPickerCount = sPicker = 1;
  const int32_t type = GameType();
  if (Multiplayer()) {
    FEScreen* setUp = nullptr;
    FEScreen* alsoSetUp = nullptr;
    switch (type) {
      case kSplitScreen:
        // The variable counts from 0 for two players, so 1 stands for three.
        sPickerCount = GetFEVariable(kSplitPlayersVariable) + 2;
        setUp = FEScreenIn(kFEScreenMultiplayerSplitScreenSetup);
        break;
      case kTimeChallenge:
        sPickerCount = GetFEVariable(kTimeChallengePlayersVariable);
        setUp = FEScreenIn(kFEScreenMultiplayerTimeChallenge);
        break;
      case kTagTeam:
        sPickerCount = 2;
        setUp = FEScreenIn(kFEScreenMultiplayerTagTeam);
        break;
      default:
        sPickerCount = 2;
        setUp = FEScreenIn(kFEScreenMultiplayer);
        alsoSetUp = FEScreenIn(kFEScreenChampionshipNewContinue);
        break;
    }
    if (from && (from == setUp || from == alsoSetUp)) {
      sPicker = 1;
      // A fresh flow frees the seats, except that tag team marks the second seat of each team as
      // taken, leaving one pick per team.
      for (int32_t s = 0; s < kFESeatCount; ++s) sTaken[s] = type == kTagTeam && (s % kFETeamSeats) == 1;
    } else if (sPickerCount < sPicker) {
      // The last confirm leaves sPicker one past the count. Coming back from the next screen with
      // two pickers, 3 is therefore set back to 2, and that picker's seat is freed for a new
      // choice.
      sPicker = sPickerCount;
      const int32_t seat = sPickerSeat[sPicker];
      if (seat >= 0 && seat < kFESeatCount) sTaken[seat] = 0;
    }
  }
  mSeatVariable = SeatVariableFor(type);
  mSeat = GetFEVariable(mSeatVariable);
  if (mSeat < 0 || mSeat >= kFESeatCount) mSeat = 0;
  if (!Multiplayer()) {
    for (int32_t s = 0; s < kFESeatCount; ++s) sTaken[s] = FEDemoMode() && s >= FEDemoSeatCount();
  } else {
    // Moves on from a seat another picker holds. The count of tries ends the search even if all
    // seats are taken.
    for (int32_t n = 0; n < kFESeatCount && sTaken[mSeat]; ++n) mSeat = (mSeat + 1) % kFESeatCount;
  }
  for (int32_t s = 0; s < kFESeatCount; ++s) {
    Msg(mpCars[s], FEMSG_SETALPHA, 0);
    mCarRotX[s] = mCarBaseX[s] = kRestRotX;
    mCarRotY[s] = mCarBaseY[s] = 0.0f;
    mCarLift[s] = mCarLiftTarget[s] = 0;
    mBarSlide[s] = 0.0f;
    mMedalY[s] = 0.0f;
    mMedalSpeed[s] = 1.0f;
    mMedalTurn[s] = mMedalSpin[s] = mMedalLife[s] = 0.0f;
    for (FEElement* m : mpMedals[s]) Msg(m, FEMSG_SETALPHA, 0);
  }
  for (float& b : mBannerSlide) b = 0.0f;
  // Snaps the wheel straight to the seat. It needs the final mSeat and the car state reset above.
  WheelStep(true);
  MedalStep();
  if (type == kTagTeam) {
    mTitle = kTitleTagTeam;
  } else if (type == kSplitScreen || type == kTimeChallenge || type == kMultiSeason) {
    Msg(mpHiddenText, FEMSG_SETTEXTPARAM, kPlayerParam, sPicker);
    mTitle = kTitlePlayer;
  } else {
    mTitle = kTitle;
  }
  ShowFEHint(kFEHintLeftRight, false);
  SetFEHint(kFEHintUpDown, kFETextMoveHint);
  gFEMovieController.Play(FEDemoMode() ? kMainMovie : kCarsMovie, 1);
  RefreshRatings();
  StopFETicker();
  ShowFEHint(kFEHintUpDown, sPicker < kFESeatCount);
}

void FEDriverSelectScreen::OnLeave() { ShowFEHint(kFEHintUpDown, true); }

void FEDriverSelectScreen::RefreshRatings() {
  // The ratings lie six variables apart per seat: those of seat 3 start at 607 + 18 = 625.
  for (int32_t k = 0; k < kFERatingLines; ++k)
    Msg(mpStatLines[k], FEMSG_SETTEXTPARAM, kRatingParam, GetFEVariable(kRatingVariable + 6 * mSeat + k));
}

// Multiplayer pickers drive with their own controller (the time challenge shares the first).
FEPadRecord* FEDriverSelectScreen::PlayerEvent(FEPadRecord* event) const {
  if (!Multiplayer() || GameType() == kTimeChallenge || sPicker <= 1) return event;
  const FETransition state = gFENav.mState;
  // The other pickers' pads are read directly from gFENav instead of the event passed in, so the
  // navigation state and the input block have to be checked here.
  if (state != FETransition::kOpening && state != FETransition::kIdle) return nullptr;
  if (gFENav.mInputBlocked) return nullptr;
  const int32_t port = sPicker - 1;
  return port >= 0 && port < 4 ? gFENav.mpPads[port] : nullptr;
}

bool FEDriverSelectScreen::ControllersKept() {
  // Checked while the screen stands still, so that a switch under way is never cut short.
  if (gFENav.mState != FETransition::kIdle) return true;
  const int32_t type = GameType();
  // Split screen with three pickers checks controllers 0 to 2; single player and the time
  // challenge check the first one only.
  const int32_t last = Multiplayer() && type != kTimeChallenge ? sPickerCount - 1 : 0;
  const FEControllerCheck check = FECheckControllers(last);
  if (check == FEControllerCheck::kDismissed) UnwindToFlowMenu();
  return check == FEControllerCheck::kKept;
}

// Takes the flow off the history from the top down: this screen's entries, one for each pick made,
// then the new-or-continue question if it is there, then the set-up screen. That last pop does not
// look at what it removes, so it relies on the two before it.
void FEDriverSelectScreen::UnwindToFlowMenu() {
  FEScreen* driver = FEScreenIn(kFEScreenDriverSelect);
  while (driver && PeekScreenHistory() == driver) PopScreenHistory();
  if (FEScreen* ask = FEScreenIn(kFEScreenChampionshipNewContinue); ask && PeekScreenHistory() == ask)
    PopScreenHistory();
  // The multiplayer set-up screens sit between the menu and the first pick.
  const int32_t type = GetFEVariable(kFEVarGameMode);
  if (type == kSplitScreen || type == kTagTeam || type == kTimeChallenge) PopScreenHistory();
  GoBackScreen(true);
}

void FEDriverSelectScreen::Update(FEPadRecord* portEvent) {
  // Without the controllers the event is null: input stops, while the animation below carries on.
  FEPadRecord* event = ControllersKept() ? PlayerEvent(portEvent) : nullptr;
  const bool multi = Multiplayer();
  const bool demo = FEDemoMode();
  if (!multi) MedalStep();
  if (Pressed(event, kFEButtonDown)) {
    PlayFESound(kFESoundDown);
    // Down lowers the seat number and wraps to the last one, in a demo to the last demo seat. With
    // several pickers the loop then passes over taken seats.
    if (--mSeat < 0) mSeat = demo ? FEDemoSeatCount() - 1 : kFESeatCount - 1;
    for (int32_t n = 0; multi && n < kFESeatCount && sTaken[mSeat]; ++n)
      mSeat = mSeat == 0 ? kFESeatCount - 1 : mSeat - 1;
    RefreshRatings();
  }
  if (Pressed(event, kFEButtonUp)) {
    PlayFESound(kFESoundUp);
    if (++mSeat >= (demo ? FEDemoSeatCount() : kFESeatCount)) mSeat = 0;
    for (int32_t n = 0; multi && n < kFESeatCount && sTaken[mSeat]; ++n) mSeat = (mSeat + 1) % kFESeatCount;
    RefreshRatings();
  }
  if (Pressed(event, kFEButtonConfirm)) {
    // Besides blocking the seat for later pickers, the mark makes its bar and portrait slide away
    // in SlideStep.
    sTaken[mSeat] = 1;
    if (sPicker >= 0 && sPicker <= kFESeatCount) sPickerSeat[sPicker] = mSeat;
    SetFEVariable(mSeatVariable, mSeat);
    const int32_t type = GameType();
    if (type == kQuickSeason) {
      GotoScreen(FEScreenIn(kFEScreenRaceReview), true);
    } else if (type == kCustomGP) {
      GotoScreen(FEScreenIn(kFEScreenCustomGPTrackSelect), true);
    } else if (type == kFullGP || type == kDomination) {
      GotoScreen(FEScreenIn(kFEScreenEventOptions), true);
    } else if (multi) {
      // Compared before the increment. With two pickers, the first confirm returns to this screen
      // for picker 2, and the second goes on with sPicker at 3, which OnEnter recognises on the
      // way back.
      const bool last = sPicker >= sPickerCount;
      ++sPicker;
      if (!last)
        GotoScreen(this, true);
      else
        GotoScreen(FEScreenIn(type == kMultiSeason ? kFEScreenRaceReview : kFEScreenTrackSelect), true);
    } else {
      GotoScreen(FEScreenIn(kFEScreenTrackSelect), true);
    }
  } else if (Pressed(event, kFEButtonBack)) {
    // Stepping back hands the turn to the previous picker and frees the seat they had confirmed.
    if (multi && sPicker > 0) {
      --sPicker;
      const int32_t seat = sPickerSeat[sPicker];
      if (seat >= 0 && seat < kFESeatCount) sTaken[seat] = 0;
    }
    GoBackScreen(true);
  }
  ShowFEHint(kFEHintUpDown, sPicker < kFESeatCount);
  KeepFEHints();
  WheelStep(false);
  SlideStep();
}

// Hides every car, then places the seven on the arc from the wheel position. Each has a place on
// the arc and a lift from 0 to 4096 that blends it towards the front position; snap skips the
// turning, not the lifting.
void FEDriverSelectScreen::WheelStep(bool snap) {
  for (FEElement* c : mpCars) Msg(c, FEMSG_SETALPHA, 0);
  const int32_t target = WheelTarget(mSeat);
  mWheelPos = snap ? target : StepWheel(mWheelPos, target);
  const int32_t first = mWheelPos / kWheelSeatUnits;
  const bool closing = gFENav.mState == FETransition::kClosing;
  int32_t arc[kArcCars];
  for (int32_t j = 0; j < kArcCars; ++j) {
    const int32_t i = (first + j) % kFESeatCount;
    arc[j] = i;
    // At rest the selected car has an angle of 19.5 seats less a quarter turn, about 4.0, which
    // puts it near x 356, y 314. Near the wrap the sum is a full turn larger, as for seat 0, and
    // the line below takes that off.
    float theta = static_cast<float>(mWheelPos) * kSeatAngle / static_cast<float>(kWheelSeatUnits) +
                  static_cast<float>(kFESeatCount - i) * kSeatAngle - kHalfPi;
    if (theta >= kTwoPi) theta -= kTwoPi;
    auto x = static_cast<int32_t>(std::sin(theta) * 205.0f + 511.0f);
    auto y = static_cast<int32_t>(std::cos(theta) * 300.0f + 511.0f);
    mCarBaseX[i] = kArcRotX;
    mCarBaseY[i] = theta;
    mCarLiftTarget[i] = j == kArcHighlight && !closing ? kLiftFull : 0;
    int32_t& lift = mCarLift[i];
    if (lift < mCarLiftTarget[i]) {
      // A taken car does not rise, but one already lifted may still sink. A full lift takes 16
      // updates at 256 each.
      if (!sTaken[i]) lift = lift + kLiftStep > mCarLiftTarget[i] ? mCarLiftTarget[i] : lift + kLiftStep;
    } else if (lift > mCarLiftTarget[i]) {
      lift = lift - kLiftStep < mCarLiftTarget[i] ? mCarLiftTarget[i] : lift - kLiftStep;
    }
    const float l = static_cast<float>(lift) / static_cast<float>(kLiftFull);
    if (l > 0.0f) {
      // Halfway up, a car from x 356 has covered half of the 56 units to 300 and stands at 328; y
      // and both rotations blend in the same way.
      x += static_cast<int32_t>(l * static_cast<float>(300 - x));
      y += static_cast<int32_t>(l * static_cast<float>(256 - y));
      mCarRotX[i] = mCarBaseX[i] + l * (kLiftRotX - mCarBaseX[i]);
      mCarRotY[i] = mCarBaseY[i] + l * (kLiftRotY - mCarBaseY[i]);
    } else {
      mCarRotX[i] = mCarBaseX[i];
      mCarRotY[i] = mCarBaseY[i];
    }
    // Cars beyond the 512 by 512 area keep the alpha 0 from the top of the method. A taken car is
    // visible only while it is still sinking.
    if (x < 512 && y < 512) {
      FEElement* car = mpCars[i];
      Msg(car, FEMSG_SETPOS, x, y);
      if (!sTaken[i] || lift > 0) Msg(car, FEMSG_SETALPHA, kFEAlphaFull);
      Msg(car, FEMSG_SETROTX, Bits(mCarRotX[i]));
      Msg(car, FEMSG_SETROTY, Bits(mCarRotY[i]));
      Msg(car, FEMSG_SETDEPTH, lift);
    }
  }
  // Once the selected car is fully up, its neighbours are hidden. They return as soon as the
  // selection moves, because the new car starts from a lower lift.
  if (mCarLift[arc[kArcHighlight]] == kLiftFull)
    for (int32_t j = 0; j < kArcCars; ++j)
      if (j != kArcHighlight) Msg(mpCars[arc[j]], FEMSG_SETALPHA, 0);
}

void FEDriverSelectScreen::SlideStep() {
  // The panels aim at how far the shutter is open, so they slide in with the screen and out again
  // as it closes.
  const float open = 1.0f - gFENav.mShutter;
  const int32_t team = mSeat / kFETeamSeats;
  for (int32_t t = 0; t < kFETeamCount; ++t) {
    mBannerSlide[t] = t == team ? Toward(mBannerSlide[t], open, kSlideStep) : Toward(mBannerSlide[t], 0.0f, kSlideStep);
    // A banner at half slide stands at x -48 with alpha 64; at 0 it is out of view on the left.
    Msg(mpBanners[t], FEMSG_SETPOS, static_cast<int32_t>(mBannerSlide[t] * 96.0f - 96.0f), 0);
    Msg(mpBanners[t], FEMSG_SETALPHA, static_cast<int32_t>(mBannerSlide[t] * 128.0f));
  }
  const bool tagTeam = GameType() == kTagTeam;
  for (int32_t s = 0; s < kFESeatCount; ++s) {
    const bool up = s == mSeat && !sTaken[s];
    mBarSlide[s] = up ? Toward(mBarSlide[s], open, kSlideStep) : Toward(mBarSlide[s], 0.0f, kSlideStep);
    // Runs from y 400 when hidden to 75 when fully in. Tag team keeps bars and portraits at alpha
    // 0 and shows the team banner alone.
    const auto y = static_cast<int32_t>(mBarSlide[s] * -325.0f + 400.0f);
    const int32_t alpha = tagTeam ? 0 : static_cast<int32_t>(mBarSlide[s] * 128.0f);
    for (FEElement* e : {mpBars[s], mpPortraits[s]}) {
      Msg(e, FEMSG_SETPOS, 0, y);
      Msg(e, FEMSG_SETALPHA, alpha);
    }
  }
}

void FEDriverSelectScreen::MedalStep() {
  const int32_t bronze = GetFEVariable(kBronzeVariable), silver = GetFEVariable(kSilverVariable),
                gold = GetFEVariable(kGoldVariable);
  const int32_t x = GetFEVariable(kWideScreenVariable) ? 116 : 124;
  for (int32_t s = 0; s < kFESeatCount; ++s) {
    // Medals belong to teams, one bit each: seats 4 and 5 both test bit 2. The highest tier won is
    // the one shown.
    const int32_t bit = 1 << (s / kFETeamSeats);
    const int32_t tier = (gold & bit) ? 3 : (silver & bit) ? 2 : (bronze & bit) ? 1 : 0;
    float& y = mMedalY[s];
    float& speed = mMedalSpeed[s];
    float& life = mMedalLife[s];
    int32_t alpha = 0;
    // A life of 0 marks a medal that is not in play, so a newly selected seat drops its medal from
    // the top again.
    if (s == mSeat && life == 0.0f) {
      y = 0.0f;
      speed = 1.0f;
      mMedalTurn[s] = mMedalSpin[s] = 0.0f;
      life = 1.0f;
    }
    if (s == mSeat && tier > 0 && life == 1.0f) {
      speed += 0.5f;
      y += speed;
      if (y > static_cast<float>(kMedalRest)) {
        // Bounces at 400 with 0.4 of the speed. From y 395 at speed 20 it would reach 415, so y
        // goes back to 395, the speed becomes -8, and the resulting 403 is mirrored to 397. A
        // rebound slower than 0.5 ends at rest on 400.
        y -= speed;
        speed *= -0.4f;
        y -= speed;
        if (y > static_cast<float>(kMedalRest)) y = 2.0f * kMedalRest - y;
        if (speed > -0.5f) {
          y = static_cast<float>(kMedalRest);
          speed = 0.0f;
        }
      }
      alpha = kFEAlphaFull;
      mMedalTurn[s] = mMedalSpin[s] = 0.0f;
    } else if (s != mSeat) {
      // Gives the seats different fade and spin rates without random numbers: seat 0 loses 0.005
      // an update and fades for some 200 updates, seat 5 loses 0.036 and is gone in about 28.
      const int32_t k = 19 * s;
      life -= static_cast<float>(k % 32) * 0.001f + 0.005f;
      if (life < 0.0f) life = 0.0f;
      alpha = static_cast<int32_t>(life * 128.0f);
      if (alpha != 0) {
        speed += 0.5f;
        y += speed;
        mMedalSpin[s] += static_cast<float>(k % 32) * 0.01f + 0.1f;
        mMedalTurn[s] += mMedalSpin[s];
        if (y > static_cast<float>(kMedalGone)) life = 0.0f;
      }
    }
    // Tiers count from 1 and images from 0. Without a medal the first image is picked, but its
    // alpha is forced to 0.
    const int32_t shown = tier > 0 ? tier - 1 : 0;
    if (tier == 0) alpha = 0;
    for (int32_t m = 0; m < kFEMedalTiers; ++m) {
      FEElement* e = mpMedals[s][m];
      if (m != shown) {
        Msg(e, FEMSG_SETALPHA, 0);
        continue;
      }
      Msg(e, FEMSG_SETPOS, x, static_cast<int32_t>(y));
      Msg(e, FEMSG_SETANGLE, static_cast<int32_t>(mMedalTurn[s]));
      Msg(e, FEMSG_SETALPHA, alpha);
    }
  }
}

FEScreen* CreateFEDriverSelectScreen() { return new FEDriverSelectScreen; }
