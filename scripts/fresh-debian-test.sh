#!/usr/bin/env bash
# fresh-debian-test.sh [ROOT]: the README's two commands as a newcomer runs
# them. Makes a minimal Debian 12 root with debootstrap (in ROOT, by default
# a new folder under /var/tmp, removed afterwards), clones this repository
# into /root/mervane inside it, and runs `bash scripts/demo.sh` and then
# `bash scripts/test.sh` there with an empty environment (`env -i`: no
# locale, no display). Then it makes the Debian package there from the
# tests' build (scripts/package.sh, lintian included), installs it into
# another fresh copy of the root, runs `mervane-cli build` and `repair`
# from the installed files, and purges it, leaving none of its files.
# Fails if any step fails. The root's "/" is no mount point, as in a chroot
# or many containers.
#
# Needs root. The root gets the host's package sources and apt settings, so
# that it installs from where the host does. Its /proc, /dev and /sys are
# mounted in a mount namespace of this script's own, so that they vanish
# with it. Where ../shared/corpus exists beside this clone it is mounted
# read-only at /root/shared/corpus, so that the corpus tests run too
# (MERVANE_FRESH_CORPUS=0 leaves it out, as a clone of its own has it).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian-test: needs root (debootstrap, chroot, mounts)" >&2
  exit 1
fi
for tool in debootstrap git unshare; do
  command -v "$tool" >/dev/null 2>&1 && continue
  echo "fresh-debian-test: installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
  break
done

# The host's Debian mirror: the first URI its sources give for the main archive.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
           | grep -oE '^(URIs:|deb)[[:space:]]+[^[:space:]]+/debian/?$' | awk '{print $2}' | head -n1 || true)
[ -n "$mirror" ] || { echo "fresh-debian-test: no Debian mirror in the host's apt sources" >&2; exit 1; }

made_root=0
root=${1:-}
if [ -z "$root" ]; then
  root=$(mktemp -d /var/tmp/mervane-fresh-root.XXXXXX)
  made_root=1
fi
# $root.base: the root as debootstrap made it (kept beside a ROOT given, so
# that a second run needs no debootstrap); $root.pristine: a copy of it for
# the package's install test.
base="$root.base"
pristine="$root.pristine"
cleanup() {
  rm -rf --one-file-system "$pristine"
  if ((made_root)); then rm -rf --one-file-system "$root" "$base"; fi
}
trap cleanup EXIT

if [ ! -x "$base/usr/bin/apt-get" ]; then
  echo "fresh-debian-test: debootstrap of a minimal Debian 12 (bookworm) into $base from $mirror"
  start=$SECONDS
  rm -rf --one-file-system "$base"
  debootstrap --variant=minbase bookworm "$base" "$mirror" > "$root.debootstrap.log" 2>&1 \
    || { tail -n 30 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; exit 1; }
  rm -f "$root.debootstrap.log"
  echo "fresh-debian-test: root made in $((SECONDS - start)) s"
  # The host's Debian sources (updates and security too; no other archive)
  # and apt settings; and its own certificate authorities, which a network
  # that inspects TLS (the npm registry's) needs: the root's
  # ca-certificates takes them in when setup.sh installs it.
  rm -f "$base/etc/apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    if [ -f "$f" ] && grep -qE '/debian(-security)?/?$' "$f"; then cp -a "$f" "$base$f"; fi
  done
  cp -a /etc/apt/apt.conf.d/. "$base/etc/apt/apt.conf.d/"
  cp -a /etc/apt/trusted.gpg.d/. "$base/etc/apt/trusted.gpg.d/" 2>/dev/null || true
  mkdir -p "$base/usr/local/share/ca-certificates"
  cp -a /usr/local/share/ca-certificates/. "$base/usr/local/share/ca-certificates/" 2>/dev/null || true
  # The roots are thrown away after the run: dpkg need not flush every file
  # it unpacks to the disk, which costs minutes over the packages setup.sh
  # installs.
  echo force-unsafe-io > "$base/etc/dpkg/dpkg.cfg.d/mervane-fresh-root-unsafe-io"
