#pragma once
// Button handlers run under a guard: a failure that reaches the top of a
// handler is shown in a box and the program keeps running, rather than
// ending with the window's work lost.

#include <QString>
#include <exception>
#include <utility>

#include "core/failure.h"

namespace shell {

// Shows the box for a failure that reached the top of the handler `handler`.
void reportUnhandledFailure(const QString& handler, const QString& description,
                            std::int32_t number);

template <typename Body>
void runGuarded(const QString& handler, Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const mervane::Failure& failure) {
    reportUnhandledFailure(handler, QString::fromStdString(failure.description()),
                           failure.number());
  } catch (const std::exception& failure) {
    reportUnhandledFailure(handler, QString::fromLocal8Bit(failure.what()), 0);
  }
}

}  // namespace shell
