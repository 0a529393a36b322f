#!/usr/bin/env bash
# Source coverage of the weekend harness (tests/weekend): a clang build with coverage mapping in
# BUILD_DIR (default build-coverage), the harness run with one raw profile per process (each of
# its runs is a child process, which writes its profile before it ends), the profiles merged, and
# the report of the functions the weekend is meant to reach. The first word is a GoogleTest filter
# of the weekend tests to run (default: all of them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-coverage}"
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "${JOBS:-6}" --target test_weekend sample_disc
profiles="$build/weekend-profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
LLVM_PROFILE_FILE="$profiles/%p.profraw" "$build/tests/weekend/test_weekend" --gtest_filter="${1:-*}"
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$build/weekend.profdata"
binary="$build/tests/weekend/test_weekend"
llvm-cov report "$binary" -instr-profile="$build/weekend.profdata" | tail -n 1
# Execution counts of the functions the weekend runs through (0: not reached).
"$root/scripts/coverage_functions.py" "$binary" "$build/weekend.profdata" "ModeManager::StartKind" \
  "ModeManager::BackToFrontend" "Race::Advance" "^GameReinit" "Kernel::ReInit" "ScriptPlayer::Update\(" "^CardOp"
