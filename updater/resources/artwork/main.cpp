// ui_artwork: draws the update screen's images and writes the bitmap archive and the icon.
// Usage: ui_artwork ARCHIVE.zip ICON.ico [PREVIEW_DIR]
#include <cstdio>
#include <fstream>
#include <string>

#include "artwork_set.h"
#include "png_preview.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test brings out errors of bytes still buffered. A failed open is caught
  // here as well, because the stream stays in its failed state.
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage exits with 2, a failed step with 1.
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: ui_artwork ARCHIVE.zip ICON.ico [PREVIEW_DIR]\n");
    return 2;
  }
  artwork::ArtworkSet set;
  std::string error;
  // The archive is written only once all the artwork has been built.
  if (!artwork::BuildArtwork(&set, &error) || !artwork::WriteZip(argv[1], set.bitmaps, &error)) {
    std::fprintf(stderr, "ui_artwork: %s\n", error.c_str());
    return 1;
  }
  if (!WriteFile(argv[2], set.icon)) {
    std::fprintf(stderr, "ui_artwork: cannot write %s\n", argv[2]);
    return 1;
  }
  // Previews come last, so a failure here returns 1 with the archive and icon already written.
  if (argc == 4) {
    for (const auto& [name, canvas] : set.previews)
      if (!artwork::WritePng(canvas, std::string(argv[3]) + "/" + name + ".png", &error)) {
        std::fprintf(stderr, "ui_artwork: %s\n", error.c_str());
        return 1;
      }
  }
  return 0;
}
