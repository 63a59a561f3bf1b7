#pragma once
// The corpus of real databases and mdb-export, an independent reader.

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStandardPaths>
#include <QStringList>
#include <string>
#include <vector>

namespace corpus {

inline QString path(const char* relative) {
  return QStringLiteral(MERVANE_CORPUS_DIR "/") + QString::fromLatin1(relative);
}

inline bool exists(const char* relative) { return QFileInfo::exists(path(relative)); }

// mdb-export (mdbtools) is a Linux program: a Windows build's tests, run
// under wine, have none.
inline bool mdbExportInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty(); }

// The rows of a table as mdb-export writes them (CSV without a header, text
// quoted), each as its list of fields. Fields must hold no commas.
inline std::vector<QStringList> exportRows(const char* database, const char* table) {
  QProcess process;
  process.start(QStringLiteral("mdb-export"),
                {QStringLiteral("-H"), QStringLiteral("-Q"), path(database), QString::fromLatin1(table)});
  std::vector<QStringList> rows;
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return rows;
  const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& line : lines) rows.push_back(line.split(QLatin1Char(',')));
  return rows;
}

}  // namespace corpus
