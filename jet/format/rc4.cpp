/*
 * Shuffles a 256-byte state by the key, then XORs the stream it yields over the buffer in place; a
 * second call with the same key therefore restores the bytes.
 */
#include "jet/format/rc4.h"

#include <array>
#include <utility>

namespace mervane::jet {

void rc4_apply(const std::uint8_t* key, std::size_t key_length, std::uint8_t* data, std::size_t length) {
  std::array<std::uint8_t, 256> state;
  for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < state.size(); ++i) {
    // The key is repeated over the 256 steps; key_length must not be 0, being the divisor.
    j = static_cast<std::uint8_t>(j + state[i] + key[i % key_length]);
    std::swap(state[i], state[j]);
  }
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  for (std::size_t n = 0; n < length; ++n) {
    x = static_cast<std::uint8_t>(x + 1);
    y = static_cast<std::uint8_t>(y + state[x]);
    std::swap(state[x], state[y]);
    data[n] ^= state[static_cast<std::uint8_t>(state[x] + state[y])];
  }
}

}  // namespace mervane::jet
