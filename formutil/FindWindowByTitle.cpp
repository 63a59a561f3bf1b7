#include "formutil/FindWindowByTitle.h"

#include "platform/windows.h"

namespace {

// The module values of the search.
QString strFindText;
QWidget* hFoundWindow = nullptr;

// GetWindowTextA into a 256-character buffer keeps at most 255 characters.
constexpr int kTitleBufferChars = 255;

}  // namespace

QWidget* FindWindowByTitle(QString& text) {
  strFindText = text.toLower();
  hFoundWindow = nullptr;
  for (QWidget* window : platform::topLevelWindows()) {
    if (EnumWindowsProc(window, 0) == 0) break;
  }
  return hFoundWindow;
}

std::int32_t EnumWindowsProc(QWidget* window, std::int32_t /*value*/) {
  const QString title = platform::windowText(window).left(kTitleBufferChars).toLower();
  if (!title.contains(strFindText, Qt::CaseSensitive)) return 1;
  // The window handed back is the one the look-up by the whole title finds,
  // which with several windows of one title need not be the enumerated one.
  hFoundWindow = platform::findWindowByExactTitle(title);
  return 0;
}
