#pragma once
// A small RIFF reader and RLE8 decoder for the tests of the animation
// resource: they check the file the way a video player reads it, not the
// way the generator writes it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace riff {

struct Chunk {
  QByteArray id;        // four characters
  QByteArray listType;  // for "RIFF" and "LIST": the form or list type
  qsizetype offset = 0; // of the chunk header in the file
  std::uint32_t size = 0;
  QByteArray data;      // the chunk's data (for lists: after the type)
  std::vector<Chunk> children;
};

std::uint16_t u16(const QByteArray& bytes, qsizetype at);
std::uint32_t u32(const QByteArray& bytes, qsizetype at);

// Parses the RIFF chunk at the start of `file`. Throws std::runtime_error
// when a chunk runs past its parent.
Chunk parse(const QByteArray& file);
// The first child with `id` (and list type, for lists); null when absent.
const Chunk* find(const Chunk& parent, const char* id, const char* listType = nullptr);

// Decodes an 8-bit RLE stream of a bottom-up picture into rows top row
// first. Throws std::runtime_error when a run leaves the picture or the
// stream ends without its end-of-bitmap code.
std::vector<std::vector<std::uint8_t>> decodeRle8(const QByteArray& stream, int width, int height);

}  // namespace riff
