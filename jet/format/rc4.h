#pragma once
// RC4 keystream applied in place. Jet masks part of its header page with it
// and, when a database key is set, encrypts every other page with it.
#include <cstddef>
#include <cstdint>

namespace mervane::jet {

void rc4_apply(const std::uint8_t* key, std::size_t key_length, std::uint8_t* data, std::size_t length);

}  // namespace mervane::jet
