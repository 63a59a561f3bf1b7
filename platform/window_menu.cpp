// The per-window model of the window menu, and what taking its Close command
// out does to the window: no close button, no closing from the caption.
#include "platform/window_menu.h"

#include <QCloseEvent>
#include <QObject>
#include <QWidget>

namespace platform {

class WindowMenu : public QObject {
 public:
  explicit WindowMenu(QWidget* window)
      : QObject(window), window_(window), originalFlags_(window->windowFlags()) {
    setObjectName(QStringLiteral("platform-window-menu"));
    items_ = standardItems();
  }

  QList<WindowMenuItem>& items() { return items_; }
  QWidget* window() const { return window_; }

  bool hasClose() const {
    for (const auto& item : items_)
      if (item.command == syscmd::kClose) return true;
    return false;
  }

  // Brings the caption and the close handling in line with the items.
  void apply() {
    const bool closable = hasClose();
    if (closable == closeApplied_) return;
    closeApplied_ = closable;
    const bool wasVisible = window_->isVisible();
    Qt::WindowFlags flags = closable ? originalFlags_ : closeLessFlags();
    window_->setWindowFlags(flags);
    if (closable) window_->removeEventFilter(this);
    else window_->installEventFilter(this);
    if (wasVisible) window_->show();  // setWindowFlags hides a shown window
  }

  void revert() {
    items_ = standardItems();
    apply();
  }

 protected:
  // Close requests from the window system (the caption's close box, Alt+F4,
  // a window manager's "close") arrive as spontaneous events and are turned
  // down; the program's own close() is not spontaneous and goes through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close && event->spontaneous()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Qt::WindowFlags closeLessFlags() const {
    Qt::WindowFlags flags = originalFlags_;
    // Without CustomizeWindowHint the window system shows its default
    // buttons, close included: spell out the defaults but the close button.
    if (!flags.testFlag(Qt::CustomizeWindowHint))
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinMaxButtonsHint;
    flags &= ~Qt::WindowFlags(Qt::WindowCloseButtonHint);
    return flags;
  }

  QList<WindowMenuItem> standardItems() const {
    const Qt::WindowFlags flags = window_->windowFlags();
    const bool custom = flags.testFlag(Qt::CustomizeWindowHint);
    const bool canMinimize = !custom || flags.testFlag(Qt::WindowMinimizeButtonHint);
    const bool canMaximize = !custom || flags.testFlag(Qt::WindowMaximizeButtonHint);
    const bool fixedSize = window_->minimumSize() == window_->maximumSize();
    const bool normal = !window_->isMinimized() && !window_->isMaximized();
    return {
        {QStringLiteral("&Restore"), syscmd::kRestore, !normal},
        {QStringLiteral("&Move"), syscmd::kMove, !window_->isMaximized()},
        {QStringLiteral("&Size"), syscmd::kSize, !fixedSize && normal},
        {QStringLiteral("Mi&nimize"), syscmd::kMinimize, canMinimize && !window_->isMinimized()},
        {QStringLiteral("Ma&ximize"), syscmd::kMaximize,
         canMaximize && !fixedSize && !window_->isMaximized()},
        {QString(), 0, true},
        {QStringLiteral("&Close\tAlt+F4"), syscmd::kClose, true},
    };
  }

  QWidget* window_;
  Qt::WindowFlags originalFlags_;
  QList<WindowMenuItem> items_;
  bool closeApplied_ = true;
};

namespace {

WindowMenu* existingMenu(QWidget* window) {
  return window->findChild<WindowMenu*>(QStringLiteral("platform-window-menu"),
                                        Qt::FindDirectChildrenOnly);
}

}  // namespace

MenuHandle systemMenu(QWidget* window, bool revert) {
  if (!window) return nullptr;
  WindowMenu* menu = existingMenu(window);
  if (revert) {
    if (menu) menu->revert();
    return nullptr;
  }
  return menu ? menu : new WindowMenu(window);
}

int menuItemCount(MenuHandle menu) { return menu ? static_cast<int>(menu->items().size()) : -1; }

QList<WindowMenuItem> menuItems(MenuHandle menu) { return menu ? menu->items() : QList<WindowMenuItem>(); }

bool removeMenu(MenuHandle menu, std::uint32_t item, std::uint32_t flags) {
  if (!menu) return false;
  auto& items = menu->items();
  qsizetype position = -1;
  if (flags & kMfByPosition) {
    if (item < static_cast<std::uint32_t>(items.size())) position = static_cast<qsizetype>(item);
  } else {
    for (qsizetype i = 0; i < items.size(); ++i)
      if (!items[i].isSeparator() && items[i].command == item) position = i;
  }
  if (position < 0) return false;
  items.removeAt(position);
  menu->apply();
  return true;
}

bool drawMenuBar(QWidget* window) {
  if (!window) return false;
  if (WindowMenu* menu = existingMenu(window)) menu->apply();
  return true;
}

}  // namespace platform
