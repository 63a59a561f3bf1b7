#pragma once
// Writes an AVI file (RIFF form "AVI ") of one 8-bit RLE video stream:
//
//   RIFF 'AVI '
//     LIST 'hdrl'
//       'avih'  main header, 56 bytes (flags 0x810: has an index, chunk
//               types to be trusted)
//       LIST 'strl'
//         'strh'  stream header, 56 bytes ('vids', handler 'mrle')
//         'strf'  40-byte bitmap header (BI_RLE8) and a 256-colour palette
//         'strn'  stream name
//     'JUNK'  filler, so that the frame list starts at `frameListOffset`
//     LIST 'movi'  one '00db' chunk per frame
//     'idx1'  one 16-byte entry per frame (key frames, offsets from 'movi')
//
// then zero bytes up to `totalSize` (a resource's alignment). Sizes of
// chunks are even; every frame is a key frame.

#include <cstdint>
#include <string>
#include <vector>

#include "indexed_image.h"

namespace avigen {

struct AviVideo {
  int width = 0;
  int height = 0;
  std::uint32_t microsecondsPerFrame = 0;
  std::uint32_t rate = 0;   // frames per `scale` seconds...
  std::uint32_t scale = 1;  // ...rate / scale frames a second
  Palette palette{};
  std::vector<std::vector<std::uint8_t>> frames;  // RLE8 streams, even sizes
  std::string streamName;
  std::size_t frameListOffset = 0;  // file offset of LIST 'movi'
  std::size_t totalSize = 0;        // size of the output, zero-filled after the RIFF
};

// REQUIRES: the headers fit before `frameListOffset`, and the RIFF fits in
// `totalSize`. Throws std::runtime_error otherwise.
std::vector<std::uint8_t> writeAvi(const AviVideo& video);

}  // namespace avigen
