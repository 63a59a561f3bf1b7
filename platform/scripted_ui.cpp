// ScriptedUi: records the UI requests of the code under test and answers
// them from queues; an unexpected box or browser request fails the test.
#include "platform/scripted_ui.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A test queues answers first, the code under test then draws them in order through messageBox and
// browseForFolder, and ScriptedUiScope's destructor checks that both queues ended empty. Boxes and
// folder requests have separate queues, so their order relative to each other is not checked.
// Failures are reported without stopping the test, and the describe helpers supply their text.
const char* buttonsName(Buttons buttons) {
  switch (buttons) {
    case Buttons::OK: return "OK";
    case Buttons::OKCancel: return "OKCancel";
    case Buttons::YesNo: return "YesNo";
    case Buttons::RetryCancel: return "RetryCancel";
  }
  return "?";
}

const char* iconName(Icon icon) {
  switch (icon) {
    case Icon::None: return "None";
    case Icon::Error: return "Error";
    case Icon::Question: return "Question";
    case Icon::Warning: return "Warning";
  }
  return "?";
}

}  // namespace

bool operator==(const MessageBox& a, const MessageBox& b) {
  return a.text == b.text && a.title == b.title && a.buttons == b.buttons && a.icon == b.icon &&
         a.secondIsDefault == b.secondIsDefault;
}

QString describe(const MessageBox& box) {
  // The multi-argument arg() substitutes in one pass, so a "%1" inside the box's own text stays
  // literal.
  return QStringLiteral("{text \"%1\", title \"%2\", buttons %3, icon %4, %5 default}")
      .arg(box.text, box.title, QLatin1String(buttonsName(box.buttons)),
           QLatin1String(iconName(box.icon)),
           box.secondIsDefault ? QStringLiteral("second") : QStringLiteral("first"));
}

void ScriptedUi::expectBox(const MessageBox& expected, int answer) {
  boxQueue_.push_back({expected, answer});
}

// Shares the queue with expectBox, so checked and unchecked boxes keep their order; nullopt skips
// the comparison.
void ScriptedUi::answerNextBox(int answer) { boxQueue_.push_back({std::nullopt, answer}); }

void ScriptedUi::answerBrowse(const QString& folder) { browseQueue_.push_back(folder); }

int ScriptedUi::messageBox(const MessageBox& box) {
  boxes_.append(box);
  if (boxQueue_.empty()) {
    ADD_FAILURE() << "Unexpected message box: " << describe(box).toStdString();
    return kCancel;
  }
  // Copied, because pop_front destroys the queued element.
  const BoxAnswer next = boxQueue_.front();
  boxQueue_.pop_front();
  // A mismatch still uses up the entry and returns its answer, so later boxes stay paired with
  // their own entries.
  if (next.expected && !(*next.expected == box)) {
    ADD_FAILURE() << "Message box differs from the expected one.\n  shown:    "
                  << describe(box).toStdString()
                  << "\n  expected: " << describe(*next.expected).toStdString();
  }
  return next.answer;
}

QString ScriptedUi::browseForFolder(QWidget* owner, const QString& prompt) {
  browses_.append({owner, prompt});
  if (browseQueue_.empty()) {
    ADD_FAILURE() << "Unexpected folder browser titled \"" << prompt.toStdString() << "\"";
    return QString();
  }
  QString answer = browseQueue_.front();
  browseQueue_.pop_front();
  return answer;
}

void ScriptedUi::answerPassword(const std::optional<QString>& password) {
  passwordQueue_.push_back({password.has_value(), password.value_or(QString())});
}

std::optional<QString> ScriptedUi::askPassword(const QString&, const QString& prompt) {
  passwordPrompts_.append(prompt);
  if (passwordQueue_.empty()) {
    ADD_FAILURE() << "Unexpected password field: " << prompt.toStdString();
    return std::nullopt;
  }
  const PasswordAnswer answer = passwordQueue_.front();
  passwordQueue_.pop_front();
  if (!answer.typed) return std::nullopt;
  return answer.text;
}

void ScriptedUi::setBusyCursor(bool busy) {
  cursorChanges_.append(busy);
  busy_ = busy;
}

ScriptedUiScope::ScriptedUiScope() {
  auto scripted = std::make_unique<ScriptedUi>();
  // Taken before the move, which leaves `scripted` null.
  ui_ = scripted.get();
  previous_ = setUi(std::move(scripted));
}

ScriptedUiScope::~ScriptedUiScope() {
  EXPECT_EQ(ui_->pendingBoxes(), 0) << "Queued message-box answers were not used";
  EXPECT_EQ(ui_->pendingBrowses(), 0) << "Queued folder-browser answers were not used";
  EXPECT_EQ(ui_->pendingPasswords(), 0) << "Queued password answers were not used";
  setUi(std::move(previous_));
}

}  // namespace platform
