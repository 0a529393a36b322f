#include "game/sessions/session_common.h"

#include <cmath>
#include <cstring>

#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/game_messages.h"
#include "core/kernel.h"
#include "game/circuit_info.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/rules/kavro_manager.h"
#include "game/settings_access.h"

int32_t SessionMenuActive = 0;
GridAndPitsHeader* gpGridHeader = nullptr;
GridPlacement* gpGridSlots = nullptr;
GridPlacement* gpGarages = nullptr;
GridPlacement* gpPitBoxes = nullptr;

namespace {
const GridPlacement* Entry(GridPlacement* table, int32_t index, uint32_t count) {
  return table && index >= 0 && static_cast<uint32_t>(index) < count ? &table[index] : nullptr;
}
}  // namespace

const GridPlacement* GridSlot(int32_t slot) { return Entry(gpGridSlots, slot, kGridSlotCount); }
const GridPlacement* Garage(int32_t garage) { return Entry(gpGarages, garage, kGarageCount); }
const GridPlacement* PitBox(int32_t box) { return Entry(gpPitBoxes, box, kPitBoxCount); }

int32_t SessionPlayerCar() { return PlayerDriverNum(0, 0); }

const RosterRecord* LineupRecordOf(int32_t car) {
  for (int i = 0; i < kCarCount; ++i)
    if (Roster[i].mDriverNumber == car) return &Roster[i];
  return nullptr;
}

void SessionInputHandler::Handle(void* record) {
  if (!record || !mpInput) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  if (mFilter == kBelowPlayerCount && r.mPlayer >= SettingU8("PlayerCount", 1)) return;
  mpInput->Add(r);
}

void SessionClockHandler::Handle(void* record) {
  if (record) Take(ReadRecord<ClockSinceResetRecord>(record).mClock);
}
void SessionElapsedHandler::Handle(void* record) {
  if (record) Take(ReadRecord<SessionTimeElapsedRecord>(record).mElapsed);
}

void SessionCommentaryReadyHandler::Handle(void* record) {
  if (record) mValue = ReadRecord<CommentaryReadyRecord>(record).mReady;
}

void SessionPittedCarsHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (car >= 0 && car < kCarCount) mMask = 1u << car;
}

void SendWord(int id, int32_t value) {
  int32_t word = value;
  gpMessageChains->ExecuteChain(id, &word);
}

void SendAdvanceToSession(int32_t sessionType) {
  SessionAdvanceRecord next{sessionType};
  SendRecord(ADVANCE_TO_NEXT_SESSION, next);
}

void SendTeleportToGarage(int32_t car) {
  CarNumberRecord garage{car};
  SendRecord(TELEPORT_TO_GARAGE, garage);
}

void SendFade(float level) {
  FadeRecord fade{level};
  SendRecord(FADE_GENERATED, fade);
}

void SendInfoPanelHead(int32_t type, int32_t textA, int32_t textB, int32_t mode) {
  static InfoPanelData panel;
  std::memset(&panel, 0, sizeof panel);
  panel.mType = type;
  panel.mTextA = textA;
  panel.mTextB = textB;
  panel.mMode = mode;
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &panel);
}

void SendFreezeTime() {
  // The value travels in the pointer itself.
  gpMessageChains->ExecuteChain(FREEZE_TIME, reinterpret_cast<void*>(static_cast<intptr_t>(1)));
}

float GameRate() {
  const float rate = Kernel::GetRate(kKernelTaskGame);
  return rate > 0.0f ? rate : static_cast<float>(kKernelTickRate);
}

