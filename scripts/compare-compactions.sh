#!/usr/bin/env bash
# compare-compactions.sh LINUX_CLI WINDOWS_CLI CORPUS: compacts every .mdb
# under CORPUS with the Linux mervane-cli and with mervane-cli.exe under
# wine, and fails unless each pair of compacted files is byte for byte the
# same. Source names go to the Windows program in the wine's Z: drive form.
set -euo pipefail
linux_cli=$1 windows_cli=$2 corpus=$3
# wine reads the command line in the locale's encoding: UTF-8 whatever the
# machine's default, so that names outside ASCII arrive as they are.
export LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/mervane-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t databases < <(find "$corpus" -name '*.mdb' -type f 2>/dev/null | sort)
if ((${#databases[@]} == 0)); then
  # A clone without the shared corpus still compares what the builder
  # writes: a bloated Jet 3 and Jet 4 sample, and a small one of each.
  echo "compare-compactions: no database under $corpus; comparing the builder's samples" >&2
  mkdir -p "$work/samples"
  for shape in "jet4 --size 3M --bloat" "jet3 --size 3M --bloat --jet3" "small4 --size 64K" "small3 --size 64K --jet3"; do
    read -r name args <<<"$shape"
    # shellcheck disable=SC2086
    "$linux_cli" build "$work/samples/$name.mdb" $args --seed 7 >/dev/null
    databases+=("$work/samples/$name.mdb")
  done
fi
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
same=0 differ=0
for db in "${databases[@]}"; do
  name=$(basename "$(dirname "$db")")-$(basename "$db")
  "$linux_cli" compact "$db" "$work/$name.linux" >/dev/null 2>"$work/$name.linux.err" || true
  wine "$windows_cli" compact "$(windows_path "$db")" "$(windows_path "$work/$name.windows")" \
    >/dev/null 2>"$work/$name.windows.err" || true
  if [ ! -f "$work/$name.linux" ]; then
    echo "FAIL $db: the Linux build wrote nothing: $(head -c 300 "$work/$name.linux.err")"
    differ=$((differ + 1))
  elif [ ! -f "$work/$name.windows" ]; then
    echo "FAIL $db: the Windows build wrote nothing: $(head -c 300 "$work/$name.windows.err")"
    differ=$((differ + 1))
  elif cmp -s "$work/$name.linux" "$work/$name.windows"; then
    same=$((same + 1))
  else
    echo "FAIL $db: the compacted files differ ($(cmp "$work/$name.linux" "$work/$name.windows" 2>&1 | head -1))"
    differ=$((differ + 1))
  fi
done
echo "compare-compactions: $same of ${#databases[@]} databases compacted to the same bytes on Linux and Windows"

# Names outside ASCII reach the Windows program as UTF-16 and the file
# system unchanged: a copy named so compacts to the same bytes too.
name=$'B\u00fccher \u2013 \u6570\u636e'
cp "${databases[0]}" "$work/$name.mdb"
wine "$windows_cli" compact "$(windows_path "$work/$name.mdb")" "$(windows_path "$work/$name.compacted.mdb")" \
  >/dev/null 2>"$work/unicode.err" || true
first=$(basename "$(dirname "${databases[0]}")")-$(basename "${databases[0]}")
if cmp -s "$work/$first.linux" "$work/$name.compacted.mdb"; then
  echo "compare-compactions: a name outside ASCII compacts to the same bytes"
else
  echo "FAIL a name outside ASCII ('$name'): $(head -c 300 "$work/unicode.err")"
  differ=$((differ + 1))
fi
((differ == 0))
