/*
 * Derives both counters from one steady clock.
 */
#include "formutil/tick_count.h"

#include <chrono>

namespace formutil {

std::int64_t monotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int32_t tickCount() {
  // The unsigned step keeps the low 32 bits: 2147483648 becomes -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(monotonicMilliseconds()));
}

}  // namespace formutil
