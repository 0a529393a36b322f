/*
 * Each tick passes over the players three times: it rejects controllers that cannot be used,
 * rejects absent ones, then fills, maps and sends the rest. Pads use slots 0-3 and wheels slots
 * 4-7, each with its own held history, while a single mRecord serves all players in turn and is
 * built from the pad slot before a wheel writes over it. Raw values must be filled before a record
 * is built, because the builders derive held and pressed from them first. The pause handlers only
 * set words, which the builders read and the tick settles after the last player.
 */
#include "input/local_input_main.h"

#include <algorithm>
#include <cstring>

#include "core/game_states.h"
#include "core/settings.h"
#include "input/controller_assignment.h"
#include "platform/pad/host_input.h"

// The column is the control number and the entry is the raw index that feeds it. In row 0 control
// 4 reads raw 19 (Cross) and control 5 raw 16 (Square); row 1 swaps the two.
const s32 kControlConfigTables[kControlConfigCount][24] = {
    {4, 5, 24, 25, 19, 16, 21, 10, 11, 7, 17, 22, 0, 23, 21, 1, 13, 12, 14, 15, 8, 9, 20, 18},
    {4, 5, 24, 25, 16, 19, 21, 10, 11, 7, 18, 23, 0, 20, 21, 1, 13, 12, 14, 15, 8, 9, 22, 17},
    {4, 5, 24, 25, 19, 17, 21, 10, 11, 7, 18, 21, 0, 22, 23, 1, 13, 12, 14, 15, 8, 9, 20, 16},
    {4, 5, 24, 25, 19, 16, 21, 10, 11, 7, 20, 18, 0, 22, 23, 1, 13, 12, 14, 15, 8, 9, 17, 21},
    {4, 5, 24, 25, 16, 19, 21, 10, 11, 7, 20, 17, 0, 22, 23, 1, 13, 12, 14, 15, 8, 9, 18, 21},
};
// Entry k feeds control 24 + k, so control 24 reads raw 14 (Up) and control 30 reads raw 1
// (Start).
const s32 kFixedControls[10] = {14, 15, 12, 13, 19, 18, 1, 0, 16, 17};
constexpr s32 kWheelSteerRightRaw = 30, kWheelSteerLeftRaw = 31;

namespace {

// Key bits of the 16-bit key word (first key byte high), 1 = held.
constexpr u16 kSelect = 0x0100, kL3 = 0x0200, kR3 = 0x0400, kStart = 0x0800;
constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;
constexpr u16 kL2 = 0x0001, kR2 = 0x0002, kL1 = 0x0004, kR1 = 0x0008;
constexpr u16 kTriangle = 0x0010, kCircle = 0x0020, kCross = 0x0040, kSquare = 0x0080;

// Pressure bytes of a pad input record.
constexpr int kPressRight = 8, kPressLeft = 9, kPressUp = 10, kPressDown = 11;
constexpr int kPressCross = 14, kPressSquare = 15, kPressL1 = 16, kPressR1 = 17, kPressL2 = 18, kPressR2 = 19;

f32 Bit(u16 keys, u16 bit) { return (keys & bit) ? 1.0f : 0.0f; }
// The gain lets a light press count as full: with gain 8 a byte of 32 already reaches the cap of
// 1.0, with gain 2 it takes 128.
f32 Pressure(u8 p, f32 gain) { return std::min(1.0f, gain * static_cast<f32>(p) / 255.0f); }
u16 Keys(const u8* input) { return static_cast<u16>((input[2] << 8) | input[3]); }
// Copied bytewise because the address need not be aligned for a u16. Unlike the keys, the value is
// taken in the machine's own byte order.
u16 Steering(const u8* input) {
  u16 s;
  std::memcpy(&s, input + 6, 2);
  return s;
}
// 32767 is the centre and gives 0 on both sides. A reading of 49150 gives about 0.5 to the right
// and 0 to the left.
f32 SteerRight(u16 s) { return std::max(0.0f, (static_cast<f32>(s) - 32767.0f) / 32767.0f); }
f32 SteerLeft(u16 s) { return std::max(0.0f, (32767.0f - static_cast<f32>(s)) / 32767.0f); }

// Sets all 34 controls. MapPadsToControls later rewrites controls 0-23, 28 and 29 on its own, so
// the other fixed ones keep the value they get here.
void SetDefaultMap(LocalInputSlot& slot, const s32* config) {
  for (int k = 0; k < 24; ++k) slot.mMap[k] = config[k];
  for (int k = 0; k < 10; ++k) slot.mMap[24 + k] = kFixedControls[k];
}

}  // namespace

