// A node page of an index keeps its last child in its header (the tail),
// with no entry for it. When a node's other children have all been emptied
// and dropped, the node holds no entry at all and only the tail leads to the
// leaves: real files hold such trees (an application's parts table whose
// 572 rows all sat under one such root).
#include <gtest/gtest.h>

#include "jet/check/integrity_check.h"
#include "jet/read/database_file.h"
#include "jet/read/page_readers.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane::jet;
using namespace jet_test;

struct Tree {
  std::string table;
  int index = 0;
  std::uint32_t root = 0, first_child = 0;
};

// The first index of a user table whose root is a node page.
Tree tree_of_two_levels(const DatabaseFile& db) {
  for (const CatalogEntry& e : db.tables(false)) {
    const TableDef t = db.load_table_def(e.table_page());
    for (const RealIndex& index : t.real_indexes) {
      const std::vector<std::uint8_t> page = db.pages().read_page(index.first_page);
      if (page[0] == page_type::kIndexNode)
        return {e.name, index.number, index.first_page,
                parse_index_page(db.version(), page, index.first_page).at(0).child_page};
    }
  }
  ADD_FAILURE() << "no index has more than one level";
  return {};
}

// Turns that root into one with no entries whose tail is its first child:
// the leaves are then reached through the tail and their sibling links alone.
Tree empty_root_keeping_its_tail(const fs::path& file) {
  Tree tree;
  {
    DatabaseFile db(file.string());
    tree = tree_of_two_levels(db);
  }
  std::vector<std::uint8_t> bytes = read_bytes(file);
  std::uint8_t* page = bytes.data() + std::size_t{tree.root} * kJet4PageSize;
  const index_page::Layout& l = index_page::kJet4;
  std::fill(page + l.bitmap, page + kJet4PageSize, 0);
  put_u16(page + index_page::kFreeSpace, static_cast<std::uint16_t>(kJet4PageSize - l.first_entry));
  put_u32(page + l.tail_page, tree.first_child);
  write_bytes(file, bytes);
  return tree;
}

TEST(IndexTail, ARootWithNoEntriesLeadsThroughItsTailToEveryRow) {
  const fs::path source = corpus_dir() / "jet4/compIndexTestV2000.mdb";
  if (!fs::exists(source)) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  TempDir dir;
  const fs::path file = copy_into(source, dir.path(), "tail.mdb");
  const Tree tree = empty_root_keeping_its_tail(file);
  if (tree.root == 0) return;

  DatabaseFile db(file.string());
  const TableDef t = db.load_table(tree.table);
  std::size_t rows = 0, entries = 0;
  db.for_each_row(t, [&](const RowView&) { return ++rows, true; });
  db.for_each_index_entry(t, t.real_indexes.at(static_cast<std::size_t>(tree.index)), [&](const IndexEntry&) { return ++entries, true; });
  EXPECT_GT(rows, 0u);
  EXPECT_EQ(entries, rows);
  for (const Finding& f : check_integrity(db).findings)
    EXPECT_NE(f.severity, Severity::Damage) << f.table << ": " << f.message;
}

}  // namespace
