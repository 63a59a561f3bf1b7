#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer target jet_fuzz with clang (and
# ASan/UBSan) in build-fuzz, seeds it from the corpus of real databases
# (whole files, and single pages of each kind behind their selector byte)
# and runs it for SECONDS (default 60). Exit status non-zero on a finding;
# the crashing input is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
corpus="${MERVANE_CORPUS_DIR:-../shared/corpus}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DMERVANE_FUZZ=ON >/dev/null
cmake --build build-fuzz --target jet_fuzz -j2
seeds=build-fuzz/fuzz-seeds
findings=build-fuzz/findings
rm -rf "$seeds"
mkdir -p "$seeds" "$findings"
if [ -d "$corpus" ]; then
  # Whole databases (the small ones), then single pages behind a selector:
  # 0x00/0x80 table definition, 0x01/0x81 data page, 0x02/0x82 index page.
  find "$corpus" -name '*.mdb' -size -300k -exec cp {} "$seeds/" \;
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
max_len=$(( 300 * 1024 ))
./build-fuzz/jet/fuzz/jet_fuzz -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$seeds"
