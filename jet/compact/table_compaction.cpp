// Table compaction: see table_compaction.h.

#include "jet/compact/table_compaction.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/failure.h"
#include "jet/format/index_entry_order.h"
#include "jet/format/row_page_index.h"
#include "jet/format/table_id_columns.h"
#include "jet/format/text_compare.h"
#include "jet/read/page_readers.h"
#include "jet/read/row_fields.h"
#include "jet/read/row_salvage.h"
#include "jet/write/data_page_builder.h"
#include "jet/write/index_tree_builder.h"
#include "jet/write/long_value_writer.h"
#include "jet/write/row_encoder.h"

namespace mervane::jet {

namespace {

std::string table_label(const TableDef& def) {
  return "table \"" + def.name + "\" (definition page " + std::to_string(def.first_page) + ")";
}

// Thrown where the rows or index entries met during the copy do not fit the plan in job_.salvage.
// Being noreturn, it lets copy_source_entries use a looked-up pointer right after the branch that
// ends here.
[[noreturn]] void disagree(const TableDef& def, const std::string& what) {
  throw Failure(errnum::kInternalError, "Internal error: the compaction and the integrity check judge the " +
                                            table_label(def) + " differently (" + what +
                                            "). Nothing was written; the source is unchanged.");
}

// Packs rows into data pages owned by the table, in the order they come.
class RowPacker {
 public:
  RowPacker(JetVersion version, const TableDef& def, std::uint32_t owner, PageSink& sink, CompactedTable& out)
      : def_(def), page_(version, owner), sink_(sink), out_(out) {}

  // A page is allocated only when a row needs one, so a table without rows gets none. The first
  // test closes a page too full for this row; the second asks a page with no rows yet, so failing
  // there means that the row fits no page.
  std::uint32_t add(std::span<const std::uint8_t> row) {
    if (number_ != 0 && !page_.fits(row.size())) close();
    if (number_ == 0) {
      if (!page_.fits(row.size())) {
        throw Failure(errnum::kJetCorrupt, "The " + table_label(def_) + " is damaged: it holds a row of " +
                                               std::to_string(row.size()) + " bytes, more than a page can take.");
      }
      number_ = sink_.allocate();
      out_.data_pages.push_back(number_);
    }
    const std::uint16_t slot = page_.add(row);
    return make_pointer(number_, static_cast<std::uint8_t>(slot));
  }

  void close() {
    if (number_ == 0) return;
    sink_.write(number_, page_.finish_in_place());
    number_ = 0;
  }

 private:
  const TableDef& def_;
  DataPageBuilder page_;
  PageSink& sink_;
  CompactedTable& out_;
  // 0 stands for "no page open"; page 0 is the file's header and cannot be a data page.
  std::uint32_t number_ = 0;
};

// Writes each long-value column's values into pages of its own.
class LongValues {
 public:
  LongValues(JetVersion version, PageSink& sink) : version_(version), sink_(sink) {}

  // Rewrites every long value `row` points at and updates its pointers in
  // place (the row's layout stays as it was); the values stay at hand
  // (value_of) until the next row is moved. `fields` are crack_row's of
  // `row`: the long values' fields are found where the row was cracked.
  void move(const DatabaseFile& source, const TableDef& def, std::vector<std::uint8_t>& row,
            const std::vector<Field>& fields) {
    moved_count_ = 0;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
      // A zero-length value holds no field.
      if (!def.columns[i].long_value() || !fields[i].present || fields[i].bytes.empty()) continue;
      if (fields[i].bytes.size() < long_value::kFieldSize)
        throw Failure(errnum::kJetCorrupt, "A row of " + table_label(def) + " is damaged: a long-value field is cut short.");
      const LongValueFieldAt field{def.columns[i].number, static_cast<std::size_t>(fields[i].bytes.data() - row.data()),
                                   fields[i].bytes.size()};
      std::uint8_t* at = &row[field.offset];
      const std::uint32_t length_and_kind = get_u32(at);
      if ((length_and_kind & long_value::kInline) != 0) continue;
      // The values' room is kept from row to row: rows by the million
      // would otherwise allocate each value anew.
      if (moved_count_ == moved_.size()) moved_.emplace_back();
      auto& [column, value] = moved_[moved_count_++];
      column = field.column_number;
      source.read_long_value_into(std::span<const std::uint8_t>(at, field.length), value);
      bool chained = (length_and_kind & long_value::kSinglePage) == 0;
      if (!chained && (value.empty() || value.size() > DataPageBuilder::max_row_size(version_))) {
        chained = true;
        put_u32(at, length_and_kind & ~long_value::kSinglePage);
      }
      put_u32(at + long_value::kPointer, writer_for(field.column_number).write(value, chained));
    }
  }

