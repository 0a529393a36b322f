// The development host's file server: the "host0:" device (and "snfile:", the debugger's file
// server, which behaves the same here) on a folder of the PC.
//
// The folder is the host option --host DIR unless a test sets another with SetHostRoot. Names
// from the game mix "\" and "/", double their separators and ignore letter case, so a name is
// split into components at either separator (empty components and "." are skipped) and each
// component is matched against the folder's entries, exactly first, then without regard to case.
// A name never leaves the folder: ".." is refused, and so is a match that a symbolic link takes
// outside. Opening for writing creates the file, and any missing folders on its way, under the
// name as given.
//
// The calls keep the console's file-call names and return negative numbers on failure.
#pragma once

#include <string>

#include "platform/ee/host_memory.h"
#include "platform/ee/types.h"

// Open flags (any combination of one access mode with kSceCreat / kSceTrunc / kSceAppend).
constexpr s32 SCE_RDONLY = 0x0001;
constexpr s32 SCE_WRONLY = 0x0002;
constexpr s32 SCE_RDWR = 0x0003;
constexpr s32 SCE_APPEND = 0x0100;
constexpr s32 SCE_CREAT = 0x0200;
constexpr s32 SCE_TRUNC = 0x0400;

constexpr s32 SCE_SEEK_SET = 0;
constexpr s32 SCE_SEEK_CUR = 1;
constexpr s32 SCE_SEEK_END = 2;

// name carries its device: "host0:dir\file" or "snfile:dir/file". Returns a handle >= 0.
s32 sceOpen(const char* name, s32 flags);
s32 sceClose(s32 fd);
s32 sceRead(s32 fd, void* buffer, s32 length);
s32 sceWrite(s32 fd, const void* buffer, s32 length);
s32 sceLseek(s32 fd, s32 offset, s32 whence);
// The status request: 0 when nothing is pending on the handle (the server is synchronous).
s32 sceFsStatus(s32 fd);

namespace hostfs {

// The folder the device serves; empty means no host folder (every open fails). Tests and tools
// set it; the program's opens never build a standard string (their paths are host memory).
void SetHostRoot(const std::string& folder);
std::string HostRoot();

// Resolves a name below the root (no device prefix) to a host path, as the opens do. For write
// opens, missing components are accepted (and folders created when createFolders). Returns false
// when the name is refused or not found.
bool ResolveHostPath(const char* name, bool forWriting, bool createFolders, ee::HostString& hostPath);

}  // namespace hostfs
