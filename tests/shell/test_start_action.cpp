// The Start action through the real window (offscreen): typed selections,
// the checks with their boxes, the run with the real engine on real files,
// the switch to the results view, and what Start and Exit do while a run is
// under way.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <set>
#include <thread>

#include "core/failure.h"
#include "engine/run_seams.h"
#include "engine/size_report.h"
#include "jet/format/cryptography.h"
#include "jet/read/database_file.h"
#ifdef MERVANE_HAVE_LIBCRYPTO
#include "jet/crypto/libcrypto_cryptography.h"
#endif
#include "platform/files.h"
#include "shell/start_action.h"
#include "shell_test_support.h"
#include "tests/engine/run_fixture.h"

namespace {

using engine_testing::sha256;
using platform::kCancel;
using platform::kOK;
using shell_testing::RecordingProgram;
using shell_testing::controls;

// Drives the Start action of a real window on real files, with a scripted UI answering the boxes.
// The fixture opens the program on a temporary tree; a test then either types and clicks, going
// through checks, run and results view, or fills the shared state and calls DoCompact or
// ValidateSelections directly. Engine steps are replaced through RunSeamsScope to produce a
// failure or a slow copy, and onYield lets a test act in the middle of a run. Expected boxes have
// to be queued before the step that shows them.
platform::MessageBox okBox(const QString& text, const QString& title) {
  platform::MessageBox box;
  box.text = text;
  box.title = title;
  return box;
}

// A cause that is the place's fault (a read-only mount here) is told under
// the question.
platform::MessageBox restrictedBox(const QString& readOnlyFolder = QString()) {
  platform::MessageBox box;
  box.text = QStringLiteral(
      "This is a restricted area.  The database cannot be compacted and replaced.\r\n"
      "Do you want to select a different database?");
  if (!readOnlyFolder.isEmpty())
    box.text += QStringLiteral("\r\n\r\nCould not create a file in the folder \"%1/\": Read-only file system. "
                               "The medium is read-only; choose a writable place.")
                    .arg(readOnlyFolder);
  box.title = QStringLiteral("Restricted Area");
  box.buttons = platform::Buttons::OKCancel;
  box.icon = platform::Icon::Question;
  return box;
}

platform::MessageBox exitRefusedBox() {
  platform::MessageBox box;
  box.text = QStringLiteral(
      "A repair/compact run is under way.  Wait until it has finished, then press Exit again.");
  box.title = QStringLiteral("Repair/Compact Database");
  box.icon = platform::Icon::Warning;
  return box;
}

// Clears first, because keyClicks adds to the text already there, such as the "unknown" that
// start-up puts into the database box.
void typeInto(QLineEdit* box, const QString& text) {
  box->clear();
  QTest::keyClicks(box, text);
}

// Hidden entries are listed too, so a leftover whose name begins with a dot does not escape the
// checks for an empty folder.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The window program with a database in <temp>/data, a work folder
// <temp>/work and a scripted UI whose yields may act as the user would.
class StartActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_testing::clearSettings();
    // QTemporaryDir creates only the last folder of its template, so the parent has to exist
    // first.
    QDir().mkpath(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp"));
    root_ = std::make_unique<QTemporaryDir>(QStringLiteral(MERVANE_BINARY_DIR "/test-tmp/s-XXXXXX"));
    ASSERT_TRUE(root_->isValid());
    dataFolder_ = root_->filePath(QStringLiteral("data"));
    workFolder_ = root_->filePath(QStringLiteral("work"));
    QDir().mkpath(dataFolder_);
    QDir().mkpath(workFolder_);
    dbPath_ = dataFolder_ + QStringLiteral("/Shop.mdb");
    auto ui = std::make_unique<engine_testing::YieldingUi>();
    // setUi takes ownership, so a plain pointer is kept for queuing boxes. It stays valid until
    // TearDown puts the previous UI back.
    ui_ = ui.get();
    previousUi_ = platform::setUi(std::move(ui));
    program_ = std::make_unique<RecordingProgram>();
    (*program_)->Main();
    ASSERT_NE((*program_)->mainWindow(), nullptr);
  }

