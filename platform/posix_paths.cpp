#include "platform/posix_paths.h"

#include "core/failure.h"
#include "platform/files.h"

#include <QFile>
#include <cstring>
#include <sys/stat.h>

namespace platform::detail {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString lastComponent(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && path.at(end - 1) == QLatin1Char('/')) --end;
  const QString trimmed = path.left(end);
  const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString folderOf(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && path.at(end - 1) == QLatin1Char('/')) --end;
  // With trailing slashes ignored, "/srv/work/" gives "/srv", "/work" gives "/" and a bare "work"
  // gives ".", so the result can always be opened as a folder path.
  const qsizetype slash = path.left(end).lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

bool parentFolderExists(const QString& path) {
  struct stat st {};
  return ::stat(native(folderOf(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void throwFileError(int err, const QString& path, const QString& action) {
  using namespace mervane::errnum;
  const QString reason = QString::fromLocal8Bit(std::strerror(err));
  std::int32_t number = kPathFileAccess;
  QString advice = QStringLiteral("Check the path and your permissions, then try again.");
  // ENOENT alone does not say which part of the path is missing: with the parent present it is the
  // name (53), otherwise the folder (76).
  if (err == ENOENT && parentFolderExists(path)) {
    number = kFileNotFound;
    advice = QStringLiteral("Check the name.");
  } else if (err == ENOENT || err == ENOTDIR) {
    number = kPathNotFound;
    advice = QStringLiteral("Check that the folder exists.");
  } else if (err == ENOSPC || err == EDQUOT) {
    number = kDiskFull;
    advice = QStringLiteral("Free some space on that drive, then try again.");
  } else if (err == EROFS) {
    advice = QStringLiteral("The medium is read-only; choose a writable place.");
  }
  const QString text =
      QStringLiteral("Could not %1 \"%2\": %3. %4").arg(action, path, reason, advice);
  throw mervane::Failure(number, text.toStdString());
}

}  // namespace platform::detail

namespace platform {

QString inProgramForm(const QString& path) { return path; }

QString inUserForm(const QString& path) { return path; }

QString pathsInUserForm(const QString& text) { return text; }

}  // namespace platform
