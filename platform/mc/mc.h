// The memory-card library. Only its start is here yet: the card operations (one host folder per
// card slot, atomic writes) come with the frontend that saves and loads.
#pragma once

#include "platform/ee/types.h"

// 0 when the card server module (MCSERV) is loaded, negative otherwise, as the console library
// fails without its server.
s32 sceMcInit();

namespace mc {

// The module start and unload (the I/O processor's module loader calls them).
void StartCardServer();
void StopCardServer();
bool LibraryStarted();
void ResetForTest();

}  // namespace mc
