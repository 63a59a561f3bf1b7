#include "formutil/clsMiscForm.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <limits>

#include "core/failure.h"
#include "formutil/center_position.h"
#include "formutil/scale_mode.h"
#include "formutil/tick_count.h"
#include "formutil/twips.h"
#include "platform/single_instance.h"
#include "platform/ui.h"
#include "platform/window_menu.h"

namespace {


// The moment `amount` calendar units of `unit` from `from`, as DateAdd counts them.
QDateTime addCalendarUnits(const QDateTime& from, int amount, const QString& unit) {
  const QString code = unit.toLower();
  if (code == u"s") return from.addSecs(amount);
  if (code == u"n") return from.addSecs(static_cast<qint64>(amount) * 60);
  if (code == u"h") return from.addSecs(static_cast<qint64>(amount) * 3600);
  if (code == u"d" || code == u"y" || code == u"w") return from.addDays(amount);
  if (code == u"ww") return from.addDays(static_cast<qint64>(amount) * 7);
  if (code == u"m") return from.addMonths(amount);
  if (code == u"q") return from.addMonths(amount * 3);
  if (code == u"yyyy") return from.addYears(amount);
  throw mervane::Failure(mervane::errnum::kInvalidProcedureCall,
                         "Delay does not know the time unit \"" + unit.toStdString() +
                             "\". Use s, n, h, d, w, ww, m, q or yyyy.");
}

// The present moment cut to the whole second, the resolution of the wait.
QDateTime currentSecond() {
  QDateTime now = QDateTime::currentDateTime();
  now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  return now;
}

// The application title: what a box without a title of its own shows.
QString applicationTitle() { return QGuiApplication::applicationDisplayName(); }
void setApplicationTitle(const QString& title) { QGuiApplication::setApplicationDisplayName(title); }

}  // namespace

void clsMiscForm::Delay(std::int16_t& intAmtOfDelay, QString& strTypeOfDelay) {
  // Whole date-times are compared, not the "hh:mm:ss" texts of the time of
  // day, so that a wait across midnight or over whole days ends as it should.
  const QDateTime target = addCalendarUnits(currentSecond(), intAmtOfDelay, strTypeOfDelay);
  QDateTime current;
  do {
    current = currentSecond();
    platform::ui().yield();
    platform::ui().yield();
  } while (!(current > target));
}

void clsMiscForm::Delay(std::int16_t& intAmtOfDelay) {
  QString seconds = QStringLiteral("s");
  Delay(intAmtOfDelay, seconds);
}

void clsMiscForm::Mini_Delay(std::int32_t& lngDelayAmt) {
  const std::int64_t end = static_cast<std::int64_t>(formutil::tickCount()) + lngDelayAmt;
  if (end > std::numeric_limits<std::int32_t>::max() ||
      end < std::numeric_limits<std::int32_t>::min()) {
    throw mervane::Failure(mervane::errnum::kOverflow,
                           "Mini_Delay: the wait of " + std::to_string(lngDelayAmt) +
                               " ms is too long for the millisecond counter. Wait in shorter steps.");
  }
  // The wait itself runs on a 64-bit clock, so that the 32-bit counter
  // turning negative or wrapping cannot make it end early or never.
  const std::int64_t waitEnd = formutil::monotonicMilliseconds() + lngDelayAmt;
  std::int64_t now = 0;
  do {
    now = formutil::monotonicMilliseconds();
    platform::ui().yield();
  } while (now < waitEnd);
}

void clsMiscForm::RemoveX(QWidget& frm) {
  platform::MenuHandle menu = platform::systemMenu(&frm, false);
  if (menu == nullptr) return;
  const int count = platform::menuItemCount(menu);
  const std::uint32_t flags = platform::kMfByPosition | platform::kMfRemove;
  // Results unexamined: a menu with fewer than two items loses what it has.
  platform::removeMenu(menu, static_cast<std::uint32_t>(count - 1), flags);
  platform::removeMenu(menu, static_cast<std::uint32_t>(count - 2), flags);
  platform::drawMenuBar(&frm);
}

bool clsMiscForm::IsAnotherInstance(QString& strApplName) {
  if (!platform::SingleInstanceGuard::forThisProgram().earlierCopyRuns()) return false;
  const QString previousTitle = applicationTitle();
  setApplicationTitle(strApplName);
  RestorePrevInstance(previousTitle);
  return true;
}

void clsMiscForm::RestorePrevInstance(const QString& title) {
  // The earlier copy knows its main window (the program opens no other
  // window of its class), so the request needs no title to find it; `title`
  // would name that window ("Repair/Compact Database") anyway.
  (void)title;
  platform::ui().yield();
  platform::SingleInstanceGuard::forThisProgram().askEarlierCopyToShowItself();
  platform::ui().yield();
}

bool clsMiscForm::CenterForm(QWidget& objForm) {
  if (formutil::scaleModeOf(objForm) != formutil::ScaleMode::Twips) return false;
  try {
    const QScreen* screen = objForm.screen();
    if (screen == nullptr) return false;
    const QSize fullScreen = screen->availableGeometry().size();
    // The outer size counts the frame, which a window has only once it
    // exists on the platform: before its first show (its load step) it has
    // none yet, and centring its inner size put the frame's extra below and
    // right of the middle (half a caption's height on Windows).
    if (objForm.isWindow()) objForm.winId();
    const QRect outer = objForm.frameGeometry();
    const double tpp = formutil::kTwipsPerPixel;
    const QPoint topLeft = formutil::centeredTopLeftTwips(
        tpp, tpp, fullScreen.width(), fullScreen.height(), formutil::pixelsToTwips(outer.width()),
        formutil::pixelsToTwips(outer.height()));
    objForm.move(formutil::roundHalfEven(topLeft.x() / tpp),
                 formutil::roundHalfEven(topLeft.y() / tpp));
    return true;
  } catch (const std::exception&) {
    return false;  // trapped without a message; the window stays where it was
  }
}
