/*
 * Builds the whole file in memory, front to back, in one ByteWriter. Each chunk is opened with a
 * size of zero, filled, and then closed, which patches the real size in; nested lists must
 * therefore be closed from the inside out. The frames go out before the index because writing them
 * yields the offsets the index needs. Filler before the frame list and zeros after the RIFF bring
 * the output to the fixed positions the caller asked for.
 */
#include "avi_writer.h"

#include <algorithm>
#include <stdexcept>

#include "byte_writer.h"

namespace avigen {

namespace {

constexpr std::uint32_t kHasIndex = 0x10;
constexpr std::uint32_t kTrustChunkType = 0x800;
// The same number as kHasIndex, but it goes into the flags of an index entry, not those of the
// main header.
constexpr std::uint32_t kKeyFrame = 0x10;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::size_t kChunkHeader = 8;

// The main header, stream header and bitmap header all carry this value, so they agree; a video
// without frames gives 0.
std::uint32_t largestFrame(const AviVideo& video) {
  std::size_t largest = 0;
  for (const auto& frame : video.frames) largest = std::max(largest, frame.size());
  return static_cast<std::uint32_t>(largest);
}

// Opens a chunk (or a LIST with `listType`) and returns where its size goes.
std::size_t openChunk(ByteWriter& out, const char* id, const char* listType = nullptr) {
  out.fourcc(id);
  const std::size_t sizeAt = out.size();
  out.u32(0);
  if (listType) out.fourcc(listType);
  return sizeAt;
}

// The size counts neither the id nor the size field itself. An odd body gets a zero byte after it
// that its own size leaves out but an enclosing list counts: 5 bytes are recorded as 5 and take up
// 6.
void closeChunk(ByteWriter& out, std::size_t sizeAt) {
  const std::size_t size = out.size() - sizeAt - 4;
  out.patchU32(sizeAt, static_cast<std::uint32_t>(size));
  if (size % 2 != 0) out.u8(0);
}

void writeMainHeader(ByteWriter& out, const AviVideo& video) {
  const std::size_t at = openChunk(out, "avih");
  const std::uint32_t largest = largestFrame(video);
  out.u32(video.microsecondsPerFrame);
  // The product needs 64 bits, as any frame above 4,294 bytes would overflow 32. With 4,016 bytes
  // and 150,000 microseconds the result is 26,773. The frame time is the divisor and must not be
  // left at its default of 0.
  out.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(largest) * 1000000u /
                                     video.microsecondsPerFrame));  // max bytes per second
  out.u32(0);                                                       // padding granularity
  out.u32(kHasIndex | kTrustChunkType);
  out.u32(static_cast<std::uint32_t>(video.frames.size()));
  out.u32(0);  // initial frames
  out.u32(1);  // streams
  out.u32(largest);
  out.u32(static_cast<std::uint32_t>(video.width));
  out.u32(static_cast<std::uint32_t>(video.height));
  out.zeros(16);  // reserved
  closeChunk(out, at);
}

void writeStreamHeader(ByteWriter& out, const AviVideo& video) {
  const std::size_t at = openChunk(out, "strh");
  out.fourcc("vids");
  out.fourcc("mrle");
  out.u32(0);  // flags
  out.u16(0);  // priority
  out.u16(0);  // language
  out.u32(0);  // initial frames
  // The rate has to agree with microsecondsPerFrame, which nothing here checks: 150 / 1000 of a
  // second is 150,000 microseconds.
  out.u32(video.scale);
  out.u32(video.rate);
  out.u32(0);  // start
  out.u32(static_cast<std::uint32_t>(video.frames.size()));
  out.u32(largestFrame(video));
  out.u32(0xFFFFFFFFu);  // quality: the default
  out.u32(0);            // sample size: varies
  out.u16(0);
  out.u16(0);
  out.u16(static_cast<std::uint16_t>(video.width));
  out.u16(static_cast<std::uint16_t>(video.height));
  closeChunk(out, at);
}

