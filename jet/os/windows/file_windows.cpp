// The engine's OS layer on Windows: handles from CreateFileW (UTF-8 paths
// converted to UTF-16), reads and writes at offsets through OVERLAPPED,
// FlushFileBuffers, whole-file LockFileEx locks, MoveFileExW for the final
// rename. An Exclusive open takes share mode 0, so the system itself
// refuses it while another program has the file open, and refuses every
// other program while it lasts.
#include <windows.h>

#include <algorithm>

#include "jet/os/file.h"
#include "jet/os/windows/exclusive_opens.h"
#include "jet/os/windows/wide_text.h"
#include "jet/os/windows/windows_error.h"

namespace mervane::jet::os {
namespace {

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t value_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// One ReadFile or WriteFile moves at most this much (its count is 32-bit).
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// A lock from offset 0 over every byte the file could ever have.
bool lock_everything(HANDLE handle, DWORD flags) {
  OVERLAPPED from_start = at_offset(0);
  return ::LockFileEx(handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from_start) != 0;
}

void unlock_everything(HANDLE handle) {
  OVERLAPPED from_start = at_offset(0);
  ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &from_start);
}

std::optional<FileIdentity> identity_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The identity of the file `path` names, through an open that asks for no
// access to its data: such an open passes every share mode.
std::optional<FileIdentity> identity_at(const std::wstring& path) {
  const HANDLE probe = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = identity_of(probe);
  ::CloseHandle(probe);
  return identity;
}

DWORD share_mode(File::Access access, File::Sharing sharing) {
  if (sharing == File::Sharing::Exclusive) return 0;
  // A reader lets others read, write and rename, as a POSIX reader does; a
  // writer lets others read and write, the shared open of Jet programs.
  return access == File::Access::Read ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                      : FILE_SHARE_READ | FILE_SHARE_WRITE;
}

// A folder cannot be opened as a file; it is told apart from a missing or
// forbidden one by its attributes.
bool names_a_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::error_code not_a_regular_file() { return std::make_error_code(std::errc::invalid_argument); }

std::error_code held_by_other() { return std::make_error_code(std::errc::device_or_resource_busy); }

File::~File() {
  std::error_code ignored;
  close(ignored);
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    std::error_code ignored;
    close(ignored);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File File::open_existing(const std::string& path, Access access, std::error_code& ec, Sharing sharing) {
  const std::wstring wide = wide_from_utf8(path, ec);
  if (ec) return File();
  const bool writable = access == Access::ReadWrite;
  const DWORD wanted = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
  HANDLE handle = ::CreateFileW(wide.c_str(), wanted, share_mode(access, sharing), nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && names_a_folder(wide)) {
      ec = not_a_regular_file();
      return File();
    }
    std::optional<FileIdentity> identity;
    std::optional<HANDLE> shared;
    if (error == ERROR_SHARING_VIOLATION && sharing == Sharing::Shared && (identity = identity_at(wide)))
      shared = duplicate_exclusive_open(*identity, writable);
    if (!shared) {
      ec = windows_error(error);
      return File();
    }
    handle = *shared;
  }
  File file(value_of(handle));
  // Devices (NUL, COM1, a console) and pipes open like files but are none.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ec = not_a_regular_file();
    return File();
  }
  if (sharing == Sharing::Exclusive) {
    const std::optional<FileIdentity> identity = identity_of(handle);
    if (!identity) {
      ec = last_windows_error();
      return File();
    }
    remember_exclusive_open(handle, *identity, writable);
  }
  return file;
}

File File::create_new(const std::string& path, unsigned /*mode*/, std::error_code& ec) {
  const std::wstring wide = wide_from_utf8(path, ec);
  if (ec) return File();
  // CREATE_NEW fails on any existing name, a link included, and follows none.
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ec = last_windows_error();
    return File();
  }
  return File(value_of(handle));
}

std::uint64_t File::size(std::error_code& ec) const {
  ec.clear();
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(handle_), &size)) {
    ec = last_windows_error();
    return 0;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

FileIdentity File::identity(std::error_code& ec) const {
  ec.clear();
  const std::optional<FileIdentity> identity = identity_of(handle_of(handle_));
  if (!identity) ec = last_windows_error();
  return identity.value_or(FileIdentity{});
}

unsigned File::permissions(std::error_code& ec) const {
  ec.clear();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle_of(handle_), &info)) {
    ec = last_windows_error();
    return 0;
  }
  return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u;
}

