#!/usr/bin/env bash
# Builds the program and the sample disc, then runs the attract demo headless on the disc image:
# the start-up, the hand-over into the demo race, 22 computer cars on the grid, the start lights,
# the race to the leader's chequered flag, the classification, and the hand-back to the launcher.
# The run ends by itself (a frame cap only guards against a stall). The whole output goes to
# build/demo.log; the race's summary lines are shown. Extra words replace the host options (host
# options first, then launcher words).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[ -n "${QZ_DEPS_CHECKED:-}" ] || "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target game game_alt mkdisc sample_disc
args=(--headless --frames 9000)
if [ $# -gt 0 ]; then args=("$@"); fi
log="$build/demo.log"
echo "running: game ${args[*]} 0 0 1 0 120 (output in $log)"
set +e
"$build/game" "${args[@]}" 0 0 1 0 120 >"$log" 2>&1
status=$?
set -e
grep -E "^(Race phase|Lights out|The chequered|Car [0-9]+ Finished|Race classified|Result |launcher:)" "$log" || true
if [ "$status" -ne 0 ]; then tail -n 40 "$log"; fi
echo "game ended with status $status"
exit $status
