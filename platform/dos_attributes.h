#pragma once
// Internal: the Windows attribute bits of a file system entry, read from its
// mode, its name and the DOS-attribute extended attribute, and written back.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform::detail {

// The extended attribute that Samba and Wine keep DOS attributes in.
inline constexpr char kDosAttributeName[] = "user.DOSATTRIB";

// The bits recorded in the entry's DOS-attribute extended attribute, or
// nothing when it has none (or the file system keeps no extended attributes).
// Reads Wine's text form ("0x22") and Samba's versioned binary record.
std::optional<std::uint32_t> readDosAttribute(const QByteArray& nativePath);

// Records `bits` in the extended attribute in the form Wine writes ("0x22");
// returns the errno of the failure, 0 on success.
int writeDosAttribute(const QByteArray& nativePath, std::uint32_t bits);

// Removes the record; returns 0 also when there was none or the file system
// keeps no extended attributes.
int removeDosAttribute(const QByteArray& nativePath);

// The full attribute bits of an entry named `name` with `mode` (st_mode).
std::uint32_t attributesFrom(const QString& name, unsigned mode,
                             std::optional<std::uint32_t> dosRecord);

}  // namespace platform::detail
