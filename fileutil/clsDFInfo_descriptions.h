#pragma once
// The description texts that clsDFInfo's published interface carries with
// its drive members, word for word (spelling included), for an object
// browser or a help page to show.

#include <QString>

namespace clsDFInfo_descriptions {

inline const QString kAvailable_Drives = QStringLiteral(
    "Return a string of available drive letters, each separated by a colon, backslash and "
    "null character.  (i.e.  a: c: d:)");
inline const QString kDrive_Exist =
    QStringLiteral("Checks to see if the drive we are to query is available.");
inline const QString kType_Of_Drive = QStringLiteral(
    "Determine the type of drive we are querying.  Returns 1-Local hard drive (Primary "
    "partition), 2-Floppy or other removeable drive, 3-Local hard drive (Secondary "
    "partition), 4-Shared Network drive, 5-CD-Rom device, 6-Virtual memory disk");
inline const QString kFile_ExistOLD = QStringLiteral(
    "Test to see if a drive, path, or file exists.  One drawback is this routine assumes "
    "that all filenames have an extension.");

}  // namespace clsDFInfo_descriptions
