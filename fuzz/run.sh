#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer) in their own build folder and runs
# each for a bounded time on seed corpora made by mkdisc. Exits non-zero on any finding.
#   fuzz/run.sh [seconds per target, default 30]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-30}"
out="${QZ_FUZZ_BUILD:-$root/build-fuzz}"
mkdir -p "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

common=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fno-pie -ffp-contract=off -I"$root" -I"$root/src" -pthread)
targets=(pack disc_table)
# The audio loaders' targets run a whole engine: they are always built from the libraries.
audio_targets=(sound_map bank_map bank eng layer2)

# Fast way: compile just the units the targets reach (packs, slots, the paged window, files,
# devices, the disc table and the platform pieces under them).
build_direct() {
  local sources=(
    src/core/pack.cpp src/core/paged_window.cpp src/core/file_io.cpp src/core/file_device.cpp
    src/core/disc_table.cpp src/core/file_system.cpp src/core/debug_output.cpp src/core/heap.cpp
    src/core/loading_screen.cpp platform/ee/clock.cpp platform/ee/arena.cpp platform/ee/thread.cpp
    platform/ee/fatal.cpp platform/hostfs/hostfs.cpp platform/cdvd/cdvd.cpp platform/host/host.cpp
  )
  local objects=() s o
  for s in "${sources[@]}"; do
    o="$out/direct/$(echo "$s" | tr '/' '_').o"
    mkdir -p "$out/direct"
    clang++ "${common[@]}" -fsanitize=fuzzer-no-link,address -c "$root/$s" -o "$o" 2>/dev/null || return 1
    objects+=("$o")
  done
  for t in "${targets[@]}"; do
    clang++ "${common[@]}" -no-pie -fsanitize=fuzzer,address "$here/fuzz_$t.cpp" "${objects[@]}" \
      -o "$out/fuzz_$t" 2>/dev/null || return 1
  done
}

# Sure way, when the units' dependencies have grown: the core and platform libraries, instrumented;
# the linker takes from them only what the targets reach.
build_libraries() {
  local instrument="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer"
  cmake -S "$root" -B "$out/lib" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$instrument" -DCMAKE_C_FLAGS="$instrument" \
    -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out/lib" --target qz_core >/dev/null
  local libraries t
  mapfile -t libraries < <(find "$out/lib" -name 'libqz_*.a' | sort)
  for t in "${targets[@]}"; do
    clang++ "${common[@]}" -no-pie -fsanitize=fuzzer,address "$here/fuzz_$t.cpp" \
      -Wl,--start-group "${libraries[@]}" -Wl,--end-group -o "$out/fuzz_$t"
  done
}

if ! build_direct; then
  echo "fuzz: building from the libraries"
  build_libraries
fi

build_audio() {
  local instrument="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer"
  cmake -S "$root" -B "$out/lib" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$instrument" -DCMAKE_C_FLAGS="$instrument" \
    -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out/lib" --target qz_core qz_audio qz_mkdisc qz_platform_iop >/dev/null
  local libraries t
  mapfile -t libraries < <(find "$out/lib" -name 'libqz_*.a' | sort)
  for t in "${audio_targets[@]}"; do
    clang++ "${common[@]}" -no-pie -fsanitize=fuzzer,address "$here/fuzz_$t.cpp" \
      -Wl,--start-group "${libraries[@]}" -Wl,--end-group $(pkg-config --libs sdl2 libpng twolame zlib) \
      -o "$out/fuzz_$t"
  done
}
build_audio

# Seed corpora from the tool: its sample disc image and every pack on it.
mkdisc="${MKDISC:-}"
if [ -z "$mkdisc" ] && [ -x "$root/build/mkdisc" ]; then mkdisc="$root/build/mkdisc"; fi
if [ -z "$mkdisc" ]; then
  cmake -S "$root" -B "$out/tool" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out/tool" --target mkdisc >/dev/null
  mkdisc="$out/tool/mkdisc"
fi
rm -rf "$out/seed-disc" "$out/seed-pack" "$out/sample"
mkdir -p "$out/seed-disc" "$out/seed-pack" "$out/corpus-disc" "$out/corpus-pack"
"$mkdisc" --out "$out/sample" --iso "$out/seed-disc/sample.iso" >/dev/null
find "$out/sample" -type f -iname '*.ccd' -exec cp {} "$out/seed-pack/" \;
for t in "${audio_targets[@]}"; do rm -rf "$out/seed-$t"; mkdir -p "$out/seed-$t" "$out/corpus-$t"; done
find "$out/sample" -type f -name '*sfx.Map' -exec cp {} "$out/seed-sound_map/" \;
find "$out/sample" -type f -name '*Bank.Map' -exec cp {} "$out/seed-bank_map/" \;
find "$out/sample" -type f -name '*HD.sdt' -exec cp {} "$out/seed-bank/" \;
find "$out/sample" -type f -name '*.eng' -exec cp {} "$out/seed-eng/" \;
# The music bank holds one Layer II stream after its 48 bytes of tables and header.
find "$out/sample" -type f -name 'mufeHD.sdt' -exec sh -c 'tail -c +49 "$1" > "$2/music.mp2"' _ {} "$out/seed-layer2" \;

status=0
for target in "${targets[@]}" "${audio_targets[@]}"; do
  seeds="$out/seed-pack"
  corpus="$out/corpus-pack"
  maxlen=65536
  if [ "$target" = disc_table ]; then seeds="$out/seed-disc"; corpus="$out/corpus-disc"; maxlen=262144; fi
  case " ${audio_targets[*]} " in *" $target "*) seeds="$out/seed-$target"; corpus="$out/corpus-$target"; maxlen=131072;; esac
  echo "fuzz_$target: ${seconds}s"
  if ! "$out/fuzz_$target" -max_total_time="$seconds" -max_len="$maxlen" -print_final_stats=1 \
       -artifact_prefix="$out/$target-" "$corpus" "$seeds" 2>"$out/fuzz_$target.log"; then
    echo "fuzz_$target: finding, see $out/fuzz_$target.log" >&2
    tail -40 "$out/fuzz_$target.log" >&2
    status=1
  else
    grep -E 'stat::number_of_executed_units' "$out/fuzz_$target.log" || true
  fi
done
exit $status
