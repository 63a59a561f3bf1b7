#pragma once
// Files and folders with the contracts of the Windows calls and runtime
// statements that the utility classes were written against, provided on POSIX.
//
// Mapping, in short:
//   separator "\"          -> "/" (kSep)
//   read-only attribute    -> the owner has no write permission
//   hidden                 -> the name begins with "." (not "." and ".."), or
//                             the DOS-attribute extended attribute says so
//   system, archive        -> the DOS-attribute extended attribute
//                             (`user.DOSATTRIB`, "0x<hex>" as Samba and Wine
//                             write it); a file without it reads as archive
//   wildcards "*" and "?"  -> matched without regard to case; "*.*" is every
//                             name; a name without wildcards is looked up as is
//
// Operations that fail throw mervane::Failure with the runtime's numbers:
// 53 file not found, 70 permission denied (held by another process),
// 75 path/file access error, 76 path not found. Each description names the
// path and says what to do.

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// The path separator; every "\" of a Windows path algorithm is this one.
inline constexpr QChar kSep = QLatin1Char('/');

// A path as a person typed it or a setting holds it, with kSep as its
// separator. On Windows "\" and "/" both separate, and a user's paths and
// the registry's use "\": they become "/", so that the path algorithms find
// the folder of "C:\Data\shop.mdb". On POSIX "\" is an ordinary character
// of a name, and the path stays as it is.
QString inProgramForm(const QString& path);

// The other direction, for what the user reads: a path of the program's
// form as the user types it. On Windows "/" becomes "\"; on POSIX the path
// stays as it is.
QString inUserForm(const QString& path);

// A message's text with each path in it in the user's form. On Windows a
// path begins at a drive ("C:/") or a share ("//server"), after the start,
// a blank or a quote, and runs to the next quote, TAB or line end, as the
// program's messages write their paths; "/" elsewhere stays ("and/or",
// "http://"). On POSIX the text stays as it is.
QString pathsInUserForm(const QString& text);

// File attribute bits as Windows defines them.
namespace attr {
inline constexpr std::uint32_t ReadOnly = 0x1;
inline constexpr std::uint32_t Hidden = 0x2;
inline constexpr std::uint32_t System = 0x4;
inline constexpr std::uint32_t Directory = 0x10;
inline constexpr std::uint32_t Archive = 0x20;
inline constexpr std::uint32_t Normal = 0x80;  // reported alone when no other bit is set
}  // namespace attr

// --- wildcards and listing -------------------------------------------------

// True when `name` answers to the Windows wildcard `pattern` ("*" any run of
// characters, "?" exactly one, "*.*" every name), compared without regard to
// case. A pattern without wildcards matches only the same name, ignoring case.
bool matchesWildcard(const QString& name, const QString& pattern);

// True when the last component of `path` holds "*" or "?".
bool hasWildcards(const QString& path);

// The pattern listing (the runtime's Dir with an attribute filter).
// `pathPattern`'s last component may hold wildcards; a path ending in "/"
// stands for every entry of that folder. Returns the matching names (without
// their folder) in the order the file system delivers them. An entry with the
// hidden, system or folder bit is returned only if `attributeFilter` holds
// that bit too; read-only and archive entries always are. With the folder bit
// in the filter, "." and ".." are returned like any other entry (their own
// attributes are those of a plain folder).
// A name without wildcards is looked up exactly (case-sensitively, as the
// file system does). A folder or file that is not there gives an empty list;
// an empty `pathPattern` gives an empty list. A folder that exists but cannot
// be read throws 75.
QStringList listPattern(const QString& pathPattern, std::uint32_t attributeFilter);

// Times as Windows keeps them: 100-nanosecond intervals since 1601-01-01 UTC.
// 0 means the file system did not report the time.
using FileTime = std::int64_t;
inline constexpr FileTime kUnknownTime = 0;
FileTime toFileTime(const QDateTime& utc);
QDateTime fromFileTime(FileTime time);  // invalid QDateTime for kUnknownTime

