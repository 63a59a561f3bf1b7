// The UI seam's installed-implementation slot. The real implementation on
// Qt Widgets lives in qt_ui.cpp (platform_widgets), so that programs
// without windows (mervane-cli) link no widget library; they install a UI
// of their own, and until one is installed a plain one answers.
#include "platform/ui.h"

#include <QCoreApplication>
#include <cstdio>

namespace platform {
namespace {

// What answers when no UI was installed: each box goes to standard error
// and gets the answer closing it would give (Cancel, No, or OK).
class PlainUi : public Ui {
 public:
  int messageBox(const MessageBox& box) override {
    std::fprintf(stderr, "%s: %s\n", (box.title.isEmpty() ? kAppTitle : box.title).toLocal8Bit().constData(),
                 box.text.toLocal8Bit().constData());
    switch (box.buttons) {
      case Buttons::OK: return kOK;
      case Buttons::YesNo: return kNo;
      case Buttons::OKCancel:
      case Buttons::RetryCancel: return kCancel;
    }
    return kCancel;
  }
  QString browseForFolder(QWidget*, const QString&) override { return QString(); }
  void beep() override {}
  void setBusyCursor(bool) override {}
  void yield() override { QCoreApplication::processEvents(); }
};

std::unique_ptr<Ui>& installed() {
  static std::unique_ptr<Ui> current;
  return current;
}

DefaultUiFactory& default_factory() {
  static DefaultUiFactory factory;
  return factory;
}

}  // namespace

void Ui::showProgress(std::uint64_t, std::uint64_t) {}

std::optional<QString> Ui::askPassword(const QString&, const QString&) { return std::nullopt; }

Ui& ui() {
  auto& current = installed();
  if (!current) current = default_factory() ? default_factory()() : std::make_unique<PlainUi>();
  return *current;
}

std::unique_ptr<Ui> setUi(std::unique_ptr<Ui> replacement) {
  auto previous = std::move(installed());
  installed() = std::move(replacement);
  return previous;
}

void setDefaultUi(DefaultUiFactory factory) { default_factory() = std::move(factory); }

}  // namespace platform
