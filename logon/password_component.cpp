/*
 * Keeps a process-wide table from class identifier to creator function, which install changes and
 * create reads to make a new component on each call.
 */
#include "logon/password_component.h"

#include <QHash>

#include "core/failure.h"
#include "logon/pbkdf2_password.h"

namespace logon {

namespace {


// The table is built on first use. Its first key is stored as written, while lookups are
// upper-cased, so that constant must stay in upper case.
QHash<QString, PasswordComponentFactory::Creator>& registry() {
  static QHash<QString, PasswordComponentFactory::Creator> creators = {
      {kPasswordComponentClassId, [] { return std::make_unique<Pbkdf2PasswordComponent>(); }},
  };
  return creators;
}

}  // namespace

void PasswordComponentFactory::install(const QString& classId, Creator creator) {
  if (creator) {
    // Upper-casing here and in create makes identifiers match whatever their case.
    registry().insert(classId.toUpper(), std::move(creator));
  } else {
    registry().remove(classId.toUpper());
  }
}

std::unique_ptr<PasswordComponent> PasswordComponentFactory::create(const QString& classId) {
  const auto found = registry().constFind(classId.toUpper());
  std::unique_ptr<PasswordComponent> component;
  if (found != registry().constEnd()) component = (*found)();
  // Covers both an unknown identifier and a creator that returned null.
  if (!component) {
    throw mervane::Failure(mervane::errnum::kCannotCreateObject,
                           "The password component " + classId.toStdString() +
                               " cannot be created: no component is installed under that "
                               "class identifier.");
  }
  return component;
}

}  // namespace logon
