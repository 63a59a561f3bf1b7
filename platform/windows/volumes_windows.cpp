// Drives on Windows, from the calls that describe them:
// GetLogicalDriveStringsW for the roots, GetDriveTypeW for their kind,
// GetVolumeInformationW for label, serial number, file system and name
// limit, GetDiskFreeSpaceExW and GetDiskFreeSpaceW for the sizes.
#include "platform/volumes.h"
#include "platform/windows/windows_paths.h"

#include <QDir>
#include <windows.h>

namespace platform {
namespace {

bool isAbsolute(const QString& path) {
  return (path.size() >= 3 && path.at(1) == QLatin1Char(':') &&
          (path.at(2) == QLatin1Char('/') || path.at(2) == QLatin1Char('\\'))) ||
         path.startsWith(QStringLiteral("//")) || path.startsWith(QStringLiteral("\\\\"));
}

// The root ("C:\") of the volume that holds `path`; empty when none does.
std::wstring rootOf(const QString& path) {
  if (!isAbsolute(path)) return {};
  wchar_t root[MAX_PATH + 1];
  if (!::GetVolumePathNameW(detail::wide(path).c_str(), root, MAX_PATH + 1)) return {};
  return root;
}

struct VolumeInformation {
  QString label;
  QString fileSystem;
  DWORD serial = 0;
  DWORD nameLimit = 0;
};

std::optional<VolumeInformation> informationOf(const std::wstring& root) {
  wchar_t label[MAX_PATH + 1] = {};
  wchar_t fileSystem[MAX_PATH + 1] = {};
  VolumeInformation info;
  DWORD flags = 0;
  if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &info.serial, &info.nameLimit, &flags,
                               fileSystem, MAX_PATH + 1))
    return std::nullopt;
  info.label = QString::fromWCharArray(label);
  info.fileSystem = QString::fromWCharArray(fileSystem);
  return info;
}

MountEntry entryFor(const std::wstring& root) {
  MountEntry entry;
  entry.mountPoint = QDir::fromNativeSeparators(QString::fromStdWString(root));
  entry.source = QString::fromStdWString(root);
  if (const std::optional<VolumeInformation> info = informationOf(root)) {
    entry.fsType = info->fileSystem;
    entry.deviceId = QString::number(info->serial, 16).toUpper();
  }
  return entry;
}

}  // namespace

std::vector<MountEntry> mountTable() {
  wchar_t buffer[1024] = {};
  const DWORD length = ::GetLogicalDriveStringsW(1023, buffer);
  std::vector<MountEntry> entries;
  for (const wchar_t* root = buffer; root < buffer + length && *root; root += wcslen(root) + 1)
    entries.push_back(entryFor(root));
  return entries;
}

std::optional<MountEntry> volumeOf(const QString& path) {
  const std::wstring root = rootOf(path);
  if (root.empty()) return std::nullopt;
  return entryFor(root);
}

std::optional<VolumeSpace> volumeSpace(const QString& path) {
  const std::wstring root = rootOf(path);
  if (root.empty()) return std::nullopt;
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  ULARGE_INTEGER available{}, total{}, free{};
  if (!::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) return std::nullopt;
  if (!::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
    return std::nullopt;
  VolumeSpace space;
  space.fragmentSize = std::uint64_t(sectorsPerCluster) * bytesPerSector;
  if (space.fragmentSize == 0) return std::nullopt;
  space.totalBlocks = total.QuadPart / space.fragmentSize;
  space.freeBlocks = free.QuadPart / space.fragmentSize;
  space.availableBlocks = available.QuadPart / space.fragmentSize;
  if (const std::optional<VolumeInformation> info = informationOf(root)) space.serial = info->serial;
  return space;
}

QString volumeSpaceFailure(const QString& path) {
  if (!isAbsolute(path)) return QStringLiteral("\"%1\" is not a full path, so it names no drive.").arg(path);
  const std::wstring root = rootOf(path);
  ULARGE_INTEGER available{}, total{}, free{};
  if (!root.empty() && ::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) return QString();
  return QStringLiteral("Could not measure the free space of \"%1\": %2.")
      .arg(path, detail::windowsErrorText(::GetLastError()));
}

bool sameVolume(const QString& first, const QString& second) {
  const std::wstring a = rootOf(first);
  return !a.empty() && QString::fromStdWString(a).compare(QString::fromStdWString(rootOf(second)),
                                                          Qt::CaseInsensitive) == 0;
}

int fileNameLimit(const QString& folder) {
  constexpr int kUsualLimit = 255;
  const std::optional<VolumeInformation> info = informationOf(rootOf(folder));
  return info && info->nameLimit > 0 ? static_cast<int>(info->nameLimit) : kUsualLimit;
}

QString volumeLabel(const MountEntry& volume) {
  const std::optional<VolumeInformation> info = informationOf(detail::wide(volume.mountPoint));
  return info ? info->label : QString();
}

bool isRealFileSystem(const MountEntry& volume) {
  const UINT type = ::GetDriveTypeW(detail::wide(volume.mountPoint).c_str());
  return type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR;
}

std::vector<MountEntry> realVolumes() {
  std::vector<MountEntry> volumes = mountTable();
  std::erase_if(volumes, [](const MountEntry& e) { return !isRealFileSystem(e); });
  return volumes;
}

DriveType driveTypeOf(const MountEntry& volume) {
  // GetDriveTypeW numbers its answers as DriveType does.
  return static_cast<DriveType>(::GetDriveTypeW(detail::wide(volume.mountPoint).c_str()));
}

}  // namespace platform
