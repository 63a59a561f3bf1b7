#pragma once
// Pieces shared by the shell tests: the settings file as an independent
// QSettings sees it, a program module whose end is recorded rather than
// carried out, and small trees of files on disk.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "shell/basDBCompact.h"
#include "shell/frmDBMaint.h"
#include "window_controls.h"

namespace shell_testing {

inline QString settingsFilePath() {
  return QSettings(QStringLiteral("Halvorne, Inc."), QStringLiteral("Tessaline")).fileName();
}

inline void clearSettings() {
  QSettings store(QStringLiteral("Halvorne, Inc."), QStringLiteral("Tessaline"));
  store.clear();
  store.sync();
}

inline void storeSetting(const QString& name, const QString& value) {
  QSettings store(QStringLiteral("Halvorne, Inc."), QStringLiteral("Tessaline"));
  store.setValue(name, value);
  store.sync();
}

// The stored value, or nothing when it is absent.
inline std::optional<QString> storedSetting(const QString& name) {
  QSettings store(QStringLiteral("Halvorne, Inc."), QStringLiteral("Tessaline"));
  if (!store.contains(name)) return std::nullopt;
  return store.value(name).toString();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// A work folder as the program leaves it after a run: files, a read-only
// file, a hidden file and a nested folder.
inline void makeWorkTree(const QString& folder) {
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/nested/deeper")));
  writeFile(folder + QStringLiteral("/DATA.BAK"), "backup");
  writeFile(folder + QStringLiteral("/.hidden"), "hidden");
  writeFile(folder + QStringLiteral("/nested/deeper/DATA.NEW"), "compacted");
  const QString readOnly = folder + QStringLiteral("/nested/locked.txt");
  writeFile(readOnly, "read-only");
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadUser);
}

// Deletes the windows that the exit sequence let go (deleteLater).
inline void flushDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The program module with its end recorded.
class RecordingProgram {
 public:
  RecordingProgram() : module_(std::make_unique<basDBCompact>([this] { ++ends_; })) {}
  ~RecordingProgram() {
    module_.reset();
    flushDeferredDeletes();
  }
  basDBCompact& operator*() { return *module_; }
  basDBCompact* operator->() { return module_.get(); }
  int ends() const { return ends_; }
  frmDBMaint& window() { return *module_->mainWindow(); }

 private:
  int ends_ = 0;
  std::unique_ptr<basDBCompact> module_;
};

}  // namespace shell_testing
