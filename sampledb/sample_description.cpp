// Sample database: see sample_description.h. The row counts come from the
// average bytes a row of each table takes (long values included), so that
// the file lands near the size asked for.

#include "sampledb/sample_description.h"

#include <algorithm>

namespace mervane::jet::sampledb {

namespace {

// Average stored bytes of one row of each table (Jet 4 stores text as one
// byte a character when it can and memo text as two).
constexpr double kCustomerBytes = 60 + 40 + 2 * 1000;
constexpr double kOrderBytes = 40 + 50;
constexpr double kDocumentBytes = 30 + 40 + 2 * 6000 + 0.5 * 40000;
// ACE files add a multi-valued field of tags to customers and attachments
// to documents: 1.5 values a row on average, files of 10 KB on average.
constexpr double kTagBytes = 1.5 * 60;
constexpr double kFileBytes = 1.5 * (10100 + 100);
constexpr double kOrdersPerCustomer = 8;
constexpr double kDocumentsPerCustomer = 0.5;
// The first ACE version with Large Number columns.
constexpr std::uint8_t kAccess2016 = 5;
// The first with Date/Time Extended columns.
constexpr std::uint8_t kAccess2019 = 6;

}  // namespace

DatabaseSpec sample_spec(JetVersion version, std::uint64_t target_bytes, std::uint64_t seed, bool bloated,
                         std::uint8_t ace_version) {
  DatabaseSpec spec;
  spec.version = version;
  spec.ace_version = ace_version;
  spec.seed = seed;
  const bool ace = ace_version != 0;
  const double unit = kCustomerBytes + kOrdersPerCustomer * kOrderBytes + kDocumentsPerCustomer * kDocumentBytes +
                      (ace ? kTagBytes + kDocumentsPerCustomer * kFileBytes : 0);
  // Deleted rows keep their bytes; old long-value copies and the dropped
  // table add a little.
  const double kept = bloated ? 1.02 : 1.0;
  // Measured: indexes, page headers, usage maps and the free space at page
  // ends add about this much to the rows' bytes.
  const double overhead = 1.08;
  // The estimate is good to a few percent; stay that far inside the largest
  // file the format allows (2 GB Jet 4, 1 GB Jet 3).
  const double largest = (version == JetVersion::Jet4 ? 2.0 : 1.0) * 1073741824.0 * 0.96;
  const double target = std::min(static_cast<double>(target_bytes), largest);
  const auto customers = static_cast<std::uint64_t>(std::max(3.0, target / (unit * kept * overhead)));

  TableSpec c;
  c.name = "Customers";
  c.columns = {column("CustomerID", ColumnType::Long), column("Name", ColumnType::Text, 50, 0, 5, 40),
               column("City", ColumnType::Text, 30, 0.1, 3, 20), column("Joined", ColumnType::DateTime),
               column("Balance", ColumnType::Money, 0, 0.05), column("Active", ColumnType::Boolean),
               column("Rating", ColumnType::Byte), column("Notes", ColumnType::Memo, 0, 0.2, 10, 2000)};
  c.indexes = {IndexSpec{"PrimaryKey", {"CustomerID"}, true, true}, IndexSpec{"Name", {"Name"}, false, false},
               IndexSpec{"Joined", {"Joined"}, false, false}};
  c.rows = customers;

  TableSpec o;
  o.name = "Orders";
  o.columns = {column("OrderID", ColumnType::Long), column("CustomerID", ColumnType::Long), column("OrderDate", ColumnType::DateTime),
               column("Quantity", ColumnType::Integer), column("Amount", ColumnType::Double), column("Discount", ColumnType::Float, 0, 0.3),
               column("Comment", ColumnType::Text, 100, 0.4, 5, 60)};
  o.indexes = {IndexSpec{"PrimaryKey", {"OrderID"}, true, true}, IndexSpec{"CustomerID", {"CustomerID"}, false, false},
               IndexSpec{"OrderDate", {"OrderDate"}, false, false}};
  o.rows = static_cast<std::uint64_t>(static_cast<double>(customers) * kOrdersPerCustomer);
  if (ace_version >= kAccess2016) o.columns.push_back(column("TrackingNumber", ColumnType::BigInt, 0, 0.1));
  if (ace_version >= kAccess2019) o.columns.push_back(column("Delivered", ColumnType::DateTimeExtended, 0, 0.2));

  TableSpec d;
  d.name = "Documents";
  d.columns = {column("DocumentID", ColumnType::Long), column("Title", ColumnType::Text, 80, 0, 10, 60),
               column("Created", ColumnType::DateTime), column("Body", ColumnType::Memo, 0, 0, 100, 12000),
               column("Attachment", ColumnType::Ole, 0, 0.5, 1000, 79000)};
  d.indexes = {IndexSpec{"PrimaryKey", {"DocumentID"}, true, true}, IndexSpec{"Title", {"Title"}, false, false}};
  d.rows = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(static_cast<double>(customers) * kDocumentsPerCustomer));
  if (ace) {
    c.columns.push_back(complex_column("Tags", ComplexKind::MultiValuedText, 20));
    d.columns.push_back(complex_column("Files", ComplexKind::Attachment, 0, 200, 20000));
  }

  spec.tables = {c, o, d};
  if (bloated) {
    for (TableSpec& t : spec.tables) t.delete_share = 0.2;
    spec.tables[0].rewrite_share = 0.2;
    spec.tables[2].rewrite_share = 0.3;
    TableSpec archive = o;
    archive.name = "OrdersArchive";
    archive.rows = std::max<std::uint64_t>(10, o.rows / 10);
    archive.dropped = true;
    spec.tables.push_back(archive);
  }
  return spec;
}

}  // namespace mervane::jet::sampledb
