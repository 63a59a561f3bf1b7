#!/usr/bin/env bash
# compare-repairs.sh LINUX_CLI WINDOWS_CLI CORPUS: runs the whole repair
# (`mervane-cli repair`: probe, backup, compaction, replacement) on a copy of
# every .mdb under CORPUS with the Linux build and with mervane-cli.exe
# under wine, and fails unless both runs end alike and leave byte for byte
# the same database (and, where the run stopped, the database untouched).
# Windows paths go to the Windows program in the wine's Z: drive form.
set -euo pipefail
linux_cli=$1 windows_cli=$2 corpus=$3
export LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/mervane-repairs-XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t databases < <(find "$corpus" -name '*.mdb' -type f 2>/dev/null | sort)
if ((${#databases[@]} == 0)); then
  echo "compare-repairs: no database under $corpus; repairing the builder's samples" >&2
  mkdir -p "$work/samples"
  for shape in "jet4 --size 3M --bloat" "jet3 --size 3M --bloat --jet3"; do
    read -r name args <<<"$shape"
    # shellcheck disable=SC2086
    "$linux_cli" build "$work/samples/$name.mdb" $args --seed 7 >/dev/null
    databases+=("$work/samples/$name.mdb")
  done
fi
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# Each Windows run is held to a timeout: a run that hangs under wine must
# fail the comparison, not the whole CI.
run_timeout=${MERVANE_WINE_TIMEOUT:-120}
same=0 differ=0 replaced=0
for db in "${databases[@]}"; do
  name=$(basename "$(dirname "$db")")-$(basename "$db" .mdb)
  for side in linux windows; do
    mkdir -p "$work/$side/$name/work"
    cp "$db" "$work/$side/$name/db.mdb"
    # The corpus is read-only; a read-only database is refused by design.
    chmod u+w "$work/$side/$name/db.mdb"
  done
  set +e
  "$linux_cli" repair "$work/linux/$name/db.mdb" --work-folder "$work/linux/$name/work" \
    >"$work/$name.linux.out" 2>"$work/$name.linux.err" </dev/null
  linux_status=$?
  timeout "$run_timeout" wine "$windows_cli" repair "$(windows_path "$work/windows/$name/db.mdb")" \
    --work-folder "$(windows_path "$work/windows/$name/work")" \
    >"$work/$name.windows.out" 2>"$work/$name.windows.err" </dev/null
  windows_status=$?
  set -e
  if ((linux_status != windows_status)); then
    echo "FAIL $db: the Linux run ended with $linux_status, the Windows run with $windows_status:" \
      "$(head -c 300 "$work/$name.windows.err")"
    differ=$((differ + 1))
  elif ! cmp -s "$work/linux/$name/db.mdb" "$work/windows/$name/db.mdb"; then
    echo "FAIL $db: the repaired databases differ ($(cmp "$work/linux/$name/db.mdb" "$work/windows/$name/db.mdb" 2>&1 | head -1))"
    differ=$((differ + 1))
  elif ((linux_status != 0)) && ! cmp -s "$db" "$work/windows/$name/db.mdb"; then
    echo "FAIL $db: the run stopped, yet the database changed"
    differ=$((differ + 1))
  else
    same=$((same + 1))
    ((linux_status == 0)) && replaced=$((replaced + 1))
  fi
done
echo "compare-repairs: $same of ${#databases[@]} databases came out of the repair the same on Linux and Windows" \
  "($replaced replaced by their compacted copy, the others left as they were)"
((differ == 0))
