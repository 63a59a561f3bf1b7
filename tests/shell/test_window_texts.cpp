// The main window's texts on the desktop's fonts: every label, button and
// caption shows whole, the layout keeps the design's proportions, and the
// report's four numbers fall in one column. Run offscreen, and under Xvfb
// by its own CTest entry (a real X server's fonts and resolution).
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "engine/size_report.h"
#include "formutil/twips.h"
#include "platform/scripted_ui.h"
#include "shell_test_support.h"

namespace {

using shell_testing::RecordingProgram;
using shell_testing::controls;

// Opens the window under several desktop fonts and measures the result: texts against the areas
// the style leaves for them, controls against the design's twips scaled by the window's own growth
// factor, and the x positions of the report's numbers. The fixture sets the application font
// before the program starts, so that the window meets it as it would on a user's desktop, and
// restores it afterwards.
struct DesktopFont {
  const char* name;
  const char* family;  // empty: the platform's own default
  qreal points;
};

// The window opened on a desktop whose default font is `font`.
class WindowOnFont : public ::testing::TestWithParam<DesktopFont> {
 protected:
  void SetUp() override {
    // Saved before a possible skip, because TearDown runs after a skipped SetUp too and restores
    // this font.
    saved_ = QApplication::font();
    const DesktopFont& f = GetParam();
    if (*f.family != '\0') {
      // Without this check Qt would quietly substitute another family, and the case would measure
      // the wrong font.
      if (!QFontDatabase::hasFamily(QString::fromUtf8(f.family))) GTEST_SKIP() << f.family << " is not installed";
      QApplication::setFont(QFont(QString::fromUtf8(f.family)));
    }
    QFont desktop = QApplication::font();
    desktop.setPointSizeF(f.points);
    QApplication::setFont(desktop);
    shell_testing::clearSettings();
    program_ = std::make_unique<RecordingProgram>();
    (*program_)->Main();
    ASSERT_NE((*program_)->mainWindow(), nullptr);
  }
  void TearDown() override {
    // The window goes first, so that restoring the font does not reach it.
    program_.reset();
    QApplication::setFont(saved_);
  }
  frmDBMaint& window() { return program_->window(); }

