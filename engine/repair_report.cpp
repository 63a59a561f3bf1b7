#include "engine/repair_report.h"

#include <map>

namespace engine {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// What can happen many times to one table is counted; what can happen once is a flag, so a
// repeated loss of that kind changes nothing.
struct TableLosses {
  int rows = 0, values = 0, pages = 0, uniqueness = 0, relationships = 0;
  bool table = false;
  bool header = false;
  bool name = false;
};

// Gives "1 row" for 1 and "3 rows" for 3. Zero would take the plural, but describe leaves out
// counts of zero.
QString count(int n, const QString& one, const QString& many) {
  return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString describe(const TableLosses& lost) {
  // A lost table hides its other losses: counting rows of a table that is gone altogether would
  // add nothing.
  if (lost.table) return QStringLiteral("the whole table (its definition could not be read)");
  QStringList parts;
  if (lost.header) parts << QStringLiteral("its header, made anew (the password and the creation date it held)");
  if (lost.name)
    parts << QStringLiteral("its name and properties (its catalog row was lost); its rows are kept under this name");
  if (lost.rows > 0) parts << count(lost.rows, QStringLiteral("row"), QStringLiteral("rows"));
  if (lost.pages > 0)
    parts << count(lost.pages, QStringLiteral("page of rows"), QStringLiteral("pages of rows"));
  if (lost.values > 0)
    parts << count(lost.values, QStringLiteral("memo or OLE value (now empty)"),
                   QStringLiteral("memo or OLE values (now empty)"));
  if (lost.relationships > 0)
    parts << count(lost.relationships, QStringLiteral("relationship"), QStringLiteral("relationships"));
  if (lost.uniqueness > 0)
    parts << count(lost.uniqueness, QStringLiteral("unique index (no longer unique)"),
                   QStringLiteral("unique indexes (no longer unique)"));
  return parts.join(QStringLiteral(", "));
}

// "SHOP 2026-12-17 07.15.42 <what>.MDB" for SHOP.MDB.
QString KeptCopyName(const QString& dbName, const QDateTime& when, const QString& what) {
  const int dot = dbName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? dbName.left(dot) : dbName;
  const QString extension = dot > 0 ? dbName.mid(dot) : QString();
  return stem + QLatin1Char(' ') + when.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) + QLatin1Char(' ') + what +
         extension;
}

}  // namespace

QString DamagedCopyName(const QString& dbName, const QDateTime& when) {
  return KeptCopyName(dbName, when, QStringLiteral("damaged"));
}

QString DeletedRowsCopyName(const QString& dbName, const QDateTime& when) {
  return KeptCopyName(dbName, when, QStringLiteral("deleted rows"));
}

QString DeletedRowsLine(std::uint64_t rows, std::uint64_t tables, const QString& keptCopy) {
  return kCrLf + QString::number(rows) + QStringLiteral(" deleted rows in ") + QString::number(tables) +
         QStringLiteral(" tables could still be recovered; the backup keeps them: mervane-cli deleted \"") + keptCopy +
         QLatin1Char('"');
}

QString RepairLines(const std::vector<mervane::jet::Loss>& losses, const QString& keptCopy) {
  using mervane::jet::LossKind;
  // The map makes the report's order independent of the order of the losses: tables come sorted by
  // name, and the empty name, which stands for the database itself, sorts first.
  std::map<QString, TableLosses> by_table;
  for (const mervane::jet::Loss& loss : losses) {
    // The first loss of a table creates its entry with zero counts and cleared flags. Two Row
    // losses and one Page loss for Orders end as "Orders: 2 rows, 1 page of rows".
    TableLosses& lost = by_table[QString::fromStdString(loss.table)];
    switch (loss.kind) {
      case LossKind::Row: ++lost.rows; break;
      case LossKind::Value: ++lost.values; break;
      case LossKind::Page: ++lost.pages; break;
      case LossKind::Table: lost.table = true; break;
      case LossKind::Uniqueness: ++lost.uniqueness; break;
      case LossKind::Relationship: ++lost.relationships; break;
      case LossKind::Header: lost.header = true; break;
      case LossKind::Name: lost.name = true; break;
    }
  }
  QString text = kCrLf + kCrLf + QStringLiteral("The database was damaged. The repair could not bring through:");
  for (const auto& [table, lost] : by_table)
    text += kCrLf + QLatin1Char('\t') + (table.isEmpty() ? QStringLiteral("the database") : table) +
            QStringLiteral(": ") + describe(lost);
  text += kCrLf + QStringLiteral("Each loss is listed in the table MSysCompactError.");
  text += kCrLf + QStringLiteral("The damaged original is kept as ") + keptCopy;
  return text;
}

}  // namespace engine