// One directory entry as FindFirstFileA/FindNextFileA describe it.
struct FindEntry {
  QString name;  // without its folder
  std::uint32_t attributes = 0;
  std::int64_t size = 0;  // bytes; 0 for a folder
  FileTime creationTime = kUnknownTime;  // statx birth time where the file system keeps one
  FileTime lastAccessTime = kUnknownTime;
  FileTime lastWriteTime = kUnknownTime;
};

// Every entry answering to `pathPattern` (last component with or without
// wildcards), with no attribute filter: hidden, system, folders, "." and ".."
// (when the pattern matches them) included, in the file system's order.
// A path ending in "/" matches nothing, as FindFirstFileA finds nothing for it.
// Never throws: anything not found or unreadable gives an empty list.
std::vector<FindEntry> findEntries(const QString& pathPattern);

// --- attributes and sizes ---------------------------------------------------

// The attribute bits of a file or folder (GetAttr). Throws 53 when the file
// is not there, 76 when its folder is not there, 75 when it cannot be read.
// A file with no other bit reads as Normal (0x80) only when it has a
// DOS-attribute record saying so; otherwise it reads as Archive.
std::uint32_t getAttributes(const QString& path);

// Sets the attribute bits (SetAttr): read-only clears or gives back the
// owner's write permission; hidden, system and archive go into the
// DOS-attribute extended attribute. A name beginning with "." stays hidden.
// Throws 53/76 when the path is not there, 75 when the change is refused
// (a file system without extended attributes refuses hidden and system; it
// accepts archive and normal, which need no record).
void setAttributes(const QString& path, std::uint32_t attributes);

// True when `path` itself is a symbolic link (whatever it points to).
// Tree removal deletes a link rather than following it out of the tree.
bool isSymbolicLink(const QString& path);

// Length in bytes of a file (FileLen). Throws 53/76 when it is not there.
std::int64_t fileLength(const QString& path);

// True when a process other than this open file description holds an
// fcntl (POSIX or open-file-description) lock or a flock lock on the file.
bool isLockedByOtherProcess(const QString& path);

// --- who may do what with a file ----------------------------------------------

// True when `path` names (through links) a regular file: not a folder, a
// FIFO, a socket or a device.
bool isRegularFile(const QString& path);

// True when the file system holding `path` is mounted read-only.
bool onReadOnlyMedium(const QString& path);

// The system's description of why this process may not open `path` for
// reading and writing ("Permission denied"); empty when it may.
QString writeAccessRefusal(const QString& path);

// Who a file belongs to, and whether this process could give a new file the
// same owner and group: the administrator can; anyone else only when the
// file is theirs and its group one of their own.
struct FileOwnership {
  QString user;   // name, or number when the system knows no name
  QString group;
  bool canBeGivenByThisProcess = false;
};
std::optional<FileOwnership> fileOwnership(const QString& path);

// --- changing the file system -----------------------------------------------

// Deletes a file (Kill). Refuses, as Windows does, a file whose read-only
// attribute is set (75) and a file that another process holds locked (70).
// Throws 53 when the file is not there, 76 when its folder is not there,
// 75 for a folder or any other refusal.
void deleteFile(const QString& path);

// What a copy (copyFile, copyIntoPlace, moveIntoPlace) answers: whether the
// destination now holds the whole of the source, and otherwise why not, in
// words with the system's description of the error ("Could not write the
// copy \"/srv/work/SHOP.BAK\": No space left on device."). The answer
// travels with the call, so a copy made on a worker thread hands it back
// like any other result.
struct CopyResult {
  bool copied = false;
  QString failure;  // empty when copied
  // The system's error (or a short or differing copy) behind the failure:
  // non-zero when a read, write, flush or rename failed, 0 for a refusal in
  // the copy's own words (a read-only destination).
  int error = 0;

  explicit operator bool() const { return copied; }
  static CopyResult done() { return {true, QString(), 0}; }
  static CopyResult refused(const QString& why) { return {false, why, 0}; }
  static CopyResult failed(int err, const QString& why) { return {false, why, err}; }
};

