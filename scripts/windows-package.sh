#!/usr/bin/env bash
# windows-package.sh [OUT_ZIP]: makes the Windows user's download, a zip
# (default build-windows/mervane-windows-x64.zip) holding mervane.exe and
# mervane-cli.exe with the DLLs and Qt plugins they need, then proves that
# it starts under wine from a fresh folder in a fresh wine prefix, with no
# DLL path of this machine's, and photographs the window it shows there
# into doc/window-windows.png. The programs come from the cross-build of
# `bash scripts/windows-test.sh --with-program` (build-windows/program),
# which this script runs first when they are not there.
#
# Qt's windeployqt is part of qttools, which the Qt for Windows of
# scripts/qt-windows.sh does not build; its work is done here: the Qt
# plugins a Widgets program loads (the Windows platform, its style), then
# every DLL the programs and the plugins import that lies in Qt's folder,
# mingw-w64's or the compiler's, followed import by import.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=$root/build-windows/program
out=$(realpath -m "${1:-$root/build-windows/mervane-windows-x64.zip}")

if [ ! -f "$program/app/gui/mervane.exe" ] || [ ! -f "$program/app/cli/mervane-cli.exe" ]; then
  echo "windows-package: building the programs with windows-test.sh --with-program" >&2
  bash scripts/windows-test.sh --with-program
fi
for p in zip xvfb wine; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get install -y -qq "$p" >/dev/null
  }
done
qt=$(bash scripts/qt-windows.sh | tail -n1)
corpus=${MERVANE_CORPUS_DIR:-$root/../shared/corpus}
# The photographer: screen_grab of a Linux build with Qt (the main build
# when it is one), which grabs the whole X screen.
reference=$root/build
if ! grep -q '^MERVANE_QT:BOOL=ON' "$reference/CMakeCache.txt" 2>/dev/null; then
  reference=$root/build-windows/linux-qt
  cmake -S . -B "$reference" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DMERVANE_WERROR=ON >/dev/null
fi
cmake --build "$reference" -j"$(nproc)" --target screen_grab >/dev/null
screen_grab=$reference/tests/window_shots/screen_grab
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
dll_folders=("$qt/bin" /usr/x86_64-w64-mingw32/lib "$gcc_runtime")

stage=$(mktemp -d "${TMPDIR:-/tmp}/mervane-package-XXXXXX")
trap 'rm -rf "$stage"' EXIT
folder=$stage/Mervane
mkdir -p "$folder/platforms" "$folder/styles"
cp "$program/app/gui/mervane.exe" "$program/app/cli/mervane-cli.exe" "$folder/"
cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
cp NOTICE "$folder/NOTICE.txt"

# The DLLs a file imports that one of dll_folders holds; the system's own
# (kernel32.dll, user32.dll, ...) are on every Windows and stay out.
imports() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print $3}'; }
pending=("$folder"/*.exe "$folder"/*/*.dll)
while ((${#pending[@]})); do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  while read -r dll; do
    [ -e "$folder/$dll" ] && continue
    for place in "${dll_folders[@]}"; do
      if [ -f "$place/$dll" ]; then
        cp "$place/$dll" "$folder/$dll"
        pending+=("$folder/$dll")
        break
      fi
    done
  done < <(imports "$file")
done

mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && zip -qr "$out" Mervane)
echo "windows-package: $out ($(du -h "$out" | cut -f1)):"
unzip -Z1 "$out" | grep -v '/$' | sed 's/^/  /'

# The proof: the zip unpacked into a fresh folder, a wine prefix of its own
# and no WINEPATH; mervane-cli.exe answers, and the window program comes up
# (under Xvfb, on Qt's Windows platform) and is photographed there into
# doc/window-windows.png, as a Windows user who unpacked the zip sees it,
# rather than ending on a DLL or plugin it could not find.
check=$stage/check
mkdir -p "$check"
unzip -q "$out" -d "$check"
export WINEPREFIX=$check/wine WINEDEBUG=-all WINEARCH=win64
unset WINEPATH QT_QPA_PLATFORM WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR QT_PLUGIN_PATH
trap 'wineserver -k 2>/dev/null || true; rm -rf "$stage"' EXIT
wineboot --init >/dev/null 2>&1 || true
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
cd "$check/Mervane"
version=$(wine mervane-cli.exe --version 2>/dev/null | tr -d '\r')
[ -n "$version" ] || { echo "windows-package: mervane-cli.exe did not start from the zip" >&2; exit 1; }

# The photograph's two boxes are filled from settings put into the
# prefix's registry in Windows' form, on a database on its drive C:, so
# that it shows the same paths every time. With no window manager on Xvfb,
# wine draws the caption and the frame itself (Decorated and Managed off),
# and the grab is of the whole screen, which holds them. Qt's GDI font
# engine draws no text in the line edits under wine's font substitutes, so
# the program runs with Qt's FreeType engine here (wine hands
# WINEQT_QPA_PLATFORM to it as QT_QPA_PLATFORM).
settings='HKCU\Software\Halvorne, Inc.\Tessaline' x11='HKCU\Software\Wine\X11 Driver'
drive_c=$WINEPREFIX/drive_c
mkdir -p "$drive_c/Data" "$drive_c/Work"
cp "$corpus/jet4/empty.mdb" "$drive_c/Data/SHOP.MDB" && chmod u+w "$drive_c/Data/SHOP.MDB"
wine reg add "$settings" /v DatabaseLocation /d 'C:\Data\SHOP.MDB' /f >/dev/null 2>&1
wine reg add "$settings" /v WorkDrive /d 'C:\Work' /f >/dev/null 2>&1
wine reg add "$x11" /v Decorated /d N /f >/dev/null 2>&1
wine reg add "$x11" /v Managed /d N /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true  # the programs of this prefix so far had no display
photo=$root/doc/window-windows.png
set +e
WINEQT_QPA_PLATFORM=windows:fontengine=freetype timeout 120 xvfb-run -a -s "-screen 0 480x300x24 -dpi 96" \
  bash -c 'wine mervane.exe >"$1" 2>&1 & QT_QPA_PLATFORM=xcb "$2" "$3" 10; s=$?; wineserver -k; exit $s' \
  photograph "$check/window.log" "$screen_grab" "$photo"
status=$?
set -e
if ((status != 0)); then
  echo "windows-package: mervane.exe from the zip did not come up to be photographed (status $status):" >&2
  grep -v 'Read access denied' "$check/window.log" | head -n 20 >&2
  exit 1
fi
echo "windows-package: from a fresh folder and wine prefix, mervane-cli.exe says \"$version\" and mervane.exe is in $photo"
