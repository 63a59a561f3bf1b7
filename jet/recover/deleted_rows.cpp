// Deleted rows and dropped tables: see deleted_rows.h.
#include "jet/recover/deleted_rows.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/failure.h"
#include "jet/format/byte_reader.h"
#include "jet/format/text_codec.h"
#include "jet/read/page_readers.h"
#include "jet/recover/deleted_row_fit.h"

namespace mervane::jet {
namespace {

constexpr std::int16_t kTableType = 1;

// What one pass over the file tells: the data pages of each definition
// page, and the rows that live overflow slots point at (a moved row's
// bytes, which its home slot, not this one, stands for).
struct FileSurvey {
  std::map<std::uint32_t, std::vector<std::uint32_t>> data_pages;  // by the definition page each names
  std::vector<std::pair<std::uint32_t, std::uint32_t>> live_overflow;  // (owner, row pointer)
  std::set<std::uint32_t> free_pages;  // as the global usage map marks them
};

FileSurvey survey(const DatabaseFile& db) {
  FileSurvey s;
  std::vector<std::uint8_t> page;
  for (std::uint32_t p = 1; p < db.pages().page_count(); ++p) {
    try {
      db.pages().read_page(p, page);
      if (page[0] != page_type::kData || is_lval_page(page)) continue;
      const std::uint32_t owner = get_u32(page.data() + data_page::kTableDefPage);
      s.data_pages[owner].push_back(p);
      for (const RowSlot& slot : read_row_slots_salvaging(db.version(), page, p))
        if (slot.overflow && !slot.deleted && !slot.damaged && slot.end - slot.start >= 4)
          s.live_overflow.emplace_back(owner, get_u32(&page[slot.start]));
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
      // An unreadable page holds nothing to recover.
    }
  }
  try {
    const UsageMap free = db.global_usage_map();
    s.free_pages.insert(free.pages.begin(), free.pages.end());
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure&) {
  }
  return s;
}

// A catalog row of a table, deleted: a dropped table's name and definition page.
struct DroppedEntry {
  std::string name;
  std::uint32_t definition_page = 0;
};

std::optional<Value> no_long_values(const Column&, std::span<const std::uint8_t>) { return Value{}; }

int column_named(const TableDef& def, const char* name) {
  for (std::size_t i = 0; i < def.columns.size(); ++i)
    if (def.columns[i].name == name) return static_cast<int>(i);
  return -1;
}

// One long-value claim of a recovered row: two rows claiming the same
// long-value row cannot both own it.
struct Claim {
  std::size_t table = 0, row = 0, column = 0;
};

class Search {
 public:
  Search(const DatabaseFile& db, const DeletedRowSearch& options) : db_(db), options_(options), survey_(survey(db)) {}

  DeletedRows run() {
    const std::vector<CatalogEntry> catalog = db_.catalog();
    for (const CatalogEntry& e : catalog) {
      if (!e.has_definition()) continue;
      try {
        const TableDef def = db_.load_table_def(e.table_page());
        owned_definition_pages_.insert(def.pages.begin(), def.pages.end());
        if (e.is_table() && !e.is_system()) live_.push_back({e.name, def});
      } catch (const IoFailure&) {
        throw;  // a fault of the disk, never damage
      } catch (const Failure&) {
        owned_definition_pages_.insert(e.table_page());
      }
    }
    for (const auto& [owner, pointer] : survey_.live_overflow)
      if (is_live_table(owner)) moved_rows_.insert(pointer);
    for (auto& [name, def] : live_) search_table(name, def, false);
    for (const DroppedEntry& d : dropped_tables()) {
      try {
        TableDef def = db_.load_table_def(d.definition_page);
        if (std::any_of(def.pages.begin(), def.pages.end(), [&](std::uint32_t p) { return owned_definition_pages_.count(p); }))
          continue;
        owned_definition_pages_.insert(def.pages.begin(), def.pages.end());
        def.name = d.name;
        search_table(d.name, def, true);
      } catch (const IoFailure&) {
        throw;  // a fault of the disk, never damage
      } catch (const Failure&) {
        // The definition is gone: nothing of the table can be read.
      }
    }
    settle_claims();
    DeletedRows found;
    for (RecoverableTable& t : tables_)
      if (!t.rows.empty() || t.gone > 0 || t.dropped || t.unlisted_whole > 0 || t.unlisted_partly_overwritten > 0)
        found.tables.push_back(std::move(t));
    return found;
  }