// Progress of a copy: bytes written of bytes to write, every few megabytes,
// told on the copy's own thread.
using CopyProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// CopyFileA: copies the bytes, the last-write time, and the owner, group,
// permission bits and extended attributes (the DOS attributes among them)
// of `source` to `destination`. The copy is written under a name only this
// program makes beside the destination (unfinishedCopies), readable by its
// owner alone while it is written, flushed to disk and then renamed into
// place, so the destination's name never shows a half file. Where the
// caller may not give the copy the source's owner or one of its extended
// attributes, the copy is left to its owner alone rather than opened to
// people the source kept out; a DOS record that the destination's file
// system cannot keep is dropped. Overwrites an existing destination unless
// `failIfExists`; refuses, as Windows does, a read-only or locked
// destination. A source that is not a regular file (a FIFO, a device) is
// refused without blocking. On any failure the answer says why and the
// destination is as it was. The copy is on the disk, file and name, when
// it answers that it copied.
CopyResult copyFile(const QString& source, const QString& destination, bool failIfExists,
                    const CopyProgress& progress = {});

// Waits until the file `path` names, and its folder's entry for it, are on
// the disk. 0, or the errno of the failure.
int flushFile(const QString& path);
// Waits until the bytes of the file `path` names are on the disk, for a
// file whose name was flushed when it was made (a copy, a backup): its
// folder is left as it is. 0, or the errno of the failure (ENOENT where
// the name is gone).
int flushFileContents(const QString& path);

// What tells one file from another (device and inode) and a changed file
// from an unchanged one (size and last-write time, in nanoseconds).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool sameFile(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names, through symbolic links; nothing
// when it is not there.
std::optional<FileIdentity> fileIdentity(const QString& path);

// 0 when the file `path` names can be examined (stat), else the errno:
// ENOENT or ENOTDIR when nothing is there, anything else when the system
// could not say (EIO from a failing disk).
int examineError(const QString& path);

// How many names (hard links) the file `path` names has; 0 when it is not
// there. A replacement gives one name the new file; the others keep the old.
int hardLinkCount(const QString& path);

// `path` with every symbolic link in it resolved: the file it names. `path`
// itself when it cannot be resolved (it is not there).
QString resolvedPath(const QString& path);

// Puts a copy of `source`'s bytes in the place of the file `target` names.
// A symbolic link is followed: the file it names is replaced and the link
// stays. The new file is written beside that file under a name only this
// program makes, readable by its owner alone, then given the target's
// owner and group, permission bits and extended attributes (its ACL and DOS
// attributes among them), flushed, and only then given the target's name:
// at no moment does the name show a half file or a file more open, or owned
// otherwise, than the target. When `unchanged` is given, the target must
// still be that file, unchanged, just before the rename. On any failure the
// answer says why and the target is as it was: also when something cannot
// be kept (an owner other than the caller, unless the caller is the
// administrator).
CopyResult copyIntoPlace(const QString& source, const QString& target,
                         const std::optional<FileIdentity>& unchanged = std::nullopt,
                         const CopyProgress& progress = {});

// copyIntoPlace for a `source` that is not needed afterwards (the compacted
// copy of a run): where it is a file of one name on the target's file
// system it takes the target's name itself, given the target's owner,
// permissions and extended attributes and flushed first, and its own name
// is gone; no byte is copied. Elsewhere it is copied as copyIntoPlace does.
// The same guarantees and failures as copyIntoPlace; after a failure the
// source may carry the target's owner and permissions.
CopyResult moveIntoPlace(const QString& source, const QString& target,
                         const std::optional<FileIdentity>& unchanged = std::nullopt,
                         const CopyProgress& progress = {});

// --- the backup without a copy ----------------------------------------------

// True when a second name (hard link) in `folder` could stand for a copy of
// `file`: a regular file with no other name, on the folder's file system.
// Always false where the backup is always a copy (Windows).
bool canShareFile(const QString& file, const QString& folder);

// Makes the folder `path` for this user alone (mode 0700, whatever the
// mask). Its name is not flushed here: backUpFile flushes it with the
// backup it makes in it, on the backup's thread, while an empty folder
// lost in a power cut loses nothing. False, with nothing made, when the
// name is taken or the folder cannot be made so.
bool makePrivateFolder(const QString& path);

