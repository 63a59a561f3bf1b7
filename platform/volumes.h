#pragma once
// Volumes ("drives") on POSIX. A drive is a mounted file system; its root is
// the mount point. The drive of a path is the file system that holds it (for
// a path that does not exist yet, the one that holds its nearest existing
// ancestor); a path that is not absolute names no drive.
//
// Sources: statvfs for sizes and the serial number, /proc/self/mountinfo for
// the mount table and file-system names, /dev/disk/by-label for labels and
// sysfs "removable" for removable media.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Drive-type codes, as GetDriveTypeA numbers them.
enum DriveType : std::int32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

// One line of the mount table.
struct MountEntry {
  QString mountPoint;  // absolute, no final "/" except for "/" itself
  QString fsType;      // "ext4", "tmpfs", "fuse.sshfs", ...
  QString source;      // "/dev/sda1", "server:/export", "tmpfs", ...
  QString deviceId;    // "major:minor"
};

// Sizes of a file system, in units of `fragmentSize` bytes.
struct VolumeSpace {
  std::uint64_t fragmentSize = 0;
  std::uint64_t totalBlocks = 0;      // f_blocks
  std::uint64_t freeBlocks = 0;       // f_bfree
  std::uint64_t availableBlocks = 0;  // f_bavail, the caller's share
  std::uint32_t serial = 0;           // low 32 bits of f_fsid
};

// The mount table, one entry per mount point (a point mounted over several
// times keeps its top-most mount), in the order of the table.
std::vector<MountEntry> mountTable();

// The file system that holds `path`, or nothing when `path` is not absolute
// or the mount table cannot be read.
std::optional<MountEntry> volumeOf(const QString& path);

// statvfs of the file system that holds `path`; nothing when `path` is not
// absolute or the query fails.
std::optional<VolumeSpace> volumeSpace(const QString& path);

// Why volumeSpace(path) gives nothing, in words: the path is not absolute,
// or the system's description of the failed query ("Permission denied").
QString volumeSpaceFailure(const QString& path);

// True when the two paths (or, for one that does not exist yet, its nearest
// existing folder) lie on the same file system: what one file takes there,
// the other cannot use.
bool sameVolume(const QString& first, const QString& second);

// The longest file name, in bytes, that the file system holding `folder`
// accepts (255 where it does not say).
int fileNameLimit(const QString& folder);

// The label of the mounted device, from /dev/disk/by-label; empty when the
// device has none (or is no block device).
QString volumeLabel(const MountEntry& volume);

// True for the file systems that hold data (disks, network shares, RAM
// disks), false for the kernel's interfaces (proc, sysfs, cgroup, ...).
bool isRealFileSystem(const MountEntry& volume);

// The mount points of the real file systems: the drive roots.
std::vector<MountEntry> realVolumes();

// The drive type of a volume, from its file-system type and sysfs
// "removable".
DriveType driveTypeOf(const MountEntry& volume);

}  // namespace platform
