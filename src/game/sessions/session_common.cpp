#include "game/sessions/session_common.h"

#include <cmath>
#include <cstring>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/rules/kavro_manager.h"
#include "game/settings_access.h"

int32_t SessionMenuActive = 0;
GridAndPitsHeader* gpGridHeader = nullptr;
GridPlacement* gpGridSlots = nullptr;
GridPlacement* gpGarages = nullptr;
GridPlacement* gpPitBoxes = nullptr;

int32_t SessionPlayerCar() { return PlayerDriverNum(0, 0); }

void SessionInputHandler::Handle(void* record) {
  if (!record || !mpInput) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  if (mFilter == kBelowPlayerCount && r.mPlayer >= SettingU8("PlayerCount", 1)) return;
  mpInput->Add(r);
}

void SessionClockHandler::Handle(void* record) {
  if (!record) return;
  mPrevious = mCurrent;
  mCurrent = *static_cast<const int32_t*>(record);
}

void SessionCommentaryReadyHandler::Handle(void* record) {
  if (record) mValue = *static_cast<const int32_t*>(record);
}

void SessionPittedCarsHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = *static_cast<const int32_t*>(record);
  if (car >= 0 && car < 32) mMask = 1u << car;
}

void SendFade(float level) {
  float value = level;
  gpMessageChains->ExecuteChain(FADE_GENERATED, &value);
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

void BuildCarPositionRecord(int32_t car, const GridPlacement& p, float out[20]) {
  std::memset(out, 0, 20 * sizeof(float));
  std::memcpy(&out[0], &car, sizeof car);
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
  float* rows = &out[4];
  for (int i = 0; i < 3; ++i) {
    rows[0 + i] = r[i];
    rows[4 + i] = u[i];
    rows[8 + i] = f[i];
    rows[12 + i] = p.mPosition[i];
  }
  rows[15] = 1.0f;
}

void BroadcastCarSetup(const CarPlacement* cars, int count, int32_t playerCar, bool teleportPlayer) {
  for (int i = 0; i < count; ++i) {
    int32_t msg[2] = {cars[i].mCar, cars[i].mCar == playerCar ? 1 : -1};
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, msg);
  }
  for (int i = 0; i < count; ++i) {
    if (!cars[i].mpPlacement) continue;
    float record[20];
    BuildCarPositionRecord(cars[i].mCar, *cars[i].mpPlacement, record);
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_POSITION, record);
  }
  if (const void* setup = gpDataLog->Get("DEFAULT_CAR_SETUP")) {
    uint8_t copy[128];
    std::memcpy(copy, setup, sizeof copy);
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_SETUP, copy);
  } else {
    DebugChannelPrintf(0, "No Default Car Setup");
  }
  for (int i = 0; i < count; ++i) {
    int32_t msg[2] = {cars[i].mCar, 1};
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, msg);
  }
  for (int i = 0; i < count; ++i) {
    int32_t msg[2] = {cars[i].mCar, 1};
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_VISIBLE, msg);
  }
  int32_t focus[2] = {playerCar, 0};
  gpMessageChains->ExecuteChain(GAME_STATE_PLAY_CAMERA_FOCUS, focus);
  if (teleportPlayer) {
    int32_t car = playerCar;
    gpMessageChains->ExecuteChain(TELEPORT_TO_GARAGE, &car);
  }
}

void BuildEndMenuPage(InGameMenuPage* page) {
  std::memset(page, 0, sizeof *page);
  page->mTitleTextId = 187;
  static constexpr int32_t kTexts[5] = {188, 189, 190, 191, 410};
  page->mItemCount = 5;
  for (int i = 0; i < 5; ++i) {
    page->mItems[i].mTextId = kTexts[i];
    page->mItems[i].mEnabled = 0;
  }
}

bool WeekendSaveOffsets(int32_t mode, uint32_t* stage, uint32_t* grid) {
  switch (mode) {
    case 12:
      *stage = 1346, *grid = 1352;
      return true;
    case 13:
      *stage = 2282, *grid = 2288;
      return true;
    case 14:
      *stage = 1814, *grid = 1820;
      return true;
    case 15:
      *stage = 2750, *grid = 2756;
      return true;
    case 17:
      *stage = 3218, *grid = 3224;
      return true;
    default:
      return false;
  }
}

