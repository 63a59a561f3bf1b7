// Text encoder: see text_encoder.h.

#include "jet/write/text_encoder.h"

#include "jet/format/text_codec.h"

namespace mervane::jet {

std::vector<std::uint32_t> utf8_code_points(const std::string& text) {
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // The lead byte's high bits tell how many bytes follow: 0xC3 one, 0xE2 two, 0xF0 three. The
    // value 99 marks a byte that cannot start a character.
    std::size_t extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 99;
    // The second test catches a sequence cut off by the end of the text, before the loop below
    // reads past it.
    if (extra == 99 || i + extra >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For 0xE2 0x82 0xAC it leaves 2, and the loop
    // then makes 0x82 and 0x20AC.
    std::uint32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    bool ok = true;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<std::uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(ok ? cp : 0xFFFD);
    // A broken sequence uses up just its lead byte, so 0xC3 0x41 gives U+FFFD and then 'A'.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

std::vector<std::uint8_t> encode_ucs2(const std::string& text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  auto unit = [&](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (std::uint32_t cp : utf8_code_points(text)) {
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::vector<std::uint8_t> encode_cp1252(const std::string& text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  for (std::uint32_t cp : utf8_code_points(text)) out.push_back(cp1252_byte(cp).value_or('?'));
  return out;
}

std::vector<std::uint8_t> encode_text(JetVersion version, const std::string& text, bool compress) {
  if (version == JetVersion::Jet3) return encode_cp1252(text);
  std::vector<std::uint32_t> points = utf8_code_points(text);
  // Empty text stays without the two-byte header: it falls through to encode_ucs2, which returns
  // no bytes.
  bool one_byte = compress && !points.empty();
  // One character outside 1..0xFF turns the whole text to UCS-2. The euro sign does so, though Jet
  // 3 text holds it in one byte.
  for (std::uint32_t cp : points) one_byte = one_byte && cp >= 1 && cp <= 0xFF;
  if (!one_byte) return encode_ucs2(text);
  // The compressed form starts in one-byte mode and never leaves it here.
  std::vector<std::uint8_t> out{0xFF, 0xFE};
  for (std::uint32_t cp : points) out.push_back(static_cast<std::uint8_t>(cp));
  return out;
}

void append_name(JetVersion version, const std::string& name, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> bytes = version == JetVersion::Jet3 ? encode_cp1252(name) : encode_ucs2(name);
  if (version == JetVersion::Jet3) {
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
  } else {
    // The length counts bytes, not characters, low byte first: "Form" in Jet 4 is written as 8, 0
    // and then eight bytes.
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    out.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace mervane::jet
