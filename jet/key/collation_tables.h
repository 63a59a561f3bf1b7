#pragma once
// Per-character sort weights of the General sort orders: facts about the
// real engine, generated from published measurements (see the generated
// .cpp files and NOTICE). The encoders in text_key_*.cpp turn a string into
// key bytes with them; doc/jet-format.md describes what the weights mean.

#include <array>
#include <cstdint>
#include <span>

namespace mervane::jet::collation {

// General 97 (Jet 3): one entry per byte of Windows-1252 text.
struct General97Weight {
  std::uint8_t primary_size = 0;  // 0..2
  std::array<std::uint8_t, 2> primary{};
  std::uint8_t accent = 0;        // accented letters: the accent's 4-bit code; 0 none
  bool accentable = false;        // an unaccented letter that has accented forms
};
extern const std::array<General97Weight, 256> kGeneral97Weights;

// General legacy (Jet 4) and General (ACE 2010 on): what one UTF-16 unit
// contributes to each section of a key. Legacy weights take at most 4
// primary and 2 diacritic bytes; the 2010 order's expansions (ligatures,
// squared units) take up to 8 and 3.
struct GeneralWeight {
  std::uint8_t primary_size = 0;  // 0..8; 0: no primary weight
  std::array<std::uint8_t, 8> primary{};
  std::uint8_t diacritic_size = 0;  // 0..3; 0: none of its own
  std::array<std::uint8_t, 3> diacritic{};
  std::uint8_t diacritic_increment = 0;  // combining marks: added to the diacritic before them
  std::uint8_t special = 0;              // ignored punctuation and controls: its special weight
  std::uint8_t kana = 0;                 // kana and width forms: 2 or 3; 0 none
};

// Consecutive units sharing weights: unit `first + k` (k < count) has
// `weight` with k * step added to its primary weight, read as one
// big-endian number.
struct GeneralWeightRun {
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  std::uint8_t step = 0;
  GeneralWeight weight;
};
// Ascending by `first`, covering 0x0000-0xFFFF except the surrogates.
std::span<const GeneralWeightRun> general_weight_runs();      // General legacy
std::span<const GeneralWeightRun> general2010_weight_runs();  // General (ACE 2010 on)

}  // namespace mervane::jet::collation
