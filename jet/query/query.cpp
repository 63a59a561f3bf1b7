// The data-access layer: connection strings, the two accepted statements,
// and a record set over a TableSource. A small hand-written scanner reads
// the statement; there is no expression language to grow into.

#include "jet/query/query.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/failure.h"
#include "jet/read/database_file.h"
#include "jet/query/value_text.h"

namespace mervane::jet {

namespace {

// Kept in lower case because it is compared with the lowered provider name.
const std::string kJetProvider = "microsoft.jet.oledb.4.0";

std::string lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for a negative char, which a
  // byte of a UTF-8 name can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool same_name(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

[[noreturn]] void refuse_statement(const std::string& sql, const std::string& why) {
  throw Failure(errnum::kJetSyntax, "Syntax error in the statement \"" + sql + "\": " + why +
                             ". Only SELECT * FROM [table] with an optional "
                             "WHERE column = whole number is understood.");
}

// Reads the statement token by token.
class Scanner {
 public:
  explicit Scanner(const std::string& sql) : sql_(sql) {}

  bool at_end() {
    skip_blanks();
    return pos_ >= sql_.size();
  }

  // Consumes `word` (a keyword or a symbol) when it comes next.
  bool accept(const std::string& word) {
    skip_blanks();
    // Near the end of the text substr comes back shorter than word, so the comparison fails
    // without reading past the end. A refusal consumes only blanks, so the caller can try
    // something else.
    if (lower(sql_.substr(pos_, word.size())) != lower(word)) return false;
    const std::size_t after = pos_ + word.size();
    const bool is_word = std::isalpha(static_cast<unsigned char>(word[0])) != 0;
    // A keyword must not run on into a longer name: "FROMx" is not FROM, while "FROM[x]" is.
    // Symbols skip this test, so "*FROM" and "=5" need no blanks.
    if (is_word && after < sql_.size() && is_name_char(sql_[after])) return false;
    pos_ = after;
    return true;
  }

  void expect(const std::string& word) {
    if (!accept(word)) refuse_statement(sql_, "\"" + word + "\" expected at position " +
                                                  std::to_string(pos_ + 1));
  }

  // A name: [anything but brackets] or a bare run of letters, digits and "_".
  std::string name() {
    skip_blanks();
    if (pos_ < sql_.size() && sql_[pos_] == '[') {
      const std::size_t close = sql_.find(']', pos_ + 1);
      // The second test catches the empty name "[]". Blanks inside the brackets are kept as part
      // of the name.
      if (close == std::string::npos || close == pos_ + 1) refuse_statement(sql_, "bad [name]");
      std::string result = sql_.substr(pos_ + 1, close - pos_ - 1);
      if (result.find('[') != std::string::npos) refuse_statement(sql_, "bad [name]");
      pos_ = close + 1;
      return result;
    }
    const std::size_t start = pos_;
    while (pos_ < sql_.size() && is_name_char(sql_[pos_])) ++pos_;
    if (pos_ == start) refuse_statement(sql_, "a name expected at position " +
                                                  std::to_string(start + 1));
    return sql_.substr(start, pos_ - start);
  }

  std::int64_t integer() {
    skip_blanks();
    const std::size_t start = pos_;
    if (pos_ < sql_.size() && sql_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < sql_.size() && std::isdigit(static_cast<unsigned char>(sql_[pos_]))) ++pos_;
    // At most 18 digits, leading zeros included, so that stoll below cannot overflow:
    // 999999999999999999 is still under the 64-bit limit of about 9.22e18.
    if (pos_ == digits || pos_ - digits > 18) {
      refuse_statement(sql_, "a whole number expected at position " + std::to_string(start + 1));
    }
    // Refuses "12abc". A text such as "1.5" passes here as 1, and parse_select then refuses the
    // ".5" left over.
    if (pos_ < sql_.size() && is_name_char(sql_[pos_])) refuse_statement(sql_, "bad number");
    return std::stoll(sql_.substr(start, pos_ - start));
  }

 private:
  static bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  }
  void skip_blanks() {
    while (pos_ < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[pos_]))) ++pos_;
  }

  // A reference, so the statement text must outlive the scanner. pos_ stays at or below
  // sql_.size(); accept() depends on that, as substr throws for a start beyond the end.
  const std::string& sql_;
  std::size_t pos_ = 0;
};

