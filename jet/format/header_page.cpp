// Header page: see header_page.h.

#include "jet/format/header_page.h"

#include <cmath>
#include <cstring>

#include "jet/format/rc4.h"

namespace mervane::jet {

namespace {
constexpr std::size_t kPasswordJet3 = 20;
constexpr std::size_t kPasswordJet4 = 40;
}  // namespace

std::vector<std::uint8_t> build_header_page(JetVersion version, double created, std::uint32_t sort_order,
                                            std::uint16_t code_page, std::uint8_t ace_version) {
  const bool jet4 = version == JetVersion::Jet4;
  const bool ace = jet4 && header::is_ace_version(ace_version);
  std::vector<std::uint8_t> page(page_size_of(version), 0);
  page[0] = page_type::kHeader;
  page[1] = page_type::kSecondByte;
  if (ace) {
    std::memcpy(&page[header::kEngineName], header::kAceEngineName, sizeof header::kAceEngineName);
  } else {
    std::memcpy(&page[header::kEngineName], header::kJetEngineName, sizeof header::kJetEngineName);
  }
  put_u32(&page[header::kVersion], ace ? ace_version : jet4 ? 1 : 0);
  put_u16(&page[header::kCodePage], code_page);
  put_u32(&page[header::kDatabaseKey], 0);
  if (jet4) {
    put_u32(&page[header::kSortOrderJet4], sort_order);
    std::uint64_t date_bits;
    std::memcpy(&date_bits, &created, sizeof date_bits);
    put_u64(&page[header::kCreationDateJet4], date_bits);
    // An empty password, stored XORed with the creation date's whole days.
    std::uint8_t mask[4];
    put_u32(mask, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(created))));
    for (std::size_t i = 0; i < kPasswordJet4; ++i) page[header::kPassword + i] = mask[i % 4];
  } else {
    put_u16(&page[header::kSortOrderJet3], static_cast<std::uint16_t>(sort_order));
    std::memset(&page[header::kPassword], 0, kPasswordJet3);
  }
  const std::size_t length = jet4 ? header::kMaskLengthJet4 : header::kMaskLengthJet3;
  rc4_apply(header::kMaskKey, sizeof header::kMaskKey, page.data() + header::kMaskStart, length);
  return page;
}

}  // namespace mervane::jet
