/*
 * Keeps a window's unit as a dynamic property on the widget itself.
 */
#include "formutil/scale_mode.h"

#include <QVariant>
#include <QWidget>

namespace formutil {

namespace {
constexpr const char* kProperty = "mervaneScaleMode";
}

ScaleMode scaleModeOf(const QWidget& window) {
  const QVariant stored = window.property(kProperty);
  // An unset property reads as invalid; a stored 0 still means User.
  return stored.isValid() ? static_cast<ScaleMode>(stored.toInt()) : ScaleMode::Twips;
}

void setScaleMode(QWidget& window, ScaleMode mode) {
  window.setProperty(kProperty, static_cast<int>(mode));
}

}  // namespace formutil
