/*
 * Holds the on-screen panels, pit-lane state, pause menu, marshal flags and screen fade between
 * the messages that bring them and the display that reads them. Handlers store each record with a
 * clock stamp where it will be blended, or with a game tick where it only needs to expire.
 * BRIDGE_Panel and BRIDGE_OSDPanel blend inside their getters, which also change stored state, so
 * how often they are called matters. BRIDGE_InfoPanel and BRIDGE_Fade rely on Update running every
 * frame to expire old data. Init chains the handlers and then resets, and Clean unchains the same
 * handlers.
 */
#include "bridge/bridge_panels.h"

#include <cstring>

#include "bridge/bridge_interp.h"
#include "core/car_messages.h"
#include "core/display_messages.h"

BRIDGE_HANDLER_BODY(PanelBridgeHandler, OnPanel)
BRIDGE_HANDLER_BODY(OSDPanelBridgeHandler, OnPanel)
BRIDGE_HANDLER_BODY(OSDPitLaneBridgeHandler, OnPitLane)
BRIDGE_HANDLER_BODY(InfoPanelBridgeHandler, OnPanel)
BRIDGE_HANDLER_BODY(PitInteractionBridgeHandler, OnPitLane)
BRIDGE_HANDLER_BODY(PitInteractionBridgeFadeHandler, OnFade)
BRIDGE_HANDLER_BODY(PauseMenuBridgeHandler, OnPauseMenu)
BRIDGE_HANDLER_BODY(FlagOSDBridgeHandler, OnFlag)
BRIDGE_HANDLER_BODY(FadeBridgeHandler, OnFade)

f32 FIAPanelData::Float(int i) const {
  // The fields are stored as integers, and some hold the bits of a float. Copying the bytes reads
  // those bits without converting the number or breaking the aliasing rules.
  f32 v;
  std::memcpy(&v, &mFields[i], 4);
  return v;
}
void FIAPanelData::SetFloat(int i, f32 v) { std::memcpy(&mFields[i], &v, 4); }

// ---------------------------------------------------------------------------------------------
// BRIDGE_Panel

namespace {
// Fields copied from P per panel type, and the counting fields (-1 ends a list).
struct PanelCopyRule {
  // Entries after the -1 are zero-filled and would name field 0, the panel type, so a reader must
  // stop at the first negative entry.
  s32 mCopy[16];
  s32 mCounters[2];
  // When false, the counter holds the older value if the newest is smaller: 20 to 10 stays at 20.
  // When true, it passes through 15 halfway.
  bool mCountDown;  // the counter also follows a smaller newest value
};
constexpr s32 E = -1;
const PanelCopyRule* RuleFor(s32 type) {
  static const PanelCopyRule k0 = {{2, E}, {26, E}, false};
  static const PanelCopyRule k1 = {{2, 26, 33, E}, {E}, false};
  static const PanelCopyRule k2 = {{1, 2, 25, 33, E}, {26, E}, false};
  static const PanelCopyRule k3 = {{1, 2, 25, 26, 33, E}, {E}, false};
  static const PanelCopyRule k4 = {{1, 2, 25, 26, E}, {E}, false};
  static const PanelCopyRule k5 = {{38, E}, {25, E}, true};
  static const PanelCopyRule k7 = {{1, 2, 25, 26, 33, 39, E}, {E}, false};
  static const PanelCopyRule k9 = {{40, E}, {E}, false};
  static const PanelCopyRule k10 = {{1, 2, 9, 10, 17, 18, 25, 26, 33, 41, E}, {E}, false};
  static const PanelCopyRule k11 = {{1, 2, 9, 10, 17, 18, 25, 26, 33, E}, {E}, false};
  // This list fills all 16 entries and has no -1; the loop in GetPanel ends at the array's end
  // instead.
  static const PanelCopyRule k13 = {{1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20, 21, 22, 23, 24}, {E}, false};
  static const PanelCopyRule k14 = {{37, E}, {E}, false};
  static const PanelCopyRule k16 = {{1, 2, 9, 10, 17, 18, 25, 26, 33, 37, E}, {E}, false};
  static const PanelCopyRule k17 = {{1, 2, 9, 10, 17, 18, 25, 26, 27, 28, 33, E}, {E}, false};
  static const PanelCopyRule k18 = {{43, 44, E}, {E}, false};
  switch (type) {
    case 0:
      return &k0;
    case 1:
      return &k1;
    case 2:
      return &k2;
    case 3:
      return &k3;
    case 4:
      return &k4;
    case 5:
      return &k5;
    case 7:
      return &k7;
    case 9:
      return &k9;
    case 10:
    case 19:
    case 20:
      return &k10;
    case 11:
    case 12:
    case 15:
      return &k11;
    case 13:
      return &k13;
    case 14:
      return &k14;
    case 16:
      return &k16;
    case 17:
      return &k17;
    case 18:
      return &k18;
    default:
      return nullptr;  // 6, 8, 21 and above: nothing
  }
}
// The cast drops the fraction: from 10 to 20 at a = 0.55 gives 15. The factor is not clamped, so a
// value above 1 runs past n.
s32 Counter(s32 p, s32 n, f32 a) { return static_cast<s32>(static_cast<f32>(p) + static_cast<f32>(n - p) * a); }
}  // namespace

