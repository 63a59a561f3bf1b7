#pragma once
// Constants of the Jet 3 / Jet 4 file format and the small little-endian
// helpers every page reader and builder uses. doc/jet-format.md describes the
// layout in prose; this header is its machine-readable twin. Offsets are
// from the start of a page unless a comment says otherwise.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mervane::jet {

enum class JetVersion : std::uint8_t { Jet3 = 0, Jet4 = 1 };

// ---------------------------------------------------------------------------
// Little-endian (and the index pages' big-endian) encode/decode helpers.
// REQUIRES: the caller has checked that the bytes lie inside its buffer.
inline std::uint8_t get_u8(const std::uint8_t* p) { return p[0]; }
inline std::uint16_t get_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get_u24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16);
}
inline std::uint32_t get_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t get_u64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(get_u32(p)) | (static_cast<std::uint64_t>(get_u32(p + 4)) << 32);
}
inline std::uint32_t get_u24_be(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}
inline std::uint32_t get_u32_be(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
inline double get_f64(const std::uint8_t* p) {
  std::uint64_t bits = get_u64(p);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline float get_f32(const std::uint8_t* p) {
  std::uint32_t bits = get_u32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void put_u8(std::uint8_t* p, std::uint8_t v) { p[0] = v; }
inline void put_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u24(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
  put_u16(p, static_cast<std::uint16_t>(v));
  put_u16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void put_u64(std::uint8_t* p, std::uint64_t v) {
  put_u32(p, static_cast<std::uint32_t>(v));
  put_u32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void put_u24_be(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 16);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v);
}
inline void put_u32_be(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// A row pointer ("data pointer") as stored in LVAL fields, usage-map
// pointers and overflow rows: row number in the low byte, page above it.
inline std::uint32_t pointer_page(std::uint32_t pointer) { return pointer >> 8; }
inline std::uint8_t pointer_row(std::uint32_t pointer) { return static_cast<std::uint8_t>(pointer & 0xFF); }
inline std::uint32_t make_pointer(std::uint32_t page, std::uint8_t row) { return (page << 8) | row; }

// ---------------------------------------------------------------------------
// Page types: the first byte of every page; the second byte is always 0x01.
namespace page_type {
inline constexpr std::uint8_t kHeader = 0x00;
inline constexpr std::uint8_t kData = 0x01;
inline constexpr std::uint8_t kTableDef = 0x02;
inline constexpr std::uint8_t kIndexNode = 0x03;  // intermediate index page
inline constexpr std::uint8_t kIndexLeaf = 0x04;
inline constexpr std::uint8_t kUsageMap = 0x05;  // page of a page-referenced usage map
inline constexpr std::uint8_t kSecondByte = 0x01;  // byte 1 of every page
}  // namespace page_type

inline constexpr std::uint32_t kJet3PageSize = 2048;
inline constexpr std::uint32_t kJet4PageSize = 4096;
inline constexpr std::uint32_t kCatalogTableDefPage = 2;  // MSysObjects
// The catalog's Flags: a system object has one of these bits.
namespace catalog_flag {
inline constexpr std::uint32_t kSystemObject = 0x80000000U;
inline constexpr std::uint32_t kSystemObjectToo = 0x00000002U;
}  // namespace catalog_flag
inline constexpr std::uint32_t kGlobalUsageMapPage = 1;   // row 0 of page 1
inline constexpr std::uint8_t kGlobalUsageMapRow = 0;

// ---------------------------------------------------------------------------
// Header page (page 0).
namespace header {
inline constexpr std::size_t kEngineName = 0x04;  // "Standard Jet DB\0"
inline constexpr char kJetEngineName[] = "Standard Jet DB";
// Access 2007 and later write this name instead (ACE): Jet 4's pages and
// layouts, with column kinds and system tables a Jet file does not hold.
inline constexpr char kAceEngineName[] = "Standard ACE DB";
inline constexpr std::size_t kVersion = 0x14;  // 0: Jet 3, 1: Jet 4; ACE: 2 (2007), 3 (2010), 4 (2013), 5 (2016), 6 (2019)
inline constexpr std::uint8_t kAce2007 = 2, kAce2010 = 3, kAce2013 = 4, kAce2016 = 5, kAce2019 = 6;
inline constexpr bool is_ace_version(std::uint8_t v) { return v >= kAce2007 && v <= kAce2019; }
// RC4-masked stretch of the header page, key below (bytes c7 da 39 6b).
inline constexpr std::size_t kMaskStart = 0x18;
inline constexpr std::size_t kMaskLengthJet3 = 126;
inline constexpr std::size_t kMaskLengthJet4 = 128;
inline constexpr std::uint8_t kMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
// Inside the unmasked stretch:
inline constexpr std::size_t kSortOrderJet3 = 0x3A;  // 2 bytes
inline constexpr std::size_t kCodePage = 0x3C;       // 2 bytes
inline constexpr std::size_t kDatabaseKey = 0x3E;    // 4 bytes; non-zero: pages 1.. are RC4-encrypted
inline constexpr std::size_t kPassword = 0x42;       // 20 (Jet 3) / 40 (Jet 4) bytes
inline constexpr std::size_t kSortOrderJet4 = 0x6E;  // 4 bytes
inline constexpr std::size_t kCreationDateJet4 = 0x72;
}  // namespace header

// ---------------------------------------------------------------------------
// Data pages (also long-value pages, which carry "LVAL" in place of the
// table-definition page number).
namespace data_page {
inline constexpr std::size_t kFreeSpace = 0x02;     // 2 bytes
inline constexpr std::size_t kTableDefPage = 0x04;  // 4 bytes, or "LVAL"
inline constexpr std::size_t kRowCountJet3 = 0x08;  // 2 bytes, then the row offsets
inline constexpr std::size_t kRowCountJet4 = 0x0C;  // Jet 4 has a 4-byte write stamp at 0x08
inline constexpr std::uint16_t kOffsetMask = 0x1FFF;
inline constexpr std::uint16_t kOverflowFlag = 0x4000;  // the row holds a pointer to the real row
inline constexpr std::uint16_t kDeletedFlag = 0x8000;
inline constexpr std::uint8_t kLvalMagic[4] = {'L', 'V', 'A', 'L'};
}  // namespace data_page

// ---------------------------------------------------------------------------
// Long-value (memo / OLE) field in a row: 12 bytes.
namespace long_value {
inline constexpr std::size_t kFieldSize = 12;
inline constexpr std::uint32_t kLengthMask = 0x3FFFFFFF;
inline constexpr std::uint32_t kInline = 0x80000000;      // bytes follow the 12-byte field
inline constexpr std::uint32_t kSinglePage = 0x40000000;  // one LVAL row holds the bytes
// neither flag: a chain of LVAL rows, each "next pointer (4) + bytes"
inline constexpr std::size_t kPointer = 4;
}  // namespace long_value

// ---------------------------------------------------------------------------
// Table definition pages; a definition continues on further type-2 pages
// whose bytes from offset 8 on append to the first page's.
namespace tdef {
inline constexpr std::size_t kNextPage = 0x04;   // 4 bytes, 0: none
inline constexpr std::size_t kContinuationData = 0x08;  // continuation pages contribute from here
inline constexpr std::size_t kLength = 0x08;     // 4 bytes
struct Layout {
  std::size_t row_count, autonumber, table_type, max_cols, var_cols, column_count, logical_index_count,
      real_index_count, owned_pages, free_space_pages, real_index_stats, real_index_stats_size;
  std::size_t column_size, col_type, col_number, col_var_index, col_id, col_sort_order, col_code_page,
      col_precision, col_scale, col_flags, col_ext_flags, col_fixed_offset, col_length;
  std::size_t name_length_size;  // 1: code-page bytes (Jet 3); 2: UCS-2 bytes (Jet 4)
  std::size_t real_index_size, ri_columns, ri_owned_pages, ri_first_page, ri_flags;
  std::size_t logical_index_size, li_number, li_real_number, li_rel_table_type, li_rel_index,
      li_rel_table_page, li_cascade_updates, li_cascade_deletes, li_kind;
};
inline constexpr Layout kJet3{
    0x0C, 0x10, 0x14, 0x15, 0x17, 0x19, 0x1B, 0x1F, 0x23, 0x27, 0x2B, 8,
    18, 0, 1, 3, 5, 9, 11, 11, 12, 13, SIZE_MAX, 14, 16,
    1,
    39, 0, 30, 34, 38,
    20, 0, 4, 8, 9, 13, 17, 18, 19};
inline constexpr Layout kJet4{
    0x10, 0x14, 0x28, 0x29, 0x2B, 0x2D, 0x2F, 0x33, 0x37, 0x3B, 0x3F, 12,
    25, 0, 5, 7, 9, 11, SIZE_MAX, 11, 12, 15, 16, 21, 23,
    2,
    52, 4, 34, 38, 46,
    28, 4, 8, 12, 13, 17, 21, 22, 23};
// Counts beyond these are damage: Jet allows 255 columns and 32 indexes,
// and deleted columns and foreign keys add to the stored counts.
inline constexpr std::uint32_t kMaxColumns = 4096;
inline constexpr std::uint32_t kMaxIndexes = 1024;
// In a Jet 4 column, the byte after the code page: the text sort order's
// version (1: General as Access 2010 and later make it).
inline constexpr std::size_t kJet4ColumnSortVersion = 14;
inline constexpr std::uint16_t kEndOfColumnMaps = 0xFFFF;
inline constexpr std::size_t kColumnMapsEntrySize = 10;  // column number (2), owned pages (4), free space (4)
// ACE keeps the last complex-value number of a table here (Jet 4 leaves it 0).
inline constexpr std::size_t kComplexAutonumber = 0x1C;
inline constexpr std::uint8_t kUserTable = 0x4E;
inline constexpr std::uint8_t kSystemTable = 0x53;
inline constexpr int kIndexColumnSlots = 10;  // (column number 2, order 1) each; 0xFFFF unused
}  // namespace tdef

// Column flags (tdef column block).
namespace column_flag {
inline constexpr std::uint8_t kFixed = 0x01;
inline constexpr std::uint8_t kUpdatable = 0x02;
inline constexpr std::uint8_t kAutoLong = 0x04;
inline constexpr std::uint8_t kReplication = 0x10;
// Set on the catalog's Owner column in every file seen; its meaning is not known.
inline constexpr std::uint8_t kCatalogOwner = 0x20;
inline constexpr std::uint8_t kAutoGuid = 0x40;
inline constexpr std::uint8_t kHyperlink = 0x80;
inline constexpr std::uint8_t kExtCompressedUnicode = 0x01;  // Jet 4 ext flags
}  // namespace column_flag

// Column types.
enum class ColumnType : std::uint8_t {
  Boolean = 0x01,
  Byte = 0x02,
  Integer = 0x03,   // 16 bits
  Long = 0x04,      // 32 bits
  Money = 0x05,     // 64 bits, units of 1/10000
  Float = 0x06,
  Double = 0x07,
  DateTime = 0x08,  // double, days since 1899-12-30
  Binary = 0x09,
  Text = 0x0A,
  Ole = 0x0B,
  Memo = 0x0C,
  Guid = 0x0F,
  Numeric = 0x10,   // 17 bytes: sign, 4 little-endian words most significant first
  BigBinary = 0x11,
  Complex = 0x12,
  BigInt = 0x13,    // ACE (Access 2016 on): Large Number, 64 bits
  DateTimeExtended = 0x14,  // ACE (Access 2019 on): 42 bytes of ASCII digits, fixed
};

// The column types Jet 3, Jet 4 and ACE files hold; any other type byte is
// damage.
inline constexpr bool known_column_type(std::uint8_t type) {
  return (type >= static_cast<std::uint8_t>(ColumnType::Boolean) && type <= static_cast<std::uint8_t>(ColumnType::Memo)) ||
         (type >= static_cast<std::uint8_t>(ColumnType::Guid) &&
          type <= static_cast<std::uint8_t>(ColumnType::DateTimeExtended));
}

// Index flags (real index) and logical index kinds.
namespace index_flag {
inline constexpr std::uint8_t kUnique = 0x01;
inline constexpr std::uint8_t kIgnoreNulls = 0x02;
inline constexpr std::uint8_t kRequired = 0x08;
inline constexpr std::uint8_t kJet4 = 0x80;  // Jet 4 sets it on every index
}  // namespace index_flag

// ---------------------------------------------------------------------------
// Index pages (type 3 node, type 4 leaf).
namespace index_page {
inline constexpr std::size_t kFreeSpace = 0x02;
inline constexpr std::size_t kParentPage = 0x04;  // the table definition
struct Layout {
  std::size_t prev_page, next_page, tail_page, prefix_length, bitmap, first_entry;
};
inline constexpr Layout kJet3{0x08, 0x0C, 0x10, 0x14, 0x16, 0xF8};
inline constexpr Layout kJet4{0x0C, 0x10, 0x14, 0x18, 0x1B, 0x1E0};
// The shared-prefix length is one byte in Jet 3 (the level byte follows it
// at 0x15) and two bytes in Jet 4 (the level byte is at 0x1A). The level is
// 0 on leaves and one more than the children's on node pages.
inline constexpr std::size_t kLevelJet3 = 0x15;
inline constexpr std::size_t kLevelJet4 = 0x1A;
// Entry: key bytes, then the row as 3-byte page + 1-byte row, big-endian;
// node entries add a 4-byte big-endian child page.
inline constexpr std::size_t kRowPointerSize = 4;
inline constexpr std::size_t kChildPointerSize = 4;
inline constexpr std::uint8_t kKeyAscending = 0x7F;  // per-column flag byte of a key
inline constexpr std::uint8_t kKeyNull = 0x00;
}  // namespace index_page

// ---------------------------------------------------------------------------
// Usage maps: a row whose first byte is the map kind.
namespace usage_map {
inline constexpr std::uint8_t kInline = 0x00;     // start page (4) + bitmap
inline constexpr std::uint8_t kReference = 0x01;  // 4-byte pages of type-5 map pages
inline constexpr std::size_t kInlineStart = 1;
inline constexpr std::size_t kInlineBitmap = 5;
inline constexpr std::size_t kMapPageBitmap = 4;  // bitmap starts at byte 4 of a type-5 page
}  // namespace usage_map

inline const tdef::Layout& tdef_layout(JetVersion v) { return v == JetVersion::Jet3 ? tdef::kJet3 : tdef::kJet4; }
inline const index_page::Layout& index_layout(JetVersion v) {
  return v == JetVersion::Jet3 ? index_page::kJet3 : index_page::kJet4;
}
inline std::size_t row_count_offset(JetVersion v) {
  return v == JetVersion::Jet3 ? data_page::kRowCountJet3 : data_page::kRowCountJet4;
}
inline std::uint32_t page_size_of(JetVersion v) { return v == JetVersion::Jet3 ? kJet3PageSize : kJet4PageSize; }

}  // namespace mervane::jet

// ---------------------------------------------------------------------------
// Noted by the compaction writer (engineer D): in Jet 3 index pages the
// shared-prefix length is ONE byte at 0x14, and byte 0x15 holds the page's
// level (0 on leaves, 1 on the nodes above them); every Jet 3 node page of
// the corpus reads 00 01 there. Reading 0x14 as 16 bits makes those node
// pages look damaged.
