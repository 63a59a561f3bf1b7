/*
 * Builds each message box of the run as a plain value and shows none of them; the caller passes
 * the result to the user interface. The functions put their text together and hand it to makeBox
 * with a fixed title, buttons and icon. Error texts with a number share errorText, and boxes with
 * an optional cause share withCause. Line ends differ from box to box, some using LF and others CR
 * LF, so each passes the separator that fits its own text.
 */
#include "engine/run_boxes.h"

namespace engine::boxes {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QChar kLf = QLatin1Char('\n');
const QChar kTab = QLatin1Char('\t');

// Sets just these four fields; whatever else a MessageBox holds keeps its default, which is how a
// box comes to name no default button.
platform::MessageBox makeBox(const QString& text, const QString& title, platform::Buttons buttons,
                             platform::Icon icon) {
  platform::MessageBox box;
  box.text = text;
  box.title = title;
  box.buttons = buttons;
  box.icon = icon;
  return box;
}

// "ERR: <number>" LF <description> LF LF <tag><path> LF LF <closing>.
QString errorText(std::int32_t errorNumber, const QString& description, const QString& tag,
                  const QString& dbPath, const QString& closing) {
  // Joined with plus signs, not with arg, so percent signs in an engine description or a path are
  // shown as they stand.
  return QStringLiteral("ERR: ") + QString::number(errorNumber) + kLf + description + kLf + kLf +
         tag + dbPath + kLf + kLf + closing;
}

// The box's text, then the cause on a line of its own when there is one.
QString withCause(const QString& text, const QString& lineEnd, const QString& cause) {
  // Adds the separator only together with a cause, so a box without one does not end in an empty
  // line.
  return cause.isEmpty() ? text : text + lineEnd + cause;
}

}  // namespace

platform::MessageBox freeSpace(const QString& workFolder, const QString& neededSpace) {
  // One entry per line of the box. An empty entry gives a blank line, and the trailing spaces are
  // part of the text. join puts CR LF between entries and none after the last, so the text ends
  // with the four spaces.
  const QStringList lines = {
      QStringLiteral("There is not enough free space on drive ") + workFolder +
          QStringLiteral(".    "),
      QString(),
      QStringLiteral("Need at least ") + neededSpace + QStringLiteral(" bytes of free "),
      QStringLiteral("space to compact this database."),
      QStringLiteral("    "),
      QStringLiteral("If you elect to free up more space, then this    "),
      QStringLiteral("application will terminate while you perform    "),
      QStringLiteral("this action.    "),
      QStringLiteral("    "),
      QStringLiteral("If you want to select another drive,    "),
      QStringLiteral("click RETRY.    "),
      QStringLiteral("    "),
  };
  // Shares its title with databaseDriveSpace but offers Retry, since another work folder can solve
  // this shortage.
  return makeBox(lines.join(kCrLf), QStringLiteral("Need More Free Space"),
                 platform::Buttons::RetryCancel, platform::Icon::Question);
}

// With the cause "Disk full" the box shows three lines: the failure, "Try again." and "Disk full".
// Without a cause it shows the first two.
platform::MessageBox backup(const QString& cause) {
  return makeBox(withCause(QStringLiteral("Failed to make a backup copy of the database.") + kLf +
                               QStringLiteral("Try again."),
                           kLf, cause),
                 QStringLiteral("Bad Database Backup"), platform::Buttons::OK,
                 platform::Icon::None);
}

platform::MessageBox compactionQuestion(std::int32_t errorNumber, const QString& description,
                                        const QString& dbPath) {
  // Shares its title with the trap box; the "==> " tag, the closing question and the Yes and No
  // buttons tell the two apart.
  return makeBox(errorText(errorNumber, description, QStringLiteral("==> "), dbPath,
                           QStringLiteral("Do you want to try this process again?  ")),
                 QStringLiteral("Error Compacting Database"), platform::Buttons::YesNo,
                 platform::Icon::Question);
}

