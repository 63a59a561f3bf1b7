// DatabaseFile: the catalog, table definitions, rows, long values, index
// entries and usage maps, each read through PageFile. Chains (definition
// continuations, overflow rows, long values, index siblings, descents) are
// walked with a visited set, so a loop in a damaged file ends in a clear
// error instead of running forever.
#include "jet/read/database_file.h"

#include <algorithm>
#include <set>

#include "jet/format/byte_reader.h"
#include "jet/format/text_compare.h"
#include "jet/read/page_readers.h"
#include "jet/format/text_codec.h"

namespace mervane::jet {
namespace {

// Walk guard: refuses a page or pointer seen before on the same walk. Most
// walks are short (a long value's chain takes a link a page, and values
// come by the thousand), so the first pointers are kept in a small array
// searched in turn, and only a long walk pays for a tree.
class Visited {
 public:
  explicit Visited(std::string what) : what_(std::move(what)) {}
  // A name that needs no string of its own until the walk fails.
  explicit Visited(const char* what) : literal_(what) {}
  void enter(std::uint64_t key) {
    if (!first_seen(key)) throw_corrupt((literal_ != nullptr ? std::string(literal_) : what_) + " loops back on itself");
  }

 private:
  bool first_seen(std::uint64_t key) {
    const std::uint64_t* few_end = few_ + std::min(few_count_, kFew);
    if (std::find(static_cast<const std::uint64_t*>(few_), few_end, key) != few_end) return false;
    if (few_count_ < kFew) {
      few_[few_count_++] = key;
      return true;
    }
    return many_.insert(key).second;
  }

