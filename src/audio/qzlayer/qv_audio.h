// The engine's creation function: the game hands over its file callbacks first
// (QvAudioBody::SetFileCallbacks), then creates the body on its memory block.
#pragma once

#include "audio/qzlayer/derived_audio_body.h"

// 1 and the new body, or 0 and null. `prefix` is the device and folder put in front of relative
// folder names.
s32 CreateAudioBody(const char* prefix, QvAudioBody** out, const QvAudioConfig& config);
