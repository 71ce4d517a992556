// Sprites are PNG images. The content loader decodes each one it binds, once, so that no
// frontend meets a sprite the content check did not see; the renderer decodes it again to
// draw it, through the same decoder (stb_image, compiled in sprite_file.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// A side that every OpenGL ES 3 and WebGL 2 device can hold as a texture; content/ has at most
// 384 pixels.
inline constexpr int kMaxSpriteSide = 2048;
// Bytes of a sprite file, far above content/'s 8 kilobytes at most: a file is read whole.
inline constexpr std::uintmax_t kMaxSpriteBytes = 16u << 20;

// Why `file` cannot be drawn as a sprite ("not a PNG image", "3000x20 pixels, at most 2048 on
// a side", "a PNG image that cannot be decoded (bad zlib header)"), or nothing when it can.
std::optional<std::string> SpriteFileProblem(const std::filesystem::path& file);

}  // namespace engine
