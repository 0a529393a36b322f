// The I/O processor: its reboot with a replacement image and the loading of its modules.
//
// A reboot is accepted at once and the processor is synchronised by the time it returns; it
// unloads every module, so their remote-call servers go away. A module load succeeds for each
// module this layer stands in for (by file name, compared without regard to case; the path's
// device and folder are not read, since no I/O-processor code ships with the program) and starts
// what stands in for it: "WHEEL.IRX" registers the wheel server, "MCSERV.IRX" the card server,
// "LIBSD.IRX", "SDRDRV.IRX" and "SPU_IOP.IRX" the sound library and the sound driver
// (platform/spu2). A reboot also empties the I/O processor's heap.
// Any other module fails to load.
//
// Main thread only. The unit's records are host memory.
#pragma once

#include "platform/ee/host_memory.h"
#include "platform/ee/types.h"

// 1 when the reboot request is accepted.
s32 sceSifRebootIop(const char* imagePath);
// 1 once the processor has synchronised after a reboot.
s32 sceSifSyncIop();
// The module id (positive), or negative when the module cannot be loaded.
s32 sceSifLoadModule(const char* path, s32 argLength, const char* args);
s32 sceSifInitIopHeap();
// Resets the file service (closes the I/O processor's open files); 1.
s32 sceFsReset();

namespace iop {

// The modules the layer stands in for.
bool IsKnownModule(const char* fileName);
// Loaded modules' file names in load order (since the last reboot), with their argument words.
struct LoadedModule {
  ee::HostString name;
  ee::HostVector<ee::HostString> args;
};
const ee::HostVector<LoadedModule>& LoadedModules();
s32 RebootCount();
const ee::HostString& LastRebootImage();
// Makes the next `count` loads of a module (by file name, "" for any) fail, or the next `count`
// reboot requests be refused; for tests of the callers' retry paths.
void FailNextLoads(const char* fileName, int count);
void RefuseNextReboots(int count);
void ResetForTest();

}  // namespace iop
