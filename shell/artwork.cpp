#include "shell/artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap transparentPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A drum of three stacked discs, the usual picture of a database.
void drawDatabaseDrum(QPainter& painter) {
  const QColor body(46, 104, 168);
  const QColor top(120, 170, 220);
  painter.setPen(QPen(QColor(20, 50, 90), 1));
  painter.setBrush(body);
  painter.drawRect(QRectF(4, 7, 18, 19));
  painter.drawEllipse(QRectF(4, 22, 18, 7));
  painter.setPen(Qt::NoPen);
  // Drawn without a pen, this patch hides the upper arc of the bottom ellipse; its 0.5 inset
  // spares the side outlines.
  painter.drawRect(QRectF(4.5, 20, 17, 6));
  painter.setPen(QPen(QColor(20, 50, 90), 1));
  painter.setBrush(top);
  painter.drawEllipse(QRectF(4, 3, 18, 7));
  painter.setBrush(Qt::NoBrush);
  // Angles count sixteenths of a degree: from 180 * 16 = 2880, an equal sweep draws the ellipse's
  // lower half.
  painter.drawArc(QRectF(4, 10, 18, 7), 180 * 16, 180 * 16);
  painter.drawArc(QRectF(4, 16, 18, 7), 180 * 16, 180 * 16);
}

// A downward arrow beside the drum: the file gets smaller.
void drawCompactArrow(QPainter& painter) {
  QPainterPath arrow;
  arrow.moveTo(25, 6);
  arrow.lineTo(29, 6);
  arrow.lineTo(29, 20);
  arrow.lineTo(31, 20);
  arrow.lineTo(27, 27);
  arrow.lineTo(23, 20);
  arrow.lineTo(25, 20);
  arrow.closeSubpath();
  painter.setPen(QPen(QColor(20, 90, 20), 1));
  painter.setBrush(QColor(70, 170, 70));
  painter.drawPath(arrow);
}

}  // namespace

QImage mervaneIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 32.0, size / 32.0);
  drawDatabaseDrum(painter);
  drawCompactArrow(painter);
  painter.end();
  return image;
}

QIcon mervaneWindowIcon() { return QIcon(QPixmap::fromImage(mervaneIconImage(32))); }

QPixmap helpButtonPicture() {
  QPixmap pixmap = transparentPixmap(16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(30, 70, 150), 1));
  painter.setBrush(QColor(235, 242, 255));
  // The 0.5 inset keeps the 1-pixel outline within 0 to 16, so no edge is clipped.
  painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(12);
  painter.setFont(font);
  painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
  painter.end();
  return pixmap;
}
