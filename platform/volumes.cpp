// Volumes on POSIX: the mount table, statvfs, labels and drive types.

#include "platform/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "core/fault_injection.h"
#include <unistd.h>

namespace platform {

namespace {

const QString kMountInfo = QStringLiteral("/proc/self/mountinfo");
const QString kLabelDir = QStringLiteral("/dev/disk/by-label");

// The mount table writes blanks, tabs, newlines and backslashes in mount
// points as "\ooo" octal escapes.
QString decodeOctalEscapes(const QByteArray& field) {
  // Decodes into bytes, not characters, because one UTF-8 character may come from several escapes:
  // "\303\244" must become two bytes before fromUtf8 can read them as one letter.
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    const QByteArray digits = field.mid(i + 1, 3);
    bool ok = false;
    const int code = digits.toInt(&ok, 8);
    // All three digits must be there and be octal, otherwise the backslash is kept as plain text.
    // For "a\040b" the digits "040" give 32, a blank, and the result is "a b". The 3 added to i
    // skips the digits, and the loop's own step skips the backslash.
    if (field[i] == '\\' && digits.size() == 3 && ok) {
      out.append(static_cast<char>(code));
      i += 3;
    } else {
      out.append(field[i]);
    }
  }
  return QString::fromUtf8(out);
}

// udev names label links with "\xHH" escapes for unsafe characters.
QString decodeHexEscapes(const QString& name) {
  const QByteArray raw = name.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QByteArray digits = raw.mid(i + 2, 2);
    bool ok = false;
    const int code = digits.toInt(&ok, 16);
    // Same scheme as decodeOctalEscapes, but the "x" has to be checked too, so the two digits
    // start at i + 2. "My\x20Disk" becomes "My Disk"; an incomplete escape stays as written.
    if (raw[i] == '\\' && raw.mid(i + 1, 1) == "x" && digits.size() == 2 && ok) {
      out.append(static_cast<char>(code));
      i += 3;
    } else {
      out.append(raw[i]);
    }
  }
  return QString::fromUtf8(out);
}

// Parses one mountinfo line: "id parent major:minor root mountpoint options
// [optional fields...] - fstype source superoptions".
std::optional<MountEntry> parseMountLine(const QByteArray& line) {
  const QList<QByteArray> fields = line.split(' ');
  const qsizetype separator = fields.indexOf(QByteArray("-"));
  // Six fixed fields (0 to 5) come before the "-", and the number of optional ones varies, so the
  // type and source are counted from the separator. In "36 35 98:0 / /mnt rw - ext4 /dev/sda1 rw"
  // the separator is 6, the type is field 7 and the source field 8. Anything shorter, such as an
  // empty line, gives nothing.
  if (fields.size() < 5 || separator < 6 || separator + 2 >= fields.size()) return std::nullopt;
  MountEntry entry;
  entry.deviceId = QString::fromLatin1(fields[2]);
  entry.mountPoint = decodeOctalEscapes(fields[4]);
  entry.fsType = QString::fromUtf8(fields[separator + 1]);
  entry.source = decodeOctalEscapes(fields[separator + 2]);
  return entry;
}

// True when `path` lies in the folder `mountPoint` or is that folder.
bool liesWithin(const QString& path, const QString& mountPoint) {
  // The root needs its own case: adding a slash to it below would give "//", which no clean path
  // starts with.
  if (mountPoint == QLatin1String("/")) return true;
  // The added slash keeps the match to whole folder names, so "/mnt/data2" does not lie within
  // "/mnt/data".
  return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

// The path itself when it exists, else its nearest existing ancestor, with
// symbolic links resolved.
QString nearestExistingCanonical(const QString& path) {
  QString current = QDir::cleanPath(path);
  while (true) {
    // canonicalFilePath is empty for a path that does not exist, a dangling link included, and
    // that sends the loop one folder up. With only "/srv" existing, "/srv/a/b" is tried, then
    // "/srv/a", then "/srv" is returned.
    const QString canonical = QFileInfo(current).canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    if (current == QLatin1String("/")) return current;
    current = QFileInfo(current).path();
  }
}

// Empty when the file cannot be opened, so callers see a missing file and an empty one alike.
// Trimming drops the newline that would spoil a comparison with "1".
QString readFirstLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readLine()).trimmed();
}

