#pragma once
// What a run says, after its size report, when the compaction had to
// repair the database and could not bring everything through: what was
// lost, table by table, and where the damaged original is kept. The
// original is kept (not removed with the other temporary copies) under a
// name no later run removes, since other tools may still recover from it
// what this one could not.

#include <QDateTime>
#include <QString>
#include <vector>

#include "jet/check/salvage_plan.h"

namespace engine {

// "SHOP 2026-12-17 07.15.42 damaged.MDB" for the database SHOP.MDB.
QString DamagedCopyName(const QString& dbName, const QDateTime& when);

// The lines that follow the size report (each starting with CR LF).
QString RepairLines(const std::vector<mervane::jet::Loss>& losses, const QString& keptCopy);

}  // namespace engine
