// Copies and replacements with Windows' own guarantees: the new file is
// written beside its destination under a name only this program makes,
// held with share mode 0 while it is written, flushed, given the
// attributes it is to carry, and only then given the destination's name by
// MoveFileExW with MOVEFILE_WRITE_THROUGH (which returns once the rename is
// on the disk). The destination's name shows the old file or the whole new
// one, never a half copy.
#include "jet/os/windows/exclusive_opens.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "platform/windows/windows_paths.h"

#include <QDir>
#include <QRandomGenerator>
#include <optional>
#include <vector>
#include <windows.h>

namespace platform {
namespace {

using detail::wide;

constexpr char kStagedMarker[] = ".mervane-";
constexpr int kStagedRandomLength = 6;
constexpr DWORD kChunk = 1u << 20;
constexpr std::uint64_t kProgressStretch = std::uint64_t{16} << 20;

CopyResult copyFailed(DWORD error, const QString& what, const QString& path) {
  return CopyResult::failed(static_cast<int>(error),
                            QStringLiteral("%1 \"%2\": %3.").arg(what, path, detail::windowsErrorText(error)));
}

CopyResult copyRefused(const QString& description) { return CopyResult::refused(description); }

QString stagedNamePrefix(const QString& destinationName) {
  return QLatin1Char('.') + destinationName + QLatin1String(kStagedMarker);
}

QString randomPart() {
  static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  QString part;
  for (int i = 0; i < kStagedRandomLength; ++i)
    part += letters.at(QRandomGenerator::system()->bounded(static_cast<int>(letters.size())));
  return part;
}

QString joined(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder + name
                                                                                 : folder + kSep + name;
}

// The new file beside `destination`: created exclusively, shared with no
// one while it is written; deleted unless it was given its name.
class StagedCopy {
 public:
  explicit StagedCopy(const QString& destination) : destination_(destination) {
    const QString folder = detail::folderOf(destination);
    const QString prefix = stagedNamePrefix(detail::lastComponent(destination));
    for (int attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
      path_ = joined(folder, prefix + randomPart());
      handle_ = ::CreateFileW(wide(path_).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      error_ = handle_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
      if (error_ != ERROR_FILE_EXISTS) break;
    }
  }
  ~StagedCopy() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (!committed_ && !path_.isEmpty() && error_ == 0) ::DeleteFileW(wide(path_).c_str());
  }
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  DWORD error() const { return error_; }
  HANDLE handle() const { return handle_; }
  const QString& path() const { return path_; }

  // Flushes the file, closes it, sets `attributes` and gives it the
  // destination's name (over what is there when `replace`). 0, or the
  // error of the step that failed; the destination is then as it was.
  DWORD commit(bool replace, DWORD attributes) {
    if (!::FlushFileBuffers(handle_)) return ::GetLastError();
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!::SetFileAttributesW(wide(path_).c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
      return ::GetLastError();
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(wide(path_).c_str(), wide(destination_).c_str(), flags)) {
      const DWORD error = ::GetLastError();
      ::SetFileAttributesW(wide(path_).c_str(), FILE_ATTRIBUTE_NORMAL);  // so the destructor can delete it
      return error;
    }
    committed_ = true;
    return 0;
  }

