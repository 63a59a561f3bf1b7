// CenterForm: the rounding of its arithmetic and the move of a real window.
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "formutil/center_position.h"
#include "formutil/clsMiscForm.h"
#include "formutil/scale_mode.h"

namespace {

// Checks the centring arithmetic on a table of sizes, then centres real widgets. Screen sizes go
// in as pixels while window sizes and results are twips, and halves are rounded to even at each
// step, so the order of the steps shows in the results. The widget tests compare the window's
// frame with the screen's work area, and check that a window whose scale mode is pixels is refused
// and not moved.
struct CenterCase {
  const char* name;
  int screenWidth, screenHeight;  // pixels
  int outerWidth, outerHeight;    // twips
  int left, top;                  // twips
};

void PrintTo(const CenterCase& c, std::ostream* out) { *out << c.name; }

class CenterArithmetic : public ::testing::TestWithParam<CenterCase> {};

TEST_P(CenterArithmetic, RoundsEachStepToTheNearestEvenOnTies) {
  const CenterCase& c = GetParam();
  // The two 15s are the twips per pixel across and down: 800 pixels are 12000 twips, and half of
  // that is 6000.
  const QPoint topLeft =
      formutil::centeredTopLeftTwips(15, 15, c.screenWidth, c.screenHeight, c.outerWidth, c.outerHeight);
  EXPECT_EQ(topLeft, QPoint(c.left, c.top));
}

// In the odd-screen case the height goes the same way as the width: 15 * 601 / 2 = 4507.5 becomes
// 4508, less 1500 gives 3008. The oversized window gets 750 - 3000 = -2250.
INSTANTIATE_TEST_SUITE_P(
    Cases, CenterArithmetic,
    ::testing::Values(
        // 6000 - 2767.5 = 3232.5 -> 3232 (even); 4500 - 1155 = 3345.
        CenterCase{"MainWindowOn800x600", 800, 600, 5535, 2310, 3232, 3345},
        // 6000 - 2782.5 = 3217.5 -> 3218 (even upwards).
        CenterCase{"TieRoundsUpToEven", 800, 600, 5565, 2310, 3218, 3345},
        // 15 * 801 / 2 = 6007.5 -> 6008 before the window's half comes off.
        CenterCase{"OddScreenWidth", 801, 601, 6000, 3000, 3008, 3008},
        // A window larger than the screen goes to negative coordinates.
        CenterCase{"WindowLargerThanScreen", 100, 100, 6000, 6000, -2250, -2250}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  // Rounding halves away from zero would give 1 here, 3 for 2.5 and -3 for -2.5.
  EXPECT_EQ(formutil::roundHalfEven(0.5), 0);
  EXPECT_EQ(formutil::roundHalfEven(1.5), 2);
  EXPECT_EQ(formutil::roundHalfEven(2.5), 2);
  EXPECT_EQ(formutil::roundHalfEven(-2.5), -2);
  EXPECT_EQ(formutil::roundHalfEven(2.4999), 2);
  EXPECT_EQ(formutil::roundHalfEven(2.5001), 3);
}

// The caller owns the returned window. 369 by 154 pixels is 5535 by 2310 twips at 15 to the pixel,
// as in the first table row, and (3, 4) is a position that shows whether the window was moved.
QWidget* makeFixedWindow() {
  auto* window = new QWidget;
  window->setFixedSize(369, 154);
  window->move(3, 4);
  return window;
}

TEST(CenterForm, PutsTheWindowInTheMiddleOfTheScreensWorkArea) {
  std::unique_ptr<QWidget> window(makeFixedWindow());
  clsMiscForm form;
  form.CenterForm(*window);
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_EQ(window->size(), QSize(369, 154)) << "the size stays";
  // Centred in the full-screen client area measured from the screen's origin.
  EXPECT_NEAR(frame.left() + frame.width() / 2.0, area.width() / 2.0, 1.0);
  // The slack of one pixel takes up halves from odd sizes and from rounding.
  EXPECT_NEAR(frame.top() + frame.height() / 2.0, area.height() / 2.0, 1.0);
}

TEST(CenterForm, LeavesAWindowThatDoesNotMeasureInTwipsWhereItIs) {
  std::unique_ptr<QWidget> window(makeFixedWindow());
  formutil::setScaleMode(*window, formutil::ScaleMode::Pixels);
  clsMiscForm form;
  EXPECT_FALSE(form.CenterForm(*window));
  EXPECT_EQ(window->pos(), QPoint(3, 4));
}

}  // namespace