// The memsets must come before the maps, which they would otherwise wipe. With the held history at
// zero, a key that is down on a slot's first tick counts as newly pressed.
LocalInputMapper::LocalInputMapper() {
  std::memset(mSlots, 0, sizeof mSlots);
  std::memset(&mRecord, 0, sizeof mRecord);
  for (int s = 0; s < 8; ++s) SetDefaultMap(mSlots[s], kControlConfigTables[0]);
  for (int c = 0; c < kControlConfigCount; ++c) SetDefaultMap(mSlots[8 + c], kControlConfigTables[c]);
}

void LocalInputMapper::Init() {
  gpMessageChains->ChainHandler(GAME_PAUSED, &ExampleInputPauseHandler);
  gpMessageChains->ChainHandler(GAME_UNPAUSED, &ExampleInputUnPauseHandler);
  // A null result is tolerated: MapPadsToControls then uses configuration 0 for every player.
  mpControlConfigs = gpDataLog->GetAs<u8>("ControlConfigs");
}

// Neither this nor Init resets the slots, the record or the pause words, so they carry over to the
// next Init.
void LocalInputMapper::Clean() {
  gpMessageChains->UnchainHandler(GAME_PAUSED, &ExampleInputPauseHandler);
  gpMessageChains->UnchainHandler(GAME_UNPAUSED, &ExampleInputUnPauseHandler);
}

// A byte of 0 gives 1.0, 50 gives 0.5 and 100 already gives 0.
f32 LocalInputMapper::StickLow(u8 b) { return b <= 100 ? static_cast<f32>(100 - b) * 0.01f : 0.0f; }
// 156 gives 0 and 255 gives 0.99, so this end stops just short of 1.0.
f32 LocalInputMapper::StickHigh(u8 b) { return b >= 156 ? static_cast<f32>(b - 156) * 0.01f : 0.0f; }

void LocalInputMapper::FillPadRaw(LocalInputSlot& slot, const u8* in, s32 kind) {
  const u16 k = Keys(in);
  // Only kind 5 reads the pressure bytes; another kind gets plain 0 or 1 from the key bits. Circle
  // and Triangle come from the key bits for both.
  const bool pressure = kind == 5;
  f32* raw = slot.mRaw;
  std::fill(raw, raw + kLocalInputRawCount, 0.0f);
  raw[0] = Bit(k, kSelect);
  raw[1] = Bit(k, kStart);
  raw[2] = Bit(k, kL3);
  raw[3] = Bit(k, kR3);
  // Each stick axis is split into two one-sided values, which BuildRecord joins again by
  // subtraction. A byte 6 of 206 gives raw 4 = 0 and raw 5 = 0.5, hence mAxis1 = 0.5.
  raw[4] = StickLow(in[6]);
  raw[5] = StickHigh(in[6]);
  raw[6] = StickLow(in[7]);
  raw[7] = StickHigh(in[7]);
  raw[8] = StickLow(in[4]);
  raw[9] = StickHigh(in[4]);
  raw[10] = StickLow(in[5]);
  raw[11] = StickHigh(in[5]);
  raw[12] = pressure ? Pressure(in[kPressLeft], 2.0f) : Bit(k, kLeft);
  raw[13] = pressure ? Pressure(in[kPressRight], 2.0f) : Bit(k, kRight);
  raw[14] = pressure ? Pressure(in[kPressUp], 2.0f) : Bit(k, kUp);
  raw[15] = pressure ? Pressure(in[kPressDown], 2.0f) : Bit(k, kDown);
  raw[16] = pressure ? Pressure(in[kPressSquare], 8.0f) : Bit(k, kSquare);
  raw[17] = Bit(k, kCircle);
  raw[18] = Bit(k, kTriangle);
  raw[19] = pressure ? Pressure(in[kPressCross], 8.0f) : Bit(k, kCross);
  raw[20] = pressure ? Pressure(in[kPressL1], 8.0f) : Bit(k, kL1);
  raw[21] = pressure ? Pressure(in[kPressL2], 8.0f) : Bit(k, kL2);
  raw[22] = pressure ? Pressure(in[kPressR1], 8.0f) : Bit(k, kR1);
  raw[23] = pressure ? Pressure(in[kPressR2], 8.0f) : Bit(k, kR2);
}

