#!/usr/bin/env bash
# windows-test.sh: cross-builds the engine, the engine's commands of
# mervane-cli and the engine's tests for 64-bit Windows with Debian's
# mingw-w64, runs the tests under wine, and has mervane-cli.exe compact every
# corpus database, each of which must come out byte for byte as the Linux
# build writes it. Installs what is missing (mingw-w64, wine, googletest's
# sources) from Debian. Builds go to build-windows/.
#
#   --with-program  also the window program and the whole run: Qt for
#                   Windows from scripts/qt-windows.sh (built once, then
#                   taken from its cache), mervane.exe and mervane-cli.exe
#                   with repair cross-built against it, the tests of the
#                   layers above the engine under wine (offscreen, under a
#                   memory limit and a timeout), and the repair of every
#                   corpus database under wine compared with the Linux run's,
#                   and the zip of scripts/windows-package.sh, whose window
#                   started from a fresh folder and wine prefix is
#                   photographed under Xvfb into doc/window-windows.png.
set -euo pipefail
with_program=0
for arg in "$@"; do
  case $arg in
    --with-program) with_program=1 ;;
    *) echo "usage: windows-test.sh [--with-program]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
corpus=${MERVANE_CORPUS_DIR:-$root/../shared/corpus}

packages=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix wine wine64 googletest xvfb fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "windows-test: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A wine of its own for this run, so that nothing of the user's is touched
# and nothing of an earlier run is relied on.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/mervane-wine-XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineboot --init >/dev/null 2>&1 || true
# A program that crashes under wine is handed to winedbg, after which it
# exits with status 0, a crash reported as success; with no debugger it
# ends with the exception's code, as on Windows.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1

jobs=$(nproc)

toolchain=$root/cmake/mingw-w64.cmake

# GoogleTest from Debian's sources, for the same compiler.
gtest=$out/googletest
if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest/install" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$gtest/build" -j"$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi

# The engine for Windows, and its tests under wine.
# -O2 as the Linux build: GCC 12's -O3 warns wrongly of overreads in
# std::equal over vectors (stringop-overread), which -Werror would stop at.
cmake -S . -B "$out/engine" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DMERVANE_QT=OFF -DMERVANE_WERROR=ON -DGTest_DIR="$gtest/install/lib/cmake/GTest" \
  -DMERVANE_CORPUS_DIR="$corpus" >/dev/null
