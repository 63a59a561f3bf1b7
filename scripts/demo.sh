#!/usr/bin/env bash
# demo.sh: installs what is missing, builds the window program `mervane` and
# runs it. Where there is no display ($DISPLAY and $WAYLAND_DISPLAY empty) it
# runs under Xvfb, a virtual display nobody can see, for DEMO_SECONDS
# seconds (default 15), and then stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${MERVANE_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target mervane -j"$(nproc)"
program="$dir/app/gui/mervane"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: starting mervane; press Exit in its window to end it."
  exec "$program"
fi

seconds=${DEMO_SECONDS:-15}
echo "demo: no display found (DISPLAY and WAYLAND_DISPLAY are empty)."
echo "demo: running mervane under Xvfb, a virtual display, for ${seconds} seconds;"
echo "demo: its window cannot be seen or used there, so the demo stops it afterwards."
status=0
timeout --signal=TERM "$seconds" xvfb-run -a "$program" || status=$?
if [ "$status" -eq 124 ]; then
  echo "demo: mervane ran for ${seconds} seconds with its window open and was stopped."
else
  echo "demo: mervane ended by itself with status ${status}" \
       "(0 means another copy is already running and was brought forward)."
fi
