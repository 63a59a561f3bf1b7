// clsDFInfo: the writability probe, random temporary names, temporary files
// and the folder browser.
#include "core/failure.h"
#include "fileutil/clsDFInfo.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <chrono>
#include <random>

namespace {

const QString kProbeFileName = QStringLiteral("_Test.$$$");
const QString kDefaultBrowsePrompt = QStringLiteral("Browse for work area");

// The process's one generator, re-seeded from the clock on every
// Create_Temp_Name call. The clock is read in nanoseconds and mixed with a
// call counter, so that two calls in the same clock tick still differ.
std::mt19937_64& generator() {
  static std::mt19937_64 engine;
  return engine;
}

void reseedFromClock() {
  static std::atomic<std::uint64_t> calls{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  generator().seed(nanos ^ (++calls * 0x9E3779B97F4A7C15ULL));
}

// Uniform in [0, 1) with 24 bits, as the runtime's random numbers are.
double drawUniform() { return static_cast<double>(generator()() >> 40) / 16777216.0; }

// One capital letter by the name algorithm: A..M 2 chances in 62 each,
// N..Y 3 in 62, Z never.
QChar drawLetter() {
  for (;;) {
    auto c = static_cast<std::int16_t>(static_cast<int>(drawUniform() * 64) + 26);
    if (c < 64) c += 26;
    if (c < 64) c += 26;
    if (c > 64 && c < 91) return QChar(c);
  }
}

// The probe file: "_Test.$$$", made only where no file (or link) has that
// name. When it is taken, the probe uses another name of the same kind,
// "_Test" + four hex digits + ".$$$", so that whatever is already there is
// neither emptied nor deleted. Throws when none can be made.
platform::CreatedFile createProbeFile(const QString& folderWithSeparator) {
  constexpr int kOtherNames = 16;
  QString name = kProbeFileName;
  for (int attempt = 0;; ++attempt) {
    try {
      return platform::createTextFile(folderWithSeparator + name, QStringLiteral("x"));
    } catch (const mervane::Failure& failure) {
      if (failure.number() != mervane::errnum::kFileAlreadyExists || attempt == kOtherNames) throw;
    }
    const quint32 digits = QRandomGenerator::global()->bounded(0x10000u);
    name = QStringLiteral("_Test%1.$$$")
               .arg(QString::number(digits, 16).toUpper().rightJustified(4, QLatin1Char('0')));
  }
}

// The unique number of a name GetTempFileNameA made: its 4 hex digits.
std::int32_t uniqueNumberOf(const QString& path) {
  const QString digits = path.mid(path.size() - 8, 4);  // "XXXX.tmp"
  bool ok = false;
  const int value = digits.toInt(&ok, 16);
  return ok ? value : 1;
}

}  // namespace

void probeWithNamedFile(const QString& folderWithSeparator) {
  platform::deleteCreatedFile(createProbeFile(folderWithSeparator));
}

namespace {

// A probe refused for want of access, or in a folder that is not there,
// says no more than the restricted-area box says; these causes are the
// place's own fault and are told: ENOSPC (a full disk, or no free inodes),
// EDQUOT, EROFS (a read-only mount), EIO (a failing disk or network).
bool faultOfThePlace(const mervane::Failure& failure) {
  const std::string text = failure.description();
  // Windows' C library has no EDQUOT: there a quota shows as a full disk.
  for (const int err : {ENOSPC,
#ifdef EDQUOT
                        EDQUOT,
#endif
                        EROFS, EIO})
    if (text.find(std::strerror(err)) != std::string::npos) return true;
  return false;
}

}  // namespace

bool clsDFInfo::IsThisRestricted(const QString& strPath) {
  strRestrictionCause.clear();
  try {
    const QString folder = Trim_Blanks(strPath);
    if (folder.isEmpty()) return true;
    // A file with no name first: a run killed mid-probe leaves no
    // "_Test.$$$" behind. The named probe is for file systems without them.
    if (platform::probeWithUnnamedFile(folder, QStringLiteral("x"))) return false;
    probeWithNamedFile(Add_Trailing_Slash(folder));
    return false;
  } catch (const mervane::Failure& failure) {
    if (faultOfThePlace(failure)) strRestrictionCause = QString::fromStdString(failure.description());
    return true;
  }
}

QString clsDFInfo::Create_Temp_Name(std::int16_t& intLength) {
  reseedFromClock();
  const std::int16_t requested = intLength;
  if (requested <= 0) return QString();
  if (requested == 1) return QStringLiteral("_");
  if (intLength > 8) intLength = 8;
  const std::int16_t letters = static_cast<std::int16_t>(intLength - 1);
  intLength = letters;
  QString name = QStringLiteral("_");
  for (int i = 0; i < letters; ++i) name += drawLetter();
  return name;
}

QString clsDFInfo::Create_A_Temp_File(QString& strTEMP_Folder, QString& strTEMP_File,
                                      QString& strPrefix) {
  bool haveFolder = false;
  if (!Trim_Blanks(strTEMP_Folder).isEmpty()) {
    strTEMP_Folder = Add_Trailing_Slash(strTEMP_Folder);
    haveFolder = Folder_Exist(strTEMP_Folder);
    if (!haveFolder) strTEMP_Folder.clear();
  }
  if (!haveFolder) {
    const QString tempRoot = platform::tempPath();
    lngLastResult = static_cast<std::int32_t>(tempRoot.size());
    std::int16_t nameLength = 8;
    const QString name = Create_Temp_Name(nameLength);
    // tempPath always answers on POSIX; the root stands where Windows uses "C:\".
    const QString folder = (lngLastResult != 0 ? Remove_Nulls(tempRoot) : QString(platform::kSep)) + name;
    try {
      platform::makeFolder(folder);
    } catch (const mervane::Failure&) {
      // An existing or uncreatable folder shows when the file is made.
    }
    strTEMP_Folder = Add_Trailing_Slash(folder);
  }
  if (Trim_Blanks(strPrefix).isEmpty()) {
    std::int16_t prefixLength = 3;
    strPrefix = Create_Temp_Name(prefixLength);
  }
  const QString file = platform::tempFileName(strTEMP_Folder, strPrefix);
  lngLastResult = file.isEmpty() ? 0 : uniqueNumberOf(file);
  strTEMP_File = Remove_Nulls(file);
  return strTEMP_File;
}

QString clsDFInfo::Create_A_Temp_File(QString& strTEMP_Folder, QString& strTEMP_File) {
  QString strPrefix;
  return Create_A_Temp_File(strTEMP_Folder, strTEMP_File, strPrefix);
}

QString clsDFInfo::BrowseForFolder(const QString& strPrompt) {
  const QString chosen = platform::ui().browseForFolder(browseOwner_, strPrompt);
  if (chosen.isEmpty()) return QString();
  lngLastResult = 1;  // a path was found for the chosen item
  return Remove_Nulls(chosen);
}

QString clsDFInfo::BrowseForFolder() { return BrowseForFolder(kDefaultBrowsePrompt); }
