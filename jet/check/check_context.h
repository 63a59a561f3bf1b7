#pragma once
// What every part of the integrity check shares: the file, the report it
// builds (findings, the salvage plan and its losses), the owner of every
// page, and what the walk of one table keeps between its steps. Each part
// of the check works on one context; a check on several threads gives each
// thread a copy of it and gathers the copies after.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/failure.h"
#include "jet/check/integrity_check.h"
#include "jet/key/index_key.h"
#include "jet/format/model.h"
#include "jet/read/page_readers.h"

namespace mervane::jet::integrity {

inline std::string join_pages(const std::vector<std::uint32_t>& pages) {
  std::string out;
  std::size_t shown = 0;
  for (std::uint32_t p : pages) {
    if (shown == 8) {
      out += " and " + std::to_string(pages.size() - shown) + " more";
      break;
    }
    out += (out.empty() ? "" : ", ") + std::to_string(p);
    ++shown;
  }
  return out;
}

inline std::string row_name(const RowLocation& at) {
  return "row " + std::to_string(at.row) + " of page " + std::to_string(at.page);
}

// An index's sum of the keys its rows call for (index_check.h).
struct KeySum {
  bool computable = true;  // every row's key could be computed
  std::uint64_t from_rows = 0;
  std::uint64_t from_rows_apart = 0;  // the same keys with KeyContext::letters_apart
};

struct RelationshipRow {
  RowLocation at;
  std::vector<std::string> tables;  // szObject, szReferencedObject
};

struct ForeignKey {
  std::string table, index;
  std::uint32_t related_page = 0;
};

// The id values a row of a table of ids holds, per id column.
struct IdRow {
  RowLocation at;
  std::vector<std::int64_t> ids;  // one per id column; 0 where null
};

// A table whose live rows come to fewer than its definition counts.
struct RowsShort {
  std::size_t by = 0, counted = 0, found = 0;
};

struct CheckContext {
  CheckContext(const DatabaseFile& db, CheckDepth depth, const TableReadObservers& observers)
      : db_(&db),
        depth_(depth),
        observers_(observers),
        version_(db.version()),
        page_count_(db.pages().page_count()),
        owner_(page_count_, -1),
        keys_(KeyContext::of(db.pages().header())),
        keys_apart_(keys_) {
    keys_apart_.letters_apart = true;
  }

  SalvagePlan& plan() { return report_.salvage; }

  void damage(const std::string& table, const std::string& message) {
    report_.findings.push_back({Severity::Damage, table, message});
  }
  void tidy(const std::string& table, const std::string& message) {
    report_.findings.push_back({Severity::Tidy, table, message});
  }
  void lose(LossKind kind, const std::string& table, const std::string& description,
            std::optional<std::uint32_t> record = {}) {
    plan().losses.push_back({kind, errnum::kJetCorrupt, table, description, record});
  }

  int owner_id(const std::string& owner) {
    // Claims come in runs by one owner (a table's rows, its long values),
    // so the last owner is tried before the map.
    if (last_owner_ >= 0 && owner_names_[static_cast<std::size_t>(last_owner_)] == owner) return last_owner_;
    auto it = owner_ids_.find(owner);
    if (it != owner_ids_.end()) return last_owner_ = it->second;
    owner_names_.push_back(owner);
    return last_owner_ = owner_ids_[owner] = static_cast<int>(owner_names_.size() - 1);
  }

  // Records that `owner` uses `page`; false when the page cannot be its.
  bool claim(std::uint32_t page, const std::string& owner, const std::string& table) {
    if (page >= page_count_) {
      damage(table, owner + " refers to page " + std::to_string(page) + ", past the end of the file (" +
                        std::to_string(page_count_) + " pages)");
      return false;
    }
    const int id = owner_id(owner);
    if (owner_[page] == -1) {
      owner_[page] = id;
      return true;
    }
    if (owner_[page] == id) return true;
    damage(table, "page " + std::to_string(page) + " is owned twice: by " + owner_names_[owner_[page]] + " and by " + owner);
    return false;
  }

  std::vector<std::uint8_t> page(std::uint32_t number) { return db_->pages().read_page(number); }

  // Reads a usage map and claims the pages that hold it. False when there
  // is no map or it cannot be read (then reported as damage).
  bool read_map(const std::string& table, const std::string& what, UsageMapPointer where, UsageMap& out) {
    out = UsageMap{};
    if (where.page == 0) return false;  // no map: the definition leaves the pointer empty
    try {
      out = db_->read_usage_map(where);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      damage(table, what + " cannot be read: " + f.description());
      return false;
    }
    claim(where.page, "the usage-map rows", table);
    for (std::uint32_t p : out.map_pages) claim(p, what, table);
    if (!out.invalid_map_pages.empty()) {
      damage(table, what + " names pages past the end of the file: " + join_pages(out.invalid_map_pages));
      return false;
    }
    return true;
  }

  TableSalvage& catalog_salvage() { return plan().tables.at(kCatalogTableDefPage); }
  const TableSalvage& catalog_salvage_const() const { return report_.salvage.tables.at(kCatalogTableDefPage); }

  const DatabaseFile* db_;
  CheckDepth depth_;
  TableReadObservers observers_;
  TableReadObserver* observer_ = nullptr;  // of the table being checked
  JetVersion version_;
  std::uint32_t page_count_;
  std::vector<int> owner_;
  std::vector<std::string> owner_names_;
  std::map<std::string, int> owner_ids_;
  int last_owner_ = -1;  // the owner owner_id() found last
  std::set<std::uint32_t> free_;
  std::set<RowLocation> typeless_rows_;  // catalog rows whose Type is null
  std::uint16_t adopted_ = 0;             // tables adopted without a catalog row
  std::map<std::uint32_t, std::vector<IdRow>> id_rows_;  // per table of ids
  bool pages_scanned_ = false;                           // the table being checked had its pages found by scan
  std::vector<ForeignKey> foreign_keys_;
  std::vector<RelationshipRow> relationship_rows_;
  KeyContext keys_, keys_apart_;
  std::vector<KeySum> key_sums_;                         // per real index of the table being checked
  std::vector<bool> keyed_columns_;                      // per column: some index keys it
  std::map<int, std::set<std::vector<std::uint8_t>>> catalog_keys_;  // per unique index: keys of the catalog rows kept
  std::vector<Value> key_values_;
  std::vector<std::uint8_t> key_, key_apart_;  // a row's keys, their room reused
  std::string lval_owner_;  // the owner check_rows's table claims its long-value pages as
  bool catalog_map_lost_itself_ = false;  // the catalog's page map lists no page with a row
  bool adopting_ = false;  // check_rows walks only the pages a table's map left out
  // Per table (its definition's page): the pages its index entries point
  // at where no live row is.
  std::map<std::uint32_t, std::set<std::uint32_t>> pointed_at_;
  // Per table whose rows came to fewer than its definition counts.
  std::map<std::uint32_t, RowsShort> rows_short_;
  // Per table: the pages its free-space map lists and its page map does not.
  std::map<std::uint32_t, std::set<std::uint32_t>> free_listed_;
  std::vector<std::uint32_t> lval_chain_;  // the pages of the long value being checked, their room reused
  CheckReport report_;
};

}  // namespace mervane::jet::integrity
