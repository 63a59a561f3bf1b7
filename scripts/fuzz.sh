#!/usr/bin/env bash
# fuzz.sh [SECONDS] [--hours N] [--jobs J] [--pages]: builds the libFuzzer target
# jet_fuzz with clang (and ASan/UBSan) in build-fuzz, seeds it from the corpus
# of real databases (whole files, and single pages of each kind behind their
# selector byte) and the regression inputs of tests/fuzz-regressions, and runs
# it for SECONDS (default 60) or N hours, on J processes (default 1; more run
# in libFuzzer's fork mode). Inputs that reach new code are kept in
# build-fuzz/fuzz-corpus, so that a later run starts where this one stopped.
# With --pages only the single pages are seeded and inputs stay as short as
# a page: the page and row parsers, thousands of times faster than a whole
# database's check and compaction, in a run (and kept corpus) of their own
# that can go beside a run over whole databases.
# Exit status non-zero on a finding; the crashing input is left in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
jobs=1
pages_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --hours) seconds=$(( $2 * 3600 )); shift 2;;
    --jobs) jobs="$2"; shift 2;;
    --pages) pages_only=1; shift;;
    *) seconds="$1"; shift;;
  esac
done
corpus="${MERVANE_CORPUS_DIR:-../shared/corpus}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DMERVANE_FUZZ=ON >/dev/null
cmake --build build-fuzz --target jet_fuzz -j2
suffix=""
[ "$pages_only" -eq 1 ] && suffix=-pages
seeds=build-fuzz/fuzz-seeds$suffix
findings=build-fuzz/findings
rm -rf "$seeds"
mkdir -p "$seeds" "$findings"
if [ -d "$corpus" ]; then
  # Whole databases (the small ones), then single pages behind a selector:
  # 0x00/0x80 table definition, 0x01/0x81 data page, 0x02/0x82 index page.
  # An ACE file is seldom under 320 KB (its system tables fill the pages
  # Access makes for it), so the smaller ACE files come in under a higher
  # limit, with the two encrypted ones of the tests.
  if [ "$pages_only" -eq 0 ]; then
    find "$corpus" -name '*.mdb' -size -300k -exec cp {} "$seeds/" \;
    find "$corpus" -name '*.accdb' -size -360k -exec cp {} "$seeds/" \;
    cp tests/jet/data/encrypted/*.accdb "$seeds/"
  fi
  for db in "$corpus"/jet3/testV1997.mdb "$corpus"/jet4/testV2000.mdb; do
    [ -f "$db" ] || continue
    size=2048; flag=0; case "$db" in */jet4/*) size=4096; flag=128;; esac
    pages=$(( $(stat -c %s "$db") / size ))
    for ((p = 1; p < pages && p < 64; p++)); do
      kind=$(od -An -tu1 -j $((p * size)) -N1 "$db" | tr -d ' ')
      case "$kind" in 2) sel=0;; 1) sel=1;; 3|4) sel=2;; *) continue;; esac
      { printf "\\$(printf '%03o' $((sel + flag)))"; dd if="$db" bs="$size" skip="$p" count=1 status=none; } > "$seeds/page-$(basename "$db")-$p"
    done
  done
else
  echo "fuzz.sh: no corpus at $corpus; starting from an empty seed set" >&2
fi
cp tests/fuzz-regressions/* "$seeds/" 2>/dev/null || true
max_len=$(( 512 * 1024 ))
[ "$pages_only" -eq 1 ] && max_len=4097
kept=build-fuzz/fuzz-corpus$suffix
mkdir -p "$kept"
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
# Each whole database is compacted into a folder of the temporary one, and
# every compaction flushes its file: in memory, where the machine has a
# /dev/shm, the flush costs nothing and the fuzzer runs half as long again.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
./build-fuzz/jet/fuzz/jet_fuzz "${parallel[@]}" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$kept" "$seeds"
