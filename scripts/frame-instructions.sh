#!/usr/bin/env bash
# Instructions per frame of a build on the bench cartridges, counted by callgrind (independent of
# the machine's load): (I(300) - I(150)) / 150 over interpreter-only runs, so start-up and the first
# frames fall out. With sound by default (mixed into a WAV file, as the game window mixes it);
# CYC_FRAME_SOUND=0 measures the silent road. Runs the cases in parallel; writes only under a
# temporary folder, which it removes.
#   frame-instructions.sh EXE [NAME ...]     (names: the first column below; none = all)
# Exit code 0 when every case asked for printed its figure, 1 when one could not, 2 for a name
# that is no case's.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 EXE [NAME ...]" >&2; exit 2; }
exe=$(realpath "$1"); shift
top=$(cd "$(dirname "$0")/.." && pwd)
roms=${CYC_TESTROMS_DIR:-$top/../shared/testroms}
fixtures=${CYC_FIXTURES_DIR:-$top/build/fixtures}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
cases=(
  "nrom_bench $fixtures/nrom_bench.nes ntsc"
  "palette_lines $fixtures/palette_lines.nes ntsc"
  "AccuracyCoin $roms/AccuracyCoin/AccuracyCoin.nes ntsc"
  "all_instrs $roms/nes-test-roms/instr_test-v5/all_instrs.nes ntsc"
  "mmc3_bench $fixtures/mmc3_bench.nes ntsc"
  "mmc3_bench_pal $fixtures/mmc3_bench.nes pal"
  "mmc5_bench $fixtures/mmc5_bench.nes ntsc"
  "pal_ram_bench $fixtures/pal_ram_bench.nes pal"
  "mmc5exram $roms/nes-test-roms/exram/mmc5exram.nes ntsc"
  "full_palette $roms/nes-test-roms/full_palette/full_palette.nes ntsc"
  "music_bench $fixtures/music_bench.nes ntsc"
  "music_bench_pal $fixtures/music_bench.nes pal"
  "fds_music $fixtures/fds_music.fds disk"
  "mmc5_bench_pal $fixtures/mmc5_bench.nes pal"
)
work=$(mktemp -d /tmp/frame-instructions.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Total instructions of one run: NAME IMAGE REGION FRAMES. The region "disk" is an NTSC disk image
# booted by the tests' disk BIOS (built with the fixtures).
count() {
  local out="$work/$1.$4" sound=() machine=(--region "$3")
  [ "${CYC_FRAME_SOUND:-1}" = 1 ] && sound=(--wav-out "$out.wav")
  [ "$3" = disk ] && machine=(--region ntsc --fds-bios "$fixtures/fds_test_bios.bin")
  valgrind --tool=callgrind --callgrind-out-file="$out.cg" "$exe" "$2" --interp-only "${machine[@]}" \
    --frames "$4" "${sound[@]}" >"$out.log" 2>&1 || { echo "run failed: $1 ($out.log)" >&2; return 1; }
  awk '/^(summary|totals):/ {print $2; exit}' "$out.cg"
}

# Whether NAME is one of the words that follow it.
among() {
  local name=$1 w; shift
  for w in "$@"; do [ "$w" = "$name" ] && return 0; done
  return 1
}
names=()
for c in "${cases[@]}"; do names+=("${c%% *}"); done
# A name that is no case's would otherwise measure nothing and look like success.
for n in "$@"; do among "$n" "${names[@]}" || { echo "no case named $n (cases: ${names[*]})" >&2; exit 2; }; done
selected=()
for c in "${cases[@]}"; do
  read -r name image region <<<"$c"
  if [ $# -gt 0 ] && ! among "$name" "$@"; then continue; fi
  selected+=("$name")
  [ -f "$image" ] || { echo "$name: $image not found" >&2; continue; }
  (a=$(count "$name" "$image" "$region" 150) && b=$(count "$name" "$image" "$region" 300) &&
     echo "$name $(((b - a) / 150))" >"$work/$name.result") &
done
wait
# Exit code 1 when a selected case gave no figure (its image missing or a run failed).
status=0
for name in "${selected[@]}"; do
  if [ -f "$work/$name.result" ]; then cat "$work/$name.result"; else status=1; fi
done
exit $status
