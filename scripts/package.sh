#!/usr/bin/env bash
# package.sh [DIR]: builds the Debian package of mervane (mervane and
# mervane-cli with their desktop entry, icons, manual pages and notices)
# with CPack in DIR (build-package by default) and checks it with lintian,
# which must report no error. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh dpkg-dev file lintian
dir=${1:-build-package}
# A build folder that exists already (the tests' own) is used as it is
# configured, so that nothing is built twice.
if [ -f "$dir/CMakeCache.txt" ]; then
  echo "package: building in $dir as it is configured"
  cmake -S . -B "$dir" >/dev/null
else
  echo "package: making a release build in $dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$dir" --target mervane mervane-cli mervane-cli-manual mervane-manual mervane-icons mervane-changelog -j"$(nproc)"
echo "package: making the Debian package (dependencies from dpkg-shlibdeps)"
rm -f "$dir"/mervane_*.deb
# CPack installs the whole project's install rules; the targets above are
# all of them, so nothing else needs building first.
(cd "$dir" && cpack -G DEB -D CPACK_CMAKE_GENERATOR=Ninja >/dev/null)
deb=$(ls "$dir"/mervane_*.deb)
echo "package: lintian $deb"
# Errors fail the package; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"