fi
cp -L /etc/resolv.conf "$base/etc/resolv.conf" 2>/dev/null || true
if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf --one-file-system "$root"
  cp -a "$base" "$root"
fi
rm -rf --one-file-system "$pristine"
cp -a "$base" "$pristine"
mkdir -p "$root/usr/local/share/ca-certificates"
cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true


rm -rf "$root/root/mervane" "$root/root/shared"
git clone --quiet --no-local "$repo" "$root/root/mervane"
corpus=$(cd .. && pwd)/shared/corpus
bind_corpus=0
if [ "${MERVANE_FRESH_CORPUS:-1}" = 1 ] && [ -d "$corpus" ]; then
  mkdir -p "$root/root/shared/corpus"
  bind_corpus=1
fi

# in_root ROOT COMMAND: COMMAND by bash in ROOT with an empty environment,
# /proc, /sys, /dev and a /tmp mounted for it alone.
in_root() {
  local target=$1 command=$2 corpus_bind=${3:-0}
  target=$target command=$command corpus=$corpus corpus_bind=$corpus_bind \
  unshare --mount --propagation private bash -euo pipefail -c '
    mount -t proc proc "$target/proc"
    mount -t sysfs sys "$target/sys"
    mount --rbind /dev "$target/dev"
    mount -t tmpfs -o size=4g,mode=1777 tmpfs "$target/tmp"
    if [ "$corpus_bind" = 1 ]; then
      mount --bind "$corpus" "$target/root/shared/corpus"
      mount -o remount,bind,ro "$target/root/shared/corpus"
    fi
    if [ -x "$target/usr/sbin/update-ca-certificates" ]; then chroot "$target" update-ca-certificates >/dev/null 2>&1 || true; fi
    chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      LANG= LC_ALL= /bin/bash -euo pipefail -c "$command"
  '
}

echo "fresh-debian-test: the README's commands in the fresh root (env -i, no locale): demo.sh, test.sh"
start=$SECONDS
in_root "$root" "cd /root/mervane && bash scripts/demo.sh && bash scripts/test.sh" "$bind_corpus"
echo "fresh-debian-test: demo.sh and test.sh passed in $((SECONDS - start)) s"

echo "fresh-debian-test: the Debian package, from the tests' build (scripts/package.sh build)"
in_root "$root" "cd /root/mervane && bash scripts/package.sh build"
deb=$(cd "$root/root/mervane/build" && ls mervane_*.deb)
cp "$root/root/mervane/build/$deb" "$pristine/root/$deb"

echo "fresh-debian-test: installing $deb into a fresh root, using it, removing it"
in_root "$pristine" "
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q /root/$deb | { grep -E '^(Setting up|Unpacking) ' || true; }
  test -x /usr/bin/mervane && test -x /usr/bin/mervane-cli && test -x /usr/libexec/mervane/mervane-cli-repair
  test -f /usr/share/applications/mervane.desktop && test -f /usr/share/icons/hicolor/48x48/apps/mervane.png
  test -f /usr/share/man/man1/mervane.1.gz && test -f /usr/share/man/man1/mervane-cli.1.gz
  mervane-cli --version
  mkdir /tmp/work
  mervane-cli build /tmp/SAMPLE.MDB --size 2M --bloat --seed 5
  mervane-cli repair /tmp/SAMPLE.MDB --work-folder /tmp/work
  mervane-cli check /tmp/SAMPLE.MDB
  files=\$(dpkg -L mervane | while read -r f; do [ -f \"\$f\" ] && echo \"\$f\"; done)
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q mervane >/dev/null
  ! dpkg -s mervane >/dev/null 2>&1
  for f in \$files; do if [ -e \"\$f\" ]; then echo \"left behind: \$f\" >&2; exit 1; fi; done
  echo 'the package installed, ran and went without a trace'
"
echo "fresh-debian-test: passed"
