// Jet's page encoding: RC4 keyed by the database key XOR the page number,
// as 4 little-endian bytes. The same keystream encodes and decodes.
#include "jet/format/page_codec.h"

#include "jet/format/format.h"
#include "jet/format/rc4.h"

namespace mervane::jet {
namespace {

class DatabaseKeyCodec final : public PageCodec {
 public:
  explicit DatabaseKeyCodec(std::uint32_t key) : key_(key) {}
  void decode(std::uint32_t number, std::span<std::uint8_t> page) const override { apply(number, page); }
  void encode(std::uint32_t number, std::span<std::uint8_t> page) const override { apply(number, page); }
  std::string description() const override { return "RC4 under the database key"; }

 private:
  void apply(std::uint32_t number, std::span<std::uint8_t> page) const {
    std::uint8_t key[4];
    put_u32(key, key_ ^ number);
    rc4_apply(key, sizeof key, page.data(), page.size());
  }
  std::uint32_t key_;
};

}  // namespace

std::shared_ptr<const PageCodec> make_database_key_codec(std::uint32_t database_key) {
  return std::make_shared<DatabaseKeyCodec>(database_key);
}

}  // namespace mervane::jet
