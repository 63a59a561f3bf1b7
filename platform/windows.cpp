// Top-level windows of the program: enumeration, titles, placement, focus.
#include "platform/windows.h"

#include <QApplication>
#include <QWidget>

namespace platform {

QList<QWidget*> topLevelWindows() {
  QList<QWidget*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isWindow()) windows.append(widget);
  }
  return windows;
}

QString windowText(const QWidget* window) { return window ? window->windowTitle() : QString(); }

QWidget* findWindowByExactTitle(const QString& title) {
  for (QWidget* window : topLevelWindows()) {
    // The whole title must match, so "Report" does not find "Report 2". With equal titles, the
    // first in Qt's order wins.
    if (window->windowTitle().compare(title, Qt::CaseInsensitive) == 0) return window;
  }
  return nullptr;
}

ShowState showState(const QWidget* window) {
  // Minimized is tested first because a maximized window keeps that state while minimized, and
  // both tests would then hold. A null window counts as Normal.
  if (window && window->isMinimized()) return ShowState::Minimized;
  if (window && window->isMaximized()) return ShowState::Maximized;
  return ShowState::Normal;
}

void setShowState(QWidget* window, ShowState state) {
  if (!window) return;
  switch (state) {
    // Each of these calls also makes a hidden window visible.
    case ShowState::Normal: window->showNormal(); break;
    case ShowState::Minimized: window->showMinimized(); break;
    case ShowState::Maximized: window->showMaximized(); break;
  }
}

void bringToFront(QWidget* window) {
  if (!window) return;
  // Raising and activating do not show a hidden window, so showing comes first.
  if (!window->isVisible()) window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace platform