  // The order matters. The program goes first, while its UI is still installed; the checks come
  // next, because the final setUi hands the scripted UI back as an unused result, which destroys
  // it and leaves ui_ dangling.
  void TearDown() override {
    program_.reset();
    EXPECT_EQ(ui_->pendingBoxes(), 0) << "a queued box was never shown";
    EXPECT_FALSE(ui_->busy()) << "the busy cursor was left on";
    platform::setUi(std::move(previousUi_));
  }

  frmDBMaint& window() { return program_->window(); }
  DBCompactState& state() { return (*program_)->state(); }

  void pressStart(const QString& database, const QString& workFolder) {
    typeInto(controls(window()).txtDatabase, database);
    typeInto(controls(window()).txtFolder, workFolder);
    QTest::mouseClick(controls(window()).btnCompact, Qt::LeftButton);
  }

  std::unique_ptr<QTemporaryDir> root_;
  QString dataFolder_, workFolder_, dbPath_;
  engine_testing::YieldingUi* ui_ = nullptr;
  std::unique_ptr<platform::Ui> previousUi_;
  std::unique_ptr<RecordingProgram> program_;
};

// --- the whole run through the window --------------------------------------

struct SourceCase {
  const char* name;
  const char* corpusFile;  // null: a bloated database from the project's builder
};

class StartActionEndToEnd : public StartActionTest,
                            public ::testing::WithParamInterface<SourceCase> {};

TEST_P(StartActionEndToEnd, CompactsAndShowsTheReport) {
  const SourceCase& c = GetParam();
  if (c.corpusFile != nullptr) {
    const QString source = engine_testing::corpusDatabase(QString::fromUtf8(c.corpusFile));
    if (!QFile::exists(source)) GTEST_SKIP() << "the corpus (../shared/corpus) is not here";
    ASSERT_TRUE(QFile::copy(source, dbPath_));
  } else {
    engine_testing::buildSampleDatabase(dbPath_);
  }
  const QFileDevice::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(dbPath_, permissions));
  const std::uint32_t attributes = platform::getAttributes(dbPath_);
  const QString reference = root_->filePath(QStringLiteral("reference.mdb"));
  ASSERT_TRUE(QFile::copy(dbPath_, reference));
  const QSize designSize = window().size();

  pressStart(dbPath_, workFolder_ + QLatin1Char('/'));

  // Nothing lost: the results view as designed, no box, no growth.
  EXPECT_TRUE(ui_->boxes().isEmpty());
  ASSERT_TRUE(window().isInResultsView());
  EXPECT_EQ(controls(window()).frameResults->title(), QStringLiteral("Success!!"));
  EXPECT_EQ(window().size(), designSize);
  EXPECT_TRUE(controls(window()).btnCompact->isHidden());
  EXPECT_EQ(window().focusWidget(), controls(window()).btnExit);
  const qint64 before = QFileInfo(reference).size();
  const qint64 after = QFileInfo(dbPath_).size();
  EXPECT_EQ(controls(window()).txtResults->toPlainText(),
            engine::SizeReport(dbPath_, before, after).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  EXPECT_EQ(controls(window()).txtResults->toPlainText().split(QLatin1Char('\n')).size(), 6);
  // The compacted database in place, as the independent readers see it.
  EXPECT_EQ(engine_testing::jsDump(dbPath_), engine_testing::jsDump(reference));
  EXPECT_EQ(engine_testing::mdbToolsDump(dbPath_), engine_testing::mdbToolsDump(reference));
  EXPECT_EQ(platform::getAttributes(dbPath_), attributes);
  const int ownerGroupOther = 0x7077;
  EXPECT_EQ(QFile::permissions(dbPath_) & ownerGroupOther, permissions & ownerGroupOther);
  EXPECT_TRUE(entries(workFolder_).isEmpty());
  EXPECT_EQ(entries(dataFolder_), QStringList{QStringLiteral("Shop.mdb")});
  // The checks left the work folder without its final separator.
  EXPECT_EQ(state().strWorkFolder, workFolder_);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StartActionEndToEnd,
    ::testing::Values(SourceCase{"Built", nullptr},
                      SourceCase{"CorpusJet4", "jet4/delTestV2000.mdb"},
                      SourceCase{"CorpusJet3", "jet3/delTestV1997.mdb"}),
    [](const ::testing::TestParamInfo<SourceCase>& param) { return std::string(param.param.name); });

