#include "jet/check/table_check.h"

#include "jet/check/index_check.h"
#include "jet/check/long_value_check.h"
#include "jet/check/table_references.h"
#include "jet/format/table_id_columns.h"
#include "jet/format/text_compare.h"
#include "jet/read/row_salvage.h"
#include "jet/write/catalog_definition.h"

namespace mervane::jet::integrity {
namespace {

bool holds_any_length(ColumnType type) {
  return type == ColumnType::Text || type == ColumnType::Binary || type == ColumnType::BigBinary;
}

// Whether a table id of the row (the columns `ids`) shares its bytes with
// another of the row's values. Only a damaged row's offsets lay a value
// over a fixed column's bytes; the copy rewrites every table id, and would
// change that value with it.
bool an_id_shares_its_bytes(const std::vector<Field>& fields, const std::vector<std::size_t>& ids) {
  for (std::size_t i : ids) {
    if (!fields[i].present || fields[i].bytes.empty()) continue;
    const std::uint8_t* begin = fields[i].bytes.data();
    const std::uint8_t* end = begin + fields[i].bytes.size();
    for (std::size_t j = 0; j < fields.size(); ++j) {
      if (j == i || !fields[j].present || fields[j].bytes.empty()) continue;
      const std::uint8_t* other = fields[j].bytes.data();
      if (other < end && begin < other + fields[j].bytes.size()) return true;
    }
  }
  return false;
}

}  // namespace

// Checks one table; returns its salvage entry, or nullptr when its
// definition cannot be read (the table is lost).
TableSalvage* TableCheck::check_table(const CatalogEntry& entry) {
  const std::string& name = entry.name;
  c_.observer_ = nullptr;
  ++c_.report_.tables_checked;
  TableSalvage& salvage = c_.plan().tables[entry.table_page()];
  salvage.entry = entry;
  TableDef t;
  try {
    t = c_.db_->load_table_def(entry.table_page());
    if (entry.table_page() == kCatalogTableDefPage) require_catalog_columns(t);
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure& f) {
    if (entry.table_page() == kCatalogTableDefPage) return check_rebuilt_catalog(salvage, f);
    c_.damage(name, "the table definition cannot be read: " + f.description());
    c_.lose(LossKind::Table, name, "the table \"" + name + "\" is lost: its definition cannot be read");
    return nullptr;
  }
  salvage.readable = true;
  t.name = name;
  return check_definition(std::move(t), salvage);
}

// A catalog definition that reads but lacks a column every catalog has
// (by name and type) is as damaged as one that does not read: a garbled
// name or type would be copied into the compacted file, whose catalog
// other readers could then not bind. Names are matched exactly, as every
// catalog spells them: readers bind them so, and a flipped bit can change
// no more than a letter's case ("FLags").
void TableCheck::require_catalog_columns(const TableDef& t) const {
  const StandardDefinition standard = standard_catalog_definition(c_.db_->pages().header());
  for (const Column& needed : standard.def.columns) {
    const bool found = std::any_of(t.columns.begin(), t.columns.end(), [&](const Column& c) {
      return c.name == needed.name && c.type == needed.type;
    });
    if (!found)
      throw Failure(errnum::kJetCorrupt, "it has no column " + needed.name + " of the catalog's type");
  }
}

// The catalog's definition cannot be read, but every file holds the
// same one: its rows are read through that, found by reading the file
// for the data pages that name the catalog, and its indexes rebuilt.
TableSalvage* TableCheck::check_rebuilt_catalog(TableSalvage& salvage, const Failure& why) {
  const std::string name(kCatalogName);
  c_.damage(name, "the catalog's definition (page 2) cannot be read (" + why.description() +
                   "); the catalog is read through the definition every file holds, its rows found by reading "
                   "the whole file");
  const StandardDefinition standard = standard_catalog_definition(c_.db_->pages().header());
  salvage.readable = true;
  salvage.rebuilt_definition = standard.def;
  salvage.rebuilt_pages = standard.pages;
  c_.claim(kCatalogTableDefPage, "the definition of " + name, name);
  salvage.data_pages = scan_for_data_pages(*c_.db_, kCatalogTableDefPage);
  c_.pages_scanned_ = true;
  const TableDef& t = *salvage.rebuilt_definition;
  std::vector<RowLocation> live = check_rows(t, salvage);
  c_.report_.rows_checked += live.size();
  for (const RealIndex& index : t.real_indexes) salvage.rebuilt_indexes.insert(index.number);
  return &salvage;
}

// Rows are read with a fixed column's type size; other readers take the
// declared length, so a damaged one makes every row unreadable to them.
void TableCheck::check_fixed_lengths(const TableDef& t) {
  for (const Column& c : t.columns) {
    if (!c.fixed() || c.type == ColumnType::Boolean || fixed_column_size(c) == c.length) continue;
    c_.damage(t.name, "column '" + c.name + "' declares " + std::to_string(c.length) + " bytes, but its type takes " +
                       std::to_string(fixed_column_size(c)) + "; the definition is written with " +
                       std::to_string(fixed_column_size(c)));
  }
}

// A column number or a variable column's slot past every column the table
// ever had, or one an earlier column has too, is garbled; the reader gave
// it the one that was free. Where deleted columns left more than one free,
// or two columns shared one, the reader's pick is a guess, and the
// column's values may come through wrong: a loss.
void TableCheck::check_column_places(const TableDef& t) {
  // As the reader bounds them.
  const std::size_t limit = std::max<std::size_t>({t.max_columns, t.var_column_slots, t.columns.size()});
  auto past_or_shared = [&](std::uint16_t stored) {
    return stored >= limit ? ", past every column the table has had" : ", which another column has too";
  };
  for (const TableDefOffsets::ColumnPlace& p : t.offsets.column_places)
    for (const Column& c : t.columns) {
      if (c.number != p.column_number) continue;
      const bool number = c.number != p.stored_number;
      const bool slot = !c.fixed() && c.var_index != p.stored_var_index;
      if (!number && !slot) continue;
      const std::string what =
          number ? "has the number " + std::to_string(p.stored_number) + past_or_shared(p.stored_number) +
                       "; it is read as column " + std::to_string(c.number)
                 : "names slot " + std::to_string(p.stored_var_index) + " of its rows' variable columns" +
                       past_or_shared(p.stored_var_index) + "; it is read from slot " + std::to_string(c.var_index);
      const std::string message = "column '" + c.name + "' " + what;
      if (!p.guessed) {
        c_.damage(t.name, message + ", the one free, and the definition is written so");
        continue;
      }
      c_.damage(t.name, message + ", the lowest of several free, and the definition is written so");
      c_.lose(LossKind::Value, t.name, message + ", the lowest of several free, which may not be its own: its values "
                                    "may have come through empty or wrong");
    }
}

TableSalvage* TableCheck::check_definition(TableDef t, TableSalvage& salvage) {
  const std::string name = t.name;
  c_.observer_ = c_.observers_ && c_.depth_ == CheckDepth::Full ? c_.observers_(t) : nullptr;
  for (const LogicalIndex& li : t.logical_indexes)
    if (li.related_table_page != 0) c_.foreign_keys_.push_back({name, li.name, li.related_table_page});
  for (std::uint32_t p : t.pages) c_.claim(p, "the definition of " + name, name);
  check_fixed_lengths(t);
  check_column_places(t);
  find_data_pages(t, salvage);
  if (c_.depth_ == CheckDepth::PlanOfASoundFile && !shapes_the_plan_of_a_sound_file(t)) return &salvage;
  UsageMap free_space;
  if (c_.read_map(name, "the free-space map of " + name, t.free_space_pages, free_space))
    for (std::uint32_t p : free_space.pages)
      if (!std::binary_search(salvage.data_pages.begin(), salvage.data_pages.end(), p)) {
        c_.tidy(name, "its free-space map lists page " + std::to_string(p) + ", which the table does not own");
        c_.free_listed_[t.first_page].insert(p);
      }
  std::vector<RowLocation> live = check_rows(t, salvage);
  c_.report_.rows_checked += live.size();
  if (live.size() < t.row_count) c_.rows_short_[t.first_page] = {t.row_count - live.size(), t.row_count, live.size()};
  if (live.size() != t.row_count)
    c_.tidy(name, "the stored row count is " + std::to_string(t.row_count) + " but " + std::to_string(live.size()) +
                   " rows are live");
  if (c_.pages_scanned_ && live.size() < t.row_count)
    c_.lose(LossKind::Page, name, "the page map of table \"" + name + "\" cannot be read and its rows were found by "
                               "reading the whole file: " + std::to_string(live.size()) + " rows were found where it counts " +
                               std::to_string(t.row_count) + "; the others are lost");
  for (const RealIndex& index : t.real_indexes) IndexCheck(c_).check_index(t, index, live, salvage);
  IndexCheck(c_).check_rebuilt_unique_indexes(t, salvage);
  return &salvage;
}

// The tables whose rows a sound file's plan is made of: the catalog, the
// tables of ids (rows naming objects long gone are left out) and the
// relationships (which go with a lost table).
bool TableCheck::shapes_the_plan_of_a_sound_file(const TableDef& t) {
  return t.first_page == kCatalogTableDefPage || !TableReferences(c_).id_columns_of(t).empty() ||
         equal_ignoring_case(t.name, "MSysRelationships");
}

void TableCheck::find_data_pages(const TableDef& t, TableSalvage& salvage) {
  c_.pages_scanned_ = false;
  UsageMap owned;
  const bool readable = c_.read_map(t.name, "the page map of " + t.name, t.owned_pages, owned);
  const bool catalog_lost_itself = t.first_page == kCatalogTableDefPage && c_.catalog_map_lost_itself_;
  if ((readable || t.owned_pages.page == 0) && !catalog_lost_itself) {
    salvage.data_pages = owned.pages;
    return;
  }
  salvage.data_pages = scan_for_data_pages(*c_.db_, t.first_page);
  c_.pages_scanned_ = true;
  if (catalog_lost_itself)
    c_.damage(t.name, "its page map is damaged: it lists no page that holds a row, as every catalog's does, or "
                   "leaves out pages its indexes point at");
  c_.damage(t.name, "its rows are found by reading every page of the file for pages that name the table (" +
                     std::to_string(salvage.data_pages.size()) + " found)");
}

// Walks the rows, judging each; returns the live rows that come through,
// sorted.
std::vector<RowLocation> TableCheck::check_rows(const TableDef& t, TableSalvage& salvage) {
  std::vector<RowLocation> live;
  c_.key_sums_.assign(t.real_indexes.size(), KeySum{});
  // Keys a caller proves itself are not computed again from the rows.
  for (std::size_t n = 0; n < t.real_indexes.size(); ++n)
    if (c_.observer_ && c_.observer_->keys_proven_elsewhere(n)) c_.key_sums_[n].computable = false;
  c_.keyed_columns_.assign(t.columns.size(), false);
  for (const RealIndex& index : t.real_indexes)
    for (const IndexColumn& c : index.columns)
      for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].number == c.column_number) c_.keyed_columns_[i] = true;
  const bool catalog = t.first_page == kCatalogTableDefPage;
  c_.catalog_keys_.clear();
  const bool relationships = equal_ignoring_case(t.name, "MSysRelationships");
  c_.lval_owner_ = "the long values of " + t.name;
  const std::vector<std::size_t> id_columns = TableReferences(c_).id_columns_of(t);
  PageSet lval_pages(c_.page_count_);
  std::size_t overflow_rows = 0;
  RowSalvageHandlers handlers;
  handlers.bad_page = [&](std::uint32_t p, const std::string& why) {
    c_.damage(t.name, "its page map lists page " + std::to_string(p) + ", which cannot be read as one of its data pages: " + why);
    c_.lose(LossKind::Page, t.name, "page " + std::to_string(p) + " of table \"" + t.name + "\" cannot be read (" + why +
                     "); the rows it held are lost");
  };
  handlers.bad_row = [&](const RowLocation& at, const std::string& why) { leave_out(t, salvage, at, why); };
  // A page is claimed once for all its rows.
  const std::string rows_owner = "the rows of " + t.name;
  std::optional<std::uint32_t> claimed_page;
  std::vector<Field> fields;
  handlers.row = [&](const RowView& row) {
    if (claimed_page != row.location.page) {
      c_.claim(row.location.page, rows_owner, t.name);
      claimed_page = row.location.page;
    }
    if (row.stored_at != row.location) ++overflow_rows;
    try {
      crack_row_into(c_.version_, t, row.bytes, fields);
      check_fixed_values(t, fields);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      leave_out(t, salvage, row.location, f.description());
      return true;
    }
    if (an_id_shares_its_bytes(fields, id_columns)) {
      leave_out(t, salvage, row.location, "a table id lies inside another of its values, so its offsets are damaged");
      return true;
    }
    if (catalog && repeats_a_catalog_key(t, row.location, fields)) return true;
    LongValueCheck(c_).check_long_values(t, salvage, row.location, row.bytes, fields, lval_pages);
    IndexCheck(c_).add_keys(t, row.location, fields);
    live.push_back(row.location);
    if (catalog) add_catalog_row(t, row, fields);
    if (!id_columns.empty()) TableReferences(c_).record_ids(t, row.location, fields, id_columns);
    if (relationships) TableReferences(c_).record_relationship(t, row.location, fields);
    return true;
  };
  walk_rows_salvaging(*c_.db_, t, salvage.data_pages, handlers);
  if (overflow_rows > 0)
    c_.tidy(t.name, std::to_string(overflow_rows) + " rows live away from their slots (overflow rows; a compaction brings them home)");
  if (!c_.adopting_) LongValueCheck(c_).check_long_value_maps(t, lval_pages);
  if (!std::is_sorted(live.begin(), live.end())) std::sort(live.begin(), live.end());
  return live;
}

