#pragma once
// The millisecond counters of the waits: GetTickCount's 32-bit view, which
// decides whether a wait's end can be represented, and a 64-bit one that
// never wraps, on which the waits actually run.

#include <cstdint>

namespace formutil {

// Milliseconds since an arbitrary fixed point (the boot), never going back.
std::int64_t monotonicMilliseconds();

// GetTickCount read as a 32-bit signed number: the low 32 bits of
// monotonicMilliseconds(), which turn negative after about 24.8 days.
std::int32_t tickCount();

}  // namespace formutil
