/*
 * Builds the expected message boxes from literal text, without asking the engine for any of it.
 * The builders pass their text and title through box(), and those for a failed step first let
 * withCause() append the reason. Callers supply just what varies between runs, such as paths, byte
 * counts and causes. Trailing blanks and the mix of \r\n and \n belong to the expected text, so
 * tidying a literal changes what a test compares against.
 */
#pragma once
// The boxes the run's tests expect, spelled out as the user sees them.

#include <QString>
#include <QStringList>

#include "platform/ui.h"

namespace engine_testing {

// The defaults describe a plain OK box without an icon; backupBox, replaceBox and removalBox
// depend on them by passing text and title alone.
inline platform::MessageBox box(const QString& text, const QString& title,
                                platform::Buttons buttons = platform::Buttons::OK,
                                platform::Icon icon = platform::Icon::None) {
  platform::MessageBox b;
  b.text = text;
  b.title = title;
  b.buttons = buttons;
  b.icon = icon;
  return b;
}

// `needed` is inserted as given, so the caller must already have grouped its digits as the report
// would. Both values go into one arg() call, which substitutes in a single pass: a folder name
// containing "%2" stays intact, where chained calls would replace it.
inline platform::MessageBox freeSpaceBox(const QString& workFolder, const QString& needed) {
  return box(QStringLiteral("There is not enough free space on drive %1.    \r\n"
                            "\r\n"
                            "Need at least %2 bytes of free \r\n"
                            "space to compact this database.\r\n"
                            "    \r\n"
                            "If you elect to free up more space, then this    \r\n"
                            "application will terminate while you perform    \r\n"
                            "this action.    \r\n"
                            "    \r\n"
                            "If you want to select another drive,    \r\n"
                            "click RETRY.    \r\n"
                            "    ")
                 .arg(workFolder, needed),
             QStringLiteral("Need More Free Space"), platform::Buttons::RetryCancel,
             platform::Icon::Question);
}

// The probe's text when another program holds the database; the engine's
// word on which program follows on a line of its own.
inline const QString kProbeText = QStringLiteral(
    "Database is currently being accessed by another application.  \r\n"
    "The Repair/Compact utility needs exclusive access to the database to continue.");

// The box of a refused probe whose reason is no other program: the reason.
inline platform::MessageBox probeRefusedBox(const QString& reason) {
  return box(reason, QStringLiteral("Repair/Compact Database"), platform::Buttons::OK,
             platform::Icon::Error);
}

// A failed step's box ends with the cause on a line of its own.
inline QString withCause(const QString& text, const QString& lineEnd, const QString& cause) {
  // An empty cause leaves no dangling line end. The line end is a parameter because the boxes
  // differ: with "\n" and "disk full", the backup text ends in "Try again.\ndisk full", while
  // removalBox sets the cause off with a blank line.
  return cause.isEmpty() ? text : text + lineEnd + cause;
}

inline platform::MessageBox backupBox(const QString& cause = QString()) {
  return box(withCause(QStringLiteral("Failed to make a backup copy of the database.\nTry again."),
                       QStringLiteral("\n"), cause),
             QStringLiteral("Bad Database Backup"));
}

inline platform::MessageBox replaceBox(const QString& cause = QString()) {
  return box(withCause(QStringLiteral("Failed to replace database.  Contact support.   "),
                       QStringLiteral("\n"), cause),
             QStringLiteral("Bad Database Replace"));
}

// The error number is fixed at 0 and the description line is empty, so the path is the one part
// that varies.
inline platform::MessageBox compactionQuestionBox(const QString& dbPath) {
  return box(QStringLiteral("ERR: 0\n\n\n==> %1\n\nDo you want to try this process again?  ").arg(dbPath),
             QStringLiteral("Error Compacting Database"), platform::Buttons::YesNo,
             platform::Icon::Question);
}

// The number is turned into a string first so that all three values fit the single-pass arg()
// overload; a "%3" inside the description is then not mistaken for a placeholder.
inline platform::MessageBox trapBox(int number, const QString& description, const QString& dbPath) {
  return box(QStringLiteral("ERR: %1\n%2\n\nDB:  %3\n\nContact support personnel.")
                 .arg(QString::number(number), description, dbPath),
             QStringLiteral("Error Compacting Database"), platform::Buttons::OK,
             platform::Icon::Error);
}

// The literal ends in a tab that indents the first name, and the separator indents the others: A
// and B give "\tA\r\n\tB". Order matters, since the names are joined as listed.
inline platform::MessageBox removalBox(const QStringList& candidates, const QString& cause = QString()) {
  return box(withCause(QStringLiteral("An error occurred while attempting to remove some temporary "
                                      "databases.  These are their names:\r\n\r\n\t") +
                           candidates.join(QStringLiteral("\r\n\t")),
                       QStringLiteral("\r\n\r\n"), cause),
             QStringLiteral("I/O Error"));
}

// Unlike freeSpaceBox, this one offers no retry: a lone OK button with a warning icon.
inline platform::MessageBox databaseDriveSpaceBox(const QString& dbFolder, const QString& needed) {
  return box(QStringLiteral("There is not enough free space on the drive of the database, %1.\r\n"
                            "\r\n"
                            "Need at least %2 bytes of free space there to put the compacted database "
                            "in place.\r\n"
                            "Free some space on that drive, then try again.")
                 .arg(dbFolder, needed),
             QStringLiteral("Need More Free Space"), platform::Buttons::OK, platform::Icon::Warning);
}

// QString::number writes the limit without group separators, whatever the default locale.
inline platform::MessageBox nameTooLongBox(const QString& dbPath, int longestName) {
  return box(QStringLiteral("The name of the database is too long for the temporary copies that the "
                            "Repair/Compact utility makes:\r\n%1\r\n\r\n"
                            "Give the database a name of at most %2 characters, then try again.")
                 .arg(dbPath, QString::number(longestName)),
             QStringLiteral("Repair/Compact Database"), platform::Buttons::OK, platform::Icon::Error);
}

}  // namespace engine_testing