  // Writes a new value of column `column` and returns its field.
  std::vector<std::uint8_t> store(std::uint16_t column, std::span<const std::uint8_t> value) {
    const bool chained = value.empty() || value.size() > DataPageBuilder::max_row_size(version_);
    std::vector<std::uint8_t> field(long_value::kFieldSize, 0);
    put_u32(field.data(), static_cast<std::uint32_t>(value.size()) | (chained ? 0 : long_value::kSinglePage));
    put_u32(field.data() + long_value::kPointer, writer_for(column).write(value, chained));
    return field;
  }

  // The whole bytes of the long value of column `column` that the last
  // move() copied.
  std::span<const std::uint8_t> value_of(std::uint16_t column) const {
    for (std::size_t i = 0; i < moved_count_; ++i)
      if (moved_[i].first == column) return moved_[i].second;
    throw Failure(errnum::kJetCorrupt, "column " + std::to_string(column) + " holds no long value that was moved");
  }

  // Finishes each writer before taking its page list. Columns that had no value outside the row
  // have no writer and so no entry in long_value_pages.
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
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> moved_;  // per column number; the first moved_count_ hold the row's
  std::size_t moved_count_ = 0;
};

// Whether the row's fields other than field `skip` read the same in `a` and
// in `b`; false where either no longer cracks.
bool others_read_the_same(JetVersion version, const TableDef& def, std::span<const std::uint8_t> a,
                          std::span<const std::uint8_t> b, std::size_t skip) {
  std::vector<Field> in_a, in_b;
  try {
    crack_row_into(version, def, a, in_a);
    crack_row_into(version, def, b, in_b);
  } catch (const Failure&) {
    return false;
  }
  for (std::size_t i = 0; i < in_a.size(); ++i) {
    if (i == skip) continue;
    if (in_a[i].present != in_b[i].present || !std::equal(in_a[i].bytes.begin(), in_a[i].bytes.end(),
                                                          in_b[i].bytes.begin(), in_b[i].bytes.end()))
      return false;
  }
  return true;
}

// Clears column i's bit in the row's null mask (the value reads as null)
// and blanks its field `fields[i]`, so that no pointer into the source
// stays behind. A damaged row's offsets can give the field bytes that
// other values, or the row's own offset table, hold too: blanking them
// would change or lose those, so there only the bit is cleared.
void make_null(JetVersion version, const TableDef& def, std::vector<std::uint8_t>& row,
               const std::vector<Field>& fields, std::size_t i) {
  const std::uint16_t number = def.columns[i].number;
  const std::size_t columns = version == JetVersion::Jet3 ? row[0] : get_u16(row.data());
  const std::size_t mask_at = row.size() - (columns + 7) / 8;
  if (number < columns) row[mask_at + number / 8] &= static_cast<std::uint8_t>(~(1u << (number % 8)));
  const auto offset = static_cast<std::ptrdiff_t>(fields[i].bytes.data() - row.data());
  const std::vector<std::uint8_t> unblanked = row;
  std::fill(row.begin() + offset, row.begin() + offset + static_cast<std::ptrdiff_t>(fields[i].bytes.size()), 0);
  if (!others_read_the_same(version, def, unblanked, row, i)) row = unblanked;
}

// An index being rebuilt: its entries, gathered row by row, sorted at the end.
struct RebuiltEntry {
  std::vector<std::uint8_t> key;
  std::uint32_t pointer = 0;
  bool all_values = false;  // no column of the key is null
};

// Work for one real index. With `rebuild` set, keys are gathered in `entries` as rows are copied;
// otherwise the source's entries are copied with new row pointers. `index` points into the job's
// definition, which must outlive this.
struct IndexWork {
  const RealIndex* index = nullptr;
  bool rebuild = false;
  bool renumbered = false;                 // a column of its key holds table ids
  std::map<RowLocation, std::vector<std::uint8_t>> source_keys;  // for keys the encoder cannot compute
  std::vector<RebuiltEntry> entries;
};

class TableCopier {
 public:
  TableCopier(const DatabaseFile& source, const TableJob& job, const TableIdMap& ids, const KeyContext& keys,
              PageSink& sink)
      : source_(source),
        job_(job),
        def_(job.def),
        ids_(ids),
        keys_(keys),
        sink_(sink),
        version_(source.version()),
        packer_(version_, def_, job.definition_pages.front(), sink, out_),
        long_values_(version_, sink) {
    out_.def = job.def;
    out_.definition_pages = job.definition_pages;
    if (job.salvage != nullptr) out_.unique_dropped = job.salvage->no_longer_unique;
    if (job.renumbers_ids)
      for (std::size_t i = 0; i < def_.columns.size(); ++i)
        if (def_.columns[i].type == ColumnType::Long && holds_table_ids(def_.name, def_.columns[i].name))
          id_columns_.push_back(i);
  }