  static constexpr std::size_t kFew = 16;
  std::string what_;
  const char* literal_ = nullptr;
  std::uint64_t few_[kFew];  // the first kFew keys, in the order they came
  std::size_t few_count_ = 0;
  std::set<std::uint64_t> many_;  // the keys after them
};

// The result borrows `page`, so it dies when that vector is refilled or freed. Both slot readers
// keep start <= end <= page size, and they make a damaged slot empty, so the subtraction cannot go
// below zero.
std::span<const std::uint8_t> slot_bytes(const std::vector<std::uint8_t>& page, const RowSlot& slot) {
  return std::span<const std::uint8_t>(page).subspan(slot.start, slot.end - slot.start);
}

}  // namespace

// Long-value chains and usage-map rows come many to a page, so consecutive
// read_row calls mostly land on the page read just before: it is kept,
// parsed, until another page is asked for.
struct RowPageCache {
  // Needed beside `number`, whose starting 0 would otherwise pass for a cached page 0.
  bool valid = false;
  std::uint32_t number = 0;
  std::vector<std::uint8_t> bytes;
  // Offsets into `bytes`; the two must be replaced together.
  std::vector<RowSlot> slots;
};

DatabaseFile::DatabaseFile(const std::string& path)
    : pages_(std::make_unique<PageFile>(path)), row_page_(std::make_unique<RowPageCache>()) {}
// Defined here because unique_ptr can delete a RowPageCache only where its type is complete, and
// the header merely declares it.
DatabaseFile::~DatabaseFile() = default;

std::span<const std::uint8_t> DatabaseFile::cached_row(std::uint32_t page, std::uint16_t row) const {
  RowPageCache& cached = *row_page_;
  if (!cached.valid || cached.number != page) {
    cached.valid = false;  // stays so if the page cannot be read or parsed
    pages_->read_page(page, cached.bytes);
    // A damaged neighbour spoils only itself: the row asked for is judged alone.
    read_row_slots_salvaging_into(version(), cached.bytes, page, cached.slots);
    cached.number = page;
    cached.valid = true;
  }
  if (row >= cached.slots.size())
    throw_corrupt("row " + std::to_string(row) + " of page " + std::to_string(page) + " does not exist");
  if (cached.slots[row].damaged)
    throw_corrupt("data page " + std::to_string(page) + " row " + std::to_string(row) +
                  " has bounds outside its page or overlapping another row");
  return slot_bytes(cached.bytes, cached.slots[row]);
}

std::vector<std::uint8_t> DatabaseFile::read_row(std::uint32_t page, std::uint16_t row) const {
  // Copied so that the result outlives the next change of the cached page.
  const auto bytes = cached_row(page, row);
  return {bytes.begin(), bytes.end()};
}

TableDef DatabaseFile::load_table_def(std::uint32_t first_page) const {
  std::vector<std::uint8_t> raw;
  std::vector<std::uint32_t> chain;
  Visited visited("the table definition at page " + std::to_string(first_page));
  std::vector<std::uint8_t> page;
  for (std::uint32_t current = first_page; current != 0;) {
    visited.enter(current);
    pages_->read_page(current, page);
    if (page[0] != page_type::kTableDef)
      throw_corrupt("page " + std::to_string(current) + " should hold a table definition but does not");
    chain.push_back(current);
    raw.insert(raw.end(), page.begin() + (raw.empty() ? 0 : static_cast<std::ptrdiff_t>(tdef::kContinuationData)),
               page.end());
    current = get_u32(page.data() + tdef::kNextPage);
  }
  TableDef t = parse_table_def(version(), first_page, raw,
                               pages_->header().ace() ? ColumnTypes::AnyAce : ColumnTypes::Known);
  t.pages = std::move(chain);
  return t;
}

std::vector<CatalogEntry> DatabaseFile::catalog() const {
  const TableDef objects = load_table_def(kCatalogTableDefPage);
  // Finds a column by exact, case-sensitive name. The index it returns serves both
  // `objects.columns` and the cracked fields, which come in the same order.
  auto column_of = [&](const char* name) -> int {
    for (std::size_t i = 0; i < objects.columns.size(); ++i)
      if (objects.columns[i].name == name) return static_cast<int>(i);
    throw_corrupt(std::string("the catalog has no column ") + name);
  };
  const int id = column_of("Id"), parent = column_of("ParentId"), name = column_of("Name"), type = column_of("Type"),
            flags = column_of("Flags");
  std::vector<CatalogEntry> entries;
  for_each_row(objects, [&](const RowView& row) {
    // The row is cracked once and just five columns are decoded, so no long value of a catalog row
    // is ever fetched.
    const std::vector<Field> fields = crack_row(version(), objects, row.bytes);
    auto value = [&](int column) { return decode_field(version(), objects.columns[column], fields[column]); };
    CatalogEntry e;
    e.location = row.location;
    e.id = static_cast<std::int32_t>(value(id).integer);
    e.parent_id = static_cast<std::int32_t>(value(parent).integer);
    e.name = value(name).text;
    e.type = static_cast<std::int16_t>(value(type).integer);
    // The cast keeps the low 32 bits, so flags decoded as a negative number survive as a bit
    // pattern: -2 becomes 4294967294.
    e.flags = static_cast<std::uint32_t>(value(flags).integer);
    entries.push_back(std::move(e));
    return true;
  });
  return entries;
}

std::vector<CatalogEntry> DatabaseFile::tables(bool include_system) const {
  std::vector<CatalogEntry> result;
  // The temporary vector lives until the loop ends and nobody else holds it, so its entries can be
  // moved out.
  for (CatalogEntry& e : catalog())
    if (e.is_table() && (include_system || !e.is_system())) result.push_back(std::move(e));
  return result;
}

TableDef DatabaseFile::load_table(const std::string& name) const {
  // System tables are included, so they can be loaded by name too. The catalog is read afresh on
  // each call, and the first match wins.
  for (const CatalogEntry& e : tables(true)) {
    if (equal_ignoring_case(e.name, name)) {
      TableDef t = load_table_def(e.table_page());
      // The catalog's spelling is kept, not the caller's: asking for "orders" may return a table
      // named "Orders".
      t.name = e.name;
      return t;
    }
  }
  throw Failure(errnum::kJetNoSuchTable, "The database has no table named '" + name + "'.");
}

void DatabaseFile::for_each_row(const TableDef& table, const std::function<bool(const RowView&)>& visit) const {
  const UsageMap owned = read_usage_map(table.owned_pages);
  std::vector<std::uint8_t> page;
  for (std::uint32_t number : owned.pages) {
    if (number >= pages_->page_count()) continue;  // the integrity check reports these
    pages_->read_page(number, page);
    // A page in the map may be of another type or name another owner; it is passed over without an
    // error.
    if (page[0] != page_type::kData || get_u32(page.data() + data_page::kTableDefPage) != table.first_page) continue;
    // The strict reader throws on any damaged slot, so such a page ends the walk before one of its
    // rows is visited.
    const std::vector<RowSlot> slots = read_row_slots(version(), page, number);
    for (std::uint16_t i = 0; i < slots.size(); ++i) {
      const RowSlot& slot = slots[i];
      if (slot.deleted) continue;
      RowView view{{number, i}, {number, i}, slot_bytes(page, slot)};
      if (!slot.overflow) {
        if (!visit(view)) return;
        continue;
      }
      // The slot holds a pointer to where the row really is.
      Visited visited("the overflow row at page " + std::to_string(number) + " row " + std::to_string(i));
      std::vector<std::uint8_t> target;
      std::uint32_t pointer = 0;
      std::span<const std::uint8_t> bytes = view.bytes;
      std::vector<std::uint8_t> holder;
      bool follow = true;
      // Each round reads one pointer and loads the row it names, until that row is no longer an
      // overflow row itself.
      while (follow) {
        if (bytes.size() < 4) throw_corrupt("an overflow row pointer at page " + std::to_string(number) + " is cut short");
        pointer = get_u32(bytes.data());
        // The home slot is not entered beforehand, yet a loop through it is still caught. If home
        // points to A and A back to home, the walk enters A, then home, and throws on meeting A
        // again.
        visited.enter(pointer);
        pages_->read_page(pointer_page(pointer), target);
        const std::vector<RowSlot> target_slots = read_row_slots_salvaging(version(), target, pointer_page(pointer));
        if (pointer_row(pointer) >= target_slots.size() || target_slots[pointer_row(pointer)].damaged)
          throw_corrupt("an overflow row points at a row that does not exist");
        const RowSlot& t = target_slots[pointer_row(pointer)];
        // The next round refills `target`, so the row is copied out first. The old contents of
        // `holder` can go, as their pointer has already been taken.
        holder.assign(target.begin() + t.start, target.begin() + t.end);
        bytes = holder;
        follow = t.overflow;
      }
      view.stored_at = {pointer_page(pointer), pointer_row(pointer)};
      view.bytes = bytes;
      if (!visit(view)) return;
    }
  }
}

void DatabaseFile::for_each_long_value_piece(std::span<const std::uint8_t> field,
                                             const std::function<void(const LongValuePiece&)>& piece) const {
  ByteReader r(field, "a long-value field");
  const std::uint32_t head = r.u32(0);
  const std::uint32_t length = head & long_value::kLengthMask;
  // A field is exactly its 12-byte head, and an inline one its bytes too:
  // other readers refuse any other length, so the check must as well.
  if (head & long_value::kInline) {
    if (field.size() != long_value::kFieldSize + length)
      throw_corrupt("an inline long-value field holds " + std::to_string(field.size()) + " bytes where its length, " +
                    std::to_string(length) + ", calls for " + std::to_string(long_value::kFieldSize + length));
    piece({0, {}, {r.at(long_value::kFieldSize, length), length}});
    return;
  }
  if (field.size() != long_value::kFieldSize)
    throw_corrupt("a long-value field that points at its value holds " + std::to_string(field.size()) +
                  " bytes where it takes " + std::to_string(long_value::kFieldSize));
  std::uint32_t pointer = r.u32(long_value::kPointer);
  if (head & long_value::kSinglePage) {
    const auto row = cached_row(pointer_page(pointer), pointer_row(pointer));
    if (row.size() < length) throw_corrupt("a long value is shorter than its field says");
    piece({pointer_page(pointer), row_page_->bytes, row.first(length)});
    return;
  }
  std::size_t collected = 0;
  Visited visited("a long-value chain");
  while (collected < length) {
    if (pointer == 0) throw_corrupt("a long-value chain ends before its length");
    visited.enter(pointer);
    const auto row = cached_row(pointer_page(pointer), pointer_row(pointer));
    if (row.size() < 4) throw_corrupt("a long-value chain link is cut short");
    const std::size_t part = std::min<std::size_t>(row.size() - 4, length - collected);
    piece({pointer_page(pointer), row_page_->bytes, row.subspan(4, part)});
    collected += part;
    pointer = get_u32(row.data());
  }
}

std::vector<std::uint32_t> DatabaseFile::long_value_pages(std::span<const std::uint8_t> field) const {
  std::vector<std::uint32_t> pages;
  for_each_long_value_piece(field, [&](const LongValuePiece& p) {
    // A page is listed once per piece, so it repeats when several links of the chain lie on it.
    if (p.page != 0) pages.push_back(p.page);
  });
  return pages;
}

std::vector<std::uint8_t> DatabaseFile::read_long_value(std::span<const std::uint8_t> field) const {
  std::vector<std::uint8_t> out;
  read_long_value_into(field, out);
  return out;
}

void DatabaseFile::read_long_value_into(std::span<const std::uint8_t> field, std::vector<std::uint8_t>& out) const {
  out.clear();
  bool first = true;
  for_each_long_value_piece(field, [&](const LongValuePiece& p) {
    if (first) out.reserve(std::min<std::size_t>(get_u32(field.data()) & long_value::kLengthMask, std::size_t{64} << 20));
    first = false;
    out.insert(out.end(), p.bytes.begin(), p.bytes.end());
  });
}

std::vector<Value> DatabaseFile::decode_row(const TableDef& table, std::span<const std::uint8_t> row) const {
  const std::vector<Field> fields = crack_row(version(), table, row);
  std::vector<Value> values;
  values.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Column& c = table.columns[i];
    // A null long value has no field to follow, so it goes through decode_field like the ordinary
    // columns.
    if (!c.long_value() || !fields[i].present) {
      values.push_back(decode_field(version(), c, fields[i]));
      continue;
    }
    values.push_back(decode_long_value(c, fields[i].bytes));
  }
  return values;
}

