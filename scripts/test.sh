#!/usr/bin/env bash
# Builds everything and runs the test suites. Extra words go to CMake's configure step,
# e.g. scripts/test.sh -DQZ_SANITIZE=ON (with BUILD_DIR=build-asan); CTEST_ARGS adds words to ctest's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[ -n "${QZ_DEPS_CHECKED:-}" ] || "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ${CTEST_ARGS:-}