platform::MessageBox replace(const QString& cause) {
  // The three spaces after the last sentence stay in front of the LF when a cause follows.
  return makeBox(withCause(QStringLiteral("Failed to replace database.  Contact support.   "), kLf, cause),
                 QStringLiteral("Bad Database Replace"), platform::Buttons::OK,
                 platform::Icon::None);
}

platform::MessageBox trap(std::int32_t errorNumber, const QString& description,
                          const QString& dbPath) {
  // Closes with an instruction instead of a question and has only OK, as there is no choice left
  // to offer.
  return makeBox(errorText(errorNumber, description, QStringLiteral("DB:  "), dbPath,
                           QStringLiteral("Contact support personnel.")),
                 QStringLiteral("Error Compacting Database"), platform::Buttons::OK,
                 platform::Icon::Error);
}

platform::MessageBox probe(const QString& details) {
  // The text uses CR LF inside, so the details are set off by CR LF too.
  return makeBox(withCause(QStringLiteral("Database is currently being accessed by another application.  ") +
                               kCrLf +
                               QStringLiteral("The Repair/Compact utility needs exclusive access to the "
                                              "database to continue."),
                           kCrLf, details),
                 QStringLiteral("Repair/Compact Database"), platform::Buttons::OK,
                 platform::Icon::Error);
}

// The reason is the whole text, with nothing put around it, so it has to be a complete sentence.
// The texts written in access_refusal.cpp have that form. An empty reason would give a box without
// words.
platform::MessageBox probeRefused(const QString& reason) {
  return makeBox(reason, QStringLiteral("Repair/Compact Database"), platform::Buttons::OK,
                 platform::Icon::Error);
}

platform::MessageBox nameTooLong(const QString& dbPath, int longestName) {
  // The call to arg binds more tightly than the plus signs, so it fills only the last sentence. A
  // database path that itself contains "%1" is therefore shown unchanged.
  return makeBox(QStringLiteral("The name of the database is too long for the temporary copies "
                                "that the Repair/Compact utility makes:") +
                     kCrLf + dbPath + kCrLf + kCrLf +
                     QStringLiteral("Give the database a name of at most %1 characters, then try "
                                    "again.")
                         .arg(longestName),
                 QStringLiteral("Repair/Compact Database"), platform::Buttons::OK,
                 platform::Icon::Error);
}

platform::MessageBox databaseDriveSpace(const QString& dbFolder, const QString& neededSpace) {
  // The folder stands inside a sentence and is followed by a full stop, so it is shown with
  // whatever trailing slash the caller passes.
  const QStringList lines = {
      QStringLiteral("There is not enough free space on the drive of the database, ") + dbFolder +
          QStringLiteral("."),
      QString(),
      QStringLiteral("Need at least ") + neededSpace +
          QStringLiteral(" bytes of free space there to put the compacted database in place."),
      QStringLiteral("Free some space on that drive, then try again."),
  };
  // Only OK, unlike freeSpace: the database's drive is given by where the database is, so choosing
  // another folder would not help.
  return makeBox(lines.join(kCrLf), QStringLiteral("Need More Free Space"), platform::Buttons::OK,
                 platform::Icon::Warning);
}

platform::MessageBox removal(const QStringList& candidates, const QString& cause) {
  // The heading ends in one CR LF and each name begins with another, which leaves a blank line
  // between the heading and the list. With no candidates only the heading remains.
  QString text = QStringLiteral("An error occurred while attempting to remove some temporary "
                                "databases.  These are their names:") +
                 kCrLf;
  for (const QString& candidate : candidates) text += kCrLf + kTab + candidate;
  // Two line ends here, not one, so that the cause is parted from the list by a blank line and is
  // not read as another file name.
  return makeBox(withCause(text, kCrLf + kCrLf, cause), QStringLiteral("I/O Error"), platform::Buttons::OK, platform::Icon::None);
}

}  // namespace engine::boxes
