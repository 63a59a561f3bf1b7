// avigen: writes the program's embedded pictures.
//
//   avigen <animation.avi> <picture.bmp>
//
// The animation is the "AVI" resource 101: four frames of turning gears,
// 93 x 70 pixels, 8-bit RLE, 150,000 microseconds a frame, laid out as the
// resource has always been: frames of 4,016, 3,828, 3,814 and 3,832 bytes
// starting at byte 4,084, 19,690 bytes of RIFF in a resource of 19,968
// bytes. Each frame is encoded as real runs of its picture, with runs split
// until the stream has its size. The picture is the "BMP" resource 102: the
// first frame as an 8-bit bitmap.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include "avi_writer.h"
#include "bmp_writer.h"
#include "gear_picture.h"
#include "rle8.h"

namespace {

constexpr std::size_t kFrameSizes[avigen::kFrameCount] = {4016, 3828, 3814, 3832};
constexpr std::size_t kFrameListOffset = 4084;
constexpr std::size_t kResourceSize = 19968;

void writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error(std::string("cannot write ") + path);
}

avigen::AviVideo gearAnimation() {
  avigen::AviVideo video;
  video.width = avigen::kFrameWidth;
  video.height = avigen::kFrameHeight;
  video.microsecondsPerFrame = 150000;
  video.rate = 1000;
  video.scale = 150;
  video.palette = avigen::gearPalette();
  video.streamName = "Turning gears";
  video.frameListOffset = kFrameListOffset;
  video.totalSize = kResourceSize;
  for (int frame = 0; frame < avigen::kFrameCount; ++frame) {
    video.frames.push_back(avigen::encodeRle8ToSize(avigen::drawGearFrame(frame), kFrameSizes[frame]));
  }
  return video;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: avigen <animation.avi> <picture.bmp>\n";
    return 2;
  }
  try {
    writeFile(argv[1], avigen::writeAvi(gearAnimation()));
    writeFile(argv[2], avigen::writeBmp(avigen::drawGearFrame(0), avigen::gearPalette()));
  } catch (const std::exception& e) {
    std::cerr << "avigen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