 private:
  struct LiveTable {
    std::string name;
    TableDef def;
  };

  bool is_live_table(std::uint32_t definition_page) const {
    return std::any_of(live_.begin(), live_.end(), [&](const LiveTable& t) { return t.def.first_page == definition_page; });
  }

  const std::vector<std::uint32_t>& pages_of(std::uint32_t definition_page) const {
    static const std::vector<std::uint32_t> none;
    const auto found = survey_.data_pages.find(definition_page);
    return found == survey_.data_pages.end() ? none : found->second;
  }

  // The deleted catalog rows of user tables, each definition page once.
  std::vector<DroppedEntry> dropped_tables() {
    std::vector<DroppedEntry> out;
    TableDef catalog;
    try {
      catalog = db_.load_table_def(kCatalogTableDefPage);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
      return out;
    }
    const int id = column_named(catalog, "Id"), name = column_named(catalog, "Name"),
              type = column_named(catalog, "Type"), flags = column_named(catalog, "Flags");
    if (id < 0 || name < 0 || type < 0 || flags < 0) return out;
    std::set<std::uint32_t> seen;
    for_each_deleted_slot(kCatalogTableDefPage, false, [&](const RowLocation&, std::span<const std::uint8_t> row) {
      const DeletedRowFit fit = fit_deleted_row(db_.version(), catalog, row, no_long_values);
      if (!fit.frame) return;
      for (int c : {id, name, type, flags})
        if (!fit.certain[c]) return;
      if (fit.values[type].integer != kTableType || (fit.values[flags].integer & (catalog_flag::kSystemObject | catalog_flag::kSystemObjectToo)) != 0) return;
      const std::uint32_t page = static_cast<std::uint32_t>(fit.values[id].integer) & 0x00FFFFFF;
      if (page <= kCatalogTableDefPage || page >= db_.pages().page_count() || !seen.insert(page).second) return;
      out.push_back({fit.values[name].text, page});
    });
    return out;
  }

  // Calls `visit` for each slot of the table's pages that may hold a
  // deleted row of it: every deleted slot, and for a dropped table every
  // slot; never an overflow pointer, nor a row a live pointer moved away.
  template <typename Visit>
  void for_each_deleted_slot(std::uint32_t definition_page, bool dropped, const Visit& visit) {
    std::vector<std::uint8_t> page;
    for (std::uint32_t p : pages_of(definition_page)) {
      std::vector<RowSlot> slots;
      try {
        db_.pages().read_page(p, page);
        slots = read_row_slots_salvaging(db_.version(), page, p);
      } catch (const IoFailure&) {
        throw;  // a fault of the disk, never damage
      } catch (const Failure&) {
        continue;
      }
      for (std::uint16_t i = 0; i < slots.size(); ++i) {
        const RowSlot& slot = slots[i];
        // The engine flags a deleted row as an overflow pointer too; only
        // a live slot's flag says that it holds a pointer.
        if (slot.damaged || (slot.deleted ? false : !dropped || slot.overflow)) continue;
        if (moved_rows_.count(make_pointer(p, static_cast<std::uint8_t>(i))) != 0) continue;
        visit(RowLocation{p, i}, std::span<const std::uint8_t>(page).subspan(slot.start, slot.end - slot.start));
      }
    }
  }

