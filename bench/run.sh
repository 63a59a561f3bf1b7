#!/usr/bin/env bash
# bench/run.sh [SIZE...]: builds bloated sample databases of each size
# (default: 10M 100M 1G) and of each format of MERVANE_BENCH_FORMATS
# (default "jet4 ace": a Jet 4 .mdb and an ACE .accdb of Access 2010, the
# first ACE version with the new General sort order) and measures, in one
# run, for each:
#   - `cp` of the database followed by `sync` of the copy (the yardstick:
#     what reading the bytes once and writing them to the disk costs; the
#     compaction and the run flush what they write too),
#   - the compaction alone (`mervane-cli compact`),
#   - mdbtools' `mdb-export` of every table (an independent reader's cost
#     of merely reading all rows),
#   - the whole safe run (`mervane-cli repair`: checks, backup copy,
#     compaction, replacement),
#   - the peak memory of the compaction and of the repair (/usr/bin/time -v),
#   - the compacted size against the size of the live data.
# Each is run MERVANE_BENCH_REPEATS times (default 3), the tools taking
# turns, and the median time is shown. Prints one table with the ratios.
# The page cache is left as it is (warm after the build), so every tool is
# timed against the same warm cache.
#
# MERVANE_BENCH_BEFORE=path/to/another/mervane-cli (say, one built from an
# earlier commit) times its compact and repair too, in the same run on the
# same files, and prints its ratios beside this build's.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10M 100M 1G)
build=${MERVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target mervane-cli -j2 >/dev/null
cli="$PWD/$build/app/cli/mervane-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/mervane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# timed LABEL COMMAND...: runs the command under /usr/bin/time -v and sets
# $seconds and $peak_mb.
timed() {
  local log="$work/time.log"
  /usr/bin/time -v "$@" >"$work/out.log" 2>"$log" || { cat "$work/out.log" "$log" >&2; return 1; }
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$log")
  peak_mb=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2/1024}' "$log")
}
mb() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.01; printf "%.1f", a / b }'; }

# median X...: the middle value (the lower middle of an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
# fresh_copy PATH: a new copy of the database for a repair to work on,
# synced, with an empty work folder; not timed.
fresh_copy() {
  rm -rf "$1" "$work/repair-work"
  mkdir -p "$work/repair-work"
  cp "$db" "$1"
  sync "$1"
}

repeats=${MERVANE_BENCH_REPEATS:-3}
read -r -a formats <<<"${MERVANE_BENCH_FORMATS:-jet4 ace}"
# build_options FORMAT: `mervane-cli build`'s options for it; the database's
# extension.
build_options() { case "$1" in jet4) echo "";; ace) echo "--access 2010";; *) echo "bench: unknown format $1" >&2; exit 2;; esac; }
extension() { case "$1" in ace) echo accdb;; *) echo mdb;; esac; }
before_cli=${MERVANE_BENCH_BEFORE:-}
[ -n "$before_cli" ] && before_cli=$(realpath "$before_cli")

rows=()
for size in "${sizes[@]}"; do
for format in "${formats[@]}"; do
  ext=$(extension "$format")
  db="$work/BENCH.${ext^^}"
  rm -rf "$work"/*
  echo "bench: building a bloated $size $format database" >&2
  # shellcheck disable=SC2046
  "$cli" build "$db" --size "$size" --bloat --seed 42 $(build_options "$format") >"$work/build.log"
  file_bytes=$(stat -c %s "$db")
  live_bytes=$(awk '/bytes of live data/ {print $(NF-4)}' "$work/build.log")
  # The new database's own writeback would otherwise still be going on
  # while the first tools are timed, and slow whichever flushes first.
  sync

  # Each tool runs $repeats times, the tools taking turns, so that one
  # tool's leftover disk work (a flush just ended, the journal) falls on
  # all alike; the median time and the largest peak count. The two builds
  # swap places every turn: whichever runs first after the export (seconds
  # of an idle disk) was measured slower, whichever build it was.
  cp_t=() compact_t=() export_t=() repair_t=() b_compact_t=() b_repair_t=()
  compact_mb=0 repair_mb=0
  this_build() {
    rm -f "$work/compacted.$ext"
    timed "$cli" compact "$db" "$work/compacted.$ext"; compact_t+=("$seconds"); compact_mb=$(larger "$compact_mb" "$peak_mb")
    fresh_copy "$work/copy.$ext"
    timed "$cli" repair "$work/copy.$ext" --work-folder "$work/repair-work"; repair_t+=("$seconds"); repair_mb=$(larger "$repair_mb" "$peak_mb")
  }
  before_build() {
    rm -f "$work/compacted-before.$ext"
    timed "$before_cli" compact "$db" "$work/compacted-before.$ext"; b_compact_t+=("$seconds")
    fresh_copy "$work/copy-before.$ext"
    timed "$before_cli" repair "$work/copy-before.$ext" --work-folder "$work/repair-work"; b_repair_t+=("$seconds")
  }
  for ((turn = 1; turn <= repeats; turn++)); do
    rm -f "$work/copy.$ext"
    timed bash -c 'cp "$1" "$2" && sync "$2"' _ "$db" "$work/copy.$ext"; cp_t+=("$seconds")
    timed bash -c 'for t in $(mdb-tables -1 "$1"); do mdb-export "$1" "$t" >/dev/null; done' _ "$db"; export_t+=("$seconds")
    if [ -z "$before_cli" ]; then
      this_build
    elif ((turn % 2)); then
      this_build; before_build
    else
      before_build; this_build
    fi
  done
  compacted_bytes=$(stat -c %s "$work/compacted.$ext")
  cp_s=$(median "${cp_t[@]}") compact_s=$(median "${compact_t[@]}")
  export_s=$(median "${export_t[@]}") repair_s=$(median "${repair_t[@]}")
  before_cells=""
  if [ -n "$before_cli" ]; then
    b_compact_s=$(median "${b_compact_t[@]}") b_repair_s=$(median "${b_repair_t[@]}")
    before_cells=$(printf ' %sx / %sx / %sx |' "$(ratio "$b_compact_s" "$cp_s")" \
      "$(ratio "$b_compact_s" "$export_s")" "$(ratio "$b_repair_s" "$cp_s")")
  fi

  rows+=("$(printf '| %s | %s | %s | %.2f | %.2f (%sx) | %.2f (%sx) | %sx | %.2f (%sx) |%s %s / %s | %s | %s | %s |' \
    "$size" "$format" "$(mb "$file_bytes")" "$cp_s" "$compact_s" "$(ratio "$compact_s" "$cp_s")" \
    "$export_s" "$(ratio "$export_s" "$cp_s")" "$(ratio "$compact_s" "$export_s")" \
    "$repair_s" "$(ratio "$repair_s" "$cp_s")" "$before_cells" \
    "$compact_mb" "$repair_mb" "$(mb "$compacted_bytes")" "$(mb "$live_bytes")" "$(ratio "$compacted_bytes" "$live_bytes")")")
done
done

echo
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GB", $2/1048576}' /proc/meminfo) RAM," \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u +%Y-%m-%d)"
echo
before_head="" before_rule=""
if [ -n "$before_cli" ]; then
  before_head=" before: compact x cp+sync / x export, repair x cp+sync |" before_rule="---|"
fi
echo "| size | format | file MB | cp+sync s | compact s (x cp+sync) | mdb-export all s (x cp+sync) | compact x export | repair s (x cp+sync) |$before_head peak MB compact / repair | compacted MB | live data MB | compacted / live |"
echo "|---|---|---|---|---|---|---|---|$before_rule---|---|---|---|"
printf '%s\n' "${rows[@]}"
