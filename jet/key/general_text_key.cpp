// The General sort order's key of Jet 4 text ("General legacy", the order
// of Access 2000-2003), and of ACE text in the General order of Access 2010
// and later, which weighs characters by another table in the same shape.
// It has the shape of a Windows sort key taken
// without regard to case, in four sections:
//
//   primary   the primary weights of the characters, then 0x01;
//   diacritic one weight per character (with letters apart, per sort
//             element: a character such as ß that sorts as two letters is
//             two) up to the last that has one above 0x02 (0x02 means none; a combining mark adds to the
//             weight of the character before it);
//   kana      when some character is a kana or width form: 01 01, the marks
//             of those characters packed three to a byte, a fixed tail;
//   special   when some character has no primary weight but a special one
//             (apostrophe, hyphen, controls): 01 01 (or, after the kana
//             section, 0xFF), 01, then per such character its position p
//             (counted as the diacritic section counts) as
//             0x8000 | (7 + 4 * p), 0x06 and its weight.
//
// A 0x00 ends the body. Sections with nothing to say are left out.

#include <algorithm>
#include <array>
#include <optional>

#include "jet/key/collation_tables.h"
#include "jet/key/text_key.h"

namespace mervane::jet::collation {
namespace {

constexpr std::uint8_t kSectionEnd = 0x01;
constexpr std::uint8_t kBodyEnd = 0x00;
constexpr std::uint8_t kNoDiacritic = 0x02;
constexpr std::uint8_t kKanaByteBase = 0x80;
constexpr std::uint8_t kKanaMarkOfLeastWeight = 0x03;  // left out at the end, as 0x02 diacritics are
constexpr std::uint8_t kKanaTail[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr std::uint8_t kKanaBeforeSpecial = 0xFF;
constexpr std::uint16_t kSpecialPositionFlag = 0x8000;
constexpr std::uint8_t kSpecialScript = 0x06;

// The weights of one UTF-16 unit, looked up in a table's runs; none for
// a surrogate (not measured).
std::optional<GeneralWeight> weight_in_runs(std::span<const GeneralWeightRun> runs, std::uint16_t unit) {
  const auto after = std::upper_bound(runs.begin(), runs.end(), unit,
                                      [](std::uint16_t u, const GeneralWeightRun& run) { return u < run.first; });
  if (after == runs.begin()) return std::nullopt;
  const GeneralWeightRun& run = *(after - 1);
  const unsigned k = unit - run.first;
  if (k >= run.count) return std::nullopt;
  GeneralWeight w = run.weight;
  unsigned carry = k * run.step;
  for (std::size_t i = w.primary_size; i-- > 0 && carry != 0;) {
    carry += w.primary[i];
    w.primary[i] = static_cast<std::uint8_t>(carry);
    carry >>= 8;
  }
  return w;
}

// The same, for every unit. Most text is Latin, and a key weighs every
// unit of it: the first 256 units' weights are looked up once, in place of
// a search of the runs per unit.
class WeightTable {
 public:
  explicit WeightTable(std::span<const GeneralWeightRun> runs) : runs_(runs) {
    for (std::uint16_t u = 0; u < latin_.size(); ++u) latin_[u] = weight_in_runs(runs_, u);
  }
  std::optional<GeneralWeight> operator()(std::uint16_t unit) const {
    return unit < latin_.size() ? latin_[unit] : weight_in_runs(runs_, unit);
  }

 private:
  std::span<const GeneralWeightRun> runs_;
  std::array<std::optional<GeneralWeight>, 256> latin_;
};

const WeightTable& weights_of(TextSortOrder order) {
  static const WeightTable legacy(general_weight_runs());
  static const WeightTable general2010(general2010_weight_runs());
  return order == TextSortOrder::General2010 ? general2010 : legacy;
}

// How many sort elements a primary weight holds. Most characters are one:
// a Latin letter's byte (0x4A-0x78), with a second byte below 0x4A for a
// variant of the letter, or a byte of another script or symbol group
// followed by its weight. A character the engine expands into letters (ß as
// "ss", æ as "ae", the ligatures ﬃ, Ǆ and the like) is one element per
// letter. Where Access keeps the letters apart (KeyContext::letters_apart),
// each takes its own place in the diacritic section and counts in the
// positions of the special section ("Nuß-Nougat" puts its hyphen one place
// later than "Nus-Nougat"). Over the whole table this rule finds exactly
// the expansions.
std::size_t sort_elements(const GeneralWeight& w) {
  constexpr std::uint8_t kFirstLatinLetter = 0x4A, kLastLatinLetter = 0x78;
  if (w.primary_size <= 1) return w.primary_size;
  std::size_t elements = 0;
  for (std::size_t i = 0; i < w.primary_size; ++elements) {
    const bool letter = w.primary[i] >= kFirstLatinLetter && w.primary[i] <= kLastLatinLetter;
    const bool variant = i + 1 < w.primary_size && w.primary[i + 1] < kFirstLatinLetter;
    i += letter && !variant ? 1 : 2;
  }
  return elements;
}

// The primary section, which comes first, goes straight into the key; the
// others wait in buffers of their own until finish().
class GeneralKeyBuilder {
 public:
  // `units`: how many the text has, so that the diacritics (about one a
  // unit) take their room once rather than growing into it.
  GeneralKeyBuilder(bool letters_apart, std::vector<std::uint8_t>& key, std::size_t units)
      : letters_apart_(letters_apart), key_(key) {
    diacritics_.reserve(units);
  }

  void add(const GeneralWeight& w) {
    const std::size_t position = weighed_;  // places with a primary weight before this character
    if (w.primary_size != 0) {
      // A byte or two a character: pushed, as a range insert costs many
      // times more for so few.
      for (std::size_t i = 0; i < w.primary_size; ++i) key_.push_back(w.primary[i]);
      weighed_ += letters_apart_ ? sort_elements(w) : 1;
    }
    if (w.diacritic_size != 0 || w.diacritic_increment != 0) add_diacritic(w, position);
    if (w.special != 0) add_special(w.special, position);
    if (w.kana != 0) kana_.push_back(w.kana);
  }

  void finish() {
    std::vector<std::uint8_t>& key = key_;
    key.push_back(kSectionEnd);
    while (!diacritics_.empty() && diacritics_.back() <= kNoDiacritic) diacritics_.pop_back();
    key.insert(key.end(), diacritics_.begin(), diacritics_.end());
    if (!kana_.empty() || !specials_.empty()) {
      key.push_back(kSectionEnd);
      key.push_back(kSectionEnd);
    }
    if (!kana_.empty()) {
      append_kana(key);
      if (!specials_.empty()) key.push_back(kKanaBeforeSpecial);
    }
    if (!specials_.empty()) {
      key.push_back(kSectionEnd);
      key.insert(key.end(), specials_.begin(), specials_.end());
    }
    key.push_back(kBodyEnd);
  }

 private:
  void add_diacritic(const GeneralWeight& w, std::size_t position) {
    for (std::size_t gap = position - std::min(position, described_); gap > 0; --gap) diacritics_.push_back(kNoDiacritic);
    described_ = std::max(described_, position);
    if (w.diacritic_size != 0) {
      // With letters apart, one diacritic weight per sort element (Ǆ has
      // two); otherwise the character's weights take one place.
      for (std::size_t i = 0; i < w.diacritic_size; ++i) diacritics_.push_back(w.diacritic[i]);
      described_ += letters_apart_ ? w.diacritic_size : 1;
    } else if (!diacritics_.empty()) {
      diacritics_.back() = static_cast<std::uint8_t>(diacritics_.back() + w.diacritic_increment);
    } else {
      // A mark before any character: it stands alone and does not count
      // as a character's weight in the special positions.
      diacritics_.push_back(w.diacritic_increment);
      leading_marks_ = 1;
    }
  }

  // The position counts the diacritic bytes before the character, as if
  // every character without one so far had its 0x02.
  void add_special(std::uint8_t weight, std::size_t position) {
    const std::size_t p = diacritics_.size() + (position - std::min(position, described_)) - leading_marks_;
    const auto where = static_cast<std::uint16_t>(kSpecialPositionFlag | (7 + 4 * p));
    specials_.push_back(static_cast<std::uint8_t>(where >> 8));
    specials_.push_back(static_cast<std::uint8_t>(where));
    specials_.push_back(kSpecialScript);
    specials_.push_back(weight);
  }

  void append_kana(std::vector<std::uint8_t>& key) {
    while (!kana_.empty() && kana_.back() == kKanaMarkOfLeastWeight) kana_.pop_back();
    for (std::size_t i = 0; i < kana_.size(); i += 3) {
      std::uint8_t byte = kKanaByteBase;
      for (std::size_t j = 0; j < 3 && i + j < kana_.size(); ++j)
        byte = static_cast<std::uint8_t>(byte | (kana_[i + j] << (4 - 2 * j)));
      key.push_back(byte);
    }
    key.insert(key.end(), std::begin(kKanaTail), std::end(kKanaTail));
  }

  const bool letters_apart_;
  std::vector<std::uint8_t>& key_;
  std::vector<std::uint8_t> diacritics_, kana_, specials_;
  std::size_t weighed_ = 0;
  std::size_t described_ = 0;  // sort elements the diacritic section speaks for
  std::size_t leading_marks_ = 0;
};

// The marks whose weight Windows takes from the character before them: the
// prolonged sound mark (ー, ｰ) sorts as the vowel of the kana it follows
// ("データ" keys its ー as エ, and adds a section of its own after the kana
// marks), the iteration marks (ゝ ゞ ヽ ヾ 〱 〲 々) as that kana or
// ideograph again. The published measurements weigh each character alone,
// so for these they hold a stand-in (the weight of 'a'), and a key holding
// one is not exact.
bool weighed_by_the_character_before(std::uint16_t unit) {
  switch (unit) {
    case 0x3005: case 0x3031: case 0x3032: case 0x309D: case 0x309E:
    case 0x30FC: case 0x30FD: case 0x30FE: case 0xFF70:
      return true;
    default:
      return false;
  }
}

bool covered(TextSortOrder order, std::uint16_t unit) {
  constexpr std::uint16_t kLastBasicLatin = 0x7F;
  return order == TextSortOrder::General || order == TextSortOrder::General2010 ||
         (order == TextSortOrder::GeneralBasicLatin && unit <= kLastBasicLatin);
}

}  // namespace

bool sorts_as_several_letters(TextSortOrder order, std::span<const std::uint16_t> text) {
  const WeightTable& weight_of = weights_of(order);
  return std::any_of(text.begin(), text.end(), [&](std::uint16_t unit) {
    const std::optional<GeneralWeight> w = weight_of(unit);
    return w && sort_elements(*w) > 1;
  });
}

bool append_general_text(TextSortOrder order, std::span<const std::uint16_t> text, std::vector<std::uint8_t>& key,
                         bool skip_unknown, bool letters_apart) {
  const std::size_t start = key.size();
  GeneralKeyBuilder builder(letters_apart, key, text.size());
  const WeightTable& weight_of = weights_of(order);
  for (std::uint16_t unit : text) {
    // Skipping the unknown is for a repair's near keys: there a unit the
    // sort order leaves to the engine's own tables takes the General
    // order's weight, so that texts that differ keep keys that differ
    // (names in Chinese under a Chinese sort order, say), and only a unit
    // no table weighs is left out.
    const bool exact = covered(order, unit) && !weighed_by_the_character_before(unit);
    const std::optional<GeneralWeight> w = exact || skip_unknown ? weight_of(unit) : std::nullopt;
    if (!w && skip_unknown) continue;
    if (!w) {
      key.resize(start);  // nothing appended after all
      return false;
    }
    builder.add(*w);
  }
  builder.finish();
  return true;
}

}  // namespace mervane::jet::collation