void LocalInputMapper::FillWheelRaw(LocalInputSlot& slot, const u8* in) {
  const u16 k = Keys(in);
  f32* raw = slot.mRaw;
  std::fill(raw, raw + kLocalInputRawCount, 0.0f);
  // The stretch by 1.1 and the shift by 0.05 make both ends of the travel dead: bytes up to 11
  // give 0 and bytes from 244 give 1.
  auto pedal = [](u8 b) { return std::clamp(static_cast<f32>(b) / 255.0f * 1.1f - 0.05f, 0.0f, 1.0f); };
  raw[0] = Bit(k, kSelect);
  raw[1] = Bit(k, kStart);
  // The pedals take the raw places a pad uses for one stick axis. Every configuration maps
  // controls 7 and 8 to them, so they arrive in mValue7 and mValue8 without a table of their own.
  raw[10] = pedal(in[4]);
  raw[11] = pedal(in[5]);
  raw[12] = Bit(k, kLeft);
  raw[13] = Bit(k, kRight);
  raw[14] = Bit(k, kUp);
  raw[15] = Bit(k, kDown);
  raw[16] = Bit(k, kSquare);
  raw[17] = Bit(k, kCircle);
  raw[18] = Bit(k, kTriangle);
  raw[19] = Bit(k, kCross);
  raw[20] = Bit(k, kL1);
  raw[21] = Bit(k, kL2);
  raw[22] = Bit(k, kR1);
  raw[23] = Bit(k, kR2);
  const u16 s = Steering(in);
  raw[kWheelSteerRightRaw] = SteerRight(s);
  raw[kWheelSteerLeftRaw] = SteerLeft(s);
}

// Uses a numbering of its own that bypasses the control maps: raw 0 is steering here, not Select.
// BuildFixedWheelRecord depends on these indices, so the two must change together.
void LocalInputMapper::FillFixedWheelRaw(LocalInputSlot& slot, const u8* in) {
  const u8 a = in[2];
  const u8 b = in[3];
  f32* raw = slot.mRaw;
  std::fill(raw, raw + kLocalInputRawCount, 0.0f);
  const u16 s = Steering(in);
  raw[0] = SteerRight(s);
  raw[1] = SteerLeft(s);
  raw[2] = static_cast<f32>(in[4]) / 255.0f;
  raw[3] = static_cast<f32>(in[5]) / 255.0f;
  // By the key constants above, bits 4, 6, 7 and 5 of the first key byte are Up, Down, Left and
  // Right and bit 0 is Select; bits 4 and 6 of the second are Triangle and Cross.
  raw[4] = (a >> 4) & 1;
  raw[5] = (a >> 6) & 1;
  raw[6] = (b >> 4) & 1;
  raw[7] = (b >> 6) & 1;
  raw[8] = (a >> 7) & 1;
  raw[9] = (a >> 5) & 1;
  raw[10] = a & 1;
}

// Must run once per slot and tick: a second call would copy this tick's held state into mPrevHeld
// and wipe out the presses.
void LocalInputMapper::UpdateHeld(LocalInputSlot& slot) {
  for (int i = 0; i < kLocalInputRawCount; ++i) {
    slot.mPrevHeld[i] = slot.mHeld[i];
    slot.mHeld[i] = slot.mRaw[i] > kLocalInputHeldThreshold ? 1 : 0;
    slot.mPressed[i] = slot.mHeld[i] && !slot.mPrevHeld[i] ? 1 : 0;
  }
}

