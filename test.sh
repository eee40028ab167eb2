#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Each test program runs once, in
# one of two builds (tests/CMakeLists.txt says which): the Release build (whole-program journeys in
# windows, public-ROM sweeps, tick-by-tick road comparisons) or a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (everything else). The launcher's job tests run once more under
# ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" build Release -DCYC_TEST_SET=release
"$top/scripts/build.sh" build-asan RelWithDebInfo -DCYC_SANITIZE=ON -DCYC_TEST_SET=sanitizer
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
(cd "$top/build" && ctest --output-on-failure -j "$jobs") || status=1
# The board programs' public-ROM cases ran in the Release pass.
(cd "$top/build-asan" && ctest --output-on-failure -j "$jobs" -E '^(Manifest/(Mmc1Rom|Mmc3Rom)|ControllerRom)') || status=1
# The launcher's background jobs hand results between threads: their tests run once more under
# ThreadSanitizer (only those tests are built there).
cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_TSAN=ON >/dev/null
cmake --build "$top/build-tsan" -j "$jobs" --target jobs_test setup_wizard_test
for t in jobs_test_folder/jobs_test setup_wizard_test; do  # jobs_test has a folder of its own
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$top/build-tsan/tests/$t" || status=1
done
exit $status