  void search_table(const std::string& name, const TableDef& def, bool dropped) {
    RecoverableTable table;
    table.name = name;
    table.definition_page = def.first_page;
    table.dropped = dropped;
    table.def = def;
    const std::size_t index = tables_.size();
    for_each_deleted_slot(def.first_page, dropped, [&](const RowLocation& at, std::span<const std::uint8_t> row) {
      std::vector<std::pair<std::size_t, std::uint32_t>> claimed;  // (column, long-value row)
      const OwnLongValue own = [&](const Column& c, std::span<const std::uint8_t> field) -> std::optional<Value> {
        std::vector<std::uint32_t> links;
        std::optional<Value> value = own_long_value(c, field, dropped, links);
        if (value) {
          const auto column = static_cast<std::size_t>(&c - def.columns.data());
          for (std::uint32_t link : links) claimed.emplace_back(column, link);
        }
        return value;
      };
      DeletedRowFit fit = fit_deleted_row(db_.version(), def, row, own);
      if (!fit.frame) {
        ++table.gone;
        return;
      }
      const DeletedRowState state = fit.whole() ? DeletedRowState::Whole : DeletedRowState::PartlyOverwritten;
      if (!options_.keep_values && claimed.empty()) {
        ++(state == DeletedRowState::Whole ? table.unlisted_whole : table.unlisted_partly_overwritten);
        return;
      }
      DeletedRow r;
      r.at = at;
      r.state = state;
      // A count (a compaction's warning) needs each row's state alone; a
      // file with a fifth of its rows deleted would otherwise hold a vector
      // for every one of them until the search ends.
      if (options_.keep_values) {
        r.certain = std::move(fit.certain);
        r.values = std::move(fit.values);
      }
      for (const auto& [column, link] : claimed) claims_[link].push_back({index, table.rows.size(), column});
      table.rows.push_back(std::move(r));
    });
    tables_.push_back(std::move(table));
  }

  // The bytes of a long-value row a deleted row points at, while it is
  // free: its slot is flagged deleted, or (a dropped table's) its page is
  // free. A row of a live value, or one that is not there, is nothing. The
  // bytes lie in the page last read, valid until the next call.
  std::optional<std::span<const std::uint8_t>> free_long_value_row(std::uint32_t pointer, bool dropped) {
    const std::uint32_t number = pointer_page(pointer);
    if (number == 0 || number >= db_.pages().page_count()) return std::nullopt;
    if (lval_.number != number || !lval_.valid) {
      lval_.valid = false;
      try {
        db_.pages().read_page(number, lval_.bytes);
        if (!is_lval_page(lval_.bytes)) return std::nullopt;
        lval_.slots = read_row_slots_salvaging(db_.version(), lval_.bytes, number);
      } catch (const IoFailure&) {
        throw;  // a fault of the disk, never damage
      } catch (const Failure&) {
        return std::nullopt;
      }
      lval_.number = number;
      lval_.valid = true;
    }
    const std::uint8_t row = pointer_row(pointer);
    if (row >= lval_.slots.size()) return std::nullopt;
    const RowSlot& slot = lval_.slots[row];
    if (slot.damaged || (slot.overflow && !slot.deleted)) return std::nullopt;
    if (!slot.deleted && !(dropped && survey_.free_pages.count(number) != 0)) return std::nullopt;
    return std::span<const std::uint8_t>(lval_.bytes).subspan(slot.start, slot.end - slot.start);
  }

