#include "formutil/text_fit.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace formutil {
namespace {

QSize textSize(const QFontMetrics& metrics, const QString& text) {
  return metrics.size(Qt::TextShowMnemonic, text);
}

QSize labelRoom(const QLabel& label) {
  const QMargins margins = label.contentsMargins();
  const int indent = label.margin() * 2;
  return textSize(label.fontMetrics(), label.text()) +
         QSize(margins.left() + margins.right() + indent, margins.top() + margins.bottom() + indent);
}

// What the common style adds round a push button's text: its margin and
// its frame on each side (the width the style would round up to a minimum
// button is not the text's need). A button that shows only a picture needs
// room for the picture inside its frame.
QSize buttonRoom(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  const QStyle* style = button.style();
  const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button) * 2;
  if (button.text().isEmpty()) return button.iconSize() + QSize(frame, frame);
  const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
  return textSize(button.fontMetrics(), button.text()) + QSize(margin + frame, margin + frame);
}

// One line of text, whatever its length: a path may scroll, but it must
// not be cut off at its top or bottom.
QSize lineEditRoom(const QLineEdit& edit) { return QSize(0, edit.minimumSizeHint().height()); }

QSize frameRoom(const QGroupBox& frame) {
  QStyleOptionGroupBox option;
  option.initFrom(&frame);
  option.text = frame.title();
  option.subControls = QStyle::SC_GroupBoxLabel;
  const QRect label = frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
  const int beside = label.left() * 2;  // the caption's indent, kept at its right too
  return QSize(textSize(frame.fontMetrics(), frame.title()).width() + beside, label.bottom());
}

}  // namespace

QSize textRoom(const QWidget& control) {
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return labelRoom(*label);
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) return buttonRoom(*button);
  if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) return lineEditRoom(*edit);
  if (const auto* frame = qobject_cast<const QGroupBox*>(&control)) return frameRoom(*frame);
  return QSize(0, 0);
}

double growthToFit(const QList<const QWidget*>& controls) {
  double growth = 1.0;
  for (const QWidget* control : controls) {
    const QSize need = textRoom(*control);
    const QSize have = control->size();
    if (have.width() > 0) growth = std::max(growth, double(need.width()) / have.width());
    if (have.height() > 0) growth = std::max(growth, double(need.height()) / have.height());
  }
  return growth;
}

}  // namespace formutil
