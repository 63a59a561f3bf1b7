// clsDFInfo: disk space and volume information.
//
// On POSIX the "drive" of a path is the file system that holds it
// (platform/volumes.h); a path that is not absolute names no drive, and the
// query fails as it does on Windows for a network path. Where the Windows
// form writes a drive's root ("C:\"), this class writes the mount point with
// a final "/" ("/" itself for the root file system).

#include <QString>
#include <limits>
#include <optional>

#include "core/failure.h"
#include "fileutil/clsDFInfo.h"
#include "platform/volumes.h"

namespace {

// The largest byte count that the classic query's 32-bit arithmetic can
// hold; smaller drives report the classic figures.
constexpr double kClassicLimit = 2147483647.0;
// Width of the volume-name and file-system-name buffers of the Windows call;
// a failed query leaves them filled with blanks.
constexpr int kNameBufferLength = 260;

// Signed 32-bit product that fails, as the runtime's overflow does, when the
// result leaves the range.
std::int32_t checkedProduct(std::int64_t a, std::int64_t b) {
  const std::int64_t product = a * b;
  if (a > std::numeric_limits<std::int32_t>::max() ||
      b > std::numeric_limits<std::int32_t>::max() ||
      product > std::numeric_limits<std::int32_t>::max()) {
    throw mervane::Failure(mervane::errnum::kOverflow,
                           "Overflow: the disk's size does not fit the 32-bit classic query.");
  }
  return static_cast<std::int32_t>(product);
}

// The classic query's answer: clusters of one sector each, a sector being
// the file system's fragment size.
double classicBytes(std::uint64_t clusters, std::uint64_t bytesPerSector) {
  const std::int32_t sectorsPerCluster = 1;
  return checkedProduct(
      checkedProduct(static_cast<std::int64_t>(clusters), sectorsPerCluster),
      static_cast<std::int64_t>(bytesPerSector));
}

// The drive's root as this class writes it: the mount point with a final "/".
QString rootWithSeparator(const QString& mountPoint) {
  return mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
}

}  // namespace

bool clsDFInfo::Get_Disk_Space(QString strPath, double& dblTotalSpace, double& dblFreeSpace,
                               double& dblUsedSpace) {
  dblFreeSpace = 0;
  dblTotalSpace = 0;
  dblUsedSpace = 0;
  try {
    strPath = strPath.trimmed();
    if (strPath.isEmpty()) return false;

    // Extended query: 64-bit counters.
    std::optional<platform::VolumeSpace> space = platform::volumeSpace(strPath);
    lngLastResult = space ? 1 : 0;
    if (space) {
      dblTotalSpace = static_cast<double>(space->totalBlocks * space->fragmentSize);
      dblFreeSpace = static_cast<double>(space->freeBlocks * space->fragmentSize);
      dblUsedSpace = dblTotalSpace - dblFreeSpace;
    }
    if (dblTotalSpace >= kClassicLimit) return true;

    // Classic query: 32-bit figures, reached for small drives and failures.
    dblFreeSpace = 0;
    dblTotalSpace = 0;
    dblUsedSpace = 0;
    lngLastResult = 0;
    space = platform::volumeSpace(strPath);
    lngLastResult = space ? 1 : 0;
    if (!space) return false;
    dblFreeSpace = classicBytes(space->freeBlocks, space->fragmentSize);
    dblTotalSpace = classicBytes(space->totalBlocks, space->fragmentSize);
    dblUsedSpace = dblTotalSpace - dblFreeSpace;
    return true;
  } catch (const mervane::Failure&) {
    return false;  // the figures already set stay as they are
  }
}

QVariant clsDFInfo::Get_Volume_Info(QString& strDriveLtr, QString& strVolName,
                                    QString& strFileSysType, QString& strVolSN) {
  strVolName = QString(kNameBufferLength, QLatin1Char(' '));
  strFileSysType = QString(kNameBufferLength, QLatin1Char(' '));

  const std::optional<platform::MountEntry> volume = platform::volumeOf(strDriveLtr.trimmed());
  const std::optional<platform::VolumeSpace> space =
      volume ? platform::volumeSpace(volume->mountPoint) : std::nullopt;
  if (volume) strDriveLtr = rootWithSeparator(volume->mountPoint);
  lngLastResult = space ? 1 : 0;
  if (!space) return QVariant();

  strVolName = Remove_Nulls(platform::volumeLabel(*volume));
  if (strVolName.trimmed().isEmpty()) strVolName = QStringLiteral("No_Label");
  strFileSysType = Remove_Nulls(volume->fsType);

  const auto serial = static_cast<std::int32_t>(space->serial);
  const QString high = Hex_Pad(Hi_Word(serial) & 0xFFFF, 4, 4, true);
  const QString low = Hex_Pad(Lo_Word(serial) & 0xFFFF, 4, 4, true);
  strVolSN = (high + QLatin1Char('-') + low).toUpper();
  return QVariant();
}

std::int32_t clsDFInfo::Hi_Word(std::int32_t value) {
  return value >> 16;  // arithmetic shift: the high half keeps its sign
}

std::int32_t clsDFInfo::Lo_Word(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

QString clsDFInfo::Hex_Pad(std::int32_t lngHexValue, std::int16_t intPadCount,
                           std::int16_t intWidth, bool blnPadLeft) {
  if (intPadCount < 0 || intWidth < 0) {
    throw mervane::Failure(mervane::errnum::kInvalidProcedureCall, "Invalid procedure call: Hex_Pad needs a pad count and a width "
                              "of 0 or more.");
  }
  const QString digits =
      QString::number(static_cast<std::uint32_t>(lngHexValue), 16).toUpper();
  const QString zeros(intPadCount, QLatin1Char('0'));
  return blnPadLeft ? (zeros + digits).right(intWidth) : (digits + zeros).left(intWidth);
}