  std::optional<Value> own_long_value(const Column& c, std::span<const std::uint8_t> field, bool dropped,
                                      std::vector<std::uint32_t>& links) {
    std::vector<std::uint8_t>& bytes = value_bytes_;
    bytes.clear();
    if (!field.empty()) {
      if (field.size() < long_value::kFieldSize) return std::nullopt;
      const std::uint32_t head = get_u32(field.data());
      const std::uint32_t length = head & long_value::kLengthMask;
      std::uint32_t pointer = get_u32(field.data() + long_value::kPointer);
      if (head & long_value::kInline) {
        if (field.size() != long_value::kFieldSize + length) return std::nullopt;
        bytes.assign(field.begin() + long_value::kFieldSize, field.end());
      } else if (field.size() != long_value::kFieldSize) {
        return std::nullopt;
      } else if (head & long_value::kSinglePage) {
        const auto row = free_long_value_row(pointer, dropped);
        if (!row || row->size() < length) return std::nullopt;
        bytes.assign(row->begin(), row->begin() + length);
        links.push_back(pointer);
      } else {
        std::set<std::uint32_t> visited;
        while (bytes.size() < length) {
          if (pointer == 0 || !visited.insert(pointer).second) return std::nullopt;
          const auto row = free_long_value_row(pointer, dropped);
          if (!row || row->size() < 4) return std::nullopt;
          const std::size_t part = std::min<std::size_t>(row->size() - 4, length - bytes.size());
          bytes.insert(bytes.end(), row->begin() + 4, row->begin() + 4 + static_cast<std::ptrdiff_t>(part));
          links.push_back(pointer);
          pointer = get_u32(row->data());
        }
      }
    }
    Value v;
    if (c.type == ColumnType::Memo) {
      v.kind = ValueKind::Text;
      // A count needs only to know whether the text holds a NUL (which no
      // row's own text does); the text is decoded only to be kept.
      if (options_.keep_values) {
        v.text = decode_text(db_.version(), bytes.data(), bytes.size());
      } else if (text_holds_nul(db_.version(), bytes.data(), bytes.size())) {
        v.text.assign(1, '\0');
      }
    } else {
      v.kind = ValueKind::Binary;
      if (options_.keep_values) v.bytes = bytes;
    }
    return v;
  }

  // A long-value row two recovered rows point at is neither's for certain.
  void settle_claims() {
    for (const auto& [link, claims] : claims_) {
      if (claims.size() < 2) continue;
      for (const Claim& c : claims) {
        DeletedRow& row = tables_[c.table].rows[c.row];
        if (!row.certain.empty()) row.certain[c.column] = false;
        row.state = DeletedRowState::PartlyOverwritten;
        if (!row.values.empty()) row.values[c.column] = Value{};
      }
    }
  }

  struct LvalPage {
    bool valid = false;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<RowSlot> slots;
  };

  const DatabaseFile& db_;
  DeletedRowSearch options_;
  FileSurvey survey_;
  std::vector<LiveTable> live_;
  std::set<std::uint32_t> owned_definition_pages_;
  std::set<std::uint32_t> moved_rows_;  // row pointers of live overflow slots
  std::vector<RecoverableTable> tables_;
  std::map<std::uint32_t, std::vector<Claim>> claims_;
  LvalPage lval_;
  std::vector<std::uint8_t> value_bytes_;  // the long value being judged, its room reused
};

std::uint64_t count_rows(const RecoverableTable& t, DeletedRowState state) {
  return static_cast<std::uint64_t>(
      std::count_if(t.rows.begin(), t.rows.end(), [state](const DeletedRow& r) { return r.state == state; }));
}

}  // namespace

std::uint64_t RecoverableTable::whole_rows() const {
  return unlisted_whole + count_rows(*this, DeletedRowState::Whole);
}
std::uint64_t RecoverableTable::partly_overwritten_rows() const {
  return unlisted_partly_overwritten + count_rows(*this, DeletedRowState::PartlyOverwritten);
}

std::uint64_t DeletedRows::whole_rows() const {
  std::uint64_t total = 0;
  for (const RecoverableTable& t : tables) total += t.whole_rows();
  return total;
}

std::uint64_t DeletedRows::tables_with_whole_rows() const {
  return static_cast<std::uint64_t>(
      std::count_if(tables.begin(), tables.end(), [](const RecoverableTable& t) { return t.whole_rows() > 0; }));
}

DeletedRows find_deleted_rows(const DatabaseFile& db, const DeletedRowSearch& search) {
  return Search(db, search).run();
}

}  // namespace mervane::jet
