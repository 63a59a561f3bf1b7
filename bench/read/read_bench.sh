#!/usr/bin/env bash
# read_bench.sh [DB...]: reads every table of each database with
# `mervane-cli export`, with mdbtools' `mdb-export`, and reads the file with
# `cat`, in one run, and reports the times and the ratios. Each reader runs
# ROUNDS times (default 5) and the best round counts. Not part of CTest.
#
#   MERVANE_CLI=build/app/cli/mervane-cli ROUNDS=10 bash bench/read/read_bench.sh big.mdb
#
# Target: mervane-cli reads all rows at least as fast as mdb-export (ratio <= 1).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cli="${MERVANE_CLI:-$here/build/app/cli/mervane-cli}"
rounds="${ROUNDS:-5}"
[ -x "$cli" ] || { echo "read_bench: build mervane-cli first (looked for $cli)" >&2; exit 2; }
command -v mdb-export >/dev/null || { echo "read_bench: mdbtools is not installed" >&2; exit 2; }
if [ "$#" -eq 0 ]; then set -- "$here/../shared/corpus/jet4/testV2000.mdb" "$here/../shared/corpus/jet3/testIndexCodesV1997.mdb"; fi

now() { date +%s%N; }

# best_of CMD...: the smallest wall time of `rounds` runs, in nanoseconds.
best_of() {
  local best=0 start elapsed
  for _ in $(seq "$rounds"); do
    start=$(now)
    "$@" >/dev/null 2>&1
    elapsed=$(( $(now) - start ))
    if [ "$best" -eq 0 ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  echo "$best"
}

export_all_ours() { while IFS= read -r t; do "$cli" export "$1" "$t"; done < "$2"; }
export_all_mdbtools() { while IFS= read -r t; do mdb-export "$1" "$t"; done < "$2"; }

printf '%-36s %8s %12s %12s %12s %10s %10s\n' database tables "ours ms" "mdb-export ms" "cat ms" "ours/mdb" "ours/cat"
status=0
for db in "$@"; do
  tables=$(mktemp)
  mdb-tables -1 "$db" > "$tables"
  ours=$(best_of export_all_ours "$db" "$tables")
  theirs=$(best_of export_all_mdbtools "$db" "$tables")
  raw=$(best_of cat "$db")
  awk -v n="$(basename "$db")" -v t="$(wc -l < "$tables")" -v o="$ours" -v m="$theirs" -v c="$raw" 'BEGIN {
    printf "%-36s %8d %12.2f %12.2f %12.2f %10.2f %10.1f\n", n, t, o/1e6, m/1e6, c/1e6, o/m, o/c }'
  if [ "$ours" -gt "$theirs" ]; then status=1; fi
  rm -f "$tables"
done
exit "$status"
