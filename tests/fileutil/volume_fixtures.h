#pragma once
// Helpers of the disk, volume and drive tests: a small tmpfs mounted for the
// test (a RAM-disk "drive" of known size) and the answers of stat(1), an
// independent reader of statvfs.

#include <QFile>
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

// The mount points of this machine's mount table (/proc/self/mounts, its
// "\040"-style escapes undone), as this process sees them: in a chroot or a
// container "/" may be none of them.
inline QStringList mountTablePoints() {
  QFile table(QStringLiteral("/proc/self/mounts"));
  QStringList points;
  if (!table.open(QIODevice::ReadOnly)) return points;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 2) continue;
    QByteArray point = fields[1];
    for (qsizetype at = point.indexOf('\\'); at >= 0 && at + 3 < point.size(); at = point.indexOf('\\', at + 1))
      point.replace(at, 4, QByteArray(1, static_cast<char>(point.mid(at + 1, 3).toInt(nullptr, 8))));
    points << QFile::decodeName(point);
  }
  return points;
}

// Whether some mount of the table holds `path` (an absolute path).
inline bool mountTableHolds(const QString& path) {
  for (const QString& point : mountTablePoints())
    if (point == QStringLiteral("/") || path == point || path.startsWith(point + QLatin1Char('/'))) return true;
  return false;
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
