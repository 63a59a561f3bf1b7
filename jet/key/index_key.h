#pragma once
// Index keys computed from values: the bytes an index entry holds before
// its row pointer, exactly as the real engine writes them, so that an index
// can be rebuilt from the rows of a table. doc/jet-format.md ("Index keys")
// describes the encoding of each type and the text sort orders.
//
// A key is the concatenation of one part per index column, in the index's
// column order: a flag byte (0x7F a value follows, 0x00 null; 0x80 and 0xFF
// for a descending column) and the value encoded so that keys compare as
// bytes in the index's order. Whatever cannot be encoded exactly as the
// engine would (a sort order or character whose weights we do not know, a
// type the engine does not index) is refused rather than guessed: a caller
// must not trust a key it could not compute.

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

struct DatabaseHeader;

// What the database's header says about text collation.
struct KeyContext {
  JetVersion version = JetVersion::Jet4;
  std::uint32_t database_sort_order = 0;  // DatabaseHeader::sort_order
  std::uint16_t code_page = 0;            // DatabaseHeader::code_page (Jet 3 text)
  // Repair only, for rows no exact key exists for (text with characters
  // whose weights are unknown, a sort order or an index column garbled in
  // a damaged definition): such characters take the General order's
  // weights, and are left out of the key where it has none, such a text
  // column is keyed in the file's General order and a column the table
  // lacks is keyed as null, so that the row keeps its place in the index
  // instead of being refused. Such a key may differ from the real engine's.
  bool approximate = false;
  // Jet 4 text keys of characters that sort as two letters or more (ß as
  // "ss", æ as "ae", ligatures): Access gives each such character one place
  // in a key's diacritic section on some Windows versions, and one place per
  // letter on others (and counts the positions of hyphens and apostrophes
  // after it alike), so a file holds one form or the other. False: one place.
  bool letters_apart = false;

  static KeyContext of(const DatabaseHeader& header);
};

// Appends one column's part of a key (flag byte + encoded value) for `value`
// as DatabaseFile::decode_row produces it. Returns false, appending nothing,
// when the value cannot be encoded exactly as the real engine would.
bool append_key_part(const KeyContext& context, const Column& column, bool ascending, const Value& value,
                     std::vector<std::uint8_t>& key);

// The key of a row for a real index: its columns in index order, each in
// its own direction. `values` are indexed like table.columns. std::nullopt
// when any part cannot be encoded or the index names a column the table
// does not have.
std::optional<std::vector<std::uint8_t>> index_key(const KeyContext& context, const TableDef& table,
                                                   const RealIndex& index, const std::vector<Value>& values);
// The same key written into `key` (its room reused from row to row); false
// where index_key gives std::nullopt, `key` then undefined.
bool index_key_into(const KeyContext& context, const TableDef& table, const RealIndex& index,
                    const std::vector<Value>& values, std::vector<std::uint8_t>& key);

// Whether the key of this value depends on KeyContext::letters_apart: Jet 4
// text holding a character that sorts as two letters or more.
bool key_depends_on_letters_apart(const KeyContext& context, const Value& value);

// Whether the index holds an entry for a row with these values: an index
// that ignores nulls holds none for a row whose key columns are all null.
bool index_holds_row(const TableDef& table, const RealIndex& index, const std::vector<Value>& values);

// True when no key column of the row is null: two such rows with equal keys
// are what a unique index forbids (rows with nulls may share a key).
bool key_has_no_null(const TableDef& table, const RealIndex& index, const std::vector<Value>& values);

}  // namespace mervane::jet
