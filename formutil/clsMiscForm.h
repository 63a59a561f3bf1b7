#pragma once
// clsMiscForm: the small utility class of window operations. It keeps no
// state; callers make an instance, call a member or two and let it go.
//
//   IsAnotherInstance  the single-instance guard (App.PrevInstance), which
//                      also brings the earlier copy's window forward
//   CenterForm         moves a window to the middle of the screen
//   RemoveX            takes the Close command (and the separator above it)
//                      out of a window's window menu
//   Delay, Mini_Delay  busy waits that keep the user interface alive by
//                      yielding on every pass
//
// No member writes into its caller's variables, although several take them
// by reference, as the class's interface always has.

#include <QString>
#include <cstdint>

class QWidget;

class clsMiscForm {
 public:
  // Waits `intAmtOfDelay` calendar units of `strTypeOfDelay`: "s" seconds,
  // "n" minutes, "h" hours, "d"/"y"/"w" days, "ww" weeks, "m" months,
  // "q" quarters, "yyyy" years. Ends in the first whole second after the
  // target moment. Throws 5 for any other unit, before it waits.
  void Delay(std::int16_t& intAmtOfDelay, QString& strTypeOfDelay);
  void Delay(std::int16_t& intAmtOfDelay);  // unit omitted: seconds

  // Waits `lngDelayAmt` milliseconds (at least one pass, one yield). Throws 6
  // (overflow) before it waits when the tick count plus the amount leaves the
  // 32-bit signed range.
  void Mini_Delay(std::int32_t& lngDelayAmt);

  // Removes the last two items of the window's window menu: in the standard
  // menu the Close command and the separator above it, which also takes the
  // close button off the caption. A second call removes the next two.
  void RemoveX(QWidget& frm);

  // True when an earlier copy of this program runs; it has then been asked
  // to restore its main window if minimised and come to the foreground, and
  // the application title is `strApplName`. False, and nothing changes,
  // when this is the only copy.
  bool IsAnotherInstance(QString& strApplName);

  // Moves the window to the middle of the screen's full-screen client area,
  // keeping its size. False, and the window stays, when the window does not
  // measure in twips or the move fails; true once it has been moved.
  bool CenterForm(QWidget& objForm);

 private:
  void RestorePrevInstance(const QString& title);
};
