#!/usr/bin/env bash
# verify-real-databases.sh DIR [MERVANE_CLI [WORK_FOLDER]]: for every .mdb and .accdb in DIR, repairs
# and compacts a copy with `mervane-cli repair` and compares, before and
# after, every table (system tables included) as mdbtools exports it, every
# user table as the npm mdb-reader reads it, and every table again through
# mdb-reader with the ids of objects replaced by their names (a compaction
# renumbers tables, so mdbtools' raw ids differ where nothing else does);
# runs `mervane-cli check` on both. It also compares the user tables alone as
# mdbtools exports them (their ids are not in them), counts the blank pages
# of the result and compacts the result once more, which must give the same
# bytes (a fixpoint). A database passes when the check finds it sound after
# the repair, both mdb-reader comparisons are the same, the result has no
# blank page and is a fixpoint, and `mervane-cli compact` of the original
# exits as the repair does with the same bytes.
# The repair's work folder is a temporary folder beside the copies, or
# WORK_FOLDER (for one on another file system, say /dev/shm/work), which must
# be empty: what the run leaves there (the original it keeps when the
# repair lost something or the file held deleted rows) is named on the
# database's line and removed before the next database.
# The originals in DIR are never touched. Prints one line a database and exits
# non-zero when any database differs or fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: verify-real-databases.sh DIR [MERVANE_CLI [WORK_FOLDER]]}
cli=${2:-$here/build/app/cli/mervane-cli}
js=$here/tests/js
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
work=${3:-$out/work}
mkdir -p "$work"
dump_mdbtools() {
  mdb-tables -1 -S "$1" | sort | while read -r t; do
    echo "== $t"; mdb-export -b hex "$1" "$t" 2>&1 | sort
  done
}
dump_user_tables() {
  mdb-tables -1 "$1" | sort | while read -r t; do
    echo "== $t"; mdb-export -b hex "$1" "$t" 2>&1 | sort
  done
}
blank_pages() {
  python3 -c 'import sys
d = open(sys.argv[1], "rb").read(); z = bytes(4096 if d[0x14] else 2048)
n = len(z); print(sum(1 for p in range(1, len(d) // n) if d[p * n:(p + 1) * n] == z))' "$1"
}
status=0
for f in "$dir"/*.mdb "$dir"/*.MDB "$dir"/*.accdb "$dir"/*.ACCDB; do
  [ -f "$f" ] || continue
  n=$(basename "$f"); db=$out/$n
  cp "$f" "$db"
  dump_mdbtools "$db" > "$out/before"; node "$js/dump.mjs" "$db" > "$out/jsbefore" 2>&1
  dump_user_tables "$db" > "$out/userbefore"
  node "$js/dump.mjs" --ids-by-name "$db" > "$out/idsbefore" 2>&1
  check_before=$("$cli" check "$db" >/dev/null 2>&1; echo $?)
  rm -f "$out/compacted"; "$cli" compact "$db" "$out/compacted" > /dev/null 2>&1; compact=$?
  "$cli" repair "$db" --work-folder "$work" > /dev/null 2> "$out/err"; repair=$?
  left=$(cd "$work" && find . -mindepth 1 -printf '%P ' | sed 's/ $//')
  check_after=$("$cli" check "$db" >/dev/null 2>&1; echo $?)
  dump_mdbtools "$db" > "$out/after"; node "$js/dump.mjs" "$db" > "$out/jsafter" 2>&1
  dump_user_tables "$db" > "$out/userafter"
  blank=$(blank_pages "$db")
  rm -f "$out/again"; "$cli" compact "$db" "$out/again" > /dev/null 2>&1
  cmp -s "$db" "$out/again" && fix=fixpoint || fix="NO FIXPOINT"
  cmp -s "$db" "$out/compacted" && c=same || c=DIFFERENT
  node "$js/dump.mjs" --ids-by-name "$db" > "$out/idsafter" 2>&1
  cmp -s "$out/before" "$out/after" && m=same || m=DIFFERENT
  cmp -s "$out/jsbefore" "$out/jsafter" && j=same || j=DIFFERENT
  cmp -s "$out/idsbefore" "$out/idsafter" && a=same || a=DIFFERENT
  cmp -s "$out/userbefore" "$out/userafter" && u=same || u=DIFFERENT
  echo "$n: check $check_before/$check_after, compact $compact (bytes $c as the repair's), repair $repair, mdbtools $m (user tables $u), mdb-reader $j," \
       "all tables with ids by name $a, $(stat -c %s "$f") -> $(stat -c %s "$db") bytes, $blank blank pages, $fix," \
       "left in the work folder: ${left:-nothing}"
  # repair exits 1 when it lost what it lists; the comparisons then tell.
  if { [ "$repair" != 0 ] && [ "$repair" != 1 ]; } || [ "$check_after" != 0 ] || [ $j != same ] || [ $a != same ] ||
     [ "$blank" != 0 ] || [ "$fix" != fixpoint ] || [ "$compact" != "$repair" ] || [ $c != same ]; then
    status=1; sed 's/^/    /' "$out/err"
  fi
  rm -f "$db"; find "$work" -mindepth 1 -delete
done
exit $status
