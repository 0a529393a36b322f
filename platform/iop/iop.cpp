/*
 * Simulates module loading and reboots without reading any module file. A load looks the file name
 * up in a fixed table, records it with its arguments and calls the start function the table gives,
 * if there is one. A reboot empties the list and resets the servers, memory, sound and card parts,
 * so modules must be loaded again. The calls share one State, which also holds failures and
 * refusals ordered in advance.
 */
#include "platform/iop/iop.h"

#include <strings.h>

#include <cstring>

#include "platform/mc/mc.h"
#include "platform/sif/sif.h"
#include "platform/sif/sif_cmd.h"
#include "platform/spu2/spu_iop.h"
#include "platform/usb/wheel_server.h"

namespace iop {
namespace {

struct Module {
  const char* name;
  void (*start)();
};

constexpr Module kModules[] = {
    {"IOPMEM.IRX", nullptr},
    {"SIO2MAN.IRX", nullptr},
    {"MTAPMAN.IRX", nullptr},
    {"MCMAN.IRX", nullptr},
    {"MCSERV.IRX", mc::StartCardServer},
    {"PADMAN.IRX", nullptr},
    {"LIBSD.IRX", spu2::StartLibsd},
    {"SDRDRV.IRX", spu2::StartSdrDrv},
    {"SPU_IOP.IRX", spu2::StartSpuIop},
    {"USBD.IRX", nullptr},
    {"WHEEL.IRX", usb::StartWheelServer},
};

using ee::HostString;

struct State {
  ee::HostVector<LoadedModule> loaded;
  s32 reboots = 0;
  HostString image;
  bool synced = true;
  HostString failName;
  int failLoads = 0;
  int refuseReboots = 0;
};

State& TheState() {
  static State* state = ee::HostNew<State>();
  return *state;
}

const char* FileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// The file name without a trailing ";1" version, as disc paths may carry one.
HostString BareName(const char* path) {
  HostString name = FileName(path);
  if (const auto semicolon = name.find(';'); semicolon != HostString::npos) name.erase(semicolon);
  return name;
}

const Module* FindModule(const HostString& name) {
  for (const auto& m : kModules)
    if (!strcasecmp(m.name, name.c_str())) return &m;
  return nullptr;
}

}  // namespace

bool IsKnownModule(const char* fileName) { return fileName && FindModule(BareName(fileName)) != nullptr; }

const ee::HostVector<LoadedModule>& LoadedModules() { return TheState().loaded; }

s32 RebootCount() { return TheState().reboots; }

const HostString& LastRebootImage() { return TheState().image; }

// A null or empty name makes the next count loads fail whatever they name; otherwise loads of
// other modules neither fail nor use up the count. A reboot leaves the order in place, while
// ResetForTest clears it.
void FailNextLoads(const char* fileName, int count) {
  TheState().failName = fileName ? fileName : "";
  TheState().failLoads = count;
}

void RefuseNextReboots(int count) { TheState().refuseReboots = count; }

void ResetForTest() {
  TheState() = State{};
  sif::RemoveAllServers();
  sif::ResetIopMemory();
  spu2::ResetForReboot();
  mc::StopCardServer();
}

}  // namespace iop

s32 sceSifRebootIop(const char* imagePath) {
  auto& s = iop::TheState();
  // A refused reboot keeps the loaded modules and the reboot count as they were.
  if (s.refuseReboots > 0) {
    --s.refuseReboots;
    return 0;
  }
  ++s.reboots;
  s.image = imagePath ? imagePath : "";
  s.loaded.clear();
  sif::RemoveAllServers();
  sif::ResetIopMemory();
  spu2::ResetForReboot();
  mc::StopCardServer();
  s.synced = true;
  return 1;
}

// synced starts true and a reboot sets it true again, so a loop waiting for the reboot ends at its
// first poll.
s32 sceSifSyncIop() { return iop::TheState().synced ? 1 : 0; }

s32 sceSifLoadModule(const char* path, s32 argLength, const char* args) {
  if (!path) return -1;
  auto& s = iop::TheState();
  const ee::HostString name = iop::BareName(path);
  // Tested before the table lookup, so a name the table does not hold can also use up an ordered
  // failure.
  if (s.failLoads > 0 && (s.failName.empty() || !strcasecmp(s.failName.c_str(), name.c_str()))) {
    --s.failLoads;
    return -1;
  }
  const iop::Module* module = iop::FindModule(name);
  if (!module) return -1;
  iop::LoadedModule entry;
  entry.name = module->name;
  // The argument words follow one another, each with its terminator.
  for (s32 i = 0; args && i < argLength;) {
    const char* word = args + i;
    // strnlen keeps the scan inside argLength when the last word has no terminator. For "a=1" and
    // "b=22", each terminated, argLength is 9 and i goes 0, 4, 9.
    const size_t length = strnlen(word, static_cast<size_t>(argLength - i));
    entry.args.emplace_back(word, length);
    i += static_cast<s32>(length) + 1;
  }
  s.loaded.push_back(std::move(entry));
  if (module->start) module->start();
  // The list's length serves as the module's id, so the first load after a reboot normally gives
  // 1. Loading a module twice adds a second entry and calls its start function again.
  return static_cast<s32>(s.loaded.size());
}

s32 sceSifInitIopHeap() { return 0; }

s32 sceFsReset() { return 1; }