// Leaves mLatch alone, because BuildFixedWheelRecord carries it from one tick to the next.
void LocalInputMapper::BuildRecord(int slotIndex, s32 player, bool fromWheel) {
  LocalInputSlot& slot = mSlots[slotIndex];
  UpdateHeld(slot);
  const s32* map = slot.mMap;
  // Map entries are raw indices 0-31 by construction (the tables above).
  auto v = [&](int k) { return slot.mRaw[map[k]]; };
  auto held = [&](int k) { return slot.mHeld[map[k]]; };
  auto pressed = [&](int k) { return slot.mPressed[map[k]]; };
  LocalInputRecord& r = mRecord;
  r.mPlayer = player;
  r.mAxis1 = v(1) - v(0);
  r.mAxis2 = v(3) - v(2);
  r.mValue4 = v(4);
  r.mValue5 = v(5);
  r.mValue6 = v(6);
  r.mValue7 = v(7);
  r.mValue8 = v(8);
  r.mValue9 = v(9);
  r.mValue10 = v(10);
  r.mPress11 = pressed(11);
  r.mPress12 = pressed(12);
  r.mPress13 = pressed(13);
  r.mPress14 = pressed(14);
  r.mHold22 = held(22);
  r.mPress23 = pressed(23);
  r.mPress15 = pressed(15);
  r.mAxis3 = v(21) - v(20);
  r.mMenuPress24 = pressed(24);
  r.mMenuPress25 = pressed(25);
  r.mMenuPress26 = pressed(26);
  r.mMenuPress27 = pressed(27);
  r.mMenuHold24 = held(24);
  r.mMenuHold25 = held(25);
  r.mMenuHold26 = held(26);
  r.mMenuHold27 = held(27);
  r.mMenuPress28 = pressed(28);
  r.mMenuHold28 = held(28);
  r.mMenuPress29 = pressed(29);
  r.mMenuPress30 = pressed(30);
  r.mMenuPress31 = pressed(31);
  r.mMenuHold32 = held(32);
  r.mMenuHold33 = held(33);
  std::memcpy(r.mRaw, slot.mRaw, sizeof r.mRaw);
  std::memcpy(r.mHeld, slot.mHeld, sizeof r.mHeld);
  // Done after everything is copied, so the menu words, mRaw and mHeld keep reporting input during
  // a pause. The held history also goes on, so a key held across the end of a pause is not a new
  // press.
  if (IsPaused()) {
    r.mAxis3 = 0.0f;
    r.mValue4 = r.mValue5 = r.mValue6 = r.mValue7 = r.mValue8 = r.mValue9 = r.mValue10 = 0.0f;
    r.mPress11 = r.mPress12 = r.mPress13 = r.mPress14 = 0;
    r.mPress15 = r.mHold22 = r.mPress23 = 0;
    if (fromWheel) r.mAxis1 = 0.0f;
  }
}

