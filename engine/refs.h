// Authored references to content files: a template (instantiated by the World through the
// content loader), an animation controller (read, checked and compiled where it is bound, so a
// bad one fails the instantiation that names it) and a sprite (an image file the renderer
// draws; decoded once where it is bound, so no frontend meets one the content check did not).
// Paths are relative to the content folder.
#pragma once

#include <string>

namespace engine {

struct TemplateRef {
  std::string path;
  bool empty() const { return path.empty(); }
};

struct ControllerRef {
  std::string path;
  bool empty() const { return path.empty(); }
};

struct SpriteRef {
  std::string path;
  bool empty() const { return path.empty(); }
  bool operator==(const SpriteRef&) const = default;
};

}  // namespace engine
