#!/usr/bin/env bash
# bench/instructions.sh [SIZE]: counts the instructions a compaction runs
# (valgrind's callgrind, user space only) on a bloated sample database of
# SIZE (default 30M), for this build and, with MERVANE_BENCH_BEFORE=<another
# mervane-cli>, for that one too, on the same file.
#
# Times on a shared virtual machine move by a quarter from one run to the
# next; an instruction count moves by less than a thousandth for the same
# binary and sample, so a change of a few percent shows here when the timed
# benchmark (bench/run.sh) cannot tell it from the noise. It says nothing of the
# system's share (reads, writes, flushes) or of waiting: run.sh stays the
# measure of speed. Run by hand; never part of CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-30M}
build=${MERVANE_BUILD_DIR:-build}
command -v valgrind >/dev/null || { echo "instructions.sh needs valgrind (apt-get install valgrind)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target mervane-cli -j2 >/dev/null
cli="$PWD/$build/app/cli/mervane-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/mervane-instructions-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cli" build "$work/sample.mdb" --size "$size" --bloat --seed 42 >/dev/null

# count LABEL CLI: the instructions of one compaction of the sample.
count() {
  rm -f "$work/compacted.mdb"
  local n
  n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$2" compact "$work/sample.mdb" "$work/compacted.mdb" \
        2>&1 >/dev/null | awk '/Collected :/ {print $NF}')
  printf '%-8s %12s instructions, %s million instructions per MB of database\n' "$1" "$n" \
    "$(awk -v n="$n" -v b="$(stat -c %s "$work/sample.mdb")" 'BEGIN { printf "%.1f", n / (b / 1048576) / 1e6 }')"
}

echo "compaction of a bloated $size sample ($(stat -c %s "$work/sample.mdb") bytes):"
count this "$cli"
[ -n "${MERVANE_BENCH_BEFORE:-}" ] && count before "$(realpath "$MERVANE_BENCH_BEFORE")"
exit 0