// Compares a column's value with the WHERE clause's whole number, as Jet
// compares numbers: Null matches nothing, Yes/No reads as -1/0.
bool equals_number(const Value& value, std::int64_t number, const std::string& column) {
  switch (value.kind) {
    case ValueKind::Null: return false;
    // So "= -1" finds the Yes rows and "= 1" finds none.
    case ValueKind::Boolean: return (value.integer != 0 ? -1 : 0) == number;
    case ValueKind::Integer: return value.integer == number;
    // Money is held in ten-thousandths, so the number is scaled up: 5 matches a stored 50000,
    // while 52500 (5.25) matches no whole number.
    case ValueKind::Money: return value.integer == number * 10000;
    case ValueKind::Float:
    case ValueKind::Double: return value.real == static_cast<double>(number);
    default:
      // Raised by the first row whose value is of another kind, not by the column's definition: a
      // table without rows, or a column holding only Nulls, gives no error.
      throw Failure(errnum::kJetTypeMismatch, "Data type mismatch in criteria expression: the column \"" +
                                       column + "\" does not hold numbers.");
  }
}

std::size_t column_index(const std::vector<std::string>& columns, const std::string& name,
                         const std::string& table) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // The first match wins if two names differ only in case.
    if (same_name(columns[i], name)) return i;
  }
  throw Failure(errnum::kJetNoSuchColumn, "The table \"" + table + "\" has no column \"" + name +
                                              "\". Check the column's name.");
}

// Tables of a Jet file, read through the reader.
class JetFileSource : public TableSource {
 public:
  explicit JetFileSource(const std::string& path) : file_(path) {}

  std::vector<std::string> column_names(const std::string& table) const override {
    std::vector<std::string> names;
    for (const Column& column : file_.load_table(table).columns) names.push_back(column.name);
    return names;
  }

  void for_each_row(const std::string& table,
                    const std::function<bool(const std::vector<Value>&)>& visit) const override {
    const TableDef def = file_.load_table(table);
    // Each row is decoded with the same definition the reader walks by. The visitor's answer is
    // returned to the reader so that a false can end the walk.
    file_.for_each_row(def, [&](const RowView& row) { return visit(file_.decode_row(def, row.bytes)); });
  }

 private:
  DatabaseFile file_;
};

}  // namespace

ConnectionString parse_connection_string(const std::string& text) {
  ConnectionString result;
  bool has_provider = false, has_source = false;
  std::size_t pos = 0;
  // Each pass takes one key. For "Provider=P;Data Source=C:\a;b.mdb" the first pass stores P and
  // moves past the ";", and the second takes "C:\a;b.mdb" whole and ends the loop.
  while (pos < text.size() && !has_source) {
    const std::size_t equals = text.find('=', pos);
    if (equals == std::string::npos) {
      // Blanks after the last ";" are tolerated; a missing part is then reported by the checks
      // below.
      if (trim(text.substr(pos)).empty()) break;
      throw Failure(errnum::kJetSyntax, "The connection string \"" + text + "\" is not understood: \"key=value\" expected.");
    }
    const std::string key = lower(trim(text.substr(pos, equals - pos)));
    if (key == "data source") {
      result.data_source = text.substr(equals + 1);  // to the end: a path may hold ";"
      has_source = true;
      break;
    }
    // Without a ";" find gives npos, which min turns into the text's length; pos then lands beyond
    // the end and the loop stops.
    const std::size_t end = std::min(text.find(';', equals), text.size());
    const std::string value = trim(text.substr(equals + 1, end - equals - 1));
    // A second Provider is refused just like an unknown key.
    if (key != "provider" || has_provider) {
      throw Failure(errnum::kJetSyntax, "The connection string \"" + text + "\" is not understood: only "
                             "Provider= and Data Source= are accepted.");
    }
    result.provider = value;
    has_provider = true;
    pos = end + 1;
  }
  // Provider has to come before Data Source: written after it, it would be read as part of the
  // path and this check would fail. When both are absent, this is the error reported.
  if (!has_provider || lower(result.provider) != kJetProvider) {
    throw Failure(errnum::kProviderNotFound, "The provider \"" + result.provider + "\" cannot be found. "
                                     "Use Provider=Microsoft.Jet.OLEDB.4.0.");
  }
  if (!has_source) {
    throw Failure(errnum::kJetSyntax, "The connection string \"" + text + "\" names no Data Source.");
  }
  return result;
}