 private:
  QString destination_;
  QString path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
  bool committed_ = false;
};

// Copies every byte of `from` to `to`, telling `progress` how far it got;
// 0, or the error of the read or write.
DWORD copyContents(HANDLE from, HANDLE to, const CopyProgress& progress) {
  const auto tellProgress = [&progress](std::uint64_t done, std::uint64_t size) {
    if (progress) progress(done, size);
  };
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(from, &size)) return ::GetLastError();
  const auto total = static_cast<std::uint64_t>(size.QuadPart);
  std::vector<char> buffer(kChunk);
  std::uint64_t done = 0;
  std::uint64_t nextTell = kProgressStretch;
  tellProgress(0, total);
  for (;;) {
    // Read at an offset of its own: the source may be a duplicate of the
    // run's own open (openSource), whose file position is not ours to move.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    at.OffsetHigh = static_cast<DWORD>(done >> 32);
    DWORD read = 0;
    if (!::ReadFile(from, buffer.data(), kChunk, &read, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return ::GetLastError();
    }
    if (read == 0) break;
    DWORD written = 0;
    if (!::WriteFile(to, buffer.data(), read, &written, nullptr)) return ::GetLastError();
    if (written != read) return ERROR_DISK_FULL;
    done += read;
    if (done >= nextTell) {
      tellProgress(done, total);
      nextTell = done + kProgressStretch;
    }
  }
  tellProgress(done, total);
  return 0;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle), error_(handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  DWORD error() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

// The file's identity through an open that asks for no access to its data:
// such an open passes every share mode.
std::optional<mervane::jet::os::FileIdentity> heldIdentity(const QString& path) {
  const Handle probe(::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!probe.valid() || !::GetFileInformationByHandle(probe.get(), &info)) return std::nullopt;
  return mervane::jet::os::FileIdentity{info.dwVolumeSerialNumber,
                                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The source, opened for reading (others may read it too). A database the
// run itself holds with share mode 0 refuses every second open, this
// process's own too; it is read through a duplicate of the run's own handle.
Handle openSource(const QString& path) {
  const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION) return Handle(file);
  if (const std::optional<mervane::jet::os::FileIdentity> identity = heldIdentity(path))
    if (const std::optional<HANDLE> held = mervane::jet::os::duplicate_exclusive_open(*identity, false))
      return Handle(*held);
  ::SetLastError(ERROR_SHARING_VIOLATION);
  return Handle(INVALID_HANDLE_VALUE);
}

bool isPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The refusal of a destination that may not be overwritten, or nothing
// when the copy may go ahead.
std::optional<CopyResult> destinationRefusal(const QString& destination, bool failIfExists) {
  const DWORD bits = ::GetFileAttributesW(wide(destination).c_str());
  if (bits == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  const auto refused = [&](const QString& why) {
    return copyRefused(QStringLiteral("Could not copy to \"%1\": it %2").arg(destination, why));
  };
  if (failIfExists) return refused(QStringLiteral("exists already."));
  if (bits & FILE_ATTRIBUTE_DIRECTORY) return refused(QStringLiteral("is a folder."));
  if (bits & FILE_ATTRIBUTE_READONLY) return refused(QStringLiteral("is read-only."));
  if (isLockedByOtherProcess(destination)) return refused(QStringLiteral("is in use by another program."));
  return std::nullopt;
}

// The attributes a replacement carries: the target's, but never the
// read-only bit's absence or presence being changed by the copy.
DWORD keptAttributes(DWORD bits) {
  return bits & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
}

// The target as a replacement finds it: a plain file, not a folder, a
// device or a reparse point, with its attribute bits; the answer copied
// means it is one.
CopyResult readTarget(const QString& target, DWORD& attributes) {
  attributes = ::GetFileAttributesW(wide(target).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return copyFailed(::GetLastError(), QStringLiteral("Could not read"), target);
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
    return copyRefused(QStringLiteral("\"%1\" is not a file that can be replaced.").arg(target));
  if (attributes & FILE_ATTRIBUTE_READONLY)
    return copyRefused(QStringLiteral("\"%1\" is read-only and cannot be replaced.").arg(target));
  return CopyResult::done();
}

// The answer copied means the target is still the file it was.
CopyResult stillUnchanged(const QString& target, const std::optional<FileIdentity>& unchanged) {
  if (!unchanged || fileIdentity(target) == unchanged) return CopyResult::done();
  return copyRefused(QStringLiteral("\"%1\" was changed by another program meanwhile; it stays as it is.").arg(target));
}

}  // namespace

CopyResult copyFile(const QString& source, const QString& destination, bool failIfExists,
                    const CopyProgress& progress) {
  const Handle from = openSource(source);
  if (!from.valid()) return copyFailed(from.error(), QStringLiteral("Could not read"), source);
  if (!isPlainFile(from.get()))
    return copyRefused(QStringLiteral("\"%1\" is not a file that can be copied.").arg(source));
  if (auto refusal = destinationRefusal(destination, failIfExists)) return *refusal;
  BY_HANDLE_FILE_INFORMATION info{};
  ::GetFileInformationByHandle(from.get(), &info);

  StagedCopy staged(destination);
  if (staged.error() != 0) return copyFailed(staged.error(), QStringLiteral("Could not create the copy"), destination);
  if (const DWORD error = copyContents(from.get(), staged.handle(), progress))
    return copyFailed(error, QStringLiteral("Could not write the copy"), destination);
  if (!::SetFileTime(staged.handle(), nullptr, nullptr, &info.ftLastWriteTime))
    return copyFailed(::GetLastError(), QStringLiteral("Could not set the time of the copy"), destination);
  if (const DWORD error = staged.commit(!failIfExists, keptAttributes(info.dwFileAttributes)))
    return copyFailed(error, QStringLiteral("Could not put the copy in place at"), destination);
  return CopyResult::done();
}

int flushFile(const QString& path) {
  const Handle file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return static_cast<int>(file.error());
  return ::FlushFileBuffers(file.get()) ? 0 : static_cast<int>(::GetLastError());
}

// A folder's entries need no flush of their own here.
int flushFileContents(const QString& path) { return flushFile(path); }

CopyResult copyIntoPlace(const QString& source, const QString& target, const std::optional<FileIdentity>& unchanged,
                         const CopyProgress& progress) {
  const QString file = resolvedPath(target);
  DWORD attributes = 0;
  if (CopyResult read = readTarget(file, attributes); !read) return read;
  const Handle from = openSource(source);
  if (!from.valid()) return copyFailed(from.error(), QStringLiteral("Could not read"), source);
  StagedCopy staged(file);
  if (staged.error() != 0) return copyFailed(staged.error(), QStringLiteral("Could not create the copy"), file);
  if (const DWORD error = copyContents(from.get(), staged.handle(), progress))
    return copyFailed(error, QStringLiteral("Could not write the copy"), file);
  if (CopyResult same = stillUnchanged(file, unchanged); !same) return same;
  if (const DWORD error = staged.commit(true, keptAttributes(attributes)))
    return copyFailed(error, QStringLiteral("Could not put the copy in place at"), file);
  return CopyResult::done();
}

CopyResult moveIntoPlace(const QString& source, const QString& target, const std::optional<FileIdentity>& unchanged,
                         const CopyProgress& progress) {
  const QString file = resolvedPath(target);
  // A rename works within one volume only. The volume is told by its root,
  // not by its serial number: two volumes may report one serial (a cloned
  // disk, or wine's drives on file systems that keep none), and a volume
  // that gives none reports 0.
  if (!sameVolume(source, file)) return copyIntoPlace(source, target, unchanged, progress);
  DWORD attributes = 0;
  if (CopyResult read = readTarget(file, attributes); !read) return read;
  if (const int error = flushFile(source))
    return copyFailed(static_cast<DWORD>(error), QStringLiteral("Could not write"), source);
  const DWORD kept = keptAttributes(attributes);
  if (!::SetFileAttributesW(wide(source).c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL))
    return copyFailed(::GetLastError(), QStringLiteral("Could not set the attributes of"), source);
  if (CopyResult same = stillUnchanged(file, unchanged); !same) return same;
  if (!::MoveFileExW(wide(source).c_str(), wide(file).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return copyFailed(::GetLastError(), QStringLiteral("Could not put the copy in place at"), file);
  return CopyResult::done();
}

QString stagedCopyName(const QString& destinationName) {
  return stagedNamePrefix(destinationName) + QString(kStagedRandomLength, QLatin1Char('X'));
}

QStringList unfinishedCopies(const QString& destination) {
  const QString folder = detail::folderOf(destination);
  const QString prefix = stagedNamePrefix(detail::lastComponent(destination));
  QStringList found;
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    if (!name.startsWith(prefix) || name.size() != prefix.size() + kStagedRandomLength) continue;
    const QString path = joined(folder, name);
    // A copy a live process is writing is held with share mode 0; one whose
    // process is gone opens.
    const Handle probe(::CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (probe.valid() && isPlainFile(probe.get())) found.append(path);
  }
  return found;
}

}  // namespace platform
