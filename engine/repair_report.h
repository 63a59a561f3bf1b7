#pragma once
// What a run says, after its size report, when the compaction had to
// repair the database and could not bring everything through: what was
// lost, table by table, and where the damaged original is kept. The
// original is kept (not removed with the other temporary copies) under a
// name no later run removes, since other tools may still recover from it
// what this one could not.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

#include "jet/check/salvage_plan.h"

namespace engine {

// "SHOP 2026-12-17 07.15.42 damaged.MDB" for the database SHOP.MDB.
QString DamagedCopyName(const QString& dbName, const QDateTime& when);

// The lines that follow the size report (each starting with CR LF).
QString RepairLines(const std::vector<mervane::jet::Loss>& losses, const QString& keptCopy);

// A sound database whose deleted rows the compaction wiped keeps its backup
// as well, since the rows are still in it: "SHOP 2026-12-17 07.15.42
// deleted rows.MDB" for SHOP.MDB.
QString DeletedRowsCopyName(const QString& dbName, const QDateTime& when);

// The line after the size report (and any repair lines) that says so,
// starting with CR LF.
QString DeletedRowsLine(std::uint64_t rows, std::uint64_t tables, const QString& keptCopy);

}  // namespace engine
