#pragma once
// Text keys: which sort order a text column's key follows, and the key
// bodies of the sort orders we can reproduce exactly. A body is what follows
// the column's flag byte, in ascending order (descending keys are built from
// it by the caller, see index_key.cpp). doc/jet-format.md ("Index keys")
// describes the bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "jet/format/model.h"
#include "jet/key/index_key.h"

namespace mervane::jet::collation {

enum class TextSortOrder : std::uint8_t {
  General97,             // Jet 3, sort order 1033 over Windows-1252 text
  General,               // Jet 4, sort order 1033 version 0 ("General legacy")
  GeneralBasicLatin,     // Jet 4 sort orders that weigh U+0000..U+007F as General does
  General2010,           // ACE, sort order 1033 version 1 ("General", Access 2010 on)
  Unsupported,
};

// The sort order of `column`'s keys: its own, or the database's when the
// column names none.
TextSortOrder text_sort_order(const KeyContext& context, const Column& column);

// The database's General order: General2010 for a file whose header names
// the 2010 version of the order, else General (legacy). Jet 4 only.
TextSortOrder general_order_of(const KeyContext& context);

// Appends the General 97 body of Jet 3 text given as Windows-1252 bytes.
void append_general97_text(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& key);

// Appends the General body of Jet 4 text given as UTF-16 units; false
// (appending nothing) when a unit lies outside what `order` covers.
// `letters_apart`: KeyContext::letters_apart.
bool append_general_text(TextSortOrder order, std::span<const std::uint16_t> text, std::vector<std::uint8_t>& key,
                         bool skip_unknown = false, bool letters_apart = false);

// Whether some unit of `text` sorts as two letters or more in the General
// order (where KeyContext::letters_apart changes its key).
bool sorts_as_several_letters(TextSortOrder order, std::span<const std::uint16_t> text);

}  // namespace mervane::jet::collation