SelectStatement parse_select(const std::string& sql) {
  Scanner scan(sql);
  SelectStatement statement;
  scan.expect("SELECT");
  scan.expect("*");
  scan.expect("FROM");
  statement.table = scan.name();
  // Without WHERE, where_column stays unset, which RecordSet::open takes as "keep every row".
  if (scan.accept("WHERE")) {
    statement.where_column = scan.name();
    scan.expect("=");
    statement.where_value = scan.integer();
  }
  // Catches whatever follows a complete statement, such as ORDER BY, AND or a closing ";".
  if (!scan.at_end()) refuse_statement(sql, "unexpected text after the statement");
  return statement;
}

std::shared_ptr<TableSource> open_jet_file(const std::string& path) {
  return std::make_shared<JetFileSource>(path);
}

void Connection::open(const std::string& connection_string) {
  const ConnectionString parts = parse_connection_string(connection_string);
  // Assigned last: if parsing or opening throws, the connection keeps the source it had.
  source_ = open_jet_file(parts.data_source);
}

void Connection::open(const std::string& connection_string, std::shared_ptr<TableSource> source) {
  // Called for its checks alone; the parsed parts are dropped. It runs first so that a bad string
  // leaves source_ untouched.
  parse_connection_string(connection_string);
  source_ = std::move(source);
}

const TableSource& Connection::source() const {
  if (!source_) {
    throw Failure(errnum::kProviderObjectClosed, "The connection is closed. Open it before running a statement.");
  }
  return *source_;
}

void RecordSet::open(const std::string& sql, const Connection& connection) {
  // The statement and the connection are checked before close(), so a syntax error or a closed
  // connection leaves the previous rows and position in place. Failures after close() do not bring
  // them back.
  const SelectStatement statement = parse_select(sql);
  const TableSource& source = connection.source();
  close();
  columns_ = source.column_names(statement.table);
  std::optional<std::size_t> where;
  if (statement.where_column) {
    where = column_index(columns_, *statement.where_column, statement.table);
  }
  source.for_each_row(statement.table, [&](const std::vector<Value>& row) {
    if (!where || equals_number(row.at(*where), statement.where_value, columns_[*where])) {
      // Copies the row, so the record set no longer needs the source or the connection once open()
      // returns.
      rows_.push_back(row);
    }
    return true;
  });
}

void RecordSet::close() {
  columns_.clear();
  rows_.clear();
  position_ = 0;
}

void RecordSet::move_next() {
  // Checking first keeps position_ from passing rows_.size(), so moving on from the last row
  // reaches eof() and a further call throws.
  if (eof()) throw Failure(errnum::kJetNoCurrentRecord, "There is no current record: the record set is at its end.");
  ++position_;
}

// The reference points into rows_ and is valid until the next open() or close(). A missing current
// row is reported before an unknown column.
const Value& RecordSet::field(const std::string& column) const {
  if (eof()) throw Failure(errnum::kJetNoCurrentRecord, "There is no current record: the record set is at its end.");
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (same_name(columns_[i], column)) return rows_[position_].at(i);
  }
  throw Failure(errnum::kJetNoSuchColumn,
                "Item cannot be found in the collection: the record set has no column \"" + column + "\".");
}

std::int32_t value_as_int32(const Value& value) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Each kind puts its reading here in 64 bits, and one range check at the end serves them all.
  // Left unset, it means the value has no whole-number reading.
  std::optional<std::int64_t> whole;
  switch (value.kind) {
    case ValueKind::Boolean: whole = value.integer != 0 ? -1 : 0; break;
    case ValueKind::Integer: whole = value.integer; break;
    case ValueKind::Money:
      // 120000 is 12.0000 and gives 12; 125000 is 12.5 and is refused, not rounded.
      if (value.integer % 10000 == 0) whole = value.integer / 10000;
      break;
    case ValueKind::Float:
    case ValueKind::Double:
      // The range is tested before the cast because converting a double that does not fit the
      // integer type is undefined. NaN and infinities fail isfinite; 3.0 passes and 2.5 does not.
      if (std::isfinite(value.real) && std::trunc(value.real) == value.real &&
          value.real >= kMin && value.real <= kMax) {
        whole = static_cast<std::int64_t>(value.real);
      }
      break;
    default: break;
  }
  if (!whole || *whole < kMin || *whole > kMax) {
    throw Failure(errnum::kJetTypeMismatch, "Type mismatch: the value \"" + value_as_text(value) +
                                     "\" is not a 32-bit whole number.");
  }
  return static_cast<std::int32_t>(*whole);
}

std::string value_as_text(const Value& value) { return value_to_text(value); }

}  // namespace mervane::jet
