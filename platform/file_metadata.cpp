// Owner, group, permission bits and extended attributes, read from one open
// file and given to another.
#include "platform/file_metadata.h"

#include "platform/dos_attributes.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::detail {
namespace {

// The names of the file's extended attributes; an empty list where the file
// system keeps none.
int attributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    if (size == 0) return 0;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile: ask again
    if (got < 0) return errno;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = buffer.find('\0', at);
      names.push_back(buffer.substr(at, end - at));
      at = end + 1;
    }
    return 0;
  }
}

// The value of one attribute; ENODATA when it went away meanwhile.
int attributeValue(int fd, const std::string& name, QByteArray& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<qsizetype>(size));
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), static_cast<size_t>(size));
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return errno;
    value.resize(static_cast<qsizetype>(got));
    return 0;
  }
}

bool isDosRecord(const std::string& name) { return name == kDosAttributeName; }

const QByteArray* valueIn(const FileMetadata& metadata, const std::string& name) {
  for (const auto& [attribute, value] : metadata.extendedAttributes)
    if (attribute == name) return &value;
  return nullptr;
}

// Makes the attributes of `fd` those of `model`. Returns the errno of the
// first change refused that matters; a DOS record that cannot be kept does
// not (see KeepMetadata::AsFarAsPermitted), unless everything must be kept.
int copyAttributes(int fd, const FileMetadata& model, KeepMetadata keep) {
  FileMetadata present;
  if (const int err = readMetadata(fd, present)) return err;
  int firstRefusal = 0;
  auto refused = [&](const std::string& name, int err) {
    if (keep == KeepMetadata::AsFarAsPermitted && isDosRecord(name)) return;
    if (firstRefusal == 0) firstRefusal = err;
  };
  for (const auto& [name, value] : present.extendedAttributes) {
    if (valueIn(model, name) == nullptr && ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA)
      refused(name, errno);
  }
  for (const auto& [name, value] : model.extendedAttributes) {
    const QByteArray* already = valueIn(present, name);
    if (already != nullptr && *already == value) continue;  // inherited as it should be
    if (::fsetxattr(fd, name.c_str(), value.constData(), static_cast<size_t>(value.size()), 0) != 0)
      refused(name, errno);
  }
  return firstRefusal;
}

}  // namespace

int readMetadata(int fd, FileMetadata& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  out.owner = st.st_uid;
  out.group = st.st_gid;
  out.mode = st.st_mode & 07777;
  out.extendedAttributes.clear();
  std::vector<std::string> names;
  if (const int err = attributeNames(fd, names)) return err;
  for (const std::string& name : names) {
    QByteArray value;
    const int err = attributeValue(fd, name, value);
    if (err == ENODATA) continue;
    if (err != 0) return err;
    out.extendedAttributes.emplace_back(name, value);
  }
  return 0;
}

int applyMetadata(int fd, const FileMetadata& model, KeepMetadata keep) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  int firstRefusal = 0;
  if ((st.st_uid != model.owner || st.st_gid != model.group) &&
      ::fchown(fd, model.owner, model.group) != 0)
    firstRefusal = errno;
  if (const int err = copyAttributes(fd, model, keep); firstRefusal == 0) firstRefusal = err;
  if (keep == KeepMetadata::All && firstRefusal != 0) return firstRefusal;
  // Bits meant for another owner or group, or for a file whose ACL did not
  // come along, would open it to people the model kept out.
  const mode_t mode = firstRefusal == 0 ? model.mode : (model.mode & S_IRWXU);
  if (::fchmod(fd, mode) != 0) return errno;
  return 0;
}

}  // namespace platform::detail