  // The order matters. prepare_indexes decides which keys the rows must leave behind, so it comes
  // before them. The indexes are built last, since they need the new place of each row, from
  // `entries` or from moves_.
  CompactedTable run() {
    prepare_indexes();
    if (job_.salvage != nullptr) copy_source_rows();
    for (const std::vector<Value>& values : job_.extra_rows) add_extra_row(values);
    packer_.close();
    long_values_.finish(out_);
    for (IndexWork& work : indexes_) build_index(work);
    return std::move(out_);
  }

 private:
  bool is_id_column(std::uint16_t number) const {
    for (std::size_t i : id_columns_)
      if (def_.columns[i].number == number) return true;
    return false;
  }

  void prepare_indexes() {
    const bool adds_rows = !job_.extra_rows.empty();
    for (const RealIndex& index : def_.real_indexes) {
      IndexWork work;
      work.index = &index;
      for (const IndexColumn& c : index.columns) work.renumbered = work.renumbered || is_id_column(c.column_number);
      // A job without salvage copies no source rows, so it has no source entries to carry over
      // either, and its indexes are built from the extra rows alone.
      const bool damaged = job_.salvage == nullptr || job_.salvage->rebuilt_indexes.count(index.number) != 0;
      // Copying the source's entries works only if the keys and the set of rows are unchanged.
      // Extra rows would have to be merged in, and new ids change the key bytes and with them the
      // order.
      work.rebuild = damaged || adds_rows || work.renumbered;
      if (work.rebuild && !damaged) load_source_keys(work);
      indexes_.push_back(std::move(work));
    }
  }

  // The source's keys by row, for rows whose key the encoder cannot compute
  // but whose renumbered parts can be put into the stored key.
  void load_source_keys(IndexWork& work) {
    // emplace keeps the first key if a row appears more than once in the index.
    source_.for_each_index_entry(def_, *work.index, [&](const IndexEntry& e) {
      work.source_keys.emplace(e.row, e.key);
      return true;
    });
  }

