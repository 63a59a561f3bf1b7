#pragma once
// The window menu of a top-level window (GetSystemMenu, GetMenuItemCount,
// RemoveMenu, DrawMenuBar), as a model kept per window.
//
// A window's menu starts as the platform makes it: Restore, Move, Size,
// Minimize, Maximize, a separator and Close; items the window's flags rule
// out (Size on a fixed border, Minimize without a minimize box, ...) are
// there but disabled, as Windows greys them. Removing the Close command takes
// the close button off the window's caption (Qt::WindowCloseButtonHint off)
// and makes the window ignore close requests from the window system (the
// caption, Alt+F4); closes by the program itself (QWidget::close()) still work.

#include <QList>
#include <QString>
#include <cstdint>

class QWidget;

namespace platform {

// Command identifiers of the window menu items (SC_*); separators have 0.
namespace syscmd {
inline constexpr std::uint32_t kSize = 0xF000;
inline constexpr std::uint32_t kMove = 0xF010;
inline constexpr std::uint32_t kMinimize = 0xF020;
inline constexpr std::uint32_t kMaximize = 0xF030;
inline constexpr std::uint32_t kClose = 0xF060;
inline constexpr std::uint32_t kRestore = 0xF120;
}  // namespace syscmd

// RemoveMenu flags.
inline constexpr std::uint32_t kMfByCommand = 0x0000;
inline constexpr std::uint32_t kMfByPosition = 0x0400;
inline constexpr std::uint32_t kMfRemove = 0x1000;

struct WindowMenuItem {
  QString text;             // "&Restore", ..., empty for a separator
  std::uint32_t command = 0;
  bool enabled = true;
  bool isSeparator() const { return command == 0; }
};

class WindowMenu;  // owned by its window
using MenuHandle = WindowMenu*;

// GetSystemMenu: the window menu of `window`, made at first use; null for a
// null window. With `revert` the menu goes back to the platform's own (the
// close button and close requests come back) and the result is null.
MenuHandle systemMenu(QWidget* window, bool revert);

// GetMenuItemCount: the number of items, -1 for a null menu.
int menuItemCount(MenuHandle menu);

// The items, in order (empty for a null menu).
QList<WindowMenuItem> menuItems(MenuHandle menu);

// RemoveMenu: with kMfByPosition, `item` is a position from 0; otherwise a
// command identifier. False when there is no such item (nothing changes).
// Taking the Close command out applies to the window at once.
bool removeMenu(MenuHandle menu, std::uint32_t item, std::uint32_t flags);

// DrawMenuBar: brings the window's caption in line with its menu model.
// False for a null window.
bool drawMenuBar(QWidget* window);

}  // namespace platform
