// QtUi: the UI seam on Qt Widgets (QMessageBox, QFileDialog, the
// application's beep and override cursor).
#include "platform/qt_ui.h"
#include "platform/files.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {
namespace {

QMessageBox::Icon toQtIcon(Icon icon) {
  switch (icon) {
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

struct ButtonPair {
  QMessageBox::StandardButton first;
  QMessageBox::StandardButton second;  // NoButton for a single button
};

ButtonPair toQtButtons(Buttons buttons) {
  switch (buttons) {
    case Buttons::OKCancel: return {QMessageBox::Ok, QMessageBox::Cancel};
    case Buttons::YesNo: return {QMessageBox::Yes, QMessageBox::No};
    case Buttons::RetryCancel: return {QMessageBox::Retry, QMessageBox::Cancel};
    case Buttons::OK: break;
  }
  return {QMessageBox::Ok, QMessageBox::NoButton};
}

int toAnswer(int standardButton) {
  switch (standardButton) {
    case QMessageBox::Ok: return kOK;
    case QMessageBox::Cancel: return kCancel;
    case QMessageBox::Retry: return kRetry;
    case QMessageBox::Yes: return kYes;
    case QMessageBox::No: return kNo;
    default: return kCancel;  // closed by the window system: the escape answer
  }
}

class QtUi : public Ui {
 public:
  int messageBox(const MessageBox& box) override {
    QMessageBox dialog(QApplication::activeWindow());
    dialog.setWindowTitle(box.title.isEmpty() ? kAppTitle : box.title);
    dialog.setText(pathsInUserForm(box.text));
    dialog.setTextFormat(Qt::PlainText);
    dialog.setIcon(toQtIcon(box.icon));
    const ButtonPair pair = toQtButtons(box.buttons);
    dialog.setStandardButtons(pair.second == QMessageBox::NoButton
                                  ? QMessageBox::StandardButtons(pair.first)
                                  : (pair.first | pair.second));
    const bool secondDefault = box.secondIsDefault && pair.second != QMessageBox::NoButton;
    dialog.setDefaultButton(secondDefault ? pair.second : pair.first);
    // Closing the box from its caption answers as its last button does
    // (Cancel, No), or OK for a single button, as Windows boxes do.
    dialog.setEscapeButton(pair.second == QMessageBox::NoButton ? pair.first : pair.second);
    dialog.exec();
    auto* clicked = dialog.clickedButton();
    return toAnswer(clicked ? dialog.standardButton(clicked) : QMessageBox::Cancel);
  }

  QString browseForFolder(QWidget* owner, const QString& prompt) override {
    return QFileDialog::getExistingDirectory(owner, prompt, QString(), QFileDialog::ShowDirsOnly);
  }

  std::optional<QString> askPassword(const QString& title, const QString& prompt) override {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(pathsInUserForm(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
  }

  void beep() override { QApplication::beep(); }

  void setBusyCursor(bool busy) override {
    if (busy) {
      if (!busy_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
      if (busy_) QGuiApplication::restoreOverrideCursor();
    }
    busy_ = busy;
  }

  void yield() override { QCoreApplication::processEvents(); }

 private:
  // The screen-wide pointer is one setting, not a stack: setting it twice and
  // restoring once brings the default back, as Screen.MousePointer does.
  bool busy_ = false;
};

}  // namespace

std::unique_ptr<Ui> makeQtUi() { return std::make_unique<QtUi>(); }

void useQtUi() { setDefaultUi([] { return makeQtUi(); }); }

}  // namespace platform