// True when `path` itself (no link followed) is a folder of this user's
// that no one else may enter: one makePrivateFolder made.
bool isPrivateFolder(const QString& path);

// Gives the file `from` names the name `to`, in the same file system, only
// while `to` is free, and flushes both folders: 0, or the errno of the
// failure (EEXIST when `to` is taken), with `from` as it was unless the
// failure was the flush.
int moveWithoutReplacing(const QString& from, const QString& to);

// The run's backup of `source` at `destination`, on the disk when this
// returns true. Where `source` is a regular file of one name and
// `destination`'s folder a private folder on its file system, a second
// name of the file (a hard link): it holds the source's bytes exactly as a
// copy would for as long as the file is never written, which the run
// ensures (it only reads the database, and replaces it by a rename).
// Elsewhere, and where the file system makes no links, copyFile with the
// fail-if-exists flag 0. Either way, a private folder's own name is on the
// disk too when it answers that it copied. Failures as copyFile's;
// `progress` hears a copy's figures, or (1, 1) once the second name is made.
CopyResult backUpFile(const QString& source, const QString& destination, const CopyProgress& progress = {});

// The copies that copyFile and copyIntoPlace began beside `destination` and
// never finished (their process was killed), which no live process is
// writing now: full paths, in the folder's order.
QStringList unfinishedCopies(const QString& destination);

// The name copyFile and copyIntoPlace give a copy while they write it beside
// `destinationName`, its random part shown as "XXXXXX": what has to fit the
// file system's limit on names.
QString stagedCopyName(const QString& destinationName);

// MkDir. Throws 75 when the path exists, 76 when its parent does not.
void makeFolder(const QString& path);

// RmDir. Throws 76 when the folder is not there, 75 when it is not empty or
// cannot be removed.
void removeFolder(const QString& path);

// ChDir (and the drive change, which has no meaning here). Throws 76 when the
// folder is not there.
void setCurrentFolder(const QString& path);

// Open for Output, Print one line, Close: creates or empties the file and
// writes `line` and a line end. Refuses, as Windows does, an existing file
// whose read-only attribute is set (75). Throws 76 when the folder is not
// there, 75 when the file cannot be created or written.
void writeTextFile(const QString& path, const QString& line);

// A file this program made, told apart from whatever may take its name later.
struct CreatedFile {
  QString path;
  FileIdentity identity;
};

// Open for Output of a new file only: creates `path` exclusively, never
// opening a file or following a link that is already under the name, and
// writes `line` and a line end. Throws 58 when the name is taken, 76 when
// the folder is not there, 75 when the file cannot be created or written
// (a file it created is then removed again).
CreatedFile createTextFile(const QString& path, const QString& line);

// The writability probe without a name: makes a file in `folder` that no
// name ever shows (O_TMPFILE), writes `line` and a line end to it and
// closes it, so that a process killed mid-probe leaves nothing behind.
// False when the file system cannot make such files (the caller then probes
// with a named file); throws 76 when the folder is not there, 75 when a file
// cannot be made or written in it.
bool probeWithUnnamedFile(const QString& folder, const QString& line);

// Kill of a file made by createTextFile: deletes it only while its name
// still shows that very file (75 otherwise), with deleteFile's refusals.
void deleteCreatedFile(const CreatedFile& file);

// --- temporary names and volume roots ---------------------------------------

// GetTempPathA: $TMPDIR, or /tmp when it is unset or empty, with a final "/".
QString tempPath();

// GetTempFileNameA with unique number 0: creates, exclusively, an empty file
// `folder`/prefix + 4 hex digits + ".tmp" and returns its full path; an empty
// text when the folder is missing, not writable or has no free name.
QString tempFileName(const QString& folder, const QString& prefix);

// True for "/" and for a mount point: a folder whose device differs from its
// parent's. False for anything that is not an existing folder.
bool isVolumeRoot(const QString& path);

}  // namespace platform
