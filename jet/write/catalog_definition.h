#pragma once
// The catalog's own definition (MSysObjects, page 2) as the engine writes it
// in every Jet 3 and Jet 4 file: the same seventeen columns at the same
// places, the same two indexes. When a file's page 2 cannot be read, its
// catalog rows can still be read through this standard definition, so the
// tables of the database can be found and saved.

#include <cstdint>
#include <vector>

#include "jet/format/model.h"
#include "jet/format/page_file.h"

namespace mervane::jet {

struct StandardDefinition {
  TableDef def;                                  // parsed back from `pages`, with its field offsets
  std::vector<std::vector<std::uint8_t>> pages;  // the definition's pages (their links still to be numbered)
};

// The standard MSysObjects definition for a file with this header (its
// version, sort order and code page). Its usage-map pointers are
// placeholders that a compaction replaces.
StandardDefinition standard_catalog_definition(const DatabaseHeader& header);

}  // namespace mervane::jet
