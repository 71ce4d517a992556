// The sprite check, and the one place stb_image is compiled: PNG only, as sprites are.
#include "engine/sprite_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace engine {

std::optional<std::string> SpriteFileProblem(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return "cannot be read";
  if (size > kMaxSpriteBytes) {
    return std::to_string(size) + " bytes, at most " + std::to_string(kMaxSpriteBytes) + " in a sprite";
  }
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || bytes.size() != size) return "cannot be read";
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
    return "not a PNG image";
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  const auto reason = [] { return std::string(stbi_failure_reason() ? stbi_failure_reason() : "unknown"); };
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    return "a PNG image whose header cannot be read (" + reason() + ")";
  }
  // Told before decoding: the decoder would first ask for the whole picture's memory.
  if (width > kMaxSpriteSide || height > kMaxSpriteSide) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels, at most " + std::to_string(kMaxSpriteSide) +
           " on a side";
  }
  // Decoded as the renderer decodes it, so a body that is cut short or corrupt shows here.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (!pixels) return "a PNG image that cannot be decoded (" + reason() + ")";
  stbi_image_free(pixels);
  return std::nullopt;
}

}  // namespace engine