void OpeningFade(int32_t now) {
  if (now < 1000) SendFade(static_cast<float>(1000 - now) * 0.001f);
}

void MaybeSendSessionStart(int32_t previous, int32_t now, int32_t mark, int32_t delay) {
  if (now > mark + delay && !(previous > mark + delay)) gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
}

namespace {
void SendAdvance(int32_t type) {
  int32_t next = type;
  gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, &next);
}
void QuitWithFade() {
  gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
  SendFade(1.0f);
}
uint16_t PendingAwards() {
  uint16_t count = 0;
  GetGame()->mpKavroManager->GetPendingAwards(&count);
  return count;
}
uint16_t AwardedCards() {
  uint16_t count = 0;
  GetGame()->mpKavroManager->GetAwardedCards(&count);
  return count;
}
}  // namespace

void SessionClosing::QuitToCards(SessionInput& input) {
  input.mSelect = 0;
  input.mStart = 0;
  mState = kCardAwards;
  if (mpQuitPending) *mpQuitPending = 1;
}

void SessionClosing::Leave() {
  SessionMenuActive = 0;
  if (mTimeTrials) {
    gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, nullptr);
    return;
  }
  const int32_t selection = mpPage ? mpPage->mSelection : -1;
  switch (selection) {
    case 0:
      SendAdvance(2);
      break;
    case 1:
      SendAdvance(3);
      break;
    case 2:
      SendAdvance(4);
      break;
    case 3:
      SendAdvance(5);
      break;
    case 4:
      if (SettingExists("RoundNumber") && SettingExists("ZethSaveGame") && mSaver) mSaver(mpKind);
      QuitWithFade();
      SendAdvance(0);
      break;
    default:
      SendAdvance(0);
      break;
  }
}

void SessionClosing::Update(SessionInput& input, int32_t now, InGameMenu* menu) {
  const bool press = input.mSelect || input.mStart;
  switch (mState) {
    case kResults:
      gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
      if (mResults) mResults(mpKind);
      if (press) mState = PendingAwards() != 0 ? kCardAwards : (mTimeTrials ? kFadeOut : kEndMenu);
      break;
    case kCardAwards:
      SendInfoPanelHead(32, 0, 0, 0);
      if (press) {
        input.mSelect = input.mStart = 0;
        if (AwardedCards() != 0) {
          mState = kCardCollection;
        } else {
          if (mpQuitPending && *mpQuitPending) {
            QuitWithFade();
            *mpQuitPending = 0;
          }
          mState = mTimeTrials ? kFadeOut : kEndMenu;
        }
      }
      break;
    case kCardCollection:
      SendInfoPanelHead(33, 0, 0, 0);
      if (press) {
        if (mpQuitPending && *mpQuitPending) {
          QuitWithFade();
          *mpQuitPending = 0;
        }
        mState = mTimeTrials ? kFadeOut : kEndMenu;
      }
      break;
    case kEndMenu: {
      SessionMenuActive = 1;
      if (menu) {
        const InGameMenuInput in{input.mUp,  input.mDown, input.mLeft, input.mRight, input.mSelect || input.mStart,
                                 input.mBack};
        menu->Update(in, static_cast<float>(now));
      }
      static PitLaneMenuRecord record;
      record.mKind = 9;
      record.mpPage = menu ? menu->GetCurrentPage() : mpPage;
      gpMessageChains->ExecuteChain(PIT_LANE_INTERACTION, &record);
      SendInfoPanelHead(12, 0, 0, 4);
      if (press) mState = kFadeOut;
      break;
    }
    case kFadeOut:
      if (mFadeStart < 0) mFadeStart = now;
      SendInfoPanelHead(12, 0, 0, 4);
      if (press) mFadeStart = now - 900;
      {
        const float level = static_cast<float>(now - mFadeStart) * 0.001f;
        SendFade(level < 1.0f ? level : 1.0f);
      }
      if (now - mFadeStart > 1000) mState = kLeave;
      break;
    case kLeave:
      Leave();
      break;
    default:
      break;
  }
}
