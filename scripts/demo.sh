#!/usr/bin/env bash
# demo.sh: installs what is missing, builds the window program `mervane`,
# builds a bloated sample database and repairs and compacts it: in the
# window where a display exists, else with `mervane-cli repair`, which runs
# the same repair/compact run and prints its six-line report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${MERVANE_BUILD_DIR:-build}
# The configuration test.sh builds with, so that test.sh after it builds
# only what the demo did not need.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERVANE_WERROR=ON >/dev/null
echo "demo: building mervane and mervane-cli in $dir"
cmake --build "$dir" --target mervane mervane-cli -j"$(nproc)"
program="$dir/app/gui/mervane"

# The built-in sample: a bloated database (deleted rows, rewritten long
# values, a dropped table) that the builder makes afresh for every demo, in
# a folder of its own with its own settings, so the user's settings and
# files are never touched.
demo="$PWD/$dir/demo"
rm -rf "$demo"
mkdir -p "$demo/work" "$demo/config/Halvorne, Inc."
sample="$demo/SAMPLE.MDB"
echo "demo: building the bloated sample database $sample"
"$dir/app/cli/mervane-cli" build "$sample" --size "${DEMO_SAMPLE_SIZE:-8M}" --bloat --seed 2024
printf '[General]\nDatabaseLocation="%s"\nWorkDrive="%s"\n' "$sample" "$demo/work" \
  > "$demo/config/Halvorne, Inc./Tessaline.conf"
export XDG_CONFIG_HOME="$demo/config"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: starting mervane on the sample; press Start Repair/Compact, then Exit."
  exec "$program"
fi

echo "demo: no display found (DISPLAY and WAYLAND_DISPLAY are empty);"
echo "demo: running the same repair/compact run without a window (mervane-cli repair)."
echo "demo: to see the window instead, run this script where a display exists (a desktop, or ssh -X)."
"$dir/app/cli/mervane-cli" repair "$sample" --work-folder "$demo/work"