int32_t TruncateToInt(double v) {
  if (v != v) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

CarPlacementRecord BuildCarPositionRecord(int32_t car, const GridPlacement& p) {
  CarPlacementRecord out{};
  out.mCar = car;
  float f[3] = {p.mDirection[0], p.mDirection[1], p.mDirection[2]};
  float length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  if (length > 0.0f) {
    for (float& v : f) v /= length;
  } else {
    f[0] = 0.0f, f[1] = 0.0f, f[2] = 1.0f;  // a zero direction faces +z rather than dividing by 0
  }
  // Up: world up minus its projection on forward.
  float u[3] = {-f[1] * f[0], 1.0f - f[1] * f[1], -f[1] * f[2]};
  length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (length > 0.0f) {
    for (float& v : u) v /= length;
  } else {
    u[0] = 0.0f, u[1] = 0.0f, u[2] = 1.0f;
  }
  const float r[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
  for (int i = 0; i < 3; ++i) {
    out.mRows[0][i] = r[i];
    out.mRows[1][i] = u[i];
    out.mRows[2][i] = f[i];
    out.mRows[3][i] = p.mPosition[i];
  }
  out.mRows[3][3] = 1.0f;
  return out;
}

void SendCarPosition(int32_t car, const GridPlacement& placement) {
  CarPlacementRecord record = BuildCarPositionRecord(car, placement);
  SendRecord(GAME_STATE_CAR_POSITION, record);
}

void SendDefaultCarSetup(int32_t playerSlot, int32_t wetWord) {
  const void* setup = gpDataLog->Get("DEFAULT_CAR_SETUP");
  if (!setup) {
    DebugChannelPrintf(0, "No Default Car Setup");
    return;
  }
  int32_t copy[32];
  std::memcpy(copy, setup, sizeof copy);
  copy[0] = playerSlot;
  if (wetWord >= 0) copy[1] = wetWord;
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_SETUP, copy);
}

void SendCarPair(int id, int32_t car, int32_t value) {
  CarValueRecord msg{car, value};
  SendRecord(id, msg);
}

void BroadcastCarSetup(const CarPlacement* cars, int count, int32_t playerCar, bool teleportPlayer) {
  for (int i = 0; i < count; ++i) SendCarPair(GAME_STATE_CAR_TYPE, cars[i].mCar, cars[i].mCar == playerCar ? 1 : -1);
  for (int i = 0; i < count; ++i)
    if (cars[i].mpPlacement) SendCarPosition(cars[i].mCar, *cars[i].mpPlacement);
  if (const void* setup = gpDataLog->Get("DEFAULT_CAR_SETUP")) {
    uint8_t copy[128];
    std::memcpy(copy, setup, sizeof copy);
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_SETUP, copy);
  } else {
    DebugChannelPrintf(0, "No Default Car Setup");
  }
  for (int i = 0; i < count; ++i) SendCarPair(GAME_STATE_CAR_ACTIVE, cars[i].mCar, 1);
  for (int i = 0; i < count; ++i) SendCarPair(GAME_STATE_CAR_VISIBLE, cars[i].mCar, 1);
  SendCarPair(GAME_STATE_PLAY_CAMERA_FOCUS, playerCar, 0);
  if (teleportPlayer) SendTeleportToGarage(playerCar);
}

bool WeekendSaveOffsets(int32_t mode, uint32_t* stage, uint32_t* grid) {
  switch (mode) {
    case GAMEPLAYMODE_SINGLEGP:
      *stage = 1346, *grid = 1352;
      return true;
    case GAMEPLAYMODE_FULLGP:
      *stage = 2282, *grid = 2288;
      return true;
    case GAMEPLAYMODE_CUSTOMGP:
      *stage = 1814, *grid = 1820;
      return true;
    case GAMEPLAYMODE_TEAMMATECHALLENGE:
      *stage = 2750, *grid = 2756;
      return true;
    case GAMEPLAYMODE_DOMINATION:
      *stage = 3218, *grid = 3224;
      return true;
    default:
      return false;
  }
}

namespace {
// The save record and the current mode's weekend offsets; null when there is nothing to save to.
uint8_t* WeekendRecord(uint32_t* stage, uint32_t* grid) {
  auto* record = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  if (!record || !SettingExists("RoundNumber") || !WeekendSaveOffsets(GetGameplayMode(), stage, grid)) return nullptr;
  return record;
}
}  // namespace