// Two catalog rows with one key in a unique index (one id twice, or one
// name twice in a folder) cannot both stand: the engine finds objects
// through those indexes, and the copy rebuilds them. Pages of another
// database in place of some of this one's (cross-linked clusters) bring
// in such rows, its containers first of all. The row read first is kept;
// the other is left out and listed.
bool TableCheck::repeats_a_catalog_key(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields) {
  std::vector<Value> values(t.columns.size());
  std::string name;
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    if (c_.keyed_columns_[i]) values[i] = IndexCheck(c_).keyed_value(t.columns[i], fields[i]);
    if (equal_ignoring_case(t.columns[i].name, "Name"))
      name = IndexCheck(c_).keyed_value(t.columns[i], fields[i]).text;
  }
  // Exact keys only: near keys of names the engine orders by tables we
  // lack can meet where the real keys differ, and a sound catalog must
  // lose nothing to that (its indexes keep their stored keys).
  std::vector<std::pair<int, std::vector<std::uint8_t>>> keys;
  for (const RealIndex& index : t.real_indexes) {
    if (!(index.flags & index_flag::kUnique) || !key_has_no_null(t, index, values)) continue;
    std::optional<std::vector<std::uint8_t>> key = index_key(c_.keys_, t, index, values);
    if (!key) continue;
    if (c_.catalog_keys_[index.number].count(*key) == 0) {
      keys.emplace_back(index.number, std::move(*key));
      continue;
    }
    TableReferences(c_).leave_out_catalog_row(
        name, at, "has the key of an earlier row in the unique index " + IndexCheck(c_).index_name(t, index) +
                      " (the same id, or the same name in the same folder)");
    return true;
  }
  for (auto& [number, key] : keys) c_.catalog_keys_[number].insert(std::move(key));
  return false;
}

