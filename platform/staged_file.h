#pragma once
// Internal: a new file written beside the file it is to become, so that the
// destination's name shows either the old file or the whole new one, never a
// half copy.
//
// Its name is one that only this program makes: "." + the destination's
// name + ".mervane-" + six random letters and digits. It is created
// exclusively (nothing already there is ever opened or followed), readable
// and writable by its owner alone, and held under a flock lock until it has
// its final name, so that a sweep of leftovers (unfinishedCopies) passes by
// a copy that a live process is still writing. Deleted unless committed.

#include <QByteArray>
#include <QString>

namespace platform::detail {

inline constexpr char kStagedMarker[] = ".mervane-";
inline constexpr int kStagedRandomLength = 6;

// "." + `destinationName` + ".mervane-": what every staged name for that
// destination begins with.
QString stagedNamePrefix(const QString& destinationName);

class StagedFile {
 public:
  explicit StagedFile(const QString& destination);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // 0 when the file was created, else the errno of the creation.
  int error() const { return error_; }
  int fd() const { return fd_; }

  // Flushes the file, gives it the destination's name (over what is there
  // when `replace`, else only while the name is free) and flushes the
  // folder. Returns 0 once the name is given, else the errno of the step
  // that failed; the destination is then as it was. A folder that could not
  // be flushed after the rename leaves the new file under its name but its
  // name not yet certain to survive a power cut: folderFlushError() says so.
  int commit(bool replace);
  int folderFlushError() const { return folderFlushError_; }

 private:
  QByteArray destination_;
  QByteArray folder_;
  QByteArray path_;
  int fd_ = -1;
  int error_ = 0;
  int folderFlushError_ = 0;
  bool committed_ = false;
};

}  // namespace platform::detail
