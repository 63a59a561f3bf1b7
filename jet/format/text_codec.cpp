#include "jet/format/text_codec.h"

namespace mervane::jet {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252 (every other byte is
// its own code point); the five unassigned bytes keep their C1 control.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Joins UTF-16 units into code points; a lone surrogate becomes U+FFFD.
class Utf16Sink {
 public:
  explicit Utf16Sink(std::string& out) : out_(out) {}
  void unit(std::uint16_t u) {
    if (pending_ != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        append_utf8(out_, 0x10000 + ((pending_ - 0xD800U) << 10) + (u - 0xDC00U));
        pending_ = 0;
        return;
      }
      append_utf8(out_, 0xFFFD);
      pending_ = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      pending_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out_, 0xFFFD);
    } else {
      append_utf8(out_, u);
    }
  }
  ~Utf16Sink() {
    if (pending_ != 0) append_utf8(out_, 0xFFFD);
  }

 private:
  std::string& out_;
  std::uint16_t pending_ = 0;
};

}  // namespace

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string cut_utf8(const std::string& s, std::size_t characters) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count++ == characters) return s.substr(0, i);
  }
  return s;
}

std::uint32_t cp1252_code_point(std::uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

std::optional<std::uint8_t> cp1252_byte(std::uint32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<std::uint8_t>(code_point);
  for (std::uint8_t i = 0; i < 32; ++i)
    if (kCp1252High[i] == code_point) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

std::string decode_cp1252(const std::uint8_t* data, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) append_utf8(out, cp1252_code_point(data[i]));
  return out;
}

std::string decode_ucs2(const std::uint8_t* data, std::size_t length) {
  std::string out;
  out.reserve(length / 2);
  {
    Utf16Sink sink(out);
    for (std::size_t i = 0; i + 1 < length; i += 2) sink.unit(get_u16(data + i));
  }
  return out;
}

std::string decode_jet4_text(const std::uint8_t* data, std::size_t length) {
  if (length < 2 || data[0] != 0xFF || data[1] != 0xFE) return decode_ucs2(data, length);
  std::string out;
  out.reserve(length);
  {
    Utf16Sink sink(out);
    bool compressed = true;
    std::size_t i = 2;
    while (i < length) {
      if (data[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        sink.unit(data[i]);
        ++i;
      } else if (i + 1 < length) {
        sink.unit(get_u16(data + i));
        i += 2;
      } else {
        break;
      }
    }
  }
  return out;
}

std::string decode_text(JetVersion version, const std::uint8_t* data, std::size_t length) {
  return version == JetVersion::Jet3 ? decode_cp1252(data, length) : decode_jet4_text(data, length);
}

}  // namespace mervane::jet
