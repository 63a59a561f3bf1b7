#include "shell/frmDBMaint.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "formutil/clsMiscForm.h"
#include "formutil/text_fit.h"
#include "formutil/twips.h"
#include "engine/db_compact_state.h"
#include "engine/selection_checks.h"
#include "platform/files.h"
#include "shell/artwork.h"
#include "shell/report_tab_stop.h"
#include "workfolder/SelectWorkFolder.h"

namespace {

using formutil::twipsRect;

constexpr int kClientWidthTwips = 5535;
constexpr int kClientHeightTwips = 2310;
// The point size the twips layout was drawn for.
constexpr qreal kDesignPointSize = 8;
// The progress bar's steps: fine enough for a bar of a few hundred pixels.
constexpr int kProgressSteps = 1000;

// The desktop's face at the design's size; a face of fixed pitch gives way
// to the sans-serif one, since no tab stop lines up the report's numbers
// in a face whose labels are all of one width.
QFont designFont(const QFont& desktop) {
  QFont font = desktop;
  if (QFontInfo(desktop).fixedPitch()) font = QFont(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(kDesignPointSize);
  return font;
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// The frame caption's font: bold MS Sans Serif 8.25 point (the platform
// stands in its nearest font when it has none of that name).
QFont captionFont(const QFont& base) {
  QFont font = base;
  font.setFamily(QStringLiteral("MS Sans Serif"));
  font.setPointSizeF(8.25);
  font.setBold(true);
  return font;
}

// `font` with every field marked as set, so that a child keeps it rather
// than inheriting its parent's caption font.
QFont explicitly(const QFont& font) {
  QFont copy = font;
  copy.setFamilies(font.families());
  copy.setPointSizeF(font.pointSizeF());
  copy.setBold(font.bold());
  copy.setItalic(font.italic());
  return copy;
}

}  // namespace

frmDBMaint::frmDBMaint(DBCompactState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state) {
  setWindowTitle(QStringLiteral("Repair/Compact Database"));
  setWindowIcon(mervaneWindowIcon());
  setFont(designFont(font()));
  createControls();
  growLayoutUntilTextsFit();
  setTabSequence();
  wireButtons();
  Form_Load();
}

frmDBMaint::~frmDBMaint() = default;

void frmDBMaint::createControls() {
  // Created in stacking order from the back: the frame lies behind the
  // buttons, so Help and Exit stay in front of its lower right corner.
  frameResults = new QGroupBox(QStringLiteral("Success!!"), this);
  const QFont ordinary = font();
  frameResults->setFont(captionFont(ordinary));
  txtResults = new QPlainTextEdit(frameResults);
  txtResults->setFont(explicitly(ordinary));  // only the caption is bold
  txtResults->setReadOnly(true);
  lblDatabase = new QLabel(QStringLiteral("Database to Repair/Compact:"), this);
  txtDatabase = new QLineEdit(this);
  lblFolder = new QLabel(QStringLiteral("Temporary Work Folder:"), this);
  txtFolder = new QLineEdit(this);
  btnCompact = makeButton(QStringLiteral("Start Repair/Compact"), this);
  CmdHelp = makeButton(QString(), this);
  CmdHelp->setIcon(QIcon(helpButtonPicture()));
  btnExit = makeButton(QStringLiteral("Exit"), this);
  prgRun = new QProgressBar(this);
  prgRun->setRange(0, kProgressSteps);
  prgRun->setTextVisible(false);
  prgRun->setFocusPolicy(Qt::NoFocus);
  prgRun->hide();
  frameResults->hide();
}

void frmDBMaint::placeControls() {
  const double g = growth_;
  setFixedSize(formutil::scaledTwipsToPixels(kClientWidthTwips, g),
               formutil::scaledTwipsToPixels(kClientHeightTwips, g));
  btnCompact->setGeometry(twipsRect(120, 1680, 2175, 375, g));
  btnExit->setGeometry(twipsRect(4440, 1680, 975, 375, g));
  CmdHelp->setGeometry(twipsRect(3960, 1680, 375, 375, g));
  lblDatabase->setGeometry(twipsRect(120, 240, 2295, 255, g));
  txtDatabase->setGeometry(twipsRect(120, 480, 5295, 285, g));
  lblFolder->setGeometry(twipsRect(120, 960, 5295, 255, g));
  txtFolder->setGeometry(twipsRect(120, 1200, 5295, 285, g));
  // Hidden at its design position, below the client area.
  frameResults->setGeometry(twipsRect(120, 3120, 5295, 1815, g));
  txtResults->setGeometry(twipsRect(120, 240, 5055, 1335, g));
  // Between Start and Help, as tall as a text box, level with the buttons' middle.
  prgRun->setGeometry(twipsRect(2415, 1725, 1425, 285, g));
}

void frmDBMaint::growLayoutUntilTextsFit() {
  const QList<const QWidget*> texts{btnCompact, btnExit,   CmdHelp,   lblDatabase,
                                    txtDatabase, lblFolder, txtFolder, frameResults};
  growth_ = 1.0;
  placeControls();
  // Rounding to whole pixels may leave a control a pixel short after one
  // growth; a few rounds settle it.
  for (int round = 0; round < 4; ++round) {
    const double more = formutil::growthToFit(texts);
    if (more <= 1.0) return;
    growth_ *= more;
    placeControls();
  }
}

void frmDBMaint::setTabSequence() {
  // Labels and the frame take no focus; the rest follow the tab table.
  QWidget::setTabOrder(btnCompact, btnExit);
  QWidget::setTabOrder(btnExit, CmdHelp);
  QWidget::setTabOrder(CmdHelp, txtDatabase);
  QWidget::setTabOrder(txtDatabase, txtFolder);
  QWidget::setTabOrder(txtFolder, txtResults);
}

void frmDBMaint::wireButtons() {
  for (QPushButton* button : {btnCompact, btnExit, CmdHelp}) button->installEventFilter(this);
  connect(btnCompact, &QPushButton::clicked, this, &frmDBMaint::btnCompact_Click);
  connect(btnExit, &QPushButton::clicked, this, &frmDBMaint::btnExit_Click);
  // CmdHelp: pressing it does nothing.
}

void frmDBMaint::Form_Load() {
  clsMiscForm formUtilities;
  formUtilities.CenterForm(*this);
  formUtilities.RemoveX(*this);
  txtDatabase->setText(state_.strDBPath);
  txtFolder->setText(state_.strWorkFolder);
}

void frmDBMaint::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    btnCompact->setFocus(Qt::OtherFocusReason);
  }
}

