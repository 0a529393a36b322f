#include "platform/ipu/ipu.h"

#include <mutex>

#include "platform/dma/dmac.h"
#include "platform/ee/intc.h"

namespace ipu {
namespace {

std::recursive_mutex gLock;

// The interrupt controller's lock, then the unit's: an ended command raises its interrupt with
// the unit's lock held, while a handler (or a DMA step under the controller's lock) feeds the unit.
struct UnitLock : ee::IntcOrderedLock {
  UnitLock() : ee::IntcOrderedLock(gLock) {}
};

IpuCore& Core() {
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
  dma::SetToIpuSink(Sink, nullptr);
  dma::SetFromIpuSource(Source, nullptr);
}

}  // namespace

IpuCore& Unit() { return Core(); }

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

u64 ReadRegister(u32 address) {
  Connect();
  // A read raises no interrupt and takes no other lock, so the unit's lock alone keeps the order.
  const std::lock_guard<std::recursive_mutex> lock(gLock);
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
