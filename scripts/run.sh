#!/usr/bin/env bash
# Builds the program and the sample disc, then runs a headless demo race on the disc image (the
# program finds build/sample.iso beside itself). Extra words are passed to the game (host options
# first, then launcher words) in place of the default options.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target game game_alt mkdisc sample_disc
args=(--headless --frames 300)
if [ $# -gt 0 ]; then args=("$@"); fi
echo "running: game ${args[*]} 0 0 1 0 120"
set +e
"$build/game" "${args[@]}" 0 0 1 0 120
status=$?
set -e
echo "game ended with status $status"
exit $status
