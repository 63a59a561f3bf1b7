#!/usr/bin/env bash
# test.sh [--sanitize]: installs what is missing, builds and runs every test.
# With --sanitize the tests run once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
# The tests and every program they start (mdb-export among them) read and
# write UTF-8 names and texts, whatever locale the caller had.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
if [ "${1:-}" = "--sanitize" ]; then
  bash scripts/build.sh build-asan -DMERVANE_SANITIZE=ON -DMERVANE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
  # Qt's plugin loading keeps a few allocations until exit; leaks are not what this run hunts.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" || status=$?
  dir=build-asan
else
  bash scripts/build.sh build -DMERVANE_WERROR=ON
  ctest --test-dir build --output-on-failure -j"$(nproc)" || status=$?
  dir=build
fi
bash scripts/skip-summary.sh "$dir"
exit "${status:-0}"
