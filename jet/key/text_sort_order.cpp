// Choosing a text column's sort order: see text_key.h.
//
// Jet 3 stores a 2-byte sort order in the header and in each text column;
// Jet 4 stores 4 bytes in the header (the order in the low 2 bytes, its
// version in the top byte) and 4 in each column, of which our model keeps
// the low 2. The column's version byte is taken to be the header's: every
// text column of the corpus carries the header's version.

#include "jet/key/text_key.h"

namespace mervane::jet::collation {
namespace {

constexpr std::uint16_t kGeneral = 1033;
constexpr std::uint16_t kCp1252 = 1252;
// ACE files of Access 2010 and later name the General order's new version
// ("General"; version 0 is "General - Legacy", which they may keep).
constexpr std::uint8_t kGeneral2010Version = 1;
// Sort orders whose keys of Basic Latin text equal the General order's (the
// engine builds them from the Windows sort tables, whose locale exceptions
// for these lie outside Basic Latin): Spanish (modern) and Chinese (PRC).
constexpr std::uint16_t kGeneralForBasicLatin[] = {3082, 2052};

}  // namespace

TextSortOrder general_order_of(const KeyContext& context) {
  const auto version = static_cast<std::uint8_t>(context.database_sort_order >> 24);
  return version == kGeneral2010Version ? TextSortOrder::General2010 : TextSortOrder::General;
}

TextSortOrder text_sort_order(const KeyContext& context, const Column& column) {
  const auto database_order = static_cast<std::uint16_t>(context.database_sort_order & 0xFFFF);
  const std::uint16_t order = column.sort_order != 0 ? column.sort_order : database_order;
  if (context.version == JetVersion::Jet3) {
    const std::uint16_t database_code_page = context.code_page != 0 ? context.code_page : kCp1252;
    const std::uint16_t code_page = column.code_page != 0 ? column.code_page : database_code_page;
    return order == kGeneral && code_page == kCp1252 ? TextSortOrder::General97 : TextSortOrder::Unsupported;
  }
  const auto version = static_cast<std::uint8_t>(context.database_sort_order >> 24);
  if (version == kGeneral2010Version) return order == kGeneral ? TextSortOrder::General2010 : TextSortOrder::Unsupported;
  if (version != 0) return TextSortOrder::Unsupported;
  if (order == kGeneral) return TextSortOrder::General;
  for (std::uint16_t basic_latin : kGeneralForBasicLatin) {
    if (order == basic_latin) return TextSortOrder::GeneralBasicLatin;
  }
  return TextSortOrder::Unsupported;
}

}  // namespace mervane::jet::collation
