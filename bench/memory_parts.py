#!/usr/bin/env python3
"""memory_parts.py COMMAND [ARGS...]: runs COMMAND and tells where its
resident memory went at its peak.

Samples /proc/PID/smaps of the command (not of its children) every few
milliseconds while it runs and keeps the sample with the largest resident
set. Prints that sample's resident kilobytes split by mapping: each shared
library's file pages and its own written pages, the heap (the brk heap and
the anonymous mappings malloc takes for arenas and large blocks), thread
stacks, and the rest; then the process's own (anonymous) memory and its
file pages in total. The peak of /usr/bin/time -v (the kernel's high-water
mark of the resident set) is printed beside it: a sample can miss a peak
that lasts less than the sampling interval.

MERVANE_MEMORY_INTERVAL sets the interval in seconds (default 0.002);
MERVANE_MEMORY_OUT names a file to which one line goes as well: the
sampled peak's resident, own (anonymous) and file kilobytes, and the
kernel's high-water mark. The command's exit status is this script's.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile
import time


def read_smaps(pid):
    """[(name, kind, rss_kb, anonymous_kb)] per mapping, or None once gone."""
    try:
        with open(f"/proc/{pid}/smaps") as f:
            text = f.read()
    except OSError:
        return None
    maps = []
    name = kind = None
    rss = anon = 0
    header = re.compile(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \d+\s*(.*)$")
    for line in text.splitlines():
        m = header.match(line)
        if m:
            if name is not None:
                maps.append((name, kind, rss, anon))
            perms, path = m.group(1), m.group(2).strip()
            name, kind, rss, anon = path, perms, 0, 0
        elif line.startswith("Rss:"):
            rss = int(line.split()[1])
        elif line.startswith("Anonymous:"):
            anon = int(line.split()[1])
    if name is not None:
        maps.append((name, kind, rss, anon))
    return maps


def label(path):
    if path == "[heap]":
        return "heap (brk)"
    if path.startswith("[stack"):
        return "main stack"
    if path in ("[vdso]", "[vvar]", "[vsyscall]"):
        return "kernel pages"
    if path == "":
        return "anonymous (malloc arenas, large blocks, thread stacks)"
    base = os.path.basename(path)
    return re.sub(r"\.so[.0-9]*$", "", base)


def summarise(maps):
    parts = collections.defaultdict(lambda: [0, 0])
    for path, _, rss, anon in maps:
        p = parts[label(path)]
        p[0] += rss
        p[1] += anon
    return parts


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 64
    interval = float(os.environ.get("MERVANE_MEMORY_INTERVAL", "0.002"))
    with tempfile.NamedTemporaryFile("r", prefix="memory-parts-") as peak_file:
        return measure(sys.argv[1:], interval, peak_file)


def measure(command, interval, peak_file):
    timed = ["/usr/bin/time", "-f", "%M", "-o", peak_file.name]
    child = subprocess.Popen(timed + command)
    best, best_rss = None, -1
    pid = None
    while child.poll() is None:
        if pid is None:
            try:
                with open(f"/proc/{child.pid}/task/{child.pid}/children") as f:
                    kids = f.read().split()
                pid = int(kids[0]) if kids else None
            except OSError:
                pass
        if pid is not None:
            maps = read_smaps(pid)
            if maps:
                total = sum(m[2] for m in maps)
                if total > best_rss:
                    best, best_rss = maps, total
        time.sleep(interval)
    status = child.wait()
    kernel_peak = peak_file.read().strip().splitlines()
    if best is None:
        print("memory_parts: no sample taken (the command ended too soon)", file=sys.stderr)
        return status
    parts = summarise(best)
    anon_total = sum(m[3] for m in best)
    print(f"{'part':58s} {'resident KB':>12s} {'of it own KB':>12s}", file=sys.stderr)
    for name, (rss, anon) in sorted(parts.items(), key=lambda kv: -kv[1][0]):
        if rss:
            print(f"{name:58s} {rss:12d} {anon:12d}", file=sys.stderr)
    print(f"{'sampled peak, resident':58s} {best_rss:12d}", file=sys.stderr)
    print(f"{'  of it the process own (anonymous)':58s} {anon_total:12d}", file=sys.stderr)
    print(f"{'  of it file pages':58s} {best_rss - anon_total:12d}", file=sys.stderr)
    high_water = kernel_peak[-1] if kernel_peak else "0"
    print(f"{'kernel high-water mark (time -v)':58s} {high_water:>12s}", file=sys.stderr)
    if os.environ.get("MERVANE_MEMORY_OUT"):
        with open(os.environ["MERVANE_MEMORY_OUT"], "w") as out:
            print(best_rss, anon_total, best_rss - anon_total, high_water, file=out)
    return status


if __name__ == "__main__":
    sys.exit(main())