bool frmDBMaint::eventFilter(QObject* watched, QEvent* event) {
  // Without a default button Qt's push buttons ignore Enter; here Enter
  // presses the button that has the focus, as Space does.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void frmDBMaint::ShowResultsView() {
  for (QWidget* input : {static_cast<QWidget*>(lblDatabase), static_cast<QWidget*>(txtDatabase),
                         static_cast<QWidget*>(lblFolder), static_cast<QWidget*>(txtFolder),
                         static_cast<QWidget*>(btnCompact)}) {
    input->hide();
  }
  frameResults->move(frameResults->x(), lblDatabase->y());
  frameResults->show();
  btnExit->setFocus(Qt::OtherFocusReason);
}

void frmDBMaint::ShowResultsViewWithLosses() {
  frameResults->setTitle(QStringLiteral("Repaired with losses"));
  ShowResultsView();
  // The results box scrolls by lines: its scroll range is the lines that
  // do not show. The window may grow to the screen's height, no further.
  const QScreen* screen = this->screen();
  const int limit = screen != nullptr ? screen->availableGeometry().height() : 4 * height();
  const int line = QFontMetrics(txtResults->font()).lineSpacing();
  QScrollBar* scroll = txtResults->verticalScrollBar();
  for (int round = 0; round < 8 && scroll->maximum() > scroll->minimum(); ++round) {
    const int extra = std::min((scroll->maximum() - scroll->minimum()) * line, limit - height());
    if (extra <= 0) break;
    growResultsBy(extra);
  }
}

void frmDBMaint::growResultsBy(int pixels) {
  setFixedSize(width(), height() + pixels);
  frameResults->resize(frameResults->width(), frameResults->height() + pixels);
  txtResults->resize(txtResults->width(), txtResults->height() + pixels);
  for (QWidget* button : {static_cast<QWidget*>(CmdHelp), static_cast<QWidget*>(btnExit)})
    button->move(button->x(), button->y() + pixels);
}

bool frmDBMaint::isInResultsView() const { return frameResults->isVisibleTo(this); }

void frmDBMaint::ShowReport(const QString& text) {
  txtResults->setTabStopDistance(
      shell::ReportTabStop(QFontMetricsF(txtResults->font()), text.split(QStringLiteral("\r\n"))));
  txtResults->setPlainText(platform::pathsInUserForm(text));
}

void frmDBMaint::ShowProgress(std::uint64_t done, std::uint64_t total) {
  if (total == 0) {
    prgRun->hide();
    return;
  }
  const std::uint64_t part = std::min(done, total);
  prgRun->setValue(static_cast<int>(static_cast<double>(part) / static_cast<double>(total) * kProgressSteps));
  prgRun->show();
}

bool frmDBMaint::DoCompact() {
  return engine::DoCompact(
      state_, [this](const QString& text) { ShowReport(text); },
      [this](std::uint64_t done, std::uint64_t total) { ShowProgress(done, total); });
}

void frmDBMaint::btnCompact_Click() { emit startPressed({txtDatabase->text(), txtFolder->text()}); }

void frmDBMaint::btnExit_Click() { emit exitPressed(txtFolder->text()); }

void frmDBMaint::PickWorkFolder() {
  if (SelectWorkFolder(state_)) txtFolder->setText(platform::inUserForm(state_.strWorkFolder));
}
