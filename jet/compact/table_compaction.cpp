// Table compaction: see table_compaction.h.

#include "jet/compact/table_compaction.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/failure.h"
#include "jet/write/data_page_builder.h"
#include "jet/write/index_tree_builder.h"
#include "jet/write/long_value_writer.h"
#include "jet/read/row_fields.h"

namespace mervane::jet {

namespace {

std::string table_label(const TableDef& def) {
  return "table \"" + def.name + "\" (definition page " + std::to_string(def.first_page) + ")";
}

// Packs rows into data pages owned by the table, in the order they come.
class RowPacker {
 public:
  RowPacker(JetVersion version, const TableDef& def, PageSink& sink, CompactedTable& out)
      : page_(version, def.first_page), sink_(sink), out_(out) {}

  std::uint32_t add(std::span<const std::uint8_t> row) {
    if (number_ != 0 && !page_.fits(row.size())) close();
    if (number_ == 0) {
      if (!page_.fits(row.size())) {
        throw Failure(errnum::kJetCorrupt, "The " + table_label(out_.def) + " is damaged: it holds a row of " +
                                               std::to_string(row.size()) + " bytes, which no data page can take.");
      }
      number_ = sink_.allocate();
      out_.data_pages.push_back(number_);
    }
    std::uint16_t slot = page_.add(row);
    return make_pointer(number_, static_cast<std::uint8_t>(slot));
  }

  void close() {
    if (number_ == 0) return;
    sink_.write(number_, page_.finish());
    number_ = 0;
  }

 private:
  DataPageBuilder page_;
  PageSink& sink_;
  CompactedTable& out_;
  std::uint32_t number_ = 0;
};

class LongValues {
 public:
  LongValues(JetVersion version, PageSink& sink) : version_(version), sink_(sink) {}

  // Rewrites every long value `row` points at and updates its pointers.
  void move(const DatabaseFile& source, const TableDef& def, std::vector<std::uint8_t>& row) {
    for (const LongValueFieldAt& field : long_value_fields(version_, def, row)) {
      std::uint8_t* at = &row[field.offset];
      std::uint32_t length_and_kind = get_u32(at);
      if ((length_and_kind & long_value::kInline) != 0) continue;
      std::vector<std::uint8_t> value =
          source.read_long_value(std::span<const std::uint8_t>(at, field.length));
      bool chained = (length_and_kind & long_value::kSinglePage) == 0;
      if (!chained && (value.empty() || value.size() > DataPageBuilder::max_row_size(version_))) {
        chained = true;
        put_u32(at, length_and_kind & ~long_value::kSinglePage);
      }
      put_u32(at + long_value::kPointer, writer_for(field.column_number).write(value, chained));
    }
  }

  void finish(CompactedTable& out) {
    for (auto& [column, writer] : writers_) {
      writer->finish();
      out.long_value_pages[column] = writer->pages();
    }
  }

 private:
  LongValueWriter& writer_for(std::uint16_t column) {
    auto found = writers_.find(column);
    if (found != writers_.end()) return *found->second;
    auto writer = std::make_unique<LongValueWriter>(version_, sink_);
    return *writers_.emplace(column, std::move(writer)).first->second;
  }

  JetVersion version_;
  PageSink& sink_;
  std::map<std::uint16_t, std::unique_ptr<LongValueWriter>> writers_;
};

void copy_rows(const DatabaseFile& source, PageSink& sink, CompactedTable& out) {
  JetVersion version = source.version();
  RowPacker packer(version, out.def, sink, out);
  LongValues long_values(version, sink);
  std::vector<std::uint8_t> row;  // the row being copied; its memory is reused
  source.for_each_row(out.def, [&](const RowView& view) {
    row.assign(view.bytes.begin(), view.bytes.end());
    long_values.move(source, out.def, row);
    std::uint32_t pointer = packer.add(row);
    add_row(out.rows_digest, source, out.def, view.bytes, pointer);
    if (!out.record_move(view.location, pointer)) {
      throw Failure(errnum::kJetCorrupt, "The " + table_label(out.def) + " is damaged: page " +
                                             std::to_string(view.location.page) + " row " +
                                             std::to_string(view.location.row) + " is listed twice.");
    }
    ++out.live_rows;
    return true;
  });
  packer.close();
  long_values.finish(out);
}

void rebuild_index(const DatabaseFile& source, PageSink& sink, const RealIndex& index, CompactedTable& out) {
  IndexTreeBuilder tree(source.version(), out.def.first_page, sink);
  std::vector<std::uint8_t> previous, current;  // two buffers, swapped entry by entry
  SequenceDigest& digest = out.index_digests.emplace_back();
  source.for_each_index_entry(out.def, index, [&](const IndexEntry& entry) {
    const std::uint32_t pointer = out.moved(entry.row);
    add_index_entry(digest, entry.key, pointer);
    fill_leaf_entry(current, entry.key, pointer);
    if (!previous.empty() && !(previous < current)) {
      throw Failure(errnum::kJetCorrupt, "Index " + std::to_string(index.number) + " of the " +
                                             table_label(out.def) + " is damaged: its entries are out of order.");
    }
    tree.add_leaf_entry(current);
    std::swap(previous, current);
    return true;
  });
  out.index_roots.push_back(tree.finish());
  out.index_pages.push_back(tree.pages());
}

}  // namespace

namespace {
bool key_below(const std::pair<std::uint64_t, std::uint32_t>& move, std::uint64_t key) { return move.first < key; }
}  // namespace

bool CompactedTable::record_move(const RowLocation& from, std::uint32_t to) {
  const std::uint64_t k = key(from);
  if (row_moves.empty() || row_moves.back().first < k) {
    row_moves.emplace_back(k, to);
    return true;
  }
  auto at = std::lower_bound(row_moves.begin(), row_moves.end(), k, key_below);
  if (at != row_moves.end() && at->first == k) return false;
  row_moves.emplace(at, k, to);
  return true;
}

std::uint32_t CompactedTable::moved(const RowLocation& at) const {
  auto found = std::lower_bound(row_moves.begin(), row_moves.end(), key(at), key_below);
  if (found == row_moves.end() || found->first != key(at)) {
    throw Failure(errnum::kJetCorrupt, "An index of the " + table_label(def) + " is damaged: it points at page " +
                                           std::to_string(at.page) + " row " + std::to_string(at.row) +
                                           ", which holds no live row.");
  }
  return found->second;
}

void fill_leaf_entry(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& key, std::uint32_t data_pointer) {
  bytes.assign(key.begin(), key.end());
  bytes.resize(key.size() + index_page::kRowPointerSize);
  put_u24_be(&bytes[key.size()], pointer_page(data_pointer));
  bytes[key.size() + 3] = pointer_row(data_pointer);
}

std::vector<std::uint8_t> leaf_entry_bytes(const std::vector<std::uint8_t>& key, std::uint32_t data_pointer) {
  std::vector<std::uint8_t> bytes;
  fill_leaf_entry(bytes, key, data_pointer);
  return bytes;
}

CompactedTable compact_table(const DatabaseFile& source, TableDef def, PageSink& sink) {
  CompactedTable out;
  out.def = std::move(def);
  copy_rows(source, sink, out);
  for (const RealIndex& index : out.def.real_indexes) rebuild_index(source, sink, index, out);
  // The indexes were the last to need the moves; the rest of the compaction
  // keeps every table's result, so their memory is given back now.
  std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(out.row_moves);
  return out;
}

}  // namespace mervane::jet
