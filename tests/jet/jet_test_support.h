#pragma once
// Helpers of the jet tests: the corpus, temporary folders, running the
// independent readers (mdbtools) and parsing their CSV, patching bytes of a
// copied database. On Windows the independent readers are not at hand:
// have_tool() says so, and the tests that need them skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace jet_test {

namespace fs = std::filesystem;

inline fs::path corpus_dir() { return fs::path(MERVANE_CORPUS_DIR); }

// Every .mdb and .accdb of the corpus, sorted; empty when the corpus is absent. The
// databases written by real programs (real/) only when asked for.
inline std::vector<std::string> corpus_files(bool with_real_programs = false) {
  std::vector<std::string> files;
  std::error_code ec;
  std::vector<std::string> folders = {"jet3", "jet4", "ace"};
  if (with_real_programs) folders.push_back("real");
  for (const std::string& sub : folders) {
    for (const auto& entry : fs::directory_iterator(corpus_dir() / sub, ec))
      if (entry.path().extension() == ".mdb" || entry.path().extension() == ".accdb") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    std::mt19937 random(seed());
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = fs::temp_directory_path() / ("mervane-jet-" + std::to_string(random()));
      if (fs::create_directory(path_, ec)) return;
    }
    ADD_FAILURE() << "no temporary folder could be made";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command and returns its standard output; `status` gets the exit status.
#ifdef _WIN32
inline std::string run(const std::string&, int* status = nullptr) {
  if (status != nullptr) *status = -1;
  return {};
}

inline bool have_tool(const std::string&) { return false; }
#else
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int rc = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline bool have_tool(const std::string& name) { return run("command -v " + name + " 2>/dev/null").size() > 0; }
#endif

// RFC 4180 CSV: quoted fields may hold commas, quotes (doubled) and newlines.
inline std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  if (any) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies `source` into `dir` under `name`, writable.
inline fs::path copy_into(const fs::path& source, const fs::path& dir, const std::string& name) {
  const fs::path target = dir / name;
  write_bytes(target, read_bytes(source));
  return target;
}

}  // namespace jet_test
