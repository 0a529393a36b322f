// The engine's runtime checks and debug output.
//
// QV_ASSERT(condition, text) prints "AUDIO ASSERT !!! ..." and the source path, line and text
// through the engine print function, then calls the assertion handler: QvDebug::Halt (the
// default) or QvDebug::Continue. On this platform Halt does not trap: it prints its line and the
// program goes on after the check, as under Continue; the observer (tests set one) sees every
// failed check either way. Each source file names itself with kQvSource, the engine's source
// path ("shared/Engine/Dev/MemAlloc/MemAlloc").
//
// Debug channels 0-8 switch the engine's optional messages; channel 0 is on at start, channel 2
// carries the allocator's log.
#pragma once

#include "platform/ee/types.h"

using QvPrintFunction = int (*)(const char* format, ...);
// The engine print function (formatted text on standard output); read at every use.
extern QvPrintFunction gQvPrint;

namespace QvDebug {

using Handler = void (*)();
void Halt();
void Continue();
// Nonzero selects Halt, zero Continue.
void SetHaltOnAssert(s32 flag);
extern Handler gAssertHandler;

// A failed check: the two assertion lines, the observer, the handler.
void Fail(const char* file, int line, const char* text);
using Observer = void (*)(const char* file, int line, const char* text);
void SetObserver(Observer observer);
// Failed checks since start (or since ResetFailCount).
u32 FailCount();
void ResetFailCount();

}  // namespace QvDebug

#define QV_ASSERT(condition, text)                                \
  do {                                                            \
    if (!(condition)) QvDebug::Fail(kQvSource, __LINE__, (text)); \
  } while (0)

class CDebugChannels {
 public:
  static constexpr u32 kChannelCount = 9;
  CDebugChannels();
  // Channels 9 and above are ignored.
  void SetChannel(u32 channel, s32 on);
  // The engine print function for an enabled channel below 9, else a printer that prints nothing.
  QvPrintFunction GetPrinter(u32 channel) const;
  s32 mChannels[kChannelCount];
};

extern CDebugChannels* gpDebugChannels;

inline QvPrintFunction DebugPrinter(u32 channel) { return gpDebugChannels->GetPrinter(channel); }
