// Shared set-up of the input tests: a fixed host input, the pad manager enumerated on it, the
// wheel server bound, and the settings keys the input module reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/data_log.h"
#include "core/message_kernel.h"
#include "input/controller_assignment.h"
#include "input/local_input_main.h"
#include "input/pad_manager.h"
#include "input/usb_wheel.h"
#include "platform/ee/clock.h"
#include "platform/pad/host_input.h"
#include "platform/pad/pad.h"
#include "platform/sif/sif.h"
#include "platform/usb/wheel_server.h"

namespace inputtest {

// The settings words, registered once for the whole test program (or found when already there).
template <typename T>
T* Key(const char* name, T* own) {
  if (void* existing = gpDataLog->Get(name)) return static_cast<T*>(existing);
  gpDataLog->Register(name, own, DataLogType::Record);
  return own;
}

struct Settings {
  s32* gameState;
  u8* gameType;
  u8* controlConfigs;
  u8* autoGears;
};

inline Settings& TheSettings() {
  static s32 gameState = 0;
  static u8 gameType = 0;
  static u8 controlConfigs[4] = {};
  static u8 autoGears = 0;
  static Settings s{Key("GameState", &gameState), Key("GameType", &gameType), Key("ControlConfigs", controlConfigs),
                    Key("AutoGears", &autoGears)};
  return s;
}

// Collects what the input module sends.
class InputCapture {
 public:
  InputCapture() {
    gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mData);
    gpMessageChains->ChainHandler(LOCAL_INPUT_NO_CONTROLLER, &mNone);
    gpMessageChains->ChainHandler(LOCAL_INPUT_UNSUPPORTED_CONTROLLER, &mUnsupported);
  }
  ~InputCapture() {
    gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mData);
    gpMessageChains->UnchainHandler(LOCAL_INPUT_NO_CONTROLLER, &mNone);
    gpMessageChains->UnchainHandler(LOCAL_INPUT_UNSUPPORTED_CONTROLLER, &mUnsupported);
  }
  void Clear() {
    mData.records.clear();
    mNone.players.clear();
    mUnsupported.players.clear();
  }
  const std::vector<LocalInputRecord>& Records() const { return mData.records; }
  const std::vector<s32>& NoController() const { return mNone.players; }
  const std::vector<s32>& Unsupported() const { return mUnsupported.players; }
  // The record of a player from the last tick, or null.
  const LocalInputRecord* Of(s32 player) const {
    for (auto it = mData.records.rbegin(); it != mData.records.rend(); ++it)
      if (it->mPlayer == player) return &*it;
    return nullptr;
  }

 private:
  struct RecordSink : MESSAGE_HANDLER {
    void Handle(void* r) override { records.push_back(*static_cast<LocalInputRecord*>(r)); }
    std::vector<LocalInputRecord> records;
  };
  struct PlayerSink : MESSAGE_HANDLER {
    void Handle(void* r) override { players.push_back(*static_cast<s32*>(r)); }
    std::vector<s32> players;
  };
  RecordSink mData;
  PlayerSink mNone;
  PlayerSink mUnsupported;
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::ClockResetForTest();
    ee::ClockSetVirtual(true);
    padhost::ResetHostInputForTest();
    pad::ResetForTest();
    sif::ResetForTest();
    usb::ResetWheelServerForTest();
    UsbWheel::ResetForTest();
    PadManager() = PS2PADMANAGER{};
    *GetControllerAssignment() = ControllerAssignment{};
    Settings& s = TheSettings();
    *s.gameState = 0;
    *s.gameType = 0;
    for (int p = 0; p < 4; ++p) s.controlConfigs[p] = 0;
    *s.autoGears = 0;
    auto backend = std::make_unique<padhost::FixedBackend>();
    mpInput = &backend->mState;
    padhost::SetInputBackend(std::move(backend));
  }
  void TearDown() override {
    PadManager().Shutdown();
    padhost::ResetHostInputForTest();
    sif::ResetForTest();
  }

  // Plugs controllers as the host state says, then starts the libraries as the start-up does.
  void Start() {
    Changed();
    sceMtapInit();
    scePadInit(0);
    PadManager().Init();
    PadManager().EnumerateControllers(1);
    sceSifInitRpc(0);
    usb::StartWheelServer();
    UsbWheel::Init();
  }
  // Makes the host state's changes visible (the backend is sampled once per input tick).
  void Changed() { padhost::HostInputNoteTick(); }
  // One displayed frame of the platform poll's input part.
  void Frame() {
    PadManager().Update();
    UsbWheel::Update();
    GetControllerAssignment()->Update();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  padhost::HostInputState* mpInput = nullptr;
};

}  // namespace inputtest
