// Every image of the update screen, encoded as the archive stores it, plus the program icon.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "zip_pack.h"

namespace artwork {

struct ArtworkSet {
  std::vector<PackedFile> bitmaps;  // in archive order, names as stored
  std::vector<std::uint8_t> icon;
  // Decoded looks for previews: each image, and the screens the program composes from them.
  std::vector<std::pair<std::string, Canvas>> previews;
};

bool BuildArtwork(ArtworkSet* set, std::string* error);

}  // namespace artwork
