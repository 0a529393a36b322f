// The main of every benchmark program: the fixed address layout first, then Google Benchmark.
#include <benchmark/benchmark.h>

#include "platform/ee/layout.h"

int main(int argc, char** argv) {
  ee::EnsureFixedAddressLayout(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