void TableCheck::leave_out(const TableDef& t, TableSalvage& salvage, const RowLocation& at, const std::string& why) {
  c_.damage(t.name, row_name(at) + " does not parse: " + why);
  salvage.left_out.insert(at);
  c_.lose(LossKind::Row, t.name, row_name(at) + " of table \"" + t.name + "\" cannot be read (" + why + "); the row is lost",
       make_pointer(at.page, static_cast<std::uint8_t>(at.row)));
}

// Text and binary values take any length; the other kinds are decoded to
// see that they hold the bytes their type needs. A column kept in the
// rows' fixed part is cut by the reader to its type's size already.
void TableCheck::check_fixed_values(const TableDef& t, const std::vector<Field>& fields) {
  for (std::size_t c = 0; c < fields.size(); ++c) {
    const Column& column = t.columns[c];
    if (fields[c].present && !column.fixed() && !column.long_value() && !holds_any_length(column.type))
      decode_field(c_.version_, column, fields[c]);
  }
}

// Decodes a catalog row the walk found sound.
void TableCheck::add_catalog_row(const TableDef& objects, const RowView& row, const std::vector<Field>& fields) {
  CatalogEntry e;
  e.location = row.location;
  for (std::size_t i = 0; i < objects.columns.size(); ++i) {
    const Column& c = objects.columns[i];
    const Value v = decode_field(c_.version_, c, fields[i]);
    if (equal_ignoring_case(c.name, "Id")) e.id = static_cast<std::int32_t>(v.integer);
    if (equal_ignoring_case(c.name, "ParentId")) e.parent_id = static_cast<std::int32_t>(v.integer);
    if (equal_ignoring_case(c.name, "Name")) e.name = v.text;
    if (equal_ignoring_case(c.name, "Type")) {
      e.type = static_cast<std::int16_t>(v.integer);
      if (!fields[i].present) c_.typeless_rows_.insert(row.location);
    }
    if (equal_ignoring_case(c.name, "Flags")) e.flags = static_cast<std::uint32_t>(v.integer);
  }
  c_.plan().catalog.push_back(std::move(e));
}

}  // namespace mervane::jet::integrity
