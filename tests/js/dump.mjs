// Prints every user table of a Jet database as JSON, read by the independent
// npm reader mdb-reader: {"table": [row, ...], ...}, tables by name, binary
// values as hex, dates as ISO text. Rows are sorted by their JSON text, so
// that two files holding the same rows in another physical order (a
// compaction brings overflow rows home) print the same.
// Usage: node dump.mjs DATABASE [TABLE...]   (tables named: only those, system tables too)
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function plain(value) {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return value.toISOString();
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) return Buffer.from(value).toString("hex");
  if (typeof value === "bigint") return value.toString();
  return value;
}

const reader = new MDBReader(readFileSync(process.argv[2]));
const out = {};
const named = process.argv.slice(3);
for (const name of named.length > 0 ? named : [...reader.getTableNames()].sort()) {
  const rows = reader.getTable(name).getData().map((row) => {
    const copy = {};
    for (const key of Object.keys(row).sort()) copy[key] = plain(row[key]);
    return JSON.stringify(copy);
  });
  out[name] = rows.sort().map((text) => JSON.parse(text));
}
process.stdout.write(JSON.stringify(out) + "\n");
