// Header page of a sample database: see header_page.h.

#include "sampledb/header_page.h"

namespace mervane::jet::sampledb {

namespace {
constexpr std::uint8_t kAccess2010 = 3;
}  // namespace

std::uint32_t header_sort_order(std::uint8_t ace_version) {
  return ace_version >= kAccess2010 ? kGeneral2010SortOrderId : kGeneralSortOrderId;
}

std::uint8_t ace_version_of_release(const std::string& year) {
  return year == "2007" ? 2 : year == "2010" ? 3 : year == "2013" ? 4 : year == "2016" ? 5 : year == "2019" ? 6 : 0;
}

KeyContext header_key_context(JetVersion version, std::uint8_t ace_version) {
  return KeyContext{version, header_sort_order(ace_version), kWindows1252};
}

}  // namespace mervane::jet::sampledb