Value DatabaseFile::decode_long_value(const Column& column, std::span<const std::uint8_t> field) const {
  Value v;
  std::vector<std::uint8_t> bytes = read_long_value(field);
  if (column.type == ColumnType::Memo) {
    v.kind = ValueKind::Text;
    v.text = decode_text(version(), bytes.data(), bytes.size());
  } else {
    // Every type other than Memo ends up here as raw bytes.
    v.kind = ValueKind::Binary;
    v.bytes = std::move(bytes);
  }
  return v;
}

std::vector<IndexEntry> DatabaseFile::read_index_page(std::uint32_t page) const {
  return parse_index_page(version(), pages_->read_page(page), page);
}

void DatabaseFile::for_each_index_entry(const TableDef& table, const RealIndex& index,
                                        const std::function<bool(const IndexEntry&)>& visit) const {
  const std::string what = "index " + std::to_string(index.number) + " of table at page " + std::to_string(table.first_page);
  // Descend along first entries to the leftmost leaf. A node keeps its
  // last child in its header (the tail), with no entry for it, so a node
  // with no entries leads on through its tail alone.
  std::uint32_t current = index.first_page;
  Visited descent(what + " (descent)");
  std::vector<std::uint8_t> page;
  for (;;) {
    descent.enter(current);
    pages_->read_page(current, page);
    if (page[0] == page_type::kIndexLeaf) break;
    if (page[0] != page_type::kIndexNode) throw_corrupt(what + " reaches page " + std::to_string(current) + ", which is no index page");
    const std::vector<IndexEntry> entries = parse_index_page(version(), page, current);
    current = entries.empty() ? read_index_page_header(version(), page).tail : entries.front().child_page;
    if (current == 0) return;
  }
  Visited siblings(what + " (leaf pages)");
  while (current != 0) {
    siblings.enter(current);
    pages_->read_page(current, page);
    if (page[0] != page_type::kIndexLeaf) throw_corrupt(what + " links to page " + std::to_string(current) + ", which is no leaf page");
    bool more = true;
    visit_index_page(version(), page, current, [&](const IndexEntry& e) { return more = visit(e); });
    if (!more) return;
    current = read_index_page_header(version(), page).next;
  }
}