  void copy_source_rows() {
    const TableSalvage& salvage = *job_.salvage;
    // One row's buffers, their room kept from row to row.
    std::vector<std::uint8_t> row;
    std::vector<Value> values;
    std::vector<std::pair<std::int64_t, std::int64_t>> renumbered;  // (old, new) per id column of a key
    RowSalvageHandlers handlers;
    handlers.bad_page = [](std::uint32_t, const std::string&) {};  // the plan counts it lost
    handlers.bad_row = [&](const RowLocation& at, const std::string& why) {
      if (salvage.left_out.count(at) == 0) disagree(def_, row_text(at) + ": " + why);
    };
    handlers.row = [&](const RowView& view) {
      if (salvage.left_out.count(view.location) != 0) return true;
      row.assign(view.bytes.begin(), view.bytes.end());
      renumbered.clear();
      prepare_row(salvage, view.location, row, values, renumbered);
      // The row keeps its layout from here on (its long-value pointers are
      // rewritten in place), so the fields prepare_row cracked still hold.
      long_values_.move(source_, def_, row, fields_);
      const std::uint32_t pointer = packer_.add(row);
      add_row(out_.rows_digest, def_, row, fields_, pointer,
              [&](std::uint16_t column) { return long_values_.value_of(column); });
      moves_.emplace_back(view.location.packed(), pointer);
      ++out_.live_rows;
      add_keys(view.location, values, renumbered, pointer);
      return true;
    };
    walk_rows_salvaging(source_, def_, salvage.data_pages, handlers);
    // The rows come in the order of their pages, which is most often
    // ascending already: a sort would still cost its n log n.
    if (!std::is_sorted(moves_.begin(), moves_.end())) std::sort(moves_.begin(), moves_.end());
    moved_rows_ = RowPageIndex(moves_.size(), [this](std::size_t i) { return moved_from(i); });
  }

  static std::string row_text(const RowLocation& at) {
    return "row " + std::to_string(at.row) + " of page " + std::to_string(at.page);
  }