// A page of a table's rows garbled: the repair loses those rows. A box says
// so before the results view shows, naming what was lost and where the
// damaged original is; the view's caption says so too, and the window
// grows until the report's loss lines show without scrolling.
TEST_F(StartActionTest, ARepairThatLostRowsSaysSoInABoxAndInTheResultsView) {
  engine_testing::buildSampleDatabase(dbPath_);
  std::uint32_t spoilt = 0;
  {
    mervane::jet::DatabaseFile file(QFile::encodeName(dbPath_).toStdString());
    const mervane::jet::TableDef table = file.load_table("Orders");
    std::set<std::uint32_t> pages;
    file.for_each_row(table, [&](const mervane::jet::RowView& row) {
      pages.insert(row.location.page);
      return true;
    });
    ASSERT_GE(pages.size(), 2u);
    spoilt = *pages.begin();
  }
  {
    QFile file(dbPath_);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(qint64{spoilt} * 4096 + 12));
    file.write(QByteArray(52, '\xEE'));  // the row count and the row offsets
  }
  const QSize designSize = window().size();
  ui_->answerNextBox(kOK);
  pressStart(dbPath_, workFolder_);

  ASSERT_EQ(ui_->boxes().size(), 1);
  const platform::MessageBox& box = ui_->boxes().front();
  EXPECT_EQ(box.title, QStringLiteral("Repaired with Losses"));
  EXPECT_EQ(box.icon, platform::Icon::Warning);
  for (const char* line : {"\r\n- rows lost: ", "\r\n- pages of rows that could not be read, their rows lost with them: 1\r\n",
                           "\r\n- memo or OLE values lost (now empty): 0\r\n"})
    EXPECT_TRUE(box.text.contains(QString::fromLatin1(line))) << line << "\n" << box.text.toStdString();
  const QString kept = state().lastRepairLosses.keptOriginal;
  EXPECT_TRUE(box.text.contains(kept)) << box.text.toStdString();
  EXPECT_TRUE(QFile::exists(kept));

  ASSERT_TRUE(window().isInResultsView());
  EXPECT_EQ(controls(window()).frameResults->title(), QStringLiteral("Repaired with losses"));
  EXPECT_TRUE(controls(window()).txtResults->toPlainText().contains(QStringLiteral("Orders: ")));
  const QScrollBar* scroll = controls(window()).txtResults->verticalScrollBar();
  EXPECT_EQ(scroll->maximum(), scroll->minimum()) << "the report scrolls";
  EXPECT_GT(window().height(), designSize.height());
  // Help and Exit stay at the frame's lower right corner.
  EXPECT_EQ(controls(window()).btnExit->geometry().bottom() < window().height(), true);
  EXPECT_GT(controls(window()).btnExit->y(), controls(window()).frameResults->geometry().top());
}