bool isRemovableDevice(const QString& deviceId) {
  // The sysfs entry is a link named by "major:minor"; resolved, it leads into the device tree,
  // where a partition's folder lies inside its disk's folder. File systems without a block device
  // have no such link and count as not removable.
  const QString device =
      QFileInfo(QStringLiteral("/sys/dev/block/") + deviceId).canonicalFilePath();
  if (device.isEmpty()) return false;
  // A partition's "removable" flag lives on the disk that holds it.
  const QString disk = QFileInfo::exists(device + QStringLiteral("/partition"))
                           ? QFileInfo(device).path()
                           : device;
  return readFirstLine(disk + QStringLiteral("/removable")) == QLatin1String("1");
}

}  // namespace

std::vector<MountEntry> mountTable() {
  QFile file(kMountInfo);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<MountEntry> entries;
  // The piece after the last newline is empty; parseMountLine turns it down and the loop skips it.
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (const QByteArray& line : lines) {
    std::optional<MountEntry> entry = parseMountLine(line);
    if (!entry) continue;
    // A later mount on the same point hides the earlier one.
    std::erase_if(entries, [&](const MountEntry& e) { return e.mountPoint == entry->mountPoint; });
    // Added at the end even when it replaces an earlier entry, so a point mounted again takes the
    // place of its latest mount in the order.
    entries.push_back(*entry);
  }
  return entries;
}

std::optional<MountEntry> volumeOf(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
  // Mount points in the table have their links resolved, so the path must be resolved too before
  // the two can be compared.
  const QString canonical = nearestExistingCanonical(path);
  std::optional<MountEntry> best;
  for (const MountEntry& entry : mountTable()) {
    if (!liesWithin(canonical, entry.mountPoint)) continue;
    // The longest mount point that contains the path is the innermost one. For "/home/x" both "/"
    // and "/home" fit, and "/home" wins with 5 characters against 1.
    if (!best || entry.mountPoint.size() >= best->mountPoint.size()) best = entry;
  }
  return best;
}

namespace {

// statvfs through the test suite's fault plan: 0, or the errno.
int queryVolume(const QByteArray& native, struct statvfs& info) {
  if (const auto fault = mervane::faults::at(mervane::faults::Call::Space)) return fault->error;
  return ::statvfs(native.constData(), &info) == 0 ? 0 : errno;
}

}  // namespace

std::optional<VolumeSpace> volumeSpace(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
  const QByteArray native = QFile::encodeName(nearestExistingCanonical(path));
  struct statvfs info {};
  if (queryVolume(native, info) != 0) return std::nullopt;
  VolumeSpace space;
  space.fragmentSize = info.f_frsize;
  space.totalBlocks = info.f_blocks;
  space.freeBlocks = info.f_bfree;
  space.availableBlocks = info.f_bavail;
  space.serial = static_cast<std::uint32_t>(info.f_fsid & 0xFFFFFFFFu);
  return space;
}

QString volumeSpaceFailure(const QString& path) {
  if (!path.startsWith(QLatin1Char('/')))
    return QStringLiteral("\"%1\" is not a full path, so it names no drive.").arg(path);
  const QByteArray native = QFile::encodeName(nearestExistingCanonical(path));
  struct statvfs info {};
  const int err = queryVolume(native, info);
  if (err == 0) return QString();
  return QStringLiteral("Could not measure the free space of \"%1\": %2.")
      .arg(path, QString::fromLocal8Bit(std::strerror(err)));
}

bool sameVolume(const QString& first, const QString& second) {
  struct stat a {}, b {};
  // Compares device numbers instead of mount entries, so two bind mounts of one file system count
  // as the same volume. If either stat fails the answer is false.
  return ::stat(QFile::encodeName(nearestExistingCanonical(first)).constData(), &a) == 0 &&
         ::stat(QFile::encodeName(nearestExistingCanonical(second)).constData(), &b) == 0 &&
         a.st_dev == b.st_dev;
}

