#!/usr/bin/env bash
# qt-windows.sh: provides Qt for 64-bit Windows, cross-built from Debian's
# own qtbase source with Debian's mingw-w64 (posix threads), with Debian's
# host Qt for moc, rcc and uic. Only the modules the program needs: Core,
# Gui, Widgets, Network, Test and Concurrent, and of them only the features
# it uses. The result lives in a cache folder outside the checkout and is
# reused while its version and configuration match (the folder's name ends
# in a hash of the configuration, and a stamp in it holds the whole); prints
# that folder's path on its last line.
#
#   MERVANE_QT_WINDOWS  the cache folder (default
#                       /var/cache/mervane/qt6-windows-6.4.2-<configuration hash>)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=6.4.2

# Debian's source lacks the wintab headers, so tablet input is off; Direct2D
# and DirectWrite 3 are on or off together (the Direct2D platform plugin
# needs the other). OpenGL stays on: the Windows platform plugin of 6.4
# does not build without it. pkg-config stays out of it, since it would
# find the Linux libraries. The plugins (modules, to CMake) link the C++
# runtime statically as the libraries do, so that they load with no
# compiler DLL beside them. Everything the program does not use stays off:
# modules, TLS and the network protocols (a local socket is all it needs),
# the image formats but PNG, BMP and ICO, HarfBuzz (Windows shapes text
# itself), the text formats and the widgets it never shows. FreeType stays:
# the offscreen platform the tests run on needs it.
configuration=(
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -static-libstdc++"
  -DCMAKE_MODULE_LINKER_FLAGS="-static-libgcc -static-libstdc++"
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_pkg_config=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_opengl=ON -DFEATURE_vulkan=OFF -DFEATURE_xml=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_openssl=OFF -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF
  -DFEATURE_http=OFF -DFEATURE_networkdiskcache=OFF -DFEATURE_dnslookup=OFF
  -DFEATURE_networkproxy=OFF -DFEATURE_udpsocket=OFF -DFEATURE_tuiotouch=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_harfbuzz=OFF
  -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF
  -DFEATURE_movie=OFF -DFEATURE_sessionmanager=OFF
  -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF -DFEATURE_dial=OFF
  -DFEATURE_lcdnumber=OFF -DFEATURE_undoview=OFF -DFEATURE_undocommand=OFF -DFEATURE_columnview=OFF
  -DFEATURE_fontcombobox=OFF -DFEATURE_fontdialog=OFF -DFEATURE_colordialog=OFF -DFEATURE_wizard=OFF
  -DFEATURE_keysequenceedit=OFF -DFEATURE_commandlinkbutton=OFF -DFEATURE_syntaxhighlighter=OFF)
described="$version ${configuration[*]}"
hash=$(printf '%s' "$described" | sha256sum | cut -c1-12)
prefix=${MERVANE_QT_WINDOWS:-/var/cache/mervane/qt6-windows-$version-$hash}
stamp=$prefix/mervane-qt-configuration

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$described" ]; then
  echo "qt-windows: Qt $version for Windows is in $prefix" >&2
  echo "$prefix"
  exit 0
fi

sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
packages=(cmake ninja-build dpkg-dev g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "qt-windows: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# apt-get source needs a deb-src line for the archive the binaries come
# from; it goes into a file of its own, so no source list of the machine's
# is edited.
srclist=/etc/apt/sources.list.d/mervane-qt-source.sources
if [ ! -f "$srclist" ]; then
  echo "qt-windows: adding $srclist" >&2
  $sudo tee "$srclist" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get update -qq
fi

# The source and the build stay beside the cache folder until the install
# succeeds, so that a build that was stopped or failed resumes where it was.
work=$prefix.build
mkdir -p "$work"
src=$(find "$work" -maxdepth 1 -type d -name "qt6-base-$version*" | head -n1)
if [ -z "$src" ]; then
  (cd "$work" && apt-get source -qq qt6-base >/dev/null)
  src=$(find "$work" -maxdepth 1 -type d -name "qt6-base-$version*" | head -n1)
fi
[ -n "$src" ] || { echo "qt-windows: apt-get source gave no qt6-base folder" >&2; exit 1; }

jobs=${MERVANE_JOBS:-$(nproc)}
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${configuration[@]}" >"$work/configure.log" 2>&1 ||
  { tail -n 40 "$work/configure.log" >&2; exit 1; }
# The compiler's notes on Qt's own headers are many; on a failure only the
# errors and the steps that failed are shown.
if ! cmake --build "$work/build" -j"$jobs" -- -k 0 >"$work/build.log" 2>&1; then
  grep -E '^FAILED|error:' "$work/build.log" | head -n 40 >&2
  echo "qt-windows: the build failed; the whole log is $work/build.log" >&2
  exit 1
fi
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
rm -rf "$work"
echo "$described" >"$stamp"
echo "qt-windows: Qt $version for Windows installed in $prefix ($(du -sh "$prefix" | cut -f1))" >&2
echo "$prefix"
