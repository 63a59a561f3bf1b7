#pragma once
// Top-level windows: enumeration and title (EnumWindows, GetWindowTextA,
// FindWindowA), placement (GetWindowPlacement/SetWindowPlacement) and
// bringing a window forward (SetForegroundWindow).
//
// The platform shows this program its own windows only, so the enumeration
// covers the program's top-level widgets (QApplication::topLevelWidgets), in
// the order Qt keeps them. All of them belong to the program's one window
// class.

#include <QList>
#include <QString>

class QWidget;

namespace platform {

// Show states as WINDOWPLACEMENT names them.
enum class ShowState : int { Normal = 1, Minimized = 2, Maximized = 3 };

// Every top-level window of the program, visible or not (EnumWindows does
// not skip hidden windows either).
QList<QWidget*> topLevelWindows();

// The window's title (GetWindowTextA); empty for null.
QString windowText(const QWidget* window);

// FindWindowA without a class: the first top-level window whose title equals
// `title`, compared without regard to case; null when there is none.
QWidget* findWindowByExactTitle(const QString& title);

// GetWindowPlacement's show state.
ShowState showState(const QWidget* window);

// SetWindowPlacement's show state: Normal restores a minimised or maximised
// window to its normal size and position; the others minimise or maximise.
void setShowState(QWidget* window, ShowState state);

// SetForegroundWindow: shows, raises and activates the window.
void bringToFront(QWidget* window);

}  // namespace platform
