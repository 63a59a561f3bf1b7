#!/usr/bin/env bash
# kill-and-fault.sh [KILLS] [FAULTS] [SIZE]: the repair run, killed at random
# moments and starved by injected I/O faults, on a real database of SIZE
# (default 4M) with permissions 0640, an extended attribute of its own and,
# as root, an owner and group other than root's.
#
# Each trial is one `mervane-cli repair` run that is either killed with
# SIGKILL after a random delay (up to 1.2 times a normal run) or run under
# `strace -e inject=` with one fault (ENOSPC, EIO, EACCES, EPERM...) at a
# random call of a random system call. After it, and again after a second,
# undisturbed run, the trial counts:
#   intact        the database is the original (same bytes) or a compacted
#                 copy whose every table both reads back equal to the
#                 original's (mdb-export) and passes `mervane-cli check`;
#   exit0         a run that answered 0 did leave a compacted copy;
#   private       permissions, owner, group and the extended attribute are
#                 the database's own, and no file the run made is more open;
#   clean         after the next run, the data and work folders hold the
#                 database alone (and the originals the runs keep on purpose
#                 because they hold deleted rows a user may still recover,
#                 "SHOP <time> deleted rows.MDB");
#   next ok       the next run finished with 0.
# Needs mdbtools and strace (Debian: apt-get install mdbtools strace).
# Usage from the repository root, after a build into build/:
#   bash tools/kill-and-fault.sh 400 400
set -uo pipefail
cd "$(dirname "$0")/.."
kills=${1:-200}
faults=${2:-200}
size=${3:-4M}
cli=${MERVANE_CLI:-build/app/cli/mervane-cli}
[ -x "$cli" ] || { echo "kill-and-fault: no $cli; build first" >&2; exit 2; }
for tool in strace mdb-tables mdb-export getfattr setfattr; do
  command -v "$tool" >/dev/null || { echo "kill-and-fault: $tool is missing" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kill-and-fault-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
owner=$(id -u):$(id -g)
[ "$(id -u)" -eq 0 ] && owner=54361:54362

# The original database, its dump through an independent reader.
"$cli" build "$scratch/original.mdb" --size "$size" --bloat --seed 7 >/dev/null
dump() {
  local db=$1 table
  mdb-tables -1 "$db" | while read -r table; do
    echo "== $table"
    mdb-export "$db" "$table"
  done
}
dump "$scratch/original.mdb" >"$scratch/original.dump"
log=${scratch}.log  # what went wrong, trial by trial; kept after the run
: >"$log"
original_sha=$(sha256sum <"$scratch/original.mdb")

fresh_trial() {
  rm -rf "$scratch/t"
  mkdir -p "$scratch/t/data" "$scratch/t/work"
  cp "$scratch/original.mdb" "$scratch/t/data/Shop.mdb"
  chown "$owner" "$scratch/t/data/Shop.mdb"
  chmod 0640 "$scratch/t/data/Shop.mdb"
  setfattr -n user.department -v accounts "$scratch/t/data/Shop.mdb"
}

run_repair() { "$cli" repair "$scratch/t/data/Shop.mdb" --work-folder "$scratch/t/work"; }

is_intact() {
  local db=$scratch/t/data/Shop.mdb
  [ -f "$db" ] || return 1
  [ "$(sha256sum <"$db")" = "$original_sha" ] && return 0
  "$cli" check "$db" >/dev/null 2>&1 && dump "$db" >"$scratch/now.dump" && cmp -s "$scratch/now.dump" "$scratch/original.dump"
}

is_compacted() { [ "$(sha256sum <"$scratch/t/data/Shop.mdb")" != "$original_sha" ]; }

# The database's permissions, owner and attribute as they were, and every
# other file in both folders as closed as the database or to its owner alone.
is_private() {
  local db=$scratch/t/data/Shop.mdb f mode
  [ "$(stat -c '%a %u:%g' "$db")" = "640 $owner" ] || return 1
  [ "$(getfattr --only-values -n user.department "$db" 2>/dev/null)" = accounts ] || return 1
  for f in "$scratch"/t/data/.[!.]* "$scratch"/t/data/* "$scratch"/t/work/.[!.]* "$scratch"/t/work/*; do
    [ -f "$f" ] && [ "$f" != "$db" ] || continue
    mode=$(stat -c '%a %u:%g' "$f" 2>/dev/null) || continue  # gone meanwhile
    case $mode in "600 "*|"400 "*|"0 "*|"640 $owner"|"440 $owner") ;;
      *) echo "exposed: $f $mode" >>"$log"; return 1 ;;
    esac
  done
}

is_clean() {
  [ "$(ls -A "$scratch/t/data")" = Shop.mdb ] &&
    [ -z "$(ls -A "$scratch/t/work" | grep -v '^SHOP .* deleted rows\.MDB$')" ]
}

declare -A count
tally() { count[$1]=$((${count[$1]:-0} + 1)); }

# How long a normal run takes, for the kill delays.
fresh_trial
start=$(date +%s%N)
run_repair >/dev/null 2>&1
normal_ms=$((($(date +%s%N) - start) / 1000000))
echo "kill-and-fault: a normal run takes ${normal_ms} ms"

# Counts what holds; what does not goes to the log with the folders' state.
check() {
  local what=$1
  shift
  if "$@"; then
    tally "$what"
  else
    { echo "-- $what: no ($trial)"; ls -la "$scratch/t/data" "$scratch/t/work"; } >>"$log"
  fi
}

after_disturbed_run() {
  local kind=$1 status=$2
  tally "$kind trials"
  check "$kind intact after the run" is_intact
  check "$kind private after the run" is_private
  if [ "$status" -eq 0 ]; then
    tally "$kind exit 0"
    check "$kind exit 0 and compacted" eval 'is_compacted && is_intact'
  fi
  check "$kind next ok" eval 'run_repair >/dev/null 2>>"$log"'
  check "$kind intact after the next run" is_intact
  check "$kind private after the next run" is_private
  check "$kind clean after the next run" is_clean
}

for ((i = 0; i < kills; i++)); do
  fresh_trial
  delay_ms=$((RANDOM * normal_ms * 12 / 10 / 32768))
  trial="killed after ${delay_ms} ms"
  # The program itself in the background, so that the kill reaches it.
  "$cli" repair "$scratch/t/data/Shop.mdb" --work-folder "$scratch/t/work" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  after_disturbed_run kill $?
done

# system call, error, the highest call to pick (as many as the busiest
# thread of a run on a 4 MB database makes). strace counts each thread's
# calls on their own: the fault lands at the picked call in every thread
# that makes at least that many.
fault_table=(
  "pwrite64 ENOSPC 25" "pwrite64 EIO 25" "copy_file_range ENOSPC 1" "copy_file_range EIO 1"
  "write ENOSPC 2" "fsync EIO 3" "pread64 EIO 49" "rename EIO 1" "link EIO 1" "unlink EIO 1"
  "openat ENOSPC 201" "openat EACCES 201" "statfs EIO 4" "fchmod EPERM 1" "fchown EPERM 1"
  "fsetxattr ENOSPC 1"
)
for ((i = 0; i < faults; i++)); do
  fresh_trial
  read -r call error most <<<"${fault_table[RANDOM % ${#fault_table[@]}]}"
  when=$((RANDOM % most + 1))
  trial="$call:error=$error:when=$when"
  # -y names each call's file, so that a fault that landed on the event
  # loop's wake-up (an eventfd, which no disk failure reaches and the kernel
  # never refuses) is told apart: the worker's "done" is then never heard
  # and the run waits for ever, so such a run is killed after a minute and
  # judged as a killed run is.
  timeout -s KILL 60 strace -f -y -o "$scratch/strace.log" -e trace="$call" \
    -e inject="$call:error=$error:when=$when" \
    "$cli" repair "$scratch/t/data/Shop.mdb" --work-folder "$scratch/t/work" >/dev/null 2>&1
  status=$?
  pkill -KILL -f "$scratch/t/data/Shop.mdb" 2>/dev/null
  grep -q INJECTED "$scratch/strace.log" && tally "fault injected"
  grep INJECTED "$scratch/strace.log" | grep -q 'anon_inode:\[eventfd\]' && tally "fault on an eventfd, not a disk"
  after_disturbed_run fault $status
done

echo "kill-and-fault: ${kills} killed runs, ${faults} runs with a fault, database of ${size}"
printf '%s\n' "${!count[@]}" | sort | while read -r key; do
  printf '  %-34s %s\n' "$key" "${count[$key]}"
done
echo "kill-and-fault: what did not hold, if anything, is in $log"