#ifdef MERVANE_HAVE_LIBCRYPTO
// An encrypted database asks for its password in a password field. Cancelled
// or wrong, the probe's box says why before anything is copied; right, the
// run goes as for any database, and the result is encrypted under the same
// password, which mdb-reader opens it with.
TEST_F(StartActionTest, AnEncryptedDatabaseAsksForItsPasswordAndStaysEncrypted) {
  mervane::jet::install_cryptography(mervane::jet::libcrypto_cryptography());
  const QString database = dataFolder_ + QStringLiteral("/Shop.accdb");
  ASSERT_TRUE(QFile::copy(QStringLiteral(MERVANE_ENCRYPTED_FIXTURES "/access-agile.accdb"), database));
  ASSERT_TRUE(QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner));
  const QByteArray original = sha256(database);
  const qint64 originalSize = QFileInfo(database).size();
  struct Refusal {
    std::optional<QString> typed;
    const char* says;
  };
  for (const Refusal& r : {Refusal{std::nullopt, "no password was given. Press Start again"},
                           Refusal{QStringLiteral("Password"), "not its password"}}) {
    ui_->answerPassword(r.typed);
    ui_->answerNextBox(kOK);
    pressStart(database, workFolder_);
    ASSERT_FALSE(ui_->boxes().isEmpty());
    EXPECT_TRUE(ui_->boxes().back().text.contains(QString::fromLatin1(r.says))) << ui_->boxes().back().text.toStdString();
    EXPECT_FALSE(window().isInResultsView());
    EXPECT_EQ(sha256(database), original);
    EXPECT_TRUE(entries(workFolder_).isEmpty());
  }
  ASSERT_EQ(ui_->passwordPrompts().size(), 2);
  EXPECT_TRUE(ui_->passwordPrompts().front().contains(database)) << ui_->passwordPrompts().front().toStdString();

  const int boxesBefore = static_cast<int>(ui_->boxes().size());
  ui_->answerPassword(QStringLiteral("password"));
  pressStart(database, workFolder_);
  EXPECT_EQ(ui_->boxes().size(), boxesBefore);
  ASSERT_TRUE(window().isInResultsView());
  EXPECT_EQ(ui_->passwordPrompts().size(), 3) << "asked more than once in a run";
  EXPECT_LT(QFileInfo(database).size(), originalSize);
  const QString file = root_->filePath(QStringLiteral("password"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("password");
  }
  const QString theirs = engine_testing::toolOutput(
      QStringLiteral("node"), {QStringLiteral(MERVANE_JS_DIR "/dump.mjs"), QStringLiteral("--password-file"), file, database});
  EXPECT_TRUE(theirs.contains(QStringLiteral("\"Table1\":[{\"Data\":\"One\",\"ID\":1}"))) << theirs.toStdString();
  mervane::jet::install_cryptography(nullptr);
}
#endif

TEST_F(StartActionTest, RefusedProbeKeepsTheInputView) {
  engine_testing::buildSampleDatabase(dbPath_);
  const QByteArray original = sha256(dbPath_);
  engine_testing::OpenFileHolder holder(dbPath_);
  ui_->answerNextBox(kOK);
  pressStart(QStringLiteral("  ") + dbPath_, workFolder_);
  ASSERT_EQ(ui_->boxes().size(), 1);
  EXPECT_EQ(ui_->boxes().front().title, QStringLiteral("Repair/Compact Database"));
  EXPECT_FALSE(window().isInResultsView());
  EXPECT_EQ(controls(window()).txtDatabase->text(), QStringLiteral("  ") + dbPath_);  // the box keeps its blanks
  EXPECT_EQ(state().strDBPath, dbPath_);
  EXPECT_EQ(sha256(dbPath_), original);
  EXPECT_TRUE(entries(workFolder_).isEmpty());
}