  // Renumbers table ids and empties unreadable long values in `row`, and
  // decodes the values the rebuilt indexes need. Leaves fields_ cracked
  // from the row as patched.
  void prepare_row(const TableSalvage& salvage, const RowLocation& at, std::vector<std::uint8_t>& row,
                   std::vector<Value>& values, std::vector<std::pair<std::int64_t, std::int64_t>>& renumbered) {
    std::vector<Field>& fields = fields_;
    try {
      crack_row_into(version_, def_, row, fields);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      disagree(def_, row_text(at) + ": " + f.description());
    }
    const auto repaired = salvage.repaired_table_ids.find(at);
    for (std::size_t i : id_columns_) {
      if (!fields[i].present) continue;
      std::int64_t old_id = static_cast<std::int32_t>(get_u32(fields[i].bytes.data()));
      if (repaired != salvage.repaired_table_ids.end() && equal_ignoring_case(def_.columns[i].name, "Id"))
        old_id = repaired->second;
      const std::optional<std::uint32_t> new_id = ids_.find(old_id);
      if (!new_id) continue;
      const auto offset = static_cast<std::size_t>(fields[i].bytes.data() - row.data());
      put_u32(&row[offset], *new_id);
      renumbered.emplace_back(old_id, *new_id);
    }
    if (salvage.restored_table_types.count(at) != 0) restore_table_type(row, fields);
    bool nulled = false;  // the null mask changed
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
      const Column& c = def_.columns[i];
      if (c.long_value() && fields[i].present && salvage.nulled_long_values.count({at, c.number}) != 0) {
        make_null(version_, def_, row, fields, i);
        nulled = true;
      }
    }
    if (nulled) crack_row_into(version_, def_, row, fields);
    if (std::none_of(indexes_.begin(), indexes_.end(), [](const IndexWork& w) { return w.rebuild; })) return;
    values.resize(def_.columns.size());
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
      const Column& c = def_.columns[i];
      if (!c.long_value() || !fields[i].present) {
        values[i] = decode_field(version_, c, fields[i]);
      } else if (keyed_by_a_rebuilt_index(c.number)) {
        // An indexed Memo keys by its text; a value the plan empties is null.
        values[i] = source_.decode_long_value(c, fields[i].bytes);
      } else {
        values[i] = Value{};  // no index needs it; the room holds the last row's
      }
    }
  }

  // A catalog row whose Type the check found damaged takes a table's.
  void restore_table_type(std::vector<std::uint8_t>& row, const std::vector<Field>& fields) const {
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
      // The size test keeps the two-byte write below inside the field. The value is the same 1
      // that new_table_catalog_row gives as Type.
      if (!equal_ignoring_case(def_.columns[i].name, "Type") || !fields[i].present || fields[i].bytes.size() != 2)
        continue;
      const auto offset = static_cast<std::size_t>(fields[i].bytes.data() - row.data());
      put_u16(&row[offset], 1);
    }
  }

  bool keyed_by_a_rebuilt_index(std::uint16_t column_number) const {
    return std::any_of(indexes_.begin(), indexes_.end(), [&](const IndexWork& w) {
      return w.rebuild && std::any_of(w.index->columns.begin(), w.index->columns.end(),
                                      [&](const IndexColumn& c) { return c.column_number == column_number; });
    });
  }

  void add_extra_row(const std::vector<Value>& values) {
    std::vector<Column> by_number;
    for (const Column& c : def_.columns) {
      if (by_number.size() <= c.number) by_number.resize(c.number + 1u);
      by_number[c.number] = c;
    }
    std::vector<Value> values_by_number(by_number.size());
    for (std::size_t i = 0; i < def_.columns.size(); ++i) values_by_number[def_.columns[i].number] = values[i];
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> stored;  // per column number
    const std::vector<std::uint8_t> row = encode_row(
        version_, by_number, by_number.size(), values_by_number,
        [&](const Column& c, std::span<const std::uint8_t> bytes) {
          if (!job_.extra_long_values_in_pages || bytes.size() <= kInlineExtraValue) return inline_long_value(bytes);
          stored.emplace_back(c.number, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
          return long_values_.store(c.number, bytes);
        });
    const std::uint32_t pointer = packer_.add(row);
    if (stored.empty()) {
      add_row(out_.rows_digest, source_, def_, row, pointer);
    } else {
      add_row(out_.rows_digest, version_, def_, row, pointer, [&](std::uint16_t column) {
        for (const auto& [number, bytes] : stored)
          if (number == column) return std::span<const std::uint8_t>(bytes);
        throw Failure(errnum::kInternalError, "an added row's long value was not stored");
      });
    }
    ++out_.live_rows;
    add_keys(std::nullopt, values, {}, pointer);
  }

  // Added long values up to this long stay in their row.
  static constexpr std::size_t kInlineExtraValue = 64;

  // A long value kept in the row itself: its length with the inline flag,
  // eight bytes that no inline value uses, then the bytes.
  static std::vector<std::uint8_t> inline_long_value(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> field(long_value::kFieldSize + bytes.size(), 0);
    put_u32(field.data(), static_cast<std::uint32_t>(bytes.size()) | long_value::kInline);
    std::copy(bytes.begin(), bytes.end(), field.begin() + long_value::kFieldSize);
    return field;
  }

  void add_keys(const std::optional<RowLocation>& at, const std::vector<Value>& values,
                const std::vector<std::pair<std::int64_t, std::int64_t>>& renumbered, std::uint32_t pointer) {
    for (IndexWork& work : indexes_) {
      if (!work.rebuild) continue;
      const RealIndex& index = *work.index;
      if (!index_holds_row(def_, index, values)) continue;
      // Keys are tried from exact to approximate: computed from the values, then the stored key
      // with its ids replaced, then, for a job with salvage, an approximate one. If none comes
      // out, the compaction of the table fails rather than leave the row out of the index.
      std::optional<std::vector<std::uint8_t>> key = index_key(keys_, def_, index, values);
      if (!key && at && work.renumbered) key = renumbered_source_key(work, *at, values, renumbered);
      if (!key && job_.salvage != nullptr) {
        // A repair keeps the row: it is keyed as near the engine's order
        // as is known (the check cannot verify such keys, and does not).
        KeyContext approximate = keys_;
        approximate.approximate = true;
        key = index_key(approximate, def_, index, values);
      }
      if (!key) {
        throw Failure(errnum::kJetCorrupt, "Index " + std::to_string(index.number) + " of the " + table_label(def_) +
                                               " must be rebuilt, but a key of it holds text in a sort order this "
                                               "engine cannot compute. Nothing was written; the source is unchanged.");
      }
      work.entries.push_back({std::move(*key), pointer, key_has_no_null(def_, index, values)});
    }
  }

  const Value* value_of(const std::vector<Value>& values, std::uint16_t number) const {
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
      if (def_.columns[i].number == number) return &values[i];
    return nullptr;
  }

  // The stored key of a row with its renumbered parts replaced: the parts
  // before them are computed and must match the stored key, the parts
  // after them are kept as stored.
  std::optional<std::vector<std::uint8_t>> renumbered_source_key(
      const IndexWork& work, const RowLocation& at, const std::vector<Value>& values,
      const std::vector<std::pair<std::int64_t, std::int64_t>>& renumbered) const {
    auto found = work.source_keys.find(at);
    if (found == work.source_keys.end()) return std::nullopt;
    const std::vector<std::uint8_t>& stored = found->second;
    std::vector<std::uint8_t> key;
    std::size_t consumed = 0;  // bytes of the stored key the computed parts stand for
    // The key need be computed only up to its last id column. If the second of three columns holds
    // ids, this becomes 2: parts one and two are encoded and part three is taken over as stored
    // bytes.
    std::size_t last_renumbered = 0;
    for (std::size_t i = 0; i < work.index->columns.size(); ++i)
      if (is_id_column(work.index->columns[i].column_number)) last_renumbered = i + 1;
    for (std::size_t i = 0; i < last_renumbered; ++i) {
      const IndexColumn& c = work.index->columns[i];
      const Column* column = nullptr;
      for (const Column& candidate : def_.columns)
        if (candidate.number == c.column_number) column = &candidate;
      const Value* now = value_of(values, c.column_number);
      if (column == nullptr || now == nullptr) return std::nullopt;
      // `values` already holds the new ids, so the old one is put back here to encode the part as
      // the source stored it. `old_part` serves to check and measure the stored key, `new_part`
      // goes into the result.
      Value before = *now;
      if (is_id_column(c.column_number) && now->kind == ValueKind::Integer)
        for (const auto& [old_id, new_id] : renumbered)
          if (new_id == now->integer) before.integer = old_id;
      std::vector<std::uint8_t> old_part, new_part;
      if (!append_key_part(keys_, *column, c.ascending, before, old_part) ||
          !append_key_part(keys_, *column, c.ascending, *now, new_part))
        return std::nullopt;
      // If the computed old part differs from the stored bytes, the boundary between the parts is
      // unknown, and splicing there would produce a false key. The caller then goes on to its next
      // fallback.
      if (stored.size() < consumed + old_part.size() ||
          !std::equal(old_part.begin(), old_part.end(), stored.begin() + static_cast<std::ptrdiff_t>(consumed)))
        return std::nullopt;
      consumed += old_part.size();
      key.insert(key.end(), new_part.begin(), new_part.end());
    }
    key.insert(key.end(), stored.begin() + static_cast<std::ptrdiff_t>(consumed), stored.end());
    return key;
  }

  // The source row of moves_[i], unpacked (RowLocation::packed).
  RowLocation moved_from(std::size_t i) const {
    // The packed form has the page above the low 16 bits and the row in them: 0x00050003 is row 3
    // of page 5.
    return RowLocation{static_cast<std::uint32_t>(moves_[i].first >> 16), static_cast<std::uint16_t>(moves_[i].first)};
  }

  std::optional<std::uint32_t> moved(const RowLocation& at) const {
    const std::optional<std::size_t> i = moved_rows_.find(at, [this](std::size_t n) { return moved_from(n); });
    if (!i) return std::nullopt;
    return moves_[*i].second;
  }

  void build_index(IndexWork& work) {
    IndexTreeBuilder tree(version_, out_.new_id(), sink_);
    SequenceDigest& digest = out_.index_digests.emplace_back();
    if (work.rebuild) {
      add_rebuilt_entries(work, tree, digest);
    } else {
      copy_source_entries(work, tree, digest);
    }
    out_.keys_follow_rows.push_back(!work.rebuild && rows_copied_as_they_stand());
    out_.index_roots.push_back(tree.finish());
    out_.index_pages.push_back(tree.pages());
  }

  void copy_source_entries(const IndexWork& work, IndexTreeBuilder& tree, SequenceDigest& digest) {
    std::vector<std::uint8_t> previous, current;  // two buffers, swapped entry by entry
    source_.for_each_index_entry(def_, *work.index, [&](const IndexEntry& entry) {
      const std::optional<std::uint32_t> pointer = moved(entry.row);
      if (!pointer) {
        if (job_.salvage->left_out.count(entry.row) != 0) return true;  // the row was left out
        disagree(def_, "index " + std::to_string(work.index->number) + " points at " + row_text(entry.row) +
                           ", which holds no live row");
      }
      add_index_entry(digest, entry.key, *pointer);
      fill_leaf_entry(current, entry.key, *pointer);
      if (!previous.empty() && !leaf_entry_before(previous, current))
        disagree(def_, "index " + std::to_string(work.index->number) + " has entries out of order");
      tree.add_leaf_entry(current);
      std::swap(previous, current);
      return true;
    });
  }

  void add_rebuilt_entries(IndexWork& work, IndexTreeBuilder& tree, SequenceDigest& digest) {
    std::vector<std::pair<std::vector<std::uint8_t>, bool>> sorted;
    sorted.reserve(work.entries.size());
    for (RebuiltEntry& e : work.entries) {
      sorted.emplace_back(leaf_entry_bytes(e.key, e.pointer), e.all_values);
    }
    std::vector<RebuiltEntry>().swap(work.entries);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return leaf_entry_before(a.first, b.first); });
    const bool unique = (work.index->flags & index_flag::kUnique) != 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const std::vector<std::uint8_t>& entry = sorted[i].first;
      const std::size_t key_size = entry.size() - index_page::kRowPointerSize;
      // Whether the index may keep its flag is the plan's to say; what
      // was written is told to the verifier, which holds the plan to it.
      if (unique && i > 0 && sorted[i].second && sorted[i - 1].second && shares_key(sorted[i - 1].first, entry))
        out_.shared_keys.insert(work.index->number);
      add_index_entry(digest, std::span<const std::uint8_t>(entry.data(), key_size),
                      make_pointer(get_u24_be(&entry[key_size]), entry[key_size + 3]));
      tree.add_leaf_entry(entry);
    }
  }

  // Every live row of the source copied, none changed but for its long
  // values' pointers, and no row added.
  bool rows_copied_as_they_stand() const {
    const TableSalvage* s = job_.salvage;
    return s != nullptr && job_.extra_rows.empty() && !job_.renumbers_ids && s->left_out.empty() &&
           s->nulled_long_values.empty() && s->repaired_table_ids.empty() && s->restored_table_types.empty() &&
           !s->rebuilt_definition;
  }

  // Compares the bytes before the row pointer. The sizes are compared first, which also keeps the
  // read of `b` within its end.
  static bool shares_key(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end() - static_cast<std::ptrdiff_t>(index_page::kRowPointerSize), b.begin());
  }

  const DatabaseFile& source_;
  const TableJob& job_;
  const TableDef& def_;
  const TableIdMap& ids_;
  const KeyContext& keys_;
  PageSink& sink_;
  JetVersion version_;
  // Declared before packer_, as version_ is, because members are built in this order: packer_
  // takes version_ by value and keeps a reference to out_.
  CompactedTable out_;
  RowPacker packer_;
  LongValues long_values_;
  std::vector<std::size_t> id_columns_;  // positions in def_.columns
  std::vector<IndexWork> indexes_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> moves_;  // source row -> new data pointer, sorted
  RowPageIndex moved_rows_;                                        // finds a source row in moves_
  std::vector<Field> fields_;  // the row being prepared, its room reused
};

}  // namespace

void fill_leaf_entry(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& key, std::uint32_t data_pointer) {
  bytes.resize(key.size() + index_page::kRowPointerSize);
  std::copy(key.begin(), key.end(), bytes.begin());
  put_u24_be(&bytes[key.size()], pointer_page(data_pointer));
  bytes[key.size() + 3] = pointer_row(data_pointer);
}

std::vector<std::uint8_t> leaf_entry_bytes(const std::vector<std::uint8_t>& key, std::uint32_t data_pointer) {
  std::vector<std::uint8_t> bytes;
  fill_leaf_entry(bytes, key, data_pointer);
  return bytes;
}

// The copier keeps references to its arguments, which is enough here as it lives only for this one
// call.
CompactedTable compact_table(const DatabaseFile& source, const TableJob& job, const TableIdMap& ids,
                             const KeyContext& keys, PageSink& sink) {
  return TableCopier(source, job, ids, keys, sink).run();
}

}  // namespace mervane::jet
