#include "workfolder/SelectWorkFolder.h"

#include "platform/files.h"
#include "platform/ui.h"

namespace {

// Blanks are spaces only; tabs and other white space stay.
QString withoutBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text.at(first) == u' ') ++first;
  while (last > first && text.at(last - 1) == u' ') --last;
  return text.mid(first, last - first);
}

// The folder browser's answer is a cancel when nothing but blanks came back.
bool isCancel(const QString& folder) { return withoutBlanks(folder).isEmpty(); }

// Asks whether to pick another folder after `strWorkFolder` was refused; a
// cause that is no refusal of access is told under the question.
bool userWantsAnotherFolder(const QString& cause) {
  platform::MessageBox box;
  box.text = QStringLiteral("This path is a restricted area.\r\n"
                            "Do you want to select another work area?   ");
  if (!cause.isEmpty()) box.text += QStringLiteral("\r\n\r\n") + cause;
  box.title = QStringLiteral("Restricted Area");
  box.buttons = platform::Buttons::OKCancel;
  box.icon = platform::Icon::Question;
  return platform::ui().messageBox(box) == platform::kOK;
}

// Makes the "_" + 7 capital letters folder inside the volume root held in
// strWorkFolder and points strWorkFolder at it.
void makeFolderAtVolumeRoot(DBCompactState& state) {
  clsDFInfo& files = *state.objDFInfo;
  std::int16_t length = 8;
  state.strTempFolderName = files.Create_Temp_Name(length);
  state.strWorkFolder += state.strTempFolderName;
  platform::makeFolder(state.strWorkFolder);  // a failure goes to the caller
  state.strWorkFolder = files.Add_Trailing_Slash(state.strWorkFolder);
  state.blnMadeWorkFolder = true;
}

}  // namespace

bool SelectWorkFolder(DBCompactState& state) {
  clsDFInfo& files = *state.objDFInfo;
  for (;;) {
    state.blnMadeWorkFolder = false;
    state.strWorkFolder.clear();
    state.strWorkFolder = files.BrowseForFolder(QStringLiteral("Pick a temporary work folder"));
    if (isCancel(state.strWorkFolder)) return false;
    state.strWorkFolder = files.Add_Trailing_Slash(state.strWorkFolder);
    if (platform::isVolumeRoot(withoutBlanks(state.strWorkFolder))) makeFolderAtVolumeRoot(state);
    if (!files.IsThisRestricted(state.strWorkFolder)) return true;
    if (!userWantsAnotherFolder(files.RestrictionCause())) return false;
  }
}