TEST_F(StartActionTest, FailureReachingStartIsReportedAndTheProgramGoesOn) {
  engine_testing::buildSampleDatabase(dbPath_);
  {
    engine::RunSeamsScope seams;
    seams->diskSpace = [](clsDFInfo&, const QString&, double&, double&, double&) -> bool {
      throw mervane::Failure(71, "The drive is not ready.");
    };
    ui_->answerNextBox(kOK);
    pressStart(dbPath_, workFolder_);
  }
  ASSERT_EQ(ui_->boxes().size(), 1);
  EXPECT_TRUE(ui_->boxes().front().text.contains(QStringLiteral("The drive is not ready.")));
  EXPECT_EQ(ui_->boxes().front().icon, platform::Icon::Error);
  EXPECT_FALSE(window().isInResultsView());
  EXPECT_EQ(program_->ends(), 0);
  EXPECT_FALSE(shell::IsRunInProgress());
  // Start again, now that the drive answers: the run goes through.
  QTest::mouseClick(controls(window()).btnCompact, Qt::LeftButton);
  EXPECT_TRUE(window().isInResultsView());
}

TEST_F(StartActionTest, StartAndExitDuringTheRunDoNotInterfere) {
  engine_testing::buildSampleDatabase(dbPath_);
  int yieldsSeen = 0;
  ui_->onYield = [&] {
    if (++yieldsSeen != 3) return;  // once the backup copy is in the work folder
    QTest::mouseClick(controls(window()).btnCompact, Qt::LeftButton);  // no run inside the run
    QTest::mouseClick(controls(window()).btnExit, Qt::LeftButton);     // refused: the run uses the folder
  };
  ui_->expectBox(exitRefusedBox(), kOK);

  pressStart(dbPath_, workFolder_);

  EXPECT_EQ(program_->ends(), 0);
  EXPECT_TRUE(window().isInResultsView());
  EXPECT_EQ(ui_->boxes().size(), 1);
  EXPECT_TRUE(QDir(workFolder_).exists());
  // Once the run is over, Exit works.
  QTest::mouseClick(controls(window()).btnExit, Qt::LeftButton);
  EXPECT_EQ(program_->ends(), 1);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Only counts. The base class returns false, so the event still reaches the widget and it paints
  // as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(StartActionTest, ALongStepShowsItsProgressAndTheWindowRepaints) {
  engine_testing::buildSampleDatabase(dbPath_);
  engine::RunSeamsScope seams;
  const engine::FileCopier real = seams->copyFile;
  seams->copyFile = [real](const QString& from, const QString& to, const platform::CopyProgress& progress) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a slow drive
    return real(from, to, progress);
  };
  QProgressBar* bar = controls(window()).prgRun;
  PaintCounter painted;
  bar->installEventFilter(&painted);
  // Looks at the window from its own event loop, as the user would.
  int ticksWithTheBar = 0;
  QTimer look;
  look.setInterval(50);
  QObject::connect(&look, &QTimer::timeout, [&] { ticksWithTheBar += bar->isVisible() && ui_->busy() ? 1 : 0; });
  look.start();

  pressStart(dbPath_, workFolder_);

  EXPECT_TRUE(window().isInResultsView());
  EXPECT_GE(ticksWithTheBar, 2) << "the bar shows, beside the busy cursor, while the copy works";
  EXPECT_GT(painted.paints, 0) << "the window repaints during the step";
  EXPECT_FALSE(bar->isVisible()) << "gone when the run ends";
  EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus) << "out of the tab sequence";
  bar->removeEventFilter(&painted);
}

// The Start action works on the texts it is handed with the press, never
// on what the boxes hold by the time it runs.
TEST_F(StartActionTest, TakesTheSelectionItIsHandedNotTheBoxes) {
  engine_testing::buildSampleDatabase(dbPath_);
  typeInto(controls(window()).txtDatabase, dbPath_);
  typeInto(controls(window()).txtFolder, workFolder_);
  const QString gone = dataFolder_ + QStringLiteral("/Gone.mdb");
  ui_->expectBox(okBox(QStringLiteral("Database cannot be found at this location.\n") + gone,
                       QStringLiteral("No MDB selected")),
                 kOK);

  shell::StartAction(window(), state(), {QStringLiteral(" ") + gone, workFolder_});

  EXPECT_EQ(state().strDBPath, gone);
  EXPECT_FALSE(window().isInResultsView());
  EXPECT_EQ(controls(window()).txtDatabase->text(), dbPath_) << "the boxes keep their texts";
}

