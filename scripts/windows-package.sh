#!/usr/bin/env bash
# windows-package.sh [OUT_ZIP]: makes the Windows user's download, a zip
# (default build-windows/mervane-windows-x64.zip) holding mervane.exe and
# mervane-cli.exe with the DLLs and Qt plugins they need, then proves that
# it starts under wine from a fresh folder in a fresh wine prefix, with no
# DLL path of this machine's. The programs come from the cross-build of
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
# and no WINEPATH; mervane-cli.exe answers, and the window program starts
# and is still running after a while (under Xvfb, on Qt's Windows
# platform), rather than ending on a DLL or plugin it could not find.
check=$stage/check
mkdir -p "$check"
unzip -q "$out" -d "$check"
export WINEPREFIX=$check/wine WINEDEBUG=-all WINEARCH=win64
unset WINEPATH QT_QPA_PLATFORM WINEQT_QPA_PLATFORM QT_PLUGIN_PATH
trap 'wineserver -k 2>/dev/null || true; rm -rf "$stage"' EXIT
wineboot --init >/dev/null 2>&1 || true
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
cd "$check/Mervane"
version=$(wine mervane-cli.exe --version 2>/dev/null | tr -d '\r')
[ -n "$version" ] || { echo "windows-package: mervane-cli.exe did not start from the zip" >&2; exit 1; }
set +e
xvfb-run -a -s "-screen 0 1024x768x24" timeout 25 wine mervane.exe >"$check/window.log" 2>&1
status=$?
set -e
if ((status != 124)); then
  echo "windows-package: mervane.exe ended with status $status instead of staying open:" >&2
  grep -v 'Read access denied' "$check/window.log" | head -n 20 >&2
  exit 1
fi
echo "windows-package: from a fresh folder and wine prefix, mervane-cli.exe says \"$version\" and mervane.exe starts"
