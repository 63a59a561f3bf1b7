#pragma once
// The password component and the factory that creates it by its class
// identifier, so that a site can install a component of its own in place of
// the one the product ships.
//
// Contract: verify(stored, typed) is true exactly when `typed` is the right
// password for the stored text. (A salted hash cannot be checked by
// comparing a component's output with the stored text, so the component
// receives both.) A component never logs, shows or keeps the typed password.

#include <QString>
#include <functional>
#include <memory>

namespace logon {

class PasswordComponent {
 public:
  virtual ~PasswordComponent() = default;
  virtual bool verify(const QString& stored, const QString& typed) = 0;
};

// The class identifier under which the log-on window creates its component.
// The registry starts with the product's own component (PBKDF2) under it.
inline const QString kPasswordComponentClassId =
    QStringLiteral("{7C3F1A92-4E5B-4D86-9B21-6A0D3E8F5C47}");

class PasswordComponentFactory {
 public:
  using Creator = std::function<std::unique_ptr<PasswordComponent>()>;

  // Installs `creator` for `classId`, replacing any earlier one; an empty
  // creator removes the class.
  static void install(const QString& classId, Creator creator);
  // Creates the component registered for `classId`. Throws mervane::Failure
  // 429 when no component is registered under it or its creator gives none.
  static std::unique_ptr<PasswordComponent> create(const QString& classId);
};

}  // namespace logon
