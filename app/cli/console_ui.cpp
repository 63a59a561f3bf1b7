/*
 * Answers questions from the options given at construction and writes each question with its
 * answer to the error stream. A box first clears the progress line, then gets its answer from its
 * set of buttons. Two flags limit the answers that carry on: Yes uses itself up, while Retry stays
 * available until the folder browser has been asked.
 */
#include "app/cli/console_ui.h"

#include <QCoreApplication>
#include <ostream>

namespace mervane::cli {

namespace {

const char* buttonName(int answer) {
  switch (answer) {
    case platform::kOK: return "OK";
    case platform::kCancel: return "Cancel";
    case platform::kRetry: return "Retry";
    case platform::kYes: return "Yes";
    case platform::kNo: return "No";
    default: return "?";
  }
}

// A box's text with its line ends as the terminal writes them.
std::string terminalText(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return lines.toStdString();
}

}  // namespace

ConsoleUi::ConsoleUi(std::ostream& err, ConsoleAnswers answers)
    : err_(err), answers_(std::move(answers)), progress_(err, "mervane-cli repair") {}

int ConsoleUi::messageBox(const platform::MessageBox& box) {
  ++boxesShown_;
  progress_.wipe();
  const int answer = answerFor(box.buttons);
  const QString title = box.title.isEmpty() ? platform::kAppTitle : box.title;
  err_ << "mervane-cli: " << title.toStdString() << ":\n"
       << terminalText(box.text) << "\n(answered " << buttonName(answer) << ")\n";
  err_.flush();
  return answer;
}

int ConsoleUi::answerFor(platform::Buttons buttons) {
  switch (buttons) {
    case platform::Buttons::OK:
      return platform::kOK;
    case platform::Buttons::OKCancel:
      return platform::kCancel;
    case platform::Buttons::RetryCancel:
      // Only reads the flag; browseForFolder sets it. With a spare folder the course is Retry,
      // then the browser returns the folder, then Cancel at the next such box, so the retries come
      // to an end.
      if (answers_.spareWorkFolder.isEmpty() || spareFolderOffered_) return platform::kCancel;
      return platform::kRetry;
    case platform::Buttons::YesNo:
      if (!answers_.retryCompaction || compactionRetried_) return platform::kNo;
      // Marked here, as no later call does it: a second Yes/No box gets No.
      compactionRetried_ = true;
      return platform::kYes;
  }
  return platform::kCancel;
}

QString ConsoleUi::browseForFolder(QWidget*, const QString& prompt) {
  QString folder;
  if (!spareFolderOffered_) folder = answers_.spareWorkFolder;
  // Set even when there was no folder to give; from the second call on, the answer is empty.
  spareFolderOffered_ = true;
  err_ << "mervane-cli: " << prompt.toStdString() << ": "
       << (folder.isEmpty() ? std::string("(none)") : folder.toStdString()) << '\n';
  return folder;
}

void ConsoleUi::yield() { QCoreApplication::processEvents(); }

}  // namespace mervane::cli