std::size_t File::read_at(std::uint64_t offset, void* out, std::size_t length, std::error_code& ec) const {
  ec.clear();
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < length) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min(length - done, kMaxTransfer));
    if (!::ReadFile(handle_of(handle_), bytes + done, asked, &got, &where)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_HANDLE_EOF) ec = windows_error(error);
      break;
    }
    if (got == 0) break;  // the end of the file
    done += got;
  }
  return done;
}

void File::write_at(std::uint64_t offset, const void* data, std::size_t length, std::error_code& ec) {
  ec.clear();
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < length) {
    OVERLAPPED where = at_offset(offset + done);
    DWORD put = 0;
    const DWORD asked = static_cast<DWORD>(std::min(length - done, kMaxTransfer));
    if (!::WriteFile(handle_of(handle_), bytes + done, asked, &put, &where)) {
      ec = last_windows_error();
      return;
    }
    if (put == 0) {
      ec = std::make_error_code(std::errc::no_space_on_device);
      return;
    }
    done += put;
  }
}

void File::sync(std::error_code& ec) {
  ec.clear();
  if (!::FlushFileBuffers(handle_of(handle_))) ec = last_windows_error();
}

// Windows writes back on its own schedule; FlushFileBuffers waits for it.
void File::start_writeback() {}

LockOutcome File::lock_whole_file(bool exclusive, std::error_code& ec) {
  ec.clear();
  const HANDLE handle = handle_of(handle_);
  if (lock_everything(handle, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0)) return LockOutcome::Taken;
  const DWORD error = ::GetLastError();
  if (error != ERROR_LOCK_VIOLATION && error != ERROR_SHARING_VIOLATION) {
    ec = windows_error(error);
    return LockOutcome::HeldByOther;
  }
  // A shared lock is refused only by another's exclusive one.
  if (exclusive && lock_everything(handle, 0)) {
    unlock_everything(handle);
    return LockOutcome::HeldByOther;
  }
  return LockOutcome::HeldExclusivelyByOther;
}

bool File::locked_by_other(std::error_code& ec) const {
  ec.clear();
  const HANDLE handle = handle_of(handle_);
  if (lock_everything(handle, LOCKFILE_EXCLUSIVE_LOCK)) {
    unlock_everything(handle);
    return false;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) return true;
  ec = windows_error(error);
  return false;
}

OtherOpens File::other_opens() const {
  return is_exclusive_open(handle_of(handle_)) ? OtherOpens::None : OtherOpens::Unknown;
}

void File::close(std::error_code& ec) {
  ec.clear();
  if (handle_ < 0) return;
  const HANDLE handle = handle_of(handle_);
  handle_ = -1;
  forget_exclusive_open(handle);
  if (!::CloseHandle(handle)) ec = last_windows_error();
}

PathKind path_kind(const std::string& path, std::error_code& ec) {
  const std::wstring wide = wide_from_utf8(path, ec);
  if (ec) return PathKind::Missing;
  // Opened without access to the data (passing every share mode) and with
  // backup semantics (so folders open too), following links to their target.
  const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const std::error_code error = last_windows_error();
    if (error != std::errc::no_such_file_or_directory) ec = error;
    return PathKind::Missing;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  const DWORD type = ::GetFileType(handle);
  if (!known) ec = last_windows_error();
  ::CloseHandle(handle);
  if (!known) return PathKind::Missing;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Directory;
  return type == FILE_TYPE_DISK ? PathKind::RegularFile : PathKind::Other;
}

bool name_taken(const std::string& path) {
  std::error_code ec;
  const std::wstring wide = wide_from_utf8(path, ec);
  // Attributes are those of a link itself, not of its target.
  return !ec && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void remove_file(const std::string& path, std::error_code& ec) {
  const std::wstring wide = wide_from_utf8(path, ec);
  if (ec) return;
  if (!::DeleteFileW(wide.c_str())) ec = last_windows_error();
}

void rename_no_replace(const std::string& from, const std::string& to, std::error_code& ec) {
  const std::wstring wide_from = wide_from_utf8(from, ec);
  if (ec) return;
  const std::wstring wide_to = wide_from_utf8(to, ec);
  if (ec) return;
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` is refused
  // (ERROR_ALREADY_EXISTS); write-through returns once the new name is on disk.
  if (!::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH)) ec = last_windows_error();
}

// MoveFileExW's write-through already put the rename on disk.
void sync_folder(const std::string& /*folder*/, std::error_code& ec) { ec.clear(); }

}  // namespace mervane::jet::os
