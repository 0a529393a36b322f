#include "platform/ipu/ipu.h"

#include <mutex>

#include "platform/dma/dmac.h"
#include "platform/ee/intc.h"

namespace ipu {
namespace {

std::recursive_mutex gLock;
bool gDirectOutput = true;

// The interrupt controller's lock, then the unit's: an ended command raises its interrupt with
// the unit's lock held, while a handler (or a DMA step under the controller's lock) feeds the unit.
// A thread inside a UnitHold already has both (and has connected the unit): its accesses take
// nothing.
thread_local int tHeld = 0;
struct UnitLock : ee::IntcOrderedLockUnlessHeld {
  UnitLock() : ee::IntcOrderedLockUnlessHeld(gLock, tHeld) {}
};

[[gnu::always_inline]] inline IpuCore& Core() {
  static IpuCore core;
  return core;
}

// Raises the IPU interrupt for a command that has ended; a handler that comes back to the IPU
// takes the (recursive) lock again.
void DeliverInterrupt() {
  if (Core().TakeInterrupt()) ee::RaiseIntc(ee::kIntcIpu);
}

size_t Sink(const u64* qwords, size_t count, void*) {
  const UnitLock lock;
  const size_t taken = Core().Feed(qwords, count);
  DeliverInterrupt();
  return taken;
}

size_t Source(u64* qwords, size_t count, void*) {
  const UnitLock lock;
  const size_t given = Core().Drain(qwords, count);
  DeliverInterrupt();
  return given;
}

void Connect() {
  if (tHeld) return;
  dma::SetToIpuSink(Sink, nullptr);
  dma::SetFromIpuSource(Source, nullptr);
}

}  // namespace

IpuCore& Unit() { return Core(); }

UnitHold::UnitHold() {
  Connect();
  gLock.lock();
  ++tHeld;
}
UnitHold::~UnitHold() {
  --tHeld;
  gLock.unlock();
}

void WriteRegister(u32 address, u64 value) {
  Connect();
  {
    const UnitLock lock;
    switch (address) {
      case addr::kCmd:
        Core().Command(static_cast<u32>(value));
        break;
      case addr::kCtrl:
        Core().WriteControl(static_cast<u32>(value));
        break;
      default:
        break;
    }
    DeliverInterrupt();
  }
  // A command may take input a stalled channel holds, or free output room.
  dma::Pump();
}

namespace {
// The consumption and its commands' interrupts, the unit locked.
bool ConsumeLocked(u32 bits, u32 commands, u32 lastResult) {
  if (!Core().ConsumeAsCommands(bits, commands, lastResult)) return false;
  // One check of the cause instead of a raise for each command where nobody enabled it.
  if (Core().TakeInterrupt() && ee::IntcEnabled(ee::kIntcIpu))
    for (u32 i = 0; i < commands; ++i) ee::RaiseIntc(ee::kIntcIpu);
  return true;
}
}  // namespace

bool ConsumeAsCommands(u32 bits, u32 commands, u32 lastResult) {
  Connect();
  {
    const UnitLock lock;
    if (!ConsumeLocked(bits, commands, lastResult)) return false;
  }
  dma::Pump();
  return true;
}

bool ConsumeThenCommandInto(u32 bits, u32 commands, u32 lastResult, u32 command, u32 physical, u32 qwords) {
  Connect();
  const dma::Channel from = dma::Channel::kFromIpu;
  bool direct = false;
  {
    const UnitLock lock;
    if (commands && !ConsumeLocked(bits, commands, lastResult)) return false;
    // A block decode's macroblock is made straight in the memory of the transfer started below
    // when that takes the whole of it at once (the channel idle until then, every quadword
    // mapped): its drain there moves nothing. The channel, the unit and the interrupts go as
    // they do with the output side in the unit.
    if (gDirectOutput && cmd::Code(command) == static_cast<u32>(Command::kBdec) && qwords >= kRaw16Qwords &&
        !Core().Busy() && Core().OutputQwords() == 0) {
      if (void* memory = dma::IdleTransferMemory(from, physical, qwords)) {
        Core().SetOutputTarget(static_cast<u8*>(memory));
        direct = true;
      }
    }
    Core().Command(command);
    DeliverInterrupt();
  }
  dma::WriteTransfer(from, physical, qwords, dma::chcr::kStr);
  if (direct) {
    const UnitLock lock;
    Core().SetOutputTarget(nullptr);
  }
  return true;
}

void SetDirectOutput(bool on) { gDirectOutput = on; }

namespace {
// The register values as a read returns them, the unit held.
u64 ReadHeld(u32 address) {
  switch (address) {
    case addr::kCmd:
      return Core().CommandResult();
    case addr::kCtrl:
      return Core().Control();
    case addr::kBp:
      return Core().BitPointer();
    case addr::kTop:
      return Core().Top();
    default:
      return 0;
  }
}
}  // namespace

u64 ReadRegister(u32 address) {
  Connect();
  // A read raises no interrupt and takes no other lock, so the unit's lock alone keeps the order.
  const bool take = tHeld == 0;
  if (take) gLock.lock();
  const u64 value = ReadHeld(address);
  if (take) gLock.unlock();
  return value;
}

bool WriteInFifo(const u64 qword[2]) {
  Connect();
  bool taken = false;
  {
    const UnitLock lock;
    taken = Core().Feed(qword, 1) == 1;
    DeliverInterrupt();
  }
  dma::Pump();
  return taken;
}

bool ReadOutFifo(u64 qword[2]) {
  Connect();
  bool given = false;
  {
    const UnitLock lock;
    given = Core().Drain(qword, 1) == 1;
    DeliverInterrupt();
  }
  dma::Pump();
  return given;
}

void Reset() {
  Connect();
  const UnitLock lock;
  Core().Reset();
}

}  // namespace ipu
