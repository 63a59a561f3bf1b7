#!/usr/bin/env bash
# bench/run.sh [SIZE...]: builds bloated sample databases of each size
# (default: 100M 1G 2G; 2G is the largest Jet 4 file the builder makes) and
# of each format of MERVANE_BENCH_FORMATS (default "jet4 ace": a Jet 4 .mdb
# and an ACE .accdb of Access 2010, the first ACE version with the new
# General sort order) and measures, in one run, for each, on all cores and
# again pinned to two (MERVANE_BENCH_CORES, default "all 2"; the two are
# MERVANE_BENCH_TWO_CORES, default 0,1, given to taskset -c):
#   - `cp` of the database followed by `sync` of the copy (the yardstick:
#     what reading the bytes once and writing them to the disk costs; the
#     compaction and the run flush what they write too),
#   - the compaction's floor (bench/floor: the database read once, a file
#     of the compacted size written and flushed once, nothing else),
#   - the compaction alone (`mervane-cli compact`),
#   - mdbtools' `mdb-export` of every table (an independent reader's cost
#     of merely reading all rows),
#   - the whole safe run (`mervane-cli repair`: checks, backup copy,
#     compaction, replacement),
#   - the peak memory of the compaction and of the repair (/usr/bin/time -v),
#     also as a share of the database's size, and, from one more run of
#     each sampled by bench/memory_parts.py (on all cores only), the
#     resident set at its sampled peak and how much of it is the process's
#     own (anonymous) memory rather than its program's and libraries' file
#     pages,
#   - the compacted size against the size of the live data,
# and, below the table, the instructions per MB of one compaction
# (bench/instructions.sh on a 30M sample; MERVANE_BENCH_INSTRUCTIONS=0
# leaves it out, as does a machine without valgrind).
# Each is run MERVANE_BENCH_REPEATS times (default 3), the tools taking
# turns, and the median time is shown. Prints one table with the ratios.
# The page cache is left as it is (warm after the build), so every tool is
# timed against the same warm cache.
#
# MERVANE_BENCH_BEFORE=path/to/another/mervane-cli (say, one built from an
# earlier commit) times its compact and repair too, in the same run on the
# same files, and prints its ratios beside this build's.
# The database and its copies take about four times SIZE of disk in
# ${TMPDIR:-/tmp} while a size runs; they go before the next size.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(100M 1G 2G)
build=${MERVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target mervane-cli mervane-bench-floor -j2 >/dev/null
cli="$PWD/$build/app/cli/mervane-cli"
floor="$PWD/$build/bench/floor/mervane-bench-floor"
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
# share PEAK_MB FILE_BYTES: the peak memory as a percentage of the file.
share() { awk -v m="$1" -v b="$2" 'BEGIN { printf "%.0f", 100 * m * 1048576 / b }'; }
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
read -r -a core_sets <<<"${MERVANE_BENCH_CORES:-all 2}"
two_cores=${MERVANE_BENCH_TWO_CORES:-0,1}
before_cli=${MERVANE_BENCH_BEFORE:-}
[ -n "$before_cli" ] && before_cli=$(realpath "$before_cli")

rows=()
for size in "${sizes[@]}"; do
for format in "${formats[@]}"; do
  ext=$(extension "$format")
  db="$work/BENCH.${ext^^}"
  rm -rf "${work:?}"/*
  echo "bench: building a bloated $size $format database" >&2
  # shellcheck disable=SC2046
  "$cli" build "$db" --size "$size" --bloat --seed 42 $(build_options "$format") >"$work/build.log"
  file_bytes=$(stat -c %s "$db")
  live_bytes=$(awk '/bytes of live data/ {print $(NF-4)}' "$work/build.log")
  # The size of the result, for the floor to write.
  "$cli" compact "$db" "$work/compacted.$ext" >/dev/null
  compacted_bytes=$(stat -c %s "$work/compacted.$ext")
  rm -f "$work/compacted.$ext"
  # The new database's own writeback would otherwise still be going on
  # while the first tools are timed, and slow whichever flushes first.
  sync
for cores in "${core_sets[@]}"; do
  pin=()
  [ "$cores" = all ] || pin=(taskset -c "$two_cores")
  echo "bench: $size $format on $cores cores" >&2

  # Each tool runs $repeats times, the tools taking turns, so that one
  # tool's leftover disk work (a flush just ended, the journal) falls on
  # all alike; the median time and the largest peak count. The two builds
  # swap places every turn: whichever runs first after the export (seconds
  # of an idle disk) was measured slower, whichever build it was.
  cp_t=() floor_t=() compact_t=() export_t=() repair_t=() b_compact_t=() b_repair_t=()
  compact_mb=0 repair_mb=0 b_compact_mb=0 b_repair_mb=0
  this_build() {
    rm -f "$work/compacted.$ext"
    timed "${pin[@]}" "$cli" compact "$db" "$work/compacted.$ext"; compact_t+=("$seconds"); compact_mb=$(larger "$compact_mb" "$peak_mb")
    rm -f "$work/compacted.$ext"
    fresh_copy "$work/copy.$ext"
    timed "${pin[@]}" "$cli" repair "$work/copy.$ext" --work-folder "$work/repair-work"; repair_t+=("$seconds"); repair_mb=$(larger "$repair_mb" "$peak_mb")
    rm -f "$work/copy.$ext"
  }
  before_build() {
    rm -f "$work/compacted-before.$ext"
    timed "${pin[@]}" "$before_cli" compact "$db" "$work/compacted-before.$ext"; b_compact_t+=("$seconds"); b_compact_mb=$(larger "$b_compact_mb" "$peak_mb")
    rm -f "$work/compacted-before.$ext"
    fresh_copy "$work/copy-before.$ext"
    timed "${pin[@]}" "$before_cli" repair "$work/copy-before.$ext" --work-folder "$work/repair-work"; b_repair_t+=("$seconds"); b_repair_mb=$(larger "$b_repair_mb" "$peak_mb")
    rm -f "$work/copy-before.$ext"
  }
  for ((turn = 1; turn <= repeats; turn++)); do
    rm -f "$work/copy.$ext"
    timed "${pin[@]}" bash -c 'cp "$1" "$2" && sync "$2"' _ "$db" "$work/copy.$ext"; cp_t+=("$seconds")
    rm -f "$work/copy.$ext"
    timed "${pin[@]}" "$floor" "$db" "$work/floor.$ext" "$compacted_bytes"; floor_t+=("$seconds")
    rm -f "$work/floor.$ext"
    timed "${pin[@]}" bash -c 'for t in $(mdb-tables -1 "$1"); do mdb-export "$1" "$t" >/dev/null; done' _ "$db"; export_t+=("$seconds")
    if [ -z "$before_cli" ]; then
      this_build
    elif ((turn % 2)); then
      this_build; before_build
    else
      before_build; this_build
    fi
  done
  # What of the peak is the process's own: sampled in one more run of
  # each, untimed (the sampling takes a processor of its own).
  own_cells=" - / - |"
  if [ "$cores" = all ]; then
    rm -f "$work/compacted.$ext"
    MERVANE_MEMORY_OUT="$work/parts.txt" python3 bench/memory_parts.py "$cli" compact "$db" "$work/compacted.$ext" \
      >/dev/null 2>"$work/parts.log"
    compact_own=$(awk '{printf "%.0f of %.0f", $2 / 1024, $1 / 1024}' "$work/parts.txt")
    rm -f "$work/compacted.$ext"
    fresh_copy "$work/copy.$ext"
    MERVANE_MEMORY_OUT="$work/parts.txt" python3 bench/memory_parts.py "$cli" repair "$work/copy.$ext" \
      --work-folder "$work/repair-work" >/dev/null 2>"$work/parts.log"
    repair_own=$(awk '{printf "%.0f of %.0f", $2 / 1024, $1 / 1024}' "$work/parts.txt")
    rm -f "$work/copy.$ext"
    own_cells=" $compact_own / $repair_own |"
  fi
  cp_s=$(median "${cp_t[@]}") floor_s=$(median "${floor_t[@]}") compact_s=$(median "${compact_t[@]}")
  export_s=$(median "${export_t[@]}") repair_s=$(median "${repair_t[@]}")
  before_cells=""
  if [ -n "$before_cli" ]; then
    b_compact_s=$(median "${b_compact_t[@]}") b_repair_s=$(median "${b_repair_t[@]}")
    before_cells=$(printf ' %.2f / %.2f (%sx, %sx) | %s / %s |' "$b_compact_s" "$b_repair_s" "$(ratio "$b_compact_s" "$floor_s")" \
      "$(ratio "$b_repair_s" "$b_compact_s")" "$b_compact_mb" "$b_repair_mb")
  fi

  rows+=("$(printf '| %s | %s | %s | %s | %.2f | %.2f | %.2f | %sx | %sx | %.2f | %sx | %.2f | %sx |%s %s / %s (%s %% / %s %%) |%s %s | %s | %s |' \
    "$size" "$format" "$cores" "$(mb "$file_bytes")" "$cp_s" "$floor_s" "$compact_s" \
    "$(ratio "$compact_s" "$floor_s")" "$(ratio "$compact_s" "$cp_s")" \
    "$export_s" "$(ratio "$compact_s" "$export_s")" \
    "$repair_s" "$(ratio "$repair_s" "$compact_s")" "$before_cells" \
    "$compact_mb" "$repair_mb" "$(share "$compact_mb" "$file_bytes")" "$(share "$repair_mb" "$file_bytes")" "$own_cells" \
    "$(mb "$compacted_bytes")" "$(mb "$live_bytes")" "$(ratio "$compacted_bytes" "$live_bytes")")")
done
done
done

echo
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GB", $2/1048576}' /proc/meminfo) RAM," \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u +%Y-%m-%d)"
echo
before_head="" before_rule=""
if [ -n "$before_cli" ]; then
  before_head=" before: compact / repair s (compact x floor, repair x compact) | before: peak MB compact / repair |" before_rule="---|---|"
fi
echo "| size | format | cores | file MB | cp+sync s | floor s | compact s | compact x floor | compact x cp+sync | mdb-export all s | compact x export | repair s | repair x compact |$before_head peak MB compact / repair (of the file) | sampled peak MB, own of resident, compact / repair | compacted MB | live data MB | compacted / live |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|$before_rule---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
if [ "${MERVANE_BENCH_INSTRUCTIONS:-1}" != 0 ] && command -v valgrind >/dev/null; then
  echo
  MERVANE_BUILD_DIR=$build bash bench/instructions.sh 30M
fi