cmake --build "$out/engine" -j"$jobs"
# Each test program runs once under wine (ctest would start wine once per
# test); `ctest --test-dir build-windows/engine` runs them one by one.
failed=0
for exe in "$out"/engine/tests/jet/*_tests.exe; do
  echo "windows-test: $(basename "$exe")"
  wine "$exe" --gtest_brief=1 || failed=1
done

# The reference: mervane-cli of the Linux build (the main build when it is
# there), else one of its own: with Qt when the program is tested too, whose
# repair it is the reference for (one Linux build serves both comparisons,
# and windows-package.sh takes its screen_grab), without Qt otherwise.
linux=$root/build
if [ ! -f "$linux/CMakeCache.txt" ] ||
  { ((with_program)) && ! grep -q '^MERVANE_QT:BOOL=ON' "$linux/CMakeCache.txt"; }; then
  linux=$out/linux
  qt_option=-DMERVANE_QT=OFF
  ((with_program)) && { linux=$out/linux-qt; qt_option=-DMERVANE_QT=ON; }
  cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    "$qt_option" -DMERVANE_WERROR=ON >/dev/null
fi
cmake --build "$linux" -j"$jobs" --target mervane-cli

# Every corpus database compacted by both builds: the same bytes. Compared
# even after a failed test, so that one run tells both.
bash scripts/compare-compactions.sh "$linux/app/cli/mervane-cli" "$out/engine/app/cli/mervane-cli.exe" "$corpus" ||
  failed=1

if ((with_program)); then
  qt=$(bash scripts/qt-windows.sh | tail -n1)
  program=$out/program
  # Qt's location is cached with the packages found in it: a build made
  # against another Qt (an earlier configuration of it) starts afresh.
  if [ -f "$program/CMakeCache.txt" ] && ! grep -qx "MERVANE_QT_WINDOWS:[A-Z]*=$qt" "$program/CMakeCache.txt"; then
    rm -rf "$program/CMakeCache.txt" "$program/CMakeFiles"
  fi
  cmake -S . -B "$program" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMERVANE_QT_WINDOWS="$qt" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DMERVANE_WERROR=ON \
    -DGTest_DIR="$gtest/install/lib/cmake/GTest" -DMERVANE_CORPUS_DIR="$corpus" >/dev/null
  cmake --build "$program" -j"$jobs"
  # Qt's DLLs come from its own folder (its plugins it finds beside them),
  # the threads DLL they link from mingw-w64's.
  # wine hands WINEQT_QPA_PLATFORM to the program as QT_QPA_PLATFORM, which
  # keeps the Linux value of the name for Linux programs.
  export WINEPATH="$(printf 'Z:%s' "${qt//\//\\}")\\bin;Z:\\usr\\x86_64-w64-mingw32\\lib"
  export QT_QPA_PLATFORM=offscreen WINEQT_QPA_PLATFORM=offscreen
  # A Qt program under wine with no display can grow without bound: each
  # test program runs under an address-space limit and a timeout.
  memory_kb=${MERVANE_WINE_MEMORY_KB:-8000000}
  # Two drives whose volumes tell little: one serial number for both (wine
  # reads it from .windows-serial at the drive's root), a label for the
  # first only (.windows-label), on two file systems where the machine has
  # a RAM disk. tests/platform/test_drives_windows.cpp uses them.
  twins=$(mktemp -d "${TMPDIR:-/tmp}/mervane-twin-XXXXXX")
  ram=$(mktemp -d /dev/shm/mervane-twin-XXXXXX 2>/dev/null || mktemp -d "$twins/second-XXXXXX")
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$twins" "$ram"' EXIT
  echo 4D455256 >"$twins/.windows-serial"
  echo 4D455256 >"$ram/.windows-serial"
  echo TWIN >"$twins/.windows-label"
  ln -sfn "$twins" "$WINEPREFIX/dosdevices/m:"
  ln -sfn "$ram" "$WINEPREFIX/dosdevices/n:"
  wineserver -k 2>/dev/null || true  # a running wineserver knows no drive made after its start
  export MERVANE_TWIN_DRIVES='M:;N:'
  test_timeout=${MERVANE_WINE_TIMEOUT:-600}
  # Qt's offscreen platform on Windows draws with the fonts of one folder
  # (Qt's own lib/fonts, which a Qt built here has none in), not with the
  # system's; with none it draws every character as a box of one width.
  # The tests get Debian's DejaVu fonts, as offscreen Linux programs do
  # through fontconfig. wine passes no QT_ variable of Linux through, but
  # hands WINEQT_QPA_FONTDIR to the program as QT_QPA_FONTDIR.
  export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
  for exe in "$program"/tests/*/test_*.exe; do
    echo "windows-test: $(basename "$exe")"
    (ulimit -v "$memory_kb"; timeout "$test_timeout" wine "$exe" --gtest_brief=1) ||
      failed=1
  done
  # The settings in wine's registry, as reg.exe sees them: the shell's
  # write-through test stores a work folder, which must be there, under the
  # product's key, when it ends.
  key='HKCU\Software\Halvorne, Inc.\Tessaline'
  wine "$program/tests/shell/test_shell.exe" --gtest_brief=1 --gtest_filter='SetProfile.*' >/dev/null 2>&1 || failed=1
  if wine reg query "$key" /v WorkDrive 2>/dev/null | tr -d '\r' | grep -q 'WorkDrive *REG_SZ */srv/work$'; then
    echo "windows-test: the work folder the program stored is in the registry under $key"
  else
    echo "windows-test: the registry holds no WorkDrive the program stored under $key" >&2
    failed=1
  fi
  MERVANE_WINE_TIMEOUT=120 bash scripts/compare-repairs.sh "$linux/app/cli/mervane-cli" \
    "$program/app/cli/mervane-cli.exe" "$corpus" || failed=1
  # The Windows user's download: the zip, started from a fresh folder in a
  # fresh wine prefix, where its window is photographed.
  bash scripts/windows-package.sh || failed=1
fi
((failed == 0)) || { echo "windows-test: failed (see above)" >&2; exit 1; }
