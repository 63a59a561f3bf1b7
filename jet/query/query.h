#pragma once
// A small data-access layer over the reader, in the shape of a Jet OLE DB
// connection and a forward-only, read-only record set.
//
// Connection strings: "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>".
// Keys are matched without regard to case; no other key is accepted. The
// data source is the last key and runs to the end of the text, so that a
// path may hold ";" without being read as another key.
//
// Statements: exactly
//     SELECT * FROM [table]
//     SELECT * FROM [table] WHERE column = integer
// (keywords in any case, names bracketed or bare, blanks around "=" or
// none, a "-" allowed before the integer). Anything else is refused with
// Failure 3131, before any file is read. Values never enter a statement as
// text: a caller writes its own numbers into the WHERE clause.
//
// Errors: 3131 statement or connection string not understood, 3706 provider
// not known, 3078 no such table, 3265 no such column, 3464 a WHERE column
// that holds no numbers; the reader's own failures (3024 missing file, 3343
// not a Jet file, 3049 damaged) pass through. Standard C++ only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

// The parts of a connection string. Throws 3131 (malformed) or 3706 (a
// provider other than Microsoft.Jet.OLEDB.4.0).
struct ConnectionString {
  std::string provider;
  std::string data_source;
};
ConnectionString parse_connection_string(const std::string& text);

// A parsed statement. Throws 3131 for anything but the two accepted forms.
struct SelectStatement {
  std::string table;
  std::optional<std::string> where_column;
  std::int64_t where_value = 0;
};
SelectStatement parse_select(const std::string& sql);

// Where a connection reads its tables from: a Jet file, or (in tests of the
// windows that use this layer) rows held in memory.
class TableSource {
 public:
  virtual ~TableSource() = default;
  // The table's column names in definition order; throws 3078 when there is
  // no such table (names compared without regard to case).
  virtual std::vector<std::string> column_names(const std::string& table) const = 0;
  // Calls `visit` with each live row of the table in storage order, one
  // value per column; `visit` returns false to stop.
  virtual void for_each_row(const std::string& table,
                            const std::function<bool(const std::vector<Value>&)>& visit) const = 0;
};

// The Jet file named by `path`, opened read-only. Throws the reader's
// failures (3024 missing, 3343 not a Jet file, ...).
std::shared_ptr<TableSource> open_jet_file(const std::string& path);

class Connection {
 public:
  // Opens the source named by the connection string: parses it and opens
  // the file. Throws as parse_connection_string and open_jet_file do.
  void open(const std::string& connection_string);
  // Opens over a source given directly (the connection string is still
  // parsed and checked).
  void open(const std::string& connection_string, std::shared_ptr<TableSource> source);
  void close() { source_.reset(); }
  bool is_open() const { return source_ != nullptr; }
  // Throws 3704 when the connection is closed.
  const TableSource& source() const;

 private:
  std::shared_ptr<TableSource> source_;
};

// A forward-only, read-only record set. open() runs the statement and
// keeps the matching rows (memory grows with the rows matched).
class RecordSet {
 public:
  void open(const std::string& sql, const Connection& connection);
  void close();
  // True when there is no current row (past the last one, or none at all).
  bool eof() const { return position_ >= rows_.size(); }
  // Moves to the next row. Throws 3021 when there is no current row.
  void move_next();
  // The current row's value of `column` (case-insensitive). Throws 3021
  // when there is no current row, 3265 when there is no such column.
  const Value& field(const std::string& column) const;

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<Value>> rows_;
  std::size_t position_ = 0;
};

// A value read as a 32-bit signed whole number (integer kinds, Boolean, and
// Float/Double/Money/Numeric holding a whole number in range). Throws 3464
// for a Null, a text or a value out of range.
std::int32_t value_as_int32(const Value& value);
// A value read as text (see value_text.h); Null reads as an empty text.
std::string value_as_text(const Value& value);

}  // namespace mervane::jet