// Expects BuildRecord to have just run for the same player. The driving fields are overwritten,
// the menu words are only added to, and mMenuPress30 keeps the pad's value.
void LocalInputMapper::BuildFixedWheelRecord(int slotIndex, s32 player) {
  LocalInputSlot& slot = mSlots[slotIndex];
  UpdateHeld(slot);
  const f32* raw = slot.mRaw;
  const s32* held = slot.mHeld;
  const s32* pressed = slot.mPressed;
  LocalInputRecord& r = mRecord;
  r.mAxis1 = 0.0f;
  r.mAxis2 = raw[1] - raw[0];
  r.mValue4 = r.mValue5 = r.mValue6 = r.mValue9 = 0.0f;
  r.mValue7 = raw[2];
  r.mValue8 = raw[3];
  r.mValue10 = SettingU8("AutoGears") ? 0.0f : raw[8];
  r.mPress11 = pressed[5];
  r.mPress12 = 0;
  r.mPress13 = pressed[9];
  r.mPress14 = pressed[8];
  r.mPress15 = pressed[6];
  r.mPress23 = pressed[4];
  r.mAxis3 = 0.0f;
  // The latch is dropped before mHold22 is taken from it. A key still down when a pause ends
  // therefore keeps mHold22 at 0 until it has been let go and pressed again.
  if (!held[7]) r.mLatch = 0;
  r.mHold22 = r.mLatch ? 0 : held[7];
  // Can raise a field but not clear it, so a menu key counts whether it came from the pad or from
  // the wheel.
  auto orIn = [](s32& field, s32 source) {
    if (source == 1) field = 1;
  };
  orIn(r.mMenuPress24, pressed[4]);
  orIn(r.mMenuPress25, pressed[5]);
  orIn(r.mMenuPress26, pressed[8]);
  orIn(r.mMenuPress27, pressed[9]);
  orIn(r.mMenuHold24, held[4]);
  orIn(r.mMenuHold25, held[5]);
  orIn(r.mMenuHold26, held[8]);
  orIn(r.mMenuHold27, held[9]);
  orIn(r.mMenuPress28, pressed[7]);
  orIn(r.mMenuHold28, held[7]);
  orIn(r.mMenuPress29, pressed[6]);
  orIn(r.mMenuPress31, pressed[10]);
  orIn(r.mMenuHold32, held[8]);
  orIn(r.mMenuHold33, held[9]);
  std::memcpy(r.mRaw, slot.mRaw, sizeof r.mRaw);
  std::memcpy(r.mHeld, slot.mHeld, sizeof r.mHeld);
  r.mPlayer = player;
  if (IsPaused()) {
    r.mLatch = 1;
    r.mAxis1 = 0.0f;
    r.mValue4 = r.mValue5 = r.mValue6 = r.mValue7 = r.mValue8 = r.mValue9 = r.mValue10 = 0.0f;
    r.mPress11 = r.mPress12 = r.mPress13 = r.mPress14 = r.mPress15 = 0;
    r.mHold22 = r.mPress23 = 0;
    r.mAxis3 = 0.0f;
  }
}

