#pragma once
// The one error type of the system. Platform and engine operations that fail
// throw it; a procedure with an error trap catches it and reads its number and
// description (the "error state"). Engine errors use the Jet engine's
// well-known numbers where one fits (3343: unrecognised format, 3356: held
// exclusively by another user); platform errors use the runtime's numbers
// (53 file not found, 75 path/file access error, 76 path not found).
// Standard C++ only, so that jet/ can throw it without Qt.

#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mervane {

class Failure : public std::runtime_error {
 public:
  Failure(std::int32_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}

  std::int32_t number() const noexcept { return number_; }
  std::string description() const { return what(); }

 private:
  std::int32_t number_;
};

// Every error number of the system, in one place: the runtime's numbers
// for platform failures, the Jet engine's (and its OLE DB provider's) for
// engine failures.
namespace errnum {
inline constexpr std::int32_t kInvalidProcedureCall = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kInternalError = 51;
inline constexpr std::int32_t kBadFileNameOrNumber = 52;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kFileAlreadyExists = 58;
inline constexpr std::int32_t kDiskFull = 61;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kDiskNotReady = 71;
inline constexpr std::int32_t kPathFileAccess = 75;
inline constexpr std::int32_t kPathNotFound = 76;
inline constexpr std::int32_t kCannotCreateObject = 429;    // ActiveX component can't create object
inline constexpr std::int32_t kInvalidPicture = 481;
// Jet engine numbers.
inline constexpr std::int32_t kJetCannotOpen = 3051;        // file in use or no permission
inline constexpr std::int32_t kJetCouldNotLock = 3050;      // could not lock file: exclusive use not assured
inline constexpr std::int32_t kJetDiskFull = 3035;          // system resource / disk exceeded
inline constexpr std::int32_t kJetDiskOrNetwork = 3043;     // disk or network error
inline constexpr std::int32_t kJetNotFound = 3024;          // could not find file
inline constexpr std::int32_t kJetCorrupt = 3049;           // database corrupted
inline constexpr std::int32_t kJetExists = 3204;            // database already exists
inline constexpr std::int32_t kJetUnrecognised = 3343;      // unrecognised database format
inline constexpr std::int32_t kJetExclusiveByOther = 3356;  // opened exclusively by another user
inline constexpr std::int32_t kJetLockedByOther = 3045;     // already in use
inline constexpr std::int32_t kJetNoSuchTable = 3078;       // input table or query not found
inline constexpr std::int32_t kJetSyntax = 3131;            // syntax error in FROM clause / unsupported SQL
inline constexpr std::int32_t kJetNoSuchColumn = 3265;      // item not found in this collection
inline constexpr std::int32_t kJetNoCurrentRecord = 3021;   // no current record (BOF or EOF)
inline constexpr std::int32_t kJetDuplicateKey = 3022;      // duplicate values in a unique index
inline constexpr std::int32_t kJetBadAccount = 3029;        // not a valid account name or password
inline constexpr std::int32_t kJetBadPassword = 3031;       // not a valid password (an encrypted database)
inline constexpr std::int32_t kJetNotSupported = 3251;      // operation not supported for this type of object
inline constexpr std::int32_t kJetObjectClosed = 3420;      // object invalid or no longer set
inline constexpr std::int32_t kJetTypeMismatch = 3464;      // data type mismatch in criteria expression
inline constexpr std::int32_t kProviderObjectClosed = 3704; // operation not allowed when the object is closed
inline constexpr std::int32_t kProviderNotFound = 3706;     // provider cannot be found
}  // namespace errnum

// A read, write, flush, rename or space query that the system refused, or a
// read that ended early inside the length the file had when it was opened:
// the disk or the network failed, and nothing about the file's contents is
// known. It is never damage: whatever judges a database (the check, the
// salvage, a compaction's own checks) lets it pass, and the run that meets
// it stops before anything is replaced. Its number is 3035 for a full disk
// or quota, 3043 ("Disk or network error.") for anything else.
class IoFailure : public Failure {
 public:
  // `what` names the step ("Could not read 4096 bytes of"); the path, the
  // offset (for a read or a write at one) and the system's words follow.
  IoFailure(std::error_code error, const std::string& path, std::optional<std::uint64_t> offset,
            const std::string& what)
      : Failure(number_for(error), describe(error, path, offset, what)), error_(error), path_(path), offset_(offset) {}

  std::error_code error() const noexcept { return error_; }
  const std::string& path() const noexcept { return path_; }
  std::optional<std::uint64_t> offset() const noexcept { return offset_; }

  static bool disk_full(std::error_code error) {
    return error == std::errc::no_space_on_device || error == std::errc::file_too_large ||
           error.value() == kQuotaExceeded;
  }
  // What a read returning 0 before the length it was asked for reports.
  static std::error_code ended_early() { return std::make_error_code(std::errc::io_error); }

 private:
#ifdef EDQUOT
  static constexpr int kQuotaExceeded = EDQUOT;
#else
  static constexpr int kQuotaExceeded = -1;
#endif
  static std::int32_t number_for(std::error_code error) {
    return disk_full(error) ? errnum::kJetDiskFull : errnum::kJetDiskOrNetwork;
  }
  static std::string describe(std::error_code error, const std::string& path, std::optional<std::uint64_t> offset,
                              const std::string& what) {
    return std::string(disk_full(error) ? "The disk is full." : "Disk or network error.") + " " + what + " '" + path +
           "'" + (offset ? " at offset " + std::to_string(*offset) : std::string()) + ": " + error.message() + ".";
  }
  std::error_code error_;
  std::string path_;
  std::optional<std::uint64_t> offset_;
};

}  // namespace mervane