void SaveWeekendStage(uint8_t stageValue, const void* grid) {
  uint32_t stage, gridOffset;
  uint8_t* record = WeekendRecord(&stage, &gridOffset);
  if (!record) return;
  record[stage] = stageValue;
  if (grid) std::memcpy(record + gridOffset, grid, 136);
}

void SaveWeekendGrid(const void* grid) {
  uint32_t stage, gridOffset;
  if (uint8_t* record = WeekendRecord(&stage, &gridOffset)) std::memcpy(record + gridOffset, grid, 136);
}

namespace {
Kavro_Manager* Cards() {
  Game* game = PeekGame();
  return game ? game->mpKavroManager : nullptr;
}

// The page reads a flag array (one word per entry, 1 = set) and the number of set flags.
void SendCardPanel(InfoPanelData* panel, float* fade, int32_t type, int32_t textB, const int32_t* flags,
                   int32_t count) {
  std::memset(panel, 0, sizeof *panel);
  panel->mType = type;
  panel->mTextA = 8;
  panel->mTextB = textB;
  panel->mMode = 0;
  const Addr32<const int32_t> address(flags);
  const PanelCardListRecord list{address.mValue, static_cast<uint16_t>(count & 0xFFFF), 0};
  WritePanelBody(*panel, list);
  panel->mClock = *fade;
  *fade += 0.6f / GameRate();
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, panel);
}
}  // namespace

bool IsCardAwardPending() {
  uint16_t count = 0;
  if (Kavro_Manager* cards = Cards()) cards->GetPendingAwards(&count);
  return count != 0;
}

uint16_t AwardedCardCount() {
  uint16_t count = 0;
  if (Kavro_Manager* cards = Cards()) cards->GetAwardedCards(&count);
  return count;
}

void SendCardAwardPanel(InfoPanelData* panel, float* fade) {
  int32_t count = 0;
  const Kavro_Manager* cards = Cards();
  const int32_t* flags = cards ? cards->GetNewCards(&count) : nullptr;
  SendCardPanel(panel, fade, 32, count == 1 ? 0 : 1, flags, count);
}

void SendCardCollectionPanel(InfoPanelData* panel, float* fade) {
  int32_t count = 0;
  const Kavro_Manager* cards = Cards();
  const int32_t* flags = cards ? cards->GetUnlocks(&count) : nullptr;
  SendCardPanel(panel, fade, 33, 10, flags, count);
}

void SendPitLaneMenu(int32_t kind, InGameMenuPage* page) {
  // One record per kind: the bridge keeps the pointer until the next record arrives.
  static PitLaneMenuRecord records[kPitLaneTyres + 1];
  PitLaneMenuRecord& r = records[kind >= 0 && kind <= kPitLaneTyres ? kind : 0];
  r.mKind = kind;
  r.mpPage = page;
  gpMessageChains->ExecuteChain(PIT_LANE_INTERACTION, &r);
}

void OpeningFade(int32_t now) {
  if (now < 1000) SendFade(static_cast<float>(1000 - now) * 0.001f);
}

void MaybeSendSessionStart(int32_t previous, int32_t now, int32_t mark, int32_t delay) {
  const int64_t at = static_cast<int64_t>(mark) + delay;
  if (now > at && !(previous > at)) gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
}

void SessionClosing::Configure(void* kind, const ClosingStates& states, ResultsSender results, WeekendSaver saver,
                               InGameMenu* endMenu, int32_t* quitPending, float* cardClock) {
  mpKind = kind;
  mStates = states;
  mResults = results;
  mSaver = saver;
  mpEndMenu = endMenu;
  mpQuitPending = quitPending;
  mpCardClock = cardClock;
}

bool SessionClosing::Owns(int32_t s) const {
  return s == mStates.mResults || s == mStates.mCardAwards || s == mStates.mCardCollection ||
         (mStates.mEndMenu >= 0 && s == mStates.mEndMenu) || s == mStates.mFadeOut || s == mStates.mLeave;
}

void SessionClosing::QuitToCards(int32_t* state, SessionInput& input) {
  input.mSelect = 0;
  input.mStart = 0;
  *state = mStates.mCardAwards;
  if (mpQuitPending) *mpQuitPending = 1;
}

