#include "jet/format/text_codec.h"

#include <algorithm>
#include <cstring>

namespace mervane::jet {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252 (every other byte is
// its own code point); the five unassigned bytes keep their C1 control.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes code points as UTF-8 into room the caller has made (at most four
// bytes each): text is decoded by the million, a row's every text column,
// so bytes go straight into place rather than through push_back.
class Utf8Writer {
 public:
  explicit Utf8Writer(char* at) : at_(at) {}
  void put(std::uint32_t cp) {
    if (cp < 0x80) {
      *at_++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *at_++ = static_cast<char>(0xC0 | (cp >> 6));
      *at_++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *at_++ = static_cast<char>(0xE0 | (cp >> 12));
      *at_++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *at_++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *at_++ = static_cast<char>(0xF0 | (cp >> 18));
      *at_++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *at_++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *at_++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  char* end() const { return at_; }

 private:
  char* at_;
};

// Joins UTF-16 units into code points; a lone surrogate becomes U+FFFD.
// Each unit writes at most three bytes (a pair four for its two units),
// and finish() at most three more.
class Utf16Sink {
 public:
  explicit Utf16Sink(char* at) : out_(at) {}
  void unit(std::uint16_t u) {
    if (pending_ != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        out_.put(0x10000 + ((pending_ - 0xD800U) << 10) + (u - 0xDC00U));
        pending_ = 0;
        return;
      }
      out_.put(0xFFFD);
      pending_ = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      pending_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out_.put(0xFFFD);
    } else {
      out_.put(u);
    }
  }
  // Ends the text; returns the end of what was written.
  char* finish() {
    if (pending_ != 0) out_.put(0xFFFD);
    pending_ = 0;
    return out_.end();
  }

 private:
  Utf8Writer out_;
  std::uint16_t pending_ = 0;
};

// Decodes into `out`, sized first to `room` bytes, then cut to what
// `write(char*)` wrote (it returns its end).
template <typename Write>
std::string decoded(std::size_t room, Write write) {
  std::string out(room, '\0');
  char* const begin = out.data();
  out.resize(static_cast<std::size_t>(write(begin) - begin));
  return out;
}

}  // namespace

void append_utf8(std::string& out, std::uint32_t cp) {
  char bytes[4];
  Utf8Writer writer(bytes);
  writer.put(cp);
  out.append(bytes, writer.end());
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
  // A byte is at most three bytes of UTF-8 (U+20AC and the like).
  return decoded(3 * length, [&](char* at) {
    Utf8Writer writer(at);
    for (std::size_t i = 0; i < length; ++i) writer.put(cp1252_code_point(data[i]));
    return writer.end();
  });
}

std::string decode_ucs2(const std::uint8_t* data, std::size_t length) {
  return decoded(3 * (length / 2) + 3, [&](char* at) {
    Utf16Sink sink(at);
    for (std::size_t i = 0; i + 1 < length; i += 2) sink.unit(get_u16(data + i));
    return sink.finish();
  });
}

std::string decode_jet4_text(const std::uint8_t* data, std::size_t length) {
  if (length < 2 || data[0] != 0xFF || data[1] != 0xFE) return decode_ucs2(data, length);
  // A compressed byte is a unit below 0x100 (two bytes of UTF-8 at most);
  // two bytes of an uncompressed stretch are one unit (three at most).
  return decoded(2 * length + 3, [&](char* at) {
    Utf16Sink sink(at);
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
    return sink.finish();
  });
}

std::string decode_text(JetVersion version, const std::uint8_t* data, std::size_t length) {
  return version == JetVersion::Jet3 ? decode_cp1252(data, length) : decode_jet4_text(data, length);
}

bool text_holds_nul(JetVersion version, const std::uint8_t* data, std::size_t length) {
  if (version == JetVersion::Jet3) return std::find(data, data + length, 0) != data + length;
  // In the compressed form a zero byte switches between the forms, and a
  // unit of the uncompressed stretches begins with a byte that is not zero:
  // neither ever decodes to NUL.
  if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) return false;
  // Four units at a time: a unit of zero sets its lane's top bit in
  // (w - 1 per lane) & ~w (the lowest such lane is always found exactly,
  // which is all a yes or no needs).
  constexpr std::uint64_t kOnes = 0x0001000100010001ULL, kTops = 0x8000800080008000ULL;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, sizeof w);
    if (((w - kOnes) & ~w & kTops) != 0) return true;
  }
  for (; i + 1 < length; i += 2)
    if (data[i] == 0 && data[i + 1] == 0) return true;
  return false;
}

}  // namespace mervane::jet
