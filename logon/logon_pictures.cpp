/*
 * Each function paints one picture on a transparent pixmap and returns it, so no image files are
 * needed; a QGuiApplication must exist first, as QPixmap requires.
 */
#include "logon/logon_pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace logon {

QPixmap tableAndWrenchIcon() {
  QPixmap icon(32, 32);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  // A small grid: the table.
  p.setPen(QPen(QColor(40, 40, 110), 1));
  p.setBrush(QColor(250, 250, 235));
  p.drawRect(2, 4, 22, 18);
  p.fillRect(3, 5, 21, 4, QColor(70, 90, 170));
  // Draws row lines at y = 13, 17 and 21, below the filled heading.
  for (int y = 13; y < 22; y += 4) p.drawLine(2, y, 24, y);
  p.drawLine(10, 4, 10, 22);
  p.drawLine(17, 4, 17, 22);
  // The wrench across its corner.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(120, 124, 132));
  // From here coordinates are relative to (21, 21) and turned 45 degrees anticlockwise, so the
  // handle points up and to the right.
  p.translate(21, 21);
  p.rotate(-45);
  p.drawRoundedRect(QRectF(-2, -1, 14, 5), 1.5, 1.5);
  QPainterPath jaw;
  jaw.addEllipse(QPointF(-3, 1.5), 5, 5);
  QPainterPath notch;
  // The notch reaches from outside the circle to its centre, which opens the jaw.
  notch.addRect(QRectF(-9, 0, 6, 3));
  p.drawPath(jaw.subtracted(notch));
  return icon;
}

QPixmap yellowQuestionMark() {
  QPixmap picture(19, 19);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(150, 120, 0));
  p.setBrush(QColor(255, 220, 40));
  p.drawEllipse(QRectF(1, 1, 17, 17));
  QFont font = p.font();
  font.setBold(true);
  // A pixel size keeps the mark fitting the circle whatever the screen's resolution.
  font.setPixelSize(13);
  p.setFont(font);
  p.setPen(QColor(60, 40, 0));
  p.drawText(QRectF(1, 1, 17, 17), Qt::AlignCenter, QStringLiteral("?"));
  return picture;
}

}  // namespace logon
