// window_icon DIR SIZE...: writes the window's icon as DIR/SIZExSIZE/apps/mervane.png
// for each SIZE, from the very drawing the window shows (shell/artwork.h),
// for the installed hicolor icon theme.
#include <QDir>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "shell/artwork.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_icon DIR SIZE...\n");
    return 64;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
    if (size <= 0 || !QDir().mkpath(folder) || !mervaneIconImage(size).save(folder + QStringLiteral("/mervane.png"))) {
      std::fprintf(stderr, "window_icon: could not write the %s-pixel icon into %s\n", argv[i], argv[1]);
      return 1;
    }
  }
  return 0;
}
