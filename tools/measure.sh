#!/usr/bin/env bash
# measure.sh [CORPUS]: builds tools/measure and prints doc/validation.md's
# compaction and repair figures over the corpus (default ../shared/corpus):
# blank pages and size against live data after a compaction of every
# database, then damaged copies of each repaired and counted.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-../shared/corpus}
dir=${MERVANE_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target compaction_measure -j"$(nproc)" >/dev/null
mapfile -t files < <(find "$corpus" -name '*.mdb' | sort)
"$dir/tools/measure/compaction_measure" "${files[@]}"
"$dir/tools/measure/compaction_measure" --damage "${files[@]}"