UsageMap DatabaseFile::read_usage_map(UsageMapPointer where) const {
  // Must stay alive to the end: for an inline map `parsed.bitmap` is a view into this row.
  const std::vector<std::uint8_t> row = read_row(where.page, where.row);
  const ParsedUsageMap parsed = parse_usage_map_row(row);
  UsageMap map;
  map.where = where;
  map.kind = parsed.kind;
  map.start_page = parsed.start_page;
  if (parsed.kind == UsageMapKind::Inline) {
    append_bitmap_pages(parsed.bitmap, parsed.start_page, map.pages);
  } else {
    // Pages covered by one map page, at one bit each.
    const std::uint32_t per_page = (pages_->page_size() - usage_map::kMapPageBitmap) * 8;
    std::vector<std::uint8_t> page;
    for (std::size_t slot = 0; slot < parsed.map_pages.size(); ++slot) {
      const std::uint32_t map_page = parsed.map_pages[slot];
      // An empty slot still takes up its range of pages, since the base comes from the slot's
      // position. If a map page covered 32,000 pages, slot 2 would start at page 64,000 even with
      // slot 1 empty.
      if (map_page == 0) continue;
      if (map_page >= pages_->page_count()) {
        // Recorded instead of thrown, so the rest of the map can still be used.
        map.invalid_map_pages.push_back(map_page);
        continue;
      }
      map.map_pages.push_back(map_page);
      pages_->read_page(map_page, page);
      if (page[0] != page_type::kUsageMap) throw_corrupt("usage map page " + std::to_string(map_page) + " has the wrong type");
      append_bitmap_pages(std::span<const std::uint8_t>(page).subspan(usage_map::kMapPageBitmap),
                          static_cast<std::uint32_t>(slot * per_page), map.pages);
    }
  }
  // Pages past the file cannot be owned; the check reports them.
  return map;
}

UsageMap DatabaseFile::global_usage_map() const {
  return read_usage_map({kGlobalUsageMapPage, kGlobalUsageMapRow});
}

}  // namespace mervane::jet
