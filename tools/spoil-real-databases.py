#!/usr/bin/env python3
"""spoil-real-databases.py MODE DIR [--seed N] [--cli PATH] [--keep DIR]

Spoils copies of every .mdb and .accdb in DIR and has `mervane-cli compact` repair each
copy, as damage comes to real files. MODE is one of:

  random  random bytes, a run of noise, a zeroed page, a page of noise, the
          file cut short (two copies of each, per database)
  pages   a page copied over another, two pages swapped, bits flipped (a few
          in the file, or two dozen in each of three pages), a page
          type changed, the catalog's data, a table definition, an index, a
          long-value or a usage-map page garbled, a row offset or a free-space
          count changed, the end of the file zeroed (two copies of each)
  flips   two dozen bits flipped in each of three pages (eight copies each)
  header  page 0 zeroed, pages 0 and 1 zeroed, the first 512 bytes
          overwritten, a byte of the database key garbled (one copy each)
  clusters a run of up to 16 whole pages taken by text or by pages of
          another database in DIR, as a file system's cross-linked clusters
          leave them (three copies of each)

A copy passes when the source is untouched and either the compaction refuses
it as no longer readable as a database, or its result is sound by
`mervane-cli check`, every table exports through mdbtools, and a second
compaction of the result gives the same bytes; a copy the check called sound
must also compact with nothing left out. The originals in DIR are never
written. Failing copies are kept in --keep (default: the current folder).
Prints a line for each failure and a total; exits 1 when any copy failed.
"""
import argparse
import glob
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REFUSALS = ("Unrecognized database format", "catalog cannot be read", "cannot be repaired")


def page_size(data):
    return 2048 if data[0x14] == 0 else 4096


def garble(d, rng, at, length):
    d[at:at + length] = bytes(rng.randrange(256) for _ in range(min(length, len(d) - at)))


def spoil_random(d, kind, rng):
    size = page_size(d)
    pages = len(d) // size
    if kind == "bytes":
        for _ in range(rng.randint(1, 20)):
            d[rng.randrange(size, len(d))] = rng.randrange(256)
    elif kind == "run":
        garble(d, rng, rng.randrange(size, len(d) - 64), rng.randint(8, 512))
    elif kind == "zeropage":
        p = rng.randrange(1, pages)
        d[p * size:(p + 1) * size] = bytes(size)
    elif kind == "noisepage":
        garble(d, rng, rng.randrange(1, pages) * size, size)
    elif kind == "cut":
        del d[rng.randrange(size * 3, len(d)):]
    return True