  platform::ScriptedUiScope scripted_;
  QFont saved_;
  std::unique_ptr<RecordingProgram> program_;
};

// Whether `text` shows whole in `area` in the font of `metrics`.
::testing::AssertionResult showsWhole(const QString& text, const QFontMetrics& metrics, const QRect& area) {
  // Measured as one unwrapped line, so a text that would fit only when wrapped counts as cut off.
  const int width = metrics.horizontalAdvance(text);
  if (width <= area.width() && metrics.height() <= area.height()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << '"' << text.toStdString() << "\" needs " << width << "x" << metrics.height()
                                       << ", has " << area.width() << "x" << area.height();
}

// Asks the button's own style for the contents rectangle, so that borders and margins do not count
// as room for text.
QRect buttonFace(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
}

QRect captionArea(const QGroupBox& frame) {
  QStyleOptionGroupBox option;
  option.initFrom(&frame);
  option.text = frame.title();
  option.subControls = QStyle::SC_GroupBoxLabel;
  return frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
}

TEST_P(WindowOnFont, EveryTextShowsWholeAtEightPoints) {
  frmDBMaint& w = window();
  EXPECT_DOUBLE_EQ(controls(w).btnCompact->font().pointSizeF(), 8.0) << "the size the twips layout was drawn for";
  for (const QLabel* label : {controls(w).lblDatabase, controls(w).lblFolder})
    EXPECT_TRUE(showsWhole(label->text(), label->fontMetrics(), label->contentsRect()));
  for (const QPushButton* button : {controls(w).btnCompact, controls(w).btnExit})
    EXPECT_TRUE(showsWhole(button->text(), button->fontMetrics(), buttonFace(*button)));
  EXPECT_LE(controls(w).CmdHelp->iconSize().width(), buttonFace(*controls(w).CmdHelp).width());
  for (const QLineEdit* box : {controls(w).txtDatabase, controls(w).txtFolder})
    EXPECT_LE(box->minimumSizeHint().height(), box->height()) << "one line of text shows whole";
  const QRect caption = captionArea(*controls(w).frameResults);
  EXPECT_TRUE(showsWhole(controls(w).frameResults->title(), controls(w).frameResults->fontMetrics(), caption));
  EXPECT_LE(caption.right(), controls(w).frameResults->width());
}

TEST_P(WindowOnFont, KeepsTheProportionsOfTheDesign) {
  frmDBMaint& w = window();
  const double g = w.layoutGrowth();
  EXPECT_GE(g, 1.0);
  EXPECT_EQ(w.size(), QSize(formutil::scaledTwipsToPixels(5535, g), formutil::scaledTwipsToPixels(2310, g)));
  const struct {
    QWidget* control;
    QRect twips;
  } table[] = {
      {controls(w).btnCompact, {120, 1680, 2175, 375}},  {controls(w).btnExit, {4440, 1680, 975, 375}},
      {controls(w).CmdHelp, {3960, 1680, 375, 375}},     {controls(w).lblDatabase, {120, 240, 2295, 255}},
      {controls(w).txtDatabase, {120, 480, 5295, 285}},  {controls(w).lblFolder, {120, 960, 5295, 255}},
      {controls(w).txtFolder, {120, 1200, 5295, 285}},   {controls(w).frameResults, {120, 3120, 5295, 1815}},
      {controls(w).txtResults, {120, 240, 5055, 1335}},
  };
  for (const auto& row : table) {
    const QRect& t = row.twips;
    EXPECT_EQ(row.control->geometry(), formutil::twipsRect(t.x(), t.y(), t.width(), t.height(), g))
        << row.control->metaObject()->className();
  }
  // The progress bar sits between Start and Help, clear of both.
  EXPECT_GT(controls(w).prgRun->geometry().left(), controls(w).btnCompact->geometry().right());
  EXPECT_LT(controls(w).prgRun->geometry().right(), controls(w).CmdHelp->geometry().left());
}

// The x at which the text after the last TAB of `block` begins.
qreal numberX(const QPlainTextEdit& box, int blockNumber) {
  const QTextBlock block = box.document()->findBlockByNumber(blockNumber);
  box.document()->documentLayout()->blockBoundingRect(block);  // lays the block out
  // The added 1 steps past the TAB. In a line without one, lastIndexOf gives -1 and the position
  // becomes 0, the start of the line.
  const int at = static_cast<int>(block.text().lastIndexOf(QLatin1Char('\t'))) + 1;
  return block.layout()->lineForTextPosition(at).cursorToX(at);
}

TEST_P(WindowOnFont, TheReportsNumbersFallInOneColumn) {
  frmDBMaint& w = window();
  EXPECT_FALSE(QFontInfo(controls(w).txtResults->font()).fixedPitch()) << "no stop lines up labels of one width";
  // Nor does one in which every character is as wide as the next: the box
  // font Qt draws with where the platform finds no font, which calls itself
  // proportional.
  const QFontMetricsF metrics(controls(w).txtResults->font());
  EXPECT_NE(metrics.horizontalAdvance(QStringLiteral("Original File Size    ")),
            metrics.horizontalAdvance(QStringLiteral("Compression Percentage")))
      << "the font draws every character one width: " << QFontInfo(controls(w).txtResults->font()).family().toStdString();
  w.ShowResultsView();
  struct Sizes {
    std::int64_t before, after;
  };
  for (const Sizes s : {Sizes{1048576, 524288}, Sizes{400, 500}, Sizes{1999999999, 3}}) {
    w.ShowReport(engine::SizeReport(QStringLiteral("/srv/data/SHOP.MDB"), s.before, s.after, QLocale(QLocale::English)));
    const qreal first = numberX(*controls(w).txtResults, 2);
    for (int line = 3; line <= 5; ++line)
      EXPECT_NEAR(numberX(*controls(w).txtResults, line), first, 0.5) << "line " << line + 1 << " of " << s.before;
    // The column lies inside the box, and a number of eleven places fits beside it.
    EXPECT_LT(first + controls(w).txtResults->fontMetrics().horizontalAdvance(QStringLiteral("1,999,999,999")),
              controls(w).txtResults->viewport()->width());
  }
}

// The cases vary both width and size, from a condensed to a fixed-pitch family and from 9 to 14
// points, while the window's own text is expected to stay at 8.
INSTANTIATE_TEST_SUITE_P(
    DesktopFonts, WindowOnFont,
    ::testing::Values(DesktopFont{"Default", "", 9}, DesktopFont{"SansLarge", "DejaVu Sans", 14},
                      DesktopFont{"Serif", "DejaVu Serif", 11}, DesktopFont{"Monospace", "DejaVu Sans Mono", 10},
                      DesktopFont{"Condensed", "DejaVu Sans Condensed", 10}),
    [](const ::testing::TestParamInfo<DesktopFont>& param) { return std::string(param.param.name); });

}  // namespace
