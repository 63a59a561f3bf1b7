#!/usr/bin/env bash
# screenshot.sh [OUT_FOLDER]: photographs the main window under Xvfb, in the
# input view, during the run (the progress bar) and in the results view,
# on a bloated sample database: OUT_FOLDER (default doc/) gets
# window-input.png, window-progress.png (when a step of the run lasted long
# enough to show the bar) and window-results.png. Needs xvfb (setup.sh
# installs it). The settings and files live in a folder of their own.
# A second run repairs a damaged sample (a page of its rows garbled) and
# photographs the box that tells of the losses (window-losses-box.png) and
# the results view after it (window-losses-results.png).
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

# The damaged sample: the row table of a data page in the middle of the file garbled.
damaged="$scratch/DAMAGED.MDB"
"$dir/app/cli/mervane-cli" build "$damaged" --size 2M --seed 2024 >/dev/null
pages=$(($(stat -c %s "$damaged") / 4096))
page=$((pages / 2))
while [ "$(od -An -tx1 -j $((page * 4096)) -N1 "$damaged" | tr -d ' ')" != 01 ]; do page=$((page + 1)); done
head -c 52 /dev/zero | tr '\0' '\356' | dd of="$damaged" bs=1 seek=$((page * 4096 + 12)) conv=notrunc status=none
printf '[General]\nDatabaseLocation="%s"\nWorkDrive="%s"\n' "$damaged" "$scratch/work" \
  > "$scratch/config/Halvorne, Inc./Tessaline.conf"
XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" "$dir/tests/window_shots/window_shots" "$out" window-losses
rm -f "$out/window-losses-input.png" "$out/window-losses-progress.png"
ls -l "$out"/window-*.png
