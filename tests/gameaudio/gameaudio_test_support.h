// Fixtures of the game-audio tests: a recording audio engine (an engine body that answers every
// call and keeps a log of what game audio asked of it), the module on settings keys of the
// test's own, a fake bridge (car states and camera records the tests set) and a kernel clock the
// tests step.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/ddlayer/audio_body.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"

namespace gatest {

// One call game audio made of the engine.
struct Call {
  std::string mWhat;  // "play", "move", "param", "register", "listener", a command's name
  u32 mHandle = 0;
  u32 mCategory = 0;
  u32 mSound = 0;
  u32 mParameter = 0;
  u32 mValue = 0;
  f32 mFloat = 0.0f;
  f32 mFloats[4] = {};
  f32 mPosition[3] = {};
  std::vector<QvAudioEventPair> mItems;  // an event list's items
  std::string mFolder, mName;
};

class RecordingBody : public QvAudioBody {
 public:
  s32 RegisterCategory(const char* folder, const char* name, u32* out) override;
  u32 PlayEvent(u32 handle, const QvAudioEvent& event) override;
  s32 SetListener(const QvVector* p, const QvVector* a, const QvVector* b, const QvVector* v) override;
  s32 SetListenerAt(u32 index, u32 count, const QvVector* p, const QvVector* a, const QvVector* b,
                    const QvVector* v) override;
  u32 UpdateHandle(u32 handle, const QvVector* position, const QvVector* velocity) override;
  u32 UpdateParameter(u32 handle, u32 parameter, u32 value) override;
  s32 ExecuteCommand(QvSysCommand::Command& command) override;
  s32 StopHandle(u32 handle) override;
  s32 UnloadCategory(u32) override { return 1; }

  std::vector<const Call*> Of(const std::string& what) const;
  void Clear() { mCalls.clear(); }

  std::vector<Call> mCalls;
  u32 mNextHandle = 100;
  u32 mNextCategory = 1;
  std::set<std::string> mFailingBanks;  // names whose registration fails
  std::set<u32> mEndedHandles;          // handles the engine reports ended
};

struct Settings {
  s32 mGameState = 0;
  s32 mSessionType = 5;
  u8 mGameType = 0;
  u8 mPlayerCount = 1;
  u8 mLanguage = 0;
  u8 mCommentaryMusic = 2;
  u8 mMusicTrack = 1;
  u8 mEffectVolume = 100;
  u8 mMusicVolume = 100;
  u8 mCommentaryVolume = 100;
};

// The fake bridge and sessions behind the query table.
struct FakeWorld {
  GameAudio::CarState mCars[kCarCount];
  PlayerCameraData mCameras[kPlayerCount];
  bool mCameraValid[kPlayerCount] = {};
  s32 mViewIndex = 3;
  bool mPlayerControlled = false;
};

class GameAudioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The module's Init for the settings as they stand (the recording body is its engine).
  void InitModule();
  // Audio ticks: the kernel's audio clock moves on 0.02 s before each.
  void Tick(int count = 1);
  void Send(int id, void* record = nullptr) { gpMessageChains->ExecuteChain(id, record); }
  void SendWord(int id, s32 word) { Send(id, &word); }
  CAudioMain& Module() { return TheAudioMain(); }
  RecordingBody& Body() { return *mpBody; }
  // The registered emitter of a kind (and car), or null.
  GameAudio::CEmitter* Find(s32 kind, s32 car = 0);
  void SetCamera(s32 player, f32 x, f32 y, f32 z, s32 subjectCar = 0);

  Settings mSettings;
  FakeWorld mWorld;
  ScopedDebugCapture mDebug;
  std::unique_ptr<RecordingBody> mpBody;
  void* mpEngineBlock = nullptr;
  bool mInitialised = false;
};

// The world the fixture's query table reads.
extern FakeWorld* gpWorld;

}  // namespace gatest
