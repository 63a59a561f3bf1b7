#pragma once
// Internal: what a copy must carry besides the bytes so that it is no more
// open than its model and belongs to the same people: owner, group,
// permission bits and every extended attribute (access ACL, SELinux label,
// the DOS-attribute record, users' own attributes).

#include <QByteArray>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform::detail {

struct FileMetadata {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // permission and set-id bits (07777)
  std::vector<std::pair<std::string, QByteArray>> extendedAttributes;
};

// Reads the metadata of the open file `fd`. Returns 0, or the errno of the
// failure. A file system without extended attributes gives an empty list.
int readMetadata(int fd, FileMetadata& out);

enum class KeepMetadata {
  // Everything must be kept: the first thing that cannot be is the failure.
  All,
  // What the caller may not give (another owner, an attribute it may not
  // set) is left out, and the file is then left to its owner alone; a DOS
  // record a file system cannot keep is simply dropped, as it grants nobody
  // anything.
  AsFarAsPermitted,
};

// Gives the open file `fd` the owner and group, the extended attributes
// (and takes away any it has that the model lacks, such as an ACL inherited
// from its folder) and the permission bits of `model`, in that order: a
// change of owner clears set-id bits and file capabilities, and an access
// ACL rewrites the group bits. Returns 0, or the errno of the first failure
// (KeepMetadata::All only).
int applyMetadata(int fd, const FileMetadata& model, KeepMetadata keep);

}  // namespace platform::detail
