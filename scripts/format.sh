#!/usr/bin/env bash
# Formats every C++ file of the project with clang-format; --check only reports files that differ.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' '*.inc' | grep -v -E '^(build|fuzz/corpus)' || true)
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--check" ]; then
  # Checked side by side, a batch of files a process.
  bad=$(printf '%s\0' "${files[@]}" | xargs -0 -r -n 40 -P "$(nproc)" sh -c \
    'for f; do [ -f "$f" ] || continue; clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "needs formatting: $f"; done' _)
  [ -z "$bad" ] && exit 0
  printf '%s\n' "$bad" | sort
  exit 1
fi
printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 -P "$(nproc)" clang-format -i
