#!/usr/bin/env bash
# Runs two builds of the runner over every ROM of the public test suite and compares their outputs
# byte for byte: per-frame hash file, screenshots, memory and hardware dumps of the last frame.
# With CYC_COMPARE_SOUND=1 the runs mix sound too and their WAV files are compared as well (the
# sound road, as the game window always runs it).
# Only reads the ROM folder; writes under OUT (default: a new temporary folder), never elsewhere.
#   [CYC_COMPARE_SOUND=1] compare-builds.sh OLD_EXE NEW_EXE [OUT] [JOBS]
set -euo pipefail
old=$(realpath "$1"); new=$(realpath "$2")
out=${3:-$(mktemp -d /tmp/compare-builds.XXXXXX)}
jobs=${4:-3}
roms=${CYC_TESTROMS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/testroms}
[ -f "$roms/manifest.tsv" ] || { echo "no manifest in $roms" >&2; exit 2; }
mkdir -p "$out/old" "$out/new"

# One ROM with one build: SIDE EXE PATH FRAMES CRITERION REGION RESETS
run_one() {
  local side=$1 exe=$2 rom=$3 frames=$4 criterion=$5 region=$6 resets=$7
  local name dir last extra=() f
  name=$(echo "$rom" | tr '/' '_'); dir="$out/$side/$name"; last=$((frames - 1))
  mkdir -p "$dir"
  # AccuracyCoin is driven through its menu so that every test runs.
  [ "$criterion" = accuracycoin ] && extra=(--acccoin)
  [ "$region" = PAL ] && extra+=(--region pal)
  [ "${CYC_COMPARE_SOUND:-0}" = 1 ] && extra+=(--wav-out sound.wav)
  # The reset button at the frames the manifest lists ("30,120").
  [ "$resets" != - ] && for f in ${resets//,/ }; do extra+=(--reset-at "$f"); done
  (cd "$dir" && "$exe" "$roms/$rom" --frames "$frames" "${extra[@]}" --no-save --hash-out hash.txt \
     --screenshot shot.png --shot-every 60 --mem-frame "$last" --mem-out mem.txt \
     --state-frame "$last" --state-out state.txt >stdout.txt 2>stderr.txt; echo "exit $?" >>stdout.txt)
}
export -f run_one; export out roms CYC_COMPARE_SOUND

tail -n +2 "$roms/manifest.tsv" | while IFS=$'\t' read -r path _ region criterion frames resets _; do
  for side in old new; do
    exe=$old; [ $side = new ] && exe=$new
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' $side "$exe" "$path" "$frames" "$criterion" "$region" "$resets"
  done
done | xargs -P "$jobs" -L 1 -d '\n' bash -c 'IFS=$'"'"'\t'"'"' read -r a b c d e f g <<<"$0"; run_one "$a" "$b" "$c" "$d" "$e" "$f" "$g"'

files=$(cd "$out/old" && find . -type f | wc -l)
if diff -r "$out/old" "$out/new" >"$out/diff.txt"; then
  echo "identical: $files files over $(($(wc -l <"$roms/manifest.tsv") - 1)) ROMs ($out)"
else
  echo "DIFFERENT: see $out/diff.txt" >&2
  head -20 "$out/diff.txt" >&2
  exit 1
fi
