#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer) in their own build folder and runs
# each for a bounded time on seed corpora made by mkdisc, one a core side by side (QZ_FUZZ_JOBS at
# once). Exits non-zero on any finding.
#   fuzz/run.sh [seconds per target, default 30]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-30}"
jobs="${QZ_FUZZ_JOBS:-$(nproc)}"
out="${QZ_FUZZ_BUILD:-$root/build-fuzz}"
mkdir -p "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

# One line per target: name, the files of the sample disc that seed it (a find -iname pattern;
# "disc" small whole disc images, "ipu" the encoder's command streams, "layer2" the music bank's
# stream, "scenery" the circuit packs' scenery files, "tvc" the television camera files, "pc" the
# camera data files, "mpeg2" small coded pictures, a path under fuzz/ a file kept here), the largest
# input.
targets=(
  "pack *.ccd 65536"
  "disc_table disc 131072"
  "shape paltest.ssh 131072"
  "font *.sfn 131072"
  "ipu ipu 65536"
  "disc_check disc 131072"
  "input_script fuzz/seeds/script.txt 16384"
  "sound_map *sfx.Map 131072"
  "bank_map *Bank.Map 131072"
  "bank *HD.sdt 131072"
  "eng *.eng 131072"
  "layer2 layer2 131072"
  "cpm *.cpm 131072"
  "lit *.lit 1024"
  "challenge_files challenge 4096"
  "string_table *.str 65536"
  "crowds fuzz/seeds/crowds.crd 65536"
  "scenery scenery 327680"
  "replay_snapshot fuzz/seeds/demo.rpl 65536"
  "movie_container *.mpc 262144"
  "mpeg2 mpeg2 16384"
  "tvc tvc 65536"
  "script_camera pc 65536"
  "anim_module *.iam 131072"
  "fe_progress fuzz/seeds/fe_progress.txt 4096"
  "save_record save 65536"
  "skin *.ckn 131072"
  "anim_placements anim_placements 16384"
)

instrument="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer"
cmake -S "$root" -B "$out/lib" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$instrument" -DCMAKE_C_FLAGS="$instrument" \
  -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF -DQZ_BUILD_FUZZ=ON >/dev/null
names=()
for line in "${targets[@]}"; do
  read -r name _ _ <<<"$line"
  names+=("fuzz_$name")
done
cmake --build "$out/lib" --target "${names[@]}" >/dev/null

# Seed corpora from the tool's sample disc.
mkdisc="${MKDISC:-}"
if [ -z "$mkdisc" ] && [ -x "$root/build/mkdisc" ]; then mkdisc="$root/build/mkdisc"; fi
if [ -z "$mkdisc" ]; then
  cmake -S "$root" -B "$out/tool" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out/tool" --target mkdisc >/dev/null
  mkdisc="$out/tool/mkdisc"
fi
mkstartup="$(dirname "$mkdisc")/mkstartup"
if [ ! -x "$mkstartup" ]; then
  cmake -S "$root" -B "$out/tool" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out/tool" --target mkstartup >/dev/null
  mkstartup="$out/tool/mkstartup"
fi
rm -rf "$out/sample" "$out"/seed-* "$out"/fuzz_*.status
mkdir -p "$out/sample-iso"
"$mkdisc" --out "$out/sample" --iso "$out/sample-iso/sample.iso" >/dev/null

status=0
for line in "${targets[@]}"; do
  read -r name pattern maxlen <<<"$line"
  seeds="$out/seed-$name"
  corpus="$out/corpus-$name"
  mkdir -p "$seeds" "$corpus"
  if [ "$pattern" = disc ]; then
    "$mkdisc" --disc-seeds "$seeds" >/dev/null
  elif [ "$pattern" = mpeg2 ]; then
    "$mkdisc" --mpeg2-seeds "$seeds" >/dev/null
  elif [ "$pattern" = ipu ]; then
    "$mkstartup" --ipu-seeds "$seeds"
  elif [ "$pattern" = scenery ]; then
    "$mkdisc" --scenery-seeds "$seeds"
  elif [ "$pattern" = layer2 ]; then
    # The music bank holds one Layer II stream after its 48 bytes of tables and header.
    find "$out/sample" -type f -name 'mufeHD.sdt' -exec sh -c 'tail -c +49 "$1" > "$2/music.mp2"' _ {} "$seeds" \;
  elif [ "${pattern#fuzz/}" != "$pattern" ]; then
    cp "$root/$pattern" "$seeds/"
  elif [ "$pattern" = tvc ]; then
    "$mkdisc" --tvc-seeds "$seeds" >/dev/null
  elif [ "$pattern" = pc ]; then
    "$mkdisc" --pc-seeds "$seeds" >/dev/null
  elif [ "$pattern" = save ]; then
    # A save record of zero values (its payload CRC is 0 and its size word 17,112) and one of a
    # pattern with a wrong CRC, whose fixed-up copy the target takes.
    { printf '\0\0\0\0\330\102\0\0\0\0\0\0'; head -c 17100 /dev/zero; } >"$seeds/zero.sav"
    { printf '\1\2\3\4\330\102\0\0\0\0\0\0'; head -c 17100 /dev/zero | tr '\0' 'q'; printf '\0'; } \
      >"$seeds/pattern.sav"
  elif [ "$pattern" = anim_placements ]; then
    # The flag waver's and the marshals' placement files (inside the circuit packs on the disc).
    "$mkdisc" --anim-placement-seeds "$seeds" >/dev/null
  elif [ "$pattern" = challenge ]; then
    "$mkdisc" --challenge-seeds "$seeds" >/dev/null
  else
    n=0
    while IFS= read -r f; do
      cp "$f" "$seeds/$n-$(basename "$f")"
      n=$((n + 1))
    done < <(find "$out/sample" -type f -iname "$pattern" | sort | head -16)
  fi
  # The targets run side by side, one a core: each is single-threaded.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (
    "$out/lib/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$maxlen" -print_final_stats=1 \
      -artifact_prefix="$out/$name-" "$corpus" "$seeds" 2>"$out/fuzz_$name.log"
    echo $? >"$out/fuzz_$name.status"
  ) &
done
wait

for line in "${targets[@]}"; do
  read -r name _ _ <<<"$line"
  if [ "$(cat "$out/fuzz_$name.status" 2>/dev/null)" != 0 ]; then
    echo "fuzz_$name: finding, see $out/fuzz_$name.log" >&2
    tail -40 "$out/fuzz_$name.log" >&2
    status=1
  else
    echo "fuzz_$name: ${seconds}s, $(grep -E 'stat::number_of_executed_units' "$out/fuzz_$name.log" | awk '{print $2}') executions"
  fi
  if [ "$name" = save_record ] && ! grep -q 'a record was accepted' "$out/fuzz_$name.log"; then
    echo "fuzz_save_record: the accepted path was never reached" >&2
    status=1
  fi
done
exit $status
