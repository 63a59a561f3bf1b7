#pragma once
// The UI seam of mervane-cli: there is no window and nobody to ask, so every
// message box is written to the error stream and answered with its safe
// choice, unless the command line asked for the other one:
//   OK alone                 OK
//   OK / Cancel              Cancel   (the "Restricted Area" questions: give up)
//   Retry / Cancel           Cancel   (not enough free space), or Retry once
//                                     when a spare work folder was given;
//                                     the folder browser then answers it
//   Yes / No                 No       (the compaction left no copy: the
//                                     database is put back), or Yes once
//                                     when a retry was asked for
// The busy cursor and the beep do nothing; a yield processes the pending
// events of the QCoreApplication. Progress shows as one line on a terminal
// (terminal_progress.h), wiped before each box.

#include <QString>
#include <iosfwd>

#include "app/cli/terminal_progress.h"
#include "platform/ui.h"

namespace mervane::cli {

struct ConsoleAnswers {
  QString spareWorkFolder;      // empty: Cancel when space is short
  bool retryCompaction = false;  // true: Yes (once) to the compaction question
};

class ConsoleUi : public platform::Ui {
 public:
  ConsoleUi(std::ostream& err, ConsoleAnswers answers);

  int messageBox(const platform::MessageBox& box) override;
  QString browseForFolder(QWidget* owner, const QString& prompt) override;
  void beep() override {}
  void setBusyCursor(bool) override {}
  void yield() override;
  void showProgress(std::uint64_t done, std::uint64_t total) override { progress_.show(done, total); }

  // How many boxes were shown so far.
  int boxesShown() const { return boxesShown_; }

 private:
  int answerFor(platform::Buttons buttons);

  std::ostream& err_;
  ConsoleAnswers answers_;
  bool spareFolderOffered_ = false;
  bool compactionRetried_ = false;
  int boxesShown_ = 0;
  TerminalProgress progress_;
};

}  // namespace mervane::cli
