// Authored references to content files: a template (instantiated by the World through the
// content loader) and a sprite (an image file the renderer draws; the headless runner only
// keeps its path). Paths are relative to the content folder.
#pragma once

#include <string>

namespace engine {

struct TemplateRef {
  std::string path;
  bool empty() const { return path.empty(); }
};

struct SpriteRef {
  std::string path;
  bool empty() const { return path.empty(); }
  bool operator==(const SpriteRef&) const = default;
};

}  // namespace engine
