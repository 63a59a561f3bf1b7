#pragma once
// The message boxes of the repair/compact run and of the procedures it
// calls: their texts, titles, buttons and icons, built in one place so that
// the run reads as its steps. None names a default button.
//
// A box about a step that failed (backup, replacement, removal, restore)
// ends with the cause, when one is known, on a line of its own: the
// system's description of the error, so that "disk full" is told from
// "permission denied" without a support call.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/ui.h"

namespace engine::boxes {

// "Need More Free Space": Retry (pick another work folder) or Cancel.
// `workFolder` is shown as it stands; `neededSpace` is already formatted.
platform::MessageBox freeSpace(const QString& workFolder, const QString& neededSpace);
// "Bad Database Backup": the backup copy is not in the work folder.
platform::MessageBox backup(const QString& cause = QString());
// "Error Compacting Database" question: the compaction left no copy; Yes
// starts over, No gives up. Both put the database back from the backup.
platform::MessageBox compactionQuestion(std::int32_t errorNumber, const QString& description,
                                        const QString& dbPath);
// "Bad Database Replace": the database is not in place after the copy (also
// the restore's box).
platform::MessageBox replace(const QString& cause = QString());
// "Error Compacting Database": a failure reached the run's trap.
platform::MessageBox trap(std::int32_t errorNumber, const QString& description,
                          const QString& dbPath);
// "Repair/Compact Database": the exclusive-access probe was refused because
// another program holds the database; `details` (which program, when it is
// known) follows on a line of its own.
platform::MessageBox probe(const QString& details = QString());
// "Repair/Compact Database": the probe was refused for another reason (the
// database is read-only, not a database, not yours to replace...), which
// the box names instead of blaming another program.
platform::MessageBox probeRefused(const QString& reason);
// "I/O Error": a leftover copy could not be deleted; lists all four candidates.
platform::MessageBox removal(const QStringList& candidates, const QString& cause = QString());
// "Repair/Compact Database": a name the run gives a temporary copy would
// pass the file system's limit; `longestName` is the longest database name
// that would fit.
platform::MessageBox nameTooLong(const QString& dbPath, int longestName);
// "Need More Free Space" about the database's own drive: the replacement
// writes the compacted copy beside the database before it takes its name.
// `neededSpace` is already formatted. OK ends the run.
platform::MessageBox databaseDriveSpace(const QString& dbFolder, const QString& neededSpace);

}  // namespace engine::boxes
