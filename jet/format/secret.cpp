#include "jet/format/secret.h"

namespace mervane::jet {

// Writes through a volatile pointer, which the compiler may not prove dead
// and drop as it may a memset before a free.
void wipe(void* data, std::size_t length) {
  volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
  for (std::size_t i = 0; i < length; ++i) p[i] = 0;
}

}  // namespace mervane::jet
