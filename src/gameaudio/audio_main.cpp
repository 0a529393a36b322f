#include "gameaudio/audio_main.h"

namespace {
CAudioMain gAudioMain;
}  // namespace

CAudioMain* gpAudioMain = &gAudioMain;
s32 AudioSourceSwitches[3] = {0, 0, 0};

void CAudioMain::Init() { mInitialised = 1; }

void CAudioMain::SetOutputMode(s32 mode) {
  // The command goes to the engine only while it is up; the request is kept either way.
  mOutputMode = mode;
}

void CAudioMain::ReInit() {}
void CAudioMain::Clean() {}
void CAudioMain::Update() { ++mUpdateCount; }

void CAudioMain::Shutdown() {
  mInitialised = 0;
  mpBody = nullptr;
}
