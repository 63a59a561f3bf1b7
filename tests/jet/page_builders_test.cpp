// Round trips of the page builders: pages built in memory, written into a
// file behind a real header page, and read back through the engine's
// readers, for both formats.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include "jet/read/database_file.h"
#include "jet/read/page_readers.h"
#include "jet/write/data_page_builder.h"
#include "jet/write/long_value_writer.h"
#include "jet/write/row_encoder.h"
#include "jet/write/table_def_builder.h"
#include "jet/write/usage_map_builder.h"
#include "tests/jet/jet_test_support.h"
#include "tests/jet/memory_page_sink.h"
#include "sampledb/header_page.h"

namespace {

using namespace mervane::jet;
using jet_test::MemoryPageSink;
using jet_test::TempDir;

// Each TEST_P below runs once for Jet 3 and once for Jet 4, so sizes come from version() and not
// from constants.
class PageBuilders : public testing::TestWithParam<JetVersion> {
 protected:
  JetVersion version() const { return GetParam(); }

  // A file holding the header page and the sink's pages at their numbers;
  // the pages between are holes, so that a file of many pages stays small.
  std::unique_ptr<DatabaseFile> open_pages(const std::map<std::uint32_t, std::vector<std::uint8_t>>& pages) {
    const auto path = dir_.path() / "pages.mdb";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<std::uint8_t> header = sampledb::build_header_page(version(), 45000.0);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    for (const auto& [number, page] : pages) {
      // The cast comes before the multiplication so that the offset is computed in the stream's
      // wide type, not in 32 bits. Page 0 is the header, so page n starts at n times the page
      // size.
      out.seekp(static_cast<std::streamoff>(number) * page_size_of(version()));
      out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
    // The stream must be closed before the reader opens the path, or buffered bytes could be
    // absent from the file. Each call truncates and reuses the same path, so a test should be done
    // with one DatabaseFile before it asks for the next.
    out.close();
    return std::make_unique<DatabaseFile>(path.string());
  }

  // Belongs to the fixture, so the folder outlives the DatabaseFile a test holds in a local
  // variable.
  TempDir dir_;
};

// The step of 7 shares no factor with 256, so the values repeat only after 256 bytes and data
// shifted by less than that doesn't match. Sums wrap: seed 250 gives 250, 1, 8.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

TEST_P(PageBuilders, DataPageRowsReadBackInSlotOrderUntilThePageIsFull) {
  DataPageBuilder page(version(), 42);
  std::vector<std::vector<std::uint8_t>> rows;
  // Rows grow by a byte each (40, 41, 42 and so on), so a wrong slot boundary can't go unnoticed.
  // The page fills long before i could wrap at 256.
  for (std::uint8_t i = 0; page.fits(40 + i); ++i) {
    rows.push_back(pattern(40 + i, i));
    EXPECT_EQ(page.add(rows.back()), rows.size() - 1);
  }
  EXPECT_FALSE(page.fits(DataPageBuilder::max_row_size(version()) + 1));
  // Must be read before finish(), which resets the builder; it is compared with the stored field
  // below.
  const std::size_t free_space = page.free_space();
  const std::vector<std::uint8_t> bytes = page.finish();
  EXPECT_EQ(get_u32(&bytes[data_page::kTableDefPage]), 42U);
  const std::vector<RowSlot> slots = read_row_slots(version(), bytes, 7);
  ASSERT_EQ(slots.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + slots[i].start, bytes.begin() + slots[i].end), rows[i]);
  EXPECT_EQ(get_u16(&bytes[data_page::kFreeSpace]), free_space);
  EXPECT_TRUE(page.empty()) << "finish() starts a fresh page";
}

TEST_P(PageBuilders, LongValuesReadBackWholeFromOneRowOrAChain) {
  MemoryPageSink sink;
  LongValueWriter writer(version(), sink);
  const std::size_t page = page_size_of(version());
  struct Written {
    std::vector<std::uint8_t> value;
    std::uint32_t head;
    std::uint32_t pointer;
  };
  std::vector<Written> written;
  // Covers single rows and chains from one byte up. The last value is 17 bytes longer than three
  // pages, so its chain needs at least four; the one-byte chain shows that the form follows the
  // flag, not the size.
  for (const auto& [size, chained] : std::vector<std::pair<std::size_t, bool>>{
           {1, false}, {300, false}, {page / 2, false}, {1, true}, {page - 100, true}, {3 * page + 17, true}}) {
    std::vector<std::uint8_t> value = pattern(size, static_cast<std::uint8_t>(size));
    const std::uint32_t flags = chained ? 0 : long_value::kSinglePage;
    // The head holds the length together with the flag for the form: 300 bytes in a single row
    // give 300 | kSinglePage, while a chain has the bare length.
    written.push_back({value, static_cast<std::uint32_t>(size) | flags, writer.write(value, chained)});
  }
  writer.finish();
  // Counted after finish(): the writer's own list must name as many pages as the sink received.
  EXPECT_EQ(writer.pages().size(), sink.pages.size());
  const auto db = open_pages(sink.pages);
  for (const Written& w : written) {
    // Builds by hand the field a row would hold, the head first and the pointer at kPointer, as
    // the reader starts from that field.
    std::uint8_t field[long_value::kFieldSize] = {};
    put_u32(field, w.head);
    put_u32(field + long_value::kPointer, w.pointer);
    EXPECT_EQ(db->read_long_value(field), w.value) << w.value.size() << " bytes";
  }
}

TEST_P(PageBuilders, UsageMapsMarkExactlyTheirPagesInlineOrByReference) {
  const std::uint32_t span = usage_map_page_span(version());
  // An empty map, pages close together, pages starting far from zero, and a set with one page in
  // each of three spans, which no single span can cover.
  const std::vector<std::vector<std::uint32_t>> cases = {
      {}, {3, 4, 5, 9}, {1000, 1001, 1200}, {5, span + 3, 2 * span + 1}};
  for (const std::vector<std::uint32_t>& pages : cases) {
    SCOPED_TRACE(testing::PrintToString(pages));
    // Pages the builder allocates start at 3 * span, above the highest page marked (2 * span + 1),
    // so they collide neither with those nor with page 2, which holds the row.
    MemoryPageSink sink(3 * span);
    const std::vector<std::uint8_t> row = build_usage_map(version(), pages, sink);
    // The row has the same size whichever form the map takes.
    EXPECT_EQ(row.size(), usage_map_row_size(version()));
    DataPageBuilder rows(version(), std::uint32_t{0});
    rows.add(row);
    // Put into the map directly, since its number is chosen here and not allocated; {2, 0} below
    // is row 0 of this page.
    sink.pages.emplace(2, rows.finish());
    const auto db = open_pages(sink.pages);
    EXPECT_EQ(db->read_usage_map({2, 0}).pages, pages);
  }
}

// Every definition of a real file, renumbered and with its rewritable
// fields changed, parses back with the changes and nothing else changed.
TEST(TableDefBuilderRoundTrip, RenumberedDefinitionsParseBackWithTheirNewFields) {
  for (const char* name : {"jet3/testV1997.mdb", "jet4/testV2000.mdb", "jet4/bigIndexTestV2000.mdb"}) {
    const auto file = jet_test::corpus_dir() / name;
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
    const DatabaseFile db(file.string());
    for (const CatalogEntry& entry : db.tables(true)) {
      SCOPED_TRACE(std::string(name) + " " + entry.name);
      const TableDef def = db.load_table_def(entry.table_page());
      std::vector<std::vector<std::uint8_t>> pages;
      std::vector<std::uint32_t> numbers;
      for (std::uint32_t p : def.pages) {
        pages.push_back(db.pages().read_page(p));
        // The new numbers differ from the old, so a link left unchanged shows up.
        numbers.push_back(p + 100);
      }
      TableDefBuilder builder(db.version(), def, pages, numbers);
      builder.put_u32(def.offsets.row_count, 12345);
      // Each index gets its own value (700, 701 and so on), so that two fields written in each
      // other's place are noticed.
      for (std::size_t i = 0; i < def.offsets.index_first_page.size(); ++i)
        builder.put_u32(def.offsets.index_first_page[i], 700 + static_cast<std::uint32_t>(i));
      std::vector<std::uint8_t> raw;
      for (std::size_t i = 0; i < builder.pages().size(); ++i) {
        const std::vector<std::uint8_t>& page = builder.pages()[i];
        // Links must follow the new numbers: a definition on pages 20 and 21 becomes 120 and 121,
        // the first linking to 121 and the last to 0.
        EXPECT_EQ(get_u32(&page[tdef::kNextPage]), i + 1 < numbers.size() ? numbers[i + 1] : 0U);
        // The parser takes one unbroken definition: the first page goes in whole, later ones
        // without the bytes before kContinuationData.
        raw.insert(raw.end(), page.begin() + (i == 0 ? 0 : static_cast<std::ptrdiff_t>(tdef::kContinuationData)),
                   page.end());
      }
      const TableDef back = parse_table_def(db.version(), numbers.front(), raw);
      EXPECT_EQ(back.row_count, 12345U);
      ASSERT_EQ(back.real_indexes.size(), def.real_indexes.size());
      for (std::size_t i = 0; i < back.real_indexes.size(); ++i) {
        EXPECT_EQ(back.real_indexes[i].first_page, 700 + i);
        EXPECT_EQ(back.real_indexes[i].columns.size(), def.real_indexes[i].columns.size());
      }
      EXPECT_EQ(back.columns.size(), def.columns.size());
      EXPECT_EQ(back.logical_indexes.size(), def.logical_indexes.size());
      // This field was not rewritten, so it must come back bit for bit.
      EXPECT_EQ(back.owned_pages.raw(), def.owned_pages.raw());
    }
  }
}

// The lambda names the runs Jet3 and Jet4; by default gtest would number them.
INSTANTIATE_TEST_SUITE_P(Versions, PageBuilders, testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const testing::TestParamInfo<JetVersion>& param_info) {
                           return param_info.param == JetVersion::Jet3 ? std::string("Jet3") : std::string("Jet4");
                         });

}  // namespace

namespace mervane::jet {
namespace {

// Decimals and the complex type's ids are written as the reader reads them,
// so that a row holding them comes back as it was.
TEST(RowEncoder, DecimalsAndComplexIdsReadBackAsWritten) {
  Column decimal;
  decimal.type = ColumnType::Numeric;
  decimal.scale = 2;
  Value price;
  price.kind = ValueKind::Numeric;
  price.negative = true;
  price.scale = 2;
  price.bytes = {0x39, 0x30, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x7F};
  Column complex;
  complex.type = ColumnType::Complex;
  for (const auto& [column, value] : {std::pair{decimal, price}, std::pair{complex, integer_value(-7)}}) {
    const std::vector<std::uint8_t> bytes = encode_value(JetVersion::Jet4, column, value);
    ASSERT_EQ(bytes.size(), fixed_width(column.type));
    const Value back = decode_field(JetVersion::Jet4, column, Field{true, bytes});
    EXPECT_EQ(back.kind, value.kind);
    EXPECT_EQ(back.integer, value.integer);
    EXPECT_EQ(back.bytes, value.bytes);
    EXPECT_EQ(back.negative, value.negative);
  }
}

}  // namespace
}  // namespace mervane::jet
