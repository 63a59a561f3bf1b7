#pragma once
// The UI seam. Every message box, the folder browser, the beep, the busy
// cursor, the progress of long steps and the yield go through platform::ui(). The real implementation
// (QtUi) uses QMessageBox, QFileDialog, QApplication::beep,
// QGuiApplication::setOverrideCursor and QCoreApplication::processEvents.
// Tests install a ScriptedUi that records each request, answers from a queue
// and fails on any box nobody expected.

#include <QString>
#include <optional>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace platform {

enum class Buttons { OK, OKCancel, YesNo, RetryCancel };
enum class Icon { None, Error, Question, Warning };

// Button codes returned by a message box.
enum Answer : int { kOK = 1, kCancel = 2, kRetry = 4, kYes = 6, kNo = 7 };

// The application title: the title of a box given none of its own.
inline const QString kAppTitle = QStringLiteral("Mervane");

struct MessageBox {
  QString text;
  QString title;  // empty: the box shows kAppTitle
  Buttons buttons = Buttons::OK;
  Icon icon = Icon::None;
  bool secondIsDefault = false;
};

class Ui {
 public:
  virtual ~Ui() = default;
  // Modal; returns the Answer of the button pressed.
  virtual int messageBox(const MessageBox& box) = 0;
  // Modal folder browser owned by `owner` (may be null), titled `prompt`.
  // Returns the chosen folder, or an empty text when the user cancelled.
  virtual QString browseForFolder(QWidget* owner, const QString& prompt) = 0;
  virtual void beep() = 0;
  // Screen-wide busy cursor on (true) or back to the default (false).
  virtual void setBusyCursor(bool busy) = 0;
  // Process the pending user-interface events once.
  virtual void yield() = 0;
  // How far a long step (a copy, the compaction) got, beside the busy
  // cursor: `done` of `total`; a total of 0 ends the showing. For a UI
  // that shows it its own way (the command line's); a window is handed
  // its progress bar by whoever starts the run, and the default shows
  // nothing.
  virtual void showProgress(std::uint64_t done, std::uint64_t total);
  // Modal password field titled `title` under the text `prompt`; what was
  // typed (shown as dots), or nothing when the user cancelled. The
  // default asks nobody and answers nothing.
  virtual std::optional<QString> askPassword(const QString& title, const QString& prompt);
};

// The installed implementation. Until one is installed, the default one
// (QtUi in the window program, see qt_ui.h), or a plain one that prints
// each box and answers as closing it would.
Ui& ui();
// Installs `replacement` (null: the default again). Returns the previous one.
std::unique_ptr<Ui> setUi(std::unique_ptr<Ui> replacement);

using DefaultUiFactory = std::function<std::unique_ptr<Ui>()>;
void setDefaultUi(DefaultUiFactory factory);

}  // namespace platform
