// compaction_measure [--damage [--keep DIR]] DATABASE...: the corpus figures of doc/validation.md.
// Without --damage, per database: pages before and after a compaction,
// blank pages left in the result, the live data (bytes of live rows and
// their long values) and the result's size against it. With --damage, each
// database is copied and damaged in each of the ways tests/jet/
// damage_maker.h knows, compacted, and counted: did it compact, is the
// result clean, and what share of the rows that lay on undamaged pages
// came through; --keep DIR keeps there each damaged copy that did not
// compact. The databases given are only read; copies live in a temporary
// folder.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "core/failure.h"
#include "jet/check/integrity_check.h"
#include "jet/dao/dao.h"
#include "tests/jet/damage_maker.h"
#include "tests/jet/repair_oracle.h"

namespace {

using namespace mervane::jet;
namespace fs = jet_test::fs;

// Adds the raw bytes of each row visited and the length of each long value that the row's fields
// lead to. The row alone would not do, since a long value may be stored outside it.
std::uint64_t live_bytes(const DatabaseFile& db) {
  std::uint64_t bytes = 0;
  for (const CatalogEntry& e : db.tables(true)) {
    const TableDef t = db.load_table_def(e.table_page());
    db.for_each_row(t, [&](const RowView& row) {
      bytes += row.bytes.size();
      for (const LongValueFieldAt& f : long_value_fields(db.version(), t, row.bytes))
        bytes += db.read_long_value(row.bytes.subspan(f.offset, f.length)).size();
      return true;
    });
  }
  return bytes;
}

// A page counts as blank only if every byte of it is zero; one nonzero byte, such as a page type,
// is enough to leave it out.
std::uint32_t blank_pages(const DatabaseFile& db) {
  std::uint32_t blank = 0;
  std::vector<std::uint8_t> page;
  for (std::uint32_t p = 0; p < db.pages().page_count(); ++p) {
    db.pages().read_page(p, page);
    if (std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; })) ++blank;
  }
  return blank;
}

int measure_compaction(const std::vector<std::string>& files) {
  jet_test::TempDir dir;
  std::uint64_t pages_before = 0, pages_after = 0, blank = 0, live = 0, size = 0;
  std::printf("%-70s %8s %8s %6s %10s %6s\n", "database", "pages", "after", "blank", "live KB", "x live");
  for (const std::string& file : files) {
    const fs::path result = dir.path() / "result.mdb";
    // Each database is compacted to the same path, so the result of the one before has to go
    // first.
    fs::remove(result);
    DBEngine().CompactDatabase(file, result.string());
    const DatabaseFile source(file), compacted(result.string());
    // Live data is measured in the compacted copy, so the ratio compares that file with its own
    // contents: 300 KB holding 200 KB of live data prints as 1.50.
    const std::uint64_t live_here = live_bytes(compacted);
    const std::uint64_t size_here = fs::file_size(result);
    std::printf("%-70s %8u %8u %6u %10.1f %6.2f\n", fs::path(file).filename().string().substr(0, 70).c_str(),
                source.pages().page_count(), compacted.pages().page_count(), blank_pages(compacted),
                static_cast<double>(live_here) / 1024, static_cast<double>(size_here) / static_cast<double>(live_here));
    pages_before += source.pages().page_count();
    pages_after += compacted.pages().page_count();
    blank += blank_pages(compacted);
    live += live_here;
    size += size_here;
  }
  std::printf("%zu databases: %llu pages -> %llu pages, %llu blank; %.1f MB compacted for %.1f MB of live data (%.2fx)\n",
              files.size(), static_cast<unsigned long long>(pages_before), static_cast<unsigned long long>(pages_after),
              static_cast<unsigned long long>(blank), size / 1048576.0, live / 1048576.0,
              static_cast<double>(size) / static_cast<double>(live));
  return 0;
}

// `keep`, when not empty: a folder that receives a copy of each damaged
// source that did not compact, named after its database and its damage.
int measure_repair(const std::vector<std::string>& files, const std::string& keep) {
  jet_test::TempDir dir;
  int cases = 0, compacted = 0, clean = 0;
  std::uint64_t kept = 0, expected = 0;
  for (const std::string& file : files) {
    for (const damage::Damage& d : damage::all()) {
      const fs::path source = jet_test::copy_into(file, dir.path(), "source.mdb");
      const damage::Spoiled spoiled = d.apply(source);
      if (!spoiled.applied) continue;
      ++cases;
      const fs::path result = dir.path() / "result.mdb";
      fs::remove(result);
      try {
        DBEngine().CompactDatabase(source.string(), result.string());
      } catch (const mervane::Failure& f) {
        std::printf("%s, %s: not compacted: %s\n", fs::path(file).filename().c_str(), d.name.c_str(), f.what());
        if (!keep.empty())
          fs::copy_file(source, fs::path(keep) / (fs::path(file).stem().string() + "-" + d.name + fs::path(file).extension().string()),
                        fs::copy_options::overwrite_existing);
        continue;
      }
      ++compacted;
      const DatabaseFile original(file), repaired(result.string());
      if (check_integrity(repaired).clean()) ++clean;
      const auto at_risk = repair_oracle::tables_at_risk(original, spoiled);
      const auto before = repair_oracle::rows_by_table(original);
      const auto after = repair_oracle::rows_by_table(repaired);
      for (const auto& [table, rows] : before) {
        if (at_risk.count(table)) continue;
        std::multiset<std::string> there;
        if (after.count(table))
          for (const repair_oracle::Row& r : after.at(table)) there.insert(r.text);
        for (const repair_oracle::Row& r : rows) {
          if (std::any_of(r.pages.begin(), r.pages.end(), [&](std::uint32_t p) { return spoiled.pages.count(p); })) continue;
          ++expected;
          auto found = there.find(r.text);
          if (found != there.end()) {
            ++kept;
            there.erase(found);
          }
        }
      }
    }
  }
  std::printf("%d damaged copies of %zu databases: %d compacted, %d clean by the check; "
              "%llu of %llu rows on undamaged pages came through (%.2f%%)\n",
              cases, files.size(), compacted, clean, static_cast<unsigned long long>(kept),
              static_cast<unsigned long long>(expected), expected ? 100.0 * kept / expected : 100.0);
  return compacted == cases && kept == expected ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  bool damaged = false;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--damage") {
      damaged = true;
    } else if (arg == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: compaction_measure [--damage [--keep DIR]] DATABASE...\n";
    return 64;
  }
  try {
    return damaged ? measure_repair(files, keep) : measure_compaction(files);
  } catch (const mervane::Failure& f) {
    std::cerr << "compaction_measure: " << f.what() << '\n';
    return 1;
  }
}