TEST_F(StartActionTest, DoCompactChecksWithoutTheWindow) {
  // The state is set directly, so what start-up put into the window's boxes plays no part.
  state().strDBPath.clear();
  state().strWorkFolder = workFolder_;
  ui_->expectBox(okBox(QStringLiteral("No database selected"), QStringLiteral("No MDB selected")), kOK);
  EXPECT_FALSE(window().DoCompact());
  EXPECT_FALSE(window().isInResultsView());
}

TEST_F(StartActionTest, DoCompactRunsOnTheSharedStateAndKeepsTheView) {
  engine_testing::buildSampleDatabase(dbPath_);
  state().strDBPath = dbPath_;
  state().strWorkFolder = workFolder_;
  EXPECT_TRUE(window().DoCompact());
  EXPECT_FALSE(window().isInResultsView());
  EXPECT_TRUE(controls(window()).txtResults->toPlainText().startsWith(dbPath_));
}

// --- the checks --------------------------------------------------------------

struct CheckCase {
  const char* name;
  const char* database;    // "@" stands for the data folder
  const char* workFolder;  // "@" stands for the temporary folder
  const char* boxTitle;    // null: no box, the checks pass
  const char* boxText;     // "@" as above, "#" the temporary folder, "^" the data folder upper-cased
  // The checks rewrite the work folder in place, even when they then refuse it: "@/nope/" becomes
  // "@/nope", and three blanks become an empty string.
  const char* workFolderAfter;
};

class ValidateSelectionsCases : public StartActionTest,
                                public ::testing::WithParamInterface<CheckCase> {
 protected:
  // The same sign needs a different folder for each field: the data folder for the database and
  // the box text, the temporary root for the work folder before and after.
  QString expand(const char* text, const QString& folder) const {
    return QString::fromUtf8(text).replace(QLatin1Char('@'), folder);
  }
};

