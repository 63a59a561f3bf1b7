#!/usr/bin/env bash
# verify-real-databases.sh DIR [MERVANE_CLI]: for every .mdb and .accdb in DIR, repairs
# and compacts a copy with `mervane-cli repair` and compares, before and
# after, every table (system tables included) as mdbtools exports it, every
# user table as the npm mdb-reader reads it, and every table again through
# mdb-reader with the ids of objects replaced by their names (a compaction
# renumbers tables, so mdbtools' raw ids differ where nothing else does);
# runs `mervane-cli check` on both. A database passes when the check finds it
# sound after the repair and both mdb-reader comparisons are the same.
# The originals in DIR are never touched. Prints one line a database and exits
# non-zero when any database differs or fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: verify-real-databases.sh DIR [MERVANE_CLI]}
cli=${2:-$here/build/app/cli/mervane-cli}
js=$here/tests/js
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
mkdir -p "$out/work"
dump_mdbtools() {
  mdb-tables -1 -S "$1" | sort | while read -r t; do
    echo "== $t"; mdb-export -b hex "$1" "$t" 2>&1 | sort
  done
}
status=0
for f in "$dir"/*.mdb "$dir"/*.MDB "$dir"/*.accdb "$dir"/*.ACCDB; do
  [ -f "$f" ] || continue
  n=$(basename "$f"); db=$out/$n
  cp "$f" "$db"
  dump_mdbtools "$db" > "$out/before"; node "$js/dump.mjs" "$db" > "$out/jsbefore" 2>&1
  node "$js/dump.mjs" --ids-by-name "$db" > "$out/idsbefore" 2>&1
  check_before=$("$cli" check "$db" >/dev/null 2>&1; echo $?)
  "$cli" repair "$db" --work-folder "$out/work" > /dev/null 2> "$out/err"; repair=$?
  check_after=$("$cli" check "$db" >/dev/null 2>&1; echo $?)
  dump_mdbtools "$db" > "$out/after"; node "$js/dump.mjs" "$db" > "$out/jsafter" 2>&1
  node "$js/dump.mjs" --ids-by-name "$db" > "$out/idsafter" 2>&1
  cmp -s "$out/before" "$out/after" && m=same || m=DIFFERENT
  cmp -s "$out/jsbefore" "$out/jsafter" && j=same || j=DIFFERENT
  cmp -s "$out/idsbefore" "$out/idsafter" && a=same || a=DIFFERENT
  echo "$n: check $check_before/$check_after, repair $repair, mdbtools $m, mdb-reader $j," \
       "all tables with ids by name $a, $(stat -c %s "$f") -> $(stat -c %s "$db") bytes"
  # repair exits 1 when it lost what it lists; the comparisons then tell.
  if { [ "$repair" != 0 ] && [ "$repair" != 1 ]; } || [ "$check_after" != 0 ] || [ $j != same ] || [ $a != same ]; then
    status=1; sed 's/^/    /' "$out/err"
  fi
  rm -f "$db"
done
exit $status
