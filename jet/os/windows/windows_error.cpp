/*
 * Turns Win32 error numbers into std::error_code values that portable code can compare.
 * windows_error() maps the known groups to std::errc codes or held_by_other(), and gives any other
 * number to a private category whose message() asks the system for the text. last_windows_error()
 * reads the calling thread's last error, so it must run straight after the failing call, before
 * another Win32 call overwrites that number.
 */
#include "jet/os/windows/windows_error.h"

#include <windows.h>

#include <string>

#include "jet/os/file.h"

namespace mervane::jet::os {
namespace {

// Descriptions come from the system (FormatMessage), in its language.
class WindowsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    char* text = nullptr;
    // ALLOCATE_BUFFER makes the system allocate the text and store its address in text, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
    // arguments are passed.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length) : "Windows error " + std::to_string(code);
    if (text != nullptr) ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
      result.pop_back();
    return result;
  }
};

const WindowsCategory& windows_category() {
  // std::error_code equality compares categories by address, so there must be just one object.
  static const WindowsCategory category;
  return category;
}

}  // namespace

std::error_code windows_error(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return held_by_other();
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::make_error_code(std::errc::not_enough_memory);
    default:
      return {static_cast<int>(code), windows_category()};
  }
}

std::error_code last_windows_error() { return windows_error(::GetLastError()); }

}  // namespace mervane::jet::os
