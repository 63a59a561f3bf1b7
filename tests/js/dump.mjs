// Prints every user table of a Jet database as JSON, read by the independent
// npm reader mdb-reader: {"table": [row, ...], ...}, tables by name, binary
// values as hex, dates as ISO text. Rows are sorted by their JSON text, so
// that two files holding the same rows in another physical order (a
// compaction brings overflow rows home) print the same.
// Usage: node dump.mjs [--password-file FILE] DATABASE [TABLE...]   (tables named: only those, system tables too)
//        node dump.mjs [--password-file FILE] --ids-by-name DATABASE
// An encrypted database is read with the password on FILE's first line.
// With --ids-by-name every table is printed, system tables too, and a value
// of a column that names objects by id (a table's id is its definition's
// page, which a compaction changes) is printed as the name of the object it
// names; a row of the catalog's id-holding tables that names an id no
// object has is left out, as a compaction leaves it out.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function plain(value) {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return value.toISOString();
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) return Buffer.from(value).toString("hex");
  if (typeof value === "bigint") return value.toString();
  return value;
}

// The columns that name objects by id.
const ID_COLUMNS = {
  MSysObjects: ["Id", "ParentId"],
  MSysACEs: ["ObjectId"],
  MSysNavPaneObjectIDs: ["Id"],
  MSysNavPaneGroupToObjects: ["ObjectID"],
  MSysNavPaneGroups: ["ObjectID"],
  MSysComplexColumns: ["ConceptualTableID", "FlatTableID", "ComplexTypeObjectID"],
};

let argv = process.argv.slice(2);
let password;
if (argv[0] === "--password-file") {
  password = readFileSync(argv[1], "utf8").split(/\r?\n/)[0];
  argv = argv.slice(2);
}
const byName = argv[0] === "--ids-by-name";
const args = argv.slice(byName ? 1 : 0);
const reader = new MDBReader(readFileSync(args[0]), password === undefined ? {} : { password });
const names = new Map();  // object id -> "name (type)"
if (byName)
  for (const o of reader.getTable("MSysObjects").getData()) names.set(o.Id, `${o.Name} (type ${o.Type})`);

// The row with its ids named; null when it names an object no row of the
// catalog has (a table id left by an object long gone).
function withIdsByName(table, row) {
  for (const column of ID_COLUMNS[table] ?? []) {
    const id = row[column];
    if (id === null || id === undefined || id === 0) continue;
    if (!names.has(id)) return table === "MSysObjects" ? row : null;
    row[column] = "id of " + names.get(id);
  }
  return row;
}

// The rows of a table. mdb-reader reads a complex column as attachments
// only, and fails on a multi-valued field or an append-only memo's history;
// such a column's values are printed as the reader's failure, column by
// column, and come through the hidden flat tables (f_<hex>_<column>),
// printed too. A table with a column kind the reader does not know is
// printed as its failure.
function readRows(table) {
  try {
    return table.getData();
  } catch (e) {
    const columns = table.getColumnNames();
    const parts = columns.map((column) => {
      try {
        return table.getData({ columns: [column] });
      } catch (failure) {
        return null;
      }
    });
    const rowCount = Math.max(0, ...parts.map((p) => (p === null ? 0 : p.length)));
    const rows = [];
    for (let i = 0; i < rowCount; ++i) {
      const row = {};
      columns.forEach((column, c) => {
        row[column] = parts[c] === null ? "unreadable by mdb-reader" : parts[c][i][column];
      });
      rows.push(row);
    }
    return rows;
  }
}

const FLAT_TABLE = /^f_[0-9A-F]{32}_/;
const out = {};
const named = args.slice(1);
const tables = byName ? reader.getTableNames({ normalTables: true, systemTables: true, linkedTables: false })
                      : named.length > 0 ? named
                      : [...reader.getTableNames(),
                         ...reader.getTableNames({ normalTables: false, systemTables: true, linkedTables: false })
                           .filter((name) => FLAT_TABLE.test(name))];
for (const name of [...tables].sort()) {
  const rows = [];
  let dataRows;
  try {
    dataRows = readRows(reader.getTable(name));
  } catch (e) {
    if (!byName && named.length > 0) throw e;
    out[name] = "unreadable: " + e.message;  // a table with a column kind the reader does not know
    continue;
  }
  for (const data of dataRows) {
    const row = byName ? withIdsByName(name, data) : data;
    if (row === null) continue;
    const copy = {};
    for (const key of Object.keys(row).sort()) copy[key] = plain(row[key]);
    rows.push(JSON.stringify(copy));
  }
  out[name] = rows.sort().map((text) => JSON.parse(text));
}
process.stdout.write(JSON.stringify(out) + "\n");
