#!/usr/bin/env bash
# skip-summary.sh BUILD_DIR: how many tests the last ctest run in BUILD_DIR
# skipped, and why, grouped by reason, most frequent first. GoogleTest
# writes a skip as "FILE:LINE: Skipped" followed by the reason's lines.
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  # Reasons that name the same missing thing in different words count as one.
  function group(reason) {
    if (reason ~ /corpus/) return "need the corpus at ../shared/corpus (a clone of its own has none)"
    if (reason ~ /has nothing this damage needs/) return "the database has nothing the damage needs (no such page or row to spoil)"
    return reason
  }
  reading {
    if ($0 == "" || $0 ~ /^\[  SKIPPED \]/) { count[group(reason)]++; total++; reading = 0; next }
    reason = reason (reason == "" ? "" : " ") $0
    next
  }
  /: Skipped$/ { reading = 1; reason = ""; next }
  END {
    if (total == 0) { print "test.sh: no test was skipped"; exit }
    print "test.sh: " total " tests skipped, by reason:"
    for (r in count) printf "%7d  %s\n", count[r], r | "sort -rn"
    close("sort -rn")
  }
' "$log"