TEST_P(ValidateSelectionsCases, ShowTheFirstFailedCheck) {
  const CheckCase& c = GetParam();
  // Plain text is enough, since the checks pass this file without looking at its contents.
  engine_testing::writeFile(dbPath_, "a database");
  state().strDBPath = expand(c.database, dataFolder_);
  state().strWorkFolder = expand(c.workFolder, root_->path());
  // A queued box that never shows fails the test in TearDown, so the text is checked as well as
  // the returned value.
  if (c.boxTitle != nullptr)
    ui_->expectBox(okBox(expand(c.boxText, dataFolder_)
                             .replace(QLatin1Char('#'), root_->path())
                             .replace(QLatin1Char('^'), dataFolder_.toUpper()),
                         QString::fromUtf8(c.boxTitle)),
                   kOK);
  EXPECT_EQ(shell::ValidateSelections(state()), c.boxTitle == nullptr);
  EXPECT_EQ(state().strWorkFolder, expand(c.workFolderAfter, root_->path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateSelectionsCases,
    ::testing::Values(
        CheckCase{"EmptyDatabase", "", "nowhere", "No MDB selected", "No database selected", "nowhere"},
        CheckCase{"BlanksOnly", "   ", "@/work", "No MDB selected", "No database selected", "@/work"},
        CheckCase{"NotMdb", "@/Shop.mdbx", "@/work", "No MDB selected",
                  "This is not a database.\n^/SHOP.MDBX", "@/work"},
        CheckCase{"AccdbMissing", "@/Gone.accdb", "@/work", "No MDB selected",
                  "Database cannot be found at this location.\n@/Gone.accdb", "@/work"},
        CheckCase{"Missing", "  @/Gone.mdb ", "@/work", "No MDB selected",
                  "Database cannot be found at this location.\n@/Gone.mdb", "@/work"},
        CheckCase{"BothWrongShowsOnlyTheDatabase", "@/Gone.mdb", "@/nope", "No MDB selected",
                  "Database cannot be found at this location.\n@/Gone.mdb", "@/nope"},
        CheckCase{"NoWorkFolder", "@/Shop.mdb", "", "No Work Folder",
                  "No Temporary Work Folder selected", ""},
        CheckCase{"WorkFolderMissing", "@/Shop.mdb", "@/nope/", "No Work Folder",
                  "There is no folder at this location.\n#/nope", "@/nope"},
        CheckCase{"WorkFolderOfBlanks", "@/Shop.mdb", "   ", "No Work Folder",
                  "There is no folder at this location.\n", ""},
        CheckCase{"BlanksLowerCaseExtensionAndFinalSeparator", "  @/Shop.mdb ", "@/work/", nullptr, "",
                  "@/work"}),
    [](const ::testing::TestParamInfo<CheckCase>& param) { return std::string(param.param.name); });

// A tmpfs mounted for the test; read-only until `makeWritable`.
class ReadOnlyMount {
 public:
  // Mounted writable at first, so that the test can put a database inside before it calls
  // setReadOnly. A refused mount is only recorded in mounted_, which lets the test skip.
  explicit ReadOnlyMount(const QString& folder) : folder_(QFile::encodeName(folder)) {
    mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=1m") == 0;
  }
  ~ReadOnlyMount() {
    // MNT_DETACH takes the mount out of the tree even if a file on it is still open.
    if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time.
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool mounted() const { return mounted_; }
  // MS_REMOUNT changes the flags of the existing mount and keeps its files; leaving out MS_RDONLY
  // makes it writable again. Returns whether the system accepted the change.
  bool setReadOnly(bool readOnly) {
    return ::mount("tmpfs", folder_.constData(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                   nullptr) == 0;
  }

 private:
  QByteArray folder_;
  bool mounted_ = false;
};

// A scripted UI that runs a step of the test when a box shows.
class BoxActionUi : public engine_testing::YieldingUi {
 public:
  std::function<void()> onBox;
  // The step runs before the answer is returned, so what it changes is in place when the program
  // goes on and checks again.
  int messageBox(const platform::MessageBox& box) override {
    if (onBox) onBox();
    return engine_testing::YieldingUi::messageBox(box);
  }
};

TEST(ValidateSelectionsRestricted, AsksUntilTheFolderCanBeWrittenOrTheUserCancels) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("readonly"));
  QDir().mkpath(folder);
  ReadOnlyMount mount(folder);
  if (!mount.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root): a folder root cannot write to is "
                    "needed for the restricted-area question";
  engine_testing::writeFile(folder + QStringLiteral("/Shop.mdb"), "a database");
  ASSERT_TRUE(mount.setReadOnly(true));

  auto scripted = std::make_unique<BoxActionUi>();
  BoxActionUi* ui = scripted.get();
  std::unique_ptr<platform::Ui> previous = platform::setUi(std::move(scripted));
  DBCompactState state;
  state.objDFInfo = std::make_unique<clsDFInfo>();
  state.strWorkFolder = root.path();

  // OK while the folder stays read-only asks again; Cancel gives up.
  state.strDBPath = folder + QStringLiteral("/Shop.mdb");
  ui->expectBox(restrictedBox(folder), kOK);
  ui->expectBox(restrictedBox(folder), kCancel);
  EXPECT_FALSE(shell::ValidateSelections(state));

  // OK after the folder became writable goes on to the work-folder checks.
  int shown = 0;
  ui->onBox = [&] {
    if (++shown == 2) mount.setReadOnly(false);
  };
  ui->expectBox(restrictedBox(folder), kOK);
  ui->expectBox(restrictedBox(folder), kOK);
  EXPECT_TRUE(shell::ValidateSelections(state));
  EXPECT_EQ(ui->pendingBoxes(), 0);
  platform::setUi(std::move(previous));
}

}  // namespace
