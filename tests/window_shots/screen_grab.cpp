// screen_grab OUT.png [SECONDS]: photographs the whole screen of the X
// display, the other program's windows with their title bars and frames as
// the window manager drew them, after waiting SECONDS (default 0) for them
// to come up. A screen of one colour has nothing on it: then the program
// it was to show did not come up, and OUT.png is left as it was.
// scripts/windows-test.sh photographs the Windows program under wine with
// it, where no grab of a window of our own can reach.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

namespace {

bool showsNothing(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: screen_grab OUT.png [SECONDS]\n");
    return 64;
  }
  if (argc == 3) QThread::sleep(static_cast<unsigned long>(QString::fromLocal8Bit(argv[2]).toULong()));
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
  if (shot.isNull()) {
    std::fprintf(stderr, "screen_grab: could not photograph the screen\n");
    return 3;
  }
  if (showsNothing(shot.toImage())) {
    std::fprintf(stderr, "screen_grab: the screen is of one colour, no window is on it\n");
    return 1;
  }
  if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "screen_grab: could not write %s\n", argv[1]);
    return 3;
  }
  return 0;
}
