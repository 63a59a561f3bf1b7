#pragma once
// The ids tables take in a compacted file. A table's id is the page number
// of its definition; definitions move like every other page, so each table
// gets a new id, and every place that names a table by id follows this map
// (catalog rows, foreign keys in definitions, permissions, the navigation
// pane's tables).

#include <cstdint>
#include <map>
#include <optional>

namespace mervane::jet {

class TableIdMap {
 public:
  void add(std::uint32_t old_id, std::uint32_t new_id) { ids_[old_id] = new_id; }
  std::optional<std::uint32_t> find(std::int64_t old_id) const {
    if (old_id <= 0 || old_id > 0xFFFFFFFF) return std::nullopt;
    auto found = ids_.find(static_cast<std::uint32_t>(old_id));
    if (found == ids_.end()) return std::nullopt;
    return found->second;
  }
  const std::map<std::uint32_t, std::uint32_t>& entries() const { return ids_; }

 private:
  std::map<std::uint32_t, std::uint32_t> ids_;
};

}  // namespace mervane::jet