void LocalInputMapper::MapPadsToControls() {
  ControllerAssignment& ca = *GetControllerAssignment();
  const u8* gameType = gpDataLog->GetAs<u8>("GameType");
  const s32* gameState = gpDataLog->GetAs<s32>("GameState");
  // Either pointer may be null, which counts as no match. When this holds, both devices of a
  // player are read instead of one.
  const bool demoLike = (gameType && *gameType == 6) || (gameState && *gameState == StateWord(GameState::kStartUp));

  bool skipped[kPlayerCount] = {};
  for (int p = 0; p < kPlayerCount; ++p) {
    if (!ControllerAssignment::IsSupportedControllerType(ca.GetControllerType(p, kSourceCombined)) ||
        ca.IsWheelFailed(p)) {
      // The payload points into a member array, so the address outlives this call.
      gpMessageChains->ExecuteChain(LOCAL_INPUT_UNSUPPORTED_CONTROLLER, &mPlayerIndex[p]);
      skipped[p] = true;
    }
  }
  u8 mask = ca.ConnectedMask();
  if (mask == kConnectedMaskUnknown) {
    ca.RefreshMask();
    mask = ca.ConnectedMask();
  }
  // Bits 0-3 stand for the pads of players 0-3 and bits 4-7 for their wheels, so this expects both
  // from everyone.
  if (demoLike) mask = 0xFF;

  for (int p = 0; p < kPlayerCount; ++p) {
    if (skipped[p]) continue;
    if ((mask & (1u << p)) && ca.GetControllerType(p, kSourcePad) == kControllerNone) {
      gpMessageChains->ExecuteChain(LOCAL_INPUT_NO_CONTROLLER, &mPlayerIndex[p]);
      skipped[p] = true;
    }
    if (mask & (1u << (p + 4))) {
      if (ca.GetControllerType(p, kSourceWheel) == kControllerNone) {
        gpMessageChains->ExecuteChain(LOCAL_INPUT_NO_CONTROLLER, &mPlayerIndex[p]);
        // Here the mask was forced to ask for a wheel, so a missing one must not silence a player
        // who has a pad.
        if (!demoLike) skipped[p] = true;
      } else {
        // Overrules the pad check above: a demoLike player with a wheel but no pad stays active.
        skipped[p] = false;
      }
    }
  }

  for (int p = 0; p < kPlayerCount; ++p) {
    if (skipped[p]) continue;
    // A configuration number outside the five tables reads as configuration 0.
    s32 config = mpControlConfigs ? mpControlConfigs[p] : 0;
    if (config < 0 || config >= kControlConfigCount) config = 0;
    LocalInputSlot& padSlot = mSlots[p];
    LocalInputSlot& wheelSlot = mSlots[p + 4];
    // Copied afresh each tick, so a changed configuration applies at once and the steering entries
    // put into controls 2 and 3 further down are undone.
    for (int k = 0; k < 24; ++k) padSlot.mMap[k] = wheelSlot.mMap[k] = kControlConfigTables[config][k];
    padSlot.mMap[28] = wheelSlot.mMap[28] = 19;
    padSlot.mMap[29] = wheelSlot.mMap[29] = 18;

    s32 g = kControllerNone;
    s32 w = kControllerNone;
    // Otherwise a single device is read, and the pad's mask bit goes first.
    if (demoLike) {
      g = ca.GetControllerType(p, kSourcePad);
      w = ca.GetControllerType(p, kSourceWheel);
    } else if (mask & (1u << p)) {
      g = ca.GetControllerType(p, kSourcePad);
    } else {
      w = ca.GetControllerType(p, kSourceWheel);
    }
    if (g == kControllerAnalogPad || g == kControllerPressurePad) {
      if (const u8* in = ca.GetInput(p, kSourcePad)) FillPadRaw(padSlot, in, g);
    }
    // Runs for a wheel player too: mRecord still holds the previous player's values, and the fixed
    // layout's menu words are only added to what is there.
    BuildRecord(p, p, false);
    // Kinds 7 and 9 are laid over the pad's record, while 8 and 10 build it anew from the wheel
    // slot.
    if (w == 7 || w == 9) {
      if (const u8* in = ca.GetInput(p, kSourceWheel)) FillFixedWheelRaw(wheelSlot, in);
      BuildFixedWheelRecord(p + 4, p);
    } else if (w == 8 || w == 10) {
      // The configurable layout's steering is raw 30 (right) and 31 (left), which no configuration
      // table maps: controls 2 and 3 take them, so that mAxis2 is left minus right as on the fixed
      // layout (a pad's raw 24 and 25 are never set).
      wheelSlot.mMap[2] = kWheelSteerRightRaw;
      wheelSlot.mMap[3] = kWheelSteerLeftRaw;
      if (const u8* in = ca.GetInput(p, kSourceWheel)) FillWheelRaw(wheelSlot, in);
      BuildRecord(p + 4, p, true);
    }
    // The next player reuses mRecord, so a handler that needs the values later must copy them.
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &mRecord);
  }

  // Settled after the last record, so the tick that sees the unpause still sends driving values of
  // 0 and the next one is the first live tick. An unpause without a pause is dropped.
  if (ExampleInputPauseHandler.mWord && ExampleInputUnPauseHandler.mWord) ExampleInputPauseHandler.mWord = 0;
  ExampleInputUnPauseHandler.mWord = 0;
  padhost::HostInputNoteTick();
}

// Needs a Clean before it runs again, or the same handler objects would be handed to ChainHandler
// twice.
void LOCALINPUTMAIN_CLASS::Init() {
  gpMessageChains->ChainHandler(STATUS_REINIT, &MainLocalInputReInitHandler);
  mMapper.Init();
}

void LOCALINPUTMAIN_CLASS::Update() { mMapper.MapPadsToControls(); }

void LOCALINPUTMAIN_CLASS::Clean() {
  gpMessageChains->UnchainHandler(STATUS_REINIT, &MainLocalInputReInitHandler);
  mMapper.Clean();
}

// The function-local static also serves a caller that runs during static construction before
// gpLocalInputMain is set.
LOCALINPUTMAIN_CLASS* ConstructLocalInputMain() {
  static LOCALINPUTMAIN_CLASS instance;
  return &instance;
}

LOCALINPUTMAIN_CLASS* gpLocalInputMain = ConstructLocalInputMain();
