// Spec text parser: see description_text.h.

#include "sampledb/description_text.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "core/failure.h"
#include "sampledb/header_page.h"

namespace mervane::jet::sampledb {

namespace {

struct Line {
  std::size_t number;
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
  bool has(const std::string& flag) const { return options.count(flag) != 0; }
};

[[noreturn]] void mistake(const Line& line, const std::string& what) {
  throw Failure(errnum::kJetSyntax, "Line " + std::to_string(line.number) + " of the database description: " + what + ".");
}

Line split(std::size_t number, const std::string& text) {
  Line line{number, {}, {}};
  std::istringstream in(text.substr(0, text.find('#')));
  std::string word;
  while (in >> word) {
    std::size_t eq = word.find('=');
    if (eq != std::string::npos) {
      line.options[word.substr(0, eq)] = word.substr(eq + 1);
    } else if (line.words.size() >= 2 && (word == "dropped" || word == "deleted" || word == "primary" || word == "unique" ||
                                             word == "unenforced")) {
      line.options[word] = "";
    } else {
      line.words.push_back(word);
    }
  }
  return line;
}

double number_of(const Line& line, const std::string& text) {
  try {
    std::size_t used = 0;
    double v = std::stod(text, &used);
    if (used == text.size() && v >= 0) return v;
  } catch (const std::exception&) {
  }
  mistake(line, "\"" + text + "\" is not a number");
}

double option(const Line& line, const std::string& key, double fallback) {
  auto found = line.options.find(key);
  return found == line.options.end() ? fallback : number_of(line, found->second);
}

ColumnType type_named(const Line& line, const std::string& name) {
  static const std::map<std::string, ColumnType> kTypes{
      {"boolean", ColumnType::Boolean}, {"byte", ColumnType::Byte},     {"integer", ColumnType::Integer},
      {"long", ColumnType::Long},       {"bigint", ColumnType::BigInt}, {"money", ColumnType::Money},
      {"float", ColumnType::Float},     {"double", ColumnType::Double}, {"datetime", ColumnType::DateTime},
      {"guid", ColumnType::Guid},       {"text", ColumnType::Text},     {"binary", ColumnType::Binary},
      {"memo", ColumnType::Memo},       {"ole", ColumnType::Ole},       {"attachment", ColumnType::Complex},
      {"multivalued", ColumnType::Complex},
      {"datetimeextended", ColumnType::DateTimeExtended}};
  auto found = kTypes.find(name);
  if (found == kTypes.end()) mistake(line, "unknown column type \"" + name + "\"");
  return found->second;
}

ColumnSpec parse_column(const Line& line) {
  if (line.words.size() < 3) mistake(line, "a column needs a name and a type");
  ColumnSpec c;
  c.name = line.words[1];
  c.type = type_named(line, line.words[2]);
  if (c.type == ColumnType::Complex)
    c.complex = line.words[2] == "attachment" ? ComplexKind::Attachment : ComplexKind::MultiValuedText;
  if (line.words.size() > 3) c.length = static_cast<std::uint16_t>(number_of(line, line.words[3]));
  if ((c.type == ColumnType::Text || c.type == ColumnType::Binary || c.complex == ComplexKind::MultiValuedText) &&
      c.length == 0)
    c.length = 255;
  c.max_values = static_cast<std::uint8_t>(std::min(255.0, option(line, "values", c.max_values)));
  c.null_share = option(line, "null", 0);
  auto size = line.options.find("size");
  if (size != line.options.end()) {
    std::size_t dots = size->second.find("..");
    c.min_size = static_cast<std::size_t>(number_of(line, size->second.substr(0, dots)));
    c.max_size = dots == std::string::npos ? c.min_size : static_cast<std::size_t>(number_of(line, size->second.substr(dots + 2)));
  }
  c.deleted = line.has("deleted");
  c.added_at_row = static_cast<std::uint64_t>(option(line, "added", 0));
  return c;
}

std::vector<std::string> comma_list(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

IndexSpec parse_index(const Line& line) {
  if (line.words.size() < 3) mistake(line, "an index needs a name and its columns");
  IndexSpec index;
  index.name = line.words[1];
  index.columns = comma_list(line.words[2]);
  index.primary_key = line.has("primary");
  index.unique = line.has("unique");
  return index;
}

RelationshipSpec parse_relationship(const Line& line) {
  if (line.words.size() != 4) mistake(line, "a relationship needs a table, its referring columns and the table they refer to");
  RelationshipSpec r;
  r.table = line.words[1];
  r.columns = comma_list(line.words[2]);
  r.referenced_table = line.words[3];
  auto name = line.options.find("name");
  if (name != line.options.end()) r.name = name->second;
  r.enforced = !line.has("unenforced");
  auto cascade = line.options.find("cascade");
  if (cascade != line.options.end()) {
    for (const std::string& what : comma_list(cascade->second)) {
      if (what == "updates") {
        r.cascade_updates = true;
      } else if (what == "deletes") {
        r.cascade_deletes = true;
      } else {
        mistake(line, "cascade takes updates, deletes or both, not \"" + what + "\"");
      }
    }
  }
  return r;
}

}  // namespace

DatabaseSpec parse_spec_text(const std::string& text) {
  DatabaseSpec spec;
  std::istringstream in(text);
  std::string raw;
  std::size_t number = 0;
  while (std::getline(in, raw)) {
    const Line line = split(++number, raw);
    if (line.words.empty()) continue;
    const std::string& what = line.words[0];
    if (what == "jet" && line.words.size() == 2) {
      if (line.words[1] != "3" && line.words[1] != "4") mistake(line, "the format is jet 3 or jet 4");
      spec.version = line.words[1] == "3" ? JetVersion::Jet3 : JetVersion::Jet4;
    } else if (what == "access" && line.words.size() == 2) {
      spec.ace_version = ace_version_of_release(line.words[1]);
      if (spec.ace_version == 0) mistake(line, "an ACE database is access 2007, 2010, 2016 or 2019");
      spec.version = JetVersion::Jet4;
    } else if (what == "seed" && line.words.size() == 2) {
      spec.seed = static_cast<std::uint64_t>(number_of(line, line.words[1]));
    } else if (what == "table" && line.words.size() == 2) {
      TableSpec t;
      t.name = line.words[1];
      t.rows = static_cast<std::uint64_t>(option(line, "rows", 0));
      t.delete_share = option(line, "delete", 0);
      t.rewrite_share = option(line, "rewrite", 0);
      t.dropped = line.has("dropped");
      spec.tables.push_back(t);
    } else if (what == "relationship") {
      spec.relationships.push_back(parse_relationship(line));
    } else if (what == "column" || what == "index") {
      if (spec.tables.empty()) mistake(line, "a " + what + " line needs a table line above it");
      if (what == "column") {
        spec.tables.back().columns.push_back(parse_column(line));
      } else {
        spec.tables.back().indexes.push_back(parse_index(line));
      }
    } else {
      mistake(line, "\"" + what + "\" is not a statement this description knows");
    }
  }
  if (spec.tables.empty()) throw Failure(errnum::kJetSyntax, "The database description names no table.");
  return spec;
}

}  // namespace mervane::jet::sampledb
