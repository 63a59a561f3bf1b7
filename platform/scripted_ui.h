#pragma once
// ScriptedUi: the UI seam for tests (library platform_testing, links GTest).
//
// It records every request (boxes, folder-browser prompts and owners, beeps,
// busy-cursor changes, yields), answers boxes and folder-browser requests from
// queues, and fails the running test on a box or browser request nobody
// queued (the request is then answered with kCancel / an empty text, so the
// code under test ends its path rather than hang).
//
//   platform::ScriptedUiScope scripted;          // installs it for this scope
//   scripted->expectBox({"Text", "", Buttons::OK, Icon::Error}, kOK);
//   ... run the code ...
//   // leaving the scope: every queued answer must have been used
//
// expectBox also asserts the box's fields: the box shown must equal the
// expected one (text, title, buttons, icon, default button).

#include "platform/ui.h"

#include <QList>
#include <QPair>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

namespace platform {

bool operator==(const MessageBox& a, const MessageBox& b);
// Readable form of a box for failure messages.
QString describe(const MessageBox& box);

struct BrowseRequest {
  QWidget* owner = nullptr;
  QString prompt;
};

class ScriptedUi : public Ui {
 public:
  // Queues the next box: the one shown must equal `expected`; it answers `answer`.
  void expectBox(const MessageBox& expected, int answer);
  // Queues the next box without checking its fields; it answers `answer`.
  void answerNextBox(int answer);
  // Queues the answer of the next folder browser (empty: the user cancels).
  void answerBrowse(const QString& folder);
  // Queues the answer of the next password field (nothing: the user cancels).
  void answerPassword(const std::optional<QString>& password);

  // Answers not used yet.
  int pendingBoxes() const { return static_cast<int>(boxQueue_.size()); }
  int pendingBrowses() const { return static_cast<int>(browseQueue_.size()); }

  // What the code asked for, in order.
  const QList<MessageBox>& boxes() const { return boxes_; }
  const QList<BrowseRequest>& browses() const { return browses_; }
  // The prompts of the password fields shown.
  const QList<QString>& passwordPrompts() const { return passwordPrompts_; }
  int pendingPasswords() const { return static_cast<int>(passwordQueue_.size()); }
  int beeps() const { return beeps_; }
  // Every setBusyCursor call, in order (true: busy).
  const QList<bool>& cursorChanges() const { return cursorChanges_; }
  bool busy() const { return busy_; }
  int yields() const { return yields_; }
  // Every showProgress call, in order: {done, total}.
  const QList<QPair<std::uint64_t, std::uint64_t>>& progress() const { return progress_; }

  int messageBox(const MessageBox& box) override;
  QString browseForFolder(QWidget* owner, const QString& prompt) override;
  std::optional<QString> askPassword(const QString& title, const QString& prompt) override;
  void beep() override { ++beeps_; }
  void setBusyCursor(bool busy) override;
  void yield() override { ++yields_; }
  // Recorded.
  void showProgress(std::uint64_t done, std::uint64_t total) override {
    progress_.append({done, total});
    Ui::showProgress(done, total);
  }

 private:
  struct BoxAnswer {
    std::optional<MessageBox> expected;
    int answer = kOK;
  };
  std::deque<BoxAnswer> boxQueue_;
  std::deque<QString> browseQueue_;
  struct PasswordAnswer {
    bool typed = false;  // false: cancelled
    QString text;
  };
  std::deque<PasswordAnswer> passwordQueue_;
  QList<QString> passwordPrompts_;
  QList<MessageBox> boxes_;
  QList<BrowseRequest> browses_;
  QList<bool> cursorChanges_;
  bool busy_ = false;
  int beeps_ = 0;
  int yields_ = 0;
  QList<QPair<std::uint64_t, std::uint64_t>> progress_;
};

// Installs a ScriptedUi for its scope and puts the previous UI back at the
// end, failing the test when a queued answer was not used.
class ScriptedUiScope {
 public:
  ScriptedUiScope();
  ~ScriptedUiScope();
  ScriptedUiScope(const ScriptedUiScope&) = delete;
  ScriptedUiScope& operator=(const ScriptedUiScope&) = delete;

  ScriptedUi* operator->() const { return ui_; }
  ScriptedUi& operator*() const { return *ui_; }

 private:
  ScriptedUi* ui_;  // owned by the seam while installed
  std::unique_ptr<Ui> previous_;
};

}  // namespace platform
