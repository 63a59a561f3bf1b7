#!/usr/bin/env bash
# screenshot.sh [OUT_FOLDER]: photographs the main window under Xvfb, in the
# input view, during the run (the progress bar) and in the results view,
# on a bloated sample database: OUT_FOLDER (default doc/) gets
# window-input.png, window-progress.png (when a step of the run lasted long
# enough to show the bar) and window-results.png. Needs xvfb (setup.sh
# installs it). The settings and files live in a folder of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-doc}")
dir=${MERVANE_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target window_shots mervane-cli -j2 >/dev/null
mkdir -p "$out"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/work" "$scratch/config/Halvorne, Inc."
sample="$scratch/SAMPLE.MDB"
"$dir/app/cli/mervane-cli" build "$sample" --size "${SHOT_SAMPLE_SIZE:-128M}" --bloat --seed 2024 >/dev/null
printf '[General]\nDatabaseLocation="%s"\nWorkDrive="%s"\n' "$sample" "$scratch/work" \
  > "$scratch/config/Halvorne, Inc./Tessaline.conf"

# The locale of the report's digit groups, and a desktop's usual font size.
XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" "$dir/tests/window_shots/window_shots" "$out"
ls -l "$out"/window-*.png
