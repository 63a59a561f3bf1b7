#!/usr/bin/env bash
# bench/compact/compact_bench.sh [DATABASE | --size SIZE]: times, in one run,
# on the same file and the same warm page cache:
#   - `cp` of the database (what reading and writing its bytes once costs),
#   - `mervane-cli compact` (integrity check of the source, compaction,
#     fsync, read-back verification, check of the result),
#   - mdbtools' `mdb-export` of every table, system tables included, to
#     /dev/null (an independent reader merely reading all rows),
# and the peak memory of each (/usr/bin/time -v), then prints the ratios
# against `cp`. Without an argument it compacts the largest database at
# hand: a bloated sample built with `mervane-cli build --size 100M --bloat`,
# or the largest file of ../shared/corpus when MERVANE_BENCH_CORPUS=1.
# Run by hand; never part of CTest.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${MERVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target mervane-cli -j2 >/dev/null
cli="$PWD/$build/app/cli/mervane-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/mervane-compact-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

size=100M
source=""
case "${1:-}" in
  --size) size=$2 ;;
  "") ;;
  *) source=$1 ;;
esac
if [ -z "$source" ] && [ "${MERVANE_BENCH_CORPUS:-0}" = 1 ]; then
  source=$(ls -S ../shared/corpus/*/*.mdb | head -1)
fi
if [ -z "$source" ]; then
  source="$work/sample.mdb"
  "$cli" build "$source" --size "$size" --bloat >/dev/null
fi
db="$work/source.mdb"
cp "$source" "$db"

# timed COMMAND...: runs it under /usr/bin/time -v; sets $seconds and $peak_mb.
timed() {
  local log="$work/time.log"
  /usr/bin/time -v "$@" >"$work/out.log" 2>"$log" || { cat "$work/out.log" "$log" >&2; return 1; }
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$log")
  peak_mb=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$log")
}

timed cp "$db" "$work/copy.mdb"
cp_s=$seconds cp_mb=$peak_mb
timed "$cli" compact "$db" "$work/compacted.mdb"
compact_s=$seconds compact_mb=$peak_mb
export_all() {
  mdb-tables -S -1 "$1" | while IFS= read -r table; do
    [ -n "$table" ] && mdb-export "$1" "$table" >/dev/null
  done
}
export -f export_all
timed bash -c 'export_all "$0"' "$db"
export_s=$seconds export_mb=$peak_mb

before=$(stat -c %s "$db")
after=$(stat -c %s "$work/compacted.mdb")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "n/a" }'; }
printf 'database: %s (%d bytes), compacted to %d bytes (%.1f%% smaller)\n' "$source" "$before" "$after" \
  "$(awk -v a="$before" -v b="$after" 'BEGIN { print 100 * (a - b) / a }')"
printf '%-22s %10s %10s %12s\n' "step" "seconds" "peak MB" "vs cp"
printf '%-22s %10s %10s %12s\n' "cp" "$cp_s" "$cp_mb" "1.0x"
printf '%-22s %10s %10s %12s\n' "mervane-cli compact" "$compact_s" "$compact_mb" "$(ratio "$compact_s" "$cp_s")"
printf '%-22s %10s %10s %12s\n' "mdb-export all tables" "$export_s" "$export_mb" "$(ratio "$export_s" "$cp_s")"
printf 'compact vs mdb-export: %s the time\n' "$(ratio "$compact_s" "$export_s")"
