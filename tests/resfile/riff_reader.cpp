/*
 * Reads little-endian RIFF data into a tree of Chunk values and unpacks RLE8 pixels. parse() hands
 * the whole file to parseAt(), which calls itself for the contents of each list with that list's
 * end as the limit; find() then searches one level of the tree. decodeRle8() does not use the tree
 * and works on a bare byte stream.
 */
#include "riff_reader.h"

#include <stdexcept>

namespace riff {

std::uint16_t u16(const QByteArray& bytes, qsizetype at) {
  // The cast to uint8_t comes before the widening because char may be signed: 0xC0 would otherwise
  // become 0xFFC0 and spoil the high byte.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

std::uint32_t u32(const QByteArray& bytes, qsizetype at) {
  return u16(bytes, at) | (static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16);
}

namespace {

bool isList(const QByteArray& id) { return id == "RIFF" || id == "LIST"; }

Chunk parseAt(const QByteArray& file, qsizetype offset, qsizetype limit) {
  if (offset + 8 > limit) throw std::runtime_error("chunk header past its parent");
  Chunk chunk;
  chunk.offset = offset;
  chunk.id = file.mid(offset, 4);
  chunk.size = u32(file, offset + 4);
  const qsizetype end = offset + 8 + chunk.size;
  if (end > limit) throw std::runtime_error("chunk " + chunk.id.toStdString() + " past its parent");
  if (!isList(chunk.id)) {
    chunk.data = file.mid(offset + 8, chunk.size);
    return chunk;
  }
  chunk.listType = file.mid(offset + 8, 4);
  qsizetype child = offset + 12;
  while (child < end) {
    chunk.children.push_back(parseAt(file, child, end));
    child += 8 + chunk.children.back().size;
    // The size leaves out the pad byte: a child at 12 with size 3 ends at 23, so the next starts
    // at 24.
    child += child % 2;  // chunks start at even offsets
  }
  return chunk;
}

}  // namespace

Chunk parse(const QByteArray& file) { return parseAt(file, 0, file.size()); }

const Chunk* find(const Chunk& parent, const char* id, const char* listType) {
  for (const Chunk& c : parent.children) {
    if (c.id == id && (!listType || c.listType == listType)) return &c;
  }
  return nullptr;
}

std::vector<std::vector<std::uint8_t>> decodeRle8(const QByteArray& stream, int width, int height) {
  std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
  int row = height - 1;  // bottom row first
  qsizetype at = 0;
  auto put = [&](std::uint8_t index) {
    if (row < 0 || static_cast<int>(rows[row].size()) >= width) {
      throw std::runtime_error("a run leaves the picture");
    }
    rows[static_cast<std::size_t>(row)].push_back(index);
  };
  while (at + 1 < stream.size()) {
    const auto count = static_cast<std::uint8_t>(stream[at]);
    const auto value = static_cast<std::uint8_t>(stream[at + 1]);
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(value);
    } else if (value == 0) {
      // A short row is not filled up, and row may reach -1 here as long as no pixel follows.
      --row;  // end of line
    } else if (value == 1) {
      return rows;  // end of bitmap
    } else if (value == 2) {
      throw std::runtime_error("delta codes are not expected");
    } else {
      for (int i = 0; i < value; ++i) put(static_cast<std::uint8_t>(stream[at + i]));
      // Literal runs are padded to even length: 00 03 05 06 07 00 puts three pixels and then skips
      // four bytes.
      at += value + (value % 2);
    }
  }
  throw std::runtime_error("the stream ends without its end-of-bitmap code");
}

}  // namespace riff
