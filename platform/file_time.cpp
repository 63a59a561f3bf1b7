// File times as the listing hands them out: 100-nanosecond ticks since
// 1601-01-01 UTC, the Windows FILETIME count, on every platform.
#include "platform/files.h"

#include <QDateTime>
#include <cstdint>

namespace platform {
namespace {

constexpr std::int64_t kEpochGapSeconds = 11644473600LL;  // 1601-01-01 to 1970-01-01
constexpr std::int64_t kTicksPerSecond = 10000000LL;

}  // namespace

FileTime toFileTime(const QDateTime& utc) {
  if (!utc.isValid()) return kUnknownTime;
  const std::int64_t msecs = utc.toMSecsSinceEpoch();
  return (msecs + kEpochGapSeconds * 1000) * (kTicksPerSecond / 1000);
}

QDateTime fromFileTime(FileTime time) {
  if (time == kUnknownTime) return QDateTime();
  const std::int64_t msecs = time / (kTicksPerSecond / 1000) - kEpochGapSeconds * 1000;
  return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

}  // namespace platform
