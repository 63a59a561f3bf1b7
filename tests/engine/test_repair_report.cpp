// The lines that tell what a repair could not bring through: one a table,
// the database's own losses under "the database", a table kept without its
// name with its other losses beside.
#include <gtest/gtest.h>

#include "engine/repair_report.h"

namespace {

using mervane::jet::Loss;
using mervane::jet::LossKind;

TEST(RepairReport, OneLineATableWithEveryKindOfLossItHad) {
  const std::vector<Loss> losses = {
      {LossKind::Header, 3049, "", "the header", {}},
      {LossKind::Name, 3049, "Recovered table 71", "its catalog row", {}},
      {LossKind::Row, 3049, "Recovered table 71", "a row", 0x4701},
      {LossKind::Row, 3049, "Orders", "a row", 0x4702},
      {LossKind::Row, 3049, "Orders", "another row", 0x4703},
      {LossKind::Value, 3049, "Orders", "a memo", 0x4704},
  };
  const QString text = engine::RepairLines(losses, QStringLiteral("/work/SHOP 2026-12-18 10.00.00 damaged.MDB"));
  EXPECT_EQ(text.toStdString(),
            "\r\n\r\nThe database was damaged. The repair could not bring through:"
            "\r\n\tthe database: its header, made anew (the password and the creation date it held)"
            "\r\n\tOrders: 2 rows, 1 memo or OLE value (now empty)"
            "\r\n\tRecovered table 71: its name and properties (its catalog row was lost); its rows are kept under "
            "this name, 1 row"
            "\r\nEach loss is listed in the table MSysCompactError."
            "\r\nThe damaged original is kept as /work/SHOP 2026-12-18 10.00.00 damaged.MDB");
}

}  // namespace