int fileNameLimit(const QString& folder) {
  constexpr int kUsualLimit = 255;
  const long limit = ::pathconf(QFile::encodeName(nearestExistingCanonical(folder)).constData(), _PC_NAME_MAX);
  // pathconf gives -1 both for an error and for "no fixed limit"; both fall back to the usual 255.
  return limit > 0 ? static_cast<int>(limit) : kUsualLimit;
}

QString volumeLabel(const MountEntry& volume) {
  if (!volume.source.startsWith(QLatin1String("/dev/"))) return {};
  // The source may itself be a link, as names under /dev/mapper often are. Both it and each label
  // link are resolved to the device node, so that they can be compared as text.
  const QString device = QFileInfo(volume.source).canonicalFilePath();
  if (device.isEmpty()) return {};
  const QDir labels(kLabelDir);
  // QDir::System is needed because the links lead to device nodes, which a plain listing leaves
  // out.
  const QStringList names = labels.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (QFileInfo(labels.filePath(name)).canonicalFilePath() == device) {
      return decodeHexEscapes(name);
    }
  }
  return {};
}

bool isRealFileSystem(const MountEntry& volume) {
  static const QSet<QString> kKernelInterfaces = {
      QStringLiteral("proc"),       QStringLiteral("sysfs"),     QStringLiteral("devtmpfs"),
      QStringLiteral("devpts"),     QStringLiteral("cgroup"),    QStringLiteral("cgroup2"),
      QStringLiteral("securityfs"), QStringLiteral("debugfs"),   QStringLiteral("tracefs"),
      QStringLiteral("configfs"),   QStringLiteral("fusectl"),   QStringLiteral("mqueue"),
      QStringLiteral("hugetlbfs"),  QStringLiteral("bpf"),       QStringLiteral("pstore"),
      QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
      QStringLiteral("nsfs"),       QStringLiteral("rpc_pipefs"), QStringLiteral("selinuxfs"),
  };
  // The type alone settles most cases; the mount point is checked next for general types such as
  // tmpfs, which hold data in one place and serve the kernel in another, for example at
  // "/sys/fs/cgroup".
  if (kKernelInterfaces.contains(volume.fsType)) return false;
  // Whatever is mounted below the kernel's own trees serves the kernel.
  for (const QLatin1String tree : {QLatin1String("/proc"), QLatin1String("/sys")}) {
    if (liesWithin(volume.mountPoint, tree)) return false;
  }
  return true;
}

std::vector<MountEntry> realVolumes() {
  std::vector<MountEntry> volumes = mountTable();
  std::erase_if(volumes, [](const MountEntry& e) { return !isRealFileSystem(e); });
  return volumes;
}

DriveType driveTypeOf(const MountEntry& volume) {
  static const QSet<QString> kRemote = {
      QStringLiteral("nfs"),  QStringLiteral("nfs4"),  QStringLiteral("cifs"),
      QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("sshfs"),
      QStringLiteral("fuse.sshfs"), QStringLiteral("9p"),
  };
  static const QSet<QString> kOptical = {QStringLiteral("iso9660"), QStringLiteral("udf")};
  static const QSet<QString> kRam = {QStringLiteral("tmpfs"), QStringLiteral("ramfs")};
  // The order matters: kernel file systems are sorted out first, then the type decides, and sysfs
  // is read only for what is left. An optical disc is thus reported as CD-ROM even though its
  // drive may also carry the removable flag.
  if (!isRealFileSystem(volume)) return kDriveUnknown;
  if (kRemote.contains(volume.fsType)) return kDriveRemote;
  if (kOptical.contains(volume.fsType)) return kDriveCdRom;
  if (kRam.contains(volume.fsType)) return kDriveRamDisk;
  if (isRemovableDevice(volume.deviceId)) return kDriveRemovable;
  // Also the answer for a type in none of the sets whose device has no readable removable flag.
  return kDriveFixed;
}

}  // namespace platform