def pages_where(d, size, test):
    return [p for p in range(1, len(d) // size) if test(d[p * size:(p + 1) * size])]


PAGE_KINDS = {
    "catalog": lambda x: x[0] == 1 and struct.unpack_from("<I", x, 4)[0] == 2,
    "tdef": lambda x: x[0] == 2 and x[1] == 1,
    "indexpage": lambda x: x[0] in (3, 4) and x[1] == 1,
    "lval": lambda x: x[0] == 1 and x[4:8] == b"LVAL",
    "usagemap": lambda x: x[0] == 5,
    "offsets": lambda x: x[0] == 1,
    "freespace": lambda x: x[0] == 1,
}


def spoil_pages(d, kind, rng):
    size = page_size(d)
    n = len(d) // size
    if kind == "dupepage":
        a, b = rng.sample(range(1, n), 2)
        d[b * size:(b + 1) * size] = d[a * size:(a + 1) * size]
    elif kind == "swappages":
        a, b = rng.sample(range(1, n), 2)
        first = bytes(d[a * size:(a + 1) * size])
        d[a * size:(a + 1) * size] = d[b * size:(b + 1) * size]
        d[b * size:(b + 1) * size] = first
    elif kind == "bitflips":
        for _ in range(rng.randint(1, 6)):
            d[rng.randrange(size, len(d))] ^= 1 << rng.randrange(8)
    elif kind == "pageflips":
        # Bits flipped by the dozen in a few pages, as a failing disk or
        # memory leaves them: offsets, lengths and flags all at once.
        for page in rng.sample(range(1, n), min(3, n - 1)):
            for _ in range(24):
                d[page * size + rng.randrange(size)] ^= 1 << rng.randrange(8)
    elif kind == "pagetype":
        d[rng.randrange(1, n) * size] = rng.choice([0, 1, 2, 3, 4, 5, 7, 0x41])
    elif kind == "zerotail":
        k = rng.randint(1, max(1, n // 4))
        d[(n - k) * size:] = bytes(k * size)
    else:
        candidates = pages_where(d, size, PAGE_KINDS[kind])
        if not candidates:
            return False
        base = rng.choice(candidates) * size
        if kind == "offsets":
            header = 14 if size == 4096 else 10
            rows = struct.unpack_from("<H", d, base + header - 2)[0]
            if rows == 0:
                return False
            struct.pack_into("<H", d, base + header + 2 * rng.randrange(rows), rng.randrange(65536))
        elif kind == "freespace":
            struct.pack_into("<H", d, base + 2, rng.randrange(65536))
        else:
            length = rng.choice([4, 16, 64, size // 2])
            garble(d, rng, base + rng.randrange(0, size - length), length)
    return True


# The other databases of DIR, for clusters of another file's pages.
OTHER_FILES = []
# One entry for each copy refused as no longer readable as a database.
REFUSED = []


def text_pages(rng, length):
    words = ["Name", "Price", "2004-11-02", "Total", "Smith", "0.00", "Error", "Setup", "Dim", "As", "String"]
    text = bytearray()
    while len(text) < length:
        text += (" ".join(rng.choice(words) for _ in range(rng.randint(1, 12))) + " " * rng.randint(0, 60) + "\r\n").encode()
    return bytes(text[:length])


def spoil_clusters(d, kind, rng):
    """A file system's damage: a run of whole pages taken by another file's
    bytes, text or pages of another database (cross-linked clusters)."""
    size = page_size(d)
    n = len(d) // size
    if n < 3:
        return False
    k = rng.randint(1, min(16, n - 1))
    at = rng.randrange(1, n - k + 1)
    if kind == "text":
        d[at * size:(at + k) * size] = text_pages(rng, k * size)
    else:
        others = [f for f in OTHER_FILES if os.path.getsize(f) >= (k + 1) * size]
        rng.shuffle(others)
        for other in others:
            o = open(other, "rb").read()
            if page_size(o) != size or o[4:19] != b"Standard Jet DB":
                continue
            start = rng.randrange(1, len(o) // size - k + 1)
            d[at * size:(at + k) * size] = o[start * size:(start + k) * size]
            return True
        return False
    return True


def spoil_header(d, kind, rng):
    size = page_size(d)
    if kind == "zero0":
        d[0:size] = bytes(size)
    elif kind == "zero01":
        d[0:2 * size] = bytes(2 * size)
    elif kind == "sector":
        garble(d, rng, 0, 512)
    elif kind == "key":
        d[0x3F] ^= 0x77  # inside the masked stretch, the database key
    return True


MODES = {
    "random": (spoil_random, ["bytes", "run", "zeropage", "noisepage", "cut"], 2),
    "pages": (spoil_pages, ["dupepage", "swappages", "bitflips", "pageflips", "pagetype", "zerotail"] + list(PAGE_KINDS), 2),
    "flips": (spoil_pages, ["pageflips"], 8),
    "header": (spoil_header, ["zero0", "zero01", "sector", "key"], 1),
    "clusters": (spoil_clusters, ["text", "foreign"], 3),
}


def judge(cli, src, out, again, digest):
    # The check's verdict on the spoilt copy, before the compaction: a copy it
    # calls sound must compact with nothing left out.
    checked = subprocess.run([cli, "check", src], capture_output=True, text=True, timeout=600).returncode
    try:
        r = subprocess.run([cli, "compact", src, out], capture_output=True, text=True, timeout=600)
    except subprocess.TimeoutExpired:
        return "the compaction took over 10 minutes"
    if hashlib.sha256(open(src, "rb").read()).hexdigest() != digest:
        return "the source was changed"
    # A copy no longer readable as a database is refused with nothing written:
    # exit 2, or 1 when the refusal is for damage (its catalog cannot be read).
    if r.returncode in (1, 2) and not os.path.exists(out) and any(words in r.stderr for words in REFUSALS):
        REFUSED.append(os.path.basename(src))
        return None
    # 1: compacted, with what could not be brought through listed.
    if r.returncode not in (0, 1):
        return "the compaction failed: " + r.stderr.strip()[-300:]
    if not os.path.exists(out):
        return "the compaction exited %d and wrote nothing: %s" % (r.returncode, r.stderr.strip()[-300:])
    if checked == 0 and r.returncode != 0:
        return "the check called the copy sound, and its compaction left out: " + r.stderr.strip()[-300:]
    c = subprocess.run([cli, "check", out], capture_output=True, text=True)
    if c.returncode != 0:
        return "the result is not sound: " + c.stderr.strip()[-300:]
    # One name a line, split at line feeds alone: a garbled name may hold a
    # form feed or another character that splitlines() would split at.
    listed = subprocess.run(["mdb-tables", "-1", out], capture_output=True, text=True).stdout
    tables = [name for name in listed.split("\n") if name]
    for table in tables:
        if subprocess.run(["mdb-export", out, table], capture_output=True, timeout=120).returncode != 0:
            return "mdb-export fails on " + table
    subprocess.run([cli, "compact", out, again], capture_output=True)
    if not os.path.exists(again) or open(again, "rb").read() != open(out, "rb").read():
        return "a second compaction differs"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=sorted(MODES))
    parser.add_argument("dir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cli", default=os.path.join(HERE, "..", "build", "app", "cli", "mervane-cli"))
    parser.add_argument("--keep", default=".")
    args = parser.parse_args()
    spoil, kinds, copies = MODES[args.mode]
    files = sorted(sum((glob.glob(os.path.join(args.dir, "*." + e)) for e in ("mdb", "MDB", "accdb", "ACCDB")), []))
    OTHER_FILES.extend(files)
    seed, total, failed = args.seed, 0, 0
    with tempfile.TemporaryDirectory() as work:
        for f in files:
            data = open(f, "rb").read()
            if data[4:19] not in (b"Standard Jet DB", b"Standard ACE DB"):
                continue
            # The copies keep the database's extension, as a user's would.
            ext = os.path.splitext(f)[1]
            src, out, again = (os.path.join(work, n + ext) for n in ("src", "out", "again"))
            OTHER_FILES.remove(f)
            for kind in kinds:
                for copy in range(copies):
                    rng = random.Random(seed)
                    seed += 1
                    d = bytearray(data)
                    if not spoil(d, kind, rng):
                        continue
                    for name in (out, again):
                        if os.path.exists(name):
                            os.remove(name)
                    open(src, "wb").write(d)
                    total += 1
                    problem = judge(args.cli, src, out, again, hashlib.sha256(d).hexdigest())
                    if problem:
                        failed += 1
                        kept = os.path.join(args.keep, "spoilt-%d-%s%s" % (failed, kind, ext))
                        shutil.copy(src, kept)
                        print("%s, %s %d: %s (kept as %s)" % (os.path.basename(f), kind, copy, problem, kept),
                              flush=True)
            OTHER_FILES.append(f)
    print("%d spoilt copies, %d failed, %d refused as no longer a database" % (total, failed, len(REFUSED)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
