// Figures for the core services: a message send through chains of 1, 8 and 64 handlers, and a
// heap's Alloc/Free beside the C library's malloc/free.
//
//   cmake --build build --target bench_core && ./build/bench/bench_core
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/debug_output.h"
#include "core/heap.h"
#include "core/message_kernel.h"

namespace {

class CountingHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mCount += *static_cast<int*>(record); }
  int mCount = 0;
};

void BM_ExecuteChain(benchmark::State& state) {
  MESSAGE_CHAINS chains;
  std::vector<CountingHandler> handlers(static_cast<size_t>(state.range(0)));
  for (auto& h : handlers) chains.ChainHandler(CAR_UPDATED, &h);
  int record = 1;
  for (auto _ : state) {
    chains.ExecuteChain(CAR_UPDATED, &record);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExecuteChain)->Arg(1)->Arg(8)->Arg(64);

// One block of the given size, allocated and freed again, with `live` other blocks in the heap
// (a module's heap after its Init).
void BM_CHeapAllocFree(benchmark::State& state) {
  const u32 size = static_cast<u32>(state.range(0));
  const int live = static_cast<int>(state.range(1));
  cDebugHeap heap(16);
  {
    ScopedDebugCapture quiet;
    heap.Open(4u * 1024u * 1024u, "BenchHeap");
  }
  std::vector<void*> others;
  for (int i = 0; i < live; ++i) others.push_back(heap.Alloc(64 + 16 * static_cast<u32>(i % 7)));
  for (auto _ : state) {
    void* p = heap.Alloc(size);
    benchmark::DoNotOptimize(p);
    heap.Free(p);
  }
  for (void* p : others) heap.Free(p);
  ScopedDebugCapture quiet;
  heap.Close();
}
BENCHMARK(BM_CHeapAllocFree)->Args({16, 0})->Args({256, 0})->Args({4096, 0})->Args({256, 64})->Args({256, 512});

void BM_MallocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const int live = static_cast<int>(state.range(1));
  std::vector<void*> others;
  for (int i = 0; i < live; ++i) others.push_back(std::malloc(64 + 16 * static_cast<size_t>(i % 7)));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  for (void* p : others) std::free(p);
}
BENCHMARK(BM_MallocFree)->Args({16, 0})->Args({256, 0})->Args({4096, 0})->Args({256, 64})->Args({256, 512});

}  // namespace

// main: tests/support/bench_main.cpp (fixed address layout first).
