#!/usr/bin/env bash
# setup.sh [PACKAGE...]: installs what the build, the tests and the
# independent readers need on a Debian 12 machine, and the Debian packages
# named (scripts/package.sh names what it needs beyond). Safe to run
# again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config libgtest-dev
          qt6-base-dev qt6-base-dev-tools libgl-dev
          libattr1-dev attr libssl-dev mdbtools xvfb xauth time clang strace
          fonts-dejavu-core fonts-dejavu-extra fontconfig desktop-file-utils
          "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian (its own npm bundled); take
# Debian's only when there is none, since the two conflict.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${#missing[@]} Debian packages and what they need: ${missing[*]}"
  echo "setup: (a few minutes on a fresh machine; apt tells each package as it unpacks it)"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q -o Dpkg::Use-Pty=0 "${missing[@]}" \
    | { grep --line-buffered -E '^(Unpacking|Setting up) ' || true; }
  echo "setup: Debian packages installed"
fi

# The npm package mdb-reader: an independent reader that checks what the engine writes.
if [ ! -d tests/js/node_modules/mdb-reader ]; then
  echo "setup: installing the npm package mdb-reader into tests/js/node_modules"
  (cd tests/js && npm ci --no-audit --no-fund --loglevel=error)
fi
