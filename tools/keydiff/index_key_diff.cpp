// index_key_diff DB TABLE: for each real index of TABLE, prints the entries
// whose stored key is not the key the engine computes from their row, the
// rows no entry points at and the entries that point at no live row, with
// the row's keyed text shown with its UTF-8 bytes. Prints "same" for an
// index whose every entry matches.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/failure.h"
#include "jet/key/index_key.h"
#include "jet/read/database_file.h"

using namespace mervane;
using namespace mervane::jet;

namespace {

template <typename Bytes>
std::string hex(const Bytes& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

std::string describe(const TableDef& t, const RealIndex& index, const std::vector<Value>& values) {
  std::string out;
  for (const IndexColumn& ic : index.columns)
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      if (t.columns[i].number != ic.column_number) continue;
      out += t.columns[i].name + "=";
      if (values[i].kind == ValueKind::Text) {
        out += "\"" + values[i].text + "\" [" + hex(values[i].text) + "] ";
      } else {
        out += std::to_string(values[i].integer) + " ";
      }
    }
  return out;
}

int run(const std::string& path, const std::string& name) {
  DatabaseFile db(path);
  const TableDef t = db.load_table(name);
  const KeyContext context = KeyContext::of(db.pages().header());
  std::map<RowLocation, std::vector<Value>> rows;
  db.for_each_row(t, [&](const RowView& row) {
    rows[row.location] = db.decode_row(t, row.bytes);
    return true;
  });
  for (const RealIndex& index : t.real_indexes) {
    std::printf("== real index %d (%zu columns, root page %u, flags 0x%02x)\n", index.number, index.columns.size(),
                index.first_page, index.flags);
    std::set<RowLocation> seen;
    int differ = 0;
    db.for_each_index_entry(t, index, [&](const IndexEntry& e) {
      const auto row = rows.find(e.row);
      if (row == rows.end()) {
        std::printf("entry -> %u:%u points at no live row, key %s\n", e.row.page, e.row.row, hex(e.key).c_str());
        ++differ;
        return true;
      }
      seen.insert(e.row);
      const auto computed = index_key(context, t, index, row->second);
      if (!computed || *computed != e.key) {
        ++differ;
        std::printf("row %u:%u %s\n  stored   %s\n  computed %s\n", e.row.page, e.row.row,
                    describe(t, index, row->second).c_str(), hex(e.key).c_str(),
                    computed ? hex(*computed).c_str() : "(none)");
      }
      return true;
    });
    for (const auto& [at, values] : rows)
      if (!seen.count(at) && index_holds_row(t, index, values)) {
        ++differ;
        std::printf("row %u:%u has no entry: %s\n", at.page, at.row, describe(t, index, values).c_str());
      }
    if (differ == 0) std::printf("same\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: index_key_diff DB TABLE\n");
    return 2;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const Failure& f) {
    std::fprintf(stderr, "index_key_diff: %s\n", f.description().c_str());
    return 1;
  }
}