void SessionClosing::QuitIfPending() {
  if (!mpQuitPending || !*mpQuitPending) return;
  gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
  SendFade(1.0f);
  *mpQuitPending = 0;
}

void SessionClosing::Leave() {
  SessionMenuActive = 0;
  if (TimeTrials()) {
    gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, nullptr);
    return;
  }
  const InGameMenuPage* page = mpEndMenu ? mpEndMenu->GetCurrentPage() : nullptr;
  const int32_t selection = page ? page->mSelection : -1;
  switch (selection) {
    case kEndMenuPractice:
      SendAdvanceToSession(StateWord(SessionType::FREE_PRACTISE));
      break;
    case kEndMenuQualify:
      SendAdvanceToSession(StateWord(SessionType::QUALIFY));
      break;
    case kEndMenuWarmup:
      SendAdvanceToSession(StateWord(SessionType::WARMUP));
      break;
    case kEndMenuRace:
      SendAdvanceToSession(StateWord(SessionType::RACE));
      break;
    case kEndMenuSaveAndQuit:
      if (SettingExists("RoundNumber") && SettingExists("ZethSaveGame") && mSaver) mSaver(mpKind);
      gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
      SendFade(1.0f);
      SendAdvanceToSession(0);
      break;
    default:
      SendAdvanceToSession(0);
      break;
  }
}

void SessionClosing::Step(int32_t* state, SessionInput& input, int32_t now) {
  const bool press = input.mSelect || input.mStart;
  const int32_t afterCards = TimeTrials() ? mStates.mFadeOut : mStates.mEndMenu;
  const int32_t s = *state;
  if (s == mStates.mResults) {
    if (press) *state = IsCardAwardPending() ? mStates.mCardAwards : afterCards;
  } else if (s == mStates.mCardAwards) {
    if (press) {
      input.mSelect = input.mStart = 0;
      if (AwardedCardCount() != 0) {
        *state = mStates.mCardCollection;
      } else {
        QuitIfPending();
        *state = afterCards;
      }
    }
  } else if (s == mStates.mCardCollection) {
    if (press) {
      QuitIfPending();
      *state = afterCards;
    }
  } else if (mStates.mEndMenu >= 0 && s == mStates.mEndMenu) {
    SessionMenuActive = 1;
    if (mpEndMenu) mpEndMenu->Update(MenuInputOf(input), static_cast<float>(now));
    if (press) *state = mStates.mFadeOut;
  } else if (s == mStates.mFadeOut) {
    if (!mFadeStarted) {
      mFadeStarted = 1;
      mFadeStart = now;
    }
    if (press) mFadeStart = now - 900;
    if (now - mFadeStart > 1000) *state = mStates.mLeave;
  } else if (s == mStates.mLeave) {
    Leave();
  }
}

void SessionClosing::Display(int32_t s, int32_t now) {
  if (s == mStates.mResults) {
    gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
    if (mResults) mResults(mpKind);
  } else if (s == mStates.mCardAwards) {
    static InfoPanelData panel;
    SendCardAwardPanel(&panel, mpCardClock);
  } else if (s == mStates.mCardCollection) {
    static InfoPanelData panel;
    SendCardCollectionPanel(&panel, mpCardClock);
  } else if (mStates.mEndMenu >= 0 && s == mStates.mEndMenu) {
    SendPitLaneMenu(kPitLaneSessionEnd, mpEndMenu ? mpEndMenu->GetCurrentPage() : nullptr);
    SendInfoPanelHead(12, 0, 0, 4);
  } else if (s == mStates.mFadeOut || s == mStates.mLeave) {
    if (TimeTrials()) {
      if (mResults) mResults(mpKind);
    } else {
      SendInfoPanelHead(12, 0, 0, 4);
    }
    if (mFadeStarted) {
      const float level = static_cast<float>(now - mFadeStart) * 0.001f;
      SendFade(level < 1.0f ? level : 1.0f);
    }
  }
}
