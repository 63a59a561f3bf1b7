// What a compaction does when it rebuilds an index from the rows, checked
// against every index of the corpus: the entries computed from the rows
// (which rows an index holds, their keys, their order) are exactly the
// entries the real engine stored, in the same order.
#include <gtest/gtest.h>

#include "jet/compact/table_compaction.h"
#include "jet/format/index_entry_order.h"
#include "jet/key/index_key.h"
#include "jet/read/database_file.h"
#include "jet/read/page_readers.h"
#include "tests/jet/index_keys_support.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane::jet;
namespace fs = jet_test::fs;

std::uint32_t pointer_of(const RowLocation& at) { return make_pointer(at.page, static_cast<std::uint8_t>(at.row)); }

class IndexRebuild : public testing::TestWithParam<std::string> {};

TEST_P(IndexRebuild, EntriesComputedFromTheRowsAreTheStoredOnes) {
  const DatabaseFile db(GetParam());
  const KeyContext keys = KeyContext::of(db.pages().header());
  for (const CatalogEntry& e : db.tables(true)) {
    TableDef t = db.load_table_def(e.table_page());
    t.name = e.name;
    for (const RealIndex& index : t.real_indexes) {
      SCOPED_TRACE(e.name + " index " + std::to_string(index.number));
      std::vector<std::vector<std::uint8_t>> computed;
      bool refused = false;  // the compaction keeps such an index's stored entries
      db.for_each_row(t, [&](const RowView& row) {
        std::vector<Value> values = db.decode_row(t, row.bytes);
        for (std::size_t i = 0; i < t.columns.size(); ++i)
          if (t.columns[i].long_value()) values[i] = Value{};
        if (!index_holds_row(t, index, values)) return true;
        const auto key = index_key(keys, t, index, values);
        if (!key && jet_test::refused_by_design(t, index, values)) return refused = true, false;
        EXPECT_TRUE(key.has_value()) << "a key the encoder refuses";
        if (key) computed.push_back(leaf_entry_bytes(*key, pointer_of(row.location)));
        return true;
      });
      if (refused) continue;
      std::sort(computed.begin(), computed.end(), [](const auto& a, const auto& b) { return leaf_entry_before(a, b); });
      std::vector<std::vector<std::uint8_t>> stored;
      db.for_each_index_entry(t, index, [&](const IndexEntry& entry) {
        stored.push_back(leaf_entry_bytes(entry.key, pointer_of(entry.row)));
        return true;
      });
      EXPECT_EQ(computed, stored);
    }
  }
}

std::string test_name(const testing::TestParamInfo<std::string>& param_info) {
  std::string name = fs::path(param_info.param).parent_path().filename().string() + "_" +
                     fs::path(param_info.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, IndexRebuild, testing::ValuesIn(jet_test::corpus_files(true)), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(IndexRebuild);

}  // namespace
