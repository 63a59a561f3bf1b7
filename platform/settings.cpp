// The settings key over QSettings, answering with the registry's result codes.
#include "platform/settings.h"
#include "platform/settings_store.h"

#include <QSettings>
#include <map>

namespace platform {
namespace {

const QString kOrganization = QStringLiteral("Halvorne, Inc.");
const QString kApplication = QStringLiteral("Tessaline");

// Open keys: handle -> QSettings group ("" for the product's key itself).
// Handles are never closed, as the program keeps its key open to the end.
std::map<SettingsKey, QString>& openKeys() {
  static std::map<SettingsKey, QString> keys;
  return keys;
}

std::int32_t statusCode(QSettings::Status status) {
  switch (status) {
    case QSettings::NoError: return regerr::kSuccess;
    case QSettings::AccessError: return regerr::kAccessDenied;
    case QSettings::FormatError: return regerr::kBadFormat;
  }
  return regerr::kAccessDenied;
}

const QString* groupOf(SettingsKey key) {
  const auto found = openKeys().find(key);
  return found == openKeys().end() ? nullptr : &found->second;
}

}  // namespace

std::uint32_t storedLength(const QString& text) {
  return static_cast<std::uint32_t>(text.toUtf8().size()) + 1;
}

std::int32_t createSettingsKey(const QString& subKey, SettingsKey& key) {
  key = kNoKey;
  QSettings store(kOrganization, kApplication);
  if (const std::int32_t code = statusCode(store.status())) return code;
  if (!detail::settingsStoreIsWritable(store.fileName())) return regerr::kAccessDenied;
  QString group = subKey;
  group.replace(QLatin1Char('\\'), QLatin1Char('/'));
  static SettingsKey nextHandle = 0x100;
  key = nextHandle++;
  openKeys().emplace(key, group);
  return regerr::kSuccess;
}

std::int32_t querySettingsString(SettingsKey key, const QString& name, QString& value,
                                 std::uint32_t& size) {
  const QString* group = groupOf(key);
  if (!group) return regerr::kInvalidHandle;
  QSettings store(kOrganization, kApplication);
  if (const std::int32_t code = statusCode(store.status())) return code;
  store.beginGroup(*group);
  if (!store.contains(name)) return regerr::kFileNotFound;
  const QString stored = store.value(name).toString();
  const std::uint32_t length = storedLength(stored);
  if (length > size) {
    size = length;
    return regerr::kMoreData;
  }
  value = stored;
  size = length;
  return regerr::kSuccess;
}

std::int32_t setSettingsString(SettingsKey key, const QString& name, const QString& value) {
  const QString* group = groupOf(key);
  if (!group) return regerr::kInvalidHandle;
  QSettings store(kOrganization, kApplication);
  if (const std::int32_t code = statusCode(store.status())) return code;
  store.beginGroup(*group);
  store.setValue(name, value);
  store.endGroup();
  store.sync();
  return statusCode(store.status());
}

}  // namespace platform