void writeStreamFormat(ByteWriter& out, const AviVideo& video) {
  const std::size_t at = openChunk(out, "strf");
  out.u32(40);
  out.u32(static_cast<std::uint32_t>(video.width));
  out.u32(static_cast<std::uint32_t>(video.height));  // positive: bottom row first
  out.u16(1);                                         // planes
  out.u16(8);                                         // bits per pixel
  out.u32(kBiRle8);
  out.u32(largestFrame(video));  // image size
  out.u32(0);                    // pixels per metre, x and y
  out.u32(0);
  out.u32(256);  // colours used
  out.u32(0);    // colours important: all
  for (const Rgb& c : video.palette) {
    out.u8(c.blue);
    out.u8(c.green);
    out.u8(c.red);
    out.u8(0);
  }
  closeChunk(out, at);
}

void writeStreamName(ByteWriter& out, const AviVideo& video) {
  const std::size_t at = openChunk(out, "strn");
  // fourcc writes a string of any length, so the full name goes out here, followed by its
  // terminating zero.
  out.fourcc(video.streamName);
  out.u8(0);
  closeChunk(out, at);
}

void writeFiller(ByteWriter& out, std::size_t until) {
  // The filler needs room for its own header even when it has no body, so a gap of 1 to 7 bytes,
  // or none, is refused as well.
  if (out.size() + kChunkHeader > until) {
    throw std::runtime_error("the AVI headers do not fit before the frame list");
  }
  const std::size_t at = openChunk(out, "JUNK");
  // The size is read after the chunk header was written, so the zeros end at `until`: headers of
  // 1,258 bytes and a target of 4,084 leave 2,818 zeros.
  out.zeros(until - out.size());
  closeChunk(out, at);
}

// Returns each frame chunk's offset from the 'movi' type code.
std::vector<std::uint32_t> writeFrames(ByteWriter& out, const AviVideo& video) {
  const std::size_t at = openChunk(out, "LIST", "movi");
  // The type code follows the 4-byte size field, so the first frame's offset is 4; after a frame
  // of 4,016 bytes the next one is at 4,028.
  const std::size_t moviType = at + 4;
  std::vector<std::uint32_t> offsets;
  for (const auto& frame : video.frames) {
    offsets.push_back(static_cast<std::uint32_t>(out.size() - moviType));
    const std::size_t frameAt = openChunk(out, "00db");
    out.append(frame);
    closeChunk(out, frameAt);
  }
  closeChunk(out, at);
  return offsets;
}

void writeIndex(ByteWriter& out, const AviVideo& video, const std::vector<std::uint32_t>& offsets) {
  const std::size_t at = openChunk(out, "idx1");
  for (std::size_t i = 0; i < video.frames.size(); ++i) {
    out.fourcc("00db");
    out.u32(kKeyFrame);
    out.u32(offsets[i]);
    out.u32(static_cast<std::uint32_t>(video.frames[i].size()));
  }
  closeChunk(out, at);
}

}  // namespace

std::vector<std::uint8_t> writeAvi(const AviVideo& video) {
  ByteWriter out;
  const std::size_t riff = openChunk(out, "RIFF", "AVI ");
  const std::size_t header = openChunk(out, "LIST", "hdrl");
  writeMainHeader(out, video);
  const std::size_t stream = openChunk(out, "LIST", "strl");
  writeStreamHeader(out, video);
  writeStreamFormat(out, video);
  writeStreamName(out, video);
  closeChunk(out, stream);
  closeChunk(out, header);
  writeFiller(out, video.frameListOffset);
  const std::vector<std::uint32_t> offsets = writeFrames(out, video);
  writeIndex(out, video, offsets);
  // Closed before the zeros are added, so the RIFF size leaves them out: 19,690 bytes of RIFF in a
  // total of 19,968 are followed by 278 zeros.
  closeChunk(out, riff);
  if (out.size() > video.totalSize) throw std::runtime_error("the AVI is larger than its resource");
  out.zeros(video.totalSize - out.size());
  return out.bytes();
}

}  // namespace avigen
