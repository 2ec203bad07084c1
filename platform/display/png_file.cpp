// PNG files through libpng's simplified interface.
#include <png.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/display.h"
#include "platform/sys/whole_file.h"

namespace plat::display {
namespace {

// Converts between 0x00RRGGBB pixels and RGB PNG files. Writing packs the pixels into bytes and
// then lets whole_file::write run the encoder on a temporary file, so a failed encode leaves the
// target alone. Reading takes the header first, checks the size, then decodes and repacks; the
// outputs are set only after decoding succeeds.
constexpr int kChannels = 3;
constexpr int kMaxSide = 16384;

bool fail(std::string* error, const std::string& what, const png_image& image) {
  if (error) *error = what + ": " + image.message;
  return false;
}

}  // namespace

bool write_png_pixels(const std::string& path, const uint32_t* pixels, int width, int height,
                      std::string* error) {
  if (!pixels || width <= 0 || height <= 0) {
    if (error) *error = "no pixels to write";
    return false;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * kChannels);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    // The top byte is dropped: 0x00FF8040 becomes FF, 80, 40.
    rgb[i * kChannels] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * kChannels + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * kChannels + 2] = static_cast<uint8_t>(pixels[i]);
  }
  // Whole or absent: a reader (a test, a viewer) never sees half a picture.
  auto fill = [&](const std::filesystem::path& temp, std::string* why) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Cleared so that a nonzero value afterwards does not stem from an earlier call.
    errno = 0;
    if (png_image_write_to_file(&image, temp.c_str(), 0, rgb.data(), 0, nullptr)) return true;
    // libpng says "Write Error"; the failed write's errno says why (a full disk, a limit).
    *why = errno ? std::strerror(errno) : image.message;
    return false;
  };
  return whole_file::write(path, fill, error);
}

bool read_png(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height,
              std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return fail(error, "cannot read " + path, image);
  // Checked before the buffer is allocated, because the header decides its size: at the limit it
  // takes 16384 * 16384 * 3 bytes, or 768 MiB.
  if (image.width > kMaxSide || image.height > kMaxSide) {
    // png_image_finish_read does not run on this path, so the read state is released here.
    png_image_free(&image);
    if (error) *error = path + " is too large";
    return false;
  }
  // Asks libpng to convert what the file holds to 8-bit RGB, which fixes three bytes a pixel for
  // the loop below.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return fail(error, "cannot decode " + path, image);
  size_t count = static_cast<size_t>(image.width) * image.height;
  pixels->resize(count);
  for (size_t i = 0; i < count; ++i) {
    (*pixels)[i] = (uint32_t{rgb[i * kChannels]} << 16) | (uint32_t{rgb[i * kChannels + 1]} << 8) |
                   rgb[i * kChannels + 2];
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

}  // namespace plat::display
