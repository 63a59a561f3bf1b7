// The General 97 sort order's key of Jet 3 text.
//
// The body is the primary weights of the bytes, case-blind (control
// characters, NUL among them, weigh 0x10), then an accent section: absent when no character carries an
// accent (a single 0x00 ends the body), else a string of 4-bit codes
// between two 0 codes, packed two to a byte (high half first, a last odd
// half padded with 0). It holds, for each accented letter, one code 2 for
// every accentable plain letter (a, c, e, i, n, o, s, u, y and their
// capitals) since the previous accented letter, then the letter's accent
// code. A character that sorts as two letters (ß as "ss", æ as "ae", œ as
// "oe") counts as those letters: the German Northwind sample of Access 97
// keys "Plutzer Lebensmittelgroßmärkte AG" with two codes 2 for its ß.
// Plain letters after the last accented one leave no trace. Case leaves no
// trace at all: "ABC" and "abc" have one key.

#include "jet/key/collation_tables.h"
#include "jet/key/text_key.h"

namespace mervane::jet::collation {
namespace {

constexpr std::uint8_t kAccentBoundary = 0x0;
constexpr std::uint8_t kNoAccent = 0x2;
constexpr std::uint8_t kNoAccentSection = 0x00;

// How many accentable plain letters a character counts as: itself, or the
// letters it sorts as (each primary weight is a plain letter's).
std::size_t accentable_letters(const General97Weight& w) {
  if (w.accentable) return 1;
  if (w.accent != 0 || w.primary_size < 2) return 0;
  std::size_t letters = 0;
  for (std::size_t i = 0; i < w.primary_size; ++i)
    for (unsigned char letter = 'a'; letter <= 'z'; ++letter) {
      const General97Weight& plain = kGeneral97Weights[letter];
      if (plain.primary_size == 1 && plain.primary[0] == w.primary[i]) {
        letters += plain.accentable ? 1 : 0;
        break;
      }
    }
  return letters;
}

// Packs 4-bit codes two to a byte, high half first.
void append_nibbles(const std::vector<std::uint8_t>& nibbles, std::vector<std::uint8_t>& key) {
  for (std::size_t i = 0; i < nibbles.size(); i += 2) {
    const std::uint8_t low = i + 1 < nibbles.size() ? nibbles[i + 1] : 0;
    key.push_back(static_cast<std::uint8_t>((nibbles[i] << 4) | low));
  }
}

}  // namespace

void append_general97_text(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& key) {
  std::vector<std::uint8_t> accents;
  std::size_t plain_accentable = 0;  // since the last accented letter
  for (std::uint8_t byte : text) {
    const General97Weight& w = kGeneral97Weights[byte];
    key.insert(key.end(), w.primary.begin(), w.primary.begin() + w.primary_size);
    if (w.accent == 0) {
      plain_accentable += accentable_letters(w);
    } else {
      if (accents.empty()) accents.push_back(kAccentBoundary);
      accents.insert(accents.end(), plain_accentable, kNoAccent);
      accents.push_back(w.accent);
      plain_accentable = 0;
    }
  }
  if (accents.empty()) {
    key.push_back(kNoAccentSection);
    return;
  }
  accents.push_back(kAccentBoundary);
  append_nibbles(accents, key);
}

}  // namespace mervane::jet::collation
