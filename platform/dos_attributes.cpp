// Attribute bits on POSIX: folder and read-only from the mode, hidden from a
// leading "." or the DOS-attribute record, system and archive from the record.
#include "platform/dos_attributes.h"

#include "platform/files.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace platform::detail {
namespace {

constexpr std::uint32_t kRecordedBits = attr::Hidden | attr::System | attr::Archive;

}  // namespace

std::optional<std::uint32_t> readDosAttribute(const QByteArray& nativePath) {
  char buffer[256];
  const ssize_t length = ::getxattr(nativePath.constData(), kDosAttributeName, buffer, sizeof buffer);
  if (length < 3 || buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X')) return std::nullopt;
  // Samba's binary form carries the same text, NUL-terminated, in front of
  // its versioned record; Wine's is the text alone. Read the hex digits only.
  std::uint32_t bits = 0;
  int digits = 0;
  for (ssize_t i = 2; i < length && digits < 8; ++i, ++digits) {
    const char c = buffer[i];
    int value;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else break;
    bits = bits * 16 + static_cast<std::uint32_t>(value);
  }
  if (digits == 0) return std::nullopt;
  return bits;
}

int writeDosAttribute(const QByteArray& nativePath, std::uint32_t bits) {
  const QByteArray text = "0x" + QByteArray::number(bits, 16);
  if (::setxattr(nativePath.constData(), kDosAttributeName, text.constData(),
                 static_cast<size_t>(text.size()), 0) == 0)
    return 0;
  return errno;
}

int removeDosAttribute(const QByteArray& nativePath) {
  if (::removexattr(nativePath.constData(), kDosAttributeName) == 0) return 0;
  if (errno == ENODATA || errno == ENOTSUP) return 0;
  return errno;
}

std::uint32_t attributesFrom(const QString& name, unsigned mode,
                             std::optional<std::uint32_t> dosRecord) {
  std::uint32_t bits = 0;
  const bool folder = S_ISDIR(mode);
  if (folder) bits |= attr::Directory;
  if ((mode & S_IWUSR) == 0) bits |= attr::ReadOnly;
  if (dosRecord) {
    bits |= *dosRecord & kRecordedBits;
  } else if (!folder) {
    bits |= attr::Archive;  // a file nobody marked otherwise is "not backed up yet"
  }
  const bool dotName = name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") &&
                       name != QLatin1String("..");
  if (dotName) bits |= attr::Hidden;
  return bits == 0 ? attr::Normal : bits;
}

}  // namespace platform::detail
