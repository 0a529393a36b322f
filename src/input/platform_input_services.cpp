/*
 * Hangs the pads, the wheel and the controller assignment on the platform's service table; on each
 * step the assignment runs last, after both devices have been polled.
 */
#include "input/platform_input_services.h"

#include "core/platform_system.h"
#include "input/controller_assignment.h"
#include "input/pad_manager.h"
#include "input/usb_wheel.h"

void InstallInputPlatformServices() {
  PlatformSystemServices& s = gPlatformServices;
  s.mStartControllers = [] {
    PadManager().Init();
    PadManager().EnumerateControllers(1);
    UsbWheel::Init();
  };
  s.mUpdateControllers = [] {
    PadManager().Update();
    UsbWheel::Update();
    GetControllerAssignment()->Update();
  };
  s.mFirstPadKeys = []() -> u16 {
    const PS2PAD* first = PadManager().ListEntry(0);
    return first ? first->GetStateBlock().keys : 0;
  };
  s.mFirstPlayerKeys = [](u16* keys) {
    ControllerAssignment& assignment = *GetControllerAssignment();
    if (assignment.GetControllerType(0, kSourceCombined) == kControllerNone) return false;
    // The combined input's key bytes: the word's high byte first.
    const u8* input = assignment.GetInput(0, kSourceCombined);
    *keys = input ? static_cast<u16>((input[2] << 8) | input[3]) : 0;
    return true;
  };
}
