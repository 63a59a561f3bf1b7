#include "jet/check/page_ledger.h"

#include <algorithm>

namespace mervane::jet::integrity {

void PageLedger::check_global_map() {
  try {
    const UsageMap map = c_.db_->global_usage_map();
    c_.claim(kGlobalUsageMapPage, "the global usage map", "");
    for (std::uint32_t p : map.map_pages) c_.claim(p, "the global usage map", "");
    for (std::uint32_t p : map.invalid_map_pages)
      c_.tidy("", "the global usage map has an entry naming page " + std::to_string(p) +
                   ", past the end of the file (the engine leaves such entries)");
    for (std::uint32_t p : map.pages)
      if (p < c_.page_count_) c_.free_.insert(p);
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure& f) {
    c_.damage("", "the global usage map (page 1) cannot be read (a compaction rebuilds it): " + f.description());
  }
}

void PageLedger::check_unowned_pages() {
  std::vector<std::uint32_t> unowned, owned_and_free;
  for (std::uint32_t p = 0; p < c_.page_count_; ++p) {
    const bool is_free = c_.free_.count(p) != 0;
    if (c_.owner_[p] == -1) c_.report_.reclaimable_pages.push_back(p);
    if (c_.owner_[p] != -1 && is_free) owned_and_free.push_back(p);
    if (c_.owner_[p] == -1 && !is_free) unowned.push_back(p);
  }
  if (!owned_and_free.empty())
    c_.tidy("", "the global usage map marks pages free that are in use: " + join_pages(owned_and_free));
  if (unowned.empty()) return;
  std::vector<std::uint32_t> blank, stale_long_values, stale_definitions, other;
  std::vector<std::uint8_t> buffer;
  for (std::uint32_t p : unowned) {
    c_.db_->pages().read_page(p, buffer);
    if (std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; })) {
      blank.push_back(p);
    } else if (is_lval_page(buffer)) {
      stale_long_values.push_back(p);
    } else if (buffer[0] == page_type::kTableDef) {
      stale_definitions.push_back(p);
    } else {
      other.push_back(p);
    }
  }
  auto report = [&](const std::vector<std::uint32_t>& pages, const std::string& what) {
    if (!pages.empty())
      c_.tidy("", std::to_string(pages.size()) + " " + what + " (a compaction frees them): " + join_pages(pages));
  };
  report(blank, "allocated pages are blank and owned by nothing");
  report(stale_long_values, "long-value pages hold no value of a live row");
  report(stale_definitions, "table-definition pages belong to no table of the catalog");
  report(other, "allocated pages are owned by nothing");
}

}  // namespace mervane::jet::integrity
