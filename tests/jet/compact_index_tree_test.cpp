// The index tree builder, read back with the engine's own index page reader:
// a tree of three levels and more keeps every entry in order along its leaf
// chain, each node entry repeats its child's last entry, sibling links run
// both ways, and every page is full but for the last of its level.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "jet/write/index_tree_builder.h"
#include "jet/read/page_readers.h"
#include "tests/jet/memory_page_sink.h"

namespace {

namespace jet = mervane::jet;

struct Tree {
  std::map<std::uint32_t, std::vector<std::uint8_t>> pages;
  std::uint32_t root = 0;
};

// Builds a tree from `count` sorted entries of random keys (`key_size`
// bytes, then the big-endian row pointer), pages numbered from 10 up.
Tree build(jet::JetVersion version, std::size_t count, std::size_t key_size, std::vector<std::vector<std::uint8_t>>& entries) {
  std::mt19937 random(7);
  std::set<std::vector<std::uint8_t>> keys;
  while (keys.size() < count) {
    std::vector<std::uint8_t> key(key_size);
    key[0] = 0x7F;
    for (std::size_t i = 1; i < key_size; ++i) key[i] = static_cast<std::uint8_t>(random() % 40 + 0x56);
    keys.insert(key);
  }
  std::uint32_t row = 0;
  for (const auto& key : keys) {
    std::vector<std::uint8_t> entry = key;
    entry.resize(key_size + 4);
    jet::put_u24_be(&entry[key_size], 1000 + row / 200);
    entry[key_size + 3] = static_cast<std::uint8_t>(row % 200);
    ++row;
    entries.push_back(entry);
  }
  Tree tree;
  jet_test::MemoryPageSink sink;
  jet::IndexTreeBuilder builder(version, 42, sink);
  for (const auto& e : entries) builder.add_leaf_entry(e);
  tree.root = builder.finish();
  tree.pages = std::move(sink.pages);
  EXPECT_EQ(builder.pages().size(), tree.pages.size());
  return tree;
}

std::vector<std::uint8_t> whole(const jet::IndexEntry& e) {
  std::vector<std::uint8_t> bytes = e.key;
  bytes.resize(e.key.size() + 4);
  jet::put_u24_be(&bytes[e.key.size()], e.row.page);
  bytes[e.key.size() + 3] = static_cast<std::uint8_t>(e.row.row);
  return bytes;
}

// Checks the subtree under `page` and returns its height (0: a leaf).
int check_subtree(jet::JetVersion version, const Tree& tree, std::uint32_t page, std::vector<std::uint8_t>* last) {
  const auto& bytes = tree.pages.at(page);
  EXPECT_EQ(jet::get_u32(&bytes[jet::index_page::kParentPage]), 42U);
  const std::vector<jet::IndexEntry> entries = jet::parse_index_page(version, bytes, page);
  EXPECT_FALSE(entries.empty());
  if (bytes[0] == jet::page_type::kIndexLeaf) {
    *last = whole(entries.back());
    return 0;
  }
  EXPECT_EQ(bytes[0], jet::page_type::kIndexNode);
  int height = -1;
  for (const jet::IndexEntry& e : entries) {
    std::vector<std::uint8_t> child_last;
    const int h = check_subtree(version, tree, e.child_page, &child_last);
    if (height >= 0) {
      EXPECT_EQ(h, height) << "the tree is not balanced";
    }
    height = h;
    EXPECT_EQ(whole(e), child_last) << "node entry on page " << page << " does not repeat its child's last entry";
  }
  *last = whole(entries.back());
  return height + 1;
}

class IndexTree : public ::testing::TestWithParam<jet::JetVersion> {};

TEST_P(IndexTree, ManyLevelsReadBackInOrder) {
  const jet::JetVersion version = GetParam();
  std::vector<std::vector<std::uint8_t>> entries;
  const Tree tree = build(version, 6000, 120, entries);

  std::vector<std::uint8_t> last;
  EXPECT_GE(check_subtree(version, tree, tree.root, &last), 2) << "expected at least three levels";

  // Down the left edge, then along the leaf chain.
  std::uint32_t page = tree.root;
  while (tree.pages.at(page)[0] == jet::page_type::kIndexNode) {
    page = jet::parse_index_page(version, tree.pages.at(page), page).front().child_page;
  }
  std::vector<std::vector<std::uint8_t>> read;
  std::uint32_t previous = 0;
  std::size_t leaves = 0;
  while (page != 0) {
    const auto& bytes = tree.pages.at(page);
    const jet::IndexPageHeader header = jet::read_index_page_header(version, bytes);
    EXPECT_EQ(header.prev, previous);
    EXPECT_EQ(header.tail, 0U);
    if (header.next != 0) {
      // A page closes only when the next entry no longer fits.
      EXPECT_LT(jet::get_u16(&bytes[jet::index_page::kFreeSpace]), 130U + 4U) << "leaf page " << page << " is not full";
    }
    for (const auto& e : jet::parse_index_page(version, bytes, page)) read.push_back(whole(e));
    previous = page;
    page = header.next;
    ++leaves;
  }
  EXPECT_EQ(read, entries);
  EXPECT_GT(leaves, 100U);
}

TEST_P(IndexTree, EmptyIndexIsOneEmptyLeaf) {
  const jet::JetVersion version = GetParam();
  std::vector<std::vector<std::uint8_t>> entries;
  const Tree tree = build(version, 0, 8, entries);
  ASSERT_EQ(tree.pages.size(), 1U);
  EXPECT_EQ(tree.pages.at(tree.root)[0], jet::page_type::kIndexLeaf);
  EXPECT_TRUE(jet::parse_index_page(version, tree.pages.at(tree.root), tree.root).empty());
}

std::string version_name(const ::testing::TestParamInfo<jet::JetVersion>& param) {
  return param.param == jet::JetVersion::Jet3 ? "Jet3" : "Jet4";
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexTree, ::testing::Values(jet::JetVersion::Jet3, jet::JetVersion::Jet4),
                         version_name);

}  // namespace
