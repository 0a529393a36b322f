// The input module: the first of the kernel's five modules.
//
// On every input tick (24 Hz) Update reads each local player's pad (pad_manager.h) and USB wheel
// (usb_wheel.h) through the controller assignment (controller_assignment.h), normalises them into
// 32 raw values per device, maps them through the player's control configuration and sends one
// LocalInputRecord per active player with LOCAL_INPUT_DATA_UPDATED. A player whose controller is
// missing gets LOCAL_INPUT_NO_CONTROLLER, one whose controller cannot be used
// LOCAL_INPUT_UNSUPPORTED_CONTROLLER. While the game is paused the driving values are 0.
//
// One global instance lives for the whole program (gpLocalInputMain, built during static
// construction). The kernel calls Init, Reinit, Clean and Update by game state, and Shutdown when
// it shuts down. Main thread only.
#pragma once

#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "input/local_input_record.h"
#include "platform/ee/types.h"

// One device slot of the mapper (648 bytes, as on the console).
struct LocalInputSlot {
  f32 mRaw[kLocalInputRawCount];       // each 0.0 to 1.0
  s32 mHeld[kLocalInputRawCount];      // raw > 0.05
  s32 mPressed[kLocalInputRawCount];   // newly held this tick
  s32 mPrevHeld[kLocalInputRawCount];  // held on the tick before
  s32 mMap[kLocalInputControlCount];   // control number -> raw index
};
static_assert(sizeof(LocalInputSlot) == 648);

constexpr int kControlConfigCount = 5;
constexpr int kLocalInputSlotCount = 13;  // 4 pad slots, 4 wheel slots, 5 configuration tables
constexpr f32 kLocalInputHeldThreshold = 0.05f;

// Controls 0-23 of each configuration (values are raw indices).
extern const s32 kControlConfigTables[kControlConfigCount][24];
// Controls 24-33, the same in every slot.
extern const s32 kFixedControls[10];

class LocalInputMapper {
 public:
  LocalInputMapper();

  // Chains the pause handlers and looks up "ControlConfigs".
  void Init();
  void Reinit() {}
  // Unchains the pause handlers.
  void Clean();

  // One input tick: reads every player's controllers and sends the records and messages.
  void MapPadsToControls();

  // Normalises a pad's input record (keys at bytes 2-3, analog bytes 4-19) into a slot.
  // Kind 4 is an analog pad, kind 5 a pressure pad.
  static void FillPadRaw(LocalInputSlot& slot, const u8* padInput, s32 kind);
  // Normalises a wheel's input record into a wheel slot of the configurable layout (kinds 8, 10).
  static void FillWheelRaw(LocalInputSlot& slot, const u8* wheelInput);
  // The same for the fixed layout (kinds 7, 9).
  static void FillFixedWheelRaw(LocalInputSlot& slot, const u8* wheelInput);
  // Updates held, pressed and previous held from the raw values.
  static void UpdateHeld(LocalInputSlot& slot);
  // Builds mRecord from slot s for a player; fromWheel zeroes mAxis1 while paused.
  void BuildRecord(int slotIndex, s32 player, bool fromWheel);
  // Overlays the fixed wheel layout from wheel slot s onto mRecord (after the pad record).
  void BuildFixedWheelRecord(int slotIndex, s32 player);

  // A stick byte towards its low and its high end (dead zone 101 to 155).
  static f32 StickLow(u8 b);
  static f32 StickHigh(u8 b);

  class PauseHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override { mWord = 1; }
    s32 mWord = 0;
  };

  PauseHandler ExampleInputPauseHandler;    // GAME_PAUSED
  PauseHandler ExampleInputUnPauseHandler;  // GAME_UNPAUSED
  LocalInputSlot mSlots[kLocalInputSlotCount];
  u8* mpControlConfigs = nullptr;  // settings store: one u8 per player, 0-4
  LocalInputRecord mRecord;
  s32 mPlayerIndex[kPlayerCount] = {0, 1, 2, 3};  // payloads of the controller messages

  bool IsPaused() const { return ExampleInputPauseHandler.mWord != 0; }
};

// Abstract base of the input module.
class GAMELOCALINPUT_CLASS {
 public:
  virtual ~GAMELOCALINPUT_CLASS() = default;
  virtual void Init() = 0;
  virtual void Update() = 0;
  virtual void Shutdown() = 0;
  virtual void Reinit() = 0;
  virtual void Clean() = 0;
};

class LOCALINPUTMAIN_CLASS : public GAMELOCALINPUT_CLASS {
 public:
  // Chains the re-init handler to STATUS_REINIT, then the mapper's Init.
  void Init() override;
  // One input tick (MapPadsToControls).
  void Update() override;
  void Shutdown() override {}
  void Reinit() override {}
  // Unchains STATUS_REINIT, then the mapper's Clean.
  void Clean() override;

  class ReInitHandler : public MESSAGE_HANDLER {
   public:
    explicit ReInitHandler(LOCALINPUTMAIN_CLASS* owner) : mpOwner(owner) {}
    void Handle(void*) override { mpOwner->Reinit(); }
    LOCALINPUTMAIN_CLASS* mpOwner;
  };

  ReInitHandler MainLocalInputReInitHandler{this};
  LocalInputMapper mMapper;
};

// The one instance: built on first call (during static construction) and kept to exit.
LOCALINPUTMAIN_CLASS* ConstructLocalInputMain();
extern LOCALINPUTMAIN_CLASS* gpLocalInputMain;
