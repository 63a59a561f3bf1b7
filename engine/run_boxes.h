#pragma once
// The message boxes of the repair/compact run and of the procedures it
// calls: their texts, titles, buttons and icons, built in one place so that
// the run reads as its steps. None names a default button.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/ui.h"

namespace engine::boxes {

// "Need More Free Space": Retry (pick another work folder) or Cancel.
// `workFolder` is shown as it stands; `neededSpace` is already formatted.
platform::MessageBox freeSpace(const QString& workFolder, const QString& neededSpace);
// "Bad Database Backup": the backup copy is not in the work folder.
platform::MessageBox backup();
// "Error Compacting Database" question: the compaction left no copy; Yes
// starts over, No gives up. Both put the database back from the backup.
platform::MessageBox compactionQuestion(std::int32_t errorNumber, const QString& description,
                                        const QString& dbPath);
// "Bad Database Replace": the database is not in place after the copy (also
// the restore's box).
platform::MessageBox replace();
// "Error Compacting Database": a failure reached the run's trap.
platform::MessageBox trap(std::int32_t errorNumber, const QString& description,
                          const QString& dbPath);
// "Repair/Compact Database": the exclusive-access probe was refused.
platform::MessageBox probe();
// "I/O Error": a leftover copy could not be deleted; lists all four candidates.
platform::MessageBox removal(const QStringList& candidates);

}  // namespace engine::boxes
