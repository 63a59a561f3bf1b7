#pragma once
// Helpers of the disk, volume and drive tests: a small tmpfs mounted for the
// test (a RAM-disk "drive" of known size) and the answers of stat(1), an
// independent reader of statvfs.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "tests/platform/test_support.h"

namespace volume_fixtures {

// A 1 MiB tmpfs, or null where mounting is not permitted.
inline std::unique_ptr<testing_support::TmpfsMount> mountSmallTmpfs() {
  auto mount = std::make_unique<testing_support::TmpfsMount>("size=1m");
  if (!mount->mounted()) return nullptr;
  return mount;
}

// stat -f's figures of the file system holding `path`.
struct StatFs {
  double fragmentSize = 0, totalBlocks = 0, freeBlocks = 0;
  QString fsidHex;  // "%i": the file-system id in hexadecimal
  bool ok = false;
};

inline StatFs statFs(const QString& path) {
  QProcess stat;
  stat.start(QStringLiteral("stat"), {QStringLiteral("-f"), QStringLiteral("-c"),
                                      QStringLiteral("%S %b %f %i"), path});
  StatFs result;
  if (!stat.waitForFinished(10000) || stat.exitCode() != 0) return result;
  const QStringList parts = QString::fromLatin1(stat.readAllStandardOutput()).split(QLatin1Char(' '));
  if (parts.size() != 4) return result;
  result.fragmentSize = parts[0].toDouble();
  result.totalBlocks = parts[1].toDouble();
  result.freeBlocks = parts[2].toDouble();
  result.fsidHex = parts[3].trimmed();
  result.ok = true;
  return result;
}

}  // namespace volume_fixtures
