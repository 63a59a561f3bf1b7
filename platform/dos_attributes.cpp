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

namespace {

std::uint32_t littleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The leading "0x<hex>" text: Wine's whole record, and the first field of
// older Samba records. Nothing when there are no hex digits.
std::optional<std::uint32_t> hexText(const char* data, std::size_t length) {
  if (length < 3 || data[0] != '0' || (data[1] != 'x' && data[1] != 'X')) return std::nullopt;
  std::uint32_t bits = 0;
  std::size_t digits = 0;
  for (std::size_t i = 2; i < length && digits < 8; ++i, ++digits) {
    const char c = data[i];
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

// Samba's versioned binary record (little-endian): a NUL-terminated text
// (empty in the newer versions), padding to 2 bytes, the version twice as
// 16-bit numbers, padding to 4 bytes, then per version: 1 the attributes;
// 2 a flags word, then the attributes; 3 and later a validity word, whose
// bit 0 says the attributes are present, then the attributes.
std::optional<std::uint32_t> sambaRecord(const unsigned char* data, std::size_t length) {
  std::size_t at = 0;
  while (at < length && data[at] != 0) ++at;
  at = (at + 1 + 1) & ~std::size_t{1};
  if (at + 4 > length) return std::nullopt;
  const std::uint32_t version = littleEndian(data + at, 2);
  at = (at + 4 + 3) & ~std::size_t{3};
  if (version == 1) {
    if (at + 4 > length) return std::nullopt;
    return littleEndian(data + at, 4);
  }
  if (version < 2 || version > 5 || at + 8 > length) return std::nullopt;
  const std::uint32_t flags = littleEndian(data + at, 4);
  if (version >= 3 && (flags & 1) == 0) return std::nullopt;
  return littleEndian(data + at + 4, 4);
}

}  // namespace

std::optional<std::uint32_t> readDosAttribute(const QByteArray& nativePath) {
  unsigned char buffer[256];
  const ssize_t length = ::getxattr(nativePath.constData(), kDosAttributeName, buffer, sizeof buffer);
  if (length <= 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(length);
  if (auto bits = hexText(reinterpret_cast<const char*>(buffer), size)) return bits;
  return sambaRecord(buffer, size);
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
