#!/usr/bin/env bash
# Runs the demo race to its end in a window on a virtual X server (Xvfb) and checks what a user
# would see: the run ends with status 0, its heap tables are those of a headless run, and a
# screenshot taken while the race runs shows the window's picture on the screen.
#   scripts/window_demo.sh [seconds before the screenshot, default 30]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" != "--on-display" ]; then
  # A white root: a window that drew nothing would not look like a picture.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -wr" "$0" --on-display "$@"
fi
shift
build="${BUILD_DIR:-$root/build}"
wait_shot="${1:-30}"
out="$build/window_demo"
rm -rf "$out"
mkdir -p "$out"
demo=(--disc "$build/sample.iso")
words=(0 0 1 0 120)

"$build/game" "${demo[@]}" --headless "${words[@]}" >/dev/null 2>"$out/headless.err"

start=$(date +%s)
"$build/game" "${demo[@]}" --window "${words[@]}" >/dev/null 2>"$out/window.err" &
game=$!
sleep "$wait_shot"
import -window root "$out/screenshot.png"
set +e
wait "$game"
status=$?
set -e
echo "window run on $DISPLAY: status $status after $(($(date +%s) - start)) s"
[ "$status" -eq 0 ] || {
  tail -20 "$out/window.err"
  exit 1
}

heaps() { grep '^|          GameSystemHeap|' "$1" | cut -d'|' -f4 | tr -d ' '; }
if ! diff <(heaps "$out/headless.err") <(heaps "$out/window.err") >/dev/null; then
  echo "window run: GameSystemHeap use differs from the headless run" >&2
  diff <(heaps "$out/headless.err") <(heaps "$out/window.err") >&2 || true
  exit 1
fi
echo "window run: GameSystemHeap use as headless ($(heaps "$out/window.err" | tr '\n' ' '))"

colours=$(identify -format '%k' "$out/screenshot.png")
if [ "$colours" -lt 2 ]; then
  echo "window run: the screenshot is blank" >&2
  exit 1
fi
echo "window run: screenshot $out/screenshot.png ($colours colours)"