void BRIDGE_Panel::Init() {
  BridgeChain(PANEL_UPDATED, &mHandler);
  Reset();
}
void BRIDGE_Panel::Reset() {
  std::memset(mSamples, 0, sizeof(mSamples));
  mIndex = 0;
  mEnvelopeState = 0;
  mEnvelopeCounter = 0;
  mEnvelopeStart = 0.0f;
  mEnvelopeAlpha = 0.0f;
}
void BRIDGE_Panel::Clean() { BridgeUnchain(PANEL_UPDATED, &mHandler); }

void BRIDGE_Panel::OnPanel(void* record) {
  if (record == nullptr) return;
  // The index moves first, so mIndex is the newest sample and (mIndex + 3) % 4 the one before it;
  // at index 0 that is slot 3.
  mIndex = (mIndex + 1) % 4;
  std::memcpy(&mSamples[mIndex].mRecord, record, sizeof(FIAPanelData));
  mSamples[mIndex].mStamp = BridgeNow();
}

// Blends the newest two samples into *out and advances the fade envelope. Several paths write only
// some of the fields, and the rest keep what the caller's struct held, so a caller should pass the
// same struct each time.
void BRIDGE_Panel::GetPanel(FIAPanelData* out) {
  const Sample& sn = mSamples[mIndex];
  const Sample& sp = mSamples[(mIndex + 3) % 4];
  const FIAPanelData& n = sn.mRecord;
  const FIAPanelData& p = sp.mRecord;
  // No panel since the reset: only the type is written.
  if (sn.mStamp == 0.0f) {
    out->mFields[0] = kPanelTypeNone;
    return;
  }
  const f32 now = BridgeNow();
  // Two panels in one tick carry equal stamps; the factor is then 0 (the older panel) instead of
  // a division by zero that would feed not-a-number into the integer counters.
  const f32 a = sn.mStamp == sp.mStamp ? 0.0f : BridgeFactor(now, sp.mStamp, sn.mStamp);
  // Field 42 is written before the type test, so it stays current even while the two samples show
  // different types.
  out->SetFloat(42, BridgeLerp(p.Float(42), n.Float(42), a));
  // With one sample there is nothing to blend, and the whole record is copied, replacing the field
  // 42 just written.
  if (sp.mStamp == 0.0f) {
    *out = n;
    return;
  }
  // The two samples hold different panels, which can't be blended, so apart from field 42 the
  // output stays as it was. This branch only decides whether an envelope starts.
  if (n.mFields[0] != p.mFields[0]) {
    // A held panel restarts the envelope even if one is running; its start is the sample's stamp,
    // so repeated calls give the same result.
    if (n.mFields[0] == kPanelTypeHeld) {
      mEnvelopeState = 2;
      mEnvelopeStart = sn.mStamp;
      mEnvelopeAlpha = 0.0f;
    }
    if (mEnvelopeState != 0) return;
    // The counter moves once per call that gets here, not once per panel. An envelope starts at 0,
    // 8, 16 and so on, and while it runs the return above stops the counting.
    if (mEnvelopeCounter % 8 == 0) {
      mEnvelopeState = 2;
      mEnvelopeStart = sn.mStamp;
      mEnvelopeAlpha = 0.0f;
    }
    ++mEnvelopeCounter;
    return;
  }
  // Times are in seconds from the envelope's start: rise until 0.4, full until 1.4, fall until
  // 1.8, then zero until the cycle ends. At 1.6 the alpha is the fade rate times 0.2.
  if (mEnvelopeState != 0) {
    const f32 t = now - mEnvelopeStart;
    // A held panel only rises and then stays full. It never reaches the cycle test below, so its
    // envelope does not end while the panel is held.
    if (n.mFields[0] == kPanelTypeHeld) {
      mEnvelopeAlpha = t > 0.4f ? 1.0f : kPanelFadeRate * t;
    } else if (t >= kPanelCycle) {
      // The start moves on by exactly one cycle, so a late frame adds no drift. State 2 becomes 1
      // and then 0, which gives two cycles per start; the call that rolls over keeps the last
      // alpha.
      mEnvelopeStart += kPanelCycle;
      mEnvelopeState = mEnvelopeState == 2 ? 1 : 0;
    } else if (t < 0.4f) {
      mEnvelopeAlpha = kPanelFadeRate * t;
    } else if (t > 1.8f) {
      // This must be tested before the 1.4 case, whose formula turns negative beyond 1.8.
      mEnvelopeAlpha = 0.0f;
    } else if (t > 1.4f) {
      mEnvelopeAlpha = kPanelFadeRate * (1.8f - t);
    } else {
      mEnvelopeAlpha = 1.0f;
    }
  }
  // Both samples have the same type here. Copied fields come from the older one, so they change
  // only when a further sample arrives, in step with the blended values.
  const s32 type = p.mFields[0];
  out->mFields[0] = type;
  if (const PanelCopyRule* rule = RuleFor(type)) {
    for (s32 f : rule->mCopy) {
      if (f < 0) break;
      out->mFields[f] = p.mFields[f];
    }
    for (s32 f : rule->mCounters) {
      if (f < 0) break;
      const bool follow = rule->mCountDown || n.mFields[f] > p.mFields[f];
      out->mFields[f] = follow ? Counter(p.mFields[f], n.mFields[f], a) : p.mFields[f];
    }
  }
  // These four fields are handled for every type, even one without a rule, and field 36 follows
  // its newest value in both directions.
  out->mFields[35] = p.mFields[35];
  out->mFields[37] = p.mFields[37];
  out->mFields[36] = Counter(p.mFields[36], n.mFields[36], a);
  out->SetFloat(34, BridgeLerp(p.Float(34), n.Float(34), a));
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_OSDPanel

void BRIDGE_OSDPanel::Init() {
  BridgeChain(OSD_PANEL_UPDATE, &mHandler);
  BridgeChain(PIT_LANE_INTERACTION, &mPitLaneHandler);
  Reset();
}
void BRIDGE_OSDPanel::Reset() {
  mTick = 0;
  std::memset(mViews, 0, sizeof(mViews));
  mPitLaneTick = 0;
  std::memset(mPitLaneNewest, 0, sizeof(mPitLaneNewest));
  std::memset(mPitLanePrevious, 0, sizeof(mPitLanePrevious));
  mPitLaneNewestStamp = 0.0f;
  mPitLanePreviousStamp = 0.0f;
}
void BRIDGE_OSDPanel::Clean() {
  BridgeUnchain(OSD_PANEL_UPDATE, &mHandler);
  BridgeUnchain(PIT_LANE_INTERACTION, &mPitLaneHandler);
}

void BRIDGE_OSDPanel::OnPanel(void* record) {
  if (record == nullptr) return;
  const OSDPanelData& r = *static_cast<const OSDPanelData*>(record);
  // The unsigned cast turns a negative view into a huge number, so one comparison rejects both
  // ends of the range.
  const u32 view = static_cast<u32>(r.mFields[0]);
  if (view >= static_cast<u32>(kPlayerCount)) return;
  View& v = mViews[view];
  v.mPrevious = v.mNewest;
  v.mPreviousStamp = v.mNewestStamp;
  v.mNewest = r;
  v.mNewestStamp = BridgeNow();
  // One tick serves all views: an update for any of them keeps the others fresh too.
  mTick = BridgeGameTick();
}

// The record is the sender's PitLaneInteractionData; its first 60 bytes are kept.
void BRIDGE_OSDPanel::OnPitLane(void* record) {
  if (record == nullptr) return;
  std::memcpy(mPitLanePrevious, mPitLaneNewest, kPitLaneRecordBytes);
  mPitLanePreviousStamp = mPitLaneNewestStamp;
  std::memcpy(mPitLaneNewest, record, kPitLaneRecordBytes);
  mPitLaneNewestStamp = BridgeNow();
  mPitLaneTick = BridgeGameTick();
}

void BRIDGE_OSDPanel::GetPanel(OSDPanelData* out, s32 view) {
  if (static_cast<u32>(view) >= static_cast<u32>(kPlayerCount)) return;
  View& v = mViews[view];
  if (view == 0) {
    s32 kind;
    std::memcpy(&kind, mPitLaneNewest, 4);
    // This changes the stored sample, so the panel stays hidden until the next record for view 0
    // replaces it.
    if (kind == 2) v.mNewest.mFields[1] = 0;  // the race panel hides behind that pit-lane page
  }
  *out = v.mNewest;
  // The copy is made before this test, so the call that finds the latch stale still returns the
  // old field 1; later calls return 0.
  if (!BridgeLatchFresh(mTick)) v.mNewest.mFields[1] = 0;
  if (out->mFields[40] == 2) {
    const f32 now = BridgeNow();
    const s32 p = v.mPrevious.mFields[38];
    const s32 n = v.mNewest.mFields[38];
    // Equal stamps (two updates in one tick) give factor 0 rather than a division by zero.
    const f32 d = v.mNewestStamp - v.mPreviousStamp;
    // The factor counts from the newest stamp, so the value moves from the older to the newer
    // during the interval after the newest arrived. With stamps 1.0 and 1.5, values 10 and 20 and
    // now at 1.75, f is 0.5 and the result 15.
    const f32 f = d == 0.0f ? 0.0f : (now - v.mNewestStamp) / d;
    out->mFields[38] = static_cast<s32>(static_cast<f32>(p) + static_cast<f32>(n - p) * f);
  }
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_InfoPanel

void BRIDGE_InfoPanel::Init() {
  BridgeChain(INFO_PANEL_GENERATED, &mHandler);
  Reset();
}
void BRIDGE_InfoPanel::Reset() {
  std::memset(&mPanel, 0, sizeof(mPanel));
  mPanel.mType = 0;
  mTick = 0;
}
void BRIDGE_InfoPanel::Clean() { BridgeUnchain(INFO_PANEL_GENERATED, &mHandler); }
void BRIDGE_InfoPanel::OnPanel(void* record) {
  if (record == nullptr) return;
  std::memcpy(&mPanel, record, sizeof(InfoPanelData));
  mTick = BridgeGameTick();
}
void BRIDGE_InfoPanel::Update() {
  // A panel stored at tick 100 still shows at 101 and is cleared at 102. Only the type is cleared;
  // the other fields keep their old contents.
  if (!BridgeLatchFresh(mTick)) mPanel.mType = 0;
}
void BRIDGE_InfoPanel::GetPanel(InfoPanelData* out) const { std::memcpy(out, &mPanel, sizeof(mPanel)); }

// ---------------------------------------------------------------------------------------------
// BRIDGE_PitInteraction

void BRIDGE_PitInteraction::Init() {
  BridgeChain(PIT_LANE_INTERACTION, &mHandler);
  BridgeChain(FADE_GENERATED, &mFadeHandler);
  Reset();
}
// The fade flag and its tick are left as they are: only the record latch restarts.
void BRIDGE_PitInteraction::Reset() {
  mpRecord = nullptr;
  mTick = 0;
}
void BRIDGE_PitInteraction::Clean() {
  BridgeUnchain(PIT_LANE_INTERACTION, &mHandler);
  BridgeUnchain(FADE_GENERATED, &mFadeHandler);
}
void BRIDGE_PitInteraction::OnPitLane(void* record) {
  mpRecord = static_cast<PitLaneInteractionData*>(record);
  mTick = BridgeGameTick();
}
void BRIDGE_PitInteraction::OnFade(void* record) {
  const f32 level = ReadRecord<FadeRecord>(record).mLevel;
  mFadeFlag = level != 0.0f ? 1 : 0;
  mFadeTick = BridgeGameTick();
}
PitLaneInteractionData* BRIDGE_PitInteraction::GetState(s32* fade) {
  // The flag has three values: 1 for a non-zero fade level, 0 for a level of zero, and -1 when no
  // recent fade message has come.
  if (!BridgeLatchFresh(mFadeTick)) mFadeFlag = -1;
  if (fade) *fade = mFadeFlag;
  if (mpRecord == nullptr || !BridgeLatchFresh(mTick)) return nullptr;
  return mpRecord;
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_PauseMenu, BRIDGE_FlagOSD

void BRIDGE_PauseMenu::Init() {
  BridgeChain(PAUSE_MENU_DETAILS, &mHandler);
  Reset();
}
void BRIDGE_PauseMenu::Reset() {
  mTick = 0;
  mpRecord = nullptr;
}
void BRIDGE_PauseMenu::Clean() { BridgeUnchain(PAUSE_MENU_DETAILS, &mHandler); }
void BRIDGE_PauseMenu::OnPauseMenu(void* record) {
  mpRecord = record;
  mTick = BridgeGameTick();
}

void BRIDGE_FlagOSD::Init() {
  BridgeChain(WAVE_MARSHALL_FLAG, &mHandler);
  Reset();
}
void BRIDGE_FlagOSD::Reset() {
  for (Slot& s : mSlots) {
    s.mTick = 0;
    s.mpRecord = nullptr;
  }
}
void BRIDGE_FlagOSD::Clean() { BridgeUnchain(WAVE_MARSHALL_FLAG, &mHandler); }
void BRIDGE_FlagOSD::OnFlag(void* record) {
  if (record == nullptr) return;
  const s32 slot = ReadRecord<WaveMarshalFlagRecord>(record).mSlot;
  if (static_cast<u32>(slot) > 3u) return;
  Slot& s = mSlots[slot];
  // The slot reads as empty while it is being filled. The pointer then refers to the slot's own
  // copy, which outlives the message.
  s.mpRecord = nullptr;
  std::memcpy(s.mCopy, record, sizeof(s.mCopy));
  s.mpRecord = s.mCopy;
  s.mTick = BridgeGameTick();
}

// ---------------------------------------------------------------------------------------------
// BRIDGE_Fade

void BRIDGE_Fade::Init() {
  BridgeChain(FADE_GENERATED, &mHandler);
  Reset();
}
void BRIDGE_Fade::Reset() {
  mPreviousStamp = 0.0f;
  mPreviousLevel = 0.0f;
  mNewestStamp = 0.0f;
  mNewestLevel = 0.0f;
  mTick = kStopped;  // announces level 0.0 once after every reset
  mOutput = 0.0f;
}
void BRIDGE_Fade::Clean() { BridgeUnchain(FADE_GENERATED, &mHandler); }
void BRIDGE_Fade::OnFade(void* record) {
  if (record == nullptr) return;
  mPreviousStamp = mNewestStamp;
  mPreviousLevel = mNewestLevel;
  mNewestLevel = ReadRecord<FadeRecord>(record).mLevel;
  mNewestStamp = BridgeNow();
  mTick = BridgeGameTick();
}
void BRIDGE_Fade::Update() {
  // A fade received at tick 100 still counts at 102 and is dropped at 103, one tick later than the
  // other latches here.
  if (mTick > 0 && mTick + 2 < BridgeGameTick()) mTick = kStopped;
  if (mTick < 0) {
    // While stopped, the older sample is emptied every frame, because the announcement below fills
    // it again through OnFade.
    mPreviousStamp = 0.0f;
    mOutput = 0.0f;
    if (mTick == kStopped) {
      FadeRecord zero{0.0f};
      SendRecord(FADE_GENERATED, zero);  // our own handler sees it too
      // This must follow the send: OnFade runs during it and sets mTick to the current tick, which
      // would otherwise look like a live fade. In this state later frames send nothing.
      mTick = kAnnounced;
    }
    return;
  }
  // A first fade has no older level to start from, so it applies at once.
  if (mPreviousStamp == 0.0f) {
    mOutput = mNewestLevel;
    return;
  }
  if (mNewestStamp == mPreviousStamp) {  // two fades in one tick: the newest, as for a >= 1
    mOutput = mNewestLevel;
    return;
  }
  const f32 a = BridgeFactor(BridgeNow(), mPreviousStamp, mNewestStamp);
  // Between the stamps the level is blended, so 0.0 to 1.0 at a = 0.25 gives 0.25. Past the newest
  // stamp it holds the newest level instead of overshooting.
  mOutput = a < 1.0f ? BridgeLerp(mPreviousLevel, mNewestLevel, a) : mNewestLevel;
}
